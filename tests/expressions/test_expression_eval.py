"""Expression text -> value: null semantics, three-valued logic, coercions, errors."""
import math
import subprocess
import sys

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime

from orvo._core import OrvDistanceArea, OrvExpression, OrvFeature, OrvVectorLayer


def evaluate(text):
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    return e.evaluate(), e


@pytest.mark.parametrize("text, expected", [
    # arithmetic and integer/real rules
    ("1 + 2", 3), ("7 - 10", -3), ("6 * 7", 42), ("5 / 2", 2.5), ("4 / 2", 2.0),
    ("7 // 2", 3), ("-7 // 2", -4), ("7 % 3", 1), ("2 ^ 10", 1024), ("2 ^ 0.5", math.sqrt(2)),
    ("2 ^ 3 ^ 2", 512), ("-2 ^ 2", 4), ("1 + 2 * 3", 7), ("(1 + 2) * 3", 9),
    ("9223372036854775807 + 1", 9223372036854775808.0),
    ("1.5 + 1", 2.5), ("-(3)", -3), ("- -3", 3),
    # string coercion
    ("'5' + 3", 8), ("'a' + 'b'", "ab"), ("'2.5' * 2", 5.0), ("'a' || 'b'", "ab"), ("1 || 2", "12"),
    ("'x' || 1.5", "x1.5"),
    # comparisons
    ("1 = 1", True), ("1 = 1.0", True), ("1 <> 2", True), ("1 != 1", False), ("2 > 1", True),
    ("'10' < '9'", False), ("'abc' < 'abd'", True), ("'b' >= 'a'", True),
    ("to_date('2020-01-02') > to_date('2019-12-31')", True),
    # null propagation
    ("NULL + 1", None), ("1 - NULL", None), ("NULL || 'a'", None), ("NULL = NULL", None), ("1 < NULL", None),
    ("-NULL", None), ("NULL LIKE 'a'", None), ("upper(NULL)", None), ("1 / 0", None), ("5 % 0", None), ("7 // 0", None),
    # IS
    ("NULL IS NULL", True), ("1 IS NULL", False), ("NULL IS NOT NULL", False), ("1 IS NOT NULL", True), ("1 IS 1.0", True),
    # three-valued logic
    ("TRUE AND NULL", None), ("FALSE AND NULL", False), ("NULL AND FALSE", False), ("TRUE OR NULL", True),
    ("NULL OR TRUE", True), ("FALSE OR NULL", None), ("NOT NULL", None), ("NOT TRUE", False), ("NOT 0", True),
    ("1 AND 'true'", True), ("0 OR 0", False),
    # patterns
    ("'abc' LIKE 'a%'", True), ("'abc' LIKE 'A%'", False), ("'abc' ILIKE 'A%'", True), ("'abc' LIKE 'a_c'", True),
    ("'abc' LIKE 'a_'", False), ("'a%c' LIKE 'a\\%c'", True), ("'abc' LIKE 'a\\%c'", False), ("'abc' NOT LIKE 'b%'", True),
    ("'ABC' NOT ILIKE 'a%'", False), ("'x.y' LIKE 'x.y'", True), ("'xzy' LIKE 'x.y'", False), ("'' LIKE '%'", True),
    ("'abc' ~ 'b'", True), ("'abc' ~ '^b'", False), ("'a1' ~ '\\\\d'", True),
    # IN
    ("3 IN (1, 2, 3)", True), ("4 IN (1, 2, 3)", False), ("4 NOT IN (1, 2, 3)", True), ("4 IN (1, NULL)", None),
    ("1 IN (1, NULL)", True), ("NULL IN (1, 2)", None), ("'2' IN (1, 2)", True), ("'b' IN ('a', 'b')", True),
    # CASE
    ("CASE WHEN 1 > 2 THEN 'x' WHEN 2 > 1 THEN 'y' END", "y"), ("CASE WHEN FALSE THEN 1 END", None),
    ("CASE WHEN NULL THEN 1 ELSE 2 END", 2),
    # literals
    ("TRUE", True), ("NULL", None), ("'it''s'", "it's"), ("1e3", 1000.0), (".5", 0.5),
])
def test_values(text, expected):
    value, e = evaluate(text)
    assert not e.hasEvalError(), e.evalErrorString()
    if isinstance(expected, float):
        assert isinstance(value, float) and value == pytest.approx(expected)
    else:
        assert value == expected and type(value) is type(expected)


