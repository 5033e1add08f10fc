"""Long flat chains of operators: parsed, evaluated, written out, prepared,
copied, walked and freed whatever their length, checked against the same
predicate computed in Python over the same features."""
import gc
import random

import pytest
from PyQt5.QtCore import QVariant

from orvo._core import (OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields, OrvOgcUtils,
                        OrvSQLStatement)
from PyQt5.QtXml import QDomDocument

TERMS = 100000


@pytest.fixture(scope="module")
def features():
    fields = OrvFields()
    fields.append(OrvField("id", QVariant.Int))
    fields.append(OrvField("v", QVariant.Double))
    fields.append(OrvField("name", QVariant.String))
    rnd = random.Random(7)
    made = []
    for i in range(60):
        f = OrvFeature(fields, i)
        f.setAttributes([rnd.randrange(-50, 250000), rnd.uniform(-10, 10), rnd.choice(["a", "b", "ab"])])
        made.append(f)
    return fields, made


def _or_chain():
    rnd = random.Random(1)
    ids = [rnd.randrange(0, 250000) for _ in range(TERMS)]
    wanted = set(ids)
    return " OR ".join('"id" = %d' % i for i in ids), lambda a: a["id"] in wanted


def _and_chain():
    rnd = random.Random(2)
    ids = [rnd.randrange(0, 250000) for _ in range(TERMS)]
    unwanted = set(ids)
    return " AND ".join('"id" <> %d' % i for i in ids), lambda a: a["id"] not in unwanted


def _sum_chain():
    rnd = random.Random(3)
    terms = [(rnd.choice("+-"), rnd.randrange(0, 1000)) for _ in range(TERMS - 1)]
    total = sum(k if s == "+" else -k for s, k in terms)
    return '"id"' + "".join(" %s %d" % t for t in terms), lambda a: a["id"] + total


