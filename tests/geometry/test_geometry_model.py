import json
import math
import random

import pytest
import shapely.wkb
import shapely.wkt
from osgeo import ogr
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCircularStringV2, OrvCompoundCurveV2, OrvConstWkbPtr, OrvCurvePolygonV2,
                        OrvGeometryCollectionV2, OrvLineStringV2, OrvMultiCurveV2, OrvMultiLineStringV2, OrvMultiPointV2,
                        OrvMultiPolygonV2, OrvPointV2, OrvPolygonV2, OrvVertexId, OrvWKBTypes)

from geometry_helpers import geom_from_wkt

# Texts in the peers' spelling, readable by both shapely and OGR.
SIMPLE = [
    "POINT (1.5 -2)",
    "POINT Z (1 2 3)",
    "LINESTRING (0 0, 1 1, 2 0.5)",
    "LINESTRING Z (0 0 1, 1 1 2)",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))",
    "POLYGON Z ((0 0 1, 1 0 1, 1 1 1, 0 0 1))",
    "MULTIPOINT ((1 2), (3 4))",
    "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 0))",
    "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5), (5.2 5.1, 5.8 5.1, 5.8 5.7, 5.2 5.1)))",
    "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1), POLYGON ((0 0, 1 0, 1 1, 0 0)))",
]
MEASURED = [
    "POINT M (1 2 4)",
    "POINT ZM (1 2 3 4)",
    "LINESTRING M (0 0 1, 1 1 2)",
    "POLYGON ZM ((0 0 1 2, 1 0 1 2, 1 1 1 2, 0 0 1 2))",
    "MULTIPOINT ZM ((1 2 3 4))",
    "CIRCULARSTRING (0 0, 1 1, 2 0)",
    "CIRCULARSTRING Z (0 0 1, 1 1 2, 2 0 3, 3 -1 4, 4 0 5)",
    "COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0))",
    "CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0))",
    "CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 0 0)))",
    "MULTICURVE ((0 0, 1 1), CIRCULARSTRING (0 0, 1 1, 2 0))",
    "MULTISURFACE (((0 0, 1 0, 1 1, 0 0)), CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0)))",
]


@pytest.mark.parametrize("wkt", SIMPLE)
def test_wkb_and_wkt_round_trip_against_shapely(wkt):
    g = geom_from_wkt(wkt)
    wkb, size = g.asWkb()
    assert isinstance(wkb, bytes) and len(wkb) == size == g.wkbSize()
    peer = shapely.wkt.loads(wkt)
    assert shapely.wkb.loads(wkb).equals_exact(peer, 0)
    # Our WKT reads back in the peer with the same coordinates.
    assert shapely.wkt.loads(g.asWkt()).equals_exact(peer, 1e-12)
    # The peer's WKB in either byte order reads back.
    for order in ("little", "big"):
        again = type(g)()
        assert again.fromWkb(OrvConstWkbPtr(shapely.wkb.dumps(peer, big_endian=(order == "big"))))
        assert shapely.wkb.loads(again.asWkb()[0]).equals_exact(peer, 0)


@pytest.mark.parametrize("wkt", SIMPLE + MEASURED)
def test_iso_wkb_round_trip_against_ogr(wkt):
    g = geom_from_wkt(wkt)
    wkb, size = g.asWkb()
    peer = ogr.CreateGeometryFromWkt(wkt)
    assert bytes(peer.ExportToIsoWkb()) == wkb
    again = type(g)()
    assert again.fromWkb(OrvConstWkbPtr(bytes(peer.ExportToIsoWkb(ogr.wkbXDR))))
    assert again.asWkb()[0] == wkb
    assert ogr.CreateGeometryFromWkt(g.asWkt()).Equals(peer)


def test_25d_wkb_reads_as_z():
    peer = ogr.CreateGeometryFromWkt("LINESTRING (0 0 1, 1 1 2)")
    old = bytes(peer.ExportToWkb())  # 2.5D code with the high bit
    line = OrvLineStringV2()
    assert line.fromWkb(OrvConstWkbPtr(old))
    assert line.wkbType() == OrvWKBTypes.LineString25D
    assert line.is3D() and line.zAt(1) == 2


