"""Geometries as PostGIS's own regression cases hold them: each input is
answered by Orvo beside PostGIS 3.3 on the test server (on the GEOS Orvo
links), and beside OGR or shapely where they answer it."""
import math
import re
import struct

import psycopg2
import pytest
import shapely.wkb
import shapely.wkt
from osgeo import ogr

from orvo._core import OrvGeometry, OrvGeometryEngine, OrvOgcUtils, OrvVectorLayer, OrvWKBTypes

ogr.UseExceptions()

SQUARE = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))"


def wkb_type(wkb):
    return struct.unpack("<I", bytes(wkb)[1:5])[0]


def ogr_wkb(wkt):
    return bytes(ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkb(ogr.wkbNDR))


def from_wkb(wkb):
    g = OrvGeometry()
    g.fromWkb(bytes(wkb))
    return g


def as_shapely(g):
    return shapely.wkb.loads(bytes(g.asWkb()))


# Hand-made ISO WKB, for input no peer writes.
def points(coords):
    return struct.pack("<I", len(coords)) + b"".join(struct.pack("<%dd" % len(c), *c) for c in coords)


def line(code, coords):
    return struct.pack("<BI", 1, code) + points(coords)


def compound(code, parts):
    return struct.pack("<BII", 1, code, len(parts)) + b"".join(parts)


def polygon(code, rings):
    return struct.pack("<BII", 1, code, len(rings)) + b"".join(points(r) for r in rings)


# 1. An untagged container takes its parts' dimensions.
UNTAGGED = [
    "CURVEPOLYGON (COMPOUNDCURVE M (CIRCULARSTRING M (0 0 1, 1 1 2, 2 0 3), (2 0 3, 0 0 1)))",
    "COMPOUNDCURVE (CIRCULARSTRING M (0 0 1, 1 1 2, 2 0 3))",
    "MULTICURVE (CIRCULARSTRING M (0 0 1, 1 1 2, 2 0 3))",
    "MULTISURFACE (CURVEPOLYGON M (CIRCULARSTRING M (0 0 1, 1 1 2, 0 0 3)))",
    "GEOMETRYCOLLECTION (POINT M (1 2 3))",
    "GEOMETRYCOLLECTION (LINESTRING Z (0 0 1, 1 1 2), POINT Z (1 2 3))",
    "GEOMETRYCOLLECTION (MULTIPOINT ZM ((1 2 3 4)))",
]


@pytest.mark.parametrize("wkt", UNTAGGED)
def test_an_untagged_container_takes_its_parts_dimensions(postgis, wkt):
    g = OrvGeometry.fromWkt(wkt)
    assert not g.isEmpty()
    assert int(g.geometry().wkbType()) == wkb_type(ogr_wkb(wkt))
    # PostGIS reads the WKB written as it reads the text (it refused the
    # Z container over M parts: "Dimensions mismatch in lwcollection").
    theirs = postgis("SELECT ST_AsText(%s::geometry)", wkt)
    assert postgis("SELECT ST_AsText(ST_GeomFromWKB(%s))", psycopg2.Binary(g.asWkb())) == theirs


