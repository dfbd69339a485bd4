#!/usr/bin/env python3
"""The fit of the breakthrough example from a CSV of observations
(observed.csv: reach, time, concentration), reach by reach as tavofit fits.

    python3 fit_csv.py [OUTPUT_DIR]     (writes fit.png there)
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402

import tavo  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")

study = tavo.read_fit_study(HERE.parent / "fit-breakthrough")
observed = pd.read_csv(HERE / "observed.csv")
fit = study.fit(observations=observed)

print(fit.estimates.to_string(index=False))
for reach, stop in fit.stops.items():
    print(f"reach {reach}: engine error {fit.errors[reach]}, {stop}")

fig, axes = plt.subplots(1, len(fit.predicted), figsize=(9, 3.5), sharey=True)
for ax, (reach, predicted) in zip(axes, fit.predicted.items()):
    mine = observed[observed["reach"] == reach]
    ax.plot(mine["time"], mine["concentration"], "o", ms=3, label="observed")
    ax.plot(mine["time"], predicted, "-", label="fitted")
    ax.set_title(f"reach {reach}")
    ax.set_xlabel("time [h]")
axes[0].set_ylabel("chloride [mg/L]")
axes[0].legend()
fig.tight_layout()
fig.savefig(out / "fit.png", dpi=100)
print(f"figure: {out / 'fit.png'}")
