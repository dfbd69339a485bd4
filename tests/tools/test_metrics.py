"""tavo-table --metrics: the numbers of a breakthrough curve against the
analytic temporal moments of advection and dispersion, and the observed
beside the simulated curve of each fitted site.

A rectangular pulse of concentration C0 from t0 to t0 + T at the head of a
stream without storage exchange, velocity u, dispersion D: at distance x the
curve's cumulants are those of the pulse plus those of the semi-infinite
stream's response to a concentration at its head (transfer function
exp(x (u - sqrt(u^2 + 4 D s)) / (2 D))):
  centroid   t0 + T/2 + x/u
  variance   T^2/12 + 2 D x / u^3
  third      12 D^2 x / u^5
and the mass carried past x is Q C0 T.

Needs TAVO_BIN and TAVOFIT_BIN (the programs); ctest sets them."""
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
TAVO = os.path.abspath(os.environ.get("TAVO_BIN", os.path.join(SOURCE, "build", "tavo")))
TAVOFIT = os.path.abspath(os.environ.get("TAVOFIT_BIN", os.path.join(SOURCE, "build", "tavofit")))
TABLE = os.path.join(TOOLS, "tavo-table")

U, D, X, Q, C0, T0, T = 0.5, 2.0, 1000.0, 0.5, 10.0, 0.1, 0.1  # m/s, m^2/s, m, m^3/s, mg/L, hr, hr
PARAMS = """Rectangular pulse, advection and dispersion only
    1
0.0005
0.0005
0.0
1.6
0.0
0.0
    1
 2000       2000.0          2.0          0.1          0.0
    1    0    0
    1    1
      1000.0
    3    1
0.0          0.0
0.1          10.0
0.2          0.0
"""
FLOW = "0.0\n0.5\n0.0          0.0          1.0          0.0\n"


def metrics(directory, *options):
    done = subprocess.run([TABLE, "--metrics", directory] + list(options), capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    with open(done.stdout.split()[0]) as f:
        return list(csv.DictReader(f))


class Analytic(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-metrics-")
        for name, text in (("control.inp", "# units: m mg/L\nparams.inp\nflow.inp\npulse.out\n"),
                           ("params.inp", PARAMS), ("flow.inp", FLOW)):
            with open(os.path.join(self.tmp, name), "w") as f:
                f.write(text)
        done = subprocess.run([TAVO], cwd=self.tmp, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_moments_of_a_pulse_within_one_percent(self):
        rows = metrics(self.tmp)
        self.assertEqual(len(rows), 1)
        row = rows[0]
        t, u3 = T * 3600.0, U ** 3
        variance = T ** 2 / 12.0 + 2.0 * D * X / u3 / 3600.0 ** 2
        third = 12.0 * D ** 2 * X / U ** 5 / 3600.0 ** 3
        want = {
            "centroid [hr]": T0 + T / 2.0 + X / U / 3600.0,
            "variance [hr^2]": variance,
            "skewness": third / variance ** 1.5,
            "mass recovered [mg/L m^3]": Q * C0 * t,
            "flow [m^3/s]": Q,
        }
        for name, value in want.items():
            with self.subTest(name=name):
                self.assertLess(abs(float(row[name]) - value), 0.01 * abs(value), "%s: %s" % (name, row[name]))
        self.assertEqual(row["distance [m]"], "1000")
        self.assertEqual(float(row["background [mg/L]"]), 0.0)
        # the threshold is a tenth of the peak's rise, reached before the peak
        self.assertAlmostEqual(float(row["threshold [mg/L]"]), 0.1 * float(row["peak [mg/L]"]), places=5)
        self.assertLess(float(row["arrival [hr]"]), float(row["peak time [hr]"]))
        later = metrics(self.tmp, "--threshold", "0.5")[0]
        self.assertGreater(float(later["arrival [hr]"]), float(row["arrival [hr]"]))

    def test_a_steady_state_run_is_refused(self):
        with open(os.path.join(self.tmp, "params.inp"), "w") as f:
            f.write(PARAMS.replace("0.0005\n0.0005\n", "0.0005\n0.0\n"))
        subprocess.run([TAVO], cwd=self.tmp, capture_output=True)
        done = subprocess.run([TABLE, "--metrics", self.tmp], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("steady-state run", done.stderr)


class Fit(unittest.TestCase):
    def test_observed_beside_simulated_at_each_fitted_site(self):
        tmp = tempfile.mkdtemp(prefix="tavo-metrics-")
        try:
            study = os.path.join(tmp, "fit")
            shutil.copytree(os.path.join(SOURCE, "examples", "fit-breakthrough"), study)
            done = subprocess.run([TAVOFIT], cwd=study, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            rows = metrics(study)
            self.assertEqual([r["curve"] for r in rows if r["zone"] == "storage"], ["simulated"] * 2)
            rows = [r for r in rows if r["zone"] == "channel"]
            self.assertEqual([(r["location"], r["zone"], r["curve"]) for r in rows],
                             [("1", "channel", "simulated"), ("1", "channel", "observed"),
                              ("2", "channel", "simulated"), ("2", "channel", "observed")])
            for sim, obs in (rows[0:2], rows[2:4]):
                # a good fit: the same curve, seen at the sampling times
                for name in ("centroid [hr]", "mass recovered [mg/L m^3]"):
                    a, b = float(sim[name]), float(obs[name])
                    self.assertLess(abs(a - b), 0.05 * abs(a), name)
                self.assertTrue(math.isfinite(float(obs["skewness"])))
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main()
