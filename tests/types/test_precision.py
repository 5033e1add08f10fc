"""Every call that formats numbers with a precision it is given bounds the
precision: more than 17 decimals is taken as 17 (Qt's formatting aborted on
precisions near 2**31), and a negative precision keeps its meaning."""
import pytest

PRELUDE = """
from PyQt5.QtCore import QVariant

def G(wkt):
    return OrvGeometry.fromWkt(wkt)

def xml(e):
    doc = QDomDocument()
    doc.appendChild(e)
    return doc.toString(-1)

def gml(f):
    doc = QDomDocument()
    return xml(f(doc))

def field_text(p):
    return OrvField("a", QVariant.Double, "double", 20, p).displayString(2.0 / 3)

def feature_json(p):
    f = OrvFeature()
    f.setGeometry(G("POINT(0.123456789012345678 2)"))
    return OrvJSONExporter(precision=p).exportFeature(f)

def expression(text):
    e = OrvExpression(text)
    value = e.evaluate()
    return value if not e.hasEvalError() else "error: " + e.evalErrorString()
"""

# Each call with {p} for the precision, on values with many decimals.
CALLS = [
    "OrvPoint(2.0 / 3, 1.0 / 7).toString({p})",
    "OrvPoint(2.0 / 3, -1.0 / 7).toDegreesMinutes({p})",
    "OrvPoint(2.0 / 3, -1.0 / 7).toDegreesMinutesSeconds({p}, padded=True)",
    "OrvRectangle(1.0 / 3, 1.0 / 7, 2.0 / 3, 5.0 / 7).toString({p})",
    "G('LINESTRING(0.123456789012345678 1, 2 1e-5)').exportToWkt({p})",
    "G('LINESTRING(0.123456789012345678 1, 2 1e-5)').exportToGeoJSON({p})",
    "G('POINT Z (0.123456789012345678 1 2.5)').geometry().asWkt({p})",
    "G('POLYGON((0 0, 0.123456789012345678 0, 0 1, 0 0))').geometry().asJSON({p})",
    "gml(lambda doc: G('POINT(0.123456789012345678 1)').geometry().asGML2(doc, {p}))",
    "gml(lambda doc: G('LINESTRING(0.123456789012345678 1, 2 3)').geometry().asGML3(doc, {p}))",
    "gml(lambda doc: OrvOgcUtils.geometryToGML(G('POINT(0.123456789012345678 1)'), doc, {p}))",
    "gml(lambda doc: OrvOgcUtils.geometryToGML(G('POINT(0.123456789012345678 1)'), doc, 'GML3', {p}))",
    "gml(lambda doc: OrvOgcUtils.rectangleToGMLBox(OrvRectangle(1.0 / 3, 0, 2.0 / 3, 1), doc, {p}))",
    "gml(lambda doc: OrvOgcUtils.rectangleToGMLEnvelope(OrvRectangle(1.0 / 3, 0, 2.0 / 3, 1), doc, {p}))",
    "feature_json({p})",
    "OrvUnitTypes.formatAngle(2.0 / 3, {p}, OrvUnitTypes.AngleDegrees)",
    "OrvDistanceArea.formatDistance(2.0 / 3, {p}, Orvo.Meters)",
    "OrvDistanceArea.formatArea(2.0 / 3, {p}, OrvUnitTypes.SquareMeters)",
    "field_text({p})",
    "expression('format_number(2 / 3, {p})')",
]
LARGE = [2**31 - 1, 10**6, 18]


def test_large_precisions_are_taken_as_17(run_cases):
    cases = [c.format(p=p) for c in CALLS for p in [17] + LARGE]
    results = run_cases(cases, PRELUDE)
    for call in CALLS:
        at17 = results.get(call.format(p=17))
        assert at17 and not at17.startswith(("crashed", "hung", "raised")), (call, at17)
        for p in LARGE:
            assert results.get(call.format(p=p)) == at17, (call, p)


def test_negative_precisions_keep_their_meaning(run_cases):
    cases = {
        # QString::number's default of 6 decimals, and its shortest form.
        "OrvPoint(2.0 / 3, 1.0 / 7).toString(-1)": "'0.666667,0.142857'",
        "OrvPoint(2.0 / 3, 1.0 / 7).toString(-2**31)": "'0.666667,0.142857'",
        "OrvPoint(2.0 / 3, 1.0 / 7).toString(-128)": "'0.6666666666666666,0.14285714285714285'",
        # No decimals.
        "OrvRectangle(1.0 / 3, 1.0 / 7, 2.0 / 3, 5.0 / 7).toString(-1)": "'0,0 : 1,1'",
        "G('LINESTRING(0.123456789012345678 1, 2 1e-5)').exportToWkt(-2**31)": "'LineString (0 1, 2 0)'",
        "OrvPoint(2.0 / 3, -1.0 / 7).toDegreesMinutes(-1)": '"0°40\'E,0°9\'S"',
        "OrvUnitTypes.formatAngle(2.0 / 3, -5, OrvUnitTypes.AngleDegrees)": "'1°'",
        "OrvDistanceArea.formatDistance(2.0 / 3, -5, Orvo.Meters)": "'1 m'",
        # Not a number of decimals: the field shows its value as it is.
        "field_text(-3)": "'0.6666666666666666'",
        # Rounding to tens, and the error of a negative number of places.
        "expression('round(1234.5, -2)')": "1200.0",
        "expression('format_number(2 / 3, -1)')": "'error: Number of places must not be negative'",
    }
    assert run_cases(list(cases), PRELUDE) == cases


@pytest.mark.parametrize("text, value", [
    ("round(1.5, 400)", 1.5),   # more places than a double holds
    ("round(0.000000000000000000000123456, 25)", 1.23e-22),
    ("round(1234.5, -400)", 0.0),
    ("round(1234.5, -2)", 1200.0),
])
def test_round_with_extreme_places(text, value):
    from orvo._core import OrvExpression
    assert OrvExpression(text).evaluate() == pytest.approx(value)
