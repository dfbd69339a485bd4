"""Writes a tavo run at the full limits of the program into a directory:
50,000 segments, three reactive solutes with decay and sorption, 1,000
print locations, unsteady flow that changes every tenth step.

usage: full_case.py DIR
"""
import sys
from pathlib import Path

NSEG, NSOLUTE, NPRINT = 50000, 3, 1000
DX = 1.0


def d13(*values):
    return "".join(f"{v:13.6E}" for v in values)


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    names = [f"s{j}.out" for j in range(1, NSOLUTE + 1)]
    sorbs = [f"s{j}.sorb" for j in range(1, NSOLUTE + 1)]
    (out / "control.inp").write_text("\n".join(["params.inp", "flow.inp", *names, *sorbs]) + "\n")

    p = ["Full limits", "    2"]
    # PSTEP, TSTEP, TSTART, TFINAL, XSTART, DSBOUND
    p += [d13(v) for v in (0.01, 0.001, 0.0, 0.05, 0.0, 0.0)]
    p += ["    1", f"{NSEG:5d}" + d13(NSEG * DX, 0.5, 0.4, 2e-4)]
    p += [f"{NSOLUTE:5d}    1    1"]
    p += [d13(1e-5 * j, 1e-5) for j in range(1, NSOLUTE + 1)]
    p += [d13(1e-4, 2e-4, 500.0, 0.05 * j, 0.1) for j in range(1, NSOLUTE + 1)]
    p += [f"{NPRINT:5d}    1"]
    step = NSEG * DX / NPRINT
    p += [d13(step * (k + 0.5)) for k in range(NPRINT)]
    p += ["    2    1", d13(0.0, *[1.0] * NSOLUTE), d13(0.02, *[0.0] * NSOLUTE)]
    (out / "params.inp").write_text("\n".join(p) + "\n")

    f = [d13(0.01), "    2", f"{0.0:13.2f}", f"{NSEG * DX:13.2f}"]
    for k in range(6):
        qin = 0.2 + 0.01 * k
        f += [d13(1e-6, 1e-6), d13(qin, qin + 0.05), d13(0.5, 0.6)]
        f += [d13(0.1 * j, 0.1 * j) for j in range(1, NSOLUTE + 1)]
    (out / "flow.inp").write_text("\n".join(f) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