@pytest.mark.parametrize("wkt, length, area", [
    ("LINESTRING (0 0, 3 4)", 5.0, 0.0),
    ("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1))", 0.0, 15.0),
    ("CIRCULARSTRING (0 0, 1 1, 2 0)", math.pi, 0.0),
    ("CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0))", 0.0, math.pi),
    ("CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 0 0)))", 0.0, math.pi / 2),
    ("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 7 5, 7 7, 5 5)))", 0.0, 2.5),
])
def test_measures(wkt, length, area):
    g = geom_from_wkt(wkt)
    assert g.length() == pytest.approx(length)
    assert g.area() == pytest.approx(area)


def test_measures_and_centroid_against_shapely():
    rnd = random.Random(7)
    for _ in range(20):
        cx, cy = rnd.uniform(-100, 100), rnd.uniform(-100, 100)
        pts = sorted((rnd.uniform(0, 2 * math.pi), rnd.uniform(1, 5)) for _ in range(8))
        ring = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a, r in pts]
        ring.append(ring[0])
        wkt = "POLYGON ((%s))" % ", ".join("%r %r" % p for p in ring)
        g, peer = geom_from_wkt(wkt), shapely.wkt.loads(wkt)
        assert g.area() == pytest.approx(peer.area)
        assert g.perimeter() == pytest.approx(peer.length)
        c = g.centroid()
        assert (c.x(), c.y()) == pytest.approx((peer.centroid.x, peer.centroid.y))


def test_circular_arc_segmentized_against_ogr():
    wkt = "CIRCULARSTRING (0 0, 1 1, 2 0)"
    line = geom_from_wkt(wkt).curveToLine()
    assert isinstance(line, OrvLineStringV2)
    peer = ogr.CreateGeometryFromWkt(wkt).GetLinearGeometry()
    assert line.length() == pytest.approx(peer.Length(), rel=1e-3)
    fine = geom_from_wkt(wkt).curveToLine(0.001, OrvPolygonV2.MaximumDifference)
    assert fine.length() == pytest.approx(math.pi, rel=1e-3)
    box = geom_from_wkt(wkt).boundingBox()
    assert (box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum()) == pytest.approx((0, 0, 2, 1))


@pytest.mark.parametrize("data", [
    b"",
    b"\x01",
    b"\x02\x01\x00\x00\x00",                                   # bad byte order
    b"\x01\x01\x00\x00\x00\x00\x00",                           # truncated point
    b"\x01\x02\x00\x00\x00\xff\xff\xff\x7f",                   # huge point count
    b"\x01\x03\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\xff",   # huge ring count
    b"\x01\x07\x00\x00\x00\x01\x00\x00\x00\x01\x63\x00\x00\x00",  # unknown child type
    b"\x01\x63\x00\x00\x00",                                   # unknown type
])
def test_malformed_wkb_is_refused(data):
    for cls in (OrvPointV2, OrvLineStringV2, OrvPolygonV2, OrvGeometryCollectionV2, OrvMultiPolygonV2,
                OrvCompoundCurveV2, OrvCurvePolygonV2):
        assert cls().fromWkb(OrvConstWkbPtr(data)) is False


def test_every_truncation_of_a_collection_is_refused():
    g = geom_from_wkt(MEASURED[-1])
    wkb, _ = g.asWkb()
    for n in range(len(wkb)):
        assert not type(g)().fromWkb(OrvConstWkbPtr(wkb[:n]))
    rnd = random.Random(3)
    for _ in range(300):
        data = bytearray(wkb)
        for _ in range(3):
            data[rnd.randrange(len(data))] = rnd.randrange(256)
        type(g)().fromWkb(OrvConstWkbPtr(bytes(data)))  # never crashes


