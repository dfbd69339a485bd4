"""Shared helpers of the package's tests: the studies of the repository,
the programs run as processes on copies of them, and the files they write."""

import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("TAVO_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CASES = SOURCE / "tests" / "cases"
EXAMPLES = SOURCE / "examples"
NOT_COPIED = {"expected", "program", "README", "tolerant", "truth"}
DATE = "          Date and Time :  "


def program_of(case):
    p = case / "program"
    return p.read_text().strip() if p.exists() else "tavo"


def status_of(case):
    p = case / "expected" / "status"
    return int(p.read_text()) if p.exists() else 0


def cases(program, statuses=(0,)):
    return sorted(c.name for c in CASES.iterdir()
                  if (c / "expected").is_dir() and program_of(c) == program
                  and status_of(c) in statuses)


def tavo_examples():
    return [e.name for e in sorted(EXAMPLES.iterdir()) if (e / "control.inp").exists()
            and not (e / "settings.inp").exists()]


def fit_examples():
    return [e.name for e in sorted(EXAMPLES.iterdir()) if (e / "settings.inp").exists()]


def without_date(echo):
    return "".join(DATE + "<date>\n" if line.startswith(DATE) else line
                   for line in echo.splitlines(keepends=True))


def copy_study(src, dst):
    dst.mkdir(parents=True, exist_ok=True)
    for entry in src.iterdir():
        if entry.name in NOT_COPIED:
            continue
        if entry.is_dir():
            shutil.copytree(entry, dst / entry.name)
        else:
            shutil.copy(entry, dst / entry.name)
    return dst


def run_program(program, directory, args=()):
    """Runs `program` (tavo or tavofit) in `directory`; its status and console."""
    binary = os.environ.get("TAVOFIT_BIN" if program == "tavofit" else "TAVO_BIN")
    p = subprocess.run([binary, *args], cwd=directory, capture_output=True, text=True)
    return p.returncode, p.stdout


def written(directory, before):
    """The files of `directory` that are not in `before`, by name."""
    return {f.name: f.read_text() for f in directory.iterdir() if f.is_file() and f.name not in before}


@pytest.fixture
def program_run(tmp_path):
    """program_run(program, study): the program run on a copy of `study`:
    (status, console, {name: text of each file it wrote})."""
    def run(program, study, name="program", args=()):
        work = copy_study(study, tmp_path / name)
        before = {f.name for f in work.iterdir()}
        status, console = run_program(program, work, args)
        return status, console, written(work, before)
    return run
