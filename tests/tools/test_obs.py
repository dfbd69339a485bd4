"""tavo-obs: the observed data file of every fit example and stored case goes
to CSV and back with the same values, record for record; a CSV of field data
(times in minutes, sites by distance, rows in any order) becomes the file a
fit reads; rows that cannot be placed are refused with their row numbers.

Needs TAVOFIT_BIN (the program); ctest sets it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, TOOLS)
import tavo_study  # noqa: E402

OBS = os.path.join(TOOLS, "tavo-obs")
TAVOFIT = os.path.abspath(os.environ.get("TAVOFIT_BIN", os.path.join(SOURCE, "build", "tavofit")))
CASES = os.path.join(SOURCE, "tests", "cases")
EXAMPLES = os.path.join(SOURCE, "examples")
# A data file that ends inside a block stops tavo-obs as it stops tavofit (or
# tavofit refuses a count before it gets there).
STOPS_TAVOFIT = ("Error: Unexpected end of input file.", "Error: The number of observations exceeds")


def stops_tavofit(study):
    path = os.path.join(study, "expected", "console")
    if not os.path.isfile(path):
        return False
    with open(path) as f:
        said = f.read()
    return any(s in said for s in STOPS_TAVOFIT)


def fit_studies():
    out = []
    for top in (EXAMPLES, CASES):
        for name in sorted(os.listdir(top)):
            d = os.path.join(top, name)
            if name.startswith("fit-") and os.path.isfile(os.path.join(d, "control.inp")):
                names = tavo_study.control_names(d)[1]
                if len(names) >= 3 and os.path.isfile(os.path.join(d, names[2])):
                    out.append((name, d, os.path.join(d, names[2])))
    return out


def obs(*args):
    return subprocess.run([OBS] + list(args), capture_output=True, text=True)


def records(study_dir, path):
    """The count and observation records of a data file, as values."""
    study = tavo_study.Study(study_dir, fit=True)
    f = tavo_study.Lines(path)
    out = []
    for r in range(len(study.reaches)):
        n = f.field("count", f.next("count"), 1, 5, "I")
        out.append(n)
        for _ in range(n):
            line = f.next("observation")
            out.append((f.field("x", line, 1, 15, "F"), f.field("y", line, 16, 15, "F")))
    return out


class RoundTrip(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-obs-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_every_fit_data_file_goes_to_csv_and_back(self):
        studies = fit_studies()
        self.assertGreaterEqual(len(studies), 15)
        for name, study, data in studies:
            with self.subTest(study=name):
                to_csv = obs("--to-csv", data, "--study", study)
                if to_csv.returncode != 0 and stops_tavofit(study):
                    self.assertIn(os.path.basename(data), to_csv.stderr)
                    self.assertIn("ends where", to_csv.stderr)
                    continue
                self.assertEqual(to_csv.returncode, 0, to_csv.stderr)
                csv_path = os.path.join(self.tmp, name + ".csv")
                with open(csv_path, "w") as f:
                    f.write(to_csv.stdout)
                back = obs(csv_path, "--study", study)
                self.assertEqual(back.returncode, 0, back.stderr)
                again = os.path.join(self.tmp, name + ".inp")
                with open(again, "w") as f:
                    f.write(back.stdout)
                before, after = records(study, data), records(study, again)
                if name == "fit-times-out-of-order":
                    # the file a fit needs is sorted; the values stay
                    self.assertEqual(sorted(map(str, before)), sorted(map(str, after)))
                else:
                    self.assertEqual(before, after)
                for line in back.stdout.splitlines():
                    if not line.startswith("#") and len(line) > 5:
                        self.assertIn(".", line[:15], line)
                        self.assertIn(".", line[15:30], line)

    def test_a_converted_file_fits_as_the_original(self):
        study = os.path.join(self.tmp, "fit")
        shutil.copytree(os.path.join(CASES, "fit-dynamic-two-reaches"), study)
        done = obs("--to-csv", os.path.join(study, "data.inp"), "--study", study)
        with open(os.path.join(self.tmp, "data.csv"), "w") as f:
            f.write(done.stdout)
        done = obs(os.path.join(self.tmp, "data.csv"), "--study", study)
        with open(os.path.join(study, "data.inp"), "w") as f:
            f.write(done.stdout)
        run = subprocess.run([TAVOFIT], cwd=study, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        with open(os.path.join(study, "estimates.out")) as a, \
                open(os.path.join(study, "expected", "estimates.out")) as b:
            self.assertEqual(a.read(), b.read())


class FieldData(unittest.TestCase):
    """A CSV as a field study has it, against examples/fit-breakthrough
    (dynamic; sites at 650 and 1450 m in reaches 1 and 2) and
    examples/fit-synoptic (steady state; reaches end at 1000, 2000, 3000 m)."""

    dynamic = os.path.join(EXAMPLES, "fit-breakthrough")
    steady = os.path.join(EXAMPLES, "fit-synoptic")

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavo-obs-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def convert(self, text, study, *options):
        path = os.path.join(self.tmp, "field.csv")
        with open(path, "w") as f:
            f.write(text)
        return obs(path, "--study", study, *options)

    def test_minutes_by_distance_in_any_order(self):
        done = self.convert("Site distance (m),Time [min],Conc [mg/L],note\n"
                            "1450,30,5.5,late\n"
                            "650,12,4.9,\n"
                            "650,6,4.8,first\n"
                            "650,40.8,5.0,\n"
                            "\n"
                            "1450,24,5.1,\n", self.dynamic, "--time-unit", "min")
        self.assertEqual(done.returncode, 0, done.stderr)
        data = [l for l in done.stdout.splitlines() if not l.startswith("#")]
        # 40.8 / 60 is 0.6799999999999999 in binary: written as the 0.68 it was
        self.assertEqual(data, ["    3",
                                "            0.1            4.8",
                                "            0.2            4.9",
                                "           0.68            5.0",
                                "    2",
                                "            0.4            5.1",
                                "            0.5            5.5"])

    def test_a_survey_by_distance_goes_to_the_reach_that_holds_it(self):
        done = self.convert("distance,concentration\n2500,1.5\n1000,1.8\n60,2.0\n1000.5,1.7\n",
                            self.steady)
        self.assertEqual(done.returncode, 0, done.stderr)
        data = [l for l in done.stdout.splitlines() if not l.startswith("#")]
        self.assertEqual(data, ["    2", "           60.0            2.0", "         1000.0            1.8",
                                "    1", "         1000.5            1.7",
                                "    1", "         2500.0            1.5"])

    def test_reaches_without_rows_get_a_count_of_zero(self):
        done = self.convert("reach,time,concentration\n2,0.2,1.0\n", self.dynamic)
        self.assertEqual(done.returncode, 0, done.stderr)
        data = [l for l in done.stdout.splitlines() if not l.startswith("#")]
        self.assertEqual(data, ["    0", "    1", "            0.2            1.0"])

    def test_rows_that_cannot_be_placed_are_refused_by_row(self):
        cases = [
            (self.dynamic, "distance,time,concentration\n650,0.1,1\n650,0.2,x\n", "row 3: the concentration 'x'"),
            (self.dynamic, "distance,time,concentration\n650,0.1,1\n5000,0.2,1\n", "row 3: the distance 5000 m lies outside"),
            (self.dynamic, "reach,time,concentration\n3,0.1,1\n", "row 2: reach 3 is not a reach"),
            (self.dynamic, "reach,time,concentration\n1.5,0.1,1\n", "row 2: reach 1.5 is not"),
            (self.dynamic, "distance,time,concentration\n650,0.1,1\n600,0.2,1\n", "row 3: a second site"),
            (self.dynamic, "distance,time,concentration\n600,0.1,1\n", "row 2: the site at 600 m"),
            (self.dynamic, "reach,time,concentration\n1,,1\n", "row 2: has no time"),
            (self.dynamic, "reach,distance,time,concentration\n,,0.1,1\n", "row 2: has neither"),
            (self.dynamic, "reach,time,concentration\n1,0.1,inf\n", "row 2: the concentration 'inf' is not a finite"),
            (self.steady, "reach,concentration\n1,1\n", "needs the distance of each observation"),
            (self.dynamic, "distance,concentration\n650,1\n", "needs the time of each observation"),
        ]
        for study, text, said in cases:
            with self.subTest(said=said):
                done = self.convert(text, study)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, "")
                self.assertIn("field.csv", done.stderr)
                self.assertIn(said, done.stderr)

    def test_named_columns(self):
        done = self.convert("Ort,Zeit,Wert\n650,0.1,1.0\n", self.dynamic, "--distance-column", "Ort",
                            "--time-column", "Zeit", "--concentration-column", "wert")
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.convert("Ort,Zeit,Wert\n650,0.1,1.0\n", self.dynamic, "--time-column", "Uhr")
        self.assertIn("no column 'Uhr'", done.stderr)


if __name__ == "__main__":
    unittest.main()
