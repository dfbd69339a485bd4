#!/usr/bin/env python3
"""The Python package's speed, as ratios measured in one run (the minimum of
several rounds of each):

1. runs per second of a small study (the tracer example cut to 100 time
   steps) in-process through tavo.Study.run(), against tavo started as a
   process on the same files;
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


def best(rounds, work):
    """The shortest wall time of `rounds` calls of work()."""
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        work()
        times.append(time.perf_counter() - t)
    return min(times)


def small_study():
    study = tavo.read_study(HERE.parent / "examples" / "tracer")
    study.tfinal = study.tstart + 100 * study.tstep
    return study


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
        process = best(args.rounds, lambda: [
            subprocess.run([args.tavo], cwd=tmp, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            for _ in range(args.runs)])
    inprocess = best(args.rounds, lambda: [study.run() for _ in range(args.runs)])
    print(f"small study (tracer, 100 steps), {args.runs} runs per round, best of {args.rounds}:")
    print(f"  in-process   {args.runs / inprocess:8.1f} runs/s")
    print(f"  as a process {args.runs / process:8.1f} runs/s")
    print(f"  ratio        {process / inprocess:8.2f} (in-process / process rate)")

    studies = scenarios()
    serial = best(args.rounds, lambda: [s.run() for s in studies])
    with ThreadPoolExecutor(len(studies)) as pool:
        threads = best(args.rounds, lambda: list(pool.map(lambda s: s.run(), studies)))
    print(f"8 runs of the tracer example ({os.cpu_count()} cores), best of {args.rounds}:")
    print(f"  serial    {serial:8.3f} s")
    print(f"  8 threads {threads:8.3f} s")
    print(f"  ratio     {serial / threads:8.2f} (serial / threads wall time)")


if __name__ == "__main__":
    main()
