"""$area and $length measure through the expression's calculator, in its
units, checked against pyproj's geodesic measures."""
import pytest
from PyQt5.QtCore import QVariant
from pyproj import Geod

from orvo._core import (Orvo, OrvDistanceArea, OrvExpression, OrvExpressionContext, OrvFeature, OrvField,
                        OrvFields, OrvGeometry, OrvUnitTypes)

PARCEL = "POLYGON((-9.15 38.70, -9.13 38.70, -9.13 38.72, -9.15 38.72, -9.15 38.70))"
ROAD = "LINESTRING(-9.15 38.70, -9.10 38.75, -9.00 38.76)"


def geodesic(wkt):
    import shapely.wkt
    g = Geod(ellps="WGS84")
    shape = shapely.wkt.loads(wkt)
    if shape.geom_type != "Polygon":
        return 0.0, g.geometry_length(shape)
    area, perimeter = g.geometry_area_perimeter(shape)
    return abs(area), perimeter


def context_for(wkt):
    fields = OrvFields()
    fields.append(OrvField("id", QVariant.Int))
    f = OrvFeature(fields, 1)
    f.setAttributes([1])
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    ctx = OrvExpressionContext()
    ctx.setFeature(f)
    return ctx


def ellipsoidal():
    calc = OrvDistanceArea()
    calc.setSourceAuthId("EPSG:4326")
    assert calc.setEllipsoid("WGS84")
    calc.setEllipsoidalMode(True)
    return calc


@pytest.mark.parametrize("wkt", [PARCEL, ROAD])
def test_dollar_measures_follow_the_calculator(wkt):
    area, length = geodesic(wkt)
    ctx = context_for(wkt)
    e_area, e_length = OrvExpression("$area"), OrvExpression("$length")
    # Without a calculator: planar, in the layer's units (degrees here).
    assert e_area.evaluate(ctx) < 1 and e_length.evaluate(ctx) < 1
    for e in (e_area, e_length):
        e.setGeomCalculator(ellipsoidal())
    assert e_area.evaluate(ctx) == pytest.approx(area, rel=1e-6)
    assert e_length.evaluate(ctx) == pytest.approx(length, rel=1e-6)
    # The units set convert the calculator's metres.
    e_area.setAreaUnits(OrvUnitTypes.SquareKilometers)
    e_length.setDistanceUnits(Orvo.Kilometers)
    assert e_area.evaluate(ctx) == pytest.approx(area / 1e6, rel=1e-6)
    assert e_length.evaluate(ctx) == pytest.approx(length / 1e3, rel=1e-6)
    # A copy of the expression keeps its calculator and units.
    assert OrvExpression(e_area).evaluate(ctx) == pytest.approx(area / 1e6, rel=1e-6)


def test_calculator_in_a_larger_expression_and_a_planar_one():
    ctx = context_for(PARCEL)
    area, perimeter = geodesic(PARCEL)
    e = OrvExpression("round($area / 10000, 2) || ' ha, ' || round($length) || ' m'")
    e.setGeomCalculator(ellipsoidal())
    assert e.evaluate(ctx) == "%s ha, %d m" % (round(area / 10000, 2), round(perimeter))
    planar = OrvDistanceArea()
    planar.setEllipsoidalMode(False)
    e = OrvExpression("$area")
    e.setGeomCalculator(planar)
    assert e.evaluate(ctx) == pytest.approx(OrvGeometry.fromWkt(PARCEL).area())
