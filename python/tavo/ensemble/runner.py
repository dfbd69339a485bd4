"""Runs of one study for many parameter sets (the engine of the programs,
on a pool of threads, or in chunks on a Dask cluster)."""

import re
import sys
import threading
import uuid

import numpy as np
import pandas as pd

from .. import _ensemble
from ..errors import raise_for
from ..study import Study

__all__ = ["run", "EnsembleResult", "FIGURES", "STEADY_FIGURES", "PARAMETERS"]

# The figures of a dynamic study at a print location, and of a steady-state one.
FIGURES = ("peak", "tpeak", "arrival", "centroid", "mass")
STEADY_FIGURES = ("value",)

# The parameters of the `reaches` table the engine sets: its number of each
# (tavofit's order) and whether the name carries a solute ("decay_1").
PARAMETERS = {
    "dispersion": (1, False), "area": (2, False), "storage_area": (3, False),
    "exchange_rate": (4, False), "decay": (5, True), "storage_decay": (6, True),
    "rho": (7, True), "kd": (8, True), "sorption_rate": (9, True),
    "storage_sorption_rate": (10, True),
}

_NAME = re.compile(r"^(?P<param>[a-z_]+?)(?:_(?P<solute>\d+))?\[(?P<reach>\d+)\]$")


class EnsembleResult:
    """An ensemble with its full output: `table` (the DataFrame `run`
    returns), `times` [hr] of the records, `locations` (print location
    numbers), `distances` [L] of those locations, and `main`, the
    main-channel concentrations [set, time, location, solute] (NaN for the
    sets not ok)."""

    def __init__(self, table, times, locations, distances, main):
        self.table = table
        self.times = times
        self.locations = locations
        self.distances = distances
        self.main = main

    def __repr__(self):
        return (f"EnsembleResult({len(self.table)} sets, {len(self.times)} records, "
                f"locations {list(self.locations)})")


def run(study, samples, observations=None, outputs=None, threshold=0.0, locations=None,
        full=False, workers=None, client=None, chunk_size=256, progress=None):
    """Runs `study` (a Study or FitStudy) once for each row of `samples`, a
    DataFrame whose columns name parameters of the reaches table with the
    reach in brackets ("exchange_rate[2]", "decay_1[1]").

    observations: None, a DataFrame of location (print location number),
    solute (default 1), time [hr], value, weight (default 1), or True for a
    FitStudy's own observed data. outputs: the figures, by default all of
    FIGURES (a steady-state study: STEADY_FIGURES); threshold: the
    concentration of `arrival`; locations: print location numbers, by default
    all. workers: threads (None: every core available); client: a
    dask.distributed Client, the sets run in chunks of `chunk_size` on its
    workers; progress: a bar on standard error (None: when it is a terminal).

    Returns a DataFrame indexed as `samples`: the samples, ok, reason, rss
    (with observations) and one column per figure, solute and location,
    "peak_1[3]"; with full=True an EnsembleResult."""
    texts = _texts(study)
    columns = _columns(study, samples)
    values = _values(samples)
    nprint = len(study.print_locations)
    chosen = _locations(locations, nprint)
    threads = _threads(workers)
    if not np.isfinite(float(threshold)):
        raise ValueError(f"threshold {threshold} is not a finite concentration")
    # The study read and the columns checked by the engine, on no set.
    head = _engine(texts, columns, values[:0], 1, 0.0, np.zeros((0, 5)), False, chosen, None, 1)
    steady = bool(head["steady"])
    obs = _observations(study, observations, steady)
    names = _outputs(outputs, steady)
    bar = _Bar(len(values), progress)
    args = (texts, columns, float(threshold), obs, bool(full), chosen)
    try:
        if client is None:
            out = _engine(texts, columns, values, threads, float(threshold), obs, bool(full), chosen,
                          bar.update, bar.every)
        else:
            out = _on_cluster(client, args, values, int(chunk_size), bar, head)
    finally:
        bar.close()
    scored = observations is not None and observations is not False
    table = _table(samples, out, names, chosen, int(study.nsolute), scored)
    if not full:
        return table
    locs = np.array(chosen if chosen else range(1, nprint + 1))
    return EnsembleResult(table, out["times"], locs, out["distances"][locs - 1], out["main"])


# -- the arguments -----------------------------------------------------------

def _texts(study):
    """The study's files as tavo reads them: the control file of tavo (the
    parameter and flow files and the outputs) also for a FitStudy."""
    if not isinstance(study, Study):
        raise TypeError("study must be a tavo.Study or tavo.FitStudy (read_study, read_fit_study)")
    return study.run_texts()


