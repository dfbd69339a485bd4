"""tavo from Python: studies read and written in the programs' files, runs
and fits in-process, results as numpy arrays and pandas DataFrames.

    import tavo
    study = tavo.read_study("examples/tracer")
    study.reaches.loc[2, "exchange_rate"] = 1e-4
    result = study.run()          # result.times, result.distances, result.main[t, x, solute]

The model is the programs' own: the same readers, solver, output routines
and fit loop (docs/python.md).
"""

from .errors import InputError, RunError
from .study import UNITS, Study, read_study
from .fitting import FitStudy, read_fit_study

__all__ = ["InputError", "RunError", "Study", "FitStudy", "UNITS", "read_study", "read_fit_study"]
