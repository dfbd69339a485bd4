#!/usr/bin/env python3
"""Three scenarios of the tracer study: the storage-zone exchange rate of
reach 2 as measured, a quarter of it and four times it; the breakthrough curves at the
print location in reach 3 drawn side by side.

    python3 scenarios.py [OUTPUT_DIR]     (writes scenarios.png there)
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import tavo  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")

study = tavo.read_study(HERE.parent / "tracer")
measured = study.reaches.loc[2, "exchange_rate"]

fig, ax = plt.subplots(figsize=(7, 4))
for factor in (0.25, 1.0, 4.0):
    scenario = study.copy()
    scenario.reaches.loc[2, "exchange_rate"] = measured * factor
    result = scenario.run()
    site = 2  # the third print location, 2500 m
    ax.plot(result.times, result.main[:, site, 0],
            label=f"exchange rate {measured * factor:.1e} 1/s")
    print(f"factor {factor}: peak {result.main[:, site, 0].max():.3f} mg/L "
          f"at {result.times[result.main[:, site, 0].argmax()]:.2f} h")
ax.set_xlabel("time [h]")
ax.set_ylabel("chloride [mg/L]")
ax.set_title(f"{study.title}\nat {study.print_locations[2]:.0f} m")
ax.legend()
fig.tight_layout()
fig.savefig(out / "scenarios.png", dpi=100)
print(f"figure: {out / 'scenarios.png'}")
