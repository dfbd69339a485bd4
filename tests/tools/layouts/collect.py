#!/usr/bin/env python3
"""The layout texts the programs hold, and whether a case file lists them.

    collect.py list                 every Layout text in core/, programs/ and lib/lsq, one a line
    collect.py check CASEFILE       exits 1 naming each layout that CASEFILE has no case of

A layout is the string literal (adjacent literals joined) that constructs a
fortio::Layout in the sources; the case file lists it on an "@layout" line.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
DIRS = ["core", "programs", "lib/lsq"]

# Layout NAME( "..." "..." ) or Layout( "..." ), with { } as well; a literal
# may be raw, R"(...)".
RAW = r'R"\((?:.|\n)*?\)"'
PLAIN = r'"(?:\\.|[^"\\])*"'
CONSTRUCT = re.compile(r'\bLayout\b\s*(?:[A-Za-z_]\w*\s*)?[({]\s*((?:(?:' + RAW + '|' + PLAIN + r')\s*)+)[)}]')
LITERAL = re.compile(r'"((?:\\.|[^"\\])*)"')
PIECE = re.compile(r'R"\(((?:.|\n)*?)\)"|"((?:\\.|[^"\\])*)"')
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), text)


def strip_comments(source):
    """The source without // and /* */ comments, string literals kept."""
    out, i, n = [], 0, len(source)
    while i < n:
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif source.startswith('R"(', i):
            j = source.index(')"', i + 3)
            out.append(source[i:j + 2])
            i = j + 2
        elif source[i] == '"':
            m = LITERAL.match(source, i)
            out.append(m.group(0))
            i = m.end()
        elif source[i] == "'":
            m = re.compile(r"'(?:\\.|[^'\\])*'").match(source, i)
            out.append(m.group(0) if m else "'")
            i = m.end() if m else i + 1
        else:
            out.append(source[i])
            i += 1
    return "".join(out)


def layouts():
    """Every layout text of the sources, in the order of files and lines, each once."""
    seen, found = set(), []
    for d in DIRS:
        for path in sorted((ROOT / d).rglob("*.[ch]pp")):
            source = strip_comments(path.read_text())
            for m in CONSTRUCT.finditer(source):
                text = "".join(raw if raw or not plain else unescape(plain)
                               for raw, plain in PIECE.findall(m.group(1)))
                if text not in seen:
                    seen.add(text)
                    found.append((path.relative_to(ROOT), text))
    return found


def listed(casefile):
    return {line[len("@layout "):].rstrip("\n")
            for line in open(casefile, encoding="utf-8") if line.startswith("@layout ")}


def main(argv):
    if len(argv) == 2 and argv[1] == "list":
        for _, text in layouts():
            print(text)
        return 0
    if len(argv) == 3 and argv[1] == "check":
        have = listed(argv[2])
        missing = [(p, t) for p, t in layouts() if t not in have]
        for p, t in missing:
            print(f"{argv[2]}: no case of the layout of {p}: {t}")
        if missing:
            print(f"{len(missing)} layouts missing; tests/tools/make-golden adds them")
        return 1 if missing else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
