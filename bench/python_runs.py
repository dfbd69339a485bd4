#!/usr/bin/env python3
"""The Python package's speed, as ratios measured in one run (the minimum of
several rounds of each, the two sides of a ratio taken in turn round by
round, so that a drift of the machine's load moves both):

1. runs per second of a small study (the tracer example cut to 100 time
   steps) in-process through tavo.Study.run(), results as arrays included,
   against tavo started as a process on the same files (the files the study
   writes); before timing, the in-process run's output files are checked to
   be the process's;
2. the wall time of 8 runs of the tracer example (8 scenarios of the
   exchange rate) one after the other, against the same 8 in 8 threads.

    PYTHONPATH=build/python bench/python_runs.py [--tavo build/tavo] [--rounds 5]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "build" / "python"))
import tavo  # noqa: E402


def timed(work):
    """The wall time of one call of work()."""
    t = time.perf_counter()
    work()
    return time.perf_counter() - t


def best(rounds, *works):
    """The shortest wall time of each of `works` over `rounds` rounds, each
    round calling them in turn."""
    times = [[] for _ in works]
    for _ in range(rounds):
        for kept, work in zip(times, works):
            kept.append(timed(work))
    return [min(t) for t in times]


STEPS = 100


def small_study():
    """The tracer example with STEPS time steps. A run goes on to the end of
    the print interval in which its ending time falls (and one more interval
    when it ends on one): the ending time is put one interval before the end
    of the last step wanted."""
    study = tavo.read_study(HERE.parent / "examples" / "tracer")
    nstep = round(study.pstep / study.tstep)
    assert STEPS % nstep == 0, "the steps are whole print intervals"
    study.tfinal = study.tstart + (STEPS - nstep) * study.tstep
    return study


def check_small_study(study, result, directory):
    """The in-process run is the small study's, with the process's output."""
    steps = round((result.times[-1] - result.times[0]) / study.tstep)
    assert steps == STEPS, f"the small study runs {steps} steps, not {STEPS}"
    for name in study.names["outputs"]:
        with open(os.path.join(directory, name), encoding="ascii") as f:
            assert result.files[name] == f.read(), f"{name} in-process differs from the process's"


def scenarios(n=8):
    base = tavo.read_study(HERE.parent / "examples" / "tracer")
    out = []
    for k in range(n):
        s = base.copy()
        s.reaches["exchange_rate"] *= 0.5 + 0.25 * k
        out.append(s)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tavo", default=str(HERE.parent / "build" / "tavo"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--runs", type=int, default=20, help="runs of the small study per round")
    args = ap.parse_args()

    study = small_study()
    with tempfile.TemporaryDirectory() as tmp:
        study.write(tmp)

        def process():
            for _ in range(args.runs):
                subprocess.run([args.tavo], cwd=tmp, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

        def inprocess():
            for _ in range(args.runs):
                study.run()

        process()
        check_small_study(study, study.run(), tmp)
        process, inprocess = best(args.rounds, process, inprocess)
    print(f"small study (tracer, {STEPS} steps), {args.runs} runs per round, best of {args.rounds}:")
    print(f"  in-process   {args.runs / inprocess:8.1f} runs/s")
    print(f"  as a process {args.runs / process:8.1f} runs/s")
    print(f"  ratio        {process / inprocess:8.2f} (in-process / process rate)")

    studies = scenarios()
    with ThreadPoolExecutor(len(studies)) as pool:
        serial, threads = best(args.rounds, lambda: [s.run() for s in studies],
                               lambda: list(pool.map(lambda s: s.run(), studies)))
    print(f"8 runs of the tracer example ({os.cpu_count()} cores), best of {args.rounds}:")
    print(f"  serial    {serial:8.3f} s")
    print(f"  8 threads {threads:8.3f} s")
    print(f"  ratio     {serial / threads:8.2f} (serial / threads wall time)")


if __name__ == "__main__":
    main()
