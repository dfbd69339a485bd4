"""The analyses of an ensemble's table (the DataFrame `run` returns):
behavioural sets and their likelihood weights, weighted prediction bounds,
regional sensitivity and Sobol indices.

Sets that are not `ok` (refused or failed runs) take part in none of them;
each result says how many were left out.
"""

import re
from dataclasses import dataclass

import numpy as np
import pandas as pd
from scipy import stats

from .sampling import split_name


FIGURES = ("peak", "tpeak", "arrival", "centroid", "mass", "value")
FIGURE_NAME = re.compile(r"^(" + "|".join(FIGURES) + r")_([0-9]+)\[([0-9]+)\]$")


def figures_of(table):
    """The figure columns of a table: peak_1[3], tpeak_1[3], ..."""
    return [c for c in table.columns if FIGURE_NAME.match(str(c))]


def parameters_of(table):
    """The sample columns of a table: those named name[reach] that are not figures."""
    return [c for c in table.columns if split_name(c) is not None and not FIGURE_NAME.match(str(c))]


def usable(table, objective="rss"):
    """The sets that are ok and have a finite objective."""
    ok = table["ok"].astype(bool) if "ok" in table.columns else pd.Series(True, index=table.index)
    if objective is not None:
        ok &= np.isfinite(table[objective].to_numpy(dtype=float))
    return ok


@dataclass
class Behavioural:
    """The behavioural sets of an ensemble.

    mask: True for a behavioural set; threshold: the objective at or below
    which a set is behavioural; weights: the likelihood weights, summing to 1
    over the behavioural sets and 0 elsewhere; excluded: the sets left out
    (not ok, or no finite objective)."""

    mask: pd.Series
    threshold: float
    weights: pd.Series
    excluded: int

    @property
    def count(self):
        return int(self.mask.sum())


def likelihood(rss, shape=1.0):
    """GLUE-style likelihood weights L = (1 / rss)^shape, normalised to sum 1.
    A set that fits exactly (rss 0) takes all the weight, shared equally
    among such sets."""
    rss = np.asarray(rss, dtype=float)
    if len(rss) == 0:
        return rss
    exact = rss <= 0
    if exact.any():
        return exact / exact.sum()
    # in logarithms, so that a large shape does not overflow
    log_l = -shape * np.log(rss)
    l = np.exp(log_l - log_l.max())
    return l / l.sum()


def behavioural(table, threshold=None, fraction=None, shape=1.0, objective="rss"):
    """The behavioural sets: those whose objective is at or below `threshold`,
    or the best `fraction` of the usable sets (at least one). Their weights
    are `likelihood(objective, shape)`; every other set weighs 0."""
    if (threshold is None) == (fraction is None):
        raise ValueError("give either a threshold of the objective or a fraction of the best sets")
    good = usable(table, objective)
    values = table[objective].to_numpy(dtype=float)
    if fraction is not None:
        if not 0 < fraction <= 1:
            raise ValueError(f"the fraction of behavioural sets must be above 0 and at most 1, not {fraction}")
        finite = np.sort(values[good.to_numpy()])
        threshold = finite[max(1, int(round(fraction * len(finite)))) - 1] if len(finite) else np.nan
    mask = good & (values <= threshold)
    weights = pd.Series(0.0, index=table.index, name="weight")
    weights[mask] = likelihood(values[mask.to_numpy()], shape)
    return Behavioural(mask.rename("behavioural"), float(threshold), weights, int((~good).sum()))


def weighted_quantiles(values, weights, quantiles):
    """Quantiles of `values` (along the first axis) under `weights`: the
    weighted empirical distribution with each value at the middle of its
    weight (with equal weights, numpy's "hazen" quantiles). NaN where no
    weight is left."""
    values = np.asarray(values, dtype=float)
    weights = np.asarray(weights, dtype=float)
    q = np.atleast_1d(np.asarray(quantiles, dtype=float))
    flat = values.reshape(len(values), -1)
    out = np.full((len(q), flat.shape[1]), np.nan)
    for k in range(flat.shape[1]):
        keep = (weights > 0) & np.isfinite(flat[:, k])
        if not keep.any():
            continue
        v, w = flat[keep, k], weights[keep]
        order = np.argsort(v, kind="stable")
        v, w = v[order], w[order]
        position = (np.cumsum(w) - 0.5 * w) / w.sum()
        out[:, k] = np.interp(q, position, v)
    return out.reshape((len(q),) + values.shape[1:])


def weighted_mean(values, weights):
    values, weights = np.asarray(values, dtype=float), np.asarray(weights, dtype=float)
    keep = weights > 0
    return float(np.average(values[keep], weights=weights[keep])) if keep.any() else np.nan


