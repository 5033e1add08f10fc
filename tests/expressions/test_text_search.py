"""strpos, replace and wordwrap find a text in another as Python's str does,
also for long needles that nearly match everywhere (found in time linear in
the two lengths: such a needle of 100,000 characters in a text of a million
took minutes)."""
import pytest

from orvo._core import OrvExpression

CASES = [
    ("a" * 20000, "b" + "a" * 2000),
    ("a" * 20000 + "b" + "a" * 2000, "b" + "a" * 2000),
    ("a" * 20000, "a" * 2000 + "b"),
    # Occurrences that overlap are taken left to right, one after the other.
    ("a" * 1000, "a" * 33),
    ("a" * 1000, "a" * 32),
    ("ab" * 5000, "ab" * 40),
    ("abaababaab" * 300, "abaababaababaab" * 3),
    ("xyz" * 5, "yz"),
    ("😀a" * 50, "a😀" * 17),
    ("abc", "d" * 40),
    ("d" * 40, "d" * 40),
]


def evaluated(text):
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    value = e.evaluate()
    assert not e.hasEvalError(), e.evalErrorString()
    return value


@pytest.mark.parametrize("haystack, needle", CASES, ids=range(len(CASES)))
def test_texts_are_found_as_python_finds_them(haystack, needle):
    h, n = "'%s'" % haystack, "'%s'" % needle
    assert evaluated("strpos(%s, %s)" % (h, n)) == haystack.find(needle) + 1
    assert evaluated("replace(%s, %s, 'X')" % (h, n)) == haystack.replace(needle, "X")
    assert evaluated("wordwrap(%s, 1, %s)" % (h, n)) == "\n".join(p for p in haystack.split(needle) if p)
