"""Parsing: error messages with positions, bounded nesting, dump() round trips."""
import pytest

from orvo._core import OrvExpression


def tree(node):
    """A comparable picture of a node tree."""
    if node is None:
        return None
    t = node.nodeType()
    if t == OrvExpression.ntLiteral:
        v = node.value()
        return ("lit", type(v).__name__, v)
    if t == OrvExpression.ntColumnRef:
        return ("col", node.name())
    if t == OrvExpression.ntUnaryOperator:
        return ("un", int(node.op()), tree(node.operand()))
    if t == OrvExpression.ntBinaryOperator:
        return ("bin", int(node.op()), tree(node.opLeft()), tree(node.opRight()))
    if t == OrvExpression.ntInOperator:
        return ("in", node.isNotIn(), tree(node.node()), [tree(n) for n in node.list().list()])
    if t == OrvExpression.ntFunction:
        args = node.args()
        return ("fn", node.fnIndex(), None if args is None else [tree(n) for n in args.list()])
    if t == OrvExpression.ntCondition:
        return ("case", node.dump())
    raise AssertionError(t)


ROUND_TRIP = [
    "1 + 2 * 3", "(1 + 2) * 3", "1 - (2 - 3)", "1 - 2 - 3", "2 ^ 3 ^ 2", "(2 ^ 3) ^ 2", "-(1 + 2)", "-2 ^ 2",
    "NOT (1 = 2)", "(NOT 1) = 2", "NOT NOT TRUE", "a AND b OR c", "a AND (b OR c)", "(a OR b) AND c",
    "'x' || 'y' = 'xy'", "('x' || 'y') || 'z'", "'x' || ('y' || 'z')", "1 + 2 || 3",
    "\"my col\" > 1.5", "\"a\"\"b\" = 'it''s'", "name LIKE 'A%' AND pop * 2 > 1000", "a NOT ILIKE 'b' OR c ~ 'd'",
    "x IS NULL", "x IS NOT NULL", "x IN (1, 'a', NULL)", "x NOT IN (1)", "(x IN (1)) = TRUE", "(1 + 2) IN (3)",
    "CASE WHEN a THEN 1 WHEN b THEN 2 ELSE 3 END", "CASE WHEN a > 1 THEN 'x' END",
    "coalesce(a, b, 0)", "substr('abc', start:=2, length:=1)", "round(1.25, 1)", "@my_var", "$pi", "pi()",
    "1e300 * 10", "0.1 + 0.2", "12345678901234", "TRUE AND FALSE", "'\\n\\t\\\\'",
    "if(x > 1, 'a', 'b')", "a = b = c", "1 < 2 = TRUE", "x // 2 % 3",
]


@pytest.mark.parametrize("text", ROUND_TRIP)
def test_dump_reparses_to_the_same_tree(text):
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    again = OrvExpression(e.dump())
    assert not again.hasParserError(), (e.dump(), again.parserErrorString())
    assert tree(again.rootNode()) == tree(e.rootNode())
    assert again.dump() == e.dump()


@pytest.mark.parametrize("text, message, position", [
    ("'abc", "unterminated string literal", 0),
    ("1 + 'abc", "unterminated string literal", 4),
    ("\"col", "unterminated quoted column name", 0),
    ("$nosuch", "$nosuch is not a known special column", 0),
    ("1 +", "unexpected end of expression", 3),
    ("(1 + 2", "expecting ')'", 6),
    ("1 2", "unexpected number 2", 2),
    ("sqrt(1, 2)", "wrong number of arguments (expected 1, got 2)", 0),
    ("sqrt()", "wrong number of arguments (expected 1, got 0)", 0),
    ("1 # 2", "unexpected character '#'", 2),
    ("CASE 1 END", "expecting WHEN", 5),
    ("CASE WHEN 1 THEN 2", "expecting END", 18),
    ("x IN 1", "expecting '('", 5),
    ("", "empty expression", 0),
    ("12abc", "invalid number", 0),
    ("/* open", "unterminated comment", 0),
    ("substr('a', start:=1, 'b')", "positional argument after named argument", 22),
    ("substr('a', 1, nosuch:=1)", "Invalid parameter name 'nosuch' for substr", 0),
    ("substr(start:=1)", "No value specified for parameter 'string' for substr", 0),
    ("substr('a', 1, START:=2)", "Duplicate parameter specified for 'start' for substr", 0),
    ("sqrt(x:=1)", "sqrt does not supported named parameters", 0),
])
def test_parser_errors(text, message, position):
    e = OrvExpression(text)
    assert e.hasParserError()
    assert message in e.parserErrorString()
    assert e.parserErrorPosition() == position
    assert e.rootNode() is None
    assert e.evaluate() is None


@pytest.mark.parametrize("text", [
    "(" * 10000 + "1" + ")" * 10000,
    "- " * 10000 + "1",
    "NOT " * 10000 + "1",
    "abs(" * 10000 + "1" + ")" * 10000,
    "CASE WHEN 1 THEN " * 5000 + "1" + " END" * 5000,
    "2" + " ^ 2" * 10000,
])
def test_deep_nesting_is_a_parser_error(text):
    e = OrvExpression(text)
    assert e.hasParserError()
    assert "nested too deeply" in e.parserErrorString()


def test_moderate_nesting_parses():
    e = OrvExpression("(" * 100 + "1" + ")" * 100)
    assert e.evaluate() == 1
    e = OrvExpression("1" + " + 1" * 500)
    assert e.evaluate() == 501


def test_comments_and_case_insensitive_keywords():
    assert OrvExpression("1 -- one\n + /* two */ 2").evaluate() == 3
    assert OrvExpression("null is NULL and true Or false").evaluate() is True


def test_expression_keeps_its_text():
    e = OrvExpression("1+1")
    assert e.expression() == "1+1"
    assert e.dump() == "1 + 1"
    e2 = OrvExpression(e)
    assert e2.expression() == "1+1" and e2.evaluate() == 2
    e.setExpression("2*3")
    assert e.evaluate() == 6 and e2.evaluate() == 2
