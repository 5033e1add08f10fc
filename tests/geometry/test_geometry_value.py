import gc
import math
import random
import weakref

import pytest
import shapely.wkb
import shapely.wkt
from osgeo import ogr
from PyQt5.QtCore import QPointF, QVariant
from PyQt5.QtGui import QPolygonF, QTransform

from orvo._core import (Orvo, OrvAbstractGeometryV2, OrvCoordinateReferenceSystem, OrvCoordinateTransform,
                        OrvGeometry, OrvGeometryEngine, OrvLineStringV2, OrvMapToPixel, OrvPoint, OrvPointV2,
                        OrvPolygonV2, OrvRectangle, OrvVertexId)


def G(wkt):
    return OrvGeometry.fromWkt(wkt)


def random_polygon(rnd, cx, cy, r):
    angles = sorted(rnd.uniform(0, 2 * math.pi) for _ in range(12))
    pts = [(cx + rnd.uniform(0.5, 1) * r * math.cos(a), cy + rnd.uniform(0.5, 1) * r * math.sin(a)) for a in angles]
    pts.append(pts[0])
    return "POLYGON ((%s))" % ", ".join("%r %r" % p for p in pts)


@pytest.fixture(scope="module")
def pairs():
    rnd = random.Random(11)
    out = [(random_polygon(rnd, rnd.uniform(0, 10), rnd.uniform(0, 10), 3),
             random_polygon(rnd, rnd.uniform(0, 10), rnd.uniform(0, 10), 3)) for _ in range(40)]
    # Overlays are defined for valid polygons only; both sides agree on validity.
    valid = [(a, b) for a, b in out if shapely.wkt.loads(a).is_valid and shapely.wkt.loads(b).is_valid]
    assert all(G(a).isGeosValid() == shapely.wkt.loads(a).is_valid for a, _ in out)
    assert len(valid) >= 15
    return valid


def test_overlays_and_predicates_against_shapely(pairs):
    for a, b in pairs:
        ga, gb, sa, sb = G(a), G(b), shapely.wkt.loads(a), shapely.wkt.loads(b)
        for name in ("intersects", "touches", "crosses", "within", "overlaps", "contains", "disjoint"):
            assert getattr(ga, name)(gb) == getattr(sa, name)(sb), name
        assert ga.equals(gb) == sa.equals(sb)
        for ours, theirs in (("intersection", "intersection"), ("combine", "union"),
                             ("difference", "difference"), ("symDifference", "symmetric_difference")):
            res = getattr(ga, ours)(gb)
            assert res.area() == pytest.approx(getattr(sa, theirs)(sb).area, abs=1e-9)
        assert ga.distance(gb) == pytest.approx(sa.distance(sb))
        assert ga.buffer(0.5, 8).area() == pytest.approx(sa.buffer(0.5, 8).area)


def test_prepared_predicates_repeated_stay_right(pairs):
    a = G(pairs[0][0])
    shp = shapely.wkt.loads(pairs[0][0])
    rnd = random.Random(5)
    for _ in range(200):
        x, y = rnd.uniform(-5, 15), rnd.uniform(-5, 15)
        p = OrvGeometry.fromPoint(OrvPoint(x, y))
        assert a.intersects(p) == shp.intersects(shapely.wkt.loads("POINT (%r %r)" % (x, y)))
        assert a.contains(OrvPoint(x, y)) == shp.contains(shapely.wkt.loads("POINT (%r %r)" % (x, y)))
    a.translate(100, 0)  # a change drops the prepared geometry
    assert not a.intersects(OrvGeometry.fromPoint(OrvPoint(*shp.representative_point().coords[0])))


def test_buffer_styles_offset_simplify_hull():
    line = G("LINESTRING (0 0, 10 0, 10 10)")
    peer = shapely.wkt.loads("LINESTRING (0 0, 10 0, 10 10)")
    flat = line.buffer(1, 8, 2, 2, 2.0)
    assert flat.area() == pytest.approx(peer.buffer(1, 8, cap_style=2, join_style=2, mitre_limit=2.0).area)
    off = line.offsetCurve(1, 8, 1, 2.0)
    assert off.length() == pytest.approx(peer.parallel_offset(1, "left", 8, 1, 2.0).length)
    assert G("LINESTRING (0 0, 1 0.01, 2 0)").simplify(0.1).exportToWkt() == "LineString (0 0, 2 0)"
    assert G("MULTIPOINT ((0 0), (1 1), (1 0), (0.5 0.2))").convexHull().area() == pytest.approx(0.5)
    assert line.interpolate(15).exportToWkt() == "Point (10 5)"
    assert line.lineLocatePoint(G("POINT (10 4)")) == pytest.approx(14)
    assert line.interpolateAngle(15) == pytest.approx(0.0)
    assert line.interpolateAngle(5) == pytest.approx(math.pi / 2)


