"""Geometry benchmark against shapely and OGR on the same data.

Run: PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/geometry/bench_geometry.py [n]

Prints, per operation, our time as a ratio of each peer's (below 1: faster
than the peer): the median of interleaved pairs, with its range.
"""
import math
import os
import random
import sys

import shapely.wkb
import shapely.wkt
from osgeo import ogr
from shapely.prepared import prep

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare, load  # noqa: E402

from orvo._core import OrvGeometry, OrvPoint  # noqa: E402

N = int(sys.argv[1]) if len(sys.argv) > 1 else 100000


def polygon_wkt(rnd):
    cx, cy, r = rnd.uniform(0, 1000), rnd.uniform(0, 1000), rnd.uniform(1, 20)
    k = rnd.randint(6, 20)
    pts = [(cx + r * math.cos(2 * math.pi * i / k), cy + r * math.sin(2 * math.pi * i / k)) for i in range(k)]
    pts.append(pts[0])
    return "POLYGON ((%s))" % ", ".join("%.6f %.6f" % p for p in pts)


def row(name, ours, shapely_fn, ogr_fn, pairs=3):
    """The operation timed against each peer in interleaved pairs."""
    return name, compare(ours, shapely_fn, pairs), compare(ours, ogr_fn, pairs)


def main():
    rnd = random.Random(1)
    wkts = [polygon_wkt(rnd) for _ in range(N)]
    rows = []

    ours = [OrvGeometry.fromWkt(w) for w in wkts]
    shp = [shapely.wkt.loads(w) for w in wkts]
    ogrs = [ogr.CreateGeometryFromWkt(w) for w in wkts]
    rows.append(row("WKT parse", lambda: [OrvGeometry.fromWkt(w) for w in wkts], lambda: [shapely.wkt.loads(w) for w in wkts],
                    lambda: [ogr.CreateGeometryFromWkt(w) for w in wkts]))
    rows.append(row("WKT export", lambda: [g.exportToWkt() for g in ours], lambda: [g.wkt for g in shp],
                    lambda: [g.ExportToWkt() for g in ogrs]))

    wkbs = [g.asWkb() for g in ours]
    rows.append(row("WKB export", lambda: [g.asWkb() for g in ours], lambda: [g.wkb for g in shp],
                    lambda: [g.ExportToWkb() for g in ogrs]))

    def parse_ours():
        for b in wkbs:
            g = OrvGeometry()
            g.fromWkb(b)
    rows.append(row("WKB parse", parse_ours, lambda: [shapely.wkb.loads(b) for b in wkbs],
                    lambda: [ogr.CreateGeometryFromWkb(b) for b in wkbs]))

    rows.append(row("area", lambda: [g.area() for g in ours], lambda: [g.area for g in shp],
                    lambda: [g.GetArea() for g in ogrs]))
    rows.append(row("length", lambda: [g.length() for g in ours], lambda: [g.length for g in shp],
                    lambda: [g.Boundary().Length() for g in ogrs]))

    m = max(1, N // 10)
    rows.append(row("buffer (1/10 of n)", lambda: [g.buffer(1.0, 8) for g in ours[:m]],
                    lambda: [g.buffer(1.0, 8) for g in shp[:m]], lambda: [g.Buffer(1.0, 8) for g in ogrs[:m]]))

    pairs = list(range(0, m - 1, 2))
    rows.append(row("intersection (pairs)", lambda: [ours[i].intersection(ours[i + 1]) for i in pairs],
                    lambda: [shp[i].intersection(shp[i + 1]) for i in pairs],
                    lambda: [ogrs[i].Intersection(ogrs[i + 1]) for i in pairs]))
    rows.append(row("union (pairs)", lambda: [ours[i].combine(ours[i + 1]) for i in pairs],
                    lambda: [shp[i].union(shp[i + 1]) for i in pairs],
                    lambda: [ogrs[i].Union(ogrs[i + 1]) for i in pairs]))

    big = OrvGeometry.fromWkt("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    big_s = shapely.wkt.loads("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    big_g = ogr.CreateGeometryFromWkt("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    pts = [(rnd.uniform(0, 1000), rnd.uniform(0, 1000)) for _ in range(N)]
    pts_o = [OrvGeometry.fromPoint(OrvPoint(x, y)) for x, y in pts]
    pts_s = [shapely.wkt.loads("POINT (%r %r)" % p) for p in pts]
    pts_g = [ogr.CreateGeometryFromWkt("POINT (%r %r)" % p) for p in pts]
    prepared = prep(big_s)
    rows.append(row("prepared intersects", lambda: [big.intersects(p) for p in pts_o],
                    lambda: [prepared.intersects(p) for p in pts_s], lambda: [big_g.Intersects(p) for p in pts_g]))

    print("n = %d; load %.1f" % (N, load()))
    print("%-24s %-22s %-22s" % ("operation", "ours / shapely", "ours / ogr"))
    for name, vs_shapely, vs_ogr in rows:
        print("%-24s %-22s %-22s" % (name, "%.2f [%.2f-%.2f]" % (vs_shapely.ratio, vs_shapely.low, vs_shapely.high),
                                     "%.2f [%.2f-%.2f]" % (vs_ogr.ratio, vs_ogr.low, vs_ogr.high)))


if __name__ == "__main__":
    main()