def prediction_bounds(table, behaviour, columns=None, quantiles=(0.05, 0.5, 0.95)):
    """The weighted quantiles of figures (columns of the table, e.g.
    "peak_1[2]"; all figures when None) over the behavioural sets: a
    DataFrame, one row per quantile."""
    if columns is None:
        columns = figures_of(table)
    q = weighted_quantiles(table[columns].to_numpy(dtype=float), behaviour.weights.to_numpy(), quantiles)
    return pd.DataFrame(q, index=pd.Index(quantiles, name="quantile"), columns=columns)


def _position(values, wanted, what):
    values = list(np.asarray(values).tolist())
    if wanted not in values:
        raise ValueError(f"{what} {wanted} is not in the ensemble's output (it holds {values})")
    return values.index(wanted)


def prediction_band(result, behaviour, location, solute=1, quantiles=(0.05, 0.5, 0.95)):
    """The band of the main-channel concentration at print location number
    `location` over time, from a full result (`run(..., full=True)`): the
    weighted quantiles per time, a DataFrame indexed by time, one column per
    quantile."""
    k = _position(result.locations, location, "print location")
    series = result.main[:, :, k, solute - 1]
    weights = behaviour.weights.reindex(result.table.index).fillna(0.0).to_numpy()
    q = weighted_quantiles(series, weights, quantiles)
    return pd.DataFrame(q.T, index=pd.Index(result.times, name="time"), columns=list(quantiles))


def regional_sensitivity(table, behaviour, parameters=None):
    """Per parameter the Kolmogorov-Smirnov distance between its distribution
    in the behavioural and in the other usable sets, with the two-sample
    test's p-value (scipy.stats.ks_2samp): a large distance and small p say
    that the parameter decides whether a set fits."""
    parameters = parameters or parameters_of(table)
    mask = behaviour.mask.to_numpy()
    rest = usable(table, "rss" if "rss" in table.columns else None).to_numpy() & ~mask
    rows = []
    for name in parameters:
        x = table[name].to_numpy(dtype=float)
        if mask.any() and rest.any():
            test = stats.ks_2samp(x[mask], x[rest])
            rows.append((name, test.statistic, test.pvalue))
        else:
            rows.append((name, np.nan, np.nan))
    frame = pd.DataFrame(rows, columns=["parameter", "ks", "p"]).set_index("parameter")
    frame.attrs.update(behavioural=int(mask.sum()), other=int(rest.sum()), excluded=behaviour.excluded)
    return frame


def _indices(fa, fb, fab):
    """First-order (Saltelli 2010) and total-order (Jansen) estimates from
    f(A), f(B) (n) and f(A_B^i) (d x n)."""
    variance = np.var(np.concatenate([fa, fb]))
    first = np.mean(fb * (fab - fa), axis=1) / variance
    total = 0.5 * np.mean((fa - fab) ** 2, axis=1) / variance
    return first, total


def sobol_indices(table, parameters=None, output="rss", bootstrap=0, confidence=0.95, seed=None):
    """First- and total-order Sobol indices of `output` (a column of the
    table, or an array of the model's values in the table's order) from the
    runs of a Saltelli design (`saltelli`, in its order A, B, A_B^1 ...). A
    base row whose set is not ok in any of the d + 2 matrices is left out of
    all of them. With `bootstrap` > 0, `confidence` intervals by resampling
    the base rows that many times (percentile intervals)."""
    parameters = parameters or parameters_of(table)
    d = len(parameters)
    y = np.asarray(table[output] if isinstance(output, str) else output, dtype=float)
    if len(y) % (d + 2):
        raise ValueError(f"{len(y)} runs are not a Saltelli design of {d} parameters "
                         f"(a multiple of d + 2 = {d + 2})")
    n = len(y) // (d + 2)
    ok = usable(table, None).to_numpy() & np.isfinite(y)
    keep = ok.reshape(d + 2, n).all(axis=0)
    blocks = y.reshape(d + 2, n)[:, keep]
    fa, fb, fab = blocks[0], blocks[1], blocks[2:]
    first, total = _indices(fa, fb, fab)
    frame = pd.DataFrame({"S1": first, "ST": total}, index=pd.Index(parameters, name="parameter"))
    if bootstrap:
        rng = np.random.default_rng(seed)
        m = fa.size
        draws = [_indices(fa[r], fb[r], fab[:, r]) for r in (rng.integers(0, m, m) for _ in range(bootstrap))]
        s1 = np.array([dr[0] for dr in draws])
        st = np.array([dr[1] for dr in draws])
        tail = 100 * (1 - confidence) / 2
        frame["S1_low"], frame["S1_high"] = np.percentile(s1, [tail, 100 - tail], axis=0)
        frame["ST_low"], frame["ST_high"] = np.percentile(st, [tail, 100 - tail], axis=0)
    frame.attrs.update(base=n, excluded=int((~keep).sum()))
    return frame
