"""Nodes the evaluator parsed itself pass their operands to each other as
plain values and lend strings; nodes made in Python are called through their
eval() and hand QVariants over. Both must give the same value for any mix of
operators and operand kinds."""
import random

import pytest
from PyQt5.QtCore import QVariant

from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields

E = OrvExpression
OPERATORS = ["AND", "OR", "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "//", "%", "^", "||",
             "LIKE", "NOT LIKE", "ILIKE", "NOT ILIKE", "IS", "IS NOT", "~"]
VALUES = [0, 1, -7, 2147483647, -2147483648, 9007199254740993, 2.5, -0.0, 1e300, "10", "9", "abc", "A%", "a_c",
          "", "true", "2.5", None, True, False]
FIELDS = ["i", "d", "s", "n", "b"]


def rebuild(node):
    """The same tree out of nodes made in Python."""
    if isinstance(node, E.NodeBinaryOperator):
        return E.NodeBinaryOperator(node.op(), rebuild(node.opLeft()), rebuild(node.opRight()))
    if isinstance(node, E.NodeUnaryOperator):
        return E.NodeUnaryOperator(node.op(), rebuild(node.operand()))
    if isinstance(node, E.NodeLiteral):
        return E.NodeLiteral(node.value())
    if isinstance(node, E.NodeColumnRef):
        return E.NodeColumnRef(node.name())
    raise AssertionError(type(node))


def operand(rnd, depth):
    pick = rnd.random()
    if depth > 0 and pick < 0.3:
        return "(%s)" % expression(rnd, depth - 1)
    if pick < 0.65:
        return '"%s"' % rnd.choice(FIELDS)
    return E.quotedValue(rnd.choice(VALUES))


def expression(rnd, depth):
    return "%s %s %s" % (operand(rnd, depth), rnd.choice(OPERATORS), operand(rnd, depth))


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and a != a and b != b:
        return True
    return a == b and type(a) is type(b)


@pytest.mark.parametrize("seed", range(6))
def test_parsed_and_python_made_trees_agree(seed):
    rnd = random.Random(seed)
    fields = OrvFields()
    for name, kind in zip(FIELDS, [QVariant.LongLong, QVariant.Double, QVariant.String, QVariant.Int, QVariant.Bool]):
        fields.append(OrvField(name, kind))
    ctx = OrvExpressionContext()
    ctx.setFields(fields)
    checked = 0
    for _ in range(150):
        text = expression(rnd, 2)
        e = E(text)
        assert not e.hasParserError(), (text, e.parserErrorString())
        assert e.prepare(ctx)
        general = rebuild(e.rootNode())
        reference = E(text)
        for _ in range(4):
            f = OrvFeature(fields, 1)
            f.setAttributes([rnd.choice([0, 3, -2, 2**40, None, "7"]), rnd.choice([0.5, -1.25, 0.0, None]),
                             rnd.choice(["abc", "ABC", "10", "", None, "x%"]), rnd.choice([None, 1]),
                             rnd.choice([True, False, None])])
            ctx.setFeature(f)
            fast = e.evaluate(ctx)
            slow = general.eval(reference, ctx)
            assert e.hasEvalError() == reference.hasEvalError(), text
            if not e.hasEvalError():
                assert same(fast, slow), (text, f.attributes(), fast, slow)
                checked += 1
            reference.setEvalErrorString("")
    assert checked > 300
