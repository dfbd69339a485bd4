"""What a run and a fit give back: the numbers of the output files before
formatting, and the texts of the files the program writes."""

import io

import numpy as np
import pandas as pd

from . import _core
from .errors import raise_for


class Result:
    """A tavo run.

    times [hr], distances [L] and the concentrations as numpy arrays
    indexed [time, location, solute]: `main` (main channel), `storage`
    (storage zone, with print option 2, else None) and `sorbed` (with
    sorption, else None). A dynamic run has a record at each print time and
    the print locations as distances; a steady-state run has one record, at
    the starting time, with the centres of all segments as distances (the
    profile its output files hold). `files` holds the text of every file
    the program writes (echo.out, the output files) by name; `echo` is
    echo.out. A run of Study.run() formats no file: its files are made when
    first asked for, by running the study's files `texts` once more with
    its files kept (the echo then gives that run's date and time)."""

    def __init__(self, numbers, files, texts=None):
        self.steady = numbers["steady"]
        self.nsolute = numbers["nsolute"]
        self.prtopt = numbers["prtopt"]
        self.isorb = numbers["isorb"]
        self.times = numbers["time"]
        self.distances = numbers["distances"]
        nt, nx, ns = len(self.times), len(self.distances), self.nsolute

        def shaped(v):
            if v.size == 0:
                return None
            return np.ascontiguousarray(v.reshape(nt, ns, nx).transpose(0, 2, 1))

        self.main = shaped(numbers["main"])
        self.storage = shaped(numbers["storage"])
        self.sorbed = shaped(numbers["sorbed"])
        self._files = files
        self._texts = texts

    @property
    def files(self):
        if self._files is None:
            out = _core.simulate(self._texts)
            raise_for(out)
            self._files = out["files"]
        return self._files

    @property
    def echo(self):
        return self.files.get("echo.out", "")

    @property
    def profile(self):
        """A steady-state run's main-channel concentrations, [segment, solute]."""
        return self.main[0]

    def to_pandas(self):
        """One row per time (dynamic) or distance (steady state) and location,
        with a column per phase and solute: main_1, storage_1, sorbed_1, ..."""
        nt, nx = len(self.times), len(self.distances)
        data = {"time": np.repeat(self.times, nx), "distance": np.tile(self.distances, nt)}
        for phase in ("main", "storage", "sorbed"):
            v = getattr(self, phase)
            if v is None:
                continue
            for i in range(self.nsolute):
                data[f"{phase}_{i + 1}"] = v[:, :, i].ravel()
        frame = pd.DataFrame(data)
        if self.steady:
            return frame.drop(columns="time").set_index("distance")
        return frame.set_index(["time", "distance"])

    def records(self, solute=1, sorbed=False):
        """The text of solute `solute`'s output file (its sorbed-concentration
        file when `sorbed`), formatted from the numbers with the files'
        layout (1P70E14.6): the text the program writes."""
        j = solute - 1
        phases = [self.sorbed] if sorbed else [p for p in (self.main, self.storage) if p is not None]
        lines = []
        for k in range(len(self.times)):
            if self.steady:
                for g, x in enumerate(self.distances):
                    lines.append(_core.format("(1P70E14.6)", [x] + [p[k, g, j] for p in phases]))
            else:
                row = [self.times[k]]
                for p in phases:
                    row += list(p[k, :, j])
                lines.append(_core.format("(1P70E14.6)", row))
        return "".join(lines)


class FitResult:
    """A tavofit run: per fitted reach the engine's result, and the final
    simulation with the estimates (`run`, a Result).

    estimates: one row per fitted reach and estimated parameter (reach,
    parameter, estimate, sd, lower95, upper95); correlations: {reach:
    DataFrame}; summary and residuals: the tables of --summary (starts: its
    table of every start, with starts > 1); errors and
    stops: the engine's error code and stopping reason by reach; predicted:
    {reach: numpy array}; report, estimates_text: the engine report and the
    parameter estimates file; files: every file written, by name."""

    def __init__(self, out, parameters):
        self.files = out["files"]
        self.report = self.files["report"]
        self.estimates_text = self.files["estimates"]
        self.echo = self.files.get("echo.out", "")
        self.summary = _csv(self.files["summary"])
        self.residuals = _csv(self.files["residuals"])
        self.starts = _csv(self.files.get("starts", ""))
        self.run = Result(out["numbers"], self.files)
        rows, self.correlations, self.predicted = [], {}, {}
        self.errors, self.stops, self.fits = {}, {}, {}
        for f in out["fits"]:
            r = f["reach"]
            self.fits[r] = f
            names = [parameters[k - 1] for k in f["estimated"]]
            ok = f["covariance_ok"] and len(f["sd"]) == len(names)
            for k, name in enumerate(names):
                rows.append({"reach": r, "parameter": name,
                             "estimate": f["par"][f["estimated"][k] - 1],
                             "sd": f["sd"][k] if ok else np.nan,
                             "lower95": f["lower"][k] if ok else np.nan,
                             "upper95": f["upper"][k] if ok else np.nan})
            cov = f["cov"]
            if ok and cov.size:
                sd = np.sqrt(np.diag(cov))
                corr = cov / np.outer(sd, sd)
            else:
                corr = np.full((len(names), len(names)), np.nan)
            self.correlations[r] = pd.DataFrame(corr, index=names, columns=names)
            self.predicted[r] = f["predicted"]
            self.errors[r] = f["error"]
            fit_row = self.summary[(self.summary["reach"] == r) & (self.summary["row"] == "fit")]
            self.stops[r] = fit_row["stop"].iloc[0] if len(fit_row) else None
        self.estimates = pd.DataFrame(rows, columns=["reach", "parameter", "estimate", "sd",
                                                     "lower95", "upper95"])


def _csv(text):
    if not text:
        return pd.DataFrame()
    return pd.read_csv(io.StringIO(text))