def test_union_merge_nearest_shortest():
    u = OrvGeometry.unaryUnion([G("POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))"), G("POLYGON ((1 1, 3 1, 3 3, 1 3, 1 1))"), OrvGeometry()])
    assert u.area() == pytest.approx(7)
    merged = G("MULTILINESTRING ((0 0, 1 1), (1 1, 2 2))").mergeLines()
    assert merged.exportToWkt() == "LineString (0 0, 1 1, 2 2)"
    sq = G("POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))")
    assert sq.nearestPoint(G("POINT (3 0.5)")).exportToWkt() == "Point (1 0.5)"
    assert sq.shortestLine(G("POINT (3 0.5)")).length() == pytest.approx(2)
    with pytest.raises(TypeError):
        sq.distance(None)
    assert sq.intersects(None) is False and sq.contains(None) is False
    assert sq.centroid().exportToWkt() == "Point (0.5 0.5)"
    assert sq.pointOnSurface().within(sq)
    assert sq.intersects(OrvRectangle(0.5, 0.5, 2, 2))


def test_validity_against_shapely():
    bow = "POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))"
    g = G(bow)
    assert g.isGeosValid() is False and shapely.wkt.loads(bow).is_valid is False
    errors = g.validateGeometry()
    assert len(errors) == 1 and errors[0].hasWhere()
    assert (errors[0].where().x(), errors[0].where().y()) == pytest.approx((5, 5))
    assert G("POLYGON ((0 0, 1 0, 1 1, 0 0))").validateGeometry() == []
    e = OrvGeometry.Error()
    assert (e.what(), e.hasWhere(), e.where().x()) == ("none", False, 0)
    assert OrvGeometry.Error("m", OrvPoint(0, 0)).hasWhere()


def polygon_with_rings(*rings):
    p = OrvPolygonV2()
    for i, ring in enumerate(rings):
        line = OrvLineStringV2()
        line.setPoints([OrvPointV2(x, y) for x, y in ring])
        p.setExteriorRing(line) if i == 0 else p.addInteriorRing(line)
    return OrvGeometry(p)


@pytest.mark.parametrize("rings", [
    ([],),
    ([(0, 0), (4, 0), (4, 4), (0, 0)], []),
    ([(0, 0), (4, 0), (4, 4), (0, 0)], [], [(1, 1), (3, 1), (3, 2), (1, 1)]),
])
def test_polygons_with_an_empty_ring_against_shapely(rings):
    g = polygon_with_rings(*rings)
    s = shapely.wkb.loads(g.asWkb())  # GEOS reads the empty ring as an empty linear ring
    assert g.isGeosEmpty() == s.is_empty
    assert g.isGeosValid() == s.is_valid
    hull = g.convexHull()
    assert hull is not None and hull.isGeosEmpty() == s.convex_hull.is_empty
    if not s.convex_hull.is_empty:
        assert s.convex_hull.equals(shapely.wkt.loads(hull.exportToWkt()))
    assert g.area() == pytest.approx(s.area)
    assert g.buffer(1, 8).area() == pytest.approx(s.buffer(1, 8).area)


@pytest.mark.parametrize("rings", [
    ([(0, 0), (4, 0), (4, 4), (0, 0)], []),
    ([(0, 0), (4, 0), (4, 4), (0, 0)], [], [(1, 1), (3, 1), (3, 2), (1, 1)]),
])
def test_wkt_of_a_polygon_with_an_empty_ring_reads_back(rings):
    from osgeo import ogr
    g = polygon_with_rings(*rings)
    wkt = g.exportToWkt()
    assert "LineString" not in wkt
    back = OrvGeometry.fromWkt(wkt)
    assert back is not None and back.geometry().ringCount() == len(rings)
    assert back.exportToWkt() == wkt
    # OGR reads the same text and drops the empty ring.
    o = ogr.CreateGeometryFromWkt(wkt)
    assert o is not None and o.GetArea() == pytest.approx(g.area())


