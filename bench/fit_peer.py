#!/usr/bin/python3
"""The cost of tavofit's fits next to a peer: scipy's least_squares.

For each case directory (a tavofit working directory with its control.inp),
runs tavofit in a copy of it and counts the model runs of each reach's fit
(the trace records of its parameter estimates file); then fits the same
reaches with scipy.optimize.least_squares (method 'trf', forward differences
with a relative step of 1e-3, default tolerances), whose model is a run of
the real tavo binary on the same domain as tavofit's fit: the stream cut 15
segments below the fitted reach, a dynamic run ending where tavofit's model
runs end, the reaches above at the peer's own estimates. Prints per fit the
simulations of both, per estimated parameter, and the estimates with their
residual sums of squares.

The peer works in the parameters divided by their starting values, so that
its difference step and its trust region are relative for parameters of any
size (an exchange rate of 1e-4 next to a dispersion of 2).

Needs numpy and scipy (Debian's python3-scipy, run by /usr/bin/python3).

    fit_peer.py --tavo BUILD/tavo --tavofit BUILD/tavofit CASE_DIR...
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares

REFUSED = -9999999.99  # predicted value of a vector the model does not run
MARGIN = 15            # segments below the fitted reach in a fit's domain
DIFF_STEP = 1e-3

STOPS = {-1: "improper input", 0: "evaluation limit", 1: "gtol", 2: "ftol", 3: "xtol",
         4: "ftol and xtol"}


class CaseError(Exception):
    """A case the peer cannot repeat; it is reported and skipped."""


# ---------------------------------------------------------------- fixed columns

NUMBER = re.compile(r"^([+-]?)(\d*)(\.?)(\d*)(?:[EeDd]([+-]?\d+)|([+-]\d+))?$")


def real(text, decimals=0):
    """A real field as the input reader takes it: blanks ignored, all blank
    is zero, E or D exponent, implied decimals when there is no point."""
    s = text.replace(" ", "")
    if not s:
        return 0.0
    m = NUMBER.match(s)
    if not m or not (m.group(2) or m.group(4)):
        raise CaseError(f"unreadable number {text!r}")
    sign, whole, point, frac, exp1, exp2 = m.groups()
    if not point and decimals:
        digits = whole.rjust(decimals + 1, "0")
        whole, frac = digits[:-decimals], digits[-decimals:]
    value = float(f"{whole or '0'}.{frac or '0'}")
    exp = exp1 or exp2
    if exp:
        value *= 10.0 ** int(exp)
    return -value if sign == "-" else value


def integer(text):
    s = text.replace(" ", "")
    return int(s) if s else 0


def fields(line, widths):
    out, pos = [], 0
    for w in widths:
        out.append(line[pos:pos + w])
        pos += w
    return out


def num13(v):
    """A value in 13 columns with a decimal point, as exact as fits."""
    r = repr(float(v))
    if len(r) <= 13 and "e" not in r:
        return r.rjust(13)
    return f"{v:13.7E}" if v >= 0 else f"{v:13.6E}"


class Records:
    """The non-comment lines of an input file, which the peer may replace."""

    def __init__(self, path):
        with open(path) as f:
            self.lines = f.read().split("\n")
        self.index = [i for i, l in enumerate(self.lines) if not l.startswith("#")]
        self.pos = 0

    def next(self):
        if self.pos >= len(self.index):
            raise CaseError("a file ends early")
        k = self.index[self.pos]
        self.pos += 1
        return k, self.lines[k].rstrip("\r").ljust(500)

    def text(self, replaced, dropped):
        return "\n".join(replaced.get(k, l) for k, l in enumerate(self.lines) if k not in dropped)


def control_names(path):
    names = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n").rstrip("\r")
            if not line.startswith("#"):
                names.append(line[:40].strip())
    return names


# ---------------------------------------------------------------- the case

class Study:
    """What the peer needs of a tavofit case: the stream, its files and where
    each parameter stands in them, the settings and the observations."""

    def __init__(self, root):
        self.root = root
        names = control_names(os.path.join(root, "control.inp"))
        if len(names) < 7:
            raise CaseError("control.inp holds fewer than seven names")
        self.param_name, self.flow_name, self.data_name, self.settings_name = names[:4]
        self.outputs = names[6:]
        self.read_params()
        self.read_flow()
        self.read_settings()
        self.read_data()

    def read_params(self):
        p = Records(os.path.join(self.root, self.param_name))
        self.params = p
        p.next()                              # title
        p.next()                              # print option
        self.pstep_line, _ = p.next()
        k, l = p.next()
        self.tstep = real(l[:13], 5)
        self.tstep_line = k
        self.tstart = real(p.next()[1][:13], 5)
        self.tfinal_line, _ = p.next()
        self.xstart = real(p.next()[1][:13], 5)
        p.next()                              # downstream boundary
        self.nreach_line, l = p.next()
        self.nreach = integer(l[:5])
        self.reach_lines, self.nseg, self.length, self.reach = [], [], [], []
        for _ in range(self.nreach):
            k, l = p.next()
            f = fields(l, [5, 13, 13, 13, 13])
            self.reach_lines.append(k)
            self.nseg.append(integer(f[0]))
            self.length.append(real(f[1]))
            self.reach.append([real(x) for x in f[2:]])   # disp, area2, alpha
        f = fields(p.next()[1], [5, 5, 5])
        nsolute, self.idecay, self.isorb = (integer(x) for x in f)
        if nsolute != 1:
            raise CaseError("tavofit treats one solute")
        self.decay_lines, self.decay = [], []
        if self.idecay == 1:
            for _ in range(self.nreach):
                k, l = p.next()
                self.decay_lines.append(k)
                self.decay.append([real(x, 5) for x in fields(l, [13, 13])])
        self.sorb_lines, self.sorb = [], []
        if self.isorb == 1:
            for _ in range(self.nreach):
                k, l = p.next()
                self.sorb_lines.append(k)
                self.sorb.append([real(x, 5) for x in fields(l, [13] * 5)])
        k, l = p.next()
        self.print_count_line = k
        nprint = integer(l[:5])
        self.iopt = integer(l[5:10])
        self.print_lines, self.prtloc = [], []
        for _ in range(nprint):
            k, l = p.next()
            self.print_lines.append(k)
            self.prtloc.append(real(l[:13], 2))
        self.steady_state = self.tstep < 1e-10
        self.endseg = [0]
        for n in self.nseg:
            self.endseg.append(self.endseg[-1] + n)

    def read_flow(self):
        f = Records(os.path.join(self.root, self.flow_name))
        self.flow = f
        self.qstep = real(f.next()[1][:13], 5)
        self.flow_lines, self.flow_area = [], []
        if self.qstep == 0.0:
            f.next()                          # upstream flow
            for _ in range(self.nreach):
                k, l = f.next()
                self.flow_lines.append(k)
                self.flow_area.append(real(l[26:39], 5))

    def read_settings(self):
        s = Records(os.path.join(self.root, self.settings_name))
        self.iweight = integer(s.next()[1][:5])
        for _ in range(6):
            s.next()                          # IVAPRX, MIT, NPRT, DELTA, STOPP, STOPSS
        self.ifixed = [integer(s.next()[1][:5]) for _ in range(10)]
        if self.ifixed[0] < 0:
            self.estimated = list(range(1, 11))
        else:
            self.estimated = [i for i in range(1, 11) if self.ifixed[i - 1] == 0]

    def read_data(self):
        d = Records(os.path.join(self.root, self.data_name))
        self.obs = []
        for _ in range(self.nreach):
            n = integer(d.next()[1][:5])
            rows = [fields(d.next()[1], [15, 15]) for _ in range(max(n, 0))]
            self.obs.append((np.array([real(a) for a, _ in rows]),
                             np.array([real(b) for _, b in rows])))

    # -- the parameters of a reach, as the model holds them (PAR order)
    def reach_par(self, j):
        disp, area2, alpha = self.reach[j]
        lam = self.decay[j] if self.decay else [0.0, 0.0]
        srb = self.sorb[j] if self.sorb else [0.0] * 5
        area = self.flow_area[j] if self.flow_area else 0.0
        return [disp, area, area2, alpha, lam[0], lam[1], srb[2], srb[3], srb[0], srb[1]]

    def set_reach_par(self, j, par):
        self.reach[j] = [par[0], par[2], par[3]]
        if self.decay:
            self.decay[j] = [par[4], par[5]]
        if self.sorb:
            self.sorb[j] = [par[8], par[9], par[6], par[7], self.sorb[j][4]]
        if self.flow_area:
            self.flow_area[j] = par[1]

    def check_estimable(self):
        for i in self.estimated:
            if i in (5, 6) and not self.decay:
                raise CaseError("a decay rate is estimated without a decay block")
            if i in (7, 8, 9, 10) and not self.sorb:
                raise CaseError("a sorption parameter is estimated without a sorption block")
            if i == 2 and not self.flow_area and self.steady_state:
                raise CaseError("the channel area of unsteady flow cannot be set in tavo's files")

    # -- the files of one model run on the domain 1..seglast
    def write_run(self, run, seglast, tfit, site):
        keep = [j for j in range(self.nreach) if self.endseg[j] < seglast]
        preplaced, pdropped = {}, set()
        if not self.steady_state:
            preplaced[self.pstep_line] = num13(self.tstep)
            preplaced[self.tfinal_line] = num13(tfit)
        for j in range(self.nreach):
            k = self.reach_lines[j]
            if j not in keep:
                pdropped.add(k)
                continue
            n = min(self.endseg[j + 1], seglast) - self.endseg[j]
            length = self.length[j] if n == self.nseg[j] else n * (self.length[j] / self.nseg[j])
            preplaced[k] = f"{n:5d}" + "".join(num13(v) for v in [length] + self.reach[j])
        preplaced[self.nreach_line] = f"{len(keep):5d}"
        for lines, values in ((self.decay_lines, self.decay), (self.sorb_lines, self.sorb)):
            for j, k in enumerate(lines):
                if j in keep:
                    preplaced[k] = "".join(num13(v) for v in values[j])
                else:
                    pdropped.add(k)
        # One print location: the site of the fit; a steady-state run prints
        # the whole profile, and its location only has to lie on the domain.
        first_centre = self.xstart + 0.5 * self.length[0] / self.nseg[0]
        where = first_centre if self.steady_state else self.prtloc[site - 1]
        preplaced[self.print_count_line] = f"{1:5d}{self.iopt:5d}"
        preplaced[self.print_lines[0]] = num13(where)
        pdropped.update(self.print_lines[1:])
        with open(os.path.join(run, "params.inp"), "w") as f:
            f.write(self.params.text(preplaced, pdropped))
        freplaced, fdropped = {}, set()
        for j, k in enumerate(self.flow_lines):
            if j in keep:
                line = self.flow.lines[k].rstrip("\r").ljust(39)
                freplaced[k] = line[:26] + num13(self.flow_area[j]) + line[39:]
            else:
                fdropped.add(k)
        with open(os.path.join(run, "flow.inp"), "w") as f:
            f.write(self.flow.text(freplaced, fdropped))
        with open(os.path.join(run, "control.inp"), "w") as f:
            f.write("params.inp\nflow.inp\n" + "\n".join(self.outputs) + "\n")


# ---------------------------------------------------------------- tavofit's side

def tavofit_fits(tavofit, study, work):
    """Runs tavofit in a copy of the case: per fitted reach the number of
    model runs (trace records), the estimates and the engine's RSS."""
    run = os.path.join(work, "tavofit")
    shutil.copytree(study.root, run)
    proc = subprocess.run([tavofit], cwd=run, capture_output=True, text=True)
    if proc.returncode != 0 or "Fatal Input Error" in proc.stdout:
        raise CaseError(f"tavofit stopped (status {proc.returncode}), a case of its errors")
    names = control_names(os.path.join(run, "control.inp"))
    with open(os.path.join(run, names[4])) as f:
        est = f.read().split("\n")
    with open(os.path.join(run, names[5])) as f:
        rep = f.read()
    per_record = max(1, math.ceil(len(study.estimated) / 6))
    fits, reach, count, mode = {}, None, 0, None
    for line in est:
        m = re.match(r"\s+(Parameter Estimation|Estimated Parameters), Reach #\s*(\d+)", line)
        if m:
            reach = int(m.group(2))
            mode = "trace" if m.group(1) == "Parameter Estimation" else "final"
            count, values = 0, []
            continue
        if reach is None or not re.match(r"^\s*-?\d", line):
            continue
        if mode == "trace":
            count += 1
            fits[reach] = {"runs": count // per_record}
        else:
            values += [float(v) for v in line.split()]
            fits[reach]["par"] = values
    for part in re.split(r"STARPAC output for Reach #", rep)[1:]:
        r = int(part.split()[0])
        rss = re.findall(r"^ RESIDUAL SUM OF SQUARES\s+(\S+)\s*$", part, re.M)
        if r in fits and rss:
            fits[r]["rss"] = float(rss[-1])
    return fits


# ---------------------------------------------------------------- the peer

class Peer:
    """The model of one fit as a tavo run, counting the runs."""

    def __init__(self, tavo, study, work, group, r, site):
        self.tavo, self.study, self.group = tavo, study, group
        self.run = os.path.join(work, f"peer-{r}")
        os.makedirs(self.run, exist_ok=True)
        self.xm, self.y = study.obs[r - 1]
        s = study
        self.seglast = s.endseg[r] if r == s.nreach else min(s.endseg[r] + MARGIN, s.endseg[-1])
        self.tfit = self.xm[-1] + 2.0 * s.tstep if not s.steady_state else 0.0
        self.site = site
        self.start = s.reach_par(group[0])
        self.sims = 0
        self.refused = 0
        self.weights = np.ones(len(self.y))

    def par_of(self, u):
        par = list(self.start)
        for k, i in enumerate(self.study.estimated):
            par[i - 1] = self.start[i - 1] * u[k] if self.start[i - 1] != 0.0 else u[k]
        return par

    def predicted(self, par):
        if par[0] < 0.01 or par[1] < 1e-70 or par[2] < 1e-70 or min(par[3:]) < 0.0:
            self.refused += 1
            return np.full(len(self.y), REFUSED)
        for j in self.group:
            self.study.set_reach_par(j, par)
        self.study.write_run(self.run, self.seglast, self.tfit, self.site)
        proc = subprocess.run([self.tavo], cwd=self.run, capture_output=True, text=True)
        self.sims += 1
        if proc.returncode != 0 or "Fatal Input Error" in proc.stdout:
            raise CaseError(f"tavo stopped (status {proc.returncode}): {proc.stdout[-300:]}")
        out = np.loadtxt(os.path.join(self.run, self.study.outputs[0]), ndmin=2)
        # In time at the site, or along the segment centres of the profile;
        # both linear between neighbouring values, as tavofit interpolates.
        return np.interp(self.xm, out[:, 0], out[:, 1])

    def residuals(self, u):
        f = self.predicted(self.par_of(u))
        if self.study.iweight == 1:
            nz = f != 0.0
            self.weights[nz] = 1.0 / f[nz] ** 2
        return np.sqrt(self.weights) * (self.y - f)

    def fit(self):
        p = len(self.study.estimated)
        u0 = np.array([1.0 if self.start[i - 1] != 0.0 else 0.0 for i in self.study.estimated])
        res = least_squares(self.residuals, u0, method="trf", jac="2-point", diff_step=DIFF_STEP)
        par = self.par_of(res.x)
        return {"sims": self.sims, "refused": self.refused, "nfev": res.nfev, "njev": res.njev,
                "par": [par[i - 1] for i in self.study.estimated], "rss": 2.0 * res.cost,
                "status": res.status, "p": p}


def peer_fits(tavo, study, work, ours):
    fits, group, nfit = {}, [], 0
    for r in range(1, study.nreach + 1):
        group.append(r - 1)
        if len(study.obs[r - 1][0]) == 0:
            continue
        nfit += 1
        peer = Peer(tavo, study, work, group, r, nfit)
        fits[r] = peer.fit()
        # tavofit's estimates (as printed) in the peer's model, one run not counted
        if r in ours and "par" in ours[r]:
            u = [v / peer.start[i - 1] if peer.start[i - 1] != 0.0 else v
                 for v, i in zip(ours[r]["par"], study.estimated)]
            ours[r]["rss_peer_model"] = float(np.sum(peer.residuals(np.array(u)) ** 2))
        # the estimates stay in the group's reaches for the fits below
        best = list(peer.start)
        for k, i in enumerate(study.estimated):
            best[i - 1] = fits[r]["par"][k]
        for j in group:
            study.set_reach_par(j, best)
        group = []
    return fits


# ---------------------------------------------------------------- the table

def show(name, ours, peer, p):
    print(f"\n{name}: {p} estimated parameter{'s' if p != 1 else ''}")
    print(f"  {'reach':>5}  {'tavofit runs':>12} {'/par':>6}  {'peer runs':>9} {'/par':>6}"
          f"  {'nfev':>4} {'njev':>4}  peer's stop")
    for r in sorted(set(ours) | set(peer)):
        o, q = ours.get(r, {}), peer.get(r, {})
        o_runs = o.get("runs")
        print(f"  {r:5d}  {o_runs if o_runs is not None else '-':>12} "
              f"{o_runs / p if o_runs is not None else float('nan'):6.1f}  "
              f"{q.get('sims', '-'):>9} {q['sims'] / p if q else float('nan'):6.1f}  "
              f"{q.get('nfev', '-'):>4} {q.get('njev', '-'):>4}  {STOPS.get(q.get('status'), '-')}"
              + (f"  (peer: {q['refused']} refused vectors)" if q and q["refused"] else ""))
    for r in sorted(set(ours) | set(peer)):
        o, q = ours.get(r, {}), peer.get(r, {})
        fmt = lambda v: " ".join(f"{x:12.5E}" for x in v)
        rss = lambda d: f"{d['rss']:.6E}" if "rss" in d else "-"
        in_peer = (f" (in the peer's model {o['rss_peer_model']:.6E})"
                   if "rss_peer_model" in o else "")
        print(f"  reach {r} estimates  tavofit {fmt(o.get('par', []))}   RSS {rss(o)}{in_peer}")
        print(f"  {'':16} peer    {fmt(q.get('par', []))}   RSS {rss(q)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tavo", required=True)
    ap.add_argument("--tavofit", required=True)
    ap.add_argument("cases", nargs="+")
    a = ap.parse_args()
    tavo, tavofit = os.path.abspath(a.tavo), os.path.abspath(a.tavofit)
    failed = 0
    for case in a.cases:
        name = os.path.basename(os.path.normpath(case))
        with tempfile.TemporaryDirectory() as work:
            try:
                try:
                    study = Study(os.path.abspath(case))
                except FileNotFoundError as e:
                    raise CaseError(f"an input file is missing ({os.path.basename(e.filename or '')}), "
                                    "a case of its errors") from None
                if not study.estimated:
                    raise CaseError("no parameter is estimated: the engine rejects the fit")
                study.check_estimable()
                ours = tavofit_fits(tavofit, study, work)
                peer = peer_fits(tavo, study, work, ours)
            except CaseError as e:
                print(f"\n{name}: skipped: {e}")
                continue
            except Exception as e:  # a case the peer reads wrongly must not hide the others
                print(f"\n{name}: failed: {e!r}")
                failed += 1
                continue
            show(name, ours, peer, len(study.estimated))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
