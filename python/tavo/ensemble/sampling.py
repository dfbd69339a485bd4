"""Parameter sets for an ensemble: the ranges of the parameters (uniform or
log-uniform), Latin hypercube, Sobol and plain random samples over them, a
user's own matrix, and Saltelli's design for Sobol indices.

A sample is a DataFrame, one row per set, one column per parameter, named as
the study's `reaches` table names it with its reach in brackets
("exchange_rate[2]").
"""

import csv
import math
import re
import warnings

import numpy as np
import pandas as pd
from scipy.stats import qmc

SCALES = ("uniform", "log")
RANGE_COLUMNS = ("parameter", "low", "high", "scale")
PARAMETER_NAME = re.compile(r"^([A-Za-z][A-Za-z0-9_]*)\[([0-9]+)\]$")


class RangeError(ValueError):
    """A range that cannot be sampled: `file` and `line` (None for a range
    given in Python) and the offending `value` say where."""

    def __init__(self, message, file=None, line=None, value=None):
        where = ", ".join(p for p in (file, None if line is None else f"line {line}") if p)
        super().__init__(f"{where}: {message}" if where else message)
        self.file, self.line, self.value = file, line, value


def split_name(name):
    """("exchange_rate", 2) of "exchange_rate[2]"; None when the name is not
    of that form."""
    m = PARAMETER_NAME.match(str(name).strip())
    return (m.group(1), int(m.group(2))) if m else None


def _number(text, what, file, line):
    try:
        value = float(text)
    except ValueError:
        raise RangeError(f"{what} {text!r} is not a number", file, line, text) from None
    if not math.isfinite(value):
        raise RangeError(f"{what} {text!r} is not a finite number", file, line, text)
    return value


def _checked(name, low, high, scale, file=None, line=None):
    """One range as (name, low, high, scale), or a RangeError saying why not."""
    if split_name(name) is None:
        raise RangeError(f"parameter {name!r} is not of the form name[reach], e.g. exchange_rate[2]",
                         file, line, name)
    low = _number(str(low).strip(), f"{name}: low", file, line)
    high = _number(str(high).strip(), f"{name}: high", file, line)
    scale = str(scale).strip().lower()
    if scale not in SCALES:
        raise RangeError(f"{name}: scale {scale!r} is neither uniform nor log", file, line, scale)
    if low >= high:
        raise RangeError(f"{name}: low {low:g} is not below high {high:g}", file, line, low)
    if scale == "log" and low <= 0:
        raise RangeError(f"{name}: a log range needs low above zero, not {low:g}", file, line, low)
    return name, low, high, scale


def _frame(rows):
    return pd.DataFrame(rows, columns=RANGE_COLUMNS).set_index("parameter")


def read_ranges(path):
    """The ranges of a CSV file with the columns parameter, low, high, scale
    (uniform or log): a DataFrame indexed by parameter; its attrs hold the
    file and each parameter's line, for messages about it later."""
    path = str(path)
    try:
        handle = open(path, newline="", encoding="utf-8")
    except OSError as e:
        raise RangeError(f"cannot be read: {e.strerror}", path, None, path) from None
    rows, seen = [], {}
    with handle:
        reader = csv.reader(handle)
        header = next(reader, None)
        if header is None:
            raise RangeError("is empty; it needs the columns " + ", ".join(RANGE_COLUMNS), path, 1, "")
        header = [h.strip().lower() for h in header]
        missing = [c for c in RANGE_COLUMNS if c not in header]
        if missing:
            raise RangeError("has no column " + ", ".join(missing) + " (it needs "
                             + ", ".join(RANGE_COLUMNS) + ")", path, 1, ",".join(header))
        at = [header.index(c) for c in RANGE_COLUMNS]
        for row in reader:
            line = reader.line_num
            if not any(f.strip() for f in row):
                continue
            if len(row) < len(header):
                row = row + [""] * (len(header) - len(row))
            fields = [row[k].strip() for k in at]
            for column, field in zip(RANGE_COLUMNS, fields):
                if not field:
                    raise RangeError(f"the field {column} is blank", path, line, "")
            entry = _checked(*fields, file=path, line=line)
            if entry[0] in seen:
                raise RangeError(f"parameter {entry[0]} is given again (first on line {seen[entry[0]]})",
                                 path, line, entry[0])
            seen[entry[0]] = line
            rows.append(entry)
    if not rows:
        raise RangeError("holds no range", path, None, "")
    frame = _frame(rows)
    frame.attrs.update(file=path, lines=seen)
    return frame


def ranges_of(ranges):
    """The ranges as read_ranges gives them, from a CSV path, a DataFrame of
    the same columns (parameter as a column or the index) or a dict
    {parameter: (low, high[, scale])} (scale uniform unless given)."""
    if isinstance(ranges, pd.DataFrame):
        frame = ranges if "parameter" in ranges.columns else ranges.rename_axis("parameter").reset_index()
        if "scale" not in frame.columns:
            frame = frame.assign(scale="uniform")
        rows = [_checked(r.parameter, r.low, r.high, r.scale) for r in frame.itertuples()]
    elif isinstance(ranges, dict):
        rows = []
        for name, spec in ranges.items():
            if isinstance(spec, dict):
                spec = (spec["low"], spec["high"], spec.get("scale", "uniform"))
            low, high, *scale = spec
            rows.append(_checked(name, low, high, scale[0] if scale else "uniform"))
    else:
        return read_ranges(ranges)
    if len({r[0] for r in rows}) != len(rows):
        raise RangeError("a parameter is given twice")
    if not rows:
        raise RangeError("no range given")
    return _frame(rows)