# 64-bit integers compare exactly: as integers, and with a double by their real values.
@pytest.mark.parametrize("text, expected", [
    ("9007199254740993 = 9007199254740992", False), ("9007199254740993 <> 9007199254740992", True),
    ("9223372036854775807 = 9223372036854775806", False), ("9223372036854775807 > 9223372036854775806", True),
    ("-9223372036854775807 - 1 < -9223372036854775807", True),
    ("9007199254740993 - 9007199254740992", 1),
    ("9007199254740993 IS 9007199254740992", False), ("9007199254740993 IS NOT 9007199254740992", True),
    ("9007199254740993 IN (9007199254740992, 1)", False), ("9007199254740993 NOT IN (9007199254740992)", True),
    ("9007199254740993 IN (9007199254740993)", True),
    # an integer against a double: 2^53 + 1 is not the double 2^53
    ("9007199254740993 = 9007199254740992.0", False), ("9007199254740993 > 9007199254740992.0", True),
    ("9007199254740992 = 9007199254740992.0", True), ("9007199254740992.0 < 9007199254740993", True),
    ("9223372036854775807 < 9223372036854775808.0", True), ("9223372036854775807 = 9223372036854775808.0", False),
    ("3 = 3.5", False), ("3 < 3.5", True), ("4 > 3.5", True), ("-3 < -2.5", True), ("-3 > -3.5", True),
    ("'9007199254740993' = 9007199254740992", False),
])
def test_integers_compare_exactly(text, expected):
    value, e = evaluate(text)
    assert not e.hasEvalError(), e.evalErrorString()
    assert value == expected and type(value) is type(expected)


def test_a_bigint_field_compares_exactly():
    from orvo._core import OrvExpressionContext, OrvFeature, OrvField, OrvFields
    from PyQt5.QtCore import QVariant
    fields = OrvFields()
    fields.append(OrvField("big", QVariant.LongLong))
    f = OrvFeature(fields)
    f.setAttributes([2 ** 53 + 1])
    context = OrvExpressionContext()
    context.setFields(fields)
    context.setFeature(f)
    answers = [OrvExpression(t).evaluate(context) for t in ('"big" = 9007199254740992', '"big" <> 9007199254740992',
                                                             '"big" = 9007199254740993', '"big" IN (9007199254740992)')]
    assert answers == [False, True, True, False]


@pytest.mark.parametrize("text, message", [
    ("'abc' * 2", "Cannot convert 'abc' to double"),
    ("-'abc'", "Unary minus only for numeric values."),
    ("'maybe' AND TRUE", "Cannot convert 'maybe' to boolean"),
    ("\"missing\"", "Column 'missing' not found"),
    ("'a' ~ '('", "Invalid regular expression"),
    ("to_int('x')", "Cannot convert 'x' to int"),
    ("to_date('yesterday')", "Cannot convert 'yesterday' to Date"),
    ("scale_linear(5, 10, 0, 0, 1)", "Domain max must be greater than domain min"),
])
def test_eval_errors(text, message):
    value, e = evaluate(text)
    assert value is None
    assert e.hasEvalError()
    assert message in e.evalErrorString()


def test_eval_error_cleared_on_next_evaluation():
    e = OrvExpression("to_int(@v)")
    assert e.evaluate() is None and not e.hasEvalError()  # null variable: null result, no error
    e.setExpression("1 +")
    assert e.hasParserError() and e.evaluate() is None


