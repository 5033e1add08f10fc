"""The point locator against a brute-force search over every vertex and
segment (shapely), its index kept in step with edits, CRS transforms
checked with pyproj, and the match, filter and flags values."""
import math
import random
import threading

import pytest
from pyproj import Transformer
from shapely.geometry import LineString, Point, box
from shapely.strtree import STRtree

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvPoint,
                        OrvPointLocator, OrvRectangle)

from snaputils import feature_geometry, memory_layer, random_lines, random_polygons, seg_distance, segments, shapes, vertices

Match = OrvPointLocator.Match
Types = OrvPointLocator.Types


@pytest.fixture(scope="module")
def mixed():
    """Lines and polygons (with a hole) scattered over 1000 x 1000 m."""
    rng = random.Random(7)
    polys = random_polygons(rng, 40)
    polys.append("Polygon ((400 400, 600 400, 600 600, 400 600, 400 400), (450 450, 550 450, 550 550, 450 550, 450 450))")
    return [memory_layer("LineString", random_lines(rng, 150), name="lines"),
            memory_layer("Polygon", polys, name="polys"),
            memory_layer("MultiLineString", ["MultiLineString ((0 0, 10 10), (20 20, 30 20, 30 30))"], name="multi")]


def brute_vertex(geoms, p):
    return min(((Point(v).distance(Point(p)), fid, i, v) for fid, g in geoms.items()
                for i, v in enumerate(vertices(g))), key=lambda t: t[0])


def brute_edge(geoms, p):
    return min(((seg_distance(p, a, b), fid, i, a, b) for fid, g in geoms.items()
                for i, a, b in segments(g)), key=lambda t: t[0])


def test_nearest_vertex_and_edge_agree_with_brute_force(mixed):
    rng = random.Random(11)
    for layer in mixed:
        geoms = shapes(layer)
        loc = OrvPointLocator(layer)
        for _ in range(150):
            p = (rng.uniform(-50, 1050), rng.uniform(-50, 1050))
            tol = rng.choice([5.0, 20.0, 60.0])
            dist, fid, idx, v = brute_vertex(geoms, p)
            m = loc.nearestVertex(OrvPoint(*p), tol)
            if dist > tol:
                assert not m.isValid()
            else:
                assert m.hasVertex() and m.distance() == pytest.approx(dist, abs=1e-9)
                # On a tie the match may name another vertex at the same distance.
                got = vertices(geoms[m.featureId()])[m.vertexIndex()]
                assert (m.point().x(), m.point().y()) == pytest.approx(got)
                assert feature_geometry(layer, m.featureId()).vertexAt(m.vertexIndex()) == m.point()
                assert m.layer() is layer

            dist, fid, idx, a, b = brute_edge(geoms, p)
            m = loc.nearestEdge(OrvPoint(*p), tol)
            if dist > tol:
                assert not m.isValid()
                continue
            assert m.hasEdge() and m.distance() == pytest.approx(dist, abs=1e-9)
            e1, e2 = m.edgePoints()
            seg = [s for s in segments(geoms[m.featureId()]) if s[0] == m.vertexIndex()][0]
            assert ((e1.x(), e1.y()), (e2.x(), e2.y())) == (seg[1], seg[2])
            q = m.point()
            assert LineString([seg[1], seg[2]]).distance(Point(q.x(), q.y())) < 1e-9
            assert Point(p).distance(Point(q.x(), q.y())) == pytest.approx(dist, abs=1e-9)


def dense_layer(kind, rng):
    """Many features within a wide tolerance of each query, on a grid of
    whole numbers with points given twice and lines sharing vertices, so
    that many candidates tie for nearest."""
    if kind == "Point":
        pts = [(rng.randint(0, 60), rng.randint(0, 60)) for _ in range(1500)]
        return memory_layer("Point", ["Point (%d %d)" % p for p in pts + pts[:300]])
    lines = []
    for _ in range(800):
        x, y = rng.randint(0, 60), rng.randint(0, 60)
        lines.append("LineString (%d %d, %d %d, %d %d)" % (x, y, x + rng.randint(-3, 3), y + rng.randint(-3, 3), x + 2, y))
    return memory_layer("LineString", lines)


