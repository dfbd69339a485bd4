"""The samplers, ranges and analyses of tavo.ensemble, on constructed tables
and on the Ishigami function (no model runs)."""

import types
import warnings

import numpy as np
import pandas as pd
import pytest

from tavo import ensemble

RANGES = {"dispersion[1]": (0.1, 10.0, "log"), "storage_area[1]": (0.05, 1.0, "uniform"),
          "exchange_rate[2]": (1e-5, 1e-3, "log")}


# --- ranges and samplers ---------------------------------------------------------------------

@pytest.mark.parametrize("method", ["lhs", "sobol", "random"])
def test_samples_lie_in_their_ranges_and_repeat_with_the_seed(method):
    sets = ensemble.sample(RANGES, 256, method=method, seed=3)
    assert list(sets.columns) == list(RANGES) and len(sets) == 256
    for name, (low, high, _) in RANGES.items():
        assert sets[name].between(low, high).all()
    pd.testing.assert_frame_equal(sets, ensemble.sample(RANGES, 256, method=method, seed=3))
    assert not sets.equals(ensemble.sample(RANGES, 256, method=method, seed=4))


def test_latin_hypercube_fills_each_stratum_once_uniform_or_in_the_logarithm():
    n = 50
    sets = ensemble.latin_hypercube(RANGES, n, seed=1)
    for name, (low, high, scale) in RANGES.items():
        x = np.log(sets[name]) if scale == "log" else sets[name]
        lo, hi = (np.log(low), np.log(high)) if scale == "log" else (low, high)
        strata = np.floor((x - lo) / (hi - lo) * n).astype(int)
        assert sorted(strata) == list(range(n)), name


def test_log_scale_puts_half_the_sets_below_the_geometric_mean():
    sets = ensemble.sobol(RANGES, 1024, seed=2)
    assert abs((sets["dispersion[1]"] < 1.0).mean() - 0.5) < 0.01
    assert abs((sets["storage_area[1]"] < 0.525).mean() - 0.5) < 0.01


def test_sobol_rounds_a_size_up_to_a_power_of_two():
    with pytest.warns(UserWarning, match="100 sets is rounded up to 128"):
        assert len(ensemble.sobol(RANGES, 100, seed=1)) == 128
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert len(ensemble.sobol(RANGES, 64, seed=1)) == 64


def test_a_users_matrix_is_checked_against_names_and_ranges():
    sets = ensemble.from_matrix([[1.0, 0.5, 1e-4]], ranges=RANGES)
    assert list(sets.columns) == list(RANGES)
    with pytest.raises(ValueError, match=r"set 0, storage_area\[1\]: 2 is outside its range 0.05 to 1"):
        ensemble.from_matrix([[1.0, 2.0, 1e-4]], ranges=RANGES)
    with pytest.raises(ValueError, match="not a finite number"):
        ensemble.from_matrix(pd.DataFrame({"area[1]": [np.nan]}))
    with pytest.raises(ValueError, match="name\\[reach\\]"):
        ensemble.from_matrix(pd.DataFrame({"area": [1.0]}))


def test_saltelli_design_holds_a_b_and_a_with_one_column_of_b():
    n, d = 16, len(RANGES)
    sets = ensemble.saltelli(RANGES, n, seed=5).to_numpy()
    assert sets.shape == (n * (d + 2), d)
    a, b = sets[:n], sets[n:2 * n]
    for i in range(d):
        ab = sets[(2 + i) * n:(3 + i) * n]
        assert np.array_equal(ab[:, i], b[:, i])
        assert np.array_equal(np.delete(ab, i, axis=1), np.delete(a, i, axis=1))


BAD_RANGES = [
    ("parameter,low,high,scale\narea[1],2,1,uniform\n", 2, "low 2 is not below high 1"),
    ("parameter,low,high,scale\narea[1],1,2,uniform\ndispersion[1],0,5,log\n", 3,
     "a log range needs low above zero, not 0"),
    ("parameter,low,high,scale\narea[1],1,2,normal\n", 2, "scale 'normal' is neither uniform nor log"),
    ("parameter,low,high,scale\narea[1],,2,uniform\n", 2, "the field low is blank"),
    ("parameter,low,high,scale\narea[1],1,2\n", 2, "the field scale is blank"),
    ("parameter,low,high,scale\narea[1],1,two,uniform\n", 2, "high 'two' is not a number"),
    ("parameter,low,high,scale\narea,1,2,uniform\n", 2, "parameter 'area' is not of the form name[reach]"),
    ("parameter,low,high,scale\narea[1],1,2,uniform\narea[1],1,3,log\n", 3,
     "is given again (first on line 2)"),
    ("parameter,low,high\narea[1],1,2\n", 1, "has no column scale"),
]


