"""OGC filters (encoding 1.0 and 1.1) read into expressions."""
import os
import sys

import pytest
import shapely.wkt
from PyQt5.QtXml import QDomDocument, QDomElement

from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvGeometry, OrvOgcUtils

sys.path.insert(0, os.path.dirname(__file__))
from xmltools import GML, OGC, element  # noqa: E402


def read(body, version="1.0"):
    """The expression of a filter with the given body, or None."""
    attr = ' version="1.1.0"' if version == "1.1" else ""
    return OrvOgcUtils.expressionFromOgcFilter(
        element('<ogc:Filter xmlns:ogc="%s" xmlns:gml="%s"%s>%s</ogc:Filter>' % (OGC, GML, attr, body)))


def prop(name):
    return "<ogc:PropertyName>%s</ogc:PropertyName>" % name


def lit(value):
    return "<ogc:Literal>%s</ogc:Literal>" % value


def op(tag, *children, **attrs):
    a = "".join(' %s="%s"' % kv for kv in attrs.items())
    return "<ogc:%s%s>%s</ogc:%s>" % (tag, a, "".join(children), tag)


SQUARE = ('<gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>0,0 4,0 4,4 0,4 0,0</gml:coordinates>'
          '</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>')
BOX = '<gml:Box><gml:coordinates>0,0 4,4</gml:coordinates></gml:Box>'
ENVELOPE = '<gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>4 4</gml:upperCorner></gml:Envelope>'

PLACES = [
    # id, name, pop, geometry
    (1, "Porto", 231962, "POINT(1 1)"),
    (2, "Lisboa", 545923, "POINT(3 3)"),
    (3, "porto santo", 5158, "POINT(20 20)"),
    (4, "50%_off", None, "LINESTRING(0 10, 10 10)"),
]


@pytest.fixture
def places(place_fields):
    features = []
    for fid, name, pop, wkt in PLACES:
        f = OrvFeature(place_fields, fid)
        f.setAttributes([name, pop, None])
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    return features


def matching(expression, features):
    """Ids of the features for which the expression is true."""
    ids = []
    for f in features:
        ctx = OrvExpressionContext()
        ctx.setFeature(f)
        value = expression.evaluate(ctx)
        assert not expression.hasEvalError(), expression.evalErrorString()
        if value:
            ids.append(f.id())
    return ids


@pytest.mark.parametrize("body, text", [
    (op("PropertyIsEqualTo", prop("name"), lit("Porto")), "\"name\" = 'Porto'"),
    (op("PropertyIsNotEqualTo", prop("pop"), lit("-3")), '"pop" <> -3'),
    (op("PropertyIsLessThan", prop("pop"), lit("2.5")), '"pop" < 2.5'),
    (op("PropertyIsGreaterThanOrEqualTo", prop("pop"), lit("007")), "\"pop\" >= '007'"),
    (op("PropertyIsEqualTo", prop("name"), lit("Porto"), matchCase="false"), "lower(\"name\") = lower('Porto')"),
    (op("PropertyIsLike", prop("name"), lit("P*o.!*%_\\"), wildCard="*", singleChar=".", escape="!"),
     "\"name\" LIKE 'P%o_*\\\\%\\\\_\\\\\\\\'"),
    (op("PropertyIsLike", prop("name"), lit("p%"), wildCard="%", singleChar="_", escapeChar="\\", matchCase="false"),
     "\"name\" ILIKE 'p%'"),
    (op("PropertyIsNull", prop("pop")), '"pop" IS NULL'),
    (op("PropertyIsBetween", prop("pop"), op("LowerBoundary", lit(10)), op("UpperBoundary", lit(20))),
     '"pop" >= 10 AND "pop" <= 20'),
    (op("And", op("Not", op("PropertyIsNull", prop("a"))), op("PropertyIsEqualTo", prop("b"), lit(1))),
     '(NOT ("a" IS NULL)) AND "b" = 1'),
    (op("PropertyIsGreaterThan", op("Div", op("Mul", prop("a"), lit(2)), op("Sub", prop("b"), lit(1))),
        op("Add", op("Function", prop("c"), name="length"), lit(1))),
     '"a" * 2 / ("b" - 1) > length("c") + 1'),
    ('<ogc:FeatureId fid="places.3"/>', "$id = 3"),
    ('<ogc:FeatureId fid="1"/><ogc:FeatureId fid="places.2"/>', "$id IN (1, 2)"),
    (op("BBOX", prop("geom"), BOX), "intersects($geometry, geom_from_wkt('Polygon ((0 0, 4 0, 4 4, 0 4, 0 0))'))"),
    (op("Within", prop("geom"), SQUARE), "within($geometry, geom_from_wkt('Polygon ((0 0, 4 0, 4 4, 0 4, 0 0))'))"),
    (op("Beyond", prop("geom"), '<gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point>',
        '<ogc:Distance units="m">5</ogc:Distance>'),
     "distance($geometry, geom_from_wkt('Point (1 2)')) > 5.0"),
    (op("PropertyIsGreaterThan", op("Function", lit(SQUARE), name="area"), lit(1)),
     "area(geom_from_wkt('Polygon ((0 0, 4 0, 4 4, 0 4, 0 0))')) > 1"),
])
def test_filter_reads_as_expression_tree(body, text):
    e = read(body)
    assert e is not None and e.isValid()
    assert e.expression() == text
    # the text is the tree's own and parses back to the same tree
    again = OrvExpression(text)
    assert not again.hasParserError(), again.parserErrorString()
    assert again.dump() == e.dump()


