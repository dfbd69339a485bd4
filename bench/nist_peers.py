#!/usr/bin/python3
"""The engine against scipy's least_squares on the NIST StRD problems.

Runs every problem of the NIST folder from both starting points through the
engine (the nist_engine program of the build) and through
scipy.optimize.least_squares with method='trf', jac='2-point' and its default
tolerances, the model wrapped in a counter of its calls, and prints the
side-by-side table: digits of the estimates and of the RSS, model calls and
status. A run is solved when its estimates and RSS agree with the certified
values to 6 digits.

Usage: bench/nist_peers.py [--build DIR] [--nist DIR] [--stopss V] [--mit N]
The engine runs at its default settings (STOPSS 0) but for MIT, 500 by
default as in the NIST tests, since the default 21 stops the hard problems
early.
Needs Debian's python3-scipy (run it with /usr/bin/python3).
"""
import argparse
import json
import math
import os
import subprocess
import sys

import numpy as np
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def digits(got, want):
    """Significant digits by which got agrees with want (at most 11, the
    digits of the certified values)."""
    if not math.isfinite(got):
        return 0.0
    if got == want:
        return 11.0
    rel = abs(got - want) / (abs(want) if want != 0 else 1.0)
    return max(0.0, min(11.0, -math.log10(rel)))


def min_digits(got, want):
    if len(got) != len(want):
        return 0.0
    return min(digits(g, w) for g, w in zip(got, want))


def compile_model(text):
    """The file's formula as a function of the parameter vector and x."""
    expr = text.replace("[", "(").replace("]", ")").strip()
    code = compile(expr, "<model>", "eval")
    names = {"exp": np.exp, "sin": np.sin, "cos": np.cos, "arctan": np.arctan, "pi": math.pi}

    def f(b, x):
        env = dict(names, x=x)
        for k, v in enumerate(b):
            env["b%d" % (k + 1)] = v
        with np.errstate(all="ignore"):
            return eval(code, {"__builtins__": {}}, env)

    return f


def run_trf(prob, start):
    model = compile_model(prob["model"])
    x = np.array(prob["x"])
    y = np.array(prob["y"])
    calls = [0]

    def residuals(b):
        calls[0] += 1
        return model(b, x) - y

    try:
        r = least_squares(residuals, np.array(start, dtype=float), method="trf", jac="2-point")
    except Exception as e:  # a start where the model is not finite
        return {"par": [], "rss": math.nan, "calls": calls[0], "status": "fail: %s" % e}
    rss = float(np.sum(r.fun ** 2))
    return {"par": list(r.x), "rss": rss, "calls": calls[0], "status": "st %d" % r.status}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--nist", default=os.path.join(ROOT, "..", "shared", "nist"))
    ap.add_argument("--stopss", default="0", help="engine STOPSS (0: its default)")
    ap.add_argument("--mit", default="500", help="engine MIT (500, the limit of the NIST tests)")
    a = ap.parse_args()
    exe = os.path.join(a.build, "nist_engine")
    if not os.path.exists(exe):
        sys.exit("nist_peers: %s is missing; build first (scripts/build)" % exe)
    if not os.path.isdir(a.nist):
        a.nist = os.path.join(ROOT, "tests", "lsq", "data", "nist")
    out = subprocess.run([exe, a.nist, a.stopss, a.mit], check=True, capture_output=True,
                         text=True).stdout
    problems = json.loads(out)

    head = "%-10s %1s | %5s %5s %5s %6s %-10s | %5s %5s %6s %-6s" % (
        "problem", "s", "par", "rss", "sd", "calls", "status", "par", "rss", "calls", "status")
    print("engine: STOPSS %s, MIT %s (0 = default); trf: default tolerances" % (a.stopss, a.mit))
    print("%-12s | %-36s | %-24s" % ("", "engine", "trf"))
    print(head)
    print("-" * len(head))
    solved_e = solved_t = 0
    calls_e = calls_t = 0
    by_purpose = [0, 0, 0, 0]
    both = 0
    all_e = all_t = 0
    for prob in problems:
        for s, run in enumerate(prob["runs"], start=1):
            start = prob["start%d" % s]
            t = run_trf(prob, start)
            de = min_digits(run["par"], prob["certified"])
            re_ = digits(run["rss"], prob["certified_rss"])
            se = min_digits(run["sd"], prob["certified_sd"])
            dt = min_digits(t["par"], prob["certified"])
            rt = digits(t["rss"], prob["certified_rss"])
            ok_e = min(de, re_) >= 6.0
            ok_t = min(dt, rt) >= 6.0
            all_e += run["calls"]
            all_t += t["calls"]
            solved_e += ok_e
            solved_t += ok_t
            if ok_e and ok_t:
                both += 1
                calls_e += run["calls"]
                calls_t += t["calls"]
                by_purpose = [a + b for a, b in zip(by_purpose, run["by_purpose"])]
            print("%-10s %1d | %5.1f %5.1f %5.1f %6d %-10s | %5.1f %5.1f %6d %-6s" % (
                prob["name"], s, de, re_, se, run["calls"],
                "%d %s" % (run["error"], run["stop"]), dt, rt, t["calls"], t["status"]))
    print("-" * len(head))
    runs = 2 * len(problems)
    print("solved to 6 digits (estimates and RSS): engine %d of %d, trf %d of %d"
          % (solved_e, runs, solved_t, runs))
    if both:
        print("model calls on the %d runs both solve: engine %d, trf %d (ratio %.2f)"
              % (both, calls_e, calls_t, calls_e / calls_t))
        print("  the engine's by purpose: iteration %d, derivatives %d, step selection %d, "
              "statistics %d" % tuple(by_purpose))
    # The runs both solve leave out those only the engine solves (far starts
    # and hard problems among them); the total over all runs counts them too.
    print("model calls on all %d runs, solved or not: engine %d, trf %d" % (runs, all_e, all_t))


if __name__ == "__main__":
    main()
