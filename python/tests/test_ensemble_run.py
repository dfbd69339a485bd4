"""tavo.ensemble.run on the local thread pool: the same figures for any
number of threads, each set's figures those of study.run() with its values,
refused and failing sets marked while the rest complete, steady-state
studies, the observations, the full output and the arguments refused."""

import numpy as np
import pandas as pd
import pytest

import tavo
from tavo.ensemble import run
from tavo.ensemble.runner import EnsembleResult
from conftest import CASES, EXAMPLES

SORBING = ["dispersion[1]", "exchange_rate[2]", "rho_2[1]", "kd_3[2]"]


@pytest.fixture(scope="module")
def sorbing():
    return tavo.read_study(CASES / "solver-sorbing")


def sets(study, names, n, seed=26, spread=(0.5, 2.0)):
    """`n` sets of the study's own values of `names`, each scaled at random
    (to six digits, which the parameter file holds exactly)."""
    rng = np.random.default_rng(seed)
    own = [own_value(study, name) for name in names]
    six = np.vectorize(lambda x: float(f"{x:.6g}"))
    data = {name: six(v * rng.uniform(*spread, n)) for name, v in zip(names, own)}
    return pd.DataFrame(data, index=pd.RangeIndex(100, 100 + n, name="set"))


def own_value(study, name):
    param, reach = name[:-1].split("[")
    return float(study.reaches.loc[int(reach), param])


def with_values(study, row):
    s = study.copy()
    for name, v in row.items():
        param, reach = name[:-1].split("[")
        s.reaches.loc[int(reach), param] = v
    return s


def figures_of(times, c, threshold):
    """The figures of one location's record of concentrations, by the
    engine's rules and in the order of its operations."""
    peak, tpeak = c[0], times[0]
    arrival = times[0] if c[0] >= threshold else np.nan
    area = moment = 0.0
    for k in range(1, len(times)):
        t0, c0, t, ck = times[k - 1], c[k - 1], times[k], c[k]
        dt = t - t0
        if ck > peak:
            peak, tpeak = ck, t
        area += 0.5 * dt * (c0 + ck)
        moment += 0.5 * dt * (t0 * c0 + t * ck)
        if np.isnan(arrival) and ck >= threshold:
            arrival = t0 + dt * (threshold - c0) / (ck - c0)
    return {"peak": peak, "tpeak": tpeak, "arrival": arrival,
            "centroid": moment / area if area > 0 else np.nan, "area": area}


def same_bits(a, b):
    return np.array_equal(np.asarray(a, dtype=float).view(np.int64),
                          np.asarray(b, dtype=float).view(np.int64))


def test_200_sets_give_the_same_figures_on_1_4_and_15_threads(sorbing):
    samples = sets(sorbing, SORBING, 200)
    one = run(sorbing, samples, workers=1, progress=False)
    assert one.index.equals(samples.index)
    assert list(one.columns[:len(SORBING)]) == SORBING
    assert one["ok"].all()
    figures = one.columns[len(SORBING) + 2:]
    assert len(figures) == 5 * 3 * 2 and "peak_3[2]" in figures
    for workers in (4, 15):
        other = run(sorbing, samples, workers=workers, progress=False)
        assert same_bits(one[figures].to_numpy(), other[figures].to_numpy())
        assert (one["reason"] == other["reason"]).all()


