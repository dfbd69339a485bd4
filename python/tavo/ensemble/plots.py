"""The figures of an ensemble: dotty plots and the prediction band.

The figures are matplotlib Figures made without pyplot, so they need no
display (they draw on the Agg canvas) and leave pyplot's state alone; in a
notebook the returned Figure shows itself. With `path` a figure is also
written to that file.
"""

import math

import numpy as np
from matplotlib.figure import Figure

from .analysis import parameters_of, prediction_band, usable
from .sampling import ranges_of

BEHAVIOURAL = "tab:red"
OTHER = "0.65"


def _saved(fig, path):
    if path is not None:
        fig.savefig(path, dpi=100)
    return fig


def _log_scaled(ranges):
    return set() if ranges is None else set(ranges_of(ranges).query("scale == 'log'").index)


def dotty(table, behaviour=None, ranges=None, objective="rss", parameters=None, path=None, title=None):
    """The objective of every usable set against each parameter, one panel per
    parameter; behavioural sets in red, on a log axis where `ranges` gives the
    parameter a log scale. The objective is drawn on a log axis when it spans
    more than two decades."""
    parameters = parameters or parameters_of(table)
    good = usable(table, objective).to_numpy()
    mask = behaviour.mask.to_numpy() if behaviour is not None else np.zeros(len(table), bool)
    log_x = _log_scaled(ranges)
    y = table[objective].to_numpy(dtype=float)
    ncol = min(3, len(parameters))
    nrow = math.ceil(len(parameters) / ncol)
    fig = Figure(figsize=(4.0 * ncol, 3.2 * nrow), layout="constrained")
    axes = fig.subplots(nrow, ncol, squeeze=False, sharey=True).ravel()
    spans = y[good & (y > 0)]
    for ax, name in zip(axes, parameters):
        x = table[name].to_numpy(dtype=float)
        rest = good & ~mask
        ax.scatter(x[rest], y[rest], s=4, c=OTHER, lw=0, label="other sets", rasterized=True)
        ax.scatter(x[mask], y[mask], s=5, c=BEHAVIOURAL, lw=0, label="behavioural", rasterized=True)
        if name in log_x:
            ax.set_xscale("log")
        if len(spans) and spans.max() > 100 * spans.min():
            ax.set_yscale("log")
        ax.set_xlabel(name)
    for ax in axes[len(parameters):]:
        ax.set_visible(False)
    for ax in axes[::ncol]:
        ax.set_ylabel(objective)
    if mask.any():
        axes[0].legend(loc="best", fontsize="small", markerscale=3)
    fig.suptitle(title or f"{int(good.sum())} sets, {int(mask.sum())} behavioural")
    return _saved(fig, path)


def band(result, behaviour, locations=None, solute=1, observations=None, quantiles=(0.05, 0.5, 0.95),
         path=None, title=None):
    """The prediction band of the main-channel concentration over time at
    each print location number of `locations` (all of the result's when
    None), one panel each: the weighted quantiles of the behavioural sets
    (the outer two as a band, the middle one as a line) and the observations
    (columns location, solute, time, value) as points."""
    locations = list(result.locations) if locations is None else list(locations)
    fig = Figure(figsize=(6.4, 3.0 * len(locations)), layout="constrained")
    axes = fig.subplots(len(locations), 1, squeeze=False).ravel()
    low, high = quantiles[0], quantiles[-1]
    for ax, location in zip(axes, locations):
        frame = prediction_band(result, behaviour, location, solute, quantiles)
        ax.fill_between(frame.index, frame[low], frame[high], color=BEHAVIOURAL, alpha=0.3, lw=0,
                        label=f"{100 * low:g} to {100 * high:g} %")
        if len(quantiles) > 2:
            middle = quantiles[len(quantiles) // 2]
            ax.plot(frame.index, frame[middle], color=BEHAVIOURAL, lw=1, label=f"{100 * middle:g} %")
        if observations is not None:
            seen = observations[(observations["location"] == location) & (observations["solute"] == solute)]
            ax.plot(seen["time"], seen["value"], "k.", ms=3, label="observed")
        distance = result.distances[list(result.locations).index(location)]
        ax.set_title(f"location {location} ({distance:g}), solute {solute}", fontsize="medium")
        ax.set_ylabel("concentration")
        ax.legend(loc="best", fontsize="small")
    axes[-1].set_xlabel("time [h]")
    fig.suptitle(title or f"prediction band of {behaviour.count} behavioural sets")
    return _saved(fig, path)


def pairs(table, behaviour, x, y, ranges=None, path=None, title=None):
    """Two parameters of the behavioural sets against each other, coloured by
    their likelihood weight, over the other usable sets in grey: a ridge
    shows parameters that trade off (in a transient storage study, exchange
    rate and storage area along a line of equal Damkohler number)."""
    log = _log_scaled(ranges)
    good = usable(table, "rss" if "rss" in table.columns else None).to_numpy()
    mask = behaviour.mask.to_numpy()
    fig = Figure(figsize=(5.2, 4.2), layout="constrained")
    ax = fig.subplots()
    rest = good & ~mask
    ax.scatter(table[x][rest], table[y][rest], s=3, c=OTHER, lw=0, rasterized=True, label="other sets")
    order = np.argsort(behaviour.weights.to_numpy()[mask])
    points = ax.scatter(table[x][mask].to_numpy()[order], table[y][mask].to_numpy()[order], s=6,
                        c=behaviour.weights[mask].to_numpy()[order], cmap="viridis", lw=0,
                        rasterized=True, label="behavioural")
    fig.colorbar(points, ax=ax, label="likelihood weight")
    ax.set_xscale("log" if x in log else "linear")
    ax.set_yscale("log" if y in log else "linear")
    ax.set_xlabel(x)
    ax.set_ylabel(y)
    ax.legend(loc="best", fontsize="small", markerscale=3)
    fig.suptitle(title or f"{behaviour.count} behavioural sets")
    return _saved(fig, path)
