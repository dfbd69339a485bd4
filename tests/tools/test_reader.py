"""The reader of output files and tavo-table: every kind of value the layout
writes, records over several lines, files that are not output files, and the
figures of tavo-plot for real runs.

Needs TAVO_BIN (the tavo program); ctest sets it."""
import csv
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
DATA = os.path.join(HERE, "data")
sys.path.insert(0, TOOLS)
import tavo_output  # noqa: E402

TAVO = os.path.abspath(os.environ.get("TAVO_BIN", os.path.join(SOURCE, "build", "tavo")))

# The text of a field, the value the reader gives and the cell tavo-table writes.
VALUE_KINDS = [
    ("  6.121598-140", 6.121598e-140, "6.121598e-140"),   # three-digit exponent, no letter
    (" -1.234567-105", -1.234567e-105, "-1.234567e-105"),  # negative and tiny
    ("  1.000000+100", 1e100, "1e+100"),
    (" -2.500000-300", -2.5e-300, "-2.5e-300"),
    ("  1.797693+308", 1.797693e308, "1.797693e+308"),
    ("  2.225074-308", 2.225074e-308, "2.225074e-308"),
    ("  1.234568E+00", 1.234568, "1.234568"),
    ("  0.000000E+00", 0.0, "0.0"),
    (" -9.999999E+99", -9.999999e99, "-9.999999e+99"),
    ("  5.000000E-01", 0.5, "0.5"),
    ("      Infinity", math.inf, "Inf"),
    ("     -Infinity", -math.inf, "-Inf"),
    ("           NaN", math.nan, "NaN"),
    ("**************", None, ""),                           # a value that did not fit
    ("  1.5D-03", 1.5e-3, "0.0015"),
    ("   -3.25", -3.25, "-3.25"),
]


def same(a, b):
    if a is None or b is None:
        return a is b
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def tavo_run(src, dest):
    shutil.copytree(src, dest)
    done = run([TAVO], cwd=dest)
    if done.returncode != 0 or done.stdout:
        raise AssertionError("tavo failed in %s: %s" % (dest, done.stdout))
    return dest


class Values(unittest.TestCase):
    def test_every_kind_of_field(self):
        for text, value, _ in VALUE_KINDS:
            with self.subTest(text=text):
                self.assertTrue(same(tavo_output.parse_number(text), value),
                                "%r read as %r" % (text, tavo_output.parse_number(text)))

    def test_not_numbers(self):
        for text in ["", "   ", "1.2.3", "abc", "1.0E", "--1.0", "1.0-1-2", "**1*"]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    tavo_output.parse_number(text)

    def test_fortran_written_records(self):
        # the layout's three records as written by a Fortran compiler (data/values.f90)
        records = tavo_output.read_records(os.path.join(DATA, "kinds.out"), 5)
        expected = [
            [0.0, 6.121598e-140, -1.234567e-105, 1e100, -2.5e-300],
            [0.5, 1.234568, 0.0, 1.797693e308, 2.225074e-308],
            [1.0, math.inf, -math.inf, math.nan, -9.999999e99],
        ]
        self.assertEqual(len(records), 3)
        for got, want in zip(records, expected):
            self.assertTrue(all(same(a, b) for a, b in zip(got, want)), (got, want))

    def test_records_over_several_lines(self):
        path = os.path.join(DATA, "long.out")
        records = tavo_output.read_records(path, 75)
        self.assertEqual([r[0] for r in records], [1.0, 2.0])
        for r in records:
            for k in range(2, 76):
                self.assertAlmostEqual(r[k - 1] / ((-1) ** k * k * 1.5e-101), 1.0, places=6)
        with self.assertRaisesRegex(tavo_output.ReadError, "line 2: holds 5 values where a record of 74"):
            tavo_output.read_records(path, 74)

    def test_record_lines(self):
        for n, lines in [(5, [5]), (70, [70]), (71, [70, 1]), (81, [70, 11]), (140, [70, 70])]:
            self.assertEqual(tavo_output.record_lines(n), lines)


