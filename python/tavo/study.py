"""Studies: the model's input as named values, read by the programs' own
readers, written back in the files' fixed columns, run and fitted in-process."""

import copy
import os

import numpy as np
import pandas as pd

from . import _core
from . import files as F
from .errors import raise_for
from .results import FitResult, Result

# Units of the per-reach values (L: the study's length unit, M: its mass unit).
UNITS = {
    "segments": "-", "length": "L", "dispersion": "L^2/s", "storage_area": "L^2",
    "exchange_rate": "1/s", "decay": "1/s", "storage_decay": "1/s",
    "sorption_rate": "1/s", "storage_sorption_rate": "1/s", "rho": "M/L^3",
    "kd": "L^3/M", "csback": "M/L^3", "lateral_inflow": "L^3/s-L",
    "lateral_outflow": "L^3/s-L", "area": "L^2", "inflow_conc": "M/L^3", "flow": "L^3/s",
}


def _rows(frame, columns):
    """The rows of `columns` of `frame` as lists of Python numbers (column by
    column: pandas takes one column far faster than several)."""
    return [list(row) for row in zip(*(frame[c].tolist() for c in columns))]


def _columns(frame, columns):
    """The columns `columns` of `frame` as lists of Python numbers (at once
    when the frame holds them in that order, as the readers give them)."""
    if list(frame.columns) == columns:
        return frame.to_numpy(dtype=float).T.tolist()
    return [frame[c].tolist() for c in columns]


def _split(values, names):
    """The values the readers read, by file: {name: [value, ...]}."""
    by_file = {n: [] for n in names}
    for file, _line, _first, _last, value in values:
        by_file.setdefault(file, []).append(value)
    return by_file