@pytest.mark.parametrize("text", [
    "", "POINT", "POINT (1)", "POINT (1 2 3 4 5)", "POINT (a b)", "LINESTRING (0 0, 1)", "POLYGON ((0 0, 1 1)",
    "POLYGON ((0 0, 1 1)))", "MULTIPOINT (" * 500, "LINESTRING (0 0 1, 1 1)", "CURVEPOLYGON (POINT (1 1))",
])
def test_malformed_wkt_is_refused(text):
    for cls in (OrvPointV2, OrvLineStringV2, OrvPolygonV2, OrvMultiPointV2, OrvCurvePolygonV2):
        assert cls().fromWkt(text) is False


def test_wkt_precision_and_nan():
    p = OrvPointV2(1.23456789, 2)
    assert p.asWkt(3) == "Point (1.235 2)"
    assert p.asWkt(precision=0) == "Point (1 2)"
    assert OrvPointV2().fromWkt("POINT (nan 1)")


def test_cursor_holds_its_bytes_and_keeps_its_position():
    wkb = OrvPointV2(3, 4).asWkb()[0]
    cursor = OrvConstWkbPtr(bytearray(wkb))
    del wkb
    a, b = OrvPointV2(), OrvPointV2()
    assert a.fromWkb(cursor) and b.fromWkb(cursor)
    assert (a.x(), a.y()) == (b.x(), b.y()) == (3, 4)


def test_gml_and_geojson_against_ogr():
    wkts = ["POINT (1 2)", "LINESTRING (0 0, 1 1)",
            "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))",
            "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
            "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3))", "MULTIPOINT ((1 2), (3 4))"]
    for wkt in wkts:
        g, peer = geom_from_wkt(wkt), ogr.CreateGeometryFromWkt(wkt)
        for method in ("asGML2", "asGML3"):
            doc = QDomDocument()
            elem = getattr(g, method)(doc, 17, "http://www.opengis.net/gml")
            doc.appendChild(elem)
            assert ogr.CreateGeometryFromGML(_qualified(doc)).Equals(peer), (wkt, method)
        assert ogr.CreateGeometryFromJson(g.asJSON()).Equals(peer)
        assert json.loads(g.asJSON())["type"].upper() == peer.GetGeometryName()


def _qualified(doc):
    # Elements were made in the GML namespace; give them the gml prefix for OGR.
    import re
    text = doc.toString(-1)
    text = re.sub(r"<(/?)([A-Za-z]+)", r"<\1gml:\2", text)
    text = text.replace('xmlns="http://www.opengis.net/gml"', 'xmlns:gml="http://www.opengis.net/gml"')
    return text


def test_vertex_walk_and_editing():
    poly = geom_from_wkt("POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))")
    vid, seen = OrvVertexId(), []
    while True:
        ok, pt = poly.nextVertex(vid)
        if not ok:
            break
        seen.append((vid.ring, vid.vertex, pt.x(), pt.y()))
    assert len(seen) == 8 and seen[4] == (1, 0, 1, 1)
    assert poly.moveVertex(OrvVertexId(0, 0, 0, OrvVertexId.SegmentVertex), OrvPointV2(-1, -1))
    assert poly.exteriorRing().pointN(3).x() == -1  # the closing point follows
    assert poly.insertVertex(OrvVertexId(0, 0, 1, OrvVertexId.SegmentVertex), OrvPointV2(2, -1))
    assert poly.vertexCount(0, ring=0) == 5
    assert poly.deleteVertex(OrvVertexId(0, 0, 1, OrvVertexId.SegmentVertex))
    assert poly.vertexCount(0, 0) == 4
    assert not poly.moveVertex(OrvVertexId(0, 7, 0, OrvVertexId.SegmentVertex), OrvPointV2())
    assert not poly.deleteVertex(OrvVertexId(0, 0, 99, OrvVertexId.SegmentVertex))
    line = geom_from_wkt("LINESTRING (0 0, 1 1)")
    assert math.isnan(line.xAt(5)) and line.pointN(-1).x() == 0
    line.setXAt(10, 5.0)  # outside: nothing changes
    assert line.asWkt() == "LineString (0 0, 1 1)"


