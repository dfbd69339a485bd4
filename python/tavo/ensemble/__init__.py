"""Ensembles: one study run for many parameter sets on every core (or on a
Dask cluster), scored against observations, and the analyses of the
result: behavioural sets, likelihood weights and prediction bounds,
regional and variance-based sensitivity, dotty plots and prediction bands.

A parameter is named as the study's `reaches` table names it, with its
reach in brackets: "exchange_rate[2]", "storage_area[1]", "decay_1[3]".

    from tavo import ensemble
    sets = ensemble.latin_hypercube(ensemble.read_ranges("ranges.csv"), 1000, seed=1)
    table = ensemble.run(study, sets, observations=True)
    fit = ensemble.behavioural(table, fraction=0.1)
    ensemble.regional_sensitivity(table, fit)
"""

from .runner import run
from .sampling import (RangeError, from_matrix, latin_hypercube, random, ranges_of, read_ranges,
                       saltelli, sample, scaled, sobol)
from .analysis import (Behavioural, behavioural, likelihood, prediction_band, prediction_bounds,
                       regional_sensitivity, sobol_indices, weighted_mean, weighted_quantiles)
from .plots import band, dotty, pairs

__all__ = ["run", "RangeError", "read_ranges", "ranges_of", "scaled", "sample",
           "latin_hypercube", "sobol", "random", "from_matrix", "saltelli", "Behavioural",
           "behavioural", "likelihood", "weighted_quantiles", "weighted_mean", "prediction_bounds",
           "prediction_band", "regional_sensitivity", "sobol_indices", "dotty", "band", "pairs"]

try:
    from .runner import EnsembleResult  # noqa: F401
    __all__.append("EnsembleResult")
except ImportError:  # a runner without the full result
    pass