@pytest.mark.parametrize("text,line,message", BAD_RANGES)
def test_bad_range_files_are_refused_naming_file_line_and_value(tmp_path, text, line, message):
    path = tmp_path / "ranges.csv"
    path.write_text(text)
    with pytest.raises(ensemble.RangeError) as caught:
        ensemble.read_ranges(path)
    assert str(caught.value).startswith(f"{path}, line {line}: ")
    assert message in str(caught.value)
    assert caught.value.line == line


def test_a_range_file_reads_as_its_frame(tmp_path):
    path = tmp_path / "ranges.csv"
    path.write_text("parameter, low, high, scale\r\ndispersion[1], 0.1, 10, LOG\r\n\r\narea[2],1,2,uniform\r\n")
    frame = ensemble.read_ranges(path)
    assert list(frame.index) == ["dispersion[1]", "area[2]"]
    assert frame.loc["dispersion[1]"].tolist() == [0.1, 10.0, "log"]


# --- behavioural sets, weights and bounds ----------------------------------------------------

@pytest.fixture
def table():
    """Five sets, the fourth refused."""
    return pd.DataFrame({
        "area[1]": [1.0, 2.0, 3.0, 4.0, 5.0],
        "ok": [True, True, True, False, True],
        "reason": ["", "", "", "refused: area", ""],
        "rss": [1.0, 2.0, 4.0, np.nan, 8.0],
        "peak_1[2]": [10.0, 20.0, 30.0, np.nan, 40.0],
    })


def test_behavioural_by_threshold_weighs_by_inverse_rss(table):
    fit = ensemble.behavioural(table, threshold=4.0)
    assert fit.mask.tolist() == [True, True, True, False, False]
    assert fit.count == 3 and fit.excluded == 1 and fit.threshold == 4.0
    np.testing.assert_allclose(fit.weights, np.array([1, 0.5, 0.25, 0, 0]) / 1.75)


def test_behavioural_by_fraction_takes_the_best_usable_sets(table):
    fit = ensemble.behavioural(table, fraction=0.5, shape=2.0)
    assert fit.mask.tolist() == [True, True, False, False, False]
    assert fit.threshold == 2.0
    np.testing.assert_allclose(fit.weights, [0.8, 0.2, 0, 0, 0])


def test_weighted_bounds_of_a_figure(table):
    fit = ensemble.behavioural(table, threshold=4.0)
    bounds = ensemble.prediction_bounds(table, fit, quantiles=(0.05, 0.5, 0.95))
    assert list(bounds.columns) == ["peak_1[2]"]
    # the weights 4/7, 2/7, 1/7 stand at 2/7, 5/7 and 6.5/7 of the distribution
    np.testing.assert_allclose(bounds["peak_1[2]"], [10.0, 15.0, 30.0])


def test_weighted_quantiles_with_equal_weights_are_hazen_quantiles():
    x = np.random.default_rng(0).normal(size=(101, 3))
    q = (0.05, 0.5, 0.95)
    np.testing.assert_allclose(ensemble.weighted_quantiles(x, np.ones(101), q),
                               np.quantile(x, q, axis=0, method="hazen"))


def test_prediction_band_per_time_from_a_full_result(table):
    fit = ensemble.behavioural(table, threshold=4.0)
    main = np.zeros((5, 3, 2, 1))
    main[:, :, 1, 0] = np.array([10.0, 20.0, 30.0, 0.0, 40.0])[:, None] * [0.0, 1.0, 2.0]
    result = types.SimpleNamespace(table=table, times=np.array([0.0, 1.0, 2.0]), locations=[1, 2],
                                   distances=np.array([650.0, 1450.0]), main=main)
    frame = ensemble.prediction_band(result, fit, location=2, quantiles=(0.05, 0.5, 0.95))
    np.testing.assert_allclose(frame.loc[1.0], [10.0, 15.0, 30.0])
    np.testing.assert_allclose(frame.loc[2.0], [20.0, 30.0, 60.0])
    with pytest.raises(ValueError, match="print location 3 is not in the ensemble's output"):
        ensemble.prediction_band(result, fit, location=3)


def test_likelihood_of_an_exact_fit_takes_all_the_weight():
    np.testing.assert_allclose(ensemble.likelihood([0.0, 1.0, 0.0]), [0.5, 0, 0.5])


# --- sensitivity -----------------------------------------------------------------------------

