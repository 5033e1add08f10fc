import math
import warnings

import pytest

from orvo._core import (GEOCRS_ID, Orvo, OrvCoordinateReferenceSystem, OrvCsException, OrvDistanceArea, OrvPoint,
                        OrvUnitTypes)

pyproj = pytest.importorskip("pyproj")

P = OrvPoint


def geodesic(ellipsoid="WGS84", source="EPSG:4326"):
    d = OrvDistanceArea()
    d.setSourceAuthId(source)
    assert d.setEllipsoid(ellipsoid)
    d.setEllipsoidalMode(True)
    return d


def test_defaults():
    d = OrvDistanceArea()
    assert d.sourceCrsId() == GEOCRS_ID and d.geographic()
    assert d.ellipsoid() == "NONE" and not d.ellipsoidalEnabled() and not d.willUseEllipsoid()
    assert d.lengthUnits() == Orvo.Degrees
    assert d.areaUnits() == OrvUnitTypes.SquareDegrees
    d.setEllipsoidalMode(True)
    assert not d.willUseEllipsoid()   # no ellipsoid yet


@pytest.mark.parametrize("ellps", ["WGS84", "GRS80", "intl", "bessel", "clrk66"])
@pytest.mark.parametrize("a, b", [((0, 0), (1, 1)), ((10, 50), (30, 60)), ((-170, -40), (170, -45)), ((0, 89), (180, 89))])
def test_geodesic_lines_agree_with_pyproj(ellps, a, b):
    d = geodesic(ellps)
    peer = pyproj.Geod(ellps=ellps)
    az1, az2, dist = peer.inv(a[0], a[1], b[0], b[1])
    assert d.measureLine(P(*a), P(*b)) == pytest.approx(dist, rel=1e-12, abs=1e-6)
    assert d.measureLine([P(*a), P(*b)]) == pytest.approx(dist, rel=1e-12, abs=1e-6)
    assert d.bearing(P(*a), P(*b)) == pytest.approx(math.radians(az1), abs=1e-12)
    distance, course1, course2 = d.computeDistanceBearing(P(*a), P(*b))
    assert distance == pytest.approx(dist, rel=1e-12, abs=1e-6)
    assert course1 == pytest.approx(math.radians(az1), abs=1e-12)
    assert course2 == pytest.approx(math.radians(az2), abs=1e-12)
    assert d.computeDistance([P(*a), P(*b), P(*a)]) == pytest.approx(2 * dist, rel=1e-12, abs=1e-6)


@pytest.mark.parametrize("ring", [
    [(0, 0), (1, 0), (1, 1), (0, 1)],
    [(10, 50), (11, 50), (11, 51), (10, 51), (10, 50)],          # closed ring
    [(-10, -10), (10, -10), (10, 10), (-10, 10)][::-1],          # clockwise
    [(170, -5), (-170, -5), (-170, 5), (170, 5)],                  # across the antimeridian
])
def test_geodesic_areas_agree_with_pyproj(ring):
    d = geodesic()
    lons = [p[0] for p in ring]
    lats = [p[1] for p in ring]
    area, perimeter = pyproj.Geod(ellps="WGS84").polygon_area_perimeter(lons, lats)
    points = [P(*p) for p in ring]
    assert d.measurePolygon(points) == pytest.approx(abs(area), rel=1e-9)
    assert d.computePolygonArea(points) == pytest.approx(abs(area), rel=1e-9)
    assert d.measureLine(points + [points[0]]) == pytest.approx(perimeter, rel=1e-9)


def test_projected_source_is_measured_on_the_ellipsoid():
    d = geodesic(source="EPSG:3857")
    assert not d.geographic()
    to_merc = pyproj.Transformer.from_crs(4326, 3857, always_xy=True)
    a, b = to_merc.transform(10, 50), to_merc.transform(11, 51)
    expected = pyproj.Geod(ellps="WGS84").inv(10, 50, 11, 51)[2]
    assert d.measureLine(P(*a), P(*b)) == pytest.approx(expected, rel=1e-9)
    assert d.lengthUnits() == Orvo.Meters and d.areaUnits() == OrvUnitTypes.SquareMeters
    with pytest.raises(OrvCsException):
        d.measureLine(P(0, 0), P(math.nan, 0))


def test_planar_measurements_in_map_units():
    d = OrvDistanceArea()
    d.setSourceCrs(OrvCoordinateReferenceSystem("EPSG:2263"))   # US feet
    d.setEllipsoidalMode(False)
    assert d.lengthUnits() == Orvo.Feet
    assert d.areaUnits() == OrvUnitTypes.SquareFeet
    assert d.measureLine(P(0, 0), P(3, 4)) == 5
    assert d.measureLine([P(0, 0), P(3, 4), P(3, 0)]) == 9
    square = [P(0, 0), P(10, 0), P(10, 10), P(0, 10)]
    assert d.measurePolygon(square) == 100 == d.computePolygonFlatArea(square)
    assert d.computeDistanceFlat(P(0, 0), P(3, 4)) == 5
    assert d.bearing(P(0, 0), P(1, 0)) == pytest.approx(math.pi / 2)
    assert d.convertLengthMeasurement(5280, Orvo.Miles) == pytest.approx(1.0, rel=1e-5)
    assert d.measureLine([]) == 0 and d.measurePolygon([P(0, 0), P(1, 1)]) == 0


