"""Reads the JSON of bench_solver (one file per round, several repetitions
each) and prints the table of scripts/bench: the minimum over the rounds and
repetitions of each benchmark, and every ratio from numbers of this one run.

usage: bench_table.py RESULTS.json [RESULTS.json ...] PEAK_KB
"""
import json
import sys
from collections import defaultdict

SIZES = (1000, 10000, 50000)


def main(*args):
    *paths, peak_kb = args
    runs = [r for path in paths for r in json.load(open(path))["benchmarks"]]
    best = defaultdict(lambda: float("inf"))  # ns per item
    for r in runs:
        if r.get("run_type") != "iteration":
            continue
        ns_per_item = 1e9 / r["items_per_second"]
        best[r["run_name"]] = min(best[r["run_name"]], ns_per_item)

    def floor(n):
        return best[f"BM_Floor/nseg:{n}"]

    def step(n, nsolute, reactive, varying=0):
        return best.get(f"BM_Step/nseg:{n}/nsolute:{nsolute}/reactive:{reactive}/varying:{varying}")

    print("ns per segment and solute (in brackets: times the floor at the same size)")
    print(f"{'':28s}" + "".join(f"{n:>18,d}" for n in SIZES))
    print(f"{'floor (per unknown)':28s}" + "".join(f"{floor(n):18.2f}" for n in SIZES))
    rearranged = [best.get(f"BM_FloorRearranged/nseg:{n}") for n in SIZES]
    if all(rearranged):
        print(f"{'  its backward row as ours':28s}" +
              "".join(f"{t:9.2f} ({t / floor(n):4.2f})" for t, n in zip(rearranged, SIZES)))
    rows = [("reactive, 3 solutes", 3, 1, 0), ("conservative, 3 solutes", 3, 0, 0),
            ("reactive, 1 solute", 1, 1, 0), ("conservative, 1 solute", 1, 0, 0),
            ("reactive, 3, areas varying", 3, 1, 1)]
    for name, nsolute, reactive, varying in rows:
        cells = []
        for n in SIZES:
            t = step(n, nsolute, reactive, varying)
            cells.append(f"{t:9.2f} ({t / floor(n):4.2f})" if t else f"{'-':>18s}")
        print(f"{name:28s}" + "".join(f"{c:>18s}" for c in cells))
    plain = [best.get(f"BM_PlainStep/nseg:{n}/nsolute:3/reactive:1/varying:0") for n in SIZES]
    if all(plain):
        print(f"{'plain step, reactive, 3':28s}" +
              "".join(f"{t:9.2f} ({t / floor(n):4.2f})" for t, n in zip(plain, SIZES)))
    print("  (areas varying: from segment to segment, as under unsteady flow; otherwise one area;")
    print("   the plain step: the equations term by term, which the fast step must agree with)")
    print()
    for name, nsolute, reactive, varying in rows:
        print(f"per-segment time, 50,000 vs 1,000, {name:27s}: "
              f"{step(50000, nsolute, reactive, varying) / step(1000, nsolute, reactive, varying):5.2f}")
    # the refactorisation's items are segments, the step's segments x solutes
    for n, varying in ((1000, 0), (50000, 0), (1000, 1), (50000, 1)):
        steps = 3 * step(n, 3, 1, varying)
        refac = best[f"BM_Refactorise/nseg:{n}/varying:{varying}"] / steps
        change = best.get(f"BM_FlowChange/nseg:{n}/varying:{varying}")
        areas = ", areas varying" if varying else ""
        line = (f"refactorisation at a flow change, {n:6,d} segments{areas}: {refac:5.2f} "
                f"reactive 3-solute steps")
        if change:
            line += f"; with the level saved after it: {change / steps:5.2f}"
        print(line)
        cycle = best.get(f"BM_ChangeCycle/nseg:{n}/varying:{varying}")
        if cycle:
            print(f"  with its step, the level saved and the next step: {cycle / steps:5.2f} "
                  f"steps (2 of them the steps themselves)")
    # a run's record cycle, per step: the steps, the finiteness check and the
    # records written (to /dev/null); its items are the steps' unknowns
    def cycle(k, check):
        return best.get(f"BM_RecordCycle/nseg:50000/nsolute:3/steps:{k}/nprint:10/check:{check}")

    cycles = [(k, cycle(k, 1)) for k in (1, 5, 50)]
    if all(t for _, t in cycles):
        print("whole run, reactive, 3 solutes, 50,000 segments, 10 print locations, per step")
        print(f"  times the floor; the step alone: {step(50000, 3, 1) / floor(50000):4.2f}")
        for k, t in cycles:
            print(f"  a record every {k:2d} steps: {t / floor(50000):4.2f} "
                  f"({t / step(50000, 3, 1):4.2f} steps)")
    # the check's cost: the cycle with it against the cycle without it, and
    # with the search of every value at every record in its place
    for k in (1, 5):
        none, watched, searched = cycle(k, 0), cycle(k, 1), cycle(k, 2)
        if none and watched and searched:
            print(f"  the finiteness check, a record every {k} steps: {100 * (watched / none - 1):+5.1f} % "
                  f"of the run without it (searching every value: {100 * (searched / none - 1):+5.1f} %)")
    print(f"peak resident memory of tavo at full limits: {int(peak_kb) / 1024:6.1f} MB")


if __name__ == "__main__":
    main(*sys.argv[1:])
