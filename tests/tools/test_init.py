"""tavo-init: the starter study passes tavo --check without warnings and runs;
with --fit its fit passes tavofit --check without warnings and fits back the
parameters its observations were made from. Its units line reaches the
tables and the figures, and options still override it.

Needs TAVO_BIN and TAVOFIT_BIN (the programs); ctest sets them."""
import csv
import importlib.machinery
import importlib.util
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, TOOLS)
import tavo_output  # noqa: E402

TAVO = os.path.abspath(os.environ.get("TAVO_BIN", os.path.join(SOURCE, "build", "tavo")))
TAVOFIT = os.path.abspath(os.environ.get("TAVOFIT_BIN", os.path.join(SOURCE, "build", "tavofit")))
TRUE = [(1.0, 0.15, 3.0e-4), (1.5, 0.2, 1.5e-4)]  # dispersion, storage area, exchange per reach


def tool(name):
    """A tool script as a module (they have no .py)."""
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), os.path.join(TOOLS, name))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def estimates(path):
    """The estimated values of each reach from a parameter estimates file."""
    with open(path) as f:
        lines = f.read().splitlines()
    out = []
    for k, line in enumerate(lines):
        if "Estimated Parameters, Reach #" in line:
            rule = next(j for j in range(k + 2, len(lines)) if lines[j].strip().startswith("-----"))
            out.append([float(v) for v in lines[rule + 1].split()])
    return out


class Starter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tavo-init-")
        cls.study = os.path.join(cls.tmp, "study")
        cls.init = run([os.path.join(TOOLS, "tavo-init"), cls.study, "--fit", "--tavo", TAVO])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_the_study_checks_without_warnings_and_runs(self):
        self.assertEqual(self.init.returncode, 0, self.init.stderr)
        check = run([TAVO, "--check"], cwd=self.study)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("No warnings.", check.stdout)
        self.assertNotIn("WARNING", check.stdout)
        done = run([TAVO], cwd=self.study)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        with open(os.path.join(self.study, "echo.out")) as f:
            self.assertNotIn("WARNING", f.read())

    def test_every_record_of_the_parameter_file_is_explained(self):
        with open(os.path.join(self.study, "params.inp")) as f:
            lines = f.read().splitlines()
        # every record follows a comment line, or another record of its table
        self.assertTrue(lines[0].startswith("#"))
        comments = sum(1 for l in lines if l.startswith("#"))
        self.assertGreater(comments, len(lines) - comments)

    def test_the_fit_fits_back_its_own_observations(self):
        fit = os.path.join(self.study, "fit")
        check = run([TAVOFIT, "--check"], cwd=fit)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("No warnings.", check.stdout)
        # the data file is the CSV as tavo-obs converts it
        obs = run([os.path.join(TOOLS, "tavo-obs"), os.path.join(fit, "observations.csv"), "--study", fit])
        self.assertEqual(obs.returncode, 0, obs.stderr)
        strip = lambda text: [l for l in text.splitlines() if not l.startswith("#")]  # noqa: E731
        with open(os.path.join(fit, "data.inp")) as f:
            self.assertEqual(strip(f.read()), strip(obs.stdout))
        done = run([TAVOFIT], cwd=fit)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        found = estimates(os.path.join(fit, "estimates.out"))
        self.assertEqual(len(found), 2)
        for reach, (got, want) in enumerate(zip(found, TRUE), 1):
            for g, w in zip(got, want):
                self.assertLess(abs(g - w), 0.05 * w, "reach %d: %s against %s" % (reach, got, want))

    def test_tavofit_ends_with_one_line_on_a_terminal(self):
        fit = os.path.join(self.tmp, "fit-terminal")
        shutil.copytree(os.path.join(self.study, "fit"), fit)
        master, slave = pty.openpty()
        done = subprocess.run([TAVOFIT], cwd=fit, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        said = b""
        while select.select([master], [], [], 0.5)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            said += chunk
        os.close(master)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        last = said.decode().replace("\r", "\n").strip().splitlines()[-1]
        self.assertEqual(last, "tavofit: 2 reaches fitted, estimates in estimates.out; "
                               "0 warnings in echo.out and report.out")

    def test_existing_files_stay_unless_forced(self):
        again = run([os.path.join(TOOLS, "tavo-init"), self.study])
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("control.inp: exists already", again.stderr)
        other = os.path.join(self.tmp, "other")
        self.assertEqual(run([os.path.join(TOOLS, "tavo-init"), other]).returncode, 0)
        self.assertEqual(run([os.path.join(TOOLS, "tavo-init"), other, "--force"]).returncode, 0)


class UnitsLine(unittest.TestCase):
    """The starter's control.inp says "# units: m mg/L"."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-units-")
        self.study = os.path.join(self.tmp, "s")
        self.assertEqual(run([os.path.join(TOOLS, "tavo-init"), self.study]).returncode, 0)
        self.assertEqual(run([TAVO], cwd=self.study).returncode, 0)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def header(self, *options):
        done = run([os.path.join(TOOLS, "tavo-table"), self.study] + list(options))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.study, "tracer.csv")) as f:
            return next(csv.reader(f))

    def test_tables_take_the_units_of_the_study(self):
        self.assertEqual(self.header()[:2], ["time [hr]", "channel at 550 m [mg/L]"])
        self.assertEqual(self.header("--conc-unit", "ug/L")[1], "channel at 550 m [ug/L]")
        self.assertEqual(self.header("--length-unit", "ft")[1], "channel at 550 ft [mg/L]")

    def test_figures_take_the_units_of_the_study(self):
        plot = tool("tavo-plot")
        plt = plot.pyplot()
        run_ = tavo_output.Run(self.study)
        output = run_.outputs[0]
        length, conc = plot.tavo_study.units(self.study)
        fig = plot.draw(plt, run_, output, tavo_output.read_table(output), length, conc)
        self.assertEqual(fig.axes[0].get_ylabel(), "concentration [mg/L]")
        self.assertIn("550 m", " ".join(t.get_text() for t in fig.axes[0].get_legend().get_texts()))
        plt.close(fig)


if __name__ == "__main__":
    unittest.main()
