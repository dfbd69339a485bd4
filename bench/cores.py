"""What a run costs beside its study, and a fit on several cores: the wall
time and peak resident memory of small tavo runs (10, 1,000 and 50,000
segments), and the wall time of two fits (bench/data/fit2reach and
examples/fit-breakthrough) with 1, 2, 4 and 8 threads and with --starts 8,
with the processor time of the eight starts against one start's (which
bounds how close --starts 8 can come to one start on 8 threads).
Each time is the least of ROUNDS runs (these machines are shared); ratios
are of times from this one run.

usage: cores.py BUILD_DIR [ROUNDS]
"""
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def d13(*values):
    return "".join(f"{v:13.6E}" for v in values)


def small_study(out, nseg):
    """A conservative pulse over one reach of nseg segments, 20 steps, one
    record per step at two print locations."""
    out.mkdir(parents=True, exist_ok=True)
    (out / "control.inp").write_text("params.inp\nflow.inp\npulse.out\n")
    p = ["Small run", "    1"]
    p += [d13(v) for v in (0.001, 0.001, 0.0, 0.02, 0.0, 0.0)]
    p += ["    1", f"{nseg:5d}" + d13(nseg * 1.0, 0.5, 0.4, 2e-4)]
    p += ["    1    0    0", "    2    1", d13(0.25 * nseg), d13(0.75 * nseg)]
    p += ["    2    1", d13(0.0, 1.0), d13(0.01, 0.0)]
    (out / "params.inp").write_text("\n".join(p) + "\n")
    (out / "flow.inp").write_text("\n".join([d13(0.0), d13(0.2), d13(0.0, 0.0, 0.5), d13(0.0)]) + "\n")


def timed(cmd, cwd, rounds):
    best, peak = float("inf"), 0
    for _ in range(rounds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        t = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - t)
        peak = max(peak, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, before)
    return best, peak


def cpu_of(cmd, cwd, rounds):
    """The least processor time (user + system) of a run, over all its threads."""
    best = float("inf")
    for _ in range(rounds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        best = min(best, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return best


def peak_of(cmd, cwd):
    # measured by /usr/bin/time around the program alone: a child forked from
    # this interpreter would count the interpreter's pages too
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], cwd=cwd, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1])


def main(build, rounds=7):
    build, rounds = Path(build).resolve(), int(rounds)
    work = Path(tempfile.mkdtemp())
    try:
        print("tavo, small runs: least wall time [ms] and peak resident memory [MB]")
        for nseg in (10, 1000, 50000):
            d = work / f"small{nseg}"
            small_study(d, nseg)
            t, _ = timed([str(build / "tavo")], d, rounds)
            print(f"  {nseg:6d} segments  {1e3 * t:8.2f} ms  {peak_of([str(build / 'tavo')], d) / 1024:7.1f} MB")
        print("tavofit: least wall time [s] by threads (in brackets: 1 thread / this)")
        for name, src in (("bench two-reach study", ROOT / "bench/data/fit2reach"),
                          ("examples/fit-breakthrough", ROOT / "examples/fit-breakthrough")):
            d = work / src.name
            shutil.copytree(src, d, ignore=shutil.ignore_patterns("truth", "README"))
            base, _ = timed([str(build / "tavofit"), "--threads", "1"], d, rounds)
            row = f"  {name:26s} 1: {base:6.3f}"
            for n in (2, 4, 8):
                t, _ = timed([str(build / "tavofit"), "--threads", str(n)], d, rounds)
                row += f"  {n}: {t:6.3f} ({base / t:4.2f})"
            print(row)
            single, _ = timed([str(build / "tavofit"), "--threads", "8"], d, rounds)
            starts, _ = timed([str(build / "tavofit"), "--threads", "8", "--starts", "8"], d, rounds)
            print(f"  {'':26s} --starts 8 on 8 threads: {starts:6.3f} s, {starts / single:4.2f} times one start")
            # The work of the eight starts against one start's, on one thread: an
            # eighth of it over `single` is the least the ratio above can be.
            one = cpu_of([str(build / "tavofit"), "--threads", "1"], d, rounds)
            eight = cpu_of([str(build / "tavofit"), "--threads", "1", "--starts", "8"], d, rounds)
            print(f"  {'':26s} --starts 8 on 1 thread: {eight / one:4.2f} times one start's processor time;"
                  f" at best {eight / one / 8 * base / single:4.2f} times one start on 8 threads")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main(*sys.argv[1:])
