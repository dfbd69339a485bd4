"""tavo-ensemble STUDY --ranges ranges.csv --samples N: an ensemble of the
study in directory STUDY over the parameter ranges of a CSV, run on every
core (or on a Dask cluster with --scheduler), with its tables and figures
written into a folder (docs/uncertainty.md).

The folder (--out, default "ensemble") receives:

  samples.csv   the parameter sets, one row per set
  results.csv   the sets with ok, reason, rss (with observations) and the
                figures of each solute at each print location
  summary.csv   per parameter: its range, the behavioural count, the
                weighted mean and 5, 50 and 95 % of the behavioural sets, the
                best set's value, the Kolmogorov-Smirnov distance and p
  dotty.png     the objective against each parameter (without observations:
                the peak of solute 1 at the first print location)
  band.png      with observations: the 5 to 95 % band of the behavioural
                sets at each observed location, with the observations

It must be a new folder or one that holds only these files (an earlier
ensemble's, which are replaced); a folder with any other file is refused,
so that no file of the user's is overwritten.
"""

import argparse
import os
import re
import sys
import time
import warnings

import numpy as np
import pandas as pd

from . import analysis, plots, sampling
from .runner import PARAMETERS, run

PROGRAM = "tavo-ensemble"
OUTPUTS = ("samples.csv", "results.csv", "summary.csv", "dotty.png", "band.png")
OBSERVATION_COLUMNS = ("location", "solute", "time", "value")


class Refused(Exception):
    """An input the command will not run on; the message says where."""


