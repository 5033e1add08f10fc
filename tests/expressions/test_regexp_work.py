"""A regular expression whose search backtracks without end stops at a bound
of its work: the evaluation fails with an error, where a match or no match
would be a wrong answer."""
import pytest

from orvo._core import OrvExpression

# Nested repeats over a text that ends in what they cannot take: the search
# tries every way of splitting the words.
PATTERN = r"'^(\\w+\\s?)*$'"
BACKTRACKING = "'%s!'" % ("Aaaaaa aaaaa aaaa aaaaaa aaaa aaaa aaaaa " * 2)
PLAIN = "'Aaaaaa aaaaa'"


@pytest.mark.parametrize("template, plain_value", [
    ("regexp_match(%s, %s)", 1),
    ("regexp_substr(%s, %s)", "aaaaa"),
    ("regexp_replace(%s, %s, 'x')", "x"),
    ("%s ~ %s", True),
], ids=["regexp_match", "regexp_substr", "regexp_replace", "operator"])
def test_a_search_past_its_bound_is_an_evaluation_error(template, plain_value):
    e = OrvExpression(template % (BACKTRACKING, PATTERN))
    assert not e.hasParserError(), e.parserErrorString()
    assert e.evaluate() is None and e.hasEvalError()
    assert "The regular expression takes too much work on this text" in e.evalErrorString()
    e = OrvExpression(template % (PLAIN, PATTERN))
    assert e.evaluate() == plain_value and not e.hasEvalError(), e.evalErrorString()


def test_replacements_are_those_of_every_match():
    for text, expected in [(r"regexp_replace('a1b22c333', '(\\d)(\\d*)', '<\\2\\1>')", "a<1>b<22>c<333>"),
                           (r"regexp_replace('abc', 'x*', '-')", "-a-b-c-"),
                           (r"regexp_replace('aaa', 'a*?', '-')", "-------"),
                           (r"regexp_replace('a12', '(\\d)', '\\10')", "a1020"),
                           (r"regexp_replace('Zürich', '(\\w)(\\w+)', '\\2\\1\\3')", "ürichZ\\3"),
                           (r"regexp_replace('ab', '(a)|(b)', '[\\1\\2]')", "[a][b]"),
                           (r"regexp_replace('x😀y', '.', '.')", "...")]:
        e = OrvExpression(text)
        assert e.evaluate() == expected and not e.hasEvalError(), (text, e.evalErrorString())
