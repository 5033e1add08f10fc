"""The tracer's shortest paths against a graph built independently from
shapely's noding of the same lines and searched by brute force; points in
the middle of edges, limits, errors and CRS transforms (pyproj)."""
import heapq
import itertools
import math
import random

import pytest
from pyproj import Transformer
from shapely.geometry import LineString, MultiLineString, Point
from shapely.ops import unary_union

from orvo._core import OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvPoint, OrvRectangle, OrvTracer

from snaputils import memory_layer, random_lines, random_polygons, shapes


def linework(layers):
    lines = []
    for layer in layers:
        for g in shapes(layer).values():
            parts = getattr(g, "geoms", [g])
            for part in parts:
                if part.geom_type == "Polygon":
                    lines.append(LineString(part.exterior.coords))
                    lines += [LineString(r.coords) for r in part.interiors]
                else:
                    lines.append(part)
    return unary_union(MultiLineString(lines))


def brute_length(network, p1, p2):
    """Shortest distance from p1 to p2 along the noded lines: a node per line
    end and per query point, Dijkstra over the pieces."""
    pieces = list(getattr(network, "geoms", [network]))
    split = []
    for line in pieces:
        cut = sorted({line.project(Point(p)) for p in (p1, p2) if line.distance(Point(p)) < 1e-7} - {0.0, line.length})
        bounds = [0.0] + cut + [line.length]
        for s, e in zip(bounds, bounds[1:]):
            split.append((line.interpolate(s).coords[0], line.interpolate(e).coords[0], e - s))

    def key(xy):
        return (round(xy[0], 6), round(xy[1], 6))

    graph = {}
    for a, b, w in split:
        graph.setdefault(key(a), []).append((key(b), w))
        graph.setdefault(key(b), []).append((key(a), w))
    start, goal = key(p1), key(p2)
    if start not in graph or goal not in graph:
        return None
    dist = {start: 0.0}
    queue = [(0.0, start)]
    while queue:
        d, v = heapq.heappop(queue)
        if v == goal:
            return d
        if d > dist[v]:
            continue
        for w, c in graph[v]:
            if d + c < dist.get(w, math.inf):
                dist[w] = d + c
                heapq.heappush(queue, (d + c, w))
    return math.inf


def path_length(path):
    return sum(math.dist((a.x(), a.y()), (b.x(), b.y())) for a, b in zip(path, path[1:]))


def point_on(network, rng):
    pieces = list(network.geoms)
    line = rng.choice(pieces)
    return line.interpolate(rng.uniform(0, line.length)).coords[0]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_paths_match_brute_force(seed):
    rng = random.Random(seed)
    lines = memory_layer("LineString", random_lines(rng, 60, span=400, max_vertices=6))
    polys = memory_layer("Polygon", random_polygons(rng, 15, span=400))
    tracer = OrvTracer()
    tracer.setLayers([lines, polys])
    assert tracer.init() and tracer.isInitialized() and not tracer.hasTopologyProblem()
    network = linework([lines, polys])
    found = 0
    for _ in range(25):
        p1, p2 = point_on(network, rng), point_on(network, rng)
        path, err = tracer.findShortestPath(OrvPoint(*p1), OrvPoint(*p2))
        expected = brute_length(network, p1, p2)
        if expected == math.inf:
            assert (path, err) == ([], OrvTracer.ErrNoPath)
            continue
        found += 1
        assert err == OrvTracer.ErrNone
        assert (path[0].x(), path[0].y()) == pytest.approx(p1) and (path[-1].x(), path[-1].y()) == pytest.approx(p2)
        assert path_length(path) == pytest.approx(expected, rel=1e-9, abs=1e-6)
        assert all(network.distance(Point(p.x(), p.y())) < 1e-6 for p in path)
        assert tracer.isPointSnapped(OrvPoint(*p1))
    assert found > 5