def arguments(argv):
    p = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("study", metavar="STUDY", help="the study's directory (control.inp and its files)")
    p.add_argument("--ranges", required=True, help="CSV of parameter, low, high, scale (uniform or log)")
    p.add_argument("--samples", required=True, type=int, metavar="N", help="the number of sets")
    p.add_argument("--observations", nargs="?", const=True, default=None, metavar="FILE",
                   help="score the sets: without FILE a fit study's own observed data; FILE is a "
                        "CSV of location, solute, time, value[, weight]")
    p.add_argument("--method", choices=sorted(sampling.SAMPLERS), default="lhs",
                   help="Latin hypercube (default), Sobol (N rounded up to a power of 2) or random")
    p.add_argument("--seed", type=int, default=1, help="the sampler's seed (default 1)")
    p.add_argument("--behavioural", default="10%", metavar="RSS|P%",
                   help="behavioural sets: rss at most RSS, or the best P percent (default 10%%)")
    p.add_argument("--shape", type=float, default=1.0, help="the likelihood (1/rss)^shape (default 1)")
    p.add_argument("--threshold", type=float, default=0.0, metavar="C",
                   help="the concentration whose first crossing is the arrival time (default 0)")
    p.add_argument("--workers", type=int, default=None, metavar="K", help="threads (default: every core)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="run on the Dask cluster of this scheduler")
    p.add_argument("--out", default="ensemble", metavar="DIR", help="the folder of the outputs")
    return p.parse_args(argv)


def output_folder(path):
    """The folder the outputs go to: new, or holding only this command's files."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise Refused(f"{path}: exists and is not a folder")
    if os.path.isdir(path):
        others = sorted(set(os.listdir(path)) - set(OUTPUTS))
        if others:
            raise Refused(f"{path}: the folder holds other files ({', '.join(others[:5])}"
                          f"{', ...' if len(others) > 5 else ''}); name a new folder with --out")
    return path


def read_any_study(path, fit):
    """The study in `path`: a fit study when its own observations are wanted;
    else a fit study when control.inp is one, or a tavo study."""
    import tavo
    if not os.path.isdir(path):
        raise Refused(f"{path}: no such study folder")
    if fit:
        return tavo.read_fit_study(path)
    try:
        return tavo.read_fit_study(path)
    except tavo.InputError:
        return tavo.read_study(path)


def parameter_column(column):
    """Whether a column of the reaches table is a parameter the ensemble sets
    (a per-solute one with its solute: decay_1)."""
    base = re.sub(r"_[0-9]+$", "", column)
    return base in PARAMETERS and PARAMETERS[base][1] == (base != column)


def study_parameters(study, ranges):
    """Refuses a range of a parameter or reach the study does not have."""
    lines = ranges.attrs.get("lines", {})
    file = ranges.attrs.get("file", "ranges")
    known = [c for c in study.reaches.columns if parameter_column(c)]
    for name in ranges.index:
        quantity, reach = sampling.split_name(name)
        where = f"{file}, line {lines.get(name, '?')}"
        if quantity not in known:
            raise Refused(f"{where}: the study has no parameter {quantity!r} (its reaches have "
                          + ", ".join(known) + ")")
        if reach not in study.reaches.index:
            raise Refused(f"{where}: {name}: the study has no reach {reach} "
                          f"(reaches {study.reaches.index.min()} to {study.reaches.index.max()})")


def _field(text, kind, what, file, line):
    try:
        value = int(text) if kind is int else float(text)
    except ValueError:
        raise Refused(f"{file}, line {line}: {what} {text!r} is not "
                      + ("a whole number" if kind is int else "a number")) from None
    if kind is float and not np.isfinite(value):
        raise Refused(f"{file}, line {line}: {what} {text!r} is not a finite number")
    return value


def read_observations(path, study):
    """The observations of a CSV: location (print location number), solute,
    time [h], value and optionally weight (1 when absent)."""
    import csv
    try:
        handle = open(path, newline="", encoding="utf-8")
    except OSError as e:
        raise Refused(f"{path}: cannot be read: {e.strerror}") from None
    nloc, nsolute = len(study.print_locations), study.nsolute
    rows = []
    with handle:
        reader = csv.reader(handle)
        header = [h.strip().lower() for h in next(reader, [])]
        missing = [c for c in OBSERVATION_COLUMNS if c not in header]
        if missing:
            raise Refused(f"{path}, line 1: no column {', '.join(missing)} (it needs "
                          + ", ".join(OBSERVATION_COLUMNS) + "[, weight])")
        for row in reader:
            line = reader.line_num
            if not any(f.strip() for f in row):
                continue
            fields = dict(zip(header, (f.strip() for f in row)))
            location = _field(fields.get("location", ""), int, "location", path, line)
            solute = _field(fields.get("solute", ""), int, "solute", path, line)
            t = _field(fields.get("time", ""), float, "time", path, line)
            value = _field(fields.get("value", ""), float, "value", path, line)
            weight = _field(fields.get("weight") or "1", float, "weight", path, line)
            if not 1 <= location <= nloc:
                raise Refused(f"{path}, line {line}: location {location} is not a print location of "
                              f"the study (1 to {nloc})")
            if not 1 <= solute <= nsolute:
                raise Refused(f"{path}, line {line}: solute {solute} is not one of the study's (1 to {nsolute})")
            if weight < 0:
                raise Refused(f"{path}, line {line}: weight {weight:g} is negative")
            rows.append((location, solute, t, value, weight))
    if not rows:
        raise Refused(f"{path}: holds no observation")
    return pd.DataFrame(rows, columns=list(OBSERVATION_COLUMNS) + ["weight"])


def own_observations(study):
    """A fit study's observed data as points of the band figure: the k-th
    reach with data is compared with print location k, solute 1."""
    obs = study.observations
    if "time" not in obs.columns:
        return None
    reaches = sorted(obs["reach"].unique())
    location = obs["reach"].map({r: k + 1 for k, r in enumerate(reaches)})
    return pd.DataFrame({"location": location, "solute": 1, "time": obs["time"],
                         "value": obs["concentration"]})


def behaviour_rule(option):
    """(threshold, fraction) of --behavioural: "10%" the best tenth, a number
    an rss."""
    text = option.strip()
    try:
        rule = (None, float(text[:-1]) / 100) if text.endswith("%") else (float(text), None)
    except ValueError:
        raise Refused(f"--behavioural {option}: neither an rss nor a percentage such as 10%") from None
    threshold, fraction = rule
    if fraction is not None and not 0 < fraction <= 1:
        raise Refused(f"--behavioural {option}: the percentage must be above 0 and at most 100")
    if threshold is not None and not np.isfinite(threshold):
        raise Refused(f"--behavioural {option}: the rss must be a finite number")
    return rule


def behaviour_of(table, rule, shape):
    threshold, fraction = rule
    behaviour = analysis.behavioural(table, threshold=threshold, fraction=fraction, shape=shape)
    if behaviour.count == 0:
        best = table["rss"].min()
        print(f"{PROGRAM}: no set is behavioural: the best rss is {best:.6g}", file=sys.stderr)
    return behaviour


def summary(ranges, table, behaviour):
    """Per parameter: the range, the behavioural count, the weighted mean,
    5, 50 and 95 % of the behavioural sets, the best set's value and the
    regional sensitivity."""
    names = list(ranges.index)
    w = behaviour.weights.to_numpy()
    q = analysis.weighted_quantiles(table[names].to_numpy(dtype=float), w, (0.05, 0.5, 0.95))
    frame = ranges.copy()
    frame["behavioural"] = behaviour.count
    frame["mean"] = [analysis.weighted_mean(table[n], w) for n in names]
    frame["q05"], frame["q50"], frame["q95"] = q
    good = analysis.usable(table, "rss" if "rss" in table.columns else None)
    best = table.loc[good, "rss"].idxmin() if "rss" in table.columns and good.any() else None
    frame["best"] = table.loc[best, names].to_numpy(dtype=float) if best is not None else np.nan
    ks = analysis.regional_sensitivity(table, behaviour, names)
    return frame.join(ks)


def unscored(table):
    """Without observations every set that ran weighs the same."""
    good = analysis.usable(table, None)
    weights = good / max(1, good.sum())
    return analysis.Behavioural(good.rename("behavioural"), np.nan, weights.rename("weight"),
                                int((~good).sum()))


def band(study, samples, behaviour, observations, points, args, client, path):
    """The band figure of the behavioural sets, run again with their full
    output at the observed locations; False for a steady state (no times)."""
    locations = sorted(points["location"].unique())
    full = run(study, samples.loc[behaviour.mask[behaviour.mask].index], observations=observations,
               threshold=args.threshold, locations=locations, full=True, workers=args.workers,
               client=client)
    if len(full.times) < 2:
        return False
    plots.band(full, behaviour, locations=locations, observations=points, path=path)
    return True


def draw_samples(ranges, n, method, seed):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        samples = sampling.sample(ranges, n, method=method, seed=seed)
    for w in caught:
        print(f"{PROGRAM}: {w.message}", file=sys.stderr)
    samples.index.name = "set"
    return samples


def connect(address):
    try:
        from dask.distributed import Client
    except ImportError:
        raise Refused("--scheduler needs python3-distributed (scripts/setup-deps installs it)") from None
    try:
        return Client(address, timeout="20s")
    except (OSError, TimeoutError, ValueError) as e:
        raise Refused(f"--scheduler {address}: cannot connect: {e}") from None


def ensemble(args):
    if args.samples < 1:
        raise Refused(f"--samples {args.samples}: the number of sets must be above zero")
    if args.workers is not None and args.workers < 1:
        raise Refused(f"--workers {args.workers}: the number of threads must be above zero")
    out = output_folder(args.out)
    rule = behaviour_rule(args.behavioural)
    try:
        ranges = sampling.read_ranges(args.ranges)
    except sampling.RangeError as e:
        raise Refused(str(e)) from None
    study = read_any_study(args.study, fit=args.observations is True)
    study_parameters(study, ranges)
    if args.observations is True:
        observations, points = True, own_observations(study)
    elif args.observations:
        observations = points = read_observations(args.observations, study)
    else:
        observations = points = None
    samples = draw_samples(ranges, args.samples, args.method, args.seed)
    client = connect(args.scheduler) if args.scheduler else None
    try:
        begin = time.perf_counter()
        table = run(study, samples, observations=observations, threshold=args.threshold,
                    workers=args.workers, client=client)
        seconds = time.perf_counter() - begin
        scored = observations is not None
        behaviour = behaviour_of(table, rule, args.shape) if scored else unscored(table)
        os.makedirs(out, exist_ok=True)
        samples.to_csv(os.path.join(out, "samples.csv"))
        table.rename_axis("set").to_csv(os.path.join(out, "results.csv"))
        summary(ranges, table, behaviour).to_csv(os.path.join(out, "summary.csv"))
        objective = "rss" if scored else analysis.figures_of(table)[0]
        plots.dotty(table, behaviour if scored else None, ranges, objective=objective,
                    path=os.path.join(out, "dotty.png"))
        drawn = scored and behaviour.count and points is not None and band(
            study, samples, behaviour, observations, points, args, client, os.path.join(out, "band.png"))
        if not drawn and os.path.exists(os.path.join(out, "band.png")):
            os.remove(os.path.join(out, "band.png"))  # an earlier ensemble's, which this one does not replace
    finally:
        if client is not None:
            client.close()
    failed = int((~table["ok"].astype(bool)).sum())
    print(f"{PROGRAM}: {len(table)} sets in {seconds:.1f} s ({len(table) / seconds:.0f} per second), "
          f"{failed} not run" + (f"; {behaviour.count} behavioural (rss at most {behaviour.threshold:.6g})"
                                 if scored else "") + f"; written to {out}")


def main(argv=None):
    args = arguments(sys.argv[1:] if argv is None else argv)
    import tavo
    try:
        ensemble(args)
    except Refused as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1
    except tavo.InputError as e:
        print(f"{PROGRAM}: the study {args.study} is refused:\n{e.report}", file=sys.stderr)
        return 1
    except (tavo.RunError, ValueError) as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1
    return 0
