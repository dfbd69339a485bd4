"""Reading the files of a tavo run: its output files and what echo.out and
control.inp tell about them.

Output files hold numbers only, each in 14 columns, 70 to a line; a record
of more than 70 values goes on over further lines. Values are written the
way Fortran's 1PE14.6 writes them, which a general-purpose number reader
gets wrong in three cases:

- an exponent of three digits has no letter: "  6.121598-140" is 6.121598e-140
  and " -1.234567+105" is -1.234567e105;
- a value that does not fit its field is a row of asterisks (no number);
- infinities and NaN are written "Infinity", "-Infinity", "Inf", "NaN".

Every reader here fails with ReadError, naming the file, the line and the
text, rather than return a wrong number.
"""
import math
import os
import re

FIELD_WIDTH = 14
VALUES_PER_LINE = 70

_NUMBER = re.compile(
    r"""^(?P<mantissa>[+-]?(?:\d+\.?\d*|\.\d+))
        (?:[EeDdQq](?P<exp>[+-]?\d+)|(?P<bare>[+-]\d+))?$""",
    re.VERBOSE,
)
_SPECIAL = {
    "infinity": math.inf, "+infinity": math.inf, "inf": math.inf, "+inf": math.inf,
    "-infinity": -math.inf, "-inf": -math.inf, "nan": math.nan,
}


class ReadError(Exception):
    """A file that is not what it should be; str() is the whole message."""


def parse_number(text):
    """The value of one fixed-column number field.

    Returns a float, or None for a field of asterisks (a value that did not
    fit). Raises ValueError for anything else that is not a number."""
    s = text.strip()
    if s and set(s) == {"*"}:
        return None
    special = _SPECIAL.get(s.lower())
    if special is not None:
        return special
    m = _NUMBER.match(s)
    if not m:
        raise ValueError("not a number: %r" % text)
    exponent = m.group("exp") or m.group("bare") or "0"
    return float(m.group("mantissa") + "e" + exponent)


def record_lines(values_per_record):
    """Values on each line of one record: full lines of 70, then the rest."""
    full, rest = divmod(values_per_record, VALUES_PER_LINE)
    return [VALUES_PER_LINE] * full + ([rest] if rest else [])


def read_records(path, values_per_record):
    """The records of an output file, each a list of floats (None for a
    field of asterisks). Raises ReadError when the file is not laid out as
    an output file with this many values per record."""
    layout = record_lines(values_per_record)
    records, current, line_in_record = [], [], 0
    with open(path, "r", encoding="latin-1", newline="") as f:
        for lineno, line in enumerate(f, 1):
            text = line[:-1] if line.endswith("\n") else line
            if text.endswith("\r"):
                text = text[:-1]
            where = "%s, line %d" % (path, lineno)
            if not text or len(text) % FIELD_WIDTH:
                raise ReadError(
                    "%s: is not a line of an output file (numbers of %d columns each, "
                    "the line holds %d characters): %r" % (where, FIELD_WIDTH, len(text), text[:60]))
            count = len(text) // FIELD_WIDTH
            expected = layout[line_in_record]
            if count != expected:
                raise ReadError(
                    "%s: holds %d values where a record of %d values puts %d: the file does not "
                    "belong to the run described by echo.out, or is not an output file"
                    % (where, count, values_per_record, expected))
            for k in range(count):
                field = text[k * FIELD_WIDTH:(k + 1) * FIELD_WIDTH]
                try:
                    current.append(parse_number(field))
                except ValueError:
                    raise ReadError("%s, columns %d-%d: %r is not a number"
                                    % (where, k * FIELD_WIDTH + 1, (k + 1) * FIELD_WIDTH, field)) from None
            line_in_record += 1
            if len(current) == values_per_record:
                records.append(current)
                current, line_in_record = [], 0
    if current:
        raise ReadError("%s: ends inside a record (%d of %d values)"
                        % (path, len(current), values_per_record))
    if not records:
        raise ReadError("%s: is empty" % path)
    return records


