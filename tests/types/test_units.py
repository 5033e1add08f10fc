import math
import warnings

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QColor

from orvo._core import Orvo, OrvInterval, OrvMapUnitScale, OrvUnitTypes

U = OrvUnitTypes


def test_wkb_type_values():
    assert Orvo.WKBPoint25D == -2147483647
    assert Orvo.WKBPoint25D & 0xFFFFFFFF == 0x80000001
    assert Orvo.WKBMultiPolygon25D & 0xFFFFFFFF == 0x80000006
    assert Orvo.WKBNoGeometry == 100
    assert Orvo.Degrees == Orvo.DecimalDegrees == Orvo.DegreesMinutesSeconds == Orvo.DegreesDecimalMinutes == 2
    assert (Orvo.NauticalMiles, Orvo.Kilometers, Orvo.Yards, Orvo.Miles) == (7, 8, 9, 10)
    assert (Orvo.ProviderExtentCalcEvent, Orvo.ProviderCountCalcEvent) == (1001, 1002)
    assert Orvo.ARGB32_Premultiplied == 13


@pytest.mark.parametrize("wkb, single, multi, flat, dims", [
    (Orvo.WKBPoint, Orvo.WKBPoint, Orvo.WKBMultiPoint, Orvo.WKBPoint, 2),
    (Orvo.WKBMultiLineString, Orvo.WKBLineString, Orvo.WKBMultiLineString, Orvo.WKBMultiLineString, 2),
    (Orvo.WKBPolygon25D, Orvo.WKBPolygon25D, Orvo.WKBMultiPolygon25D, Orvo.WKBPolygon, 3),
    (Orvo.WKBMultiPoint25D, Orvo.WKBPoint25D, Orvo.WKBMultiPoint25D, Orvo.WKBMultiPoint, 3),
    (Orvo.WKBNoGeometry, Orvo.WKBNoGeometry, Orvo.WKBNoGeometry, Orvo.WKBNoGeometry, 0),
])
def test_wkb_type_helpers(wkb, single, multi, flat, dims):
    assert Orvo.singleType(wkb) == single
    assert Orvo.multiType(wkb) == multi
    assert Orvo.flatType(wkb) == flat
    assert Orvo.wkbDimensions(wkb) == dims
    assert Orvo.isMultiType(wkb) == (wkb == multi and wkb != single)
    assert Orvo.isSingleType(wkb) == (wkb == single and wkb != multi)


def test_type_names():
    assert Orvo.featureType(Orvo.WKBMultiPolygon25D) == "WKBMultiPolygon25D"
    assert Orvo.featureType(55) is None
    assert Orvo.vectorGeometryType(Orvo.Line) == "Line"
    assert Orvo.vectorGeometryType(42) is None


@pytest.mark.parametrize("text, value, ok", [
    ("12.5", 12.5, True),
    (" 1,234.5 ", 1234.5, True),
    ("abc", 0.0, False),
    ("", 0.0, False),
])
def test_permissive_to_double(text, value, ok):
    assert Orvo.permissiveToDouble(text) == (value, ok)


def test_permissive_to_int():
    assert Orvo.permissiveToInt("1,234") == (1234, True)
    assert Orvo.permissiveToInt("x") == (0, False)


def test_class_attributes():
    assert Orvo.DEFAULT_HIGHLIGHT_COLOR is Orvo.DEFAULT_HIGHLIGHT_COLOR
    assert isinstance(Orvo.DEFAULT_HIGHLIGHT_COLOR, QColor)
    assert isinstance(Orvo.ORVO_VERSION, str) and Orvo.ORVO_VERSION
    assert type(Orvo.ORVO_VERSION_INT) is int
    assert Orvo.DEFAULT_MAPTOPIXEL_THRESHOLD == 1.0
    assert (Orvo.DEFAULT_IDENTIFY_RADIUS, Orvo.DEFAULT_SEARCH_RADIUS_MM) == (0.5, 2.0)
    o = Orvo()
    before = Orvo.DEFAULT_HIGHLIGHT_BUFFER_MM
    o.DEFAULT_HIGHLIGHT_BUFFER_MM = 5
    try:
        assert Orvo().DEFAULT_HIGHLIGHT_BUFFER_MM == 5.0
        with pytest.raises(TypeError):
            o.DEFAULT_HIGHLIGHT_BUFFER_MM = "x"
        assert Orvo().DEFAULT_HIGHLIGHT_BUFFER_MM == 5.0
    finally:
        o.DEFAULT_HIGHLIGHT_BUFFER_MM = before
    o.ORVO_DEV_VERSION = "abc123"
    assert Orvo().ORVO_DEV_VERSION == "abc123"


@pytest.mark.parametrize("call, args, expected", [
    ("fromLiteral", ("feet",), Orvo.Feet),
    ("fromLiteral", ("nonsense",), Orvo.UnknownUnit),
    ("fromLiteral", ("nonsense", Orvo.Meters), Orvo.Meters),
    ("toLiteral", (Orvo.NauticalMiles,), "nautical miles"),
    ("tr", (Orvo.Kilometers,), "kilometers"),
    ("fromTr", ("yards",), Orvo.Yards),
    ("fromUnitToUnitFactor", (Orvo.Kilometers, Orvo.Meters), 1000.0),
])
def test_deprecated_unit_helpers(call, args, expected):
    with pytest.warns(DeprecationWarning):
        assert getattr(Orvo, call)(*args) == expected
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            getattr(Orvo, call)(*args)