def test_source_crs_overloads():
    d = OrvDistanceArea()
    d.setSourceCrs(OrvCoordinateReferenceSystem("EPSG:3857").srsid())
    assert d.sourceCrsId() == OrvCoordinateReferenceSystem("EPSG:3857").srsid()
    d.setSourceCrs(OrvCoordinateReferenceSystem("EPSG:32633"))
    assert d.sourceCrsId() == OrvCoordinateReferenceSystem("EPSG:32633").srsid()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert d.sourceCrs() == d.sourceCrsId()
    assert [w.category for w in caught] == [DeprecationWarning]


@pytest.mark.parametrize("name, a, invf", [
    ("WGS84", 6378137.0, 298.257223563),
    ("EPSG:7030", 6378137.0, 298.257223563),
    ("intl", 6378388.0, 297.0),
])
def test_ellipsoids_from_proj(name, a, invf):
    d = OrvDistanceArea()
    assert d.setEllipsoid(name) is True
    assert d.ellipsoid() == name
    assert d.ellipsoidSemiMajor() == a
    assert d.ellipsoidInverseFlattening() == pytest.approx(invf, rel=1e-12)
    assert d.ellipsoidSemiMinor() == pytest.approx(a * (1 - 1 / invf), rel=1e-12)


def test_custom_ellipsoids():
    d = OrvDistanceArea()
    assert d.setEllipsoid(6371000.0, 6371000.0) is True
    assert d.ellipsoid().startswith("PARAMETER:")
    d.setEllipsoidalMode(True)
    sphere = pyproj.Geod(a=6371000, b=6371000).inv(0, 0, 90, 0)[2]
    assert d.measureLine(P(0, 0), P(90, 0)) == pytest.approx(sphere)
    assert d.setEllipsoid("PARAMETER:6378137:6356752.314245") is True
    assert d.ellipsoidSemiMinor() == 6356752.314245
    assert d.setEllipsoid("NONE") and not d.willUseEllipsoid()


@pytest.mark.parametrize("args", [("nosuchellipsoid",), ("",), ("EPSG:999999",), ("PARAMETER:a:b",),
                                  (-1.0, 1.0), (1.0, 2.0), (math.nan, 1.0), (0.0, 0.0)])
def test_unknown_ellipsoids_are_refused(args):
    d = OrvDistanceArea()
    assert d.setEllipsoid("GRS80")
    assert d.setEllipsoid(*args) is False
    assert d.ellipsoid() == "GRS80"


def test_copies_are_independent():
    d = geodesic("intl", "EPSG:3857")
    c = OrvDistanceArea(d)
    d.setEllipsoid("WGS84")
    d.setSourceAuthId("EPSG:4326")
    assert c.ellipsoid() == "intl" and c.sourceCrsId() == OrvCoordinateReferenceSystem("EPSG:3857").srsid()
    assert c.willUseEllipsoid()


@pytest.mark.parametrize("value, decimals, unit, keep, text", [
    (1234.5, 2, Orvo.Meters, False, "1.23 km"),
    (1234.5, 1, Orvo.Meters, True, "1234.5 m"),
    (0.05, 1, Orvo.Meters, False, "5.0 cm"),
    (0.005, 0, Orvo.Meters, False, "5 mm"),
    (0.5, 0, Orvo.Kilometers, False, "500 m"),
    (10560, 1, Orvo.Feet, False, "2.0 mi"),
    (3, 0, Orvo.NauticalMiles, False, "3 NM"),
    (1, 0, Orvo.Degrees, False, "1 degree"),
    (2.5, 1, Orvo.Degrees, False, "2.5 degrees"),
    (7, 0, Orvo.UnknownUnit, False, "7"),
])
def test_format_distance(value, decimals, unit, keep, text):
    assert OrvDistanceArea.formatDistance(value, decimals, unit, keepBaseUnit=keep).replace(",", "") == text


@pytest.mark.parametrize("value, decimals, unit, keep, text", [
    (2500000.0, 1, OrvUnitTypes.SquareMeters, False, "2.5 km²"),
    (25000.0, 1, OrvUnitTypes.SquareMeters, False, "2.5 ha"),
    (2500.0, 0, OrvUnitTypes.SquareMeters, False, "2500 m²"),
    (2500000.0, 0, OrvUnitTypes.SquareMeters, True, "2500000 m²"),
    (0.001, 0, OrvUnitTypes.SquareKilometers, False, "1000 m²"),
    (1.5, 1, OrvUnitTypes.Hectares, False, "1.5 ha"),
])
def test_format_area(value, decimals, unit, keep, text):
    assert OrvDistanceArea.formatArea(value, decimals, unit, keep).replace(",", "") == text


