"""A spatial join: random points matched to the polygons that tile the
plane (a grid of cells with 33-vertex outlines), each point through the
spatial index and the prepared geometry engines, against shapely's STRtree
with prepared geometries. Prints the ratio (ours / shapely; below 1 ours is
faster) at the full size and the growth exponents over sizes 4x apart.

    PYTHONPATH=build/python /usr/bin/python3 bench/geometry/bench_spatial_join.py [points] [polygons]
"""
import math
import os
import random
import sys
import warnings

from shapely.geometry import Point, Polygon
from shapely.prepared import prep
from shapely.strtree import STRtree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare, growth_line  # noqa: E402

from orvo._core import OrvFeature, OrvGeometry, OrvPointV2, OrvRectangle, OrvSpatialIndex  # noqa: E402

warnings.filterwarnings("ignore", message="STRtree will be changed")


def cells(count):
    """count polygons tiling a rectangle of cells (40 columns of 25 for
    1,000) whose straight sides are bent into 8 segments each (33 vertices
    with the closing one); returns the rectangle's width and height too."""
    rows = int(math.sqrt(count / 1.6))
    columns = count // rows
    assert rows * columns == count, count
    polygons = []
    for i in range(columns):
        for j in range(rows):
            ring = []
            corners = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]
            for k in range(4):
                (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 4]
                for s in range(8):
                    t = s / 8.0
                    # the same bend on both sides of an edge: neighbours still tile
                    bend = 0.05 * math.sin(math.pi * t) * (1 if (x0 + y0 + x1 + y1) % 2 else -1)
                    dx, dy = x1 - x0, y1 - y0
                    ring.append((x0 + t * dx - bend * dy, y0 + t * dy + bend * dx))
            ring.append(ring[0])
            polygons.append(ring)
    return columns, rows, polygons


def points(count, width, height, seed=3):
    rng = random.Random(seed)
    return [(rng.uniform(0, width), rng.uniform(0, height)) for _ in range(count)]


def ours_join(index, engines, pts):
    """For each point the id of the first polygon that contains it (-1 for none)."""
    out = []
    for p in pts:
        found = -1
        for fid in index.intersects(OrvRectangle(p.x(), p.y(), p.x(), p.y())):
            if engines[fid].intersects(p):
                found = fid
                break
        out.append(found)
    return out


def peer_join(tree, prepared, ids, pts):
    out = []
    for p in pts:
        found = -1
        for c in tree.query(p):
            if prepared[id(c)].intersects(p):
                found = ids[id(c)]
                break
        out.append(found)
    return out


def run(n_points, n_polygons):
    width, height, rings = cells(n_polygons)
    xy = points(n_points, width, height)

    def ours():
        index = OrvSpatialIndex()
        engines, geometries = {}, []
        for fid, ring in enumerate(rings):
            g = OrvGeometry.fromWkt("POLYGON((%s))" % ", ".join("%r %r" % p for p in ring))
            f = OrvFeature(fid)
            f.setGeometry(g)
            index.insertFeature(f)
            e = OrvGeometry.createGeometryEngine(g.geometry())
            e.prepareGeometry()
            engines[fid] = e
            geometries.append(g)
        pts = [OrvPointV2(x, y) for x, y in xy]
        return lambda: (ours_join(index, engines, pts), geometries)

    def peer():
        polygons = [Polygon(r) for r in rings]
        tree = STRtree(polygons)
        prepared = {id(p): prep(p) for p in polygons}
        ids = {id(p): i for i, p in enumerate(polygons)}
        pts = [Point(x, y) for x, y in xy]
        return lambda: (peer_join(tree, prepared, ids, pts), polygons)

    result = compare(ours, peer, pairs=5, prepared=True)
    # Every point lies in a cell (none on an edge, with random doubles); the
    # first match may differ only for a point on a shared edge.
    assert result.ours_result[0] == result.peer_result[0]
    return result


def main():
    n_points = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    n_polygons = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000
    sizes = [n_points // 16, n_points // 4, n_points]
    pairs = []
    for n in sizes:
        pairs.append(run(n, n_polygons))
        print("%7d points in %d polygons of 33 vertices, ours / shapely STRtree + prepared: %s" % (n, n_polygons, pairs[-1]),
              flush=True)
    print(growth_line("join:", sizes, pairs))
    print("(target at most 0.55)")


if __name__ == "__main__":
    main()