def test_from_literal_default_keyword():
    with pytest.warns(DeprecationWarning):
        assert Orvo.fromLiteral("x", defaultType=Orvo.Meters) == Orvo.Meters


def test_distance_units_round_trip():
    for unit in (Orvo.Meters, Orvo.Kilometers, Orvo.Feet, Orvo.Yards, Orvo.Miles, Orvo.NauticalMiles, Orvo.Degrees):
        assert U.decodeDistanceUnit(U.encodeUnit(unit)) == (unit, True)
        assert U.stringToDistanceUnit(U.toString(unit)) == (unit, True)
    for unit in range(U.UnknownAreaUnit):
        assert U.decodeAreaUnit(U.encodeUnit(U.AreaUnit(unit))) == (unit, True)
        assert U.stringToAreaUnit(U.toString(U.AreaUnit(unit))) == (unit, True)
    for unit in range(U.UnknownAngleUnit):
        assert U.decodeAngleUnit(U.encodeUnit(U.AngleUnit(unit))) == (unit, True)


@pytest.mark.parametrize("method", ["decodeDistanceUnit", "decodeAreaUnit", "decodeAngleUnit",
                                    "stringToDistanceUnit", "stringToAreaUnit"])
def test_decoding_unknown_names_gives_a_tuple(method):
    result = getattr(U, method)("no such unit")
    assert isinstance(result, tuple) and len(result) == 2
    assert result[1] is False


def test_encode_unit_overloads_by_enumeration():
    assert U.encodeUnit(U.SquareMeters) == "m2"
    assert U.encodeUnit(0) == "meters"
    assert U.encodeUnit(U.Radians) == "radians"
    assert U.toString(U.Hectares) == "hectares"


@pytest.mark.parametrize("from_, to, factor", [
    (Orvo.Kilometers, Orvo.Meters, 1000.0),
    (Orvo.Miles, Orvo.Feet, 5280.0),
    (Orvo.NauticalMiles, Orvo.Meters, 1852.0),
    (Orvo.Degrees, Orvo.Meters, 2 * math.pi * 6378137 / 360),
    (Orvo.Meters, Orvo.UnknownUnit, 1.0),
    (U.SquareKilometers, U.Hectares, 100.0),
    (U.Acres, U.SquareMeters, 4046.8564224),
    (U.SquareMiles, U.Acres, 640.0),
    (U.Turn, U.AngleDegrees, 360.0),
    (U.Radians, U.AngleDegrees, 180 / math.pi),
    (U.Gon, U.AngleDegrees, 0.9),
    (U.AngleDegrees, U.SecondsOfArc, 3600.0),
])
def test_conversion_factors(from_, to, factor):
    assert U.fromUnitToUnitFactor(from_, to) == pytest.approx(factor)


def test_unit_types_and_area_units():
    assert U.unitType(Orvo.Degrees) == U.Geographic
    assert U.unitType(Orvo.Feet) == U.Standard
    assert U.unitType(Orvo.UnknownUnit) == U.UnknownType
    assert U.unitType(U.SquareDegrees) == U.Geographic
    assert U.distanceToAreaUnit(Orvo.Miles) == U.SquareMiles
    assert U.distanceToAreaUnit(Orvo.UnknownUnit) == U.UnknownAreaUnit


@pytest.mark.parametrize("angle, decimals, unit, text", [
    (1.2345, 2, U.AngleDegrees, "1.23°"),
    (3.14159, 3, U.Radians, "3.142 rad"),
    (10, 0, U.Gon, "10 gon"),
    (1.5, -3, U.UnknownAngleUnit, "2"),
])
def test_format_angle(angle, decimals, unit, text):
    assert U.formatAngle(angle, decimals, unit) == text


def test_interval_setters_and_getters():
    i = OrvInterval()
    assert not i.isValid() and i.seconds() == 0
    i.setHours(1)
    assert (i.seconds(), i.hours(), i.minutes()) == (3600.0, 1.0, 60.0)
    i.setDays(1.5)
    assert (i.seconds(), i.isValid()) == (129600.0, True)
    i.setHours(2)
    i.setValid(False)
    assert (i.seconds(), i.isValid()) == (7200.0, False)
    for setter, getter, unit in [("setYears", "years", OrvInterval.YEARS), ("setMonths", "months", OrvInterval.MONTHS),
                                 ("setWeeks", "weeks", OrvInterval.WEEKS), ("setMinutes", "minutes", OrvInterval.MINUTE),
                                 ("setSeconds", "seconds", 1)]:
        i = OrvInterval()
        getattr(i, setter)(2)
        assert i.seconds() == 2 * unit and getattr(i, getter)() == 2 and i.isValid()
    assert (OrvInterval.YEARS, OrvInterval.MONTHS, OrvInterval.WEEKS) == (31557600, 2592000, 604800)
    assert (OrvInterval.DAY, OrvInterval.HOUR, OrvInterval.MINUTE) == (86400, 3600, 60)