@pytest.mark.parametrize("case, names", [
    ("solver-sorbing", SORBING),
    ("solver-unsteady-flux", ["dispersion[1]", "storage_area[2]", "exchange_rate[1]"]),
    ("solver-reactive", ["decay_1[1]", "storage_decay_1[2]", "exchange_rate[2]"]),
])
def test_each_set_gives_the_figures_of_study_run(case, names):
    study = tavo.read_study(CASES / case)
    samples = sets(study, names, 3, spread=(0.7, 1.4))
    threshold = 0.5
    full = run(study, samples, threshold=threshold, full=True, workers=2, progress=False)
    assert isinstance(full, EnsembleResult)
    table = full.table
    assert table["ok"].all(), table["reason"].tolist()
    ratios = []
    for k, (index, row) in enumerate(samples.iterrows()):
        result = with_values(study, row).run()
        assert same_bits(full.times, result.times)
        assert same_bits(full.main[k], result.main)
        assert np.array_equal(full.distances, result.distances)
        for j in range(1, study.nsolute + 1):
            for g in range(1, len(study.print_locations) + 1):
                f = figures_of(result.times, result.main[:, g - 1, j - 1], threshold)
                for name in ("peak", "tpeak", "arrival", "centroid"):
                    assert same_bits(table.loc[index, f"{name}_{j}[{g}]"], f[name]), (name, j, g)
                ratios.append(table.loc[index, f"mass_{j}[{g}]"] / (3600.0 * f["area"]))
    if study.steady_flow:
        # the mass is the flow at the location times the integral of C dt: one flow per location
        ratios = np.array(ratios).reshape(len(samples), -1)
        assert np.allclose(ratios, ratios[0], rtol=1e-9, atol=0)


def test_refused_and_failing_sets_are_marked_and_the_rest_complete(sorbing):
    samples = sets(sorbing, ["exchange_rate[2]", "storage_decay_1[1]"], 12)
    samples.iloc[3, 0] = -1e-4  # a negative exchange rate: refused
    samples.iloc[7, 1] = -1e308  # a storage zone no number can follow: the run fails
    table = run(sorbing, samples, workers=3, progress=False)
    bad = {samples.index[3], samples.index[7]}
    good = table.drop(index=list(bad))
    assert good["ok"].all() and (good["reason"] == "").all()
    assert not good.filter(like="peak").isna().any().any()
    refused, failed = table.loc[samples.index[3]], table.loc[samples.index[7]]
    assert not refused["ok"] and refused["reason"].startswith("refused: Storage Zone Exchange")
    assert not failed["ok"] and "no longer finite" in failed["reason"]
    assert table.loc[list(bad)].filter(like="[").drop(columns=samples.columns).isna().all().all()


def test_steady_state_value_and_rss_against_steady_observations():
    study = tavo.read_study(CASES / "solver-steady")
    samples = sets(study, ["dispersion[2]", "decay_1[1]"], 5)
    obs = pd.DataFrame({"location": [1, 2], "value": [9.5, 7.0], "weight": [1.0, 4.0]})
    full = run(study, samples, observations=obs, full=True, progress=False)
    table = full.table
    assert list(table.columns) == list(samples.columns) + ["ok", "reason", "rss", "value_1[1]", "value_1[2]"]
    assert full.main.shape == (5, 1, 2, 1) and len(full.times) == 1
    for k, (index, row) in enumerate(samples.iterrows()):
        profile = with_values(study, row).run()
        x = profile.distances
        c = profile.profile[:, 0]
        for g, at in enumerate(study.print_locations, 1):
            assert table.loc[index, f"value_1[{g}]"] == pytest.approx(np.interp(at, x, c), rel=1e-12)
        v = full.main[k, 0, :, 0]
        assert same_bits(table.loc[index, ["value_1[1]", "value_1[2]"]].to_numpy(), v)
        assert table.loc[index, "rss"] == pytest.approx((9.5 - v[0]) ** 2 + 4.0 * (7.0 - v[1]) ** 2)
    with pytest.raises(ValueError, match="steady-state"):
        run(study, samples, outputs=["peak"], progress=False)


def test_observations_score_the_sets(sorbing):
    own = sorbing.run()
    times = own.times[1::3]
    obs = pd.DataFrame({"location": 2, "solute": 1, "time": times, "value": own.main[1::3, 1, 0]})
    own_row = pd.DataFrame({n: [own_value(sorbing, n)] for n in SORBING})
    samples = pd.concat([own_row, sets(sorbing, SORBING, 3)], ignore_index=True)
    table = run(sorbing, samples, observations=obs, outputs=["peak"], locations=[2], progress=False)
    assert list(table.columns[len(SORBING):]) == ["ok", "reason", "rss", "peak_1[2]", "peak_2[2]", "peak_3[2]"]
    assert table.loc[0, "rss"] < 1e-20
    assert (table.loc[1:, "rss"] > 1e-8).all()


