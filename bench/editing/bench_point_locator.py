"""Point locator nearest-vertex queries against shapely's STRtree over the
same vertices (a Point per vertex, nearest()), and against a numpy brute
force over every vertex for a sample of the queries. Two layers: 100,000
points and 100,000 short lines. Index building and queries are timed
apart; every answer is checked to be at the distance the peer finds.
Prints the times and the ratios (ours / peer; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/editing/bench_point_locator.py [count] [queries]
"""
import os
import random
import sys

import numpy as np
from shapely.geometry import Point
from shapely.strtree import STRtree

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvFeature, OrvGeometry, OrvPoint, OrvPointLocator, OrvVectorLayer  # noqa: E402

SPAN = 10000.0


def make_layer(kind, rows):
    layer = OrvVectorLayer(kind + "?crs=EPSG:3857", kind, "memory")
    features = []
    for wkt in rows:
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def run(label, layer, vertices, queries, tolerance):
    print(f"\n{label}: {len(vertices)} vertices, {len(queries)} queries")
    qpts = [OrvPoint(x, y) for x, y in queries]

    def build_ours():
        loc = OrvPointLocator(layer)
        assert loc.init()
        return loc

    def build_peer():
        return STRtree([Point(v) for v in vertices])

    build = compare(build_ours, build_peer, pairs=3, warm=False)
    loc, tree = build.ours_result, build.peer_result
    print(f"  build, locator / STRtree: {build}")

    def ours():
        return [loc.nearestVertex(p, tolerance) for p in qpts]

    def peer():
        return [tree.nearest(Point(q)) for q in queries]

    queried = compare(ours, peer)
    for m, g, q in zip(queried.ours_result, queried.peer_result, queries):
        assert m.isValid() and abs(m.distance() - g.distance(Point(q))) < 1e-9
    print(f"  queries, locator / STRtree.nearest: {queried}")

    # numpy over every vertex, for a sample (each query scans them all).
    arr = np.array(vertices)
    sample = queries[:1000]

    def brute():
        out = []
        for x, y in sample:
            out.append(np.sqrt(((arr[:, 0] - x) ** 2 + (arr[:, 1] - y) ** 2).min()))
        return out

    sampled = compare(lambda: [loc.nearestVertex(OrvPoint(x, y), tolerance) for x, y in sample], brute, pairs=3)
    for m, d in zip(sampled.ours_result, sampled.peer_result):
        assert abs(m.distance() - d) < 1e-9
    print(f"  {len(sample)} queries, locator / numpy brute force: {sampled}")
    return queried


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    nq = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    rng = random.Random(1)
    queries = [(rng.uniform(0, SPAN), rng.uniform(0, SPAN)) for _ in range(nq)]

    points = [(rng.uniform(0, SPAN), rng.uniform(0, SPAN)) for _ in range(count)]
    layer = make_layer("Point", ["Point (%r %r)" % p for p in points])
    r1 = run("points", layer, points, queries, tolerance=100.0)

    lines, line_vertices = [], []
    for _ in range(count):
        x, y = rng.uniform(0, SPAN), rng.uniform(0, SPAN)
        pts = [(x, y)] + [(x + rng.uniform(-30, 30), y + rng.uniform(-30, 30)) for _ in range(rng.randint(1, 4))]
        lines.append("LineString (%s)" % ", ".join("%r %r" % p for p in pts))
        line_vertices += pts
    layer = make_layer("LineString", lines)
    r2 = run("lines", layer, line_vertices, queries, tolerance=100.0)
    print(f"\nnearest-vertex queries, ours / STRtree: points {r1}; lines {r2}")


if __name__ == "__main__":
    main()
