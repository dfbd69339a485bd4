"""The tavo-ensemble command: its refusals, and the files it writes on the
fit example."""

import os
import subprocess
import sys

import pandas as pd
import pytest

import tavo
from tavo.ensemble import cli
from conftest import EXAMPLES, SOURCE

TOOL = SOURCE / "tools" / "tavo-ensemble"
FIT = EXAMPLES / "fit-breakthrough"
RANGES = """parameter,low,high,scale
dispersion[1],0.2,5,log
storage_area[1],0.05,1,log
exchange_rate[1],2e-5,2e-3,log
dispersion[2],0.3,6,log
storage_area[2],0.05,1.5,log
exchange_rate[2],1e-5,1e-3,log
"""


def engine_built():
    study = tavo.read_fit_study(FIT)
    try:
        tavo.ensemble.run(study, pd.DataFrame({"dispersion[1]": [1.0]}))
    except NotImplementedError:
        return False
    return True


needs_engine = pytest.mark.skipif(not engine_built(), reason="tavo.ensemble.run is not built yet")


@pytest.fixture
def ranges(tmp_path):
    path = tmp_path / "ranges.csv"
    path.write_text(RANGES)
    return path


def observations_csv(path):
    obs = cli.own_observations(tavo.read_fit_study(FIT))
    obs.assign(weight=1.0).to_csv(path, index=False)
    return path


REFUSALS = [
    # (what is changed, the message's text)
    ("ranges", "parameter,low,high,scale\ndispersion[1],5,0.2,log\n", "ranges.csv, line 2: dispersion[1]: low 5 is not below high 0.2"),
    ("ranges", "parameter,low,high,scale\ndecay_1[1],1e-5,1e-3,log\n", "ranges.csv, line 2: the study has no parameter 'decay_1'"),
    ("ranges", "parameter,low,high,scale\narea[1],1,2,uniform\ndispersion[3],1,2,uniform\n", "ranges.csv, line 3: dispersion[3]: the study has no reach 3"),
    ("ranges", "parameter,low,high,scale\nsegments[1],100,200,uniform\n", "the study has no parameter 'segments'"),
    ("study", "no-such-study", "no-such-study: no such study folder"),
    ("out", "a user's file", "the folder holds other files (notes.txt)"),
    ("observations", "location,solute,time,value\n1,1,0.5,5.1\n3,1,0.6,5.0\n", "observed.csv, line 3: location 3 is not a print location of the study (1 to 2)"),
    ("observations", "location,solute,time,value\n1,1,half,5.1\n", "observed.csv, line 2: time 'half' is not a number"),
    ("observations", "location,time,value\n1,0.5,5.1\n", "observed.csv, line 1: no column solute"),
    ("samples", "0", "--samples 0: the number of sets must be above zero"),
    ("behavioural", "ten", "--behavioural ten: neither an rss nor a percentage such as 10%"),
    ("behavioural", "0%", "--behavioural 0%: the percentage must be above 0 and at most 100"),
]


@pytest.mark.parametrize("change,value,message", REFUSALS)
def test_the_command_refuses_naming_the_file_line_and_value(tmp_path, ranges, capsys, change, value, message):
    out = tmp_path / "out"
    study, samples, extra = str(FIT), "16", []
    if change == "ranges":
        ranges.write_text(value)
    elif change == "study":
        study = str(tmp_path / value)
    elif change == "out":
        out.mkdir()
        (out / "notes.txt").write_text(value)
        (out / "samples.csv").write_text("set\n")
    elif change == "observations":
        (tmp_path / "observed.csv").write_text(value)
        extra = ["--observations", str(tmp_path / "observed.csv")]
    elif change == "samples":
        samples = value
    elif change == "behavioural":
        extra = ["--behavioural", value]
    status = cli.main([study, "--ranges", str(ranges), "--samples", samples, "--out", str(out)] + extra)
    assert status == 1
    assert message in capsys.readouterr().err
    if change == "out":
        assert sorted(os.listdir(out)) == ["notes.txt", "samples.csv"]
        assert (out / "samples.csv").read_text() == "set\n"
    else:
        assert not out.exists()


def tavo_ensemble(*args):
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True)


@needs_engine
def test_the_command_writes_its_files_on_the_fit_example(tmp_path, ranges):
    out = tmp_path / "out"
    done = tavo_ensemble(FIT, "--ranges", ranges, "--samples", 64, "--observations", "--workers", 4,
                         "--seed", 3, "--out", out)
    assert done.returncode == 0, done.stderr
    assert "64 sets in" in done.stdout and "behavioural" in done.stdout
    assert sorted(os.listdir(out)) == sorted(cli.OUTPUTS)
    samples = pd.read_csv(out / "samples.csv", index_col="set")
    results = pd.read_csv(out / "results.csv", index_col="set")
    summary = pd.read_csv(out / "summary.csv", index_col="parameter")
    assert len(samples) == 64 and list(samples.columns) == list(summary.index)
    pd.testing.assert_frame_equal(results[samples.columns], samples)
    assert results["ok"].all() and results["rss"].notna().all()
    assert {"peak_1[1]", "tpeak_1[2]"} <= set(results.columns)
    assert (summary["behavioural"] == 6).all()   # the best 10 % of 64
    assert ((summary["q05"] <= summary["q50"]) & (summary["q50"] <= summary["q95"])).all()
    assert summary[["ks", "p"]].notna().all().all()
    for figure in ("dotty.png", "band.png"):
        assert (out / figure).stat().st_size > 1000

    # again into the same folder (only its own files there): the same sets, no band without observations
    again = tavo_ensemble(FIT, "--ranges", ranges, "--samples", 64, "--seed", 3, "--out", out)
    assert again.returncode == 0, again.stderr
    pd.testing.assert_frame_equal(pd.read_csv(out / "samples.csv", index_col="set"), samples)
    assert not (out / "band.png").exists() and (out / "dotty.png").stat().st_size > 1000


@needs_engine
def test_the_command_scores_against_a_csv_of_observations(tmp_path, ranges):
    out = tmp_path / "out"
    observed = observations_csv(tmp_path / "observed.csv")
    done = tavo_ensemble(FIT, "--ranges", ranges, "--samples", 32, "--method", "sobol",
                         "--observations", observed, "--behavioural", "50%", "--out", out)
    assert done.returncode == 0, done.stderr
    own = tavo_ensemble(FIT, "--ranges", ranges, "--samples", 32, "--method", "sobol",
                        "--observations", "--behavioural", "50%", "--out", tmp_path / "own")
    assert own.returncode == 0, own.stderr
    pd.testing.assert_series_equal(pd.read_csv(out / "results.csv")["rss"],
                                   pd.read_csv(tmp_path / "own" / "results.csv")["rss"])
    assert (pd.read_csv(out / "summary.csv")["behavioural"] == 16).all()