@pytest.mark.parametrize("text, seconds", [
    ("1 day", 86400.0),
    ("2 hours 30 minutes", 9000.0),
    ("1 year, 1 month", 31557600.0 + 2592000.0),
    ("3 weeks 1:00:30", 3 * 604800.0 + 3630.0),
    ("1.5 secs", 1.5),
])
def test_interval_from_string(text, seconds):
    i = OrvInterval.fromString(text)
    assert i.isValid() and i.seconds() == pytest.approx(seconds)


@pytest.mark.parametrize("text", ["", "soon", "1 fortnight", "1 day and more"])
def test_interval_from_bad_string_is_invalid(text):
    assert not OrvInterval.fromString(text).isValid()


def test_interval_equality_and_variant():
    assert OrvInterval(5) == OrvInterval(5)
    assert OrvInterval(5) != OrvInterval(6)
    assert OrvInterval() == OrvInterval()
    assert OrvInterval() != OrvInterval(0)
    assert (OrvInterval(5) == 5) is False
    v = QVariant(OrvInterval(7))
    assert v.typeName() == "OrvInterval"
    assert v.value().seconds() == 7


def test_map_unit_scale_attributes():
    s = OrvMapUnitScale(minScale=1000)
    assert (s.minScale, s.maxScale, s.minSizeMMEnabled, s.minSizeMM, s.maxSizeMMEnabled, s.maxSizeMM) == \
        (1000.0, 0.0, False, 0.0, False, 0.0)
    s.minSizeMMEnabled = 2
    assert s.minSizeMMEnabled is True
    s.maxSizeMMEnabled = 0
    assert s.maxSizeMMEnabled is False
    with pytest.raises(TypeError):
        s.minScale = "x"
    assert s.minScale == 1000.0
    with pytest.raises(TypeError):
        s.minSizeMMEnabled = "yes"
    assert s.minSizeMMEnabled is True
    copy = OrvMapUnitScale(s)
    copy.maxSizeMM = 3
    assert s.maxSizeMM == 0


@pytest.mark.parametrize("a, b, equal", [
    (0, 1e-16, True),
    (0, 1e-15, False),
    (5, 5, True),
    (float("nan"), float("nan"), False),
])
def test_map_unit_scale_near_equality(a, b, equal):
    assert (OrvMapUnitScale(a) == OrvMapUnitScale(b)) is equal
    assert (OrvMapUnitScale(a) != OrvMapUnitScale(b)) is (not equal)


def test_wkb_types_of_the_geometry_model():
    from orvo._core import OrvWKBTypes as W
    pairs = [(W.Point, Orvo.WKBPoint), (W.MultiPolygon, Orvo.WKBMultiPolygon), (W.Point25D, Orvo.WKBPoint25D),
             (W.NoGeometry, Orvo.WKBNoGeometry), (W.Unknown, Orvo.WKBUnknown)]
    for new, old in pairs:
        assert Orvo.fromNewWkbType(new) == old
        assert Orvo.fromOldWkbType(old) == new
    assert Orvo.fromNewWkbType(W.LineStringZ) == Orvo.WKBLineString25D
    # Curves are the linear type they are drawn as; measures are dropped.
    for new, old in [(W.CircularString, Orvo.WKBLineString), (W.CompoundCurveZ, Orvo.WKBLineString25D),
                     (W.CurvePolygon, Orvo.WKBPolygon), (W.MultiCurve, Orvo.WKBMultiLineString),
                     (W.MultiSurfaceZM, Orvo.WKBMultiPolygon25D), (W.PointM, Orvo.WKBPoint),
                     (W.MultiPointZM, Orvo.WKBMultiPoint25D)]:
        assert Orvo.fromNewWkbType(new) == old, new
    assert Orvo.fromOldWkbType(55) == W.Unknown


@pytest.mark.parametrize("min_scale, max_scale, expected", [
    (0, 0, 2.0),          # no range: the context's own
    (1e-5, 0, 2.0),       # the cap is above it
    (1e-3, 0, 0.2),       # capped by the minimum scale
    (0, 1e-3, 2.0),       # the floor is below it
    (0, 1e-5, 20.0),      # floored by the maximum scale
    (1e-3, 1e-2, 0.2),    # capped first, then floored from the capped value
])
def test_map_units_per_pixel_within_a_scale_range(min_scale, max_scale, expected):
    from orvo._core import OrvRenderContext
    ctx = OrvRenderContext()
    m2p = ctx.mapToPixel()
    m2p.setParameters(2.0, 0, 0, 100, 100, 0)
    ctx.setMapToPixel(m2p)
    ctx.setRendererScale(10000)
    assert OrvMapUnitScale(min_scale, max_scale).computeMapUnitsPerPixel(ctx) == pytest.approx(expected)
    with pytest.raises(TypeError):
        OrvMapUnitScale().computeMapUnitsPerPixel(None)