@pytest.mark.parametrize("text, expected", [
    ("sqrt(16)", 4.0), ("sqrt(-1)", None), ("abs(-3)", 3), ("abs(-2.5)", 2.5), ("round(3.14159, 2)", 3.14), ("round(2.5)", 3),
    ("floor(1.7)", 1.0), ("ceil(1.2)", 2.0), ("max(1, NULL, 5, 3)", 5.0), ("min(4, 2.5)", 2.5), ("clamp(1, 5, 3)", 3.0),
    ("scale_linear(5, 0, 10, 0, 100)", 50.0), ("ln(exp(1))", 1.0), ("log10(1000)", 3.0), ("log(2, 8)", 3.0),
    ("degrees(pi())", 180.0), ("$pi", math.pi), ("atan2(1, 1)", math.pi / 4),
    ("to_int('12')", 12), ("to_int(3.9)", 3), ("to_real('1.5')", 1.5), ("to_string(12)", "12"), ("to_string(1.5)", "1.5"),
    ("coalesce(NULL, NULL, 'x')", "x"), ("coalesce(NULL)", None), ("nullif(1, 1)", None), ("nullif(1, 2)", 1),
    ("if(1 > 0, 'yes', 'no')", "yes"), ("if(NULL, 'yes', 'no')", "no"), ("if(TRUE, 1, 1/0)", 1),
    ("lower('ABC')", "abc"), ("upper('abc')", "ABC"), ("title('hello wORLD')", "Hello World"), ("trim('  a ')", "a"),
    ("length('abc')", 3), ("replace('aXbX', 'X', '-')", "a-b-"), ("regexp_replace('a1b22', '\\\\d+', '#')", "a#b#"),
    ("regexp_substr('abc123', '(\\\\d+)')", "123"), ("regexp_match('abc', 'c')", 3), ("substr('hello', 2, 3)", "ell"),
    ("substr('hello', -3)", "llo"), ("substr('hello', 2)", "ello"), ("concat('a', NULL, 'b', 1)", "ab1"),
    ("strpos('hello', 'll')", 3), ("strpos('hello', 'z')", 0), ("left('hello', 2)", "he"), ("right('hello', 2)", "lo"),
    ("lpad('5', 3, '0')", "005"), ("rpad('ab', 4, '.')", "ab.."), ("format('%1-%2', 'a', 3)", "a-3"), ("char(65)", "A"),
    ("wordwrap('one two three', 7)", "one two\nthree"),
    ("year(to_date('2020-03-04'))", 2020), ("month('2020-03-04')", 3), ("day(to_datetime('2020-03-04T05:06:07'))", 4),
    ("hour(to_time('05:06:07'))", 5), ("minute('05:06:07')", 6), ("day_of_week(to_date('2024-06-02'))", 0),
    ("color_rgb(255, 0, 10)", "255,0,10"), ("color_rgba(1, 2, 3, 4)", "1,2,3,4"), ("color_part('10,20,30', 'green')", 20),
    ("color_part(color_hsl(0, 100, 50), 'red')", 255), ("darker('200,200,200', 200)", "100,100,100,255"),
    ("eval('1 + 1')", 2),
])
def test_functions(text, expected):
    value, e = evaluate(text)
    assert not e.hasEvalError(), e.evalErrorString()
    if isinstance(expected, float):
        assert value == pytest.approx(expected)
    else:
        assert value == expected


