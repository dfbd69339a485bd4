"""Reading the input files of a study: control.inp, what the parameter file
says about the stream (reaches, print locations, boundary conditions) and
the steady flow file, as far as the tools need them.

The files are read as the programs read them: a line whose first character
is "#" is skipped, fields stand in fixed columns, a blank field is 0, and a
real field written without a decimal point takes its implied decimals
(docs/input-files.md). Every reader fails with tavo_output.ReadError naming
the file, the line and the text.

A comment line of control.inp of the form "# units: m mg/L" records the
study's length and concentration units; the tools put them on their axes and
headers unless an option names others."""
import os
import re

from tavo_output import ReadError

UNITS_LINE = re.compile(r"^#\s*units\s*:\s*(?P<length>\S+)\s+(?P<conc>\S+)\s*$", re.IGNORECASE)
DEFAULT_UNITS = ("L", "mass/L^3")


class Lines:
    """The records of one input file (comment lines skipped), read in turn."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding="latin-1", newline="") as f:
                raw = [l.rstrip("\n").rstrip("\r") for l in f]
        except OSError as e:
            raise ReadError("%s: cannot be read (%s)" % (path, e.strerror)) from None
        self.records = [(n, l) for n, l in enumerate(raw, 1) if not l.startswith("#")]
        self.k = 0

    def next(self, what):
        if self.k >= len(self.records):
            raise ReadError("%s: ends where %s is expected" % (self.path, what))
        self.k += 1
        return self.records[self.k - 1]

    def field(self, what, line, first, width, kind, decimals=0):
        """The field of columns first..first+width-1 of `line` (a record
        returned by next) as an int (kind "I") or float (kind "F")."""
        number, text = line
        raw = text[first - 1:first - 1 + width]
        try:
            return read_field(raw, kind, decimals)
        except ValueError:
            raise ReadError("%s, line %d, columns %d-%d: %s: %r is not a number"
                            % (self.path, number, first, first + width - 1, what, raw)) from None


def read_field(raw, kind, decimals=0):
    """A fixed-column field as the programs read it: blanks ignored, blank
    is 0, E or D exponents, `decimals` implied decimals when the number has
    no decimal point."""
    s = raw.replace(" ", "")
    if not s:
        return 0 if kind == "I" else 0.0
    if kind == "I":
        if not re.fullmatch(r"[+-]?\d+", s):
            raise ValueError(raw)
        return int(s)
    m = re.fullmatch(r"([+-]?)(\d*)(\.?)(\d*)(?:[EeDd]([+-]?\d+)|([+-]\d+))?", s)
    if not m or not (m.group(2) or m.group(4)):
        raise ValueError(raw)
    sign, whole, point, frac = m.group(1, 2, 3, 4)
    exp = m.group(5) or m.group(6) or "0"
    if point:
        return float("%s%s.%se%s" % (sign, whole or "0", frac or "0", exp))
    return float("%s%se%d" % (sign, whole, int(exp) - decimals))


def control_names(directory):
    """The file names of control.inp (columns 1-40, comments skipped) and the
    units of its units line, if any: (path, names, (length, conc) or None)."""
    path = os.path.join(directory, "control.inp")
    if not os.path.isfile(path):
        raise ReadError("%s: holds no control.inp" % directory)
    names, units = [], None
    with open(path, encoding="latin-1", newline="") as f:
        for line in f:
            line = line.rstrip("\n").rstrip("\r")
            if line.startswith("#"):
                m = UNITS_LINE.match(line)
                if m and units is None:
                    units = (m.group("length"), m.group("conc"))
                continue
            names.append(line[:40].rstrip(" "))
    return path, names, units


def units(directory, length_unit=None, conc_unit=None):
    """The units to print: those given (options), else the study's units
    line, else the generic names."""
    try:
        found = control_names(directory)[2]
    except ReadError:
        found = None
    found = found or DEFAULT_UNITS
    return (length_unit or found[0], conc_unit or found[1])


class Study:
    """The stream of a study as its parameter file describes it."""

    def __init__(self, directory, fit):
        """`fit`: whether control.inp is tavofit's (six files before the
        output files: parameter, flow, observed data, settings, estimates,
        report) rather than tavo's."""
        self.directory = directory
        path, names, self.units = control_names(directory)
        if len(names) < (6 if fit else 2):
            raise ReadError("%s: names %d files; a %s study names at least %d"
                            % (path, len(names), "tavofit" if fit else "tavo", 6 if fit else 2))
        self.fit = fit
        self.names = names
        self.params_path = os.path.join(directory, names[0])
        self.flow_path = os.path.join(directory, names[1])
        self.data_path = os.path.join(directory, names[2]) if fit else None
        self._read_params(Lines(self.params_path))

    def _read_params(self, f):
        f.next("the title")
        self.title = f.records[f.k - 1][1][:80].strip()
        f.next("the print option")
        f.next("the print interval")
        line = f.next("the time step")
        self.tstep = f.field("time step", line, 1, 13, "F", 5)
        self.tstart = f.field("start time", f.next("the start time"), 1, 13, "F", 5)
        self.tend = f.field("end time", f.next("the end time"), 1, 13, "F", 5)
        self.xstart = f.field("upstream distance", f.next("the upstream distance"), 1, 13, "F", 5)
        f.next("the downstream boundary value")
        nreach = f.field("number of reaches", f.next("the number of reaches"), 1, 5, "I")
        self.reaches = []  # (segments, length)
        for r in range(1, nreach + 1):
            line = f.next("the record of reach %d" % r)
            self.reaches.append((f.field("segments", line, 1, 5, "I"),
                                 f.field("reach length", line, 6, 13, "F", 0)))
        line = f.next("the solutes record")
        self.nsolute = f.field("number of solutes", line, 1, 5, "I")
        decay = f.field("decay option", line, 6, 5, "I")
        sorption = f.field("sorption option", line, 11, 5, "I")
        for _ in range((decay == 1) * self.nsolute * nreach + (sorption == 1) * self.nsolute * nreach):
            f.next("a record of the decay or sorption block")
        line = f.next("the print locations record")
        nprint = f.field("number of print locations", line, 1, 5, "I")
        self.locations = [f.field("print location", f.next("print location %d" % (g + 1)), 1, 13, "F", 2)
                          for g in range(max(nprint, 0))]
        line = f.next("the boundary conditions record")
        nbound = f.field("number of boundary conditions", line, 1, 5, "I")
        self.boundary_option = f.field("boundary option", line, 6, 5, "I")
        self.boundary = []  # (begin time, [value of each solute])
        for k in range(max(nbound, 0)):
            line = f.next("boundary condition %d" % (k + 1))
            self.boundary.append((f.field("begin time", line, 1, 13, "F", 5),
                                  [f.field("boundary value", line, 14 + 13 * j, 13, "F", 5) for j in range(3)]))

    @property
    def steady(self):
        return self.tstep < 1e-10

    def reach_ends(self):
        """The distance at the lower end of each reach."""
        ends, x = [], self.xstart
        for _, length in self.reaches:
            x += length
            ends.append(x)
        return ends

    def reach_of(self, x):
        """The reach (1-based) whose stretch holds distance x (a distance on
        the boundary of two reaches belongs to the upper one), or None."""
        if x < self.xstart:
            return None
        for r, end in enumerate(self.reach_ends(), 1):
            if x <= end:
                return r
        return None

    def steady_flow(self):
        """Steady flow at each distance: a function x -> Q [L^3/s], or None
        for unsteady flow."""
        f = Lines(self.flow_path)
        if f.field("flow interval", f.next("the flow interval"), 1, 13, "F", 5) != 0.0:
            return None
        qstart = f.field("upstream flow", f.next("the upstream flow"), 1, 13, "F", 5)
        lateral = []
        for r in range(1, len(self.reaches) + 1):
            line = f.next("the flow record of reach %d" % r)
            lateral.append(f.field("lateral inflow", line, 1, 13, "F", 5)
                           - f.field("lateral outflow", line, 14, 13, "F", 5))
        starts = [self.xstart] + self.reach_ends()[:-1]

        def flow(x):
            q = qstart
            for (_, length), start, net in zip(self.reaches, starts, lateral):
                q += net * max(0.0, min(x, start + length) - start)
            return q
        return flow

    def injection_windows(self, solute=1):
        """The spans of time [hr] in which the upstream boundary raises the
        solute (1 to 3) above its first value: [(begin, end)], end None for
        a span that lasts to the end of the run."""
        if not self.boundary:
            return []
        base = self.boundary[0][1][solute - 1]
        windows, begin = [], None
        for t, values in self.boundary[1:]:
            above = values[solute - 1] > base
            if above and begin is None:
                begin = t
            elif not above and begin is not None:
                windows.append((begin, t))
                begin = None
        if begin is not None:
            windows.append((begin, None))
        return windows


