#!/usr/bin/env python3
"""Whether tavofit's fits can be trusted: coverage of its limits, and fits from far starts.

Three studies, each printed as a table (not part of the tests):

1. Coverage, dynamic one-reach study (bench/data/fit2reach, reach 1 only):
   REALIZATIONS sets of observations from the true parameters with additive
   normal noise (standard deviation 0.02 mg/L), fitted with IWEIGHT 0 (the
   weights match the errors). Per parameter: how often the 95 percent limits
   hold the true value, and the mean reported standard deviation over the
   spread of the estimates.
2. Coverage, steady-state two-reach decay study (tests/cases/fit-steady-survey):
   the same for the decay rates, with the engine's limits (conditional on the
   reach above) and the joint ones of --summary (FILE.joint.csv).
3. Far starts, two reaches of bench/data/fit2reach with four parameters each
   (dispersion, main-channel area, storage area, exchange rate): STARTS
   starting vectors, each parameter off the true value by a factor of up to 5
   (a Latin hypercube in the logarithm, fixed seed), fitted once and with
   --starts 8. How many ended at the best minimum of each reach (a residual
   sum of squares within a relative 1e-6 of the least one found).

    fit_trust.py [--tavo BIN] [--tavofit BIN] [--realizations N] [--starts N] [--jobs N]

The defaults are the sizes the studies were designed with (200 realizations,
30 starts). Runs on /usr/bin/python3 (python3-scipy).
"""
import argparse
import concurrent.futures as cf
import csv
import math
import os
import random
import shutil
import subprocess
import tempfile

import numpy as np
from scipy.stats import binom, qmc

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DYNAMIC = os.path.join(HERE, "data", "fit2reach")
STEADY = os.path.join(ROOT, "tests", "cases", "fit-steady-survey")
RTOL = 1e-6


# ---------------------------------------------------------------- files

def settings_text(est, iweight=0, blank_tolerances=False):
    """The settings of bench/data/fit2reach with the parameters `est` (1..10) estimated;
    with `blank_tolerances` DELTA, STOPP and STOPSS blank, as in the guide's example."""
    tol = ["", "", ""] if blank_tolerances else ["0.0", "1.4901E-08", "1.0E-10"]
    lines = [f"{iweight:5d}", "    1", "    0", "11112", *tol]
    for j in range(1, 11):
        lines.append(("    0" if j in est else "    1") + "          0.0")
    return "\n".join(lines) + "\n"


def reach_line(nseg, length, disp, area2, alpha):
    return f"{nseg:5d}{length:13.1f}{disp:13.6E}{area2:13.6E}{alpha:13.6E}"


def dynamic_params(reaches, title="fit_trust start"):
    """fit2reach's parameter file with the reach values (disp, area2, alpha) of `reaches`."""
    with open(os.path.join(DYNAMIC, "truth", "params.inp")) as f:
        lines = f.read().split("\n")
    at = next(i for i, l in enumerate(lines) if l.strip() == "2" and i > 5)  # number of reaches
    for k, (nseg, length) in enumerate(((150, 1500.0), (200, 2000.0))):
        lines[at + 1 + k] = reach_line(nseg, length, *reaches[k])
    return "\n".join(lines)


def dynamic_flow(areas):
    with open(os.path.join(DYNAMIC, "flow.inp")) as f:
        lines = f.read().split("\n")
    rows = [i for i, l in enumerate(lines) if l and not l.startswith("#")][2:4]
    for k, i in enumerate(rows):
        v = lines[i].split()
        lines[i] = f"{v[0]:<13}{v[1]:<13}{areas[k]:<13.6E}{v[3]}"
    return "\n".join(lines)


def data_text(blocks):
    out = []
    for obs in blocks:
        out.append(f"{len(obs):5d}")
        out += [f"{x:15.6f}{c:15.7E}" for x, c in obs]
    return "\n".join(out) + "\n"


def control(*names):
    return "\n".join(names) + "\n"


def write(d, name, text):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)