def test_a_fit_studys_own_observations_are_at_its_sites():
    study = tavo.read_fit_study(EXAMPLES / "fit-breakthrough")
    names = [f"exchange_rate[{r}]" for r in study.reaches.index]
    samples = sets(study, names, 4, spread=(0.9, 1.1))
    table = run(study, samples, observations=True, progress=False)
    assert table["ok"].all() and (table["rss"] > 0).all()
    # the rss is that of the observations given as a table at the sites
    obs = study.observations
    site = {r: k for k, r in enumerate(sorted(obs["reach"].unique()), 1)}
    given = pd.DataFrame({"location": obs["reach"].map(site), "time": obs["time"],
                          "value": obs["concentration"]})
    assert same_bits(run(study, samples, observations=given, progress=False)["rss"], table["rss"])

    survey = tavo.read_fit_study(CASES / "fit-steady-survey")
    with pytest.raises(ValueError, match="at no print location"):
        run(survey, sets(survey, ["decay_1[1]"], 2), observations=True, progress=False)


@pytest.mark.parametrize("column, message", [
    ("exchange[1]", "exchange\\[1\\]"),
    ("exchange_rate[4]", "exchange_rate\\[4\\]"),
    ("lambda[1]", "lambda\\[1\\]"),        # the engine's short name is not the table's
    ("kd_4[1]", "kd_4\\[1\\]"),             # nor a fourth solute
    ("kd[1]", "kd\\[1\\]"),                 # a solute's parameter without its solute
    ("csback_1[1]", "csback_1\\[1\\]"),     # not a parameter of the ensemble
])
def test_a_column_the_study_lacks_is_refused_by_name(sorbing, column, message):
    with pytest.raises(ValueError, match=message):
        run(sorbing, pd.DataFrame({column: [1.0]}), progress=False)


def test_unsteady_area_and_bad_arguments_are_refused(sorbing):
    unsteady = tavo.read_study(CASES / "solver-unsteady-flux")
    with pytest.raises(ValueError, match="area\\[1\\]"):
        run(unsteady, pd.DataFrame({"area[1]": [0.5]}), progress=False)
    with pytest.raises(ValueError, match="decay_1\\[1\\]"):  # a study without decay
        run(tavo.read_study(CASES / "solver-conservative"), pd.DataFrame({"decay_1[1]": [1e-5]}),
            progress=False)
    samples = sets(sorbing, SORBING, 2)
    with pytest.raises(ValueError, match="no columns"):
        run(sorbing, pd.DataFrame(index=range(3)), progress=False)
    for kwargs, message in [({"locations": [3]}, "print locations"),
                            ({"threshold": float("nan")}, "threshold"),
                            ({"outputs": ["value"]}, "figures"),
                            ({"workers": 0}, "workers"),
                            ({"observations": pd.DataFrame({"location": [1], "value": [1.0]})}, "time"),
                            ({"observations": pd.DataFrame({"location": [5], "time": [1.0], "value": [1.0]})},
                             "location 5"),
                            ({"observations": pd.DataFrame({"location": [1], "time": [99.0], "value": [1.0]})},
                             "outside the run")]:
        with pytest.raises(ValueError, match=message):
            run(sorbing, samples, progress=False, **kwargs)


def test_progress_is_drawn_or_called(sorbing, capsys):
    samples = sets(sorbing, SORBING, 20)
    seen = []
    run(sorbing, samples, workers=3, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (20, 20) and seen == sorted(seen)
    run(sorbing, samples, workers=3, progress=True)
    err = capsys.readouterr().err
    assert "20/20 sets" in err and err.endswith("\n")
    run(sorbing, samples, workers=3, progress=False)
    assert capsys.readouterr().err == ""