class FeaturesOf(OrvPointLocator.MatchFilter):
    """Accepts the candidates of the features whose ids it is told, noting
    every candidate it is offered."""

    def __init__(self, accept):
        super().__init__()
        self.accept = accept
        self.offered = []

    def acceptMatch(self, m):
        self.offered.append((m.distance(), m.featureId(), m.vertexIndex()))
        return self.accept(m.featureId())


def check_offers(flt, m, candidates):
    """The filter was offered candidates nearest first, each once, and all
    refused but the match: every one of candidates ((distance, fid, index))
    nearer than the match, and none farther."""
    offered = flt.offered
    assert offered == sorted(set(offered))
    refused = offered[:-1] if m.isValid() else offered
    assert not any(flt.accept(fid) for _, fid, _ in refused)
    got = {(fid, i) for _, fid, i in offered}
    reach = m.distance() if m.isValid() else math.inf
    assert {(fid, i) for d, fid, i in candidates if d < reach - 1e-9} <= got
    assert not {(fid, i) for d, fid, i in candidates if d > reach + 1e-9} & got
    flt.offered = []


FILTERS = {"no filter": None, "odd ids": lambda fid: fid % 2 == 1, "one id in 37": lambda fid: fid % 37 == 3}


@pytest.mark.filterwarnings("ignore:STRtree will be changed")
@pytest.mark.parametrize("kind", ["Point", "LineString"])
@pytest.mark.parametrize("filtered", FILTERS)
def test_nearest_among_many_candidates_is_strtrees(kind, filtered):
    """With hundreds of features in the tolerance, the nearest vertex and
    edge are at STRtree's distance, and the one named is the first of the
    nearest in (feature id, vertex) order, the filter's choice included;
    a filter is offered every candidate nearer than that one, nearest
    first and each once, and none farther."""
    rng = random.Random(23)
    layer = dense_layer(kind, rng)
    geoms = shapes(layer)
    accept = FILTERS[filtered] or (lambda fid: True)
    flt = FeaturesOf(accept) if FILTERS[filtered] else None
    every_vertex = [(Point(v), fid, i) for fid, g in sorted(geoms.items()) for i, v in enumerate(vertices(g))]
    every_segment = [(LineString([a, b]), fid, i) for fid, g in sorted(geoms.items()) for i, a, b in segments(g)]
    verts = [(Point(v), fid, i) for fid, g in sorted(geoms.items()) if accept(fid) for i, v in enumerate(vertices(g))]
    segs = [(LineString([a, b]), fid, i) for fid, g in sorted(geoms.items()) if accept(fid) for i, a, b in segments(g)]
    vertex_tree = STRtree([v[0] for v in verts])
    edge_tree = STRtree([s[0] for s in segs]) if segs else None
    loc = OrvPointLocator(layer)
    for _ in range(60):
        q = Point(rng.choice([rng.uniform(-5, 65), rng.randint(0, 60) + 0.5]), rng.uniform(-5, 65))
        tol = rng.choice([1.0, 8.0, 40.0])
        m = loc.nearestVertex(OrvPoint(q.x, q.y), tol, flt)
        d = vertex_tree.nearest(q).distance(q)
        if d > tol:
            assert not m.isValid()
        else:
            assert m.hasVertex() and m.distance() == pytest.approx(d, abs=1e-12)
            first = min((p.distance(q), fid, i) for p, fid, i in verts)
            assert (m.featureId(), m.vertexIndex()) == first[1:]
        if flt:
            check_offers(flt, m, [(p.distance(q), fid, i) for p, fid, i in every_vertex if p.distance(q) <= tol])
        if edge_tree is None:
            continue
        m = loc.nearestEdge(OrvPoint(q.x, q.y), tol, flt)
        d = edge_tree.nearest(q).distance(q)
        if d > tol:
            assert not m.isValid()
        else:
            assert m.hasEdge() and m.distance() == pytest.approx(d, abs=1e-12)
            assert accept(m.featureId())
            named = [s for s, fid, i in segs if (fid, i) == (m.featureId(), m.vertexIndex())][0]
            assert named.distance(q) == pytest.approx(d, abs=1e-12)
        if flt:
            check_offers(flt, m, [(s.distance(q), fid, i) for s, fid, i in every_segment if s.distance(q) <= tol])


