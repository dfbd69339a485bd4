"""The records of tavo's input files, in the order the programs read them.

The programs' readers read the files; they hand over every value they read,
in order, with its file, line and columns. `Cursor` walks those values by
the files' record order and names each one, so that a study is built from
exactly what the readers read and an input error can name its quantity.
`Writer` writes the same records back in fixed columns.
"""

import math

PARAMETERS = (
    "dispersion", "area", "storage_area", "exchange_rate", "decay", "storage_decay",
    "rho", "kd", "sorption_rate", "storage_sorption_rate")


class End(Exception):
    """The values of a file ran out before the field `name`."""

    def __init__(self, name):
        super().__init__(name)
        self.name = name


class Cursor:
    """The values the readers read from one file, taken one by one by name."""

    def __init__(self, values):
        self.values = list(values)
        self.k = 0
        self.names = []

    def take(self, name):
        if self.k >= len(self.values):
            raise End(name)
        v = self.values[self.k]
        self.k += 1
        self.names.append(name)
        return v

    def int(self, name):
        return int(self.take(name))

    def left(self):
        return len(self.values) - self.k


def solute_names(name, nsolute):
    return [f"{name}_{i}" for i in range(1, nsolute + 1)]


# -- the parameter file ------------------------------------------------------

def parse_params(cur, s):
    """The parameter file into the dict `s`: simulation control, reaches,
    solutes with decay and sorption, print locations, boundary conditions."""
    s["title"] = cur.take("title").rstrip()
    s["prtopt"] = cur.int("print option PRTOPT")
    for key, name in (("pstep", "print interval PSTEP"), ("tstep", "time step TSTEP"),
                      ("tstart", "starting time TSTART"), ("tfinal", "ending time TFINAL"),
                      ("xstart", "upstream distance XSTART"),
                      ("dsbound", "downstream boundary condition DSBOUND")):
        s[key] = cur.take(name)
    nreach = cur.int("number of reaches NREACH")
    reaches = {k: [] for k in ("segments", "length", "dispersion", "storage_area", "exchange_rate")}
    s["reaches"] = reaches
    for j in range(1, nreach + 1):
        reaches["segments"].append(cur.int(f"reach {j}, number of segments"))
        reaches["length"].append(cur.take(f"reach {j}, reach length"))
        reaches["dispersion"].append(cur.take(f"reach {j}, dispersion coefficient"))
        reaches["storage_area"].append(cur.take(f"reach {j}, storage-zone area"))
        reaches["exchange_rate"].append(cur.take(f"reach {j}, exchange coefficient"))
    s["nsolute"] = nsolute = cur.int("number of solutes NSOLUTE")
    s["idecay"] = cur.int("decay option IDECAY")
    s["isorb"] = cur.int("sorption option ISORB")
    blocks = []
    if s["idecay"] == 1:
        blocks.append((("decay", "main-channel decay coefficient"),
                       ("storage_decay", "storage-zone decay coefficient")))
    if s["isorb"] == 1:
        blocks.append((("sorption_rate", "main-channel sorption rate"),
                       ("storage_sorption_rate", "storage-zone sorption rate"),
                       ("rho", "sediment mass per volume of water"),
                       ("kd", "partition coefficient"),
                       ("csback", "storage-zone background concentration")))
    for block in blocks:
        for key, _ in block:
            for i in range(1, nsolute + 1):
                reaches[f"{key}_{i}"] = [None] * nreach
        for i in range(1, nsolute + 1):
            for j in range(1, nreach + 1):
                for key, name in block:
                    reaches[f"{key}_{i}"][j - 1] = cur.take(f"solute {i}, reach {j}, {name}")
    nprint = cur.int("number of print locations NPRINT")
    s["iopt"] = cur.int("interpolation option IOPT")
    s["print_locations"] = [cur.take(f"print location {b}") for b in range(1, nprint + 1)]
    nbound = cur.int("number of upstream boundary conditions NBOUND")
    s["ibound"] = cur.int("boundary condition option IBOUND")
    boundary = {"time": []}
    for i in range(1, nsolute + 1):
        boundary[f"value_{i}"] = []
    s["boundary"] = boundary
    for c in range(1, nbound + 1):
        boundary["time"].append(cur.take(f"boundary condition {c}, begin time"))
        for i in range(1, nsolute + 1):
            boundary[f"value_{i}"].append(cur.take(f"boundary condition {c}, solute {i}"))


# -- the flow file -----------------------------------------------------------

