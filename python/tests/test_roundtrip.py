"""read -> write -> read gives the same values; the programs on the written
files write what they write on the original ones."""

import numpy as np
import pandas as pd
import pytest

import tavo
from conftest import CASES, EXAMPLES, cases, fit_examples, run_program, tavo_examples, \
    without_date, written

TAVO_STUDIES = [EXAMPLES / e for e in tavo_examples()] + [CASES / c for c in cases("tavo")]
FIT_STUDIES = [EXAMPLES / e for e in fit_examples()] + [CASES / c for c in cases("tavofit")]
FIELDS = ("title", "prtopt", "pstep", "tstep", "tstart", "tfinal", "xstart", "dsbound", "nsolute",
          "idecay", "isorb", "iopt", "ibound", "qstep", "qstart", "reaches", "print_locations",
          "boundary", "flow_locations", "flow_sets", "names", "settings", "observations")


def same(a, b):
    if isinstance(a, pd.DataFrame):
        return a.equals(b) and list(a.columns) == list(b.columns)
    if isinstance(a, np.ndarray):
        return np.array_equal(a, b)
    if isinstance(a, list) and a and isinstance(a[0], pd.DataFrame):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def assert_same_study(a, b):
    for field in FIELDS:
        if hasattr(a, field) or hasattr(b, field):
            assert same(getattr(a, field), getattr(b, field)), field


def program_files(program, directory):
    before = {f.name for f in directory.iterdir()}
    status, console = run_program(program, directory)
    files = written(directory, before)
    return status, console, {k: without_date(v) if k == "echo.out" else v for k, v in files.items()}


@pytest.mark.parametrize("study", TAVO_STUDIES, ids=lambda p: p.name)
def test_tavo_study_round_trip(study, tmp_path):
    first = tavo.read_study(study)
    first.write(tmp_path / "written")
    assert_same_study(first, tavo.read_study(tmp_path / "written"))
    original = tmp_path / "original"
    original.mkdir()
    first.write(original)  # a directory of the same names, replaced below by the files themselves
    for f in study.iterdir():
        if f.is_file() and f.name not in ("README",):
            (original / f.name).write_bytes(f.read_bytes())
    assert program_files("tavo", tmp_path / "written") == program_files("tavo", original)


@pytest.mark.parametrize("study", FIT_STUDIES, ids=lambda p: p.name)
def test_fit_study_round_trip(study, tmp_path):
    first = tavo.read_fit_study(study)
    first.write(tmp_path / "written")
    again = tavo.read_fit_study(tmp_path / "written")
    assert_same_study(first, again)
    assert first.fit().estimates.equals(again.fit().estimates)


def test_a_value_is_written_in_its_columns_with_a_decimal_point():
    from tavo.files import real_text
    cases = {0.05: "0.05", 1e-5: "1.0E-05", 1000.0: "1000.0", -2.5e-7: "-2.5E-07",
             1e-4 * 3: "0.0003", 123456789012345.0: "1.2345679E+14",
             0.1234567890123: "0.12345678901", -0.0: "-0.0"}
    for _ in range(2):  # the second time the long texts are the ones kept
        for value, text in cases.items():
            assert real_text(value) == text
            assert len(real_text(value, 15)) <= 15
    assert real_text(123456789012345.0, 15) == "1.23456789E+14"  # its own text in 15 columns
    with pytest.raises(ValueError):
        real_text(float("nan"))


def test_edited_values_reach_the_run():
    study = tavo.read_study(EXAMPLES / "tracer")
    base = study.run()
    study.reaches.loc[2, "exchange_rate"] *= 4
    changed = study.run()
    # upstream of reach 2 nothing changes, below it the curves do
    assert np.array_equal(changed.main[:, 0, 0], base.main[:, 0, 0])
    assert not np.array_equal(changed.main[:, 2, 0], base.main[:, 2, 0])
    assert changed.echo.count("2.00000E-04") == base.echo.count("2.00000E-04") + 1
