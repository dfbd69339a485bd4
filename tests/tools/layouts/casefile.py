#!/usr/bin/env python3
"""Rebuilds the expected text of a case file of layouts with gfortran.

    casefile.py CASEFILE [OUT]          every @expect block written anew by gfortran
    casefile.py CASEFILE [OUT] --add    the same, and a full, an empty and a half
                                        case for each layout of the sources that
                                        CASEFILE lacks (see collect.py)

A case file (tests/fortio/casefile.hpp reads it) gives per case a layout and
its values (@r real, @i integer, @t text); the expected lines are what one
formatted WRITE of those values through that layout prints. Everything but
the expected lines is kept as it stands, so the case file is its own input.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import collect  # noqa: E402


def parse(path):
    """The file as a list of items: ("line", text) kept as they stand, or a case dict."""
    items, case, expect = [], None, False
    for line in open(path, encoding="utf-8").read().split("\n")[:-1]:
        if expect:
            if line == "@end":
                expect, case = False, None
            continue
        if line.startswith("@case "):
            case = {"name": line[6:], "layout": None, "values": []}
            items.append(case)
        elif case is not None and line.startswith("@layout "):
            case["layout"] = line[8:]
        elif case is not None and line.startswith("@r "):
            case["values"].append(("r", line[3:], line))
        elif case is not None and line.startswith("@i "):
            case["values"].append(("i", line[3:], line))
        elif case is not None and (line == "@t" or line.startswith("@t ")):
            case["values"].append(("t", line[3:], line))
        elif case is not None and line == "@expect":
            expect = True
        else:
            items.append(("line", line))
    return items


def fortran_real(text):
    v = float(text)
    if v != v:
        return "ieee_value(1d0, ieee_quiet_nan)"
    if v in (float("inf"), float("-inf")):
        sign = "" if v > 0 else "-"
        return sign + "ieee_value(1d0, ieee_positive_inf)"
    r = repr(v).replace("e", "d")
    return r if "d" in r else r + "d0"


def fortran_value(kind, text, _line=None):
    if kind == "r":
        return fortran_real(text)
    if kind == "i":
        return str(int(text)) + "_8"
    return "'" + text.replace("'", "''") + "'"


def program(cases):
    """One Fortran program writing every case between marker lines."""
    out = ["program cases", "use, intrinsic :: ieee_arithmetic", "implicit none"]
    for k, c in enumerate(cases):
        out.append(f"write(*, '(A)') '@@@ {k}'")
        fmt = '"' + c["layout"].replace('"', '""') + '"'
        values = ", ".join(fortran_value(*v) for v in c["values"])
        out.append(f"write(*, {fmt}) {values}".rstrip())
    out.append("end program cases")
    return "\n".join(out) + "\n"


def expected_texts(cases):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "cases.f90"
        exe = pathlib.Path(tmp) / "cases"
        src.write_text(program(cases))
        subprocess.run(["gfortran", "-ffree-line-length-none", "-o", str(exe), str(src)],
                       check=True)
        text = subprocess.run([str(exe)], check=True, capture_output=True).stdout.decode()
    parts = re.split(r"^@@@ \d+\n", text, flags=re.M)
    assert parts[0] == "" and len(parts) == len(cases) + 1, "markers lost"
    return parts[1:]


# --- values for a layout that has no case yet -------------------------------

TOKEN = re.compile(r"""\s*(?:
    (?P<quote>'(?:[^']|'')*'|"(?:[^"]|"")*")
  | (?P<holl>\d+)\s*H
  | (?P<open>\d*)\s*\(
  | (?P<close>\))
  | (?P<slash>\d*\s*/)
  | (?P<sep>[,:])
  | (?P<scale>[-+]?\d+\s*P)
  | (?P<skip>\d*\s*X|T[LR]?\s*\d+|S[PS]?|B[NZ])
  | (?P<item>(?P<rep>\d*)\s*(?P<kind>[AILFEDG])\s*[\d.E]*)
)""", re.X | re.I)


def value_items(layout):
    """The kinds of the value items of one pass through the layout, in order."""
    text = layout.strip()[1:-1]
    pos, stack, items = 0, [[]], []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            if text[pos:].strip() == "":
                break
            raise ValueError(f"cannot read layout {layout!r} at {text[pos:]!r}")
        pos = m.end()
        if m.group("holl"):
            pos += int(m.group("holl"))
        elif m.group("open") is not None:
            stack.append([int(m.group("open") or 1)])
        elif m.group("close"):
            group = stack.pop()
            stack[-1].extend(group[1:] * group[0])
        elif m.group("item"):
            kind = m.group("kind").upper()
            stack[-1].extend([kind] * int(m.group("rep") or 1))
    assert len(stack) == 1, layout
    return stack[0]


INTEGERS = [12, 3, 40571, 7, 250, 1, 98, 6]
REALS = ["1.25", "-0.000375", "123456.789", "2.0", "0.5", "-7.75", "1e-10", "3.0"]
TEXTS = ["param.inp", "Reach 1", "flow.inp", "Conservative"]


def made_values(layout):
    values, n = [], {"i": 0, "r": 0, "t": 0}
    for kind in value_items(layout):
        k = {"I": "i", "L": "i", "A": "t"}.get(kind, "r")
        pool = {"i": INTEGERS, "r": REALS, "t": TEXTS}[k]
        text = str(pool[n[k] % len(pool)])
        values.append((k, text, f"@{k} {text}"))
        n[k] += 1
    return values


def missing_cases(items):
    have = {c["layout"] for c in items if isinstance(c, dict)}
    numbers = [int(m.group(1)) for c in items if isinstance(c, dict)
               for m in [re.match(r"L(\d+) ", c["name"])] if m]
    number = max(numbers, default=-1) + 1
    added = []
    for _, layout in collect.layouts():
        if layout in have:
            continue
        values = made_values(layout)
        for what, vals in (("full", values), ("none", []), ("part", values[:len(values) // 2])):
            added.append({"name": f"L{number} {what}", "layout": layout, "values": vals})
        number += 1
    return added


def write(items, expected, out):
    lines, k = [], 0
    for item in items:
        if not isinstance(item, dict):
            lines.append(item[1])
            continue
        lines.append("@case " + item["name"])
        lines.append("@layout " + item["layout"])
        lines += [line for _, _, line in item["values"]]
        lines.append("@expect")
        lines.append(expected[k] + "@end")
        k += 1
    pathlib.Path(out).write_text("\n".join(lines) + "\n", encoding="utf-8")


def main(argv):
    args = [a for a in argv[1:] if a != "--add"]
    if not 1 <= len(args) <= 2:
        print(__doc__, file=sys.stderr)
        return 2
    items = parse(args[0])
    if "--add" in argv:
        items += missing_cases(items)
    cases = [c for c in items if isinstance(c, dict)]
    write(items, expected_texts(cases), args[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
