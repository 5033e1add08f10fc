"""Feature requests filtered and ordered by expressions, through a feature source."""
import gc

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvAbstractFeatureIterator, OrvAbstractFeatureSource, OrvExpression, OrvExpressionContext,
                        OrvExpressionContextScope, OrvFeature, OrvFeatureIterator, OrvFeatureRequest, OrvField,
                        OrvFields)

FIELDS = OrvFields()
FIELDS.append(OrvField("name", QVariant.String))
FIELDS.append(OrvField("pop", QVariant.Int))

ROWS = [(1, ["Lisbon", 545796]), (2, ["Porto", 231962]), (3, ["Aveiro", 80954]), (4, ["Faro", None]),
        (5, ["Amadora", 171454]), (6, [None, 10])]


class ListIterator(OrvAbstractFeatureIterator):
    def __init__(self, request):
        super().__init__(request)
        self.pos = 0

    def fetchFeature(self, f):
        if self.pos >= len(ROWS):
            return False
        fid, attrs = ROWS[self.pos]
        self.pos += 1
        f.setFields(FIELDS)
        f.setFeatureId(fid)
        f.setAttributes(attrs)
        f.setValid(True)
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        return True


class ListSource(OrvAbstractFeatureSource):
    def getFeatures(self, request):
        return OrvFeatureIterator(ListIterator(request))


def ids(request):
    it = ListSource().getFeatures(request)
    f = OrvFeature()
    out = []
    while it.nextFeature(f):
        out.append(f.id())
    return out


@pytest.mark.parametrize("expression, expected", [
    ("\"pop\" * 2 > 300000 AND name LIKE 'A%'", [5]),
    ("pop > 200000", [1, 2]),
    ("pop IS NULL OR name IS NULL", [4, 6]),
    ("name ILIKE '%O'", [2, 3, 4]),
    ("pop > 'abc'", []),          # evaluation errors reject the feature
    ("nosuchcolumn = 1", []),
    ("1", [1, 2, 3, 4, 5, 6]),
])
def test_filter_expression(expression, expected):
    request = OrvFeatureRequest().setFilterExpression(expression)
    assert request.filterType() == OrvFeatureRequest.FilterExpression
    assert request.filterExpression().expression() == expression
    assert ids(request) == expected


def test_request_from_expression_and_context():
    ctx = OrvExpressionContext()
    scope = OrvExpressionContextScope()
    scope.setVariable("limit", 200000)
    ctx.appendScope(scope)
    request = OrvFeatureRequest(OrvExpression("pop > @limit"), ctx)
    assert ids(request) == [1, 2]
    request.expressionContext().lastScope().setVariable("limit", 500000)
    assert ids(request) == [1]
    request.combineFilterExpression("name = 'Porto'")
    # The two parsed trees under one AND.
    joined = OrvExpression("(pop > @limit) AND (name = 'Porto')").dump()
    assert request.filterExpression().expression() == joined
    assert ids(request) == []
    assert ids(OrvFeatureRequest(OrvExpression("pop < 100"))) == [6]
    copy = OrvFeatureRequest(request)
    request.setFilterExpression("TRUE")
    assert copy.filterExpression().expression() == joined
    assert OrvFeatureRequest().filterExpression() is None


@pytest.mark.parametrize("first, second, expected", [
    # A comment ends the text it is in, never the other.
    ("pop > 100000 -- big", "name LIKE 'A%'", [5]),
    ("name LIKE 'A%'", "pop > 100000 --", [5]),
    ("pop > 100000 /* big */", "name = 'Porto' OR name = 'Lisbon'", [1, 2]),
    # One that does not parse rejects every feature.
    ("pop >", "TRUE", []),
    ("TRUE", "pop >", []),
])
def test_combined_filters_join_parsed_trees(first, second, expected):
    request = OrvFeatureRequest().setFilterExpression(first).combineFilterExpression(second)
    assert request.filterType() == OrvFeatureRequest.FilterExpression
    assert ids(request) == expected


def test_filter_expression_outlives_its_python_objects():
    request = OrvFeatureRequest().setFilterExpression("pop > 200000")
    expr = request.filterExpression()
    del request
    gc.collect()
    assert expr.expression() == "pop > 200000"  # kept alive by its request


@pytest.mark.parametrize("clauses, expected", [
    ([("pop", True)], [6, 3, 5, 2, 1, 4]),            # ascending: nulls last
    ([("pop", False)], [4, 1, 2, 5, 3, 6]),           # descending: nulls first
    ([("pop", True, True)], [4, 6, 3, 5, 2, 1]),
    ([("name", True)], [5, 3, 4, 1, 2, 6]),
    ([("length(name)", True), ("name", False)], [4, 2, 1, 3, 5, 6]),
])
def test_order_by(clauses, expected):
    request = OrvFeatureRequest()
    for c in clauses:
        request.addOrderBy(*c)
    assert ids(request) == expected


def test_order_by_with_filter_and_limit():
    request = OrvFeatureRequest().setFilterExpression("pop IS NOT NULL").addOrderBy("pop", ascending=False).setLimit(2)
    assert ids(request) == [1, 2]


def test_order_by_objects():
    clause = OrvFeatureRequest.OrderByClause("pop")
    assert clause.ascending() and not clause.nullsFirst()
    assert not OrvFeatureRequest.OrderByClause("pop", False).ascending()
    assert OrvFeatureRequest.OrderByClause("pop", ascending=False).nullsFirst()
    clause.setNullsFirst(True)
    assert clause.dump() == "pop ASC NULLS FIRST"
    assert clause.expression().expression() == "pop"
    order = OrvFeatureRequest.OrderBy([clause, OrvFeatureRequest.OrderByClause("upper(name)", False)])
    assert [c.dump() for c in order.list()] == ["pop ASC NULLS FIRST", "upper(name) DESC NULLS FIRST"]
    assert sorted(order.usedAttributes()) == ["name", "pop"]
    doc = QDomDocument()
    el = doc.createElement("order")
    order.save(el)
    back = OrvFeatureRequest.OrderBy()
    back.load(el)
    assert back.dump() == order.dump()
    request = OrvFeatureRequest().setOrderBy(order)
    assert request.orderBy().dump() == order.dump()