class Table(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-tools-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def study(self):
        return tavo_run(os.path.join(DATA, "twopoints"), os.path.join(self.tmp, "run"))

    def test_value_kinds_round_trip(self):
        # the output of a real run replaced by every kind of field, four to a record
        d = self.study()
        kinds = [k for k in VALUE_KINDS]
        lines, cells = [], []
        for r in range(0, len(kinds), 4):
            row = kinds[r:r + 4]
            lines.append("%14s" % ("%.6E" % r) + "".join("%14s" % t for t, _, _ in row))
            cells.append([repr(float(r))] + [c for _, _, c in row])
        with open(os.path.join(d, "solute.out"), "w") as f:
            f.write("\n".join(lines) + "\n")
        done = run([os.path.join(TOOLS, "tavo-table"), d, "--length-unit", "m", "--conc-unit", "mg/L"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, os.path.join(d, "solute.csv") + "\n")
        with open(os.path.join(d, "solute.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["time [hr]", "channel at 25 m [mg/L]", "channel at 75 m [mg/L]",
                                   "storage at 25 m [mg/L]", "storage at 75 m [mg/L]"])
        self.assertEqual(rows[1:], cells)
        # and back: every cell reads as the value of its field
        for row, (r, chunk) in zip(rows[1:], [(r, kinds[r:r + 4]) for r in range(0, len(kinds), 4)]):
            for cell, (_, value, _) in zip(row[1:], chunk):
                back = None if cell == "" else float(cell)
                self.assertTrue(same(back, value), (cell, value))

    def test_records_over_two_lines_of_a_real_run(self):
        # 40 print locations with the storage zone: 81 values, 70 and 11 to a record
        src = os.path.join(self.tmp, "forty-src")
        shutil.copytree(os.path.join(DATA, "twopoints"), src)
        with open(os.path.join(src, "params.inp")) as f:
            text = f.read()
        locations = "".join("%13.1f\n" % (2.5 + 2.3 * g) for g in range(40))
        text = text.replace("    2    1\n        25.0\n        75.0\n", "   40    1\n" + locations)
        with open(os.path.join(src, "params.inp"), "w") as f:
            f.write(text)
        d = tavo_run(src, os.path.join(self.tmp, "forty"))
        with open(os.path.join(d, "solute.out")) as f:
            lines = f.read().splitlines()
        self.assertEqual([len(l) // 14 for l in lines[:4]], [70, 11, 70, 11])
        done = run([os.path.join(TOOLS, "tavo-table"), d])
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(d, "solute.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows[0]), 81)
        self.assertEqual(rows[0][1], "channel at 2.5 L [mass/L^3]")
        self.assertEqual(rows[0][80], "storage at 92.2 L [mass/L^3]")
        self.assertEqual(len(rows), 1 + len(lines) // 2)
        records = tavo_output.read_records(os.path.join(d, "solute.out"), 81)
        self.assertEqual([[float(c) for c in row] for row in rows[1:]], records)

    def test_steady_state_profile(self):
        src = os.path.join(self.tmp, "steady-src")
        shutil.copytree(os.path.join(DATA, "twopoints"), src)
        param = os.path.join(src, "params.inp")
        with open(param) as f:
            text = f.read().replace("0.5\n0.1\n", "0.5\n0.0\n", 1)
        with open(param, "w") as f:
            f.write(text)
        d = tavo_run(src, os.path.join(self.tmp, "steady"))
        done = run([os.path.join(TOOLS, "tavo-table"), d])
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(d, "solute.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["distance [L]", "channel [mass/L^3]", "storage [mass/L^3]"])
        self.assertEqual(len(rows), 1 + 20)
        self.assertEqual(rows[1][0], "2.5")

    def test_wrong_inputs(self):
        d = self.study()
        not_output = os.path.join(self.tmp, "not-output")
        shutil.copytree(d, not_output)
        shutil.copy(os.path.join(not_output, "params.inp"), os.path.join(not_output, "solute.out"))
        letters = os.path.join(self.tmp, "letters")
        shutil.copytree(d, letters)
        with open(os.path.join(letters, "solute.out"), "w") as f:
            f.write("  0.000000E+00  1.000000E+00  1.0000X0E+00  1.000000E+00  1.000000E+00\n")
        other = os.path.join(self.tmp, "other-run")
        shutil.copytree(d, other)
        with open(os.path.join(other, "solute.out"), "w") as f:
            f.write("  0.000000E+00  1.000000E+00  1.000000E+00\n")
        failed = os.path.join(self.tmp, "failed")
        shutil.copytree(os.path.join(DATA, "twopoints"), failed)
        with open(os.path.join(failed, "params.inp")) as f:
            text = f.read().replace("        75.0", "       175.0")
        with open(os.path.join(failed, "params.inp"), "w") as f:
            f.write(text)
        run([TAVO], cwd=failed)
        empty = os.path.join(self.tmp, "empty")
        os.mkdir(empty)
        cases = [
            (not_output, "solute.out, line 1: is not a line of an output file"),
            (letters, "solute.out, line 1, columns 29-42: '  1.0000X0E+00' is not a number"),
            (other, "solute.out, line 1: holds 3 values where a record of 5 values puts 5"),
            (failed, "echo.out: the run stopped with an error (Error: The print location specified exceeds the length of the stream.)"),
            (empty, "holds no echo.out; run tavo there first"),
            (os.path.join(d, "solute.out"), "is not a directory"),
        ]
        for directory, message in cases:
            for tool in ("tavo-table", "tavo-plot"):
                with self.subTest(directory=os.path.basename(directory), tool=tool):
                    done = run([os.path.join(TOOLS, tool), directory])
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, "")
                    self.assertIn(message, done.stderr)
                    self.assertTrue(done.stderr.startswith(tool + ": "), done.stderr)
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                    if os.path.isdir(directory):
                        self.assertFalse([n for n in os.listdir(directory) if n.endswith((".csv", ".png"))])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


class Figures(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-plot-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_dynamic_and_steady_runs(self):
        dynamic = tavo_run(os.path.join(DATA, "twopoints"), os.path.join(self.tmp, "dynamic"))
        src = os.path.join(self.tmp, "steady-src")
        shutil.copytree(os.path.join(DATA, "twopoints"), src)
        with open(os.path.join(src, "params.inp")) as f:
            text = f.read().replace("0.5\n0.1\n", "0.5\n0.0\n", 1)
        with open(os.path.join(src, "params.inp"), "w") as f:
            f.write(text)
        steady = tavo_run(src, os.path.join(self.tmp, "steady"))
        for d in (dynamic, steady):
            out = os.path.join(self.tmp, "figures-" + os.path.basename(d))
            done = run([os.path.join(TOOLS, "tavo-plot"), d, "--out", out])
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout, os.path.join(out, "solute.png") + "\n")
            width, height = png_size(os.path.join(out, "solute.png"))
            self.assertGreater(width, 400)
            self.assertGreater(height, 300)


if __name__ == "__main__":
    unittest.main()
