"""Geometry benchmark against shapely and OGR on the same data.

Run: PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/geometry/bench_geometry.py [n]

Prints, per operation, seconds for each library and our time as a ratio of
each peer's (below 1: faster than the peer).
"""
import math
import random
import sys
import time

import shapely.wkb
import shapely.wkt
from osgeo import ogr
from shapely.prepared import prep

from orvo._core import OrvGeometry, OrvPoint

N = int(sys.argv[1]) if len(sys.argv) > 1 else 100000


def polygon_wkt(rnd):
    cx, cy, r = rnd.uniform(0, 1000), rnd.uniform(0, 1000), rnd.uniform(1, 20)
    k = rnd.randint(6, 20)
    pts = [(cx + r * math.cos(2 * math.pi * i / k), cy + r * math.sin(2 * math.pi * i / k)) for i in range(k)]
    pts.append(pts[0])
    return "POLYGON ((%s))" % ", ".join("%.6f %.6f" % p for p in pts)


def timed(fn):
    t = time.perf_counter()
    fn()
    return time.perf_counter() - t


def main():
    rnd = random.Random(1)
    wkts = [polygon_wkt(rnd) for _ in range(N)]
    rows = []

    ours = []
    t_o = timed(lambda: ours.extend(OrvGeometry.fromWkt(w) for w in wkts))
    shp = []
    t_s = timed(lambda: shp.extend(shapely.wkt.loads(w) for w in wkts))
    ogrs = []
    t_g = timed(lambda: ogrs.extend(ogr.CreateGeometryFromWkt(w) for w in wkts))
    rows.append(("WKT parse", t_o, t_s, t_g))

    rows.append(("WKT export", timed(lambda: [g.exportToWkt() for g in ours]),
                 timed(lambda: [g.wkt for g in shp]), timed(lambda: [g.ExportToWkt() for g in ogrs])))

    wkbs = [g.asWkb() for g in ours]
    rows.append(("WKB export", timed(lambda: [g.asWkb() for g in ours]),
                 timed(lambda: [g.wkb for g in shp]), timed(lambda: [g.ExportToWkb() for g in ogrs])))

    def parse_ours():
        for b in wkbs:
            g = OrvGeometry()
            g.fromWkb(b)
    rows.append(("WKB parse", timed(parse_ours), timed(lambda: [shapely.wkb.loads(b) for b in wkbs]),
                 timed(lambda: [ogr.CreateGeometryFromWkb(b) for b in wkbs])))

    rows.append(("area", timed(lambda: [g.area() for g in ours]), timed(lambda: [g.area for g in shp]),
                 timed(lambda: [g.GetArea() for g in ogrs])))
    rows.append(("length", timed(lambda: [g.length() for g in ours]), timed(lambda: [g.length for g in shp]),
                 timed(lambda: [g.Boundary().Length() for g in ogrs])))

    m = max(1, N // 10)
    rows.append(("buffer (1/10 of n)", timed(lambda: [g.buffer(1.0, 8) for g in ours[:m]]),
                 timed(lambda: [g.buffer(1.0, 8) for g in shp[:m]]),
                 timed(lambda: [g.Buffer(1.0, 8) for g in ogrs[:m]])))

    pairs = list(range(0, m - 1, 2))
    rows.append(("intersection (pairs)", timed(lambda: [ours[i].intersection(ours[i + 1]) for i in pairs]),
                 timed(lambda: [shp[i].intersection(shp[i + 1]) for i in pairs]),
                 timed(lambda: [ogrs[i].Intersection(ogrs[i + 1]) for i in pairs])))
    rows.append(("union (pairs)", timed(lambda: [ours[i].combine(ours[i + 1]) for i in pairs]),
                 timed(lambda: [shp[i].union(shp[i + 1]) for i in pairs]),
                 timed(lambda: [ogrs[i].Union(ogrs[i + 1]) for i in pairs])))

    big_wkt = polygon_wkt(random.Random(2)).replace("POLYGON", "POLYGON", 1)
    big = OrvGeometry.fromWkt("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    big_s = shapely.wkt.loads("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    big_g = ogr.CreateGeometryFromWkt("POLYGON ((0 0, 1000 0, 1000 1000, 500 400, 0 1000, 0 0))")
    pts = [(rnd.uniform(0, 1000), rnd.uniform(0, 1000)) for _ in range(N)]
    pts_o = [OrvGeometry.fromPoint(OrvPoint(x, y)) for x, y in pts]
    pts_s = [shapely.wkt.loads("POINT (%r %r)" % p) for p in pts]
    pts_g = [ogr.CreateGeometryFromWkt("POINT (%r %r)" % p) for p in pts]
    prepared = prep(big_s)
    rows.append(("prepared intersects", timed(lambda: [big.intersects(p) for p in pts_o]),
                 timed(lambda: [prepared.intersects(p) for p in pts_s]),
                 timed(lambda: [big_g.Intersects(p) for p in pts_g])))

    print("n = %d" % N)
    print("%-24s %10s %10s %10s %10s %10s" % ("operation", "ours s", "shapely s", "ogr s", "/shapely", "/ogr"))
    for name, o, s, g in rows:
        print("%-24s %10.3f %10.3f %10.3f %10.2f %10.2f" % (name, o, s, g, o / s, o / g))


if __name__ == "__main__":
    main()