def test_hand_built_graph():
    # A square with a diagonal and a tail; the diagonal crosses nothing.
    layer = memory_layer("LineString", ["LineString (0 0, 10 0, 10 10)", "LineString (10 10, 0 10, 0 0)",
                                        "LineString (0 0, 10 10)", "LineString (10 0, 20 0)",
                                        "LineString (30 30, 40 40)"])
    tracer = OrvTracer()
    tracer.setLayers([layer])
    cases = [
        ((0, 0), (10, 10), [(0, 0), (10, 10)]),
        ((5, 0), (20, 0), [(5, 0), (10, 0), (20, 0)]),
        ((2, 0), (0, 2), [(2, 0), (0, 0), (0, 2)]),
        ((1, 0), (4, 0), [(1, 0), (4, 0)]),            # both on one edge
        ((4, 0), (1, 0), [(4, 0), (1, 0)]),
        ((15, 0), (5, 10), [(15, 0), (10, 0), (10, 10), (5, 10)]),
        ((3, 3), (3, 3), [(3, 3)]),
    ]
    for p1, p2, expected in cases:
        path, err = tracer.findShortestPath(OrvPoint(*p1), OrvPoint(*p2))
        assert err == OrvTracer.ErrNone
        assert [(p.x(), p.y()) for p in path] == pytest.approx(expected)
    assert tracer.findShortestPath(OrvPoint(5, 5.5), OrvPoint(0, 0)) == ([], OrvTracer.ErrPoint1)
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(5, 5.5)) == ([], OrvTracer.ErrPoint2)
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(35, 35)) == ([], OrvTracer.ErrNoPath)
    # A search leaves the graph as it was.
    assert tracer.findShortestPath(OrvPoint(2, 0), OrvPoint(0, 2))[0][1] == OrvPoint(0, 0)
    assert tracer.isPointSnapped(OrvPoint(5, 5)) and not tracer.isPointSnapped(OrvPoint(5, 6))


def test_crossing_lines_are_noded_and_rings_are_walked():
    layer = memory_layer("LineString", ["LineString (0 0, 10 10)", "LineString (0 10, 10 0)"])
    ring = memory_layer("Polygon", ["Polygon ((20 0, 30 0, 30 10, 20 10, 20 0))"])
    tracer = OrvTracer()
    tracer.setLayers([layer, ring])
    path, err = tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(0, 10))
    assert [(p.x(), p.y()) for p in path] == [(0, 0), (5, 5), (0, 10)]
    path, err = tracer.findShortestPath(OrvPoint(21, 0), OrvPoint(21, 10))
    assert path_length(path) == pytest.approx(12)
    path, err = tracer.findShortestPath(OrvPoint(22, 0), OrvPoint(28, 0))
    assert [(p.x(), p.y()) for p in path] == [(22, 0), (28, 0)]


def test_limits_and_invalidation():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)", "LineString (10 0, 20 0)", "LineString (100 0, 110 0)"])
    tracer = OrvTracer()
    tracer.setLayers([layer])
    tracer.setMaxFeatureCount(2)
    assert not tracer.init() and not tracer.isInitialized()
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(20, 0)) == ([], OrvTracer.ErrTooManyFeatures)
    tracer.setExtent(OrvRectangle(-1, -1, 30, 1))
    assert tracer.init()
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(20, 0))[1] == OrvTracer.ErrNone
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(105, 0))[1] == OrvTracer.ErrPoint2
    tracer.setMaxFeatureCount(10)
    assert tracer.isInitialized() and tracer.maxFeatureCount() == 10

    extent = tracer.extent()
    extent.setXMaximum(500)
    assert tracer.extent() == OrvRectangle(-1, -1, 30, 1)
    crs = tracer.destinationCrs()
    assert not crs.isValid()

    # Edits drop the graph; the next search sees them.
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setGeometry(OrvGeometry.fromWkt("LineString (20 0, 20 5)"))
    assert layer.addFeature(f)
    assert not tracer.isInitialized()
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(20, 5))[1] == OrvTracer.ErrNone
    assert layer.deleteFeature(f.id())
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(20, 5))[1] == OrvTracer.ErrPoint2
    tracer.invalidateGraph()
    assert not tracer.isInitialized()