def parse_flow(cur, s, all_sets=True):
    """The flow file into `s`: steady flow per reach, or the flow locations
    and the flow sets (every complete set when `all_sets`)."""
    nreach = len(s["reaches"]["segments"])
    nsolute = s["nsolute"]
    s["qstep"] = cur.take("flow interval QSTEP")
    if s["qstep"] == 0.0:
        s["qstart"] = cur.take("flow at the upstream boundary QSTART")
        r = s["reaches"]
        for key in ("lateral_inflow", "lateral_outflow", "area", *solute_names("inflow_conc", nsolute)):
            r[key] = [None] * nreach
        for j in range(1, nreach + 1):
            r["lateral_inflow"][j - 1] = cur.take(f"reach {j}, lateral inflow")
            r["lateral_outflow"][j - 1] = cur.take(f"reach {j}, lateral outflow")
            r["area"][j - 1] = cur.take(f"reach {j}, main-channel area")
            for i in range(1, nsolute + 1):
                r[f"inflow_conc_{i}"][j - 1] = cur.take(f"reach {j}, lateral inflow concentration {i}")
        return
    nflow = cur.int("number of flow locations NFLOW")
    s["flow_locations"] = [cur.take(f"flow location {J}") for J in range(1, nflow + 1)]
    sets = []
    s["flow_sets"] = sets
    rows = ["lateral_inflow", "flow", "area"] + solute_names("inflow_conc", nsolute)
    per_set = len(rows) * nflow
    while True:
        if sets and (not all_sets or cur.left() < per_set):
            return
        n = len(sets) + 1
        one = {}
        for key in rows:
            one[key] = [cur.take(f"flow set {n}, {key.replace('_', ' ')} at location {J}")
                        for J in range(1, nflow + 1)]
        sets.append(one)


# -- tavofit's files ---------------------------------------------------------

def parse_settings(cur, s):
    for key, name in (("iweight", "weight revision option IWEIGHT"),
                      ("ivaprx", "variance option IVAPRX"),
                      ("mit", "maximum number of iterations MIT"),
                      ("nprt", "print option NPRT")):
        s[key] = cur.int(name)
    for key in ("delta", "stopp", "stopss"):
        s[key] = cur.take(key.upper())
    s["fixed"], s["scale"] = [], []
    for p in PARAMETERS:
        s["fixed"].append(cur.int(f"{p}, IFIXED"))
        s["scale"].append(cur.take(f"{p}, SCALE"))


def parse_data(cur, nreach):
    rows = []
    for r in range(1, nreach + 1):
        n = cur.int(f"reach {r}, number of observations")
        for i in range(1, n + 1):
            x = cur.take(f"reach {r}, observation {i}, time or distance")
            y = cur.take(f"reach {r}, observation {i}, concentration")
            rows.append((r, x, y))
    return rows


# -- writing -----------------------------------------------------------------

def real_text(x, width=13):
    """`x` in at most `width` columns with a decimal point, so that the
    readers' implied decimals never apply: the shortest text that reads back
    as the same double, else `x` rounded to the most digits that fit (at
    least 7 significant digits in 13 columns), as the file can hold it."""
    x = float(x)
    text = repr(x)
    if len(text) <= width and "e" not in text and "n" not in text:
        return text  # the usual case: a plain decimal with its point
    if not math.isfinite(x):
        raise ValueError(f"{x} cannot be written in an input file")
    if x == 0.0:
        return _long_text(x, width)  # 0.0 and -0.0 are equal keys
    # x is neither zero nor NaN here: an equal key is the same double
    key = (x, width)
    text = _LONG_TEXTS.get(key)
    if text is None:
        if len(_LONG_TEXTS) >= 4096:
            _LONG_TEXTS.clear()
        text = _LONG_TEXTS[key] = _long_text(x, width)
    return text


# The texts of the values that need more than their shortest text, by value
# and width: a study's files are written again at every run.
_LONG_TEXTS = {}


def _long_text(x, width):
    for text in _candidates(x):
        if len(text) <= width:
            return text
    for digits in range(17, 0, -1):
        for text in (f"{x:.{digits}g}", _trimmed(f"{x:.{digits - 1}e}")):
            text = _pointed(text)
            if len(text) <= width:
                return text
    raise ValueError(f"{x!r} does not fit in {width} columns")


def _trimmed(text):
    """An exponent form without the zeros that end its mantissa."""
    mantissa, _, exponent = text.partition("e")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}e{exponent}"


def _pointed(text):
    """`text` with a decimal point in its mantissa and the exponent as the
    programs print it (E-05)."""
    mantissa, e, exponent = text.partition("e")
    if "." not in mantissa:
        mantissa += ".0"
    if not e:
        return mantissa
    return f"{mantissa}E{int(exponent):+03d}"


def _candidates(x):
    shortest = repr(x)
    yield _pointed(shortest)
    digits = len(shortest.split("e")[0].replace("-", "").replace(".", "").lstrip("0")) or 1
    yield _pointed(f"{x:.{max(digits - 1, 0)}e}")
    for d in range(digits, 18):
        text = _pointed(f"{x:.{d}g}")
        if float(text) == x:
            yield text
            break


def int_text(n, width=5):
    text = str(int(n))
    if len(text) > width:
        raise ValueError(f"{n} does not fit in {width} columns")
    return text.rjust(width)


class Writer:
    """The lines of one input file."""

    def __init__(self, heading=None):
        self.lines = []
        if heading:
            self.comment(heading)

    def comment(self, text):
        self.lines.append("# " + text)

    def reals(self, values, width=13):
        self.lines.append("".join([real_text(v, width).rjust(width) for v in values]).rstrip())

    def ints(self, values, width=5):
        self.lines.append("".join([int_text(v, width) for v in values]))

    def text(self, value, width):
        value = str(value)
        if len(value) > width:
            raise ValueError(f"{value!r} is longer than its {width} columns")
        if value.startswith("#"):
            raise ValueError(f"{value!r} would be read as a comment line")
        self.lines.append(value)

    def __str__(self):
        return "\n".join(self.lines) + "\n"
