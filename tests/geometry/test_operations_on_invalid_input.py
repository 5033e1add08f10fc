"""Geometry operations GEOS cannot do on invalid input (tracts of the New
York leukemia data whose rings cross themselves, a bow-tie polygon) answer
None, as shapely raises for them, and GEOS's reason reaches the message
log; buffer(0) repairs the input."""
import os

import pytest
import shapely.errors
import shapely.geometry
import shapely.ops
import shapely.wkt
from osgeo import ogr

from orvo._core import OrvGeometry

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
BOW_TIE = "POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))"
SQUARE = "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"


def tracts():
    ds = ogr.Open(os.path.join(DATA, "NY8_utm18.shp"))
    return [f.GetGeometryRef().ExportToWkt() for f in ds.GetLayer(0)]


@pytest.mark.parametrize("operation, theirs", [
    ("intersection", "intersection"), ("difference", "difference"),
    ("combine", "union"), ("symDifference", "symmetric_difference"),
])
def test_an_overlay_of_an_invalid_polygon_answers_none_and_logs_why(logged, operation, theirs):
    with pytest.raises(shapely.errors.TopologicalError):
        getattr(shapely.wkt.loads(BOW_TIE), theirs)(shapely.wkt.loads(SQUARE))
    bow, square = OrvGeometry.fromWkt(BOW_TIE), OrvGeometry.fromWkt(SQUARE)
    assert getattr(bow, operation)(square) is None
    assert [(tag, m) for tag, m in logged if tag == "GEOS"] == [
        ("GEOS", "%s failed: TopologyException: Input geom 0 is invalid: Self-intersection at 1 1" % operation)]
    # Repaired, it is answered as shapely answers the repaired polygon.
    repaired = bow.buffer(0, 8)
    ours = getattr(repaired, operation)(square)
    want = getattr(shapely.wkt.loads(BOW_TIE).buffer(0), theirs)(shapely.wkt.loads(SQUARE))
    assert ours is not None and ours.area() == pytest.approx(want.area)


def test_clipping_real_tracts_answers_none_for_those_geos_cannot_clip(logged):
    wkts = tracts()
    clipped = []
    for wkt in wkts:
        g = OrvGeometry.fromWkt(wkt)
        box = OrvGeometry.fromRect(g.boundingBox())
        clipped.append(g.intersection(box))
    # Those shapely cannot clip either.
    failing = []
    for i, wkt in enumerate(wkts):
        s = shapely.wkt.loads(wkt)
        try:
            s.intersection(shapely.geometry.box(*s.bounds))
        except Exception:
            failing.append(i)
    assert failing and [i for i, c in enumerate(clipped) if c is None] == failing
    messages = [m for tag, m in logged if tag == "GEOS"]
    assert len(messages) == len(failing) and all(m.startswith("intersection failed: TopologyException") for m in messages)


def test_a_union_geos_cannot_make_is_none_not_an_empty_geometry(logged):
    geometries = [OrvGeometry.fromWkt(w) for w in tracts()]
    # shapely's union of them fails too (GEOS gives it no geometry).
    with pytest.raises(ValueError):
        shapely.ops.unary_union([shapely.wkt.loads(w) for w in tracts()])
    union = OrvGeometry.unaryUnion(geometries)
    assert union is None
    assert any(tag == "GEOS" and m.startswith("unaryUnion failed: TopologyException") for tag, m in logged), logged
    # Each repaired, the union is shapely's of the repaired tracts.
    union = OrvGeometry.unaryUnion([g.buffer(0, 8) for g in geometries])
    theirs = shapely.ops.unary_union([shapely.wkt.loads(w).buffer(0) for w in tracts()])
    assert union is not None and union.area() == pytest.approx(theirs.area, rel=1e-9)