def test_point_edge_cases():
    assert (OrvPointV2(x=3).x(), OrvPointV2(x=3).y()) == (3, 0)
    p = OrvPointV2(OrvWKBTypes.PointZM, 1, 2, 3, 4)
    assert (p.z(), p.m()) == (3, 4)
    with pytest.raises(ValueError, match="LineString is not a valid WKB type for point geometries"):
        OrvPointV2(OrvWKBTypes.LineString, 1, 2, 3)
    assert OrvPointV2(OrvWKBTypes.Point25D, 1, 2, 3).is3D()
    q = OrvPointV2(2, 5)
    assert (q.dimension(), q.nCoordinates(), q.partCount(), q.ringCount(5), q.vertexCount(3, 4)) == (0, 1, 1, 1, 1)
    assert not q.deleteVertex(OrvVertexId(0, 0, 0, OrvVertexId.SegmentVertex))
    copy = q.vertexAt(OrvVertexId(7, 7, 7, OrvVertexId.SegmentVertex))
    copy.setX(9)
    assert q.x() == 2
    box = q.boundingBox()
    assert (box.xMinimum(), box.xMaximum(), box.yMinimum(), box.yMaximum()) == (2, 2, 5, 5)
    q.setZ(7)
    assert q.z() == 7 and q.wkbType() == OrvWKBTypes.Point
    assert OrvPointV2(1, 2) == OrvPointV2(1, 2) and not (OrvPointV2(1, 2) != OrvPointV2(1, 2))


def test_class_names_and_counts_of_empty_geometries():
    assert OrvLineStringV2().geometryType() == "LineString" and OrvLineStringV2().dimension() == 1
    assert OrvCircularStringV2().hasCurvedSegments() and OrvCircularStringV2().geometryType() == "CircularString"
    assert OrvCompoundCurveV2().nCurves() == 0 and OrvCompoundCurveV2().geometryType() == "CompoundCurve"
    cp = OrvCurvePolygonV2()
    assert (cp.ringCount(), cp.partCount(), cp.dimension(), cp.geometryType()) == (0, 0, 2, "CurvePolygon")
    assert OrvGeometryCollectionV2().geometryType() == "GeometryCollection"
    assert OrvMultiPointV2().nCoordinates() == 0
    with pytest.raises(TypeError):
        OrvCircularStringV2().segmentize()


@pytest.mark.parametrize("cls, flat, other_wkt", [
    (OrvLineStringV2, "LineString", "CIRCULARSTRING (0 0, 1 1, 2 0)"),
    (OrvCircularStringV2, "CircularString", "LINESTRING (0 0, 1 1, 2 0)"),
])
def test_point_sequence_curves_keep_their_own_type(cls, flat, other_wkt):
    c = cls()
    c.setPoints([OrvPointV2(OrvWKBTypes.PointZM, 0, 0, 1, 2), OrvPointV2(OrvWKBTypes.PointZM, 1, 1, 3, 4),
                 OrvPointV2(OrvWKBTypes.PointZM, 2, 0, 5, 6)])
    assert c.wkbType() == getattr(OrvWKBTypes, flat + "ZM")
    assert c.pointN(1).wkbType() == OrvWKBTypes.PointZM and c.pointN(1).m() == 4
    assert c.dropZValue() and not c.dropZValue() and c.wkbType() == getattr(OrvWKBTypes, flat + "M")
    assert c.addZValue(7) and c.pointN(2).z() == 7
    assert c.moveVertex(OrvVertexId(0, 0, 2, OrvVertexId.SegmentVertex), OrvPointV2(3, 0))
    assert c.endPoint().x() == 3 and c.endPoint().z() == 7  # a 2D position leaves z and m alone
    # The text or bytes of another curve kind are refused and leave an empty curve of this kind.
    other = geom_from_wkt(other_wkt)
    assert not c.fromWkt(other.asWkt()) and c.wkbType() == getattr(OrvWKBTypes, flat) and c.numPoints() == 0
    c.setPoints([OrvPointV2(1, 2)] * 3)
    assert not c.fromWkb(OrvConstWkbPtr(other.asWkb()[0])) and c.isEmpty()
    assert c.wkbType() == getattr(OrvWKBTypes, flat)
    c.setPoints([OrvPointV2(1, 2)])
    c.setPoints([])
    assert c.wkbType() == getattr(OrvWKBTypes, flat) and c.numPoints() == 0