@pytest.mark.parametrize("body, ids", [
    (op("PropertyIsEqualTo", prop("name"), lit("porto")), []),
    (op("PropertyIsEqualTo", prop("name"), lit("porto"), matchCase="false"), [1]),
    (op("PropertyIsGreaterThan", prop("pop"), lit("200000")), [1, 2]),
    (op("PropertyIsLike", prop("name"), lit("*orto*"), wildCard="*", singleChar="?", escape="!"), [1, 3]),
    (op("PropertyIsLike", prop("name"), lit("*orto*"), wildCard="*", singleChar="?", escapeChar="!", matchCase="false"), [1, 3]),
    (op("PropertyIsLike", prop("name"), lit("P?rto"), wildCard="*", singleChar="?", escape="!"), [1]),
    # the expression language's own wildcards are plain characters in this pattern
    (op("PropertyIsLike", prop("name"), lit("50%_*"), wildCard="*", singleChar="?", escape="!"), [4]),
    (op("PropertyIsLike", prop("name"), lit("5_!*"), wildCard="*", singleChar="?", escape="!"), []),
    (op("PropertyIsNull", prop("pop")), [4]),
    (op("Not", op("PropertyIsNull", prop("pop"))), [1, 2, 3]),
    (op("PropertyIsBetween", prop("pop"), op("LowerBoundary", lit(5158)), op("UpperBoundary", lit(231962))), [1, 3]),
    (op("Or", op("PropertyIsEqualTo", prop("name"), lit("Lisboa")), op("PropertyIsLessThan", prop("pop"), lit(10000))), [2, 3]),
    ('<ogc:FeatureId fid="places.4"/><ogc:FeatureId fid="places.1"/>', [1, 4]),
    ('<ogc:GmlObjectId gml:id="places.2"/>', [2]),
    (op("BBOX", prop("geom"), BOX), [1, 2]),
    (op("BBOX", ENVELOPE), [1, 2]),
    (op("Intersects", prop("geom"), SQUARE), [1, 2]),
    (op("Disjoint", prop("geom"), SQUARE), [3, 4]),
    (op("Contains", prop("geom"), '<gml:Point><gml:coordinates>5,10</gml:coordinates></gml:Point>'), [4]),
    (op("DWithin", prop("geom"), '<gml:Point><gml:coordinates>3,3</gml:coordinates></gml:Point>',
        '<ogc:Distance units="m">2.9</ogc:Distance>'), [1, 2]),
    (op("And", op("Beyond", prop("geom"), SQUARE, "<ogc:Distance>1</ogc:Distance>"),
        op("PropertyIsGreaterThan", op("Add", prop("pop"), lit(1)), lit(1000))), [3]),
])
def test_filter_selects_features(places, body, ids):
    version = "1.1" if "GmlObjectId" in body or "Envelope" in body else "1.0"
    assert matching(read(body, version), places) == ids


def test_spatial_filters_agree_with_shapely(places):
    ring = [(0, 0), (4, 0), (4, 4), (0, 4), (0, 0)]
    square = shapely.wkt.loads("POLYGON((%s))" % ", ".join("%g %g" % p for p in ring))
    for ogc_name, predicate in [("Intersects", "intersects"), ("Within", "within"), ("Touches", "touches"),
                                ("Crosses", "crosses"), ("Overlaps", "overlaps"), ("Equals", "equals")]:
        expected = [fid for fid, _, _, wkt in PLACES if getattr(shapely.wkt.loads(wkt), predicate)(square)]
        assert matching(read(op(ogc_name, prop("geom"), SQUARE)), places) == expected, ogc_name


