"""InputError for inputs the programs refuse: the report is the program's
console text, with the file, line, columns and quantity of the value."""

import pytest

import tavo
from conftest import CASES, EXAMPLES, cases, program_of

# An output file that cannot be created: a run in-process creates none.
ON_DISK_ONLY = {"solver-output-file-not-created"}
REFUSED = [c for c in cases("tavo", (1, 2)) + cases("tavofit", (1, 2)) if c not in ON_DISK_ONLY]


def refuse(case):
    """The error of reading the case and, when it reads, of running or fitting it."""
    study = CASES / case
    fit = program_of(study) == "tavofit"
    with pytest.raises(tavo.InputError) as caught:
        s = (tavo.read_fit_study if fit else tavo.read_study)(study)
        s.fit() if fit else s.run()
    return caught.value


@pytest.mark.parametrize("case", REFUSED)
def test_report_is_the_programs(case):
    error = refuse(case)
    assert error.report == (CASES / case / "expected" / "console").read_text()
    status = int((CASES / case / "expected" / "status").read_text())
    assert error.kind == ("input" if status == 1 else "read")


# What the error says of the value, for a few kinds of refusal.
WHERE = [
    ("input-prtopt-3", "param.inp", "print option PRTOPT"),
    ("input-zero-storage", None, "storage-zone area"),
    ("input-read-error", "param.inp", "ending time TFINAL"),
    ("input-flow-not-ascending", "flow.inp", "flow location 3"),
    ("fit-weight-option-2", None, "weight revision option IWEIGHT"),
    ("fit-times-out-of-order", None, "observation 3, time or distance"),
]


@pytest.mark.parametrize("case,file,quantity", WHERE)
def test_error_names_the_value(case, file, quantity):
    error = refuse(case)
    assert quantity in error.quantity
    if file:
        assert error.file == file
    assert error.line > 0 and error.columns[0] >= 1


def test_a_value_set_out_of_range_raises_the_readers_report(tmp_path, program_run):
    study = tavo.read_study(EXAMPLES / "tracer")
    study.reaches.loc[2, "storage_area"] = 0.0
    with pytest.raises(tavo.InputError) as caught:
        study.run()
    study.write(tmp_path / "bad")
    status, console, _ = program_run("tavo", tmp_path / "bad")
    assert status == 1
    assert caught.value.report == console
    assert caught.value.quantity == "reach 2, storage-zone area"


def test_nothing_is_written_on_an_error(tmp_path):
    study = tavo.read_study(EXAMPLES / "tracer")
    study.write(tmp_path)
    before = sorted(p.name for p in tmp_path.iterdir())
    (tmp_path / "params.inp").write_text("")
    with pytest.raises(tavo.InputError) as caught:
        tavo.read_study(tmp_path)
    assert caught.value.kind == "read"
    assert sorted(p.name for p in tmp_path.iterdir()) == before
