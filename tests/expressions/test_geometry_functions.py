"""Geometry functions of the expression language, checked against shapely."""
import pytest
import shapely.wkt
from PyQt5.QtCore import QVariant

from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields, OrvGeometry

SQUARE = "POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))"


@pytest.mark.parametrize("text, expected", [
    ("area(geom_from_wkt('%s'))" % SQUARE, 100.0),
    ("length(geom_from_wkt('LINESTRING(0 0, 3 4)'))", 5.0),
    ("x(make_point(2, 3))", 2.0),
    # an empty geometry's centroid is the empty point, which has no coordinates
    ("x(geom_from_wkt('POLYGON EMPTY'))", None),
    ("y(geom_from_wkt('MULTIPOINT(EMPTY)'))", None),
    ("geom_to_wkt(centroid(geom_from_wkt('POLYGON EMPTY')))", "Point EMPTY"),
    ("x(geom_from_wkt('MULTIPOINT((1 2), EMPTY)'))", 1.0),
    ("y(centroid(geom_from_wkt('%s')))" % SQUARE, 5.0),
    ("intersects(geom_from_wkt('%s'), make_point(5, 5))" % SQUARE, True),
    ("contains(geom_from_wkt('%s'), make_point(50, 5))" % SQUARE, False),
    ("within(make_point(1, 1), geom_from_wkt('%s'))" % SQUARE, True),
    ("disjoint(make_point(20, 20), geom_from_wkt('%s'))" % SQUARE, True),
    ("distance(make_point(0, 0), make_point(3, 4))", 5.0),
    ("area(intersection(geom_from_wkt('%s'), buffer(make_point(0, 0), 1, 64)))" % SQUARE,
     shapely.wkt.loads(SQUARE).intersection(shapely.wkt.loads("POINT(0 0)").buffer(1, 64)).area),
])
def test_geometry_functions(text, expected):
    e = OrvExpression(text)
    v = e.evaluate()
    assert not e.hasEvalError(), e.evalErrorString()
    assert v == pytest.approx(expected) if isinstance(expected, float) else v == expected


def test_buffer_area_matches_shapely():
    e = OrvExpression("area(buffer(geom_from_wkt('LINESTRING(0 0, 10 0)'), 2))")
    assert e.evaluate() == pytest.approx(shapely.wkt.loads("LINESTRING(0 0, 10 0)").buffer(2, 8).area, rel=1e-9)


def test_feature_geometry():
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String))
    f = OrvFeature(fields, 3)
    f.setAttributes(["sq"])
    f.setGeometry(OrvGeometry.fromWkt(SQUARE))
    ctx = OrvExpressionContext()
    ctx.setFeature(f)
    assert OrvExpression("$area").evaluate(ctx) == 100.0
    assert OrvExpression("$length").evaluate(ctx) == 40.0
    assert OrvExpression("area(buffer($geometry, 10))").evaluate(ctx) == pytest.approx(
        shapely.wkt.loads(SQUARE).buffer(10, 8).area)
    assert OrvExpression("geom_to_wkt($geometry)").evaluate(ctx).startswith("Polygon")
    assert OrvExpression("$area").needsGeometry() and not OrvExpression("1").needsGeometry()


def test_geometry_errors():
    e = OrvExpression("area('not a geometry')")
    assert e.evaluate() is None and "Cannot convert 'not a geometry' to geometry" in e.evalErrorString()
    e = OrvExpression("geom_from_wkt('nonsense')")
    assert e.evaluate() is None and "Cannot read 'nonsense' as WKT" in e.evalErrorString()
    assert OrvExpression("$geometry").evaluate() is None
