"""A vector layer's own snapping: positions near a point by distance,
moving a point onto a vertex, and vertices inserted where segments were
snapped to; checked against shapely."""
import os
import random
import sys

import pytest
from shapely import wkt as swkt
from shapely.geometry import Point

from orvo._core import OrvPoint, OrvSnapper, OrvSnappingResult, OrvVectorLayer, OrvVectorLayerEditUtils

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "editing"))
from snaputils import feature_geometry, memory_layer, random_lines, seg_distance, segments, shapes, vertices  # noqa: E402

V, S, VS = OrvSnapper.SnapToVertex, OrvSnapper.SnapToSegment, OrvSnapper.SnapToVertexAndSegment


def flat(results):
    return [(d, r) for d, rs in results.items() for r in rs]


def test_snap_with_context_against_brute_force():
    rng = random.Random(21)
    layer = memory_layer("LineString", random_lines(rng, 80))
    geoms = shapes(layer)
    for _ in range(80):
        p = (rng.uniform(0, 1000), rng.uniform(0, 1000))
        tol = rng.choice([10.0, 40.0])
        rc, results = layer.snapWithContext(OrvPoint(*p), tol, V)
        assert rc == 0
        expected = {}
        for fid, g in geoms.items():
            d, i = min((Point(v).distance(Point(p)), i) for i, v in enumerate(vertices(g)))
            if d <= tol:
                expected[fid] = d
        got = {r.snappedAtGeometry: d for d, r in flat(results)}
        assert got.keys() == expected.keys()
        for fid, d in got.items():
            assert d == pytest.approx(expected[fid])
        for d, r in flat(results):
            assert r.layer is layer and r.snappedVertexNr >= 0
            assert Point(r.snappedVertex.x(), r.snappedVertex.y()).distance(Point(p)) == pytest.approx(d)

        rc, results = layer.snapWithContext(OrvPoint(*p), tol, S)
        expected = {fid: min(seg_distance(p, a, b) for _, a, b in segments(g)) for fid, g in geoms.items()}
        expected = {fid: d for fid, d in expected.items() if d <= tol}
        got = {r.snappedAtGeometry: d for d, r in flat(results)}
        assert got.keys() == expected.keys()
        for d, r in flat(results):
            assert d == pytest.approx(expected[r.snappedAtGeometry])
            assert r.snappedVertexNr == -1 and r.afterVertexNr == r.beforeVertexNr + 1
            seg = [s for s in segments(geoms[r.snappedAtGeometry]) if s[0] == r.beforeVertexNr][0]
            assert (r.beforeVertex.x(), r.beforeVertex.y()) == seg[1]
            assert (r.afterVertex.x(), r.afterVertex.y()) == seg[2]


def test_results_at_one_distance_share_a_key():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)", "LineString (10 0, 10 10)", "LineString (50 50, 60 60)"])
    rc, results = layer.snapWithContext(OrvPoint(9, 0), 2, V)
    assert rc == 0 and list(results) == [1.0]
    assert sorted(r.snappedAtGeometry for r in results[1.0]) == [1, 2]
    r = [r for r in results[1.0] if r.snappedAtGeometry == 1][0]
    assert (r.snappedVertexNr, r.beforeVertexNr, r.afterVertexNr) == (1, 0, -1)
    assert r.beforeVertex == OrvPoint(0, 0)
    assert layer.snapWithContext(OrvPoint(30, 30), 2, VS) == (0, {})
    # Both kinds: a segment position at the vertex found is not repeated.
    rc, both = layer.snapWithContext(OrvPoint(5, 1), 6, VS)
    assert sorted((r.snappedAtGeometry, r.snappedVertexNr) for _, r in flat(both)) == [(1, -1), (1, 0), (2, -1), (2, 0)]
    rc, both = layer.snapWithContext(OrvPoint(11, -1), 2, VS)
    assert sorted((r.snappedAtGeometry, r.snappedVertexNr) for _, r in flat(both)) == [(1, 1), (2, 0)]