@pytest.mark.parametrize("text, same_text", [
    ("\"name\" = 'it''s <b>'", True),
    ('"pop" > 3 AND "pop" <= 10.5', True),
    ('NOT ("pop" <> -2)', True),
    ('"pop" IS NULL OR "name" IS NOT NULL', False),
    ("\"name\" ILIKE 'p%'", True),
    ("\"name\" NOT LIKE '%o'", False),
    ("\"name\" LIKE '50\\\\%%'", True),
    ('"pop" IN (5158, 231962)', False),
    ('"pop" NOT IN (5158)', False),
    ('"pop" + 1 >= length("name") * 2', True),
    ("upper(\"name\") = 'LISBOA' OR $id = 4", True),
])
def test_round_trip_through_filter(places, text, same_text):
    original = OrvExpression(text)
    doc = QDomDocument()
    filt, error = OrvOgcUtils.expressionToOgcFilter(original, doc)
    assert error == ""
    doc.appendChild(filt)
    back = OrvOgcUtils.expressionFromOgcFilter(element(doc.toString()))
    assert back is not None
    if same_text:
        assert back.dump() == original.dump()
    assert matching(back, places) == matching(original, places)


@pytest.mark.parametrize("body", [
    "",
    op("Bogus", prop("a")),
    op("PropertyIsEqualTo", prop("a")),
    op("PropertyIsEqualTo", prop("a"), lit(1), lit(2)),
    op("PropertyIsEqualTo", prop(""), lit(1)),
    op("PropertyIsEqualTo", prop("a"), op("Bogus")),
    op("PropertyIsNull"),
    op("PropertyIsBetween", prop("a"), op("LowerBoundary", lit(1))),
    op("PropertyIsBetween", prop("a"), op("UpperBoundary", lit(1)), op("LowerBoundary", lit(2))),
    op("Not", op("PropertyIsNull", prop("a")), op("PropertyIsNull", prop("b"))),
    op("And"),
    op("Or", op("PropertyIsNull", prop("a")), op("Bogus")),
    op("PropertyIsLike", prop("a"), lit("ends with escape !"), wildCard="*", singleChar="?", escape="!"),
    op("PropertyIsLike", prop("a"), lit("x"), wildCard="*", singleChar="*", escape="!"),
    op("PropertyIsLike", prop("a"), op("Function", prop("b"), name="upper"), wildCard="*", singleChar="?", escape="!"),
    op("PropertyIsEqualTo", op("Function", name="no_such_function"), lit(1)),
    op("PropertyIsEqualTo", op("Function", prop("a"), prop("b"), name="upper"), lit(1)),
    op("PropertyIsEqualTo", op("Add", prop("a")), lit(1)),
    '<ogc:FeatureId fid="places.first"/>',
    '<ogc:FeatureId fid="1"/>' + op("PropertyIsNull", prop("a")),
    op("PropertyIsNull", prop("a")) + op("PropertyIsNull", prop("b")),
    op("Intersects", prop("geom"), '<gml:Point><gml:coordinates>1,x</gml:coordinates></gml:Point>'),
    op("Intersects", prop("geom")),
    op("BBOX", prop("geom"), '<gml:Box><gml:coordinates>1,2</gml:coordinates></gml:Box>'),
    op("DWithin", prop("geom"), SQUARE),
    op("DWithin", prop("geom"), SQUARE, "<ogc:Distance>far</ogc:Distance>"),
    op("Beyond", prop("geom"), SQUARE, "<ogc:Distance>-1</ogc:Distance>"),
])
def test_unreadable_filters_give_none(body):
    assert read(body) is None


def test_null_and_non_filter_elements():
    assert OrvOgcUtils.expressionFromOgcFilter(QDomElement()) is None
    # an operator handed over without its Filter element reads the same
    e = OrvOgcUtils.expressionFromOgcFilter(
        element('<PropertyIsNull xmlns="%s"><PropertyName>a</PropertyName></PropertyIsNull>' % OGC))
    assert e.expression() == '"a" IS NULL'
    with pytest.raises(TypeError):
        OrvOgcUtils.expressionFromOgcFilter(None)


def test_nesting_limits(place_fields):
    # deep nesting is refused, not followed until the stack runs out
    deep = prop("a")
    for _ in range(300):
        deep = op("Not", deep)
    assert read(deep) is None
    # a long list of operands is fine and evaluates
    wide = op("Or", *[op("PropertyIsEqualTo", prop("pop"), lit(i)) for i in range(5000)] +
              [op("PropertyIsEqualTo", prop("name"), lit("Lisboa"))])
    e = read(wide)
    assert e is not None
    f = OrvFeature(place_fields, 1)
    f.setAttributes(["Lisboa", 6000, None])
    assert matching(e, [f]) == [1]
    f.setAttributes(["x", 4999, None])
    assert matching(e, [f]) == [1]
    f.setAttributes(["x", 5000, None])
    assert matching(e, [f]) == []