class OutputFile:
    """One output file of a run and how to read it."""

    def __init__(self, path, solute, sorbed, columns):
        self.path = path          # as found in the run directory
        self.solute = solute      # 1, 2, 3
        self.sorbed = sorbed      # True for a sorbed-concentration file
        self.columns = columns    # [(zone, location index or None)], after the first column

    @property
    def values_per_record(self):
        return 1 + len(self.columns)

    def records(self):
        return read_records(self.path, self.values_per_record)


class Run:
    """What echo.out and control.inp of a run directory say about its output."""

    def __init__(self, directory):
        self.directory = directory
        echo_path = os.path.join(directory, "echo.out")
        if not os.path.isdir(directory):
            raise ReadError("%s: is not a directory (give the directory of a tavo run)" % directory)
        if not os.path.isfile(echo_path):
            raise ReadError("%s: holds no echo.out; run tavo there first" % directory)
        with open(echo_path, encoding="latin-1") as f:
            echo = f.read().splitlines()
        self._read_echo(echo_path, echo)
        self.outputs = self._output_files()

    def _read_echo(self, path, lines):
        if not any("TAVO SOLUTE TRANSPORT MODEL" in line for line in lines[:6]):
            raise ReadError("%s: is not the echo file of a tavo run" % path)
        self.fit = any("W/ PARAMETER ESTIMATION" in line for line in lines[:6])
        for k, line in enumerate(lines):
            if line.startswith("  Error"):
                said = line.strip()
                if said == "Error:":  # the message goes on after an empty line
                    said += " " + next((l.strip() for l in lines[k + 1:] if l.strip()), "")
                raise ReadError("%s: the run stopped with an error (%s); it wrote no results to read"
                                % (path, said))

        def value_after(prefix):
            for line in lines:
                if line.startswith(prefix):
                    return line.split(":", 1)[1].strip()
            raise ReadError("%s: has no line %r; the run did not get that far" % (path, prefix.strip()))

        self.title = ""
        for k, line in enumerate(lines):
            if line.strip() == "Input Data" and k + 3 < len(lines):
                self.title = lines[k + 3].strip()
                break
        self.prtopt = int(value_after("          Print Option"))
        self.steady = value_after("          Simulation Type") == "Steady-State"
        self.nsolute = int(value_after("          Number of Solutes:"))
        self.isorb = int(value_after("          Sorption Option  :"))
        self.locations = self._print_locations(path, lines)
        if not any(line.strip() == "Output Files for Solutes" for line in lines):
            raise ReadError("%s: lists no output files; the run stopped before writing them" % path)

    @staticmethod
    def _print_locations(path, lines):
        """Effective print locations from the "Printing Information" table."""
        for k, line in enumerate(lines):
            if line.strip() == "Printing Information":
                rows = lines[k + 6:]
                locations = []
                for row in rows:
                    if not row.strip():
                        break
                    try:
                        locations.append(parse_number(row[28:40]))
                    except ValueError:
                        raise ReadError("%s: unreadable print location %r" % (path, row)) from None
                return locations
        raise ReadError("%s: has no table of print locations" % path)

    def _control_names(self):
        path = os.path.join(self.directory, "control.inp")
        if not os.path.isfile(path):
            raise ReadError("%s: holds no control.inp" % self.directory)
        names = []
        with open(path, encoding="latin-1", newline="") as f:
            for line in f:
                line = line.rstrip("\n").rstrip("\r")
                if line.startswith("#"):
                    continue
                names.append(line[:40].rstrip(" "))
        return path, names

    def _output_files(self):
        path, names = self._control_names()
        first = 6 if self.fit else 2  # the input file names come first
        wanted = self.nsolute * (2 if self.isorb == 1 else 1)
        if len(names) < first + wanted:
            raise ReadError("%s: names %d files; the run needs %d" % (path, len(names), first + wanted))
        nprint = len(self.locations)
        if self.steady:
            solute_cols = [("channel", None)] + ([("storage", None)] if self.prtopt == 2 else [])
            sorbed_cols = [("sorbed", None)]
        else:
            solute_cols = [("channel", g) for g in range(nprint)]
            if self.prtopt == 2:
                solute_cols += [("storage", g) for g in range(nprint)]
            sorbed_cols = [("sorbed", g) for g in range(nprint)]
        files = []
        for j in range(1, self.nsolute + 1):
            files.append(OutputFile(self._path(names[first + j - 1]), j, False, solute_cols))
        if self.isorb == 1:
            for j in range(1, self.nsolute + 1):
                files.append(OutputFile(self._path(names[first + self.nsolute + j - 1]), j, True,
                                        sorbed_cols))
        return files

    def _path(self, name):
        path = os.path.join(self.directory, name)
        if not os.path.isfile(path):
            raise ReadError("%s: is named in control.inp but does not exist" % path)
        return path

    def location_label(self, g, length_unit):
        x = self.locations[g]
        return "location %d" % (g + 1) if x is None else "%s %s" % (format_location(x), length_unit)