def _sequence(g):
    return [(p.x(), p.y(), p.z(), p.m()) for p in g.coordinateSequence()[0][0]]


@pytest.mark.parametrize("wkt, edit", [
    ("LINESTRING ZM (0 0 1 2, 1 1 3 4)", lambda g: (g.setZAt(0, 9), g)[1]),
    ("LINESTRING ZM (0 0 1 2, 1 1 3 4)", lambda g: (g.setMAt(1, 9), g)[1]),
    ("LINESTRING (0 0, 1 1, 2 5)", lambda g: g.reversed()),
    ("CIRCULARSTRING (0 0, 1 1, 2 0)", lambda g: g.reversed()),
])
def test_coordinate_sequence_follows_edits_and_reversed_copies(wkt, edit):
    g = geom_from_wkt(wkt)
    g.coordinateSequence()  # fills the cache of the original
    changed = edit(g)
    points = [(p.x(), p.y(), p.z(), p.m()) for p in (changed.pointN(i) for i in range(changed.numPoints()))]
    assert _sequence(changed) == points


@pytest.mark.parametrize("wkt, with_zm", [
    ("COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0))",
     "CompoundCurve ZM ((0 0 5 7, 1 0 5 7), CircularString ZM (1 0 5 7, 2 1 5 7, 3 0 5 7))"),
    ("CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0), (0.5 0, 1 0, 0.5 0.2, 0.5 0))",
     "CurvePolygon ZM (CircularString ZM (0 0 5 7, 2 0 5 7, 0 0 5 7), (0.5 0 5 7, 1 0 5 7, 0.5 0.2 5 7, 0.5 0 5 7))"),
    ("GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))",
     "GeometryCollection ZM (Point ZM (1 2 5 7), LineString ZM (0 0 5 7, 1 1 5 7))"),
])
def test_composites_add_and_drop_dimensions_with_their_parts(wkt, with_zm):
    g = geom_from_wkt(wkt)
    plain = g.asWkt()
    assert not g.dropZValue() and not g.dropMValue()
    assert g.addZValue(5) and not g.addZValue(6)
    assert g.addMValue(7) and not g.addMValue(8)
    assert g.asWkt() == with_zm
    assert g.dropZValue() and not g.dropZValue()
    assert g.asWkt() == with_zm.replace("ZM", "M").replace(" 5 7", " 7")
    assert g.dropMValue() and g.asWkt() == plain and g.wkbType() == geom_from_wkt(wkt).wkbType()


@pytest.mark.parametrize("wkt, x, y, after", [
    # Members of a compound curve share their end points: vertices number over the whole curve.
    ("COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0), (3 0, 4 0))", 3.5, 0.2, (0, 0, 4)),
    ("COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0), (3 0, 4 0))", 0.5, -0.2, (0, 0, 1)),
    ("CURVEPOLYGON ((0 0, 10 0, 10 10, 0 0), (2 1, 3 1, 3 2, 2 1))", 2.5, 0.9, (0, 1, 1)),
    ("GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (0 0, 1 0, 1 5))", 1.2, 3, (1, 0, 2)),
])
def test_closest_segment_numbers_vertices_of_the_whole_geometry(wkt, x, y, after):
    g = geom_from_wkt(wkt)
    seg, vertex_after = OrvPointV2(), OrvVertexId()
    dist, _ = g.closestSegment(OrvPointV2(x, y), seg, vertex_after, 1e-8)
    assert dist == pytest.approx((x - seg.x()) ** 2 + (y - seg.y()) ** 2)
    assert (vertex_after.part, vertex_after.ring, vertex_after.vertex) == after


