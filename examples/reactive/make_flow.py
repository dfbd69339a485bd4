#!/usr/bin/python3
"""Writes flow.inp of this example: a storm hydrograph, flow rising from 0.2 to
0.5 m3/s and back (peak at 2.5 hours), at three flow locations, one set every
0.05 hours. The area follows the flow as A = 0.4 (Q / 0.2)^0.6 m2; 2E-5 m3/s
per metre of groundwater enters below 600 m."""
import math

lines = ["# Unsteady flow: a storm hydrograph passing a 1.5 km stream, one set every",
         "# 0.05 hours. Each set: lateral inflow [m3/s/m], flow [m3/s], area [m2], then",
         "# the lateral inflow concentration of nitrate and of strontium [mg/L], one",
         "# value per flow location. Made by make_flow.py.",
         "# flow interval [hr]",
         "0.05",
         "# number of flow locations, then the locations [m]",
         "    3",
         "0.0",
         "600.0",
         "1500.0"]


def f13(v):
    # always with a decimal point: a value without one has implied decimals
    s = ("%.5f" % v).rstrip("0") if v == 0 or abs(v) >= 1e-3 else "%.3E" % v
    return "%-13s" % s


for k in range(125):
    t = 0.05 * k
    q = 0.2 + 0.3 * math.exp(-((t - 2.5) / 0.8) ** 2)
    qs = [q, q, q + 2e-5 * 900]
    areas = [0.4 * (x / 0.2) ** 0.6 for x in qs]
    lines.append("# set %d, from %.2f hours" % (k + 1, t))
    for row in ([0.0, 0.0, 2e-5], qs, areas, [0.5] * 3, [0.1] * 3):
        lines.append("".join(f13(v) for v in row).rstrip())
with open("flow.inp", "w") as f:
    f.write("\n".join(lines) + "\n")