def test_refusals():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)"])
    assert layer.snapWithContext(OrvPoint(0, 0), -1, V) == (2, {})
    assert layer.snapWithContext(OrvPoint(0, 0), float("nan"), V) == (2, {})
    assert layer.snapWithContext(OrvPoint(float("inf"), 0), 1, V) == (2, {})
    table = OrvVectorLayer("None?field=id:integer", "table", "memory")
    assert table.snapWithContext(OrvPoint(0, 0), 1, V) == (1, {})
    assert OrvVectorLayer("", "broken", "memory").snapWithContext(OrvPoint(0, 0), 1, V)[0] == 1


def test_snap_point_moves_the_callers_point():
    layer = memory_layer("Point", ["Point (3 4)", "Point (3.5 4)"])
    p = OrvPoint(3.1, 4.1)
    assert layer.snapPoint(p, 1)
    assert p == OrvPoint(3, 4)
    far = OrvPoint(30, 30)
    assert not layer.snapPoint(far, 1)
    assert far == OrvPoint(30, 30)


def test_vertices_go_in_where_segments_were_snapped():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0, 10 10)", "LineString (0 5, 4 5)"])
    other = memory_layer("LineString", ["LineString (0 0, 1 1)"])
    snaps = []
    for x in (3, 7):  # two positions on one segment, given nearest-to-start first
        rc, found = layer.snapWithContext(OrvPoint(x, 0.5), 1, S)
        snaps += [r for _, r in flat(found)]
    rc, found = layer.snapWithContext(OrvPoint(10.3, 6), 1, S)
    snaps += [r for _, r in flat(found)]
    foreign = OrvSnappingResult(snaps[0])
    foreign.layer = other
    foreign.snappedVertex = OrvPoint(0.5, 0.5)
    vertex = OrvSnappingResult(snaps[0])
    vertex.snappedVertexNr = 1

    assert layer.insertSegmentVerticesForSnap(snaps) == 1  # not editable
    assert layer.startEditing()
    assert layer.insertSegmentVerticesForSnap(snaps + [foreign, vertex]) == 0
    g = swkt.loads(feature_geometry(layer, 1).exportToWkt())
    assert list(g.coords) == [(0, 0), (3, 0), (7, 0), (10, 0), (10, 6), (10, 10)]
    assert list(swkt.loads(feature_geometry(layer, 2).exportToWkt()).coords) == [(0, 5), (4, 5)]
    assert list(swkt.loads(feature_geometry(other, 1).exportToWkt()).coords) == [(0, 0), (1, 1)]

    utils = OrvVectorLayerEditUtils(layer)
    rc, found = layer.snapWithContext(OrvPoint(2, 5.2), 1, S)
    assert utils.insertSegmentVerticesForSnap([r for _, r in flat(found)]) == 0
    assert list(swkt.loads(feature_geometry(layer, 2).exportToWkt()).coords) == [(0, 5), (2, 5), (4, 5)]


def test_snapping_result_record():
    r = OrvSnappingResult()
    assert (r.snappedVertex, r.snappedVertexNr, r.beforeVertexNr, r.afterVertexNr, r.snappedAtGeometry, r.layer) == \
        (OrvPoint(0, 0), 0, 0, 0, 0, None)
    v = r.snappedVertex
    assert r.snappedVertex is v
    v.setX(5)
    assert r.snappedVertex.x() == 5
    r.afterVertex = OrvPoint(1, 2)
    assert r.afterVertex == OrvPoint(1, 2)
    with pytest.raises(TypeError):
        r.beforeVertex = None
    r.snappedAtGeometry = 2 ** 40 + 1
    assert r.snappedAtGeometry == 2 ** 40 + 1
    copy = OrvSnappingResult(r)
    copy.snappedVertex.setY(9)
    assert r.snappedVertex.y() == 0