def test_a_filter_may_query_the_locator_and_delete_what_it_refuses():
    """A filter runs outside the locator's lock: it may ask the locator
    and edit the layer during the query. Refused points deleted as they
    are offered leave the nearest of those left, as the locator itself
    (asked from the filter) and a search of every point say."""
    rng = random.Random(31)
    pts = [(rng.uniform(0, 50), rng.uniform(0, 50)) for _ in range(400)]
    layer = memory_layer("Point", ["Point (%r %r)" % p for p in pts])
    loc = OrvPointLocator(layer)
    assert layer.startEditing()
    q = OrvPoint(25, 25)

    class DeleteTheFirst(OrvPointLocator.MatchFilter):
        def __init__(self):
            super().__init__()
            self.deleted, self.inner = [], []

        def acceptMatch(self, m):
            if m.featureId() in self.deleted:
                return False
            if len(self.deleted) == 30:
                self.inner.append(loc.nearestVertex(q, 100).featureId())
                return True
            assert layer.deleteFeature(m.featureId())
            self.deleted.append(m.featureId())
            return False

    flt = DeleteTheFirst()
    m = loc.nearestVertex(q, 100, flt)
    left = {f.id(): f.geometry().asPoint() for f in layer.getFeatures()}
    assert len(left) == 370 and not set(flt.deleted) & set(left)
    nearest = min((math.hypot(p.x() - 25, p.y() - 25), fid) for fid, p in left.items())
    assert (m.distance(), m.featureId()) == pytest.approx(nearest) and flt.inner == [m.featureId()]
    layer.rollBack()


def test_edges_in_rect_and_point_in_polygon_agree_with_shapely(mixed):
    rng = random.Random(3)
    for layer in mixed:
        geoms = shapes(layer)
        loc = OrvPointLocator(layer)
        for _ in range(60):
            x, y = rng.uniform(0, 1000), rng.uniform(0, 1000)
            w, h = rng.uniform(0, 120), rng.uniform(0, 120)
            area = box(x, y, x + w, y + h)
            expected = sorted((fid, i) for fid, g in geoms.items() for i, a, b in segments(g)
                              if LineString([a, b]).intersects(area))
            found = loc.edgesInRect(OrvRectangle(x, y, x + w, y + h))
            assert sorted((m.featureId(), m.vertexIndex()) for m in found) == expected
            assert all(m.hasEdge() for m in found)
            assert [m.distance() for m in found] == sorted(m.distance() for m in found)

            # The point form is the square of the tolerance around the point.
            t = w / 2
            around = loc.edgesInRect(OrvPoint(x, y), t)
            square = loc.edgesInRect(OrvRectangle(x - t, y - t, x + t, y + t))
            assert sorted((m.featureId(), m.vertexIndex()) for m in around) == \
                sorted((m.featureId(), m.vertexIndex()) for m in square)
            for m in around:
                a, b = m.edgePoints()
                assert m.distance() == pytest.approx(seg_distance((x, y), (a.x(), a.y()), (b.x(), b.y())), abs=1e-9)

            inside = sorted(fid for fid, g in geoms.items() if g.geom_type.endswith("Polygon") and g.intersects(Point(x, y)))
            hits = loc.pointInPolygon(OrvPoint(x, y))
            assert [m.featureId() for m in hits] == inside
            assert all(m.hasArea() and m.point() == OrvPoint(x, y) for m in hits)


def test_hole_is_not_inside(mixed):
    loc = OrvPointLocator(mixed[1])
    donut = max(shapes(mixed[1]))
    assert donut not in [m.featureId() for m in loc.pointInPolygon(OrvPoint(500, 500))]
    assert donut in [m.featureId() for m in loc.pointInPolygon(OrvPoint(420, 420))]


def test_index_is_built_lazily_and_limited(mixed):
    loc = OrvPointLocator(mixed[0])
    assert not loc.hasIndex() and loc.cachedGeometryCount() == 0
    assert not loc.init(10)  # more features than allowed
    assert not loc.hasIndex()
    assert loc.init() and loc.hasIndex() and loc.cachedGeometryCount() == 150
    loc.destroyIndex()
    assert not loc.hasIndex()
    assert loc.nearestVertex(OrvPoint(0, 0), 5000).isValid()  # built again on first use
    assert loc.hasIndex()
    assert OrvPointLocator.rebuildIndex(loc, 200)
    assert loc.cachedGeometryCount() == 150