class Study:
    """A study of tavo (or of tavofit, with `fit_settings` and `observations`).

    Scalars: title, prtopt, pstep, tstep, tstart, tfinal, xstart, dsbound
    (hours, L, mass/L^2-s), nsolute, idecay, isorb, iopt, ibound, qstep and,
    for steady flow, qstart. Tables: `reaches` (one row per reach, from 1:
    segments, length, dispersion, storage_area, exchange_rate, with decay
    the decay_i and storage_decay_i of each solute i, with sorption
    sorption_rate_i, storage_sorption_rate_i, rho_i, kd_i, csback_i, with
    steady flow lateral_inflow, lateral_outflow, area and inflow_conc_i),
    `print_locations` (numpy), `boundary` (time and value_i of each
    condition), and for unsteady flow `flow_locations` (numpy) and
    `flow_sets` (one DataFrame per set: a row per flow location with
    lateral_inflow, flow, area, inflow_conc_i). `names` holds the file
    names of control.inp; `echo` what the readers wrote to echo.out.
    """

    def __init__(self, values, names, echo, directory=None, program="tavo"):
        self.program = program
        self.directory = directory
        self.echo = echo
        self.names = names
        for key, value in values.items():
            if key in ("reaches",):
                value = pd.DataFrame(value, index=pd.RangeIndex(1, len(value["segments"]) + 1, name="reach"))
                value["segments"] = value["segments"].astype(int)
            elif key == "boundary":
                value = pd.DataFrame(value, index=pd.RangeIndex(1, len(value["time"]) + 1, name="condition"))
            elif key in ("print_locations", "flow_locations"):
                value = np.array(value, dtype=float)
            elif key == "flow_sets":
                value = [pd.DataFrame(v, index=pd.RangeIndex(1, len(v["flow"]) + 1, name="location"))
                         for v in value]
            setattr(self, key, value)

    # -- the files -----------------------------------------------------------

    def copy(self):
        return copy.deepcopy(self)

    @property
    def steady_flow(self):
        return self.qstep == 0.0

    def _nsolute(self):
        return int(self.nsolute)

    def param_text(self):
        w = F.Writer("parameter file, written by the tavo Python package")
        w.text(self.title, 80)
        w.comment("print option")
        w.ints([self.prtopt])
        w.comment("print interval, time step, start, end [hr]; upstream distance [L], downstream flux")
        for key in ("pstep", "tstep", "tstart", "tfinal", "xstart", "dsbound"):
            w.reals([getattr(self, key)])
        r = self.reaches
        w.comment("reaches: segments, length, dispersion, storage-zone area, exchange coefficient")
        w.ints([len(r)])
        for n, *values in _rows(r, ["segments", "length", "dispersion", "storage_area",
                                     "exchange_rate"]):
            w.lines.append(F.int_text(n) + "".join([F.real_text(v).rjust(13) for v in values]))
        w.comment("solutes, decay option, sorption option")
        w.ints([self.nsolute, self.idecay, self.isorb])
        blocks = []
        if self.idecay == 1:
            blocks.append(("decay", "storage_decay"))
        if self.isorb == 1:
            blocks.append(("sorption_rate", "storage_sorption_rate", "rho", "kd", "csback"))
        for block in blocks:
            w.comment(", ".join(block) + ": solute after solute, reach after reach")
            for i in range(1, self._nsolute() + 1):
                for values in _rows(r, [f"{k}_{i}" for k in block]):
                    w.reals(values)
        w.comment("print locations [L], interpolation option")
        w.ints([len(self.print_locations), self.iopt])
        for x in np.asarray(self.print_locations, dtype=float).tolist():
            w.reals([x])
        b = self.boundary
        w.comment("upstream boundary conditions: count, option; begin time [hr] and values")
        w.ints([len(b), self.ibound])
        for values in _rows(b, ["time"] + F.solute_names("value", self._nsolute())):
            w.reals(values)
        return str(w)

    def flow_text(self):
        w = F.Writer("flow file, written by the tavo Python package")
        w.comment("flow interval [hr] (0: steady flow)")
        w.reals([self.qstep])
        conc = F.solute_names("inflow_conc", self._nsolute())
        if self.steady_flow:
            w.comment("flow at the upstream boundary")
            w.reals([self.qstart])
            w.comment("per reach: lateral inflow, lateral outflow, area, inflow concentrations")
            for values in _rows(self.reaches, ["lateral_inflow", "lateral_outflow", "area"] + conc):
                w.reals(values)
            return str(w)
        w.comment("flow locations")
        w.ints([len(self.flow_locations)])
        for x in np.asarray(self.flow_locations, dtype=float).tolist():
            w.reals([x])
        for n, one in enumerate(self.flow_sets, 1):
            w.comment(f"flow set {n}: lateral inflow, flow, area, inflow concentrations")
            for values in _columns(one, ["lateral_inflow", "flow", "area"] + conc):
                w.reals(values)
        return str(w)

    def control_text(self, program=None):
        """control.inp of `program` (default: the study's own): tavofit's
        names six files before the outputs, tavo's two."""
        w = F.Writer("control file, written by the tavo Python package")
        for name in self._control_names(program or self.program):
            w.text(name, 40)
        return str(w)

    def _control_names(self, program):
        n = self.names
        if program == "tavofit":
            head = [n["param"], n["flow"], n["data"], n["settings"], n["estimates"], n["report"]]
        else:
            head = [n["param"], n["flow"]]
        return head + list(n["outputs"]) + (list(n["sorbed"]) if self.isorb == 1 else [])

    def texts(self):
        """The input files by name, as `write` writes them."""
        texts = self.run_texts()
        texts["control.inp"] = self.control_text()
        return texts

    def run_texts(self):
        """The files of a tavo run of the study: control.inp as tavo reads
        it (also for a fit study, whose own names tavofit's files), the
        parameter and flow files."""
        return {"control.inp": self.control_text("tavo"), self.names["param"]: self.param_text(),
                self.names["flow"]: self.flow_text()}

    def write(self, path):
        """Writes control.inp and the files it names into directory `path`."""
        os.makedirs(path, exist_ok=True)
        for name, text in self.texts().items():
            with open(os.path.join(path, name), "w", encoding="ascii") as f:
                f.write(text)

    # -- runs ----------------------------------------------------------------

    def run(self):
        """Runs tavo on the study in-process (the GIL released while it runs)
        and returns its Result; input and run errors raise InputError and
        RunError."""
        texts = self.run_texts()
        # the numbers only: the files are made if the result is asked for them
        out = _core.simulate(texts, keep_files=False)
        raise_for(out)
        return Result(out["numbers"], None, texts)


def read_study(path):
    """Reads the study in directory `path` as tavo reads it (control.inp
    and the files it names); nothing is written. Raises InputError."""
    out = _core.read_tavo(os.fspath(path))
    raise_for(out)
    values = out["values"]
    control = [v[4].rstrip() for v in values if v[0] == "control.inp"]
    names = {"param": control[0], "flow": control[1]}
    by_file = _split(values, [names["param"], names["flow"]])
    s = {}
    F.parse_params(F.Cursor(by_file[names["param"]]), s)
    try:
        F.parse_flow(F.Cursor(by_file[names["flow"]]), s)
    except F.End:
        pass  # a set that ends early: the complete sets before it stay
    n = s["nsolute"]
    names["outputs"] = control[2:2 + n]
    names["sorbed"] = control[2 + n:2 + 2 * n] if s["isorb"] == 1 else []
    return Study(s, names, out["echo"], os.fspath(path))
