"""The user guide keeps up with the code: every message of the programs
stands in docs/messages.md, and the example numbers of docs/fit.md are those
its case writes (tests/cases/fit-dynamic-two-reaches).

A message is a string literal of the C++ sources (core/, programs/,
lib/fortio/) holding "Error:" or "WARNING:", or one that begins with
"tavo: " or "tavofit: " (what the programs say on the console). Its first
phrase must appear in docs/messages.md: for an output layout the text of
its first quoted piece after "Error:" (the next piece when "Error:" stands
alone), for a C++ text the rest of its line. Values the message prints
(layout items, printf directives) match any word, so the page may write N,
X or an example value in their place; backticks and line breaks of the page
do not count. To satisfy the test, document a new message by its first
phrase in the table of its kind."""
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PAGE = os.path.join(SOURCE, "docs", "messages.md")
FOLDERS = ("core", "programs", os.path.join("lib", "fortio"))

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.DOTALL)
DIRECTIVE = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:l|ll|z)?[a-zA-Z]")
MARKS = ("Error:", "WARNING:")


def literals(path):
    """The string literals of a C++ file, adjacent ones joined, each with its
    line number; comment lines left out."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    text = "\n".join("" if l.lstrip().startswith("//") else l for l in lines)
    out, current, start, end = [], None, 0, 0
    for m in LITERAL.finditer(text):
        piece = m.group(1) if m.group(1) is not None else m.group(2).replace("\\n", "\n").replace('\\"', '"')
        if current is not None and text[end:m.start()].strip() == "":
            current += piece
        else:
            if current is not None:
                out.append((start, current))
            current, start = piece, text.count("\n", 0, m.start()) + 1
        end = m.end()
    if current is not None:
        out.append((start, current))
    return out


def first_phrase(literal, at):
    """The phrase after the mark at index `at` (just past it)."""
    rest = literal[at:]
    if literal.lstrip().startswith("("):  # an output layout: quoted pieces between items
        if rest.startswith("'"):  # "Error:" alone in its piece: the next piece
            nxt = re.search(r"'((?:[^']|'')*)'", rest[1:])
            return nxt.group(1) if nxt else ""
        return rest.split("'", 1)[0]
    return rest.split("\n", 1)[0]


def messages():
    """(file, line, phrase) of every message of the sources."""
    found = []
    for folder in FOLDERS:
        for root, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp")):
                    continue
                path = os.path.join(root, name)
                for line, literal in literals(path):
                    phrases = []
                    for mark in MARKS:
                        k = literal.find(mark)
                        if k >= 0:
                            phrases.append(first_phrase(literal, k + len(mark)))
                    if literal.startswith(("tavo: ", "tavofit: ")):
                        phrases.append(literal.split("\n", 1)[0])
                    for phrase in phrases:
                        phrase = " ".join(phrase.split())
                        if len(phrase) >= 4:
                            found.append((os.path.relpath(path, SOURCE), line, phrase))
    return found


def pattern(phrase):
    """The phrase as a pattern: each printf directive any word."""
    pieces = DIRECTIVE.split(phrase)
    return re.compile(r"\S+".join(re.escape(p).replace(r"\ ", r"\s+") for p in pieces))


def page_text():
    with open(PAGE, encoding="utf-8") as f:
        return " ".join(f.read().replace("`", "").split())


FIT_PAGE = os.path.join(SOURCE, "docs", "fit.md")
FIT_CASE = os.path.join(SOURCE, "tests", "cases", "fit-dynamic-two-reaches", "expected")
NUMBER_LINE = re.compile(r"^\s+(?:\d+\s+NO\s+\S.*|(?:-?\d\.\d+E[+-]\d+\s*){3}|RESIDUAL .*\d|APPROXIMATE CONDITION .*\d)$")


class FitExample(unittest.TestCase):
    def test_the_numbers_of_fit_md_are_those_of_its_case(self):
        written = set()
        for name in ("estimates.out", "report.out"):
            with open(os.path.join(FIT_CASE, name)) as f:
                written |= {" ".join(l.split()) for l in f}
        with open(FIT_PAGE) as f:
            shown = [l.rstrip("\n") for l in f if NUMBER_LINE.match(l.rstrip("\n"))]
        self.assertGreaterEqual(len(shown), 8)
        missing = [l for l in shown if " ".join(l.split()) not in written]
        self.assertEqual(missing, [], "docs/fit.md shows numbers its case does not write")


class Messages(unittest.TestCase):
    def test_the_sources_have_messages(self):
        found = messages()
        self.assertGreater(len(found), 50)
        phrases = [p for _, _, p in found]
        self.assertIn("The main-channel area must be greater than zero.", phrases)
        self.assertIn("The time of the first observation must be greater than", phrases)
        self.assertIn("Unreadable value in input file.", phrases)

    def test_every_message_is_documented(self):
        page = page_text()
        missing = ["%s:%d: %s" % m for m in messages() if not pattern(m[2]).search(page)]
        self.assertEqual(missing, [], "docs/messages.md lacks these messages (document each by the "
                         "words shown, in the table of its kind):\n  " + "\n  ".join(missing))

    def test_a_directive_matches_any_word(self):
        p = pattern("reach %d: Courant number %.3g is above %g: use")
        self.assertTrue(p.search("WARNING: reach N: Courant number X is above 1: use a time step"))
        self.assertFalse(p.search("reach N: Peclet number X is above 1: use"))


if __name__ == "__main__":
    unittest.main()
