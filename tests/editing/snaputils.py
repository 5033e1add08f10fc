"""Shared helpers of the snapping and tracing tests: memory layers from WKT
and a brute-force oracle over every vertex and segment, on shapely."""
import math
import random

from shapely import wkt as swkt
from shapely.geometry import LineString, Point

from orvo._core import OrvFeature, OrvGeometry, OrvVectorLayer


def memory_layer(geom_type, wkts, crs="EPSG:3857", name="layer"):
    """A memory layer holding one feature per WKT (ids 1, 2, ... in order)."""
    layer = OrvVectorLayer("%s?crs=%s&field=id:integer" % (geom_type, crs), name, "memory")
    assert layer.isValid()
    features = []
    for i, text in enumerate(wkts):
        f = OrvFeature(layer.fields())
        f.setAttributes([i + 1])
        f.setGeometry(OrvGeometry.fromWkt(text))
        features.append(f)
    if features:
        assert layer.dataProvider().addFeatures(features)[0]
    return layer


def shapes(layer):
    """{fid: shapely geometry} of what the layer shows."""
    return {f.id(): swkt.loads(f.geometry().exportToWkt()) for f in layer.getFeatures()
            if f.geometry() is not None and not f.geometry().isEmpty()}


def vertices(geom):
    """The vertices of a shapely geometry in the numbering of
    OrvGeometry.vertexAt: parts in order, exterior ring before the holes,
    closing vertices included."""
    if geom.geom_type == "Point":
        return [(geom.x, geom.y)]
    if geom.geom_type == "LineString":
        return list(geom.coords)
    if geom.geom_type == "Polygon":
        out = list(geom.exterior.coords)
        for ring in geom.interiors:
            out += list(ring.coords)
        return out
    out = []
    for part in geom.geoms:
        out += vertices(part)
    return out


def runs(geom):
    """The vertex runs that edges join: (first vertex number, coordinates)."""
    out = []
    n = 0

    def add(coords):
        nonlocal n
        out.append((n, coords))
        n += len(coords)

    def walk(g):
        if g.geom_type == "Point":
            add([(g.x, g.y)])
        elif g.geom_type == "LineString":
            add(list(g.coords))
        elif g.geom_type == "Polygon":
            add(list(g.exterior.coords))
            for ring in g.interiors:
                add(list(ring.coords))
        else:
            for part in g.geoms:
                walk(part)
    walk(geom)
    return out


def segments(geom):
    """[(vertex number of the start, (x1, y1), (x2, y2))] of every edge."""
    out = []
    for start, coords in runs(geom):
        for i in range(len(coords) - 1):
            out.append((start + i, coords[i], coords[i + 1]))
    return out


def random_lines(rng, count, span=1000.0, max_vertices=5):
    out = []
    for _ in range(count):
        x, y = rng.uniform(0, span), rng.uniform(0, span)
        pts = [(x, y)]
        for _ in range(rng.randint(1, max_vertices - 1)):
            x += rng.uniform(-60, 60)
            y += rng.uniform(-60, 60)
            pts.append((x, y))
        out.append(LineString(pts).wkt)
    return out


def random_polygons(rng, count, span=1000.0):
    out = []
    for _ in range(count):
        cx, cy, r = rng.uniform(0, span), rng.uniform(0, span), rng.uniform(10, 80)
        n = rng.randint(3, 7)
        angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
        ring = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in angles]
        ring.append(ring[0])
        out.append("Polygon ((%s))" % ", ".join("%r %r" % p for p in ring))
    return out


def seg_distance(p, a, b):
    return LineString([a, b]).distance(Point(p))


def feature_geometry(layer, fid):
    """The geometry of feature fid as the layer shows it."""
    from orvo._core import OrvFeatureRequest
    for f in layer.getFeatures(OrvFeatureRequest(fid)):
        return f.geometry()
    return None
