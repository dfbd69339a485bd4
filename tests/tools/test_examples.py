"""Every study in examples/ runs in a copy outside the source tree, gets its
tables and figures, and resolves: run again on a grid twice as fine with half
the time step, its curves neither oscillate more (their total variation is
not larger) nor differ by more than a small share of their range.

A fit example (a folder named fit-...) runs through tavofit; its resolution
is that of the stream its observations were made from (truth.inp, run by
tavo).

Needs TAVO_BIN and TAVOFIT_BIN (the programs); ctest sets them."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
EXAMPLES = os.path.join(SOURCE, "examples")
sys.path.insert(0, TOOLS)
import tavo_output  # noqa: E402

TAVO = os.path.abspath(os.environ.get("TAVO_BIN", os.path.join(SOURCE, "build", "tavo")))
TAVOFIT = os.path.abspath(os.environ.get("TAVOFIT_BIN", os.path.join(SOURCE, "build", "tavofit")))
TOLERANCE = 0.01  # share of a curve's range


def examples():
    return sorted(n for n in os.listdir(EXAMPLES)
                  if os.path.isfile(os.path.join(EXAMPLES, n, "control.inp")))


def refine(directory):
    """Halves the time step and doubles the segments of every reach in the
    parameter file of `directory` (named on the first line of control.inp);
    the print interval stays, so the print times stay."""
    with open(os.path.join(directory, "control.inp")) as f:
        name = next(l for l in f if not l.startswith("#"))[:40].strip()
    path = os.path.join(directory, name)
    with open(path) as f:
        lines = f.read().split("\n")
    records = [i for i, l in enumerate(lines) if not l.startswith("#")]
    # title, print option, print interval, time step, start, end, distance,
    # downstream boundary, number of reaches, then one line per reach
    step = records[3]
    lines[step] = repr(float(lines[step]) / 2)
    for r in range(int(lines[records[8]][:5])):
        i = records[9 + r]
        lines[i] = "%5d" % (2 * int(lines[i][:5])) + lines[i][5:]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def interpolate(xs, ys, at):
    """ys(xs) linearly interpolated at the points `at` (xs ascending)."""
    out, j = [], 0
    for x in at:
        while j < len(xs) - 2 and xs[j + 1] < x:
            j += 1
        w = (x - xs[j]) / (xs[j + 1] - xs[j])
        out.append(ys[j] + w * (ys[j + 1] - ys[j]))
    return out


def total_variation(y):
    return sum(abs(b - a) for a, b in zip(y, y[1:]))


class Examples(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-examples-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def run_tavo(self, directory, program=TAVO):
        done = subprocess.run([program], cwd=directory, capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        return tavo_output.Run(directory)

    @staticmethod
    def truth_control(directory):
        with open(os.path.join(directory, "control.inp"), "w") as f:
            f.write("truth.inp\nflow.inp\ntruth.out\n")

    def tool(self, name, directory):
        done = subprocess.run([os.path.join(TOOLS, name), directory, "--length-unit", "m",
                               "--conc-unit", "mg/L"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split()

    def test_examples_run_and_resolve(self):
        self.assertGreaterEqual(len(examples()), 2)
        for name in examples():
            with self.subTest(example=name):
                run_dir = os.path.join(self.tmp, name)
                shutil.copytree(os.path.join(EXAMPLES, name), run_dir)
                self.assertTrue(os.path.isfile(os.path.join(run_dir, "README")))
                fit = name.startswith("fit-")
                run = self.run_tavo(run_dir, TAVOFIT if fit else TAVO)
                tables = self.tool("tavo-table", run_dir)
                figures = self.tool("tavo-plot", run_dir)
                stems = [os.path.splitext(o.path)[0] for o in run.outputs]
                self.assertEqual(tables, [s + ".csv" for s in stems])
                if fit:
                    # one figure per output file, then one per fitted reach
                    blocks = tavo_output.read_observations(run)
                    fits = [s + "-fit-reach%d.png" % r for s in stems[:1]
                            for r, b in enumerate(blocks, 1) if b]
                    self.assertGreaterEqual(len(fits), 2)
                    if run.steady:  # and one of the whole stream
                        fits.append(stems[0] + "-fit.png")
                    self.assertEqual(figures, [stems[0] + ".png"] + fits + [s + ".png" for s in stems[1:]])
                else:
                    self.assertEqual(figures, [s + ".png" for s in stems])
                for path in tables + figures:
                    self.assertGreater(os.path.getsize(path), 1000, path)

                if fit:
                    # From here on: the stream the observations were made from.
                    run_dir = os.path.join(self.tmp, name + "-truth")
                    shutil.copytree(os.path.join(EXAMPLES, name), run_dir)
                    self.truth_control(run_dir)
                    run = self.run_tavo(run_dir)
                fine_dir = os.path.join(self.tmp, name + "-fine")
                shutil.copytree(os.path.join(EXAMPLES, name), fine_dir)
                if fit:
                    self.truth_control(fine_dir)
                refine(fine_dir)
                fine = self.run_tavo(fine_dir)
                for coarse_out, fine_out in zip(run.outputs, fine.outputs):
                    coarse_rec = tavo_output.read_table(coarse_out)
                    fine_rec = tavo_output.read_table(fine_out)
                    x = [r[0] for r in coarse_rec]
                    xf = [r[0] for r in fine_rec]
                    if xf != x:
                        # A steady-state profile: the finer grid has other segment centres.
                        self.assertLessEqual(xf[0], x[0])
                        self.assertGreaterEqual(xf[-1], x[-1])
                    for k, (zone, g) in enumerate(coarse_out.columns, 1):
                        y = [r[k] for r in coarse_rec]
                        z = [r[k] for r in fine_rec]
                        if xf != x:
                            z = interpolate(xf, z, x)
                        span = max(max(z) - min(z), 1e-9 * max(abs(v) for v in z), 1e-300)
                        where = "%s, %s at location %s" % (os.path.basename(coarse_out.path), zone, g)
                        self.assertLessEqual(total_variation(y) - total_variation(z), TOLERANCE * span, where)
                        self.assertLessEqual(max(abs(a - b) for a, b in zip(y, z)), TOLERANCE * span, where)


if __name__ == "__main__":
    unittest.main()
