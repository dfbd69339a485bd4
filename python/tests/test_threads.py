"""Runs and fits of different studies in several Python threads at once give
what they give one after the other."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import tavo
from conftest import CASES, EXAMPLES


def scenarios():
    """Eight different studies: the tracer example with other exchange rates
    and the reactive example with other decay rates."""
    tracer = tavo.read_study(EXAMPLES / "tracer")
    reactive = tavo.read_study(EXAMPLES / "reactive")
    out = []
    for k in range(4):
        s = tracer.copy()
        s.reaches["exchange_rate"] *= 1 + k
        out.append(s)
        r = reactive.copy()
        r.reaches["decay_1"] *= 1 + k
        out.append(r)
    return out


def test_eight_threads_give_the_serial_results():
    studies = scenarios()
    serial = [s.run() for s in studies]
    with ThreadPoolExecutor(8) as pool:
        parallel = list(pool.map(lambda s: s.run(), studies))
    for a, b in zip(serial, parallel):
        assert np.array_equal(a.times, b.times)
        assert np.array_equal(a.main, b.main)
        assert a.files == b.files or _same_but_date(a.files, b.files)


def test_fits_in_threads_give_the_serial_estimates():
    studies = [tavo.read_fit_study(EXAMPLES / "fit-breakthrough"),
               tavo.read_fit_study(EXAMPLES / "fit-synoptic"),
               tavo.read_fit_study(CASES / "fit-dynamic-two-reaches"),
               tavo.read_fit_study(CASES / "fit-weight-revision")]
    serial = [s.fit().estimates for s in studies]
    with ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(lambda s: s.fit().estimates, studies))
    for a, b in zip(serial, parallel):
        assert a.equals(b)


def _same_but_date(a, b):
    from conftest import without_date
    return a.keys() == b.keys() and all(
        without_date(a[k]) == without_date(b[k]) for k in a)