def _columns(study, samples):
    """(reach, parameter number, solute) of each column of `samples`."""
    if not isinstance(samples, pd.DataFrame):
        raise TypeError("samples must be a pandas DataFrame, one row per set")
    if len(samples.columns) == 0:
        raise ValueError("samples has no columns: name at least one parameter, e.g. 'exchange_rate[1]'")
    reaches = study.reaches
    out = []
    for name in samples.columns:
        m = _NAME.match(str(name))
        known = m and m["param"] in PARAMETERS
        if known:
            number, per_solute = PARAMETERS[m["param"]]
            table_name = f"{m['param']}_{m['solute']}" if per_solute and m["solute"] else m["param"]
            known = (per_solute == bool(m["solute"]) and table_name in reaches.columns
                     and int(m["reach"]) in reaches.index)
        if not known:
            raise ValueError(
                f"samples column {name!r} names no parameter of the study: a column is a "
                f"parameter of its reaches table ({', '.join(_names(reaches))}) with a reach "
                f"1 to {len(reaches)} in brackets, e.g. 'exchange_rate[1]'")
        out.append((int(m["reach"]), number, int(m["solute"]) if m["solute"] else 1))
    return out


def _names(reaches):
    ok = []
    for c in reaches.columns:
        base = re.sub(r"_\d+$", "", c)
        if base in PARAMETERS and PARAMETERS[base][1] == (base != c):
            ok.append(c)
    return ok


def _values(samples):
    try:
        return np.ascontiguousarray(samples.to_numpy(dtype=float))
    except (TypeError, ValueError) as e:
        raise ValueError(f"the samples must be numbers: {e}") from None


def _observations(study, observations, steady):
    """The observations as rows of location, solute, time, value, weight."""
    if observations is None or observations is False:
        return np.zeros((0, 5))
    if observations is True:
        return _own_observations(study)
    if not isinstance(observations, pd.DataFrame):
        raise TypeError("observations must be a DataFrame (location, solute, time, value, weight), "
                        "True (a FitStudy's own) or None")
    need = {"location", "value"} | (set() if steady else {"time"})
    missing = need - set(observations.columns)
    if missing:
        raise ValueError(f"the observations need the columns {sorted(missing)}")
    n = len(observations)
    frame = pd.DataFrame({
        "location": observations["location"],
        "solute": observations["solute"] if "solute" in observations else np.ones(n),
        "time": observations["time"] if "time" in observations else np.zeros(n),
        "value": observations["value"],
        "weight": observations["weight"] if "weight" in observations else np.ones(n),
    })
    try:
        rows = frame.to_numpy(dtype=float)
    except (TypeError, ValueError) as e:
        raise ValueError(f"the observations must be numbers: {e}") from None
    for k, (loc, sol, t, v, w) in enumerate(rows):
        if not (loc == int(loc) and 1 <= loc <= len(study.print_locations)):
            raise ValueError(f"observation {k + 1}: location {loc} is not a print location "
                             f"1 to {len(study.print_locations)}")
        if not (sol == int(sol) and 1 <= sol <= int(study.nsolute)):
            raise ValueError(f"observation {k + 1}: solute {sol} is not 1 to {int(study.nsolute)}")
        if not np.isfinite([t, v, w]).all():
            raise ValueError(f"observation {k + 1}: time, value and weight must be finite numbers")
    return rows


def _own_observations(study):
    """A FitStudy's observed data at the print locations that are its sites:
    under a dynamic fit the observations of the k-th reach that has any are
    at print location k (a reach without observations joins the fit below
    it); under a steady-state fit an observation at a distance is at the
    print location at that distance. Weight 1 each."""
    obs = getattr(study, "observations", None)
    if not isinstance(obs, pd.DataFrame):
        raise ValueError("observations=True takes a FitStudy's own observations; this study has none")
    locations = np.asarray(study.print_locations, dtype=float)
    rows = []
    if "time" in obs.columns:
        for k, (reach, mine) in enumerate(obs.groupby("reach", sort=True), 1):
            if k > len(locations):
                raise ValueError(f"the observations of reach {reach} are at print location {k}, "
                                 f"which the study does not have ({len(locations)} print locations)")
            rows += [(k, 1, t, c, 1.0) for t, c in zip(mine["time"], mine["concentration"])]
    else:
        for reach, x, c in zip(obs["reach"], obs["distance"], obs["concentration"]):
            at = np.flatnonzero(np.abs(locations - x) <= 1e-9 * max(1.0, abs(x)))
            if at.size == 0:
                raise ValueError(f"the observation of reach {reach} at distance {x} is at no print "
                                 f"location (print locations {list(locations)}): the ensemble "
                                 f"compares steady concentrations at print locations only")
            rows.append((int(at[0]) + 1, 1, 0.0, c, 1.0))
    return np.array(rows, dtype=float).reshape(-1, 5)


def _locations(locations, nprint):
    if locations is None:
        return []
    chosen = [int(g) for g in np.atleast_1d(locations)]
    bad = [g for g in chosen if not 1 <= g <= nprint]
    if bad or not chosen:
        raise ValueError(f"locations {bad or chosen} are not print locations 1 to {nprint}")
    return chosen


