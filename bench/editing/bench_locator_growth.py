"""Growth of nearest-vertex, nearest-edge and snapping queries with the
data: n points (and n short lines) over a fixed square queried n / 4
times with a fixed tolerance, so the vertices inside the tolerance grow
with n and the work of a search that tests them all with n squared.
Ours (OrvPointLocator.nearestVertex, nearestEdge, OrvSnappingUtils.snapToMap)
against shapely's STRtree.nearest over the same vertices and segments, at
three sizes 4x apart; every answer's distance is checked equal to the
peer's at every size. The two queries are timed with a Python filter too
(one that accepts the features of odd ids only), against STRtree.nearest
over the vertices and segments of those features. Prints each pair's times and ratio, and the growth
exponent log(t2/t1)/log(4) of each side between the sizes.

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/editing/bench_locator_growth.py [smallest]
"""
import os
import random
import sys
import warnings

from shapely.geometry import LineString, Point
from shapely.strtree import STRtree

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare, growth_line  # noqa: E402
from bench_point_locator import make_layer  # noqa: E402

from orvo._core import (OrvMapLayerRegistry, OrvMapSettings, OrvPoint, OrvPointLocator, OrvRectangle,  # noqa: E402
                        OrvSnappingUtils, OrvTolerance)

warnings.filterwarnings("ignore", message="STRtree will be changed")

SPAN = 10000.0
TOLERANCE = 200.0


class OddFeatures(OrvPointLocator.MatchFilter):
    def acceptMatch(self, m):
        return m.featureId() % 2 == 1


def check(matches, peers, queries):
    for m, g, q in zip(matches, peers, queries):
        d = g.distance(Point(q))
        if d > TOLERANCE:
            assert not m.isValid(), (q, d)
        else:
            assert m.isValid() and abs(m.distance() - d) < 1e-7, (q, m.distance(), d)


def one_size(n, rng):
    queries = [(rng.uniform(0, SPAN), rng.uniform(0, SPAN)) for _ in range(n // 4)]
    qpts = [OrvPoint(x, y) for x, y in queries]
    points = [(rng.uniform(0, SPAN), rng.uniform(0, SPAN)) for _ in range(n)]
    point_layer = make_layer("Point", ["Point (%r %r)" % p for p in points])
    lines, segs = [], []
    for _ in range(n):
        x, y = rng.uniform(0, SPAN), rng.uniform(0, SPAN)
        pts = [(x, y)] + [(x + rng.uniform(-40, 40), y + rng.uniform(-40, 40)) for _ in range(2)]
        lines.append("LineString (%s)" % ", ".join("%r %r" % p for p in pts))
        segs.append([LineString([a, b]) for a, b in zip(pts, pts[1:])])
    line_layer = make_layer("LineString", lines)
    # The features of odd ids, as the filter keeps them.
    odd_points = [Point(p) for f, p in zip(point_layer.getFeatures(), points) if f.id() % 2 == 1]
    odd_segs = [s for f, line in zip(line_layer.getFeatures(), segs) if f.id() % 2 == 1 for s in line]
    segs = [s for line in segs for s in line]
    OrvMapLayerRegistry.instance().addMapLayers([point_layer, line_layer], False)

    vertex_tree = STRtree([Point(p) for p in points])
    segment_tree = STRtree(segs)
    loc_points = OrvPointLocator(point_layer)
    loc_lines = OrvPointLocator(line_layer)
    assert loc_points.init() and loc_lines.init()

    utils = OrvSnappingUtils()
    ms = OrvMapSettings()
    ms.setExtent(OrvRectangle(0, 0, SPAN, SPAN))
    ms.setLayers([point_layer.id()])
    utils.setMapSettings(ms)
    utils.setCurrentLayer(point_layer)
    utils.setSnapToMapMode(OrvSnappingUtils.SnapCurrentLayer)
    utils.setDefaultSettings(int(OrvPointLocator.Vertex | OrvPointLocator.Edge), TOLERANCE, OrvTolerance.LayerUnits)
    utils.snapToMap(OrvPoint(1, 1))  # builds the utilities' own index

    def strtree(tree):
        return lambda: [tree.nearest(Point(q)) for q in queries]

    odd = OddFeatures()
    jobs = {
        "nearestVertex": (lambda: [loc_points.nearestVertex(p, TOLERANCE) for p in qpts], strtree(vertex_tree)),
        "nearestEdge": (lambda: [loc_lines.nearestEdge(p, TOLERANCE) for p in qpts], strtree(segment_tree)),
        "snapToMap": (lambda: [utils.snapToMap(p) for p in qpts], strtree(vertex_tree)),
        "nearestVertex with a filter": (lambda: [loc_points.nearestVertex(p, TOLERANCE, odd) for p in qpts],
                                        strtree(STRtree(odd_points))),
        "nearestEdge with a filter": (lambda: [loc_lines.nearestEdge(p, TOLERANCE, odd) for p in qpts],
                                      strtree(STRtree(odd_segs))),
    }
    out = {}
    for name, (ours, peer) in jobs.items():
        pairs = compare(ours, peer, pairs=3, warm=False)
        check(pairs.ours_result, pairs.peer_result, queries)
        print("  n=%d %s / STRtree.nearest: %s" % (n, name, pairs), flush=True)
        out[name] = pairs
    OrvMapLayerRegistry.instance().removeMapLayers([point_layer.id(), line_layer.id()])
    return out


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    sizes = [smallest, 4 * smallest, 16 * smallest]
    rng = random.Random(3)
    results = [one_size(n, rng) for n in sizes]
    for name in results[0]:
        print("%s (peer STRtree): %s; ratio at the largest %.2f"
              % (name, growth_line("", sizes, [r[name] for r in results]).strip(), results[-1][name].ratio))


if __name__ == "__main__":
    main()
