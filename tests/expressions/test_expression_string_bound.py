"""Strings built by functions and operators are bounded: one past the bound
is an evaluation error, found before the string is made; one at the bound is
built."""
import pytest

from orvo._core import OrvExpression

BOUND = 10_000_000
MILLION = "rpad('', 1000000, 'a')"


def evaluated(text):
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    return e, e.evaluate()


@pytest.mark.parametrize("text", [
    # Each would be 11 or more million characters.
    "replace(%s, 'a', 'bbbbbbbbbbb')" % MILLION,
    "replace(%s, '', 'bbbbbbbbbbb')" % MILLION,
    "regexp_replace(%s, 'a', 'bbbbbbbbbbb')" % MILLION,
    r"regexp_replace(%s, '(a)', '\\1\\1\\1\\1\\1\\1\\1\\1\\1\\1\\1')" % MILLION,
    "regexp_replace(%s, '', 'bbbbbbbbbbb')" % MILLION,
    "concat(%s)" % ", ".join([MILLION] * 11),
    " || ".join([MILLION] * 11),
    " + ".join([MILLION] * 11),
    "format('%s', %s)" % ("%1" * 11, MILLION),
    # Doubling again and again stops at the bound, not at the memory's end.
    "replace(replace(replace(replace(%s, 'a', 'aaaaaaaaaa'), 'a', 'aaaaaaaaaa'), 'a', 'aaaaaaaaaa'), 'a', 'aaaaaaaaaa')" % MILLION,
])
def test_a_string_past_the_bound_is_an_evaluation_error(text):
    e, value = evaluated("length(%s)" % text)
    assert value is None and e.hasEvalError()
    assert "String too long (more than 10000000 characters)" in e.evalErrorString()


@pytest.mark.parametrize("text", [
    "replace(%s, 'a', 'bbbbbbbbbb')" % MILLION,
    r"regexp_replace(%s, '(a)', 'b\\1bbbbbbbb')" % MILLION,
    "concat(%s)" % ", ".join([MILLION] * 10),
    " || ".join([MILLION] * 10),
    "format('%s', %s)" % ("%1" * 10, MILLION),
])
def test_a_string_at_the_bound_is_built(text):
    e, value = evaluated("length(%s)" % text)
    assert not e.hasEvalError(), e.evalErrorString()
    assert value == BOUND


def test_results_are_unchanged_below_the_bound():
    for text, expected in [("replace('banana', 'a', 'o')", "bonono"), ("replace('ab', '', '-')", "-a-b-"),
                           (r"regexp_replace('banana', '(an)', '<\\1>')", "b<an><an>a"),
                           ("concat('a', NULL, 'b')", "ab"), ("format('%1-%2-%1', 'x', 'y')", "x-y-x"),
                           ("'a' || 'b'", "ab"), ("'a' + 'b'", "ab")]:
        e, value = evaluated(text)
        assert value == expected and not e.hasEvalError(), (text, e.evalErrorString())