def _mixed_chain():
    # Terms of one precedence each, nested in each other: a sum inside every
    # comparison of an OR chain of AND pairs.
    rnd = random.Random(4)
    pairs = [(rnd.randrange(-40, 40), rnd.randrange(0, 5)) for _ in range(TERMS // 2)]
    text = " OR ".join('("v" * 2 + %d > 0 AND "v" - %d < 1)' % p for p in pairs)
    return text, lambda a: any(a["v"] * 2 + k > 0 and a["v"] - m < 1 for k, m in pairs)


def _concat_chain():
    return '"name"' + " || 'x'" * (TERMS - 1), lambda a: a["name"] + "x" * (TERMS - 1)


CHAINS = {"or": _or_chain, "and": _and_chain, "sum": _sum_chain, "mixed": _mixed_chain, "concat": _concat_chain}


@pytest.mark.parametrize("kind", sorted(CHAINS))
def test_flat_chain_of_100000_terms(features, kind):
    fields, feats = features
    text, python = CHAINS[kind]()
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()[:200]
    context = OrvExpressionContext()
    context.setFields(fields)
    assert e.prepare(context), e.evalErrorString()
    for f in feats:
        context.setFeature(f)
        attributes = {"id": f["id"], "v": f["v"], "name": f["name"]}
        assert e.evaluate(context) == python(attributes), (f.id(), attributes)
        assert not e.hasEvalError()
    # The tree keeps its binary shape: the chain leans to the left.
    root = e.rootNode()
    assert isinstance(root, OrvExpression.NodeBinaryOperator)
    assert isinstance(root.opLeft(), OrvExpression.NodeBinaryOperator)
    del root
    # Written out, it reads back to the same text; copies and columns agree.
    dumped = e.dump()
    assert OrvExpression(dumped).dump() == dumped
    assert set(e.referencedColumns()) == {c for c in ("id", "v", "name") if '"%s"' % c in text}
    assert not e.needsGeometry()
    copy = OrvExpression(e)
    clone = root_clone = e.rootNode().clone()
    del e
    gc.collect()
    context.setFeature(feats[0])
    attributes = {"id": feats[0]["id"], "v": feats[0]["v"], "name": feats[0]["name"]}
    assert copy.evaluate(context) == python(attributes)
    assert clone.dump() == dumped
    del copy, clone, root_clone
    gc.collect()


def test_chain_text_keeps_brackets_where_they_matter():
    for text in ['"a" - (1 - 2) - 3', '("a" OR "b") AND "c" AND "d"', '1 - 2 - 3 * (4 + 5) + 6',
                 '("a" = 1) = ("b" = 2) = TRUE', 'NOT "a" OR NOT "b" OR "c"']:
        e = OrvExpression(text)
        again = OrvExpression(e.dump())
        assert again.dump() == e.dump()
        assert again.evaluate() == e.evaluate()
    assert OrvExpression('"a" - (1 - 2) - 3').dump() == '"a" - (1 - 2) - 3'
    assert OrvExpression('("a" OR "b") AND "c" AND "d"').dump() == '("a" OR "b") AND "c" AND "d"'
    assert OrvExpression("1 - 2 - 3 * (4 + 5) + 6").evaluate() == 1 - 2 - 3 * 9 + 6


def test_short_circuit_and_errors_along_a_chain():
    # The right side of OR and AND is read only when the left leaves the answer open.
    assert OrvExpression("TRUE OR " + " OR ".join(["1/'x'"] * 1000)).evaluate() is True
    assert OrvExpression("FALSE AND " + " AND ".join(["1/'x'"] * 1000)).evaluate() is False
    # An error in the middle of a long chain stops the evaluation with that error.
    e = OrvExpression(" + ".join(["1"] * 5000 + ["'x' * 2"] + ["1"] * 5000))
    assert e.evaluate() is None and e.evalErrorString() == "Cannot convert 'x' to double"
    e = OrvExpression(" OR ".join(["NULL"] * 3000 + ["1"]))
    assert e.evaluate() is True
    e = OrvExpression(" AND ".join(["NULL"] * 3000 + ["1"]))
    assert e.evaluate() is None


@pytest.mark.parametrize("text", [
    "(" * 10000 + "1" + ")" * 10000,
    "1 + (" * 2000 + "1" + ")" * 2000,
    "abs(" * 10000 + "1" + ")" * 10000,
    "2" + " ^ 2" * 10000,
])
def test_genuine_nesting_is_still_refused(text):
    e = OrvExpression(text)
    assert e.hasParserError() and "nested too deeply" in e.parserErrorString()


def test_sql_where_of_100000_terms():
    rnd = random.Random(5)
    ids = [rnd.randrange(0, 10 ** 6) for _ in range(TERMS)]
    where = " OR ".join("t.id = %d" % i for i in ids)
    s = OrvSQLStatement("SELECT t.a FROM t WHERE " + where)
    assert not s.hasParserError(), s.parserErrorString()[:200]
    assert s.dump() == "SELECT t.a FROM t WHERE " + where
    assert OrvSQLStatement(s.dump()).dump() == s.dump()
    assert s.doBasicValidationChecks() == (True, "")

    copy = OrvSQLStatement(s)
    del s
    gc.collect()
    assert copy.dump().endswith(where)
    bad = OrvSQLStatement("SELECT u.a FROM t WHERE " + where)
    assert bad.doBasicValidationChecks()[0] is False


class Counter(OrvSQLStatement.RecursiveVisitor):
    """Counts the column references and binary operators it is shown."""

    def __init__(self):
        super().__init__()
        self.columns, self.operators = 0, 0

    def visit(self, node):
        if isinstance(node, OrvSQLStatement.NodeColumnRef):
            self.columns += 1
        if isinstance(node, OrvSQLStatement.NodeBinaryOperator):
            self.operators += 1
        super().visit(node)


def test_python_visitor_sees_every_node_of_a_chain():
    # Python is shown a copy of each node it visits, so its own walk stays
    # short: the chain here is of a few hundred terms.
    s = OrvSQLStatement("SELECT t.a FROM t WHERE " + " OR ".join("t.id = %d" % i for i in range(300)))
    v = Counter()
    s.acceptVisitor(v)
    # every "t.id" and the selected "t.a"; every "=" and every "OR"
    assert (v.columns, v.operators) == (301, 599)


def test_ogc_filter_of_a_long_chain():
    e = OrvExpression(" OR ".join('"id" = %d' % i for i in range(TERMS)))
    filt, error = OrvOgcUtils.expressionToOgcFilter(e, QDomDocument())
    assert error == ""
    ors = filt.firstChildElement()
    assert ors.localName() == "Or" and ors.childNodes().count() == TERMS
    first = ors.firstChildElement()
    assert first.localName() == "PropertyIsEqualTo" and first.lastChildElement().text() == "0"
    assert ors.lastChildElement().lastChildElement().text() == str(TERMS - 1)
    # Operators that have no flat form in a filter are refused past a depth.
    filt, error = OrvOgcUtils.expressionToOgcFilter(OrvExpression('"id" = ' + " + ".join(["1"] * 2000)), QDomDocument())
    assert filt.isNull() and "nested too deeply" in error
