"""study.run() against the program: the same files, the numbers printed
with the files' layout give the files' text."""

import pytest

import tavo
from conftest import CASES, EXAMPLES, cases, tavo_examples, without_date

# An output file that cannot be created stops the program; a run in-process
# creates no file.
IN_PROCESS_ONLY_DIFFERS = {"solver-output-file-not-created"}

STUDIES = [EXAMPLES / e for e in tavo_examples()] + \
          [CASES / c for c in cases("tavo") if c not in IN_PROCESS_ONLY_DIFFERS]


@pytest.mark.parametrize("study", STUDIES, ids=lambda p: p.name)
def test_run_writes_what_the_program_writes(study, program_run):
    status, _, expected = program_run("tavo", study)
    assert status == 0
    result = tavo.read_study(study).run()
    assert set(result.files) == set(expected)
    for name, text in expected.items():
        got = result.files[name]
        if name == "echo.out":
            got, text = without_date(got), without_date(text)
        assert got == text, name


@pytest.mark.parametrize("study", STUDIES, ids=lambda p: p.name)
def test_numbers_printed_are_the_output_files(study):
    study_ = tavo.read_study(study)
    result = study_.run()
    for j, name in enumerate(study_.names["outputs"], 1):
        assert result.records(j) == result.files[name], name
    for j, name in enumerate(study_.names["sorbed"], 1):
        assert result.records(j, sorbed=True) == result.files[name], name


def test_result_arrays_are_indexed_time_location_solute():
    study = tavo.read_study(EXAMPLES / "reactive")
    result = study.run()
    nt = len(result.times)
    assert result.main.shape == (nt, len(study.print_locations), study.nsolute)
    assert result.sorbed.shape == result.main.shape
    assert result.storage is None or result.storage.shape == result.main.shape
    assert result.times[0] == study.tstart
    frame = result.to_pandas()
    assert len(frame) == nt * len(study.print_locations)
    assert frame["main_2"].iloc[-1] == result.main[-1, -1, 1]


def test_steady_state_run_returns_the_profile():
    result = tavo.read_study(CASES / "solver-steady").run()
    assert result.steady
    assert result.profile.shape == (len(result.distances), result.nsolute)
    assert result.to_pandas().index.name == "distance"