def run(binary, d, *args):
    subprocess.run([binary, *args], cwd=d, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def records(path):
    with open(path) as f:
        return [[float(v) for v in l.split()] for l in f if l.strip()]


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


# ---------------------------------------------------------------- studies

def truth_dynamic(tavo, work):
    d = os.path.join(work, "truth-dynamic")
    os.makedirs(d)
    shutil.copy(os.path.join(DYNAMIC, "truth", "params.inp"), d)
    shutil.copy(os.path.join(DYNAMIC, "flow.inp"), d)
    write(d, "control.inp", control("params.inp", "flow.inp", "tracer.out"))
    run(tavo, d)
    return [(r[0], r[1], r[2]) for r in records(os.path.join(d, "tracer.out"))]


def truth_steady(tavo, work):
    d = os.path.join(work, "truth-steady")
    os.makedirs(d)
    shutil.copy(os.path.join(STEADY, "truth", "params.inp"), d)
    shutil.copy(os.path.join(STEADY, "flow.inp"), d)
    write(d, "control.inp", control("params.inp", "flow.inp", "profile.out"))
    run(tavo, d)
    return {round(r[0], 3): r[1] for r in records(os.path.join(d, "profile.out"))}


def fit_dir(work, name, files):
    d = os.path.join(work, name)
    os.makedirs(d)
    for n, text in files.items():
        write(d, n, text)
    return d


def dynamic_realization(tavofit, work, truth, k):
    rng = random.Random(1000 + k)
    site1 = [(t, c1 + rng.gauss(0.0, 0.02)) for t, c1, _ in truth if 0.0 < t <= 8.0 + 1e-9]
    with open(os.path.join(DYNAMIC, "params.inp")) as f:
        params = f.read()
    d = fit_dir(work, f"dyn-{k}", {
        "params.inp": params, "data.inp": data_text([site1, []]),
        "settings.inp": settings_text({1, 3, 4}),
        "control.inp": control("params.inp", "flow.inp", "data.inp", "settings.inp",
                               "estimates.out", "report.out", "tracer.out")})
    shutil.copy(os.path.join(DYNAMIC, "flow.inp"), d)
    run(tavofit, d, "--summary", "s.csv")
    rows = [r for r in read_csv(os.path.join(d, "s.csv")) if r["row"] == "parameter"]
    shutil.rmtree(d)
    return [(float(r["estimate"]), float(r["sd"] or "nan"), float(r["lower95"] or "nan"),
             float(r["upper95"] or "nan")) for r in rows]


def steady_realization(tavofit, work, truth, k):
    rng = random.Random(5000 + k)
    blocks = []
    for lo, hi in ((30, 490), (510, 990)):
        blocks.append([(x, truth[float(x)] + rng.gauss(0.0, 0.05)) for x in range(lo, hi + 1, 40)])
    files = {"data.inp": data_text(blocks), "settings.inp": settings_text({5}),
             "control.inp": control("params.inp", "flow.inp", "data.inp", "settings.inp",
                                    "estimates.out", "report.out", "profile.out")}
    d = fit_dir(work, f"steady-{k}", files)
    for n in ("params.inp", "flow.inp"):
        shutil.copy(os.path.join(STEADY, n), d)
    run(tavofit, d, "--summary", "s.csv")
    rows = read_csv(os.path.join(d, "s.joint.csv"))
    shutil.rmtree(d)
    return [tuple(float(r[c] or "nan") for c in ("estimate", "sd_conditional",
                                                  "lower95_conditional", "upper95_conditional",
                                                  "sd_joint", "lower95_joint", "upper95_joint"))
            for r in rows]


def band(n):
    """The central 95 percent of the count of n fits whose limits hold the truth."""
    return binom.ppf(0.025, n, 0.95) / n, binom.ppf(0.975, n, 0.95) / n


def coverage_rows(name, truth, est, sd, lo, hi):
    est, sd, lo, hi = map(np.asarray, (est, sd, lo, hi))
    ok = np.isfinite(sd)
    cover = np.mean((lo[ok] <= truth) & (truth <= hi[ok]))
    ratio = np.mean(sd[ok]) / np.std(est[ok], ddof=1)
    return f"  {name:<34} {100 * cover:7.1f} %   {ratio:10.2f}   {int(ok.sum()):5d}"


def coverage(args, work, pool):
    n = args.realizations
    lo_b, hi_b = band(n)
    print(f"== Coverage of the 95 percent limits, {n} realizations "
          f"(binomial band {100 * lo_b:.1f} to {100 * hi_b:.1f} %)")
    print(f"  {'study, parameter':<34} {'coverage':>9}   {'SD/spread':>10}   {'fits':>5}")
    truth = truth_dynamic(args.tavo, work)
    fits = list(pool.map(lambda k: dynamic_realization(args.tavofit, work, truth, k), range(n)))
    for j, (name, true) in enumerate((("dispersion", 2.0), ("storage area", 0.4),
                                      ("exchange rate", 2.0e-4))):
        cols = list(zip(*[f[j] for f in fits]))
        print(coverage_rows(f"dynamic 1 reach, {name}", true, *cols))
    truth_s = truth_steady(args.tavo, work)
    # the main-channel decay rates of truth/params.inp, the two records of its decay block
    with open(os.path.join(STEADY, "truth", "params.inp")) as f:
        lines = [l for l in f.read().split("\n") if l.strip() and not l.startswith("#")]
    at = lines.index("    1    1    0")
    decay = [float(lines[at + 1].split()[0]), float(lines[at + 2].split()[0])]
    fits = list(pool.map(lambda k: steady_realization(args.tavofit, work, truth_s, k), range(n)))
    for r in range(2):
        cols = list(zip(*[f[r] for f in fits]))
        print(coverage_rows(f"steady reach {r + 1} decay, conditional", decay[r], *cols[0:4]))
        print(coverage_rows(f"steady reach {r + 1} decay, joint", decay[r], cols[0], *cols[4:7]))
    cols = list(zip(*[(f[0][0], f[1][0]) for f in fits]))
    corr = np.corrcoef(cols[0], cols[1])[0, 1]
    print(f"  correlation of the two reaches' decay estimates: {corr:.2f}")


TRUE4 = [(2.0, 0.50, 0.4, 2.0e-4), (3.0, 0.60, 0.6, 1.0e-4)]  # disp, area, area2, alpha


def far_start(tavofit, work, k, u, starts, blank):
    f = [5.0 ** (2.0 * x - 1.0) for x in u]
    reaches = [[TRUE4[r][i] * f[4 * r + i] for i in range(4)] for r in range(2)]
    with open(os.path.join(DYNAMIC, "obs.inp")) as fh:
        obs = fh.read()
    d = fit_dir(work, f"far-{k}-{starts}-{int(blank)}", {
        "params.inp": dynamic_params([(r[0], r[2], r[3]) for r in reaches]),
        "flow.inp": dynamic_flow([r[1] for r in reaches]),
        "obs.inp": obs, "settings.inp": settings_text({1, 2, 3, 4}, blank_tolerances=blank),
        "control.inp": control("params.inp", "flow.inp", "obs.inp", "settings.inp",
                               "estimates.out", "report.out", "tracer.out")})
    extra = ["--starts", str(starts)] if starts > 1 else []
    run(tavofit, d, "--summary", "s.csv", *extra)
    rss = [float(r["rss"]) for r in read_csv(os.path.join(d, "s.csv")) if r["row"] == "fit"]
    shutil.rmtree(d)
    return rss


def far_starts(args, work, pool):
    n = args.starts
    u = qmc.LatinHypercube(d=8, seed=22).random(n)
    print(f"\n== Far starts: {n} starts, two reaches, four parameters each, "
          "each off by a factor of up to 5")
    variants = [(1, False), (8, False), (1, True), (8, True)]
    results = {}
    for starts, blank in variants:
        results[starts, blank] = list(pool.map(
            lambda k: far_start(args.tavofit, work, k, u[k], starts, blank), range(n)))
    best = [min(res[r] for v in results for res in results[v]) for r in range(2)]
    print(f"  {'fit':<44} {'reach 1':>8} {'reach 2':>8} {'both':>6}")
    for starts, blank in variants:
        hit = [[res[r] <= best[r] * (1 + RTOL) for r in range(2)] for res in results[starts, blank]]
        label = ("single start" if starts == 1 else "--starts 8") + (
            ", DELTA, STOPP, STOPSS blank" if blank else ", the study's settings")
        print(f"  {label:<44} {sum(h[0] for h in hit):8d} {sum(h[1] for h in hit):8d} "
              f"{sum(h[0] and h[1] for h in hit):6d}")
    print(f"  (of {n} starts: the fits that end at the best RSS of the reach, within a "
          f"relative {RTOL:g})")
    print(f"  best RSS: reach 1 {best[0]:.6g}, reach 2 {best[1]:.6g}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tavo", default=os.path.join(ROOT, "build", "tavo"))
    ap.add_argument("--tavofit", default=os.path.join(ROOT, "build", "tavofit"))
    ap.add_argument("--realizations", type=int, default=200)
    ap.add_argument("--starts", type=int, default=30)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    args.tavo, args.tavofit = os.path.abspath(args.tavo), os.path.abspath(args.tavofit)
    with tempfile.TemporaryDirectory() as work, cf.ThreadPoolExecutor(args.jobs) as pool:
        coverage(args, work, pool)
        far_starts(args, work, pool)


if __name__ == "__main__":
    main()