def test_text_unit_is_deprecated_and_picks_the_measure():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert OrvDistanceArea.textUnit(25000.0, 1, Orvo.Meters, True).replace(",", "") == "2.5 ha"
        assert OrvDistanceArea.textUnit(1500.0, 1, Orvo.Meters, False, keepBaseUnit=True).replace(",", "") == "1500.0 m"
    assert [w.category for w in caught] == [DeprecationWarning] * 2


def test_convert_measurement_returns_value_and_unit():
    d = OrvDistanceArea()
    value, unit = d.convertMeasurement(1500.0, Orvo.Meters, Orvo.Kilometers, False)
    assert (value, unit) == (1.5, Orvo.Kilometers)
    value, unit = d.convertMeasurement(2e6, Orvo.Meters, Orvo.Kilometers, True)
    assert value == pytest.approx(2.0) and unit == Orvo.Kilometers
    geo = geodesic()
    value, unit = geo.convertMeasurement(1000.0, Orvo.Degrees, Orvo.Kilometers, False)   # geodesic results are metres
    assert (value, unit) == (1.0, Orvo.Kilometers)
    assert geo.convertAreaMeasurement(2e6, OrvUnitTypes.SquareKilometers) == pytest.approx(2.0)
    assert geo.convertLengthMeasurement(1852.0, Orvo.NauticalMiles) == pytest.approx(1.0)


def test_point_lists_need_points():
    d = geodesic()
    with pytest.raises(TypeError):
        d.measureLine((0, 0), (1, 1))
    with pytest.raises(TypeError):
        d.measureLine([P(0, 0), None])
    with pytest.raises(TypeError):
        d.measurePolygon(5)


@pytest.mark.parametrize("wkt, area_rings, line_parts", [
    ("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0),(0.2 0.2, 0.4 0.2, 0.4 0.4, 0.2 0.2))",
     [[(0, 0), (1, 0), (1, 1), (0, 1)], [(0.2, 0.2), (0.4, 0.2), (0.4, 0.4)]], []),
    ("MULTIPOLYGON(((10 50, 11 50, 11 51, 10 50)),((20 -30, 21 -30, 21 -29, 20 -29, 20 -30)))",
     [[(10, 50), (11, 50), (11, 51)], [(20, -30), (21, -30), (21, -29), (20, -29)]], []),
    ("LINESTRING(0 0, 1 1, 2 0)", [], [[(0, 0), (1, 1), (2, 0)]]),
    ("MULTILINESTRING((0 0, 1 1),(170 10, -170 10))", [], [[(0, 0), (1, 1)], [(170, 10), (-170, 10)]]),
    ("POINT(1 2)", [], []),
])
def test_geometry_measures_agree_with_pyproj(wkt, area_rings, line_parts):
    from orvo._core import OrvGeometry
    peer = pyproj.Geod(ellps="WGS84")
    d = geodesic()
    g = OrvGeometry.fromWkt(wkt)

    def ring_area(ring):
        return abs(peer.polygon_area_perimeter([p[0] for p in ring], [p[1] for p in ring])[0])

    def ring_perimeter(ring):
        return peer.polygon_area_perimeter([p[0] for p in ring], [p[1] for p in ring])[1]

    def line_length(part):
        return sum(peer.inv(a[0], a[1], b[0], b[1])[2] for a, b in zip(part, part[1:]))

    holes = [r for r in area_rings[1:]] if wkt.startswith("POLYGON") else []
    shells = area_rings[:1] if wkt.startswith("POLYGON") else area_rings
    expected_area = sum(ring_area(r) for r in shells) - sum(ring_area(r) for r in holes)
    expected_perimeter = sum(ring_perimeter(r) for r in area_rings)
    expected_length = sum(line_length(p) for p in line_parts)
    assert d.measureArea(g) == pytest.approx(expected_area, rel=1e-9)
    assert d.measurePerimeter(g) == pytest.approx(expected_perimeter, rel=1e-9)
    assert d.measureLength(g) == pytest.approx(expected_length, rel=1e-9)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert d.measure(g) == pytest.approx(expected_area or expected_length, rel=1e-9)
    assert [w.category for w in caught] == [DeprecationWarning]


def test_geometry_measures_of_nothing():
    from orvo._core import OrvGeometry
    d = geodesic()
    for g in (None, OrvGeometry()):
        assert d.measureArea(g) == 0 and d.measureLength(g) == 0 and d.measurePerimeter(g) == 0
    collection = OrvGeometry.fromWkt("GEOMETRYCOLLECTION(POINT(1 1), LINESTRING(0 0, 1 1), POLYGON((0 0, 1 0, 1 1, 0 0)))")
    peer = pyproj.Geod(ellps="WGS84")
    assert d.measureLength(collection) == pytest.approx(peer.inv(0, 0, 1, 1)[2])
    assert d.measureArea(collection) == pytest.approx(abs(peer.polygon_area_perimeter([0, 1, 1], [0, 0, 1])[0]))
    planar = OrvDistanceArea()
    planar.setSourceAuthId("EPSG:3857")
    assert planar.measureArea(OrvGeometry.fromWkt("POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))")) == 100