def test_polygon_with_holes_and_no_exterior_ring_is_refused_like_shapely():
    g = polygon_with_rings([], [(1, 1), (3, 1), (3, 2), (1, 1)])
    with pytest.raises(Exception):
        shapely.wkb.loads(g.asWkb())
    assert g.convexHull() is None and g.buffer(1, 8) is None
    assert "holes" in g.validateGeometry()[0].what()


def test_construction_conversion_and_wkb():
    assert OrvGeometry(None).isEmpty()
    line = OrvLineStringV2()
    line.setPoints([OrvPointV2(0, 0), OrvPointV2(1, 1)])
    g = OrvGeometry(line)
    del line
    gc.collect()
    assert type(g.geometry()) is OrvLineStringV2 and g.length() == pytest.approx(math.sqrt(2))
    assert g.type() == Orvo.Line and g.wkbType() == Orvo.WKBLineString
    wkb = g.asWkb()
    assert isinstance(wkb, bytes) and len(wkb) == g.wkbSize()
    h = OrvGeometry()
    h.fromWkb(wkb)
    assert h.isGeosEqual(g)
    h.fromWkb(b"\x01\x02\x00\x00\x00\xff\xff\xff\x7f")  # a count larger than the data
    assert h.isEmpty() and h.asWkb() == b""
    h.fromWkb(b"")
    assert h.isEmpty()
    assert g.exportToWkt() == g.exportToWkt(17) == g.exportToWkt(precision=17)
    poly = OrvGeometry.fromPolygon([[OrvPoint(0, 0), OrvPoint(2, 0), OrvPoint(2, 2), OrvPoint(0, 0)]])
    assert poly.area() == 2 and poly.asPolygon()[0][1].x() == 2
    with pytest.raises(TypeError):
        OrvGeometry.fromPolyline((OrvPoint(0, 0), OrvPoint(1, 1)))
    mp = OrvGeometry.fromMultiPolygon([[[OrvPoint(0, 0), OrvPoint(1, 0), OrvPoint(1, 1), OrvPoint(0, 0)]]])
    assert mp.isMultipart() and mp.convertToSingleType() and not mp.isMultipart()
    assert OrvGeometry.fromRect(OrvRectangle(0, 0, 2, 3)).area() == 6
    q = OrvGeometry.fromQPolygonF(QPolygonF([QPointF(0, 0), QPointF(4, 0), QPointF(0, 4), QPointF(0, 0)]))
    assert q.area() == 8 and q.asQPolygonF().count() == 4
    parts = G("GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 1 1))").asGeometryCollection()
    assert [p.type() for p in parts] == [Orvo.Point, Orvo.Line]
    assert G("POINT (1 2)").convertToType(Orvo.Point, True).exportToWkt() == "MultiPoint ((1 2))"
    assert G("MULTIPOINT ((0 0), (1 0), (1 1))").convertToType(Orvo.Polygon).area() == 0.5
    assert OrvGeometry.compare([OrvPoint(0, 0)], [OrvPoint(0, 1e-16)])
    assert not OrvGeometry.compare([OrvPoint(0, 0)], [OrvPoint(0, 1e-3)])
    assert OrvGeometry.compare([OrvPoint(0, 0)], [OrvPoint(0, 1e-3)], epsilon=1e-2)
    curved = G("CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0))")
    assert curved.requiresConversionToStraightSegments()
    curved.convertToStraightSegment()
    assert type(curved.geometry()) is OrvPolygonV2 and curved.area() == pytest.approx(math.pi, rel=1e-3)


def test_copies_do_not_share_a_lent_geometry():
    g = G("LINESTRING (0 0, 1 1)")
    lent = g.geometry()
    copy = OrvGeometry(g)
    lent.moveVertex(OrvVertexId(0, 0, 0, OrvVertexId.SegmentVertex), OrvPointV2(5, 5))
    assert g.exportToWkt() == "LineString (5 5, 1 1)"
    assert copy.exportToWkt() == "LineString (0 0, 1 1)"
    g.setGeometry(OrvPointV2(1, 1))
    with pytest.raises(RuntimeError):  # the lent geometry went with the change
        lent.asWkt()
    del g
    gc.collect()