# 2. Curves that are no curves: (WKT, its WKB, PostGIS's reason, ours).
NO_CURVES = [
    ("COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 1 0), (1 2, 0 1))",
     compound(9, [line(8, [(0, 0), (1, 1), (1, 0)]), line(2, [(1, 2), (0, 1)])]),
     "incontinuous compound curve", "the parts of a compound curve do not join: part 1 ends at 1 0, part 2 starts at 1 2"),
    ("COMPOUNDCURVE ((0 0, 1 1), (2 2, 3 3))",
     compound(9, [line(2, [(0, 0), (1, 1)]), line(2, [(2, 2), (3, 3)])]),
     "incontinuous compound curve", "the parts of a compound curve do not join"),
    ("CIRCULARSTRING (0 0, 1 1)", line(8, [(0, 0), (1, 1)]),
     "geometry requires more points", "a circular string needs at least 3 points (it has 2)"),
    ("CIRCULARSTRING (0 0, 1 1, 2 0, 3 1)", line(8, [(0, 0), (1, 1), (2, 0), (3, 1)]),
     "geometry must have an odd number of points", "a circular string needs an odd number of points (it has 4)"),
    ("COMPOUNDCURVE ((0 0, 1 1), (1 1))", compound(9, [line(2, [(0, 0), (1, 1)]), line(2, [(1, 1)])]),
     "geometry requires more points", "a line string in a compound curve needs at least 2 points (it has 1)"),
    ("COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), CIRCULARSTRING (2 0, 3 1))",
     compound(9, [line(8, [(0, 0), (1, 1), (2, 0)]), line(8, [(2, 0), (3, 1)])]),
     "geometry requires more points", "a circular string needs at least 3 points (it has 2)"),
    ("POLYGON ((0 0, 1 1, 0 0))", polygon(3, [[(0, 0), (1, 1), (0, 0)]]),
     "geometry requires more points", "a ring needs at least 4 points (it has 3)"),
    ("POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 2))", polygon(3, [[(0, 0), (10, 0), (10, 10), (0, 0)], [(1, 1), (2, 2)]]),
     "geometry requires more points", "a ring needs at least 4 points (it has 3)"),
    ("TRIANGLE Z ((0 0 0, 1 0 0, 1 1 0, 0 0 1))", polygon(1017, [[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 0, 1)]]),
     "geometry contains non-closed rings", "a triangle's ring must hold 4 points and end where it starts, z included"),
    ("TRIANGLE ((0 0, 1 0, 1 1))", polygon(17, [[(0, 0), (1, 0), (1, 1)]]),
     "triangle must have exactly 4 points", "a triangle's ring must hold 4 points and end where it starts, z included"),
]


@pytest.mark.parametrize("wkt, wkb, their_reason, our_reason", NO_CURVES, ids=[c[0] for c in NO_CURVES])
def test_a_curve_that_is_no_curve_is_refused_in_wkt_and_wkb(postgis, logged, wkt, wkb, their_reason, our_reason):
    assert postgis.error("SELECT %s::geometry", wkt) == their_reason
    if not wkt.startswith("POLYGON"):  # OGR reads rings of 3 points
        with pytest.raises(RuntimeError):
            ogr.CreateGeometryFromWkt(wkt)
    assert OrvGeometry.fromWkt(wkt).isEmpty()
    assert from_wkb(wkb).isEmpty()
    reasons = [(tag, m) for tag, m in logged if tag in ("WKT", "WKB")]
    assert [tag for tag, m in reasons] == ["WKT", "WKB"], reasons
    assert all(m.startswith("%s refused: %s" % (tag, our_reason)) for tag, m in reasons), reasons


@pytest.mark.parametrize("wkt", [
    "CIRCULARSTRING EMPTY", "CIRCULARSTRING (0 0, 1 1, 2 0, 3 -1, 4 0)",
    "COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 3 0), CIRCULARSTRING (3 0, 4 1, 5 0))",
    "COMPOUNDCURVE Z ((0 0 0, 1 1 0), (1 1 5, 2 2 0))",  # joined in x and y
    "COMPOUNDCURVE ((0 0, 1 1), (1.000000000000001 1, 2 2))",  # joined as OGR joins them
    "CURVEPOLYGON (CIRCULARSTRING (0 0, 1 1, 0 0))",
    "POLYGON Z ((0 0 0, 1 0 0, 1 1 0, 0 0 1))",  # closed in x and y
])
def test_curves_and_rings_that_hold_are_read_as_postgis_reads_them(postgis, wkt):
    for g in (OrvGeometry.fromWkt(wkt), from_wkb(OrvGeometry.fromWkt(wkt).asWkb())):
        assert postgis("SELECT ST_AsText(ST_GeomFromWKB(%s))", psycopg2.Binary(g.asWkb())) == \
            postgis("SELECT ST_AsText(%s::geometry)", wkt)
    assert not OrvGeometry.fromWkt("TRIANGLE ((0 0, 1 0, 1 1, 0 0))").isEmpty()


# 3. An unclosed ring is closed on reading, as OGR's CloseRings closes it.
UNCLOSED = [
    "POLYGON ((0 0, 10 0, 10 10, 0 10))",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3))",
    "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10)), ((20 20, 21 20, 21 21)))",
    "POLYGON Z ((0 0 1, 10 0 2, 10 10 3, 0 10 4))",
]