def test_collection_edits_reach_its_parts():
    g = geom_from_wkt("GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (0 0, 1 0, 1 5), LINESTRING (7 7, 8 8))")
    at = lambda part, vertex: OrvVertexId(part, 0, vertex, OrvVertexId.SegmentVertex)  # noqa: E731
    assert g.insertVertex(at(1, 1), OrvPointV2(0.5, -1))
    assert g.moveVertex(at(1, 3), OrvPointV2(2, 5))
    assert not g.insertVertex(at(5, 0), OrvPointV2()) and not g.moveVertex(at(-1, 0), OrvPointV2())
    assert g.deleteVertex(at(2, 0))  # a line left with one point is emptied, and the part goes
    assert g.asWkt() == "GeometryCollection (Point (9 9), LineString (0 0, 0.5 -1, 1 0, 2 5))"
    assert g.boundingBox().xMaximum() == 9 and g.boundingBox().yMinimum() == -1


@pytest.mark.parametrize("cls, wkt, subtypes, default, expected", [
    # A point list without parentheses per point reads as it does through fromWkt.
    (OrvMultiPointV2, "MultiPoint (1 2, 3 4)", [OrvPointV2()], "Point", "MultiPoint ((1 2), (3 4))"),
    (OrvMultiPointV2, "MultiPoint Z ((1 2 3))", [OrvPointV2()], "Point", "MultiPoint Z ((1 2 3))"),
    (OrvMultiCurveV2, "MultiCurve ((0 0, 1 1), CircularString (0 0, 1 1, 2 0))", [OrvLineStringV2(), OrvCircularStringV2()],
     "LineString", "MultiCurve (LineString (0 0, 1 1), CircularString (0 0, 1 1, 2 0))"),
    # Refused: a kind outside the subtypes, an untyped child with no default, a point list for lines.
    (OrvMultiCurveV2, "MultiCurve (CircularString (0 0, 1 1, 2 0))", [OrvLineStringV2()], "LineString", None),
    (OrvMultiCurveV2, "MultiCurve ((0 0, 1 1))", [], "", None),
    (OrvMultiLineStringV2, "MultiLineString (1 2, 3 4)", [OrvLineStringV2()], "LineString", None),
    (OrvMultiLineStringV2, "MultiPolygon (((0 0, 1 0, 1 1, 0 0)))", [], "Polygon", None),
])
def test_collection_from_wkt_with_subtypes(cls, wkt, subtypes, default, expected):
    g = cls()
    assert g.fromCollectionWkt(wkt, subtypes, default) == (expected is not None)
    assert g.asWkt() == (expected or cls().asWkt())


@pytest.mark.parametrize("wkt, measured", [
    ("POINT (1 2 3)", "Point ZM (1 2 3 5)"),
    ("LINESTRING (0 0 1, 1 1 2)", "LineString ZM (0 0 1 5, 1 1 2 5)"),
    ("POLYGON ((0 0 1, 1 0 1, 1 1 1, 0 0 1))", "Polygon ZM ((0 0 1 5, 1 0 1 5, 1 1 1 5, 0 0 1 5))"),
    ("MULTIPOINT ((1 2 3))", "MultiPoint ZM ((1 2 3 5))"),
])
def test_adding_m_to_a_25d_geometry_makes_it_zm(wkt, measured):
    # Old-style 2.5D WKB (type code with the high bit), as OGR writes it.
    g = geom_from_wkt(measured.split(" ")[0] + " EMPTY")
    assert g.fromWkb(OrvConstWkbPtr(bytes(ogr.CreateGeometryFromWkt(wkt).ExportToWkb())))
    assert g.is3D() and not g.isMeasure()
    assert g.addMValue(5) and g.isMeasure() and not g.addMValue(6)
    assert g.asWkt() == measured
    data, size = g.asWkb()
    assert size == g.wkbSize() == len(data)
    back = geom_from_wkt(measured.split(" ")[0] + " EMPTY")
    assert back.fromWkb(OrvConstWkbPtr(data)) and back.asWkt() == measured
