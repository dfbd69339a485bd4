"""tavo.ensemble.run on a Dask cluster: the figures of the local run through
a LocalCluster of worker processes, and through a scheduler and two
workers started here (on 127.0.0.1 only) of which one is killed while the
ensemble runs: every set present once, the figures those of the local run."""

import os
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pandas as pd
import pytest

import tavo
from tavo.ensemble import run
from conftest import CASES, EXAMPLES

distributed = pytest.importorskip("distributed")

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def samples_of(study, names, n, seed=26):
    rng = np.random.default_rng(seed)
    data = {}
    for name in names:
        param, reach = name[:-1].split("[")
        data[name] = float(study.reaches.loc[int(reach), param]) * rng.uniform(0.5, 2.0, n)
    return pd.DataFrame(data, index=pd.RangeIndex(1000, 1000 + n, name="set"))


def assert_same(local, other):
    """The same table: index, columns, ok and reasons, and every number bit for bit."""
    assert other.index.equals(local.index) and not other.index.has_duplicates
    assert list(other.columns) == list(local.columns)
    assert (other["ok"] == local["ok"]).all() and (other["reason"] == local["reason"]).all()
    numbers = [c for c in local.columns if c not in ("ok", "reason")]
    a = local[numbers].to_numpy(dtype=float)
    b = other[numbers].to_numpy(dtype=float)
    assert np.array_equal(a.view(np.int64), b.view(np.int64))


def test_a_local_cluster_of_worker_processes_gives_the_local_figures():
    study = tavo.read_study(CASES / "solver-sorbing")
    samples = samples_of(study, ["dispersion[1]", "exchange_rate[2]", "rho_2[1]"], 200)
    samples.iloc[17, 1] = -1e-4  # refused
    own = study.run()
    obs = pd.DataFrame({"location": 2, "time": own.times[1::4], "value": own.main[1::4, 1, 0]})
    local = run(study, samples, observations=obs, workers=4, progress=False)
    assert not local.loc[1017, "ok"] and local["ok"].sum() == 199
    with distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        seen = []
        on_cluster = run(study, samples, observations=obs, client=client, chunk_size=16,
                         progress=lambda done, total: seen.append(done))
        full_local = run(study, samples.iloc[:40], full=True, locations=[2], progress=False)
        full_cluster = run(study, samples.iloc[:40], full=True, locations=[2], client=client,
                           chunk_size=7, progress=False)
    assert_same(local, on_cluster)
    assert seen[-1] == 200 and seen == sorted(seen)
    assert_same(full_local.table, full_cluster.table)
    assert np.array_equal(full_local.times, full_cluster.times)
    assert np.array_equal(full_local.main, full_cluster.main, equal_nan=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(args, directory, log):
    """A process of ours, its output to `log`; a session of its own so that
    it and its children are stopped together."""
    env = dict(os.environ)
    # the package where this test imports it from (the build tree or the installed one)
    package = os.path.dirname(os.path.dirname(os.path.abspath(tavo.__file__)))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [package, env.get("PYTHONPATH")]))
    return subprocess.Popen([PYTHON, "-m", *args], cwd=directory, env=env, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(20)


@pytest.fixture
def scheduler_and_two_workers(tmp_path):
    """A scheduler and two workers without nannies (a worker killed stays
    dead) on 127.0.0.1, each in a directory of its own with no study in it."""
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    processes = []
    log = open(tmp_path / "dask.log", "w")
    try:
        (tmp_path / "scheduler").mkdir()
        processes.append(start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", str(port),
                                "--no-dashboard"], tmp_path / "scheduler", log))
        for k in range(2):
            (tmp_path / f"worker{k}").mkdir()
            processes.append(start(["distributed.cli.dask_worker", address, "--host", "127.0.0.1",
                                    "--nthreads", "2", "--no-nanny", "--no-dashboard",
                                    "--local-directory", str(tmp_path / f"worker{k}")],
                                   tmp_path / f"worker{k}", log))
        yield address, processes[1:]
    finally:
        for p in reversed(processes):
            stop(p)
        log.close()


def test_a_worker_killed_mid_ensemble_loses_no_set(scheduler_and_two_workers):
    address, workers = scheduler_and_two_workers
    study = tavo.read_study(EXAMPLES / "tracer")
    study.tfinal = 4.0  # a shorter run: the test's time is the cluster's, not the model's
    samples = samples_of(study, ["exchange_rate[1]", "storage_area[2]"], 240)
    local = run(study, samples, workers=4, progress=False)
    with distributed.Client(address, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        killed = []

        def kill_one(done, total):
            # once some chunks are in and others run: SIGKILL to the first worker
            if not killed and done >= 3 * 8:
                os.kill(workers[0].pid, signal.SIGKILL)
                killed.append(done)

        on_cluster = run(study, samples, client=client, chunk_size=8, progress=kill_one)
    assert killed and killed[0] < len(samples), "the worker was to be killed mid-ensemble"
    assert workers[0].wait(30) == -signal.SIGKILL
    assert_same(local, on_cluster)
