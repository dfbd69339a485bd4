"""tavo-plot: every kind of figure (breakthrough curves, a steady-state
profile, sorbed concentrations, the fit of a dynamic reach, of a
steady-state reach, of the whole stream) in every format, and what the
figures say: the study's title and the file's name, the sites by distance,
the injection shaded, the estimates with their limits, units on every axis.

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
sys.path.insert(0, HERE)
sys.path.insert(0, TOOLS)
from test_init import tool  # noqa: E402
import tavo_output  # noqa: E402

TAVO = os.path.abspath(os.environ.get("TAVO_BIN", os.path.join(SOURCE, "build", "tavo")))
TAVOFIT = os.path.abspath(os.environ.get("TAVOFIT_BIN", os.path.join(SOURCE, "build", "tavofit")))
MAGIC = {"png": b"\x89PNG", "pdf": b"%PDF", "svg": b"<?xml"}


class Figures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tavo-plot-")
        cls.starter = os.path.join(cls.tmp, "starter")
        subprocess.run([os.path.join(TOOLS, "tavo-init"), cls.starter, "--fit", "--tavo", TAVO],
                       check=True, capture_output=True)
        cls.survey = os.path.join(cls.tmp, "survey")
        shutil.copytree(os.path.join(SOURCE, "examples", "fit-synoptic"), cls.survey)
        cls.steady = os.path.join(cls.tmp, "steady")
        shutil.copytree(os.path.join(SOURCE, "tests", "cases", "solver-steady"), cls.steady)
        cls.sorbing = os.path.join(cls.tmp, "sorbing")
        shutil.copytree(os.path.join(SOURCE, "tests", "cases", "solver-sorbing"), cls.sorbing)
        for d, program in ((cls.starter, TAVO), (os.path.join(cls.starter, "fit"), TAVOFIT),
                           (cls.survey, TAVOFIT), (cls.steady, TAVO), (cls.sorbing, TAVO)):
            subprocess.run([program], cwd=d, check=True, capture_output=True)
        cls.plot = tool("tavo-plot")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_every_kind_in_every_format(self):
        kinds = {
            self.starter: ["tracer"],
            os.path.join(self.starter, "fit"): ["tracer", "tracer-fit-reach1", "tracer-fit-reach2"],
            self.survey: ["nitrate", "nitrate-fit-reach1", "nitrate-fit-reach2", "nitrate-fit-reach3",
                          "nitrate-fit"],
            self.steady: ["conc"],
            self.sorbing: ["s1", "s2", "s3", "s1", "s2", "s3"],
        }
        for fmt in MAGIC:
            for d, stems in kinds.items():
                with self.subTest(study=os.path.basename(d), format=fmt):
                    out = os.path.join(self.tmp, "figures-" + fmt, os.path.basename(d))
                    done = subprocess.run([os.path.join(TOOLS, "tavo-plot"), d, "--format", fmt, "--out", out],
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    paths = done.stdout.split()
                    self.assertEqual([os.path.basename(p).rsplit(".", 1)[0] for p in paths], stems)
                    for path in paths:
                        self.assertTrue(path.endswith("." + fmt))
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(len(MAGIC[fmt])), MAGIC[fmt], path)

    def test_breakthrough_curves_say_where_and_when(self):
        plt = self.plot.pyplot()
        run = tavo_output.Run(self.starter)
        output = run.outputs[0]
        fig = self.plot.draw(plt, run, output, tavo_output.read_table(output), "m", "mg/L", [(0.25, 0.75)])
        ax = fig.axes[0]
        self.assertEqual(ax.get_title(), "Tracer injection, two reaches with transient storage\n"
                                         "tracer.out: breakthrough curves")
        legend = [t.get_text() for t in ax.get_legend().get_texts()]
        self.assertEqual(legend[:2], ["site 1, 550 m", "site 2, 1350 m"])
        self.assertIn("injection", legend)
        spans = [(min(v[0] for v in p.get_xy()), max(v[0] for v in p.get_xy())) for p in ax.patches]
        self.assertEqual(spans, [(0.25, 0.75)])
        plt.close(fig)

    def test_a_fit_figure_gives_the_estimates_and_the_residual_unit(self):
        plt = self.plot.pyplot()
        fit = os.path.join(self.starter, "fit")
        out = os.path.join(self.tmp, "fit-figures")
        os.makedirs(out)
        saved = []
        real_close = plt.close
        plt.close = lambda fig: saved.append(fig)  # keep the figures to look into
        try:
            run = tavo_output.Run(fit)
            output = run.outputs[0]
            self.plot.draw_fits(plt, run, output, tavo_output.read_table(output), ("m", "mg/L"), out, "png",
                                [(0.25, 0.75)])
        finally:
            plt.close = real_close
        saved = [f for f in saved if hasattr(f, "axes")]
        self.assertEqual(len(saved), 2, saved)
        top, bottom = saved[0].axes
        self.assertEqual(bottom.get_ylabel(), "observed - simulated\n[mg/L]")
        text = "\n".join(t.get_text() for t in top.texts)
        self.assertIn("estimate (95 % limits)", text)
        estimates = tavo_output.read_estimates(run)[1]
        self.assertEqual([index for index, *_ in estimates], [1, 3, 4])
        for index, value, lower, upper in estimates:
            self.assertLess(lower, value)
            self.assertLess(value, upper)
        self.assertIn("dispersion %.4g (%.4g to %.4g) m^2/s" % estimates[0][1:], text)
        self.assertIn("reach 1, at site 1, 550 m", top.get_title())
        for fig in saved:
            real_close(fig)


if __name__ == "__main__":
    unittest.main()