# The plain answer of each, or an evaluation error where there is none.
@pytest.mark.parametrize("text, expected", [
    # markers are replaced in one pass: inserted text is not searched again
    ("format('%1 %2', 'a%1', 'b')", "a%1 b"), ("format('%2-%1', 'x', 'y')", "y-x"), ("format('%1 %3', 'a')", "a %3"),
    ("format('100%', 'a')", "100%"), ("format('%1%1', 'ab')", "abab"),
    # regular expressions know every script's letters
    ("regexp_replace('Zürich', '\\\\w+', 'X')", "X"), ("'Zürich' ~ '^\\\\w+$'", True),
    ("regexp_substr('über 42', '(\\\\w+)')", "über"), ("regexp_match('😀 Ölberg', 'Ö')", 3),
    # text is counted and cut in characters
    ("length('😀')", 1), ("length('a😀b')", 3), ("left('😀ab', 1)", "😀"), ("right('ab😀', 1)", "😀"),
    ("substr('a😀bc', 2, 2)", "😀b"), ("substr('a😀bc', -2)", "bc"), ("strpos('😀😀x', 'x')", 3),
    ("'😀 smile' LIKE '_ smile'", True), ("'😀' LIKE '__'", False), ("'a😀' ILIKE '%_'", True),
    ("lpad('😀😀', 3, 'x')", "x😀😀"), ("rpad('a', 3, '😀')", "a😀😀"), ("lpad('😀😀😀', 2, 'x')", "😀😀"),
    ("rpad('😀b😀', 1, '-')", "😀"), ("length(lpad('a', 4, '😀'))", 4),
    # integers stay integers
    ("max(9007199254740993, 1)", 9007199254740993), ("min(-9007199254740993, 1)", -9007199254740993),
    ("max(2, 5, 3)", 5), ("max(2, 5.5)", 5.5), ("clamp(1, 9007199254740993, 9007199254740995)", 9007199254740993),
    ("round(9007199254740993)", 9007199254740993), ("round(9007199254740993, 2)", 9007199254740993),
    ("floor(9007199254740993)", 9007199254740993), ("ceil(-9007199254740993)", -9007199254740993),
    ("floor(2.5)", 2.0), ("round(1.5)", 2),
    # no wrap-around: as + - * do, the smallest integer's negation is a double
    ("abs(-9223372036854775807 - 1)", 9223372036854775808.0), ("(-9223372036854775807 - 1) // -1", 9223372036854775808.0),
    ("abs(-5)", 5),
    # a double beyond the integers stands for the nearest one
    ("left('abc', 1e19)", "abc"), ("right('abc', 1e19)", "abc"), ("left('abc', -1e19)", ""),
    # intervals and geometries have text
    ("to_string(to_interval('1 day'))", "86400 seconds"), ("'took ' || to_interval('2 hours')", "took 7200 seconds"),
    ("to_interval(to_string(to_interval('3 minutes'))) = to_interval('3 minutes')", True),
    ("to_string(geom_from_wkt('POINT(1 2)'))", "Point (1 2)"), ("'at ' || make_point(3, 4)", "at Point (3 4)"),
])
def test_plain_answers(text, expected):
    value, e = evaluate(text)
    assert not e.hasEvalError(), e.evalErrorString()
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize("text", [
    "to_datetime('2020-01-01 25:00:00')", "to_datetime('2020-02-29 garbage')", "to_date('2020-02-29 garbage')",
    "to_date('2020-02-30')", "to_time('10:00:00 xyz')", "to_time('25:00')", "to_datetime('2020-13-01')",
])
def test_invalid_dates_and_times_are_evaluation_errors(text):
    value, e = evaluate(text)
    assert value is None and e.hasEvalError() and "Cannot convert" in e.evalErrorString()


def test_valid_dates_and_times_still_read():
    assert evaluate("to_datetime('2020-01-01 10:00:00')")[0] == QDateTime(QDate(2020, 1, 1), QTime(10, 0))
    assert evaluate("to_datetime('2020-01-01')")[0] == QDateTime(QDate(2020, 1, 1), QTime(0, 0))
    assert evaluate("to_date('2020-01-02T03:04:05')")[0] == QDate(2020, 1, 2)
    assert evaluate("to_time('2020-01-02T03:04:05')")[0] == QTime(3, 4, 5)
    assert evaluate("to_time('10:11')")[0] == QTime(10, 11)
    assert evaluate("to_time('10:11:12.5')")[0] == QTime(10, 11, 12, 500)


def test_date_values():
    assert evaluate("to_date('2020-01-02')")[0] == QDate(2020, 1, 2)
    assert evaluate("to_time('10:11:12')")[0] == QTime(10, 11, 12)
    assert evaluate("to_datetime('2020-01-02T03:04:05')")[0] == QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))
    assert evaluate("to_date('2020-01-02') + to_time('01:00:00')")[0] == QDateTime(QDate(2020, 1, 2), QTime(1, 0))


