"""study.fit() against tavofit: the same files, the estimates to every
printed digit, observations from a CSV."""

import re

import pandas as pd
import pytest

import tavo
from tavo import _core
from conftest import CASES, EXAMPLES, cases, fit_examples, without_date

STUDIES = [EXAMPLES / e for e in fit_examples()] + [CASES / c for c in cases("tavofit")]


def final_tables(estimates_text):
    """The values of each reach's "Estimated Parameters" table."""
    tables = {}
    for block in estimates_text.split("Estimated Parameters, Reach #")[1:]:
        reach = int(block.split()[0])
        lines = block.splitlines()
        tables[reach] = [float(v) for v in " ".join(lines[6:]).split("Parameter")[0].split()]
    return tables


@pytest.mark.parametrize("study", STUDIES, ids=lambda p: p.name)
def test_fit_writes_what_tavofit_writes(study, program_run):
    status, _, expected = program_run("tavofit", study)
    assert status == 0
    result = tavo.read_fit_study(study).fit()
    names = tavo.read_fit_study(study).names
    got = dict(result.files)
    got[names["estimates"]] = got.pop("estimates")
    got[names["report"]] = got.pop("report")
    for name, text in expected.items():
        mine = got[name]
        if name == "echo.out":
            mine, text = without_date(mine), without_date(text)
        assert mine == text, name


@pytest.mark.parametrize("study", STUDIES, ids=lambda p: p.name)
def test_estimates_equal_every_printed_digit(study):
    result = tavo.read_fit_study(study).fit()
    printed = final_tables(result.estimates_text)
    for reach, values in printed.items():
        mine = result.estimates[result.estimates["reach"] == reach]["estimate"]
        text = _core.format("(1P,6(E13.5,1X))", list(mine))
        assert [float(v) for v in text.split()] == values


def test_observations_from_a_csv_fit_as_the_data_file(tmp_path):
    study = tavo.read_fit_study(EXAMPLES / "fit-breakthrough")
    path = tmp_path / "observed.csv"
    study.observations.to_csv(path, index=False)
    from_csv = study.fit(observations=pd.read_csv(path))
    assert from_csv.estimates.equals(study.fit().estimates)


def test_fit_result_holds_the_engine_statistics():
    result = tavo.read_fit_study(EXAMPLES / "fit-breakthrough").fit()
    est = result.estimates
    assert list(est.columns) == ["reach", "parameter", "estimate", "sd", "lower95", "upper95"]
    assert (est["lower95"] < est["estimate"]).all() and (est["estimate"] < est["upper95"]).all()
    for reach, corr in result.correlations.items():
        assert (corr.values.diagonal() == pytest.approx(1.0))
        assert result.errors[reach] == 0
        assert result.stops[reach] == "residual sum of squares convergence"
        n = (result.residuals["reach"] == reach).sum()
        assert len(result.predicted[reach]) == n
    assert "STARPAC output for Reach #  1" in result.report
    assert set(result.summary["reach"]) == set(result.correlations)


def test_settings_changed_for_one_fit():
    study = tavo.read_fit_study(EXAMPLES / "fit-breakthrough")
    params = study.settings["parameters"].copy()
    params.loc["storage_area", "fixed"] = 1
    result = study.fit(settings={"parameters": params})
    assert "storage_area" not in set(result.estimates["parameter"])
    assert study.settings["parameters"].loc["storage_area", "fixed"] == 0


def test_starts_as_tavofit_starts(program_run):
    study = EXAMPLES / "fit-breakthrough"
    status, _, expected = program_run("tavofit", study, args=("--starts", "3"))
    assert status == 0
    result = tavo.read_fit_study(study).fit(starts=3)
    names = tavo.read_fit_study(study).names
    assert result.estimates_text == expected[names["estimates"]]
    assert result.report == expected[names["report"]]
    assert len(result.starts) == 3 * len(result.fits)


@pytest.mark.parametrize("example", fit_examples())
def test_a_fit_study_runs_as_tavo_runs_its_parameter_and_flow_files(example, tmp_path):
    # Its own control.inp names tavofit's six files before the outputs: a
    # run takes tavo's, whose outputs follow the parameter and flow files.
    study = tavo.read_fit_study(EXAMPLES / example)
    result = study.run()
    assert set(result.files) == {"echo.out", *study.names["outputs"], *study.names["sorbed"]}
    for name, text in study.run_texts().items():
        (tmp_path / name).write_text(text)
    alone = tavo.read_study(tmp_path).run()
    assert (result.times == alone.times).all() and (result.main == alone.main).all()
    for name in study.names["outputs"]:
        assert result.files[name] == alone.files[name], name