def _outputs(outputs, steady):
    allowed = STEADY_FIGURES if steady else FIGURES
    if outputs is None:
        return list(allowed)
    names = [outputs] if isinstance(outputs, str) else list(outputs)
    bad = [n for n in names if n not in allowed]
    if bad:
        kind = "a steady-state" if steady else "a dynamic"
        raise ValueError(f"outputs {bad}: the figures of {kind} study are {list(allowed)}")
    return names


def _threads(workers):
    if workers is None:
        return 0
    if int(workers) != workers or workers < 1:
        raise ValueError(f"workers must be a number of threads, 1 or more (not {workers})")
    return int(workers)


# -- the runs ----------------------------------------------------------------

def _engine(texts, columns, values, threads, threshold, obs, full, locations, progress, every):
    out = _ensemble.run(texts, columns, values, threads, threshold, obs, full, locations,
                        progress, every)
    raise_for(out)
    return out


# Chunks of one worker process run one at a time, each on the worker's threads.
_CHUNK_LOCK = threading.Lock()


def _chunk(texts, columns, threshold, obs, full, locations, values):
    """One chunk of sets on a Dask worker, on a thread per thread of the worker."""
    try:
        from distributed import get_worker
        worker = get_worker()
        state = getattr(worker, "state", None)  # where newer releases keep it
        threads = int(state.nthreads if state is not None else worker.nthreads)
    except (ImportError, ValueError, AttributeError):
        threads = 0
    with _CHUNK_LOCK:
        return _engine(texts, columns, values, threads, threshold, obs, full, locations,
                       None, 1 << 30)


def _on_cluster(client, args, values, chunk_size, bar, head):
    """The sets in chunks of `chunk_size` rows, one task each on the
    client's workers; each chunk's result kept by its number, so that a
    chunk run again (its worker lost) is counted once."""
    from distributed import as_completed

    if chunk_size < 1:
        raise ValueError(f"chunk_size must be 1 or more (not {chunk_size})")
    starts = list(range(0, len(values), chunk_size))
    token = uuid.uuid4().hex
    futures, number = [], {}
    for k, start in enumerate(starts):
        f = client.submit(_chunk, *args, values[start:start + chunk_size],
                          key=f"tavo-ensemble-{token}-{k}", pure=False)
        futures.append(f)
        number[f.key] = k
    parts = [None] * len(starts)
    try:
        for f, part in as_completed(futures, with_results=True):
            k = number[f.key]
            if parts[k] is None:
                parts[k] = part
                bar.update(bar.done + len(part["ok"]))
    finally:
        client.cancel([f for f in futures if not f.done()])
    return _joined(head, parts, args[4])


def _joined(head, parts, full):
    """The chunks' results as one, in the order of the sets."""
    out = dict(head)
    if not parts:
        return out
    for key in ("ok", "rss", "figures"):
        out[key] = np.concatenate([p[key] for p in parts])
    out["reason"] = [r for p in parts for r in p["reason"]]
    if full:
        times = next((p["times"] for p in parts if len(p["times"])), np.zeros(0))
        mains = []
        for p in parts:
            m = p["main"]
            if m.shape[1] != len(times):  # a chunk without a set that ran
                m = np.full((m.shape[0], len(times)) + m.shape[2:], np.nan)
            mains.append(m)
        out["times"], out["main"] = times, np.concatenate(mains)
    return out


# -- the result --------------------------------------------------------------

def _table(samples, out, names, locations, nsolute, scored):
    figures = out["figures"]  # [set, solute, location, engine figure]
    nprint = figures.shape[2]
    locs = locations if locations else range(1, nprint + 1)
    data = {c: samples[c].to_numpy() for c in samples.columns}
    data["ok"] = np.asarray(out["ok"], dtype=bool)
    data["reason"] = list(out["reason"])
    if scored:
        data["rss"] = out["rss"]
    for name in names:
        f = _ensemble.FIGURES.index(name)
        for j in range(1, nsolute + 1):
            for g in locs:
                data[f"{name}_{j}[{g}]"] = figures[:, j - 1, g - 1, f]
    return pd.DataFrame(data, index=samples.index)


class _Bar:
    """The count of sets ended as a bar on standard error: `progress` None
    draws it when standard error is a terminal, True always, False never; a
    callable is called with (ended, total) in its place."""

    WIDTH = 30

    def __init__(self, total, progress):
        self.total, self.done = total, 0
        if progress is None:
            progress = sys.stderr.isatty()
        self.call = progress if callable(progress) else None
        self.draw = progress is True
        self.every = max(1, total // 200)
        self.shown = False

    def update(self, ended):
        self.done = max(self.done, int(ended))
        if self.call:
            self.call(self.done, self.total)
        elif self.draw:
            part = self.done / self.total if self.total else 1.0
            filled = int(round(self.WIDTH * part))
            sys.stderr.write(f"\rensemble [{'#' * filled}{'.' * (self.WIDTH - filled)}] "
                             f"{self.done}/{self.total} sets")
            sys.stderr.flush()
            self.shown = True

    def close(self):
        if self.shown:
            sys.stderr.write("\n")
            sys.stderr.flush()