def test_empty_layer_and_bad_tolerances():
    layer = memory_layer("LineString", [])
    loc = OrvPointLocator(layer)
    assert not loc.nearestVertex(OrvPoint(0, 0), 100).isValid()
    assert loc.edgesInRect(OrvRectangle(-1, -1, 1, 1)) == []
    assert loc.pointInPolygon(OrvPoint(0, 0)) == []
    lines = memory_layer("LineString", ["LineString (0 0, 10 0)"])
    loc = OrvPointLocator(lines)
    for tol in (-1.0, float("nan")):
        assert not loc.nearestVertex(OrvPoint(0, 0), tol).isValid()
        assert not loc.nearestEdge(OrvPoint(0, 0), tol).isValid()
        assert loc.edgesInRect(OrvPoint(0, 0), tol) == []
    assert not loc.nearestVertex(OrvPoint(float("nan"), 0), 10).isValid()
    assert loc.nearestVertex(OrvPoint(0, 0), 0).isValid()  # exactly on it
    assert not OrvPointLocator(None).nearestVertex(OrvPoint(0, 0), 10).isValid()


def test_edits_reach_the_index():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)", "LineString (100 100, 110 100)"])
    loc = OrvPointLocator(layer)
    assert loc.init() and loc.cachedGeometryCount() == 2
    assert layer.startEditing()

    f = OrvFeature(layer.fields())
    f.setAttributes([3])
    f.setGeometry(OrvGeometry.fromWkt("LineString (500 500, 510 500)"))
    assert layer.addFeature(f)
    m = loc.nearestVertex(OrvPoint(501, 501), 5)
    assert m.isValid() and m.featureId() == f.id() and loc.cachedGeometryCount() == 3

    assert layer.moveVertex(50, 50, 1, 0)
    assert loc.nearestVertex(OrvPoint(0, 0), 5).isValid() is False
    m = loc.nearestVertex(OrvPoint(49, 49), 5)
    assert (m.featureId(), m.vertexIndex(), m.point()) == (1, 0, OrvPoint(50, 50))
    assert loc.nearestEdge(OrvPoint(30, 25), 1).featureId() == 1

    assert layer.deleteFeature(2)
    assert not loc.nearestVertex(OrvPoint(100, 100), 5).isValid()
    assert loc.cachedGeometryCount() == 2

    assert layer.changeGeometry(f.id(), OrvGeometry.fromWkt("LineString (700 700, 710 700)"))
    assert not loc.nearestVertex(OrvPoint(500, 500), 5).isValid()
    assert loc.nearestVertex(OrvPoint(700, 700), 5).featureId() == f.id()

    # Rolling back drops the index; the next query sees the provider's features again.
    assert layer.rollBack()
    assert loc.nearestVertex(OrvPoint(100, 100), 5).featureId() == 2
    assert loc.nearestVertex(OrvPoint(0, 0), 5).featureId() == 1
    assert not loc.nearestVertex(OrvPoint(700, 700), 5).isValid()


def test_commit_renumbers_added_features(tmp_path):
    layer = memory_layer("Point", ["Point (0 0)"])
    loc = OrvPointLocator(layer)
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setAttributes([2])
    f.setGeometry(OrvGeometry.fromWkt("Point (5 5)"))
    assert layer.addFeature(f)
    assert loc.nearestVertex(OrvPoint(5, 5), 1).featureId() == f.id()
    assert layer.commitChanges()
    fid = loc.nearestVertex(OrvPoint(5, 5), 1).featureId()
    assert feature_geometry(layer, fid).asPoint() == OrvPoint(5, 5)