def test_regional_sensitivity_tells_the_parameter_that_matters():
    sets = ensemble.latin_hypercube({"dispersion[1]": (0.0, 1.0), "area[1]": (0.0, 1.0)}, 2000, seed=7)
    noise = np.random.default_rng(7).normal(0, 0.01, len(sets))
    table = sets.assign(ok=True, rss=(sets["dispersion[1]"] - 0.3) ** 2 + noise ** 2)
    table.loc[5, "ok"] = False
    fit = ensemble.behavioural(table, fraction=0.1)
    ks = ensemble.regional_sensitivity(table, fit)
    # behavioural: 0.25 to 0.35; the others spread over the rest, so D = 1 - 0.25 / 0.9
    assert ks.loc["dispersion[1]", "ks"] > 0.7 and ks.loc["dispersion[1]", "p"] < 1e-30
    assert ks.loc["area[1]", "ks"] < 0.1 and ks.loc["area[1]", "p"] > 0.01
    assert ks.attrs == {"behavioural": 200, "other": 1799, "excluded": 1}


ISHIGAMI_S1 = [0.3139, 0.4424, 0.0]
ISHIGAMI_ST = [0.5576, 0.4424, 0.2437]


def ishigami(x, a=7.0, b=0.1):
    return np.sin(x[:, 0]) + a * np.sin(x[:, 1]) ** 2 + b * x[:, 2] ** 4 * np.sin(x[:, 0])


def test_sobol_indices_of_the_ishigami_function():
    # 4096 base sets (20,480 runs): over seeds 0 to 19 the largest error is 0.007
    ranges = {f"x[{i}]": (-np.pi, np.pi) for i in (1, 2, 3)}
    sets = ensemble.saltelli(ranges, 4096, seed=1)
    table = sets.assign(ok=True, f=ishigami(sets.to_numpy()))
    indices = ensemble.sobol_indices(table, output="f", bootstrap=200, seed=1)
    np.testing.assert_allclose(indices["S1"], ISHIGAMI_S1, atol=0.02)
    np.testing.assert_allclose(indices["ST"], ISHIGAMI_ST, atol=0.02)
    assert (indices["S1_low"] < indices["S1"]).all() and (indices["S1"] < indices["S1_high"]).all()
    # the intervals (resampled as if the points were random) hold the exact values
    assert ((indices["S1_low"] <= ISHIGAMI_S1) & (indices["S1_high"] >= ISHIGAMI_S1)).all()
    assert ((indices["ST_low"] <= ISHIGAMI_ST) & (indices["ST_high"] >= ISHIGAMI_ST)).all()
    assert indices.attrs == {"base": 4096, "excluded": 0}


def test_sobol_indices_leave_out_a_base_row_with_a_failed_set():
    ranges = {f"x[{i}]": (-np.pi, np.pi) for i in (1, 2, 3)}
    sets = ensemble.saltelli(ranges, 1024, seed=1)
    table = sets.assign(ok=True, f=ishigami(sets.to_numpy()))
    table.loc[[3, 1024 * 3 + 7], "ok"] = False     # row 3 of A, row 7 of A_B^1
    table.loc[[3, 1024 * 3 + 7], "f"] = np.nan
    indices = ensemble.sobol_indices(table, output="f")
    assert indices.attrs == {"base": 1024, "excluded": 2}
    assert np.isfinite(indices.to_numpy()).all()
    with pytest.raises(ValueError, match="not a Saltelli design of 3 parameters"):
        ensemble.sobol_indices(table.iloc[:-1], output="f")


# --- figures ---------------------------------------------------------------------------------

def test_dotty_and_band_figures_are_written(tmp_path, table):
    fit = ensemble.behavioural(table, threshold=4.0)
    sets = ensemble.latin_hypercube(RANGES, 40, seed=1).assign(ok=True, rss=np.linspace(1, 100, 40))
    ensemble.dotty(sets, ensemble.behavioural(sets, fraction=0.2), ranges=RANGES, path=tmp_path / "dotty.png")
    result = types.SimpleNamespace(table=table, times=np.linspace(0, 2, 5), locations=[1],
                                   distances=np.array([650.0]), main=np.ones((5, 5, 1, 1)))
    observed = pd.DataFrame({"location": [1, 1], "solute": [1, 1], "time": [0.5, 1.0], "value": [1.0, 1.1]})
    ensemble.band(result, fit, observations=observed, path=tmp_path / "band.png")
    ensemble.pairs(sets, ensemble.behavioural(sets, fraction=0.2), "storage_area[1]", "exchange_rate[2]",
                   ranges=RANGES, path=tmp_path / "pairs.png")
    for name in ("dotty.png", "band.png", "pairs.png"):
        assert (tmp_path / name).stat().st_size > 1000
