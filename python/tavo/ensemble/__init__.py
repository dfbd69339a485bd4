"""Ensembles: one study run for many parameter sets on every core (or on a
Dask cluster), scored against observations, and the analyses of the
result: behavioural sets, likelihood weights and prediction bounds,
regional and variance-based sensitivity, dotty plots and prediction bands.

A parameter is named as the study's `reaches` table names it, with its
reach in brackets: "exchange_rate[2]", "storage_area[1]", "decay_1[3]".
"""

from .runner import run

__all__ = ["run"]