def test_destination_crs_matches_pyproj():
    wkts = ["LineString (2.0 48.0, 2.5 48.2, 3.0 48.1)", "Polygon ((-1 40, 1 40, 1 41, -1 41, -1 40))"]
    layer = memory_layer("LineString", wkts[:1], crs="EPSG:4326")
    to_merc = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    dest = OrvCoordinateReferenceSystem("EPSG:3857")
    loc = OrvPointLocator(layer, dest)
    assert loc.destCRS().authid() == "EPSG:3857"
    vx, vy = to_merc.transform(2.5, 48.2)
    m = loc.nearestVertex(OrvPoint(vx + 30, vy - 40), 100)
    assert m.vertexIndex() == 1
    assert (m.point().x(), m.point().y()) == pytest.approx((vx, vy), abs=1e-3)
    assert m.distance() == pytest.approx(50, abs=1e-3)
    merc = LineString([to_merc.transform(x, y) for x, y in [(2.0, 48.0), (2.5, 48.2), (3.0, 48.1)]])
    q = (vx - 20000, vy - 5000)
    m = loc.nearestEdge(OrvPoint(*q), 10000)
    assert m.distance() == pytest.approx(merc.distance(Point(q)), rel=1e-9)

    # An extent in the destination CRS limits what is indexed.
    limited = OrvPointLocator(layer, dest, OrvRectangle(vx - 10, vy - 10, vx + 10, vy + 10))
    assert limited.init() and limited.cachedGeometryCount() == 1
    far = OrvPointLocator(layer, dest, OrvRectangle(0, 0, 10, 10))
    assert far.init() and far.cachedGeometryCount() == 0
    # Without a destination CRS the locator works in the layer's CRS.
    plain = OrvPointLocator(layer)
    assert plain.destCRS() is None
    assert plain.nearestVertex(OrvPoint(2.5, 48.2), 0.001).vertexIndex() == 1


def test_extent_and_crs_are_copies_and_layer_is_guarded():
    layer = memory_layer("Point", ["Point (1 1)", "Point (50 50)"], name="guarded")
    rect = OrvRectangle(0, 0, 10, 10)
    crs = OrvCoordinateReferenceSystem("EPSG:3857")
    loc = OrvPointLocator(layer, crs, rect)
    rect.setXMaximum(100)
    got = loc.extent()
    assert got == OrvRectangle(0, 0, 10, 10)
    got.setXMinimum(-5)
    assert loc.extent() == OrvRectangle(0, 0, 10, 10)
    loc.setExtent(OrvRectangle(0, 0, 100, 100))
    assert got == OrvRectangle(-5, 0, 10, 10)  # an earlier result is not a view
    assert loc.cachedGeometryCount() == 0 and loc.init() and loc.cachedGeometryCount() == 2
    loc.setExtent(None)
    assert loc.extent() is None

    m = loc.nearestVertex(OrvPoint(1, 1), 1)
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(layer)
    registry.removeMapLayer(layer.id())
    del layer
    assert loc.layer() is None
    assert m.layer() is None
    assert not loc.nearestVertex(OrvPoint(1, 1), 1).isValid()


def test_match_values():
    m = Match()
    assert (m.type(), m.isValid(), m.layer(), m.featureId(), m.distance(), m.vertexIndex()) == \
        (OrvPointLocator.Invalid, False, None, 0, 0.0, 0)
    assert m.edgePoints() == (OrvPoint(0, 0), OrvPoint(0, 0))

    m = Match(OrvPointLocator.Edge, None, 5, 2.5, OrvPoint(1, 2))
    assert (m.hasEdge(), m.vertexIndex(), m.featureId(), m.distance()) == (True, 0, 5, 2.5)
    assert m.edgePoints() == (OrvPoint(0, 0), OrvPoint(0, 0))
    p = m.point()
    p.setX(99)
    assert m.point() == OrvPoint(1, 2)

    big = Match(OrvPointLocator.Vertex, None, 2 ** 40 + 3, 0, OrvPoint(), vertexIndex=7)
    assert big.featureId() == 2 ** 40 + 3 and big.vertexIndex() == 7
    assert Match(big).featureId() == 2 ** 40 + 3

    every = Match(OrvPointLocator.All, None, 1, 0, OrvPoint())
    assert every.isValid() and not (every.hasVertex() or every.hasEdge() or every.hasArea())

    # Copies keep the edge points.
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)"])
    found = OrvPointLocator(layer).nearestEdge(OrvPoint(5, 1), 2)
    e1, e2 = Match(found).edgePoints()
    assert (e1, e2) == (OrvPoint(0, 0), OrvPoint(10, 0))
    e1.setX(42)
    assert found.edgePoints()[0] == OrvPoint(0, 0)