def read_observations(run):
    """tavofit: the blocks of the observed data file (control.inp's third
    name), one list of (time or distance, concentration) per reach read, in
    reach order; empty lists for reaches without observations."""
    if not run.fit:
        raise ReadError("%s: is not a tavofit run; it has no observations" % run.directory)
    _, names = run._control_names()
    path = run._path(names[2])
    with open(os.path.join(run.directory, "echo.out"), encoding="latin-1") as f:
        reaches = sum(1 for line in f if "Observed Concentration Data, Reach #" in line)
    with open(path, encoding="latin-1", newline="") as f:
        lines = [l.rstrip("\n").rstrip("\r") for l in f if not l.startswith("#")]

    def field(text, where):
        text = text.replace(" ", "").replace("D", "E").replace("d", "e")
        try:
            return float(text) if text else 0.0
        except ValueError:
            raise ReadError("%s: %s: unreadable value %r" % (path, where, text)) from None

    blocks, k = [], 0
    for r in range(1, reaches + 1):
        if k >= len(lines):
            raise ReadError("%s: ends before the block of reach %d" % (path, r))
        n = int(field(lines[k][:5], "count of reach %d" % r))
        k += 1
        block = []
        for i in range(max(n, 0)):
            if k >= len(lines):
                raise ReadError("%s: ends inside the block of reach %d" % (path, r))
            where = "observation %d of reach %d" % (i + 1, r)
            block.append((field(lines[k][:15], where), field(lines[k][15:30], where)))
            k += 1
        blocks.append(block)
    return blocks


def format_location(x):
    """A distance as the echo gives it to three decimals, without trailing zeros."""
    text = "%.3f" % x
    return text.rstrip("0").rstrip(".") if "." in text else text


def read_table(output):
    """An output file's records, checked: the first column (time or
    distance) must ascend, as it does in every file a run writes."""
    records = output.records()
    for k in range(1, len(records)):
        a, b = records[k - 1][0], records[k][0]
        if a is None or b is None or not b >= a:
            raise ReadError("%s: record %d: the first column does not ascend (%r after %r): "
                            "not an output file of this run" % (output.path, k + 1, b, a))
    return records


_ESTIMATE_ROW = re.compile(r"^\s*(\d+)\s+NO\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$")


def read_estimates(run):
    """tavofit: the estimates of each fit with their 95 percent limits, from
    the table of the engine report (control.inp's sixth name), by reach:
    {reach: [(parameter index 1..10, estimate, lower, upper)]}. A fit whose
    report leaves the table out (NPRT) or has none (the engine refused the
    arguments) is missing."""
    if not run.fit:
        raise ReadError("%s: is not a tavofit run; it has no estimates" % run.directory)
    _, names = run._control_names()
    path = run._path(names[5])
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    found, reach, table = {}, None, False
    for lineno, line in enumerate(lines, 1):
        if "STARPAC output for Reach #" in line:
            reach, table = int(line.split("#")[1]), False
        elif line.startswith(" INDEX  FIXED   PARAMETER        SD OF PAR"):
            table = reach is not None
            if table:
                found[reach] = []
        elif table:
            m = _ESTIMATE_ROW.match(line)
            if m:
                try:
                    found[reach].append((int(m.group(1)), parse_number(m.group(2)),
                                         parse_number(m.group(5)), parse_number(m.group(6))))
                except ValueError:
                    raise ReadError("%s, line %d: unreadable estimate %r" % (path, lineno, line)) from None
            elif line.strip() and "YES" not in line:
                table = False
    return found