def test_layers_list_is_a_copy_and_deleted_layers_go():
    a = memory_layer("LineString", ["LineString (0 0, 10 0)"])
    b = memory_layer("LineString", ["LineString (10 0, 10 10)"])
    tracer = OrvTracer()
    tracer.setLayers([a, b])
    got = tracer.layers()
    assert got == [a, b] and got is not tracer.layers()
    got.pop()
    assert len(tracer.layers()) == 2
    with pytest.raises(TypeError):
        tracer.setLayers([a, "b"])
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(10, 10))[1] == OrvTracer.ErrNone
    from orvo._core import OrvMapLayerRegistry
    OrvMapLayerRegistry.instance().addMapLayer(b)
    OrvMapLayerRegistry.instance().removeMapLayer(b.id())
    del b
    assert tracer.layers() == [a]
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(10, 10))[1] == OrvTracer.ErrPoint2


def test_destination_crs_matches_pyproj():
    layer = memory_layer("LineString", ["LineString (2 48, 2.5 48.2, 3 48)"], crs="EPSG:4326")
    t = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    tracer = OrvTracer()
    tracer.setLayers([layer])
    tracer.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    tracer.setCrsTransformEnabled(True)
    assert tracer.hasCrsTransformEnabled() and tracer.destinationCrs().authid() == "EPSG:3857"
    start, end = t.transform(2, 48), t.transform(3, 48)
    path, err = tracer.findShortestPath(OrvPoint(*start), OrvPoint(*end))
    assert err == OrvTracer.ErrNone
    assert (path[1].x(), path[1].y()) == pytest.approx(t.transform(2.5, 48.2), abs=1e-3)
    tracer.setCrsTransformEnabled(False)
    assert tracer.findShortestPath(OrvPoint(2, 48), OrvPoint(3, 48))[1] == OrvTracer.ErrNone


def test_configure_is_called_before_the_graph_is_built(capsys):
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)"])

    class Configured(OrvTracer):
        calls = 0

        def configure(self):
            Configured.calls += 1
            self.setLayers([layer])

    tracer = Configured()
    assert tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(10, 0))[1] == OrvTracer.ErrNone
    assert Configured.calls == 1
    tracer.findShortestPath(OrvPoint(0, 0), OrvPoint(10, 0))
    assert Configured.calls == 1  # the graph is kept

    class Broken(OrvTracer):
        def configure(self):
            raise RuntimeError("bad configuration")

    broken = Broken()
    broken.setLayers([layer])
    assert broken.findShortestPath(OrvPoint(0, 0), OrvPoint(10, 0))[1] == OrvTracer.ErrNone
    assert "bad configuration" in capsys.readouterr().err
    assert OrvTracer().configure() is None


@pytest.mark.parametrize("wkts, start, end, expected", [
    # the end is the inner vertex of the edge (0 0)-(10 10)
    (["LINESTRING(0 0, 10 0, 10 10)"], (0, 0), (10, 0), [(0, 0), (10, 0)]),
    (["LINESTRING(0 0, 10 0, 10 10)"], (10, 0), (10, 10), [(10, 0), (10, 10)]),
    # both ends inner vertices of a closed ring
    (["POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))"], (10, 0), (10, 10), [(10, 0), (10, 10)]),
    (["POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))"], (10, 0), (0, 10), None),
])
def test_a_path_from_or_to_an_inner_vertex_repeats_no_point(wkts, start, end, expected):
    kind = "Polygon" if wkts[0].startswith("POLYGON") else "LineString"
    layer = memory_layer(kind, wkts)
    tracer = OrvTracer()
    tracer.setLayers([layer])
    path, err = tracer.findShortestPath(OrvPoint(*start), OrvPoint(*end))
    assert err == OrvTracer.ErrNone
    points = [(p.x(), p.y()) for p in path]
    assert all(a != b for a, b in zip(points, points[1:])), points
    assert points[0] == start and points[-1] == end
    if expected is not None:
        assert points == expected
    else:
        # Either way round the ring: two edges of ten.
        assert LineString(points).length == pytest.approx(20)