def test_types_flags():
    t = Types(OrvPointLocator.Vertex) | OrvPointLocator.Edge
    assert isinstance(t, Types) and int(t) == 3
    plain = OrvPointLocator.Vertex | OrvPointLocator.Edge
    assert not isinstance(plain, Types) and plain == 3
    assert int(~Types()) == -1
    assert not Types() and bool(Types(OrvPointLocator.Area))
    assert Types(OrvPointLocator.All) == OrvPointLocator.All
    assert Types(3) != Types(OrvPointLocator.Vertex)
    u = Types(OrvPointLocator.All)
    same = u
    u &= OrvPointLocator.Vertex
    assert u is same and int(u) == 1
    u |= OrvPointLocator.Area
    assert u is same and int(u) == 5
    assert int(Types(7) & 2) == 2 and int(Types(1) ^ OrvPointLocator.Vertex) == 0


class VertexBelow(OrvPointLocator.MatchFilter):
    """Accepts only vertices below a given number, counting the calls."""

    def __init__(self, limit):
        super().__init__()
        self.limit = limit
        self.calls = 0

    def acceptMatch(self, m):
        self.calls += 1
        return m.vertexIndex() < self.limit


def test_filters_veto_candidates(capsys):
    layer = memory_layer("LineString", ["LineString (0 0, 1 0, 2 0, 3 0)"])
    loc = OrvPointLocator(layer)
    flt = VertexBelow(2)
    m = loc.nearestVertex(OrvPoint(3, 0), 5, flt)
    assert m.vertexIndex() == 1 and flt.calls == 3  # vertices 3 and 2 refused, 1 taken
    m = loc.nearestEdge(OrvPoint(3, 0.1), 5, filter=VertexBelow(1))
    assert m.vertexIndex() == 0 and m.point() == OrvPoint(1, 0)
    assert [e.vertexIndex() for e in loc.edgesInRect(OrvRectangle(-1, -1, 4, 1), VertexBelow(2))] == [1, 0]  # nearest the centre first

    class Missing(OrvPointLocator.MatchFilter):
        pass

    class Raising(OrvPointLocator.MatchFilter):
        def acceptMatch(self, m):
            raise ValueError("no thanks")

    class NotBool(OrvPointLocator.MatchFilter):
        def acceptMatch(self, m):
            return "yes"

    for flt in (Missing(), Raising(), NotBool()):
        assert not loc.nearestVertex(OrvPoint(0, 0), 5, flt).isValid()
        assert loc.edgesInRect(OrvRectangle(-1, -1, 4, 1), flt) == []
    err = capsys.readouterr().err
    assert "acceptMatch" in err and "no thanks" in err

    with pytest.raises(TypeError):
        OrvPointLocator.MatchFilter()
    with pytest.raises(Exception):
        OrvPointLocator.MatchFilter.acceptMatch(flt, Match())


def test_queries_from_threads_with_a_python_filter():
    rng = random.Random(5)
    layer = memory_layer("LineString", random_lines(rng, 300))
    loc = OrvPointLocator(layer)
    geoms = shapes(layer)
    points = [(rng.uniform(0, 1000), rng.uniform(0, 1000)) for _ in range(40)]
    expected = [brute_vertex(geoms, p)[0] for p in points]
    errors = []

    class Everything(OrvPointLocator.MatchFilter):
        def acceptMatch(self, m):
            return True

    def work():
        try:
            for p, d in zip(points, expected):
                m = loc.nearestVertex(OrvPoint(*p), 1e6, Everything())
                assert m.distance() == pytest.approx(d)
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors


@pytest.mark.parametrize("x, y", [
    (10, 5),     # the edge two parcels share
    (0, 5),      # an outer edge
    (0, 0),      # a corner
    (20, 10),    # the far corner
    (3, 5),      # on the ring of the hole
    (4, 5),      # inside the hole
    (15, 5),     # inside the second parcel
    (25, 5),     # outside both
])
def test_points_on_a_boundary_are_in_its_polygons_as_shapely_says(x, y):
    wkts = ["POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (3 3, 6 3, 6 6, 3 6, 3 3))", "POLYGON((10 0, 20 0, 20 10, 10 10, 10 0))"]
    layer = memory_layer("Polygon", wkts)
    expected = sorted(fid for fid, g in shapes(layer).items() if g.intersects(Point(x, y)))
    assert sorted(m.featureId() for m in OrvPointLocator(layer).pointInPolygon(OrvPoint(x, y))) == expected