def test_static_helpers():
    assert OrvExpression.quotedColumnRef('a"b') == '"a""b"'
    assert OrvExpression.quotedString("it's") == "'it''s'"
    assert OrvExpression.quotedValue(None) == "NULL"
    assert OrvExpression.quotedValue(5) == "5"
    assert OrvExpression.quotedValue("x") == "'x'"
    assert OrvExpression.createFieldEqualityExpression("name", "A") == "\"name\" = 'A'"
    assert OrvExpression.createFieldEqualityExpression("name", None) == "\"name\" IS NULL"
    assert OrvExpression.formatPreviewString("x" * 100).endswith("\u2026'")
    assert OrvExpression.formatPreviewString(None) == "NULL"
    assert OrvExpression.evaluateToDouble("2 * 3", 0) == 6
    assert OrvExpression.evaluateToDouble("nonsense(", -1) == -1
    assert OrvExpression.replaceExpressionText("a [% 1 + 2 %] b [%bad(%]", None) == "a 3 b [%bad(%]"
    assert OrvExpression.replaceExpressionText("[% x %]!", None, {"x": 7}) == "7!"


def test_the_deprecated_form_takes_a_feature_and_a_layer():
    layer = OrvVectorLayer("None?field=name:string", "towns", "memory")
    feature = OrvFeature(layer.fields())
    feature.setAttributes(["Oslo"])
    with pytest.warns(DeprecationWarning):
        text = OrvExpression.replaceExpressionText("[% upper(name) %] [% n %]", feature, layer, substitutionMap={"n": 2})
    assert text == "OSLO 2"
    with pytest.warns(DeprecationWarning):
        assert OrvExpression.replaceExpressionText("[% 1 + 1 %]", None, None, distanceArea=OrvDistanceArea()) == "2"


def test_quoted_values_reparse_to_the_same_value():
    for v in [1, 2.5, "it's \\ a\nb\tc", True, None]:
        e = OrvExpression(OrvExpression.quotedValue(v))
        assert e.evaluate() == v


def test_is_field_and_referenced_columns():
    assert OrvExpression('"a"').isField()
    assert not OrvExpression('"a" + 1').isField()
    assert not OrvExpression().isField()
    assert OrvExpression().rootNode() is None
    assert OrvExpression('"a" + "b" * "a"').referencedColumns() == ["a", "b"]
    assert not OrvExpression('"a" + 1').needsGeometry()


def test_is_valid_returns_the_message():
    ok, msg = OrvExpression.isValid("1 +", None, "")
    assert not ok and "unexpected end of expression" in msg
    assert OrvExpression.isValid("1 + 1", None, "") == (True, "")


def test_deprecated_row_number_warns():
    e = OrvExpression("$rownum")
    with pytest.warns(DeprecationWarning):
        e.setCurrentRowNumber(5)
    assert e.evaluate() == 5


# An eval() whose text rebuilds the same call: it would nest without end.
_QUINE_BODY = "eval(format(%1, concat(char(39), %1, char(39))))"
QUINE = "eval(format('{0}', concat(char(39), '{0}', char(39))))".format(_QUINE_BODY)


def test_self_rebuilding_eval_ends_in_an_evaluation_error():
    # In a child, as an unbounded evaluation would take the interpreter down.
    code = ("import threading\n"
            "from orvo._core import OrvExpression\n"
            "text = %r\n"
            "out = []\n"
            "def run():\n"
            "    e = OrvExpression(text)\n"
            "    out.append((e.hasParserError(), e.evaluate(), e.evalErrorString()))\n"
            "run()\n"
            # A thread with a small stack, as a server's request threads may have.
            "threading.stack_size(2 * 1024 * 1024)\n"
            "t = threading.Thread(target=run)\n"
            "t.start(); t.join()\n"
            "print(out)\n" % QUINE)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    results = eval(done.stdout)
    assert len(results) == 2
    for parser_error, value, message in results:
        assert not parser_error and value is None
        assert "nested too deeply" in message


def test_nested_eval_within_the_bound_evaluates():
    text = "1"
    for _ in range(20):
        text = "eval(%s) + 1" % OrvExpression.quotedString(text)
    value, e = evaluate(text)
    assert not e.hasEvalError(), e.evalErrorString()
    assert value == 21