def data_field(v):
    """A value for a 15-column field read without implied decimals: the
    shortest text that reads back as the same number, with a decimal point
    and at most 14 characters (else the most significant digits that fit:
    0.6799999999999999 of a conversion from minutes becomes 0.68)."""
    text = repr(float(v))
    digits = 16
    while len(text) > 14 and digits > 1:
        digits -= 1
        text = "%.*g" % (digits, v)
    text = text.upper()
    mantissa, e, exponent = text.partition("E")
    if "." not in mantissa and "INF" not in mantissa and "NAN" not in mantissa:
        mantissa += ".0"
    return mantissa + e + exponent


def write_observed(out, study, blocks, source):
    """The observed data file of `study` from {reach: [(x, conc, ...)]}: one
    block per reach, sorted by time or distance, a count of 0 for a reach
    without observations."""
    what = "distance [%s]" % (study.units or DEFAULT_UNITS)[0] if study.steady else "time [hr]"
    out.write("# Observed data made from %s\n" % source)
    for r in range(1, len(study.reaches) + 1):
        block = sorted(blocks.get(r, []), key=lambda o: o[0])
        out.write("# reach %d: number of observations, then %s and concentration\n" % (r, what))
        out.write("%5d\n" % len(block))
        for x, conc, _ in block:
            out.write("%15s%15s\n" % (data_field(x), data_field(conc)))
