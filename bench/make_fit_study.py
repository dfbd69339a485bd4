#!/usr/bin/env python3
"""Makes the observed data of the two-reach fit study (bench/data/fit2reach/obs.inp).

Runs tavo on the study with its true parameters (truth/params.inp) and takes
the main-channel concentrations at print location 1 (the site of the fit of
reach 1) and print location 2 (reach 2) every 0.1 hours. obs.inp holds them
with a little noise (normal, standard deviation 0.02 mg/L, a fixed seed), as a
field study would; obs-exact.inp holds them as tavo printed them, and
obs-arrived.inp those of obs.inp from the tracer's arrival at each site on
(no observation of the background alone before it).
Standard library only.

    make_fit_study.py TAVO_BINARY
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STUDY = os.path.join(HERE, "data", "fit2reach")
# last observation time [hr] of each reach's site
LAST = {1: 8.0, 2: 12.0}
# first observation time [hr] of each site in obs-arrived.inp
ARRIVED = {1: 1.05, 2: 2.25}
NOISE = 0.02
SEED = 9


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tavo = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as run:
        shutil.copy(os.path.join(STUDY, "truth", "params.inp"), run)
        shutil.copy(os.path.join(STUDY, "flow.inp"), run)
        with open(os.path.join(run, "control.inp"), "w") as f:
            f.write("params.inp\nflow.inp\ntracer.out\n")
        subprocess.run([tavo], cwd=run, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(run, "tracer.out")) as f:
            records = [[float(v) for v in line.split()] for line in f if line.strip()]
    write_obs(records, "obs-exact.inp", "as tavo printed them", None)
    noisy = f"with normal noise of standard deviation {NOISE} mg/L"
    write_obs(records, "obs.inp", noisy, random.Random(SEED))
    write_obs(records, "obs-arrived.inp", noisy + ", from the tracer's arrival on",
              random.Random(SEED), ARRIVED)


def write_obs(records, name, how, rng, arrived=None):
    lines = ["# Observed concentrations [mg/L] of the two-reach fit study, made by\n",
             "# bench/make_fit_study.py from a tavo run with the true parameters (truth/),\n",
             f"# {how}.\n"]
    for reach in (1, 2):
        obs = [(r[0], r[reach]) for r in records if 0.05 < r[0] < LAST[reach] + 0.05]
        if rng is not None:
            obs = [(t, c + rng.gauss(0.0, NOISE)) for t, c in obs]
        if arrived is not None:
            obs = [(t, c) for t, c in obs if t >= arrived[reach]]
        lines.append(f"# reach {reach}: print location {reach}, time [hr], concentration\n")
        lines.append(f"{len(obs):5d}\n")
        lines += [f"{t:15.4f}{c:15.6E}\n" for t, c in obs]
    with open(os.path.join(STUDY, name), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