@pytest.mark.parametrize("wkt", UNCLOSED)
@pytest.mark.parametrize("read", ["wkt", "wkb"])
def test_an_unclosed_ring_is_closed_and_every_measure_agrees(postgis, wkt, read):
    closed = ogr.CreateGeometryFromWkt(wkt)
    closed.CloseRings()
    closed_wkt = closed.ExportToIsoWkt()
    ours = OrvGeometry.fromWkt(wkt) if read == "wkt" else from_wkb(ogr_wkb(wkt))
    theirs = shapely.wkt.loads(closed_wkt)
    assert as_shapely(ours).equals_exact(theirs, 0)
    assert ours.isGeosValid()
    assert ours.area() == pytest.approx(theirs.area) == pytest.approx(postgis("SELECT ST_Area(%s::geometry)", closed_wkt))
    assert ours.length() == pytest.approx(theirs.length) == pytest.approx(postgis("SELECT ST_Perimeter(%s::geometry)", closed_wkt))
    boundary = ours.geometry().boundary()
    assert shapely.wkb.loads(bytes(boundary.asWkb()[0])).equals(theirs.boundary)
    itself = OrvGeometry.fromWkt(closed_wkt)
    assert ours.intersects(itself) and ours.equals(itself) and ours.contains(itself)


def test_an_unclosed_curved_ring_is_closed_with_a_line(postgis):
    ours = OrvGeometry.fromWkt("CURVEPOLYGON (CIRCULARSTRING (0 0, 1 1, 2 0))")
    closed = "CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 0 0)))"
    assert ours.exportToWkt() == "CurvePolygon (CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 0 0)))"
    # PostGIS measures the arc as its chords.
    assert ours.area() == pytest.approx(math.pi / 2) == pytest.approx(postgis("SELECT ST_Area(%s::geometry)", closed), rel=1e-3)
    assert ours.isGeosValid()


def test_a_gml_ring_left_open_is_read_closed():
    gml = ('<gml:Polygon xmlns:gml="http://www.opengis.net/gml"><gml:outerBoundaryIs><gml:LinearRing>'
           '<gml:coordinates>0,0 10,0 10,10 0,10</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>')
    theirs = ogr.CreateGeometryFromGML(gml)
    theirs.CloseRings()
    ours = OrvOgcUtils.geometryFromGML(gml)
    assert as_shapely(ours).equals_exact(shapely.wkt.loads(theirs.ExportToWkt()), 0)


