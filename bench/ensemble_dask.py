#!/usr/bin/python3
"""Runs per second of tavo.ensemble.run on the tracer example (and on one
reach of 1,000 segments): the local thread pool of 12 threads against a
Dask LocalCluster of 4 worker processes of 3 threads each, the same sets;
the best of several rounds of each, taken in turn.

    PYTHONPATH=build/python /usr/bin/python3 bench/ensemble_dask.py [--sets N] [--rounds R]
"""

import argparse
import pathlib
import time

import numpy as np
import pandas as pd

import tavo
from tavo.ensemble import run

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"


def long_reach(tracer):
    """The tracer example as one reach of 1,000 segments of 3 m."""
    s = tracer.copy()
    first = s.reaches.loc[[1]].copy()
    first.loc[1, ["segments", "length", "dispersion"]] = [1000, 3000.0, 1.2]
    s.reaches = first
    return s


def samples(n):
    f = 0.5 + np.arange(n) / n
    return pd.DataFrame({"exchange_rate[1]": 1e-4 * f, "storage_area[1]": 0.3 * (1.5 - 0.5 * f)})


def best_rates(calls, n, rounds):
    """Runs per second of each call, the best of `rounds` taken in turn (so
    that the load of a shared machine falls on each alike)."""
    best = [float("inf")] * len(calls)
    for _ in range(rounds):
        for k, call in enumerate(calls):
            start = time.perf_counter()
            call()
            best[k] = min(best[k], time.perf_counter() - start)
    return [n / t for t in best]


def main():
    from distributed import Client, LocalCluster

    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sets", type=int, default=480, help="sets per round (default 480)")
    p.add_argument("--chunk", type=int, default=40, help="sets per chunk on the cluster (default 40)")
    p.add_argument("--rounds", type=int, default=4)
    a = p.parse_args()
    tracer = tavo.read_study(EXAMPLES / "tracer")
    sets = samples(a.sets)
    with LocalCluster(n_workers=4, threads_per_worker=3, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, Client(cluster) as client:
        print(f"{'study':14} {'pool 12 threads':>16} {'cluster 4x3':>12} {'ratio':>6}   [runs/s]")
        for name, study in (("tracer", tracer), ("1000 segments", long_reach(tracer))):
            local = run(study, sets, workers=12, progress=False)
            remote = run(study, sets, client=client, chunk_size=a.chunk, progress=False)  # warm
            assert local.drop(columns="reason").equals(remote.drop(columns="reason"))
            pool, dask = best_rates([lambda: run(study, sets, workers=12, progress=False),
                                     lambda: run(study, sets, client=client, chunk_size=a.chunk,
                                                 progress=False)], a.sets, a.rounds)
            print(f"{name:14} {pool:16.1f} {dask:12.1f} {dask / pool:6.2f}")


if __name__ == "__main__":
    main()
