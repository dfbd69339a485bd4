"""Fit studies: tavofit's six files, its settings and observations, and the
fit in-process."""

import os

import pandas as pd

from . import _core
from . import files as F
from .errors import raise_for
from .results import FitResult
from .study import Study, _split

# The names of the ten parameters of the settings file, in its order.
PARAMETERS = F.PARAMETERS
SUMMARY_NAME = "summary.csv"


class FitStudy(Study):
    """A study of tavofit: a Study with `settings` (iweight, ivaprx, mit,
    nprt, delta, stopp, stopss, and `parameters`, a DataFrame with fixed
    and scale for each of the ten parameters) and `observations` (a
    DataFrame of reach, time [hr] (a dynamic fit) or distance [L] (a
    steady-state one), and concentration)."""

    def __init__(self, values, names, echo, directory, settings, observations):
        super().__init__(values, names, echo, directory, program="tavofit")
        fixed = settings.pop("fixed")
        scale = settings.pop("scale")
        settings["parameters"] = pd.DataFrame({"fixed": fixed, "scale": scale},
                                              index=pd.Index(PARAMETERS, name="parameter"))
        self.settings = settings
        self.observations = observations

    def settings_text(self, settings=None):
        s = dict(self.settings)
        if settings:
            s.update(settings)
        w = F.Writer("estimation settings, written by the tavo Python package")
        w.comment("IWEIGHT, IVAPRX, MIT, NPRT")
        for key in ("iweight", "ivaprx", "mit", "nprt"):
            w.ints([s[key]])
        w.comment("DELTA, STOPP, STOPSS")
        for key in ("delta", "stopp", "stopss"):
            w.reals([s[key]])
        w.comment("IFIXED (0: estimated) and SCALE of the ten parameters")
        for name, row in s["parameters"].loc[list(PARAMETERS)].iterrows():
            w.lines.append(F.int_text(row["fixed"]) + F.real_text(row["scale"]).rjust(13))
        return str(w)

    def data_text(self, observations=None):
        obs = _observations(self.observations if observations is None else observations)
        w = F.Writer("observed data, written by the tavo Python package")
        for r in range(1, len(self.reaches) + 1):
            mine = obs[obs["reach"] == r]
            w.comment(f"reach {r}: number of observations, then time or distance and concentration")
            w.ints([len(mine)])
            for x, y in zip(mine["x"], mine["concentration"]):
                w.reals([x, y], 15)
        return str(w)

    def texts(self, observations=None, settings=None):
        texts = super().texts()
        texts[self.names["data"]] = self.data_text(observations)
        texts[self.names["settings"]] = self.settings_text(settings)
        return texts

    def fit(self, observations=None, settings=None, starts=1):
        """Runs tavofit's fit reach by reach in-process, then its final
        simulation with the estimates. `observations`: a DataFrame with
        reach, time or distance (or x) and concentration, in place of the
        study's; `settings`: values of `settings` to change (iweight, mit,
        ..., parameters); `starts`: as tavofit --starts, each reach fitted
        from its starting values and starts - 1 more, the best fit kept.
        Returns a FitResult."""
        if not 1 <= int(starts) <= 1000:
            raise ValueError("starts must be a number of starts from 1 to 1000")
        out = _core.fit(self.texts(observations, settings), SUMMARY_NAME, int(starts))
        raise_for(out)
        return FitResult(out, PARAMETERS)


def _observations(frame):
    frame = pd.DataFrame(frame)
    if "x" not in frame.columns:
        for name in ("time", "distance"):
            if name in frame.columns:
                frame = frame.rename(columns={name: "x"})
                break
    missing = {"reach", "x", "concentration"} - set(frame.columns)
    if missing:
        raise ValueError(f"the observations need the columns {sorted(missing)}")
    return frame[["reach", "x", "concentration"]]


def read_fit_study(path):
    """Reads the fit study in directory `path` as tavofit reads it
    (control.inp and its six files, the observations with them); nothing is
    written. Raises InputError."""
    out = _core.read_tavofit(os.fspath(path))
    raise_for(out)
    values = out["values"]
    control = [v[4].rstrip() for v in values if v[0] == "control.inp"]
    keys = ("param", "flow", "data", "settings", "estimates", "report")
    names = dict(zip(keys, control[:6]))
    by_file = _split(values, control[:4])
    s = {}
    F.parse_params(F.Cursor(by_file[names["param"]]), s)
    F.parse_flow(F.Cursor(by_file[names["flow"]]), s)
    settings = {}
    F.parse_settings(F.Cursor(by_file[names["settings"]]), settings)
    rows = F.parse_data(F.Cursor(by_file[names["data"]]), len(s["reaches"]["segments"]))
    x = "distance" if s["tstep"] < 1e-10 else "time"
    observations = pd.DataFrame(rows, columns=["reach", x, "concentration"])
    n = s["nsolute"]
    names["outputs"] = control[6:6 + n]
    names["sorbed"] = control[6 + n:6 + 2 * n] if s["isorb"] == 1 else []
    return FitStudy(s, names, out["echo"], os.fspath(path), settings, observations)