def test_a_file_with_an_unclosed_ring_reads_it_closed(tmp_path):
    # A ring of 3 points, which WKT and WKB refuse, is kept as OGR reads it.
    path = str(tmp_path / "unclosed.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("t", geom_type=ogr.wkbPolygon)
    for wkt in ("POLYGON ((0 0, 10 0, 10 10, 0 10))", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "POLYGON ((0 0, 1 1, 0 0))"):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None
    # OGR reads the ring as it is stored, open.
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetNextFeature().GetGeometryRef().ExportToWkt() == "POLYGON ((0 0,10 0,10 10,0 10))"
    ds = None
    layer = OrvVectorLayer(path + "|layername=t", "t", "ogr")
    assert layer.isValid()
    wkts = [f.geometry().exportToWkt() for f in layer.getFeatures()]
    assert wkts == ["Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))"] * 2 + ["Polygon ((0 0, 1 1, 0 0))"]


# 4. A predicate on input GEOS cannot take logs its reason.
def predicates(cls):
    """The predicates and relates of a class, from its bindings' docstrings."""
    found = []
    for name in dir(cls):
        doc = getattr(getattr(cls, name), "__doc__", None) or ""
        for sig in doc.splitlines():
            if re.match(r"%s\(self, a0: (OrvGeometry|OrvAbstractGeometryV2)(, a1: str)?(, errorMsg: [^)]*)?\) -> (bool|str)$"
                        % name, sig):
                found.append((name, ", a1: str" in sig))
    return found


BEYOND_GEOS = {
    "LINESTRING (-1e200 5, 1e200 5)": "coordinates must be finite and at most 1e+150 in magnitude",
    "LINESTRING (-1 5, nan nan, 11 5)": "coordinates must be finite and at most 1e+150 in magnitude",
    "LINESTRING (5 5)": "IllegalArgumentException: point array must contain 0 or >1 elements\n",
}


def test_the_predicates_are_those_of_the_geometry_and_the_engine():
    assert sorted(predicates(OrvGeometry)) == sorted((n, False) for n in [
        "contains", "crosses", "disjoint", "equals", "intersects", "isGeosEqual", "overlaps", "touches", "within"])
    assert {n for n, _ in predicates(OrvGeometryEngine)} >= {"relate", "relatePattern", "intersects", "isEqual"}


@pytest.mark.parametrize("wkt", list(BEYOND_GEOS))
def test_a_predicate_geos_cannot_answer_logs_why(postgis, logged, wkt):
    if "e200" in wkt:
        assert postgis("SELECT ST_Intersects(%s::geometry, %s::geometry)", wkt, SQUARE) is True
    square = OrvGeometry.fromWkt(SQUARE)
    other = OrvGeometry.fromWkt(wkt)
    assert not other.isEmpty()
    calls = []
    for name, _ in predicates(OrvGeometry):
        calls += [(name, other, square), (name, square, other)]
    for name, pattern in predicates(OrvGeometryEngine):
        args = ("T********",) if pattern else ()
        calls += [(name, OrvGeometry.createGeometryEngine(other.geometry()), square.geometry()) + args,
                  (name, OrvGeometry.createGeometryEngine(square.geometry()), other.geometry()) + args]
    for name, on, *args in calls:
        del logged[:]
        answer = getattr(on, name)(*args)
        assert answer in (False, ""), name
        logged_name = "equals" if name in ("isGeosEqual", "isEqual") else name
        assert [m for tag, m in logged if tag == "GEOS"] == ["%s failed: %s" % (logged_name, BEYOND_GEOS[wkt])], name


# 5. Coordinates near 1e-200 reach GEOS as they are.
TINY = [
    "POLYGON ((0 0, 1e-200 0, 1e-200 1e-200, 0 1e-200, 0 0))",
    "LINESTRING (0 0, 5e-324 5e-324)",
    "MULTIPOINT ((0 0), (1e-300 1e-300))",
    "POLYGON ((1 1, 1.0000000000000002 1, 1.0000000000000002 1.0000000000000002, 1 1.0000000000000002, 1 1))",
]


@pytest.mark.parametrize("wkt", TINY)
def test_tiny_coordinates_are_answered_as_postgis_and_shapely_answer_them(postgis, wkt):
    ours = OrvGeometry.fromWkt(wkt)
    theirs = shapely.wkt.loads(wkt)
    assert ours.isGeosValid() == theirs.is_valid == postgis("SELECT ST_IsValid(%s::geometry)", wkt)
    assert as_shapely(ours.convexHull()).equals_exact(theirs.convex_hull, 0)
    assert postgis("SELECT ST_GeometryType(ST_ConvexHull(%s::geometry))", wkt) == "ST_" + ours.convexHull().geometry().geometryType()
    envelope = OrvGeometry.createGeometryEngine(ours.geometry()).envelope()
    assert shapely.wkb.loads(bytes(envelope.asWkb()[0])).equals_exact(theirs.envelope, 0)
    square = shapely.wkt.loads(SQUARE)
    matrix = OrvGeometry.createGeometryEngine(ours.geometry()).relate(OrvGeometry.fromWkt(SQUARE).geometry())
    assert matrix == theirs.relate(square) == postgis("SELECT ST_Relate(%s::geometry, %s::geometry)", wkt, SQUARE)


# 6. The boundary of polygons is a (multi) line string.
BOUNDARIES = [
    "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))",
    "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
    "MULTIPOLYGON Z (((0 0 1, 1 0 1, 1 1 1, 0 0 1)), ((5 5 1, 6 5 1, 6 6 1, 5 5 1)))",
    "MULTIPOLYGON (((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1)))",
    "POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1))",
    "POLYGON ((0 0, 10 0, 10 10, 0 0))",
]


@pytest.mark.parametrize("wkt", BOUNDARIES)
def test_the_boundary_of_polygons_is_as_postgis_gives_it(postgis, wkt):
    wkb, size = OrvGeometry.fromWkt(wkt).geometry().boundary().asWkb()
    theirs = postgis("SELECT ST_AsBinary(ST_Boundary(%s::geometry))", wkt)
    assert wkb_type(wkb) == wkb_type(theirs)
    assert postgis("SELECT ST_Equals(ST_GeomFromWKB(%s), ST_GeomFromWKB(%s))", psycopg2.Binary(wkb), theirs) is True
    assert OrvWKBTypes.flatType(wkb_type(wkb)) in (OrvWKBTypes.LineString, OrvWKBTypes.MultiLineString)
