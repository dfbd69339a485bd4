"""The programs' stops as exceptions."""


class InputError(Exception):
    """An input the programs refuse: a fatal input report, a missing file, a
    field that cannot be read or a file that ends early.

    report: the text the program writes to the console (and echo.out);
    file, line, columns (first, last), text: where the value stands and
    what it holds (for a read error, the field that cannot be read; for a
    fatal report, the last value read before it); quantity: what the value
    is ("reach 2, storage-zone area"); kind: "input" (a fatal input report,
    exit status 1 of the programs) or "read" (exit status 2)."""

    def __init__(self, report, kind="input", file=None, line=None, columns=None, text=None,
                 quantity=None, reason=None):
        super().__init__(report.strip())
        self.report = report
        self.kind = kind
        self.file = file
        self.line = line
        self.columns = columns
        self.text = text
        self.quantity = quantity
        self.reason = reason


class RunError(Exception):
    """A run that stops for another reason (values that are no longer finite
    numbers, ...); report is the program's text."""

    def __init__(self, report):
        super().__init__(report.strip())
        self.report = report


def _quantity(values, file, before):
    """The name of the value the readers read from `file` at position
    `before` (None: the one after the last), by the files' record order."""
    from . import files as F
    if not values:
        return None
    mine = [v[4] for v in values if v[0] == file]
    s = {}
    parsers = _parsers(values, file)
    if parsers is None:
        return None
    cur = F.Cursor(mine)
    try:
        for parse in parsers:
            parse(cur, s)
    except F.End as end:
        return end.name if before else (cur.names[-1] if cur.names else end.name)
    except Exception:
        return cur.names[-1] if cur.names else None
    return cur.names[-1] if cur.names else None


def _parsers(values, file):
    from . import files as F
    control = [v[4].rstrip() for v in values if v[0] == "control.inp"]
    if file == "control.inp":
        return None
    s = {}
    if len(control) >= 1 and file == control[0]:
        return [F.parse_params]
    params = F.Cursor([v[4] for v in values if len(control) >= 1 and v[0] == control[0]])
    try:
        F.parse_params(params, s)
    except F.End:
        if "nsolute" not in s:
            return None
    if len(control) >= 2 and file == control[1]:
        return [lambda cur, t: F.parse_flow(cur, dict(s, **t), all_sets=False)]
    if len(control) >= 4 and file == control[3]:
        return [F.parse_settings]
    if len(control) >= 3 and file == control[2]:
        nreach = len(s["reaches"]["segments"])
        return [lambda cur, t: F.parse_data(cur, nreach)]
    return None


def raise_for(out, values=None):
    """Raises the exception of a call of tavo._core that did not end normally."""
    status = out["status"]
    if status == "ok":
        return
    values = out.get("values", values) or []
    if status == "run":
        raise RunError(out["report"])
    if status == "read":
        raise InputError(out["report"], "read", out["file"], out["line"],
                         (out["first"], out["last"]), out["text"],
                         _quantity(values, out["file"], before=True), out["reason"])
    if not values:
        raise InputError(out["report"])
    k = _reported(values, out["report"])
    file, line, first, last_col, value = values[k]
    raise InputError(out["report"], "input", file, line, (first, last_col), value,
                     _quantity(values[:k + 1], file, before=False))


# The layouts in which the fatal reports print the values they are about.
REPORT_LAYOUTS = ("(1PE16.8)", "(1PD16.8)", "(E16.8)", "(D16.8)")


def _reported(values, report):
    """The index of the value a fatal report is about: the last value read
    that the report prints after a colon (in a layout of REPORT_LAYOUTS, or
    I5 for a whole number), else the last value read. A check made after a whole record or
    block (a storage area, the order of the flow locations) reports a value
    read before the last."""
    from . import _core
    for k in range(len(values) - 1, -1, -1):
        value = values[k][4]
        if isinstance(value, str):
            continue
        shown = [_core.format(layout, [value]) for layout in REPORT_LAYOUTS]
        if value == int(value) and abs(value) < 1e5:
            shown.append(f"{int(value):5d}")
        if any(": " + text.rstrip("\n") in report for text in shown):
            return k
    return len(values) - 1