def test_predicates_follow_a_lent_geometry_changed_behind_the_value():
    g = G("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    p = G("POINT (6 2)")
    assert not any(g.intersects(p) for _ in range(3))  # its engine kept and prepared
    lent = g.geometry()
    lent.moveVertex(OrvVertexId(0, 0, 1, OrvVertexId.SegmentVertex), OrvPointV2(8, 0))
    lent.moveVertex(OrvVertexId(0, 0, 2, OrvVertexId.SegmentVertex), OrvPointV2(8, 4))
    assert g.intersects(p) and g.intersects(p)
    assert g.intersection(G("POLYGON ((5 1, 7 1, 7 3, 5 3, 5 1))")).area() == pytest.approx(4)


def test_qvariant_holds_a_copy():
    g = G("POINT (1 2)")
    v = QVariant(g)
    assert v.typeName() == "OrvGeometry"
    assert v.value().exportToWkt() == "Point (1 2)"


def test_vertex_access_and_editing():
    g = G("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    assert g.vertexAt(2).x() == 4 and g.vertexAt(99).x() == 0
    ok, vid = g.vertexIdFromVertexNr(2)
    assert ok and (vid.part, vid.ring, vid.vertex) == (0, 0, 2)
    ok, vid = g.vertexIdFromVertexNr(99)
    assert not ok and (vid.part, vid.ring, vid.vertex) == (-1, -1, -1)
    assert g.vertexNrFromVertexId(OrvVertexId(0, 0, 3, OrvVertexId.SegmentVertex)) == 3
    pt, at, before, after, d = g.closestVertex(OrvPoint(3.9, 0.2))
    assert (pt.x(), pt.y(), at, before, after) == (4, 0, 1, 0, 2) and d == pytest.approx(0.05)
    assert g.adjacentVertices(0) == (3, 1)
    dist, seg, after = g.closestSegmentWithContext(OrvPoint(2, -1))
    assert dist == pytest.approx(1) and (seg.x(), seg.y(), after) == (2, 0, 1)
    assert g.distanceToVertex(2) == 8
    assert g.insertVertex(2, -1, 1) and g.area() == 18
    assert g.moveVertex(2, -2, 1) and g.area() == 20
    assert g.deleteVertex(1) and g.area() == 16
    assert not g.deleteVertex(42) and not g.moveVertex(1, 1, -3)
    assert g.addRing([OrvPoint(1, 1), OrvPoint(2, 1), OrvPoint(2, 2), OrvPoint(1, 1)]) == 0
    assert g.area() == 15.5
    assert g.addRing([OrvPoint(10, 10), OrvPoint(11, 10), OrvPoint(11, 11), OrvPoint(10, 10)]) == 5
    assert g.addRing([OrvPoint(1, 1), OrvPoint(2, 1)]) == 2
    assert g.deleteRing(1) and g.area() == 16 and not g.deleteRing(1, partNum=0)
    assert g.addPart([OrvPoint(10, 10), OrvPoint(11, 10), OrvPoint(11, 11)], Orvo.Polygon) == 0
    assert g.isMultipart() and g.area() == 16.5
    assert g.deletePart(1) and g.area() == 16
    other = G("POLYGON ((20 20, 21 20, 21 21, 20 20))")
    assert g.addPartGeometry(other) == 0 and other.area() == 0.5
    assert g.makeDifference(G("POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))")) == 0 and g.area() == 12.5
    assert g.translate(1, 1) == 0 and g.boundingBox().xMinimum() == 1
    assert g.rotate(90, OrvPoint(0, 0)) == 0
    assert g.transform(QTransform.fromScale(2, 2)) == 0 and g.area() == pytest.approx(50)


def test_split_and_reshape_against_shapely():
    sq = G("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    res, parts, test_points = sq.splitGeometry([OrvPoint(2, -1), OrvPoint(2, 5)], True)
    assert res == 0 and len(parts) == 1
    assert sq.area() + parts[0].area() == pytest.approx(16) and sq.area() == pytest.approx(8)
    assert sorted((p.x(), p.y()) for p in test_points) == [(2, 0), (2, 4)]
    res, parts, _ = sq.splitGeometry([OrvPoint(10, 10), OrvPoint(11, 11)], False)
    assert res == 1 and parts == []
    line = G("LINESTRING (0 0, 10 0)")
    res, parts, _ = line.splitGeometry([OrvPoint(5, -1), OrvPoint(5, 1)], False)
    assert res == 0 and line.length() + parts[0].length() == pytest.approx(10)
    box = G("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    assert box.reshapeGeometry([OrvPoint(1, 4), OrvPoint(2, 6), OrvPoint(3, 4)]) == 0
    assert box.area() == pytest.approx(18)
    cut = G("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    assert cut.reshapeGeometry([OrvPoint(3, -1), OrvPoint(3, 5)]) == 0 and cut.area() == pytest.approx(12)
    l2 = G("LINESTRING (0 0, 10 0)")
    assert l2.reshapeGeometry([OrvPoint(2, 0), OrvPoint(5, 3), OrvPoint(8, 0)]) == 0
    assert l2.length() == pytest.approx(4 + 2 * math.sqrt(18))


def test_smoothing():
    line = G("LINESTRING (0 0, 10 0, 10 10)")
    s = line.smooth(1, 0.25)
    assert s.exportToWkt() == "LineString (0 0, 2.5 0, 7.5 0, 10 2.5, 10 7.5, 10 10)"
    assert line.smoothLine([OrvPoint(0, 0), OrvPoint(10, 0), OrvPoint(10, 10)], iterations=2)[0].x() == 0
    ring = [OrvPoint(0, 0), OrvPoint(4, 0), OrvPoint(4, 4), OrvPoint(0, 4), OrvPoint(0, 0)]
    smoothed = line.smoothPolygon([ring])
    assert len(smoothed[0]) == 9 and smoothed[0][0] == smoothed[0][-1]


def test_transform_with_a_coordinate_transform():
    ct = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"))
    g = G("LINESTRING (0 0, 10 10)")
    assert g.transform(ct) == 0
    peer = ogr.CreateGeometryFromWkt("LINESTRING (0 0, 10 10)")
    assert g.geometry().xAt(1) == pytest.approx(1113194.9079327357)
    p = OrvPointV2(10, 10)
    p.transform(ct)
    p.transform(ct, d=OrvCoordinateTransform.ReverseTransform, transformZ=True)
    assert (p.x(), p.y()) == pytest.approx((10, 10))


def test_map_to_pixel_gives_output_coordinates():
    mtp = OrvMapToPixel()
    mtp.setParameters(2.0, 50, 30, 100, 60, 0)   # 2 map units a pixel, centred on (50, 30), 100 x 60 pixels
    g = G("LINESTRING (50 30, 60 40, 30 20)")
    assert g.mapToPixel(mtp) is None
    assert shapely.wkt.loads(g.exportToWkt()).coords[:] == pytest.approx([(50, 30), (55, 25), (40, 35)])


def test_engine_from_value_and_python_engine():
    poly = OrvPolygonV2()
    assert poly.fromWkt("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
    engine = OrvGeometry.createGeometryEngine(poly)
    del poly
    gc.collect()
    assert engine.area() == 16 and engine.isValid()
    assert engine.relate(OrvPointV2(1, 1)) == "0F2FF1FF2"
    assert engine.relatePattern(OrvPointV2(1, 1), "T********")
    pt = OrvPointV2()
    assert engine.centroid(pt) and (pt.x(), pt.y()) == (2, 2)
    assert engine.buffer(1, 8).area() == pytest.approx(shapely.wkt.loads("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))").buffer(1, 8).area)
    assert engine.combine([OrvPointV2(10, 10)]).partCount() == 2

    class Mine(OrvGeometryEngine):
        def area(self, errorMsg=None):
            return 42.0

    m = Mine(None)
    assert m.area() == 42.0
    pt = OrvPointV2(1, 1)
    ref = weakref.ref(pt)
    kept = Mine(pt)
    del pt
    gc.collect()
    assert ref() is not None  # the engine keeps its geometry alive
    del kept
    gc.collect()
    assert ref() is None
    assert m.isValid() is False
    with pytest.raises(TypeError):
        OrvGeometryEngine.area(m)