def scaled(unit, ranges):
    """The points of the unit cube `unit` (sets x parameters) as parameter
    values: linear between low and high, or linear in the logarithm for a
    log range."""
    ranges = ranges_of(ranges)
    unit = np.asarray(unit, dtype=float)
    low, high = ranges["low"].to_numpy(), ranges["high"].to_numpy()
    log = (ranges["scale"] == "log").to_numpy()
    lo = np.where(log, np.log(np.where(log, low, 1.0)), low)
    hi = np.where(log, np.log(np.where(log, high, 1.0)), high)
    values = lo + unit * (hi - lo)
    values[:, log] = np.exp(values[:, log])
    return pd.DataFrame(values, columns=list(ranges.index))


def _count(n):
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or n < 1:
        raise ValueError(f"the number of sets must be a whole number above zero, not {n!r}")
    return int(n)


def power_of_two(n):
    """The smallest power of 2 not below n: the size of a Sobol sample."""
    return 1 << max(0, math.ceil(math.log2(_count(n))))


def latin_hypercube(ranges, n, seed=None):
    """n sets of a Latin hypercube (scipy.stats.qmc.LatinHypercube), each
    parameter's range cut into n strata of equal probability."""
    ranges = ranges_of(ranges)
    unit = qmc.LatinHypercube(d=len(ranges), seed=seed).random(_count(n))
    return scaled(unit, ranges)


def sobol(ranges, n, seed=None):
    """A scrambled Sobol sample (scipy.stats.qmc.Sobol). Its balance holds for
    sizes that are powers of 2 only, so n is rounded up to the next power of 2
    (with a warning when it is not one already), as scipy advises."""
    ranges = ranges_of(ranges)
    size = power_of_two(n)
    if size != n:
        warnings.warn(f"a Sobol sample of {n} sets is rounded up to {size}, a power of 2", stacklevel=2)
    unit = qmc.Sobol(d=len(ranges), scramble=True, seed=seed).random_base2(int(math.log2(size)))
    return scaled(unit, ranges)


def random(ranges, n, seed=None):
    """n sets drawn independently (numpy's default generator)."""
    ranges = ranges_of(ranges)
    unit = np.random.default_rng(seed).random((_count(n), len(ranges)))
    return scaled(unit, ranges)


SAMPLERS = {"lhs": latin_hypercube, "sobol": sobol, "random": random}


def sample(ranges, n, method="lhs", seed=None):
    """n sets over the ranges by `method`: "lhs" (Latin hypercube), "sobol"
    or "random"."""
    if method not in SAMPLERS:
        raise ValueError(f"unknown sampling method {method!r}: one of " + ", ".join(SAMPLERS))
    return SAMPLERS[method](ranges, n, seed=seed)


def from_matrix(matrix, ranges=None, columns=None):
    """A user's own sets: a DataFrame whose columns name the parameters, or a
    2-D array with `columns` (or the parameters of `ranges`, in order). Every
    value must be a finite number and, with ranges, inside its range."""
    if isinstance(matrix, pd.DataFrame):
        frame = matrix.copy()
    else:
        names = list(columns) if columns is not None else (
            list(ranges_of(ranges).index) if ranges is not None else None)
        values = np.atleast_2d(np.asarray(matrix, dtype=float))
        if names is None or len(names) != values.shape[1]:
            raise ValueError(f"a matrix of {values.shape[1]} columns needs as many parameter names")
        frame = pd.DataFrame(values, columns=names)
    for name in frame.columns:
        if split_name(name) is None:
            raise ValueError(f"column {name!r} is not of the form name[reach], e.g. exchange_rate[2]")
    values = frame.to_numpy(dtype=float)
    bad = np.argwhere(~np.isfinite(values))
    if len(bad):
        row, col = bad[0]
        raise ValueError(f"set {frame.index[row]}, {frame.columns[col]}: {values[row, col]} is not a finite number")
    if ranges is not None:
        ranges = ranges_of(ranges)
        for name in frame.columns:
            if name in ranges.index:
                low, high = ranges.loc[name, "low"], ranges.loc[name, "high"]
                outside = frame.index[(frame[name] < low) | (frame[name] > high)]
                if len(outside):
                    raise ValueError(f"set {outside[0]}, {name}: {frame.loc[outside[0], name]:g} "
                                     f"is outside its range {low:g} to {high:g}")
    return frame.astype(float)


def saltelli(ranges, n, seed=None):
    """Saltelli's design for first- and total-order Sobol indices: the
    matrices A and B (n sets each, from one scrambled Sobol sample of twice
    the parameters) and for each parameter i the matrix A_B^i (A with column
    i taken from B): n (d + 2) sets, in the order A, B, A_B^1 ... A_B^d.
    `sobol_indices` reads them in that order. n is rounded up to a power of
    2, as for `sobol`."""
    ranges = ranges_of(ranges)
    d, size = len(ranges), power_of_two(n)
    if size != n:
        warnings.warn(f"a Saltelli design of {n} base sets is rounded up to {size}, a power of 2",
                      stacklevel=2)
    base = qmc.Sobol(d=2 * d, scramble=True, seed=seed).random_base2(int(math.log2(size)))
    a, b = base[:, :d], base[:, d:]
    blocks = [a, b]
    for i in range(d):
        ab = a.copy()
        ab[:, i] = b[:, i]
        blocks.append(ab)
    return scaled(np.vstack(blocks), ranges)
