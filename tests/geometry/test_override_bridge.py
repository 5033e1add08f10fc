import gc
import json
import math

import pytest

from orvo._core import (OrvAbstractGeometryV2, OrvCompoundCurveV2, OrvConstWkbPtr, OrvCurvePolygonV2, OrvCurveV2,
                        OrvGeometryCollectionV2, OrvLineStringV2, OrvMultiLineStringV2, OrvMultiPointV2,
                        OrvMultiPolygonV2, OrvPointV2, OrvPolygonV2, OrvSurfaceV2, OrvVertexId)

from geometry_helpers import geom_from_wkt


def ring(coords):
    r = OrvLineStringV2()
    r.setPoints([OrvPointV2(x, y) for x, y in coords])
    return r


SQUARE = [(0, 0), (4, 0), (4, 4), (0, 4), (0, 0)]


def test_abstract_classes_only_as_python_bases():
    for cls in (OrvAbstractGeometryV2, OrvCurveV2, OrvSurfaceV2):
        with pytest.raises(TypeError):
            cls()

    class Mine(OrvAbstractGeometryV2):
        pass

    m = Mine(OrvPointV2(1, 2))
    assert m.wkbType() == OrvPointV2().wkbType()
    assert OrvAbstractGeometryV2.area(OrvPointV2()) == 0.0
    assert OrvAbstractGeometryV2.toCurveType(OrvPointV2()) is None
    with pytest.raises(TypeError):  # abstract through the class
        OrvAbstractGeometryV2.clone(OrvPointV2())


def test_python_override_reached_from_native_code():
    class Shouting(OrvPointV2):
        def asWkt(self, precision=17):
            return "SHOUT"

    c = OrvGeometryCollectionV2()
    c.addGeometry(Shouting(1, 2))
    assert c.asWkt() == "GeometryCollection (SHOUT)"


def test_base_implementation_called_from_override_does_not_recurse():
    class Longer(OrvLineStringV2):
        def length(self):
            return OrvLineStringV2.length(self) * 2

    line = Longer()
    line.setPoints([OrvPointV2(0, 0), OrvPointV2(3, 4)])
    assert line.length() == 10.0
    mls = OrvMultiLineStringV2()
    mls.addGeometry(line)
    assert mls.length() == 10.0  # native sum reaches the override


def test_override_that_raises_gives_default_and_is_reported(capsys):
    class Broken(OrvLineStringV2):
        def length(self):
            raise RuntimeError("boom")

    line = Broken()
    c = OrvMultiLineStringV2()
    c.addGeometry(line)
    assert c.length() == 0.0
    assert "boom" in capsys.readouterr().err


def test_python_as_wkb_size_comes_from_the_bytes():
    real = OrvPointV2(5, 6).asWkb()[0]

    class Lying(OrvPointV2):
        def asWkb(self):
            return real, 10 ** 6  # a wrong size must not be trusted

    c = OrvGeometryCollectionV2()
    c.addGeometry(Lying(1, 2))
    wkb, size = c.asWkb()
    assert size == len(wkb) == 9 + len(real)
    back = OrvGeometryCollectionV2()
    assert back.fromWkb(OrvConstWkbPtr(wkb))
    assert back.geometryN(0).x() == 5


def test_polygon_subclass_counts_follow_python_ring_count():
    class Odd(OrvPolygonV2):
        def ringCount(self, part=0):
            return 0

    p = Odd()
    p.setExteriorRing(ring(SQUARE))
    c = OrvMultiPolygonV2()
    c.addGeometry(p)
    assert c.partCount() == 1
    assert c.ringCount(0) == 0


def test_curve_subclass_with_num_points_only():
    class Five(OrvCurveV2):
        def numPoints(self):
            return 5

    f = Five()
    assert (f.partCount(), f.ringCount(7), f.vertexCount(3, 4)) == (1, 1, 5)


def test_clone_and_boundary_results_belong_to_python():
    poly = OrvPolygonV2()
    poly.setExteriorRing(ring(SQUARE))
    clone = poly.clone()
    del poly
    gc.collect()
    assert clone.area() == 16
    b = clone.boundary()
    assert isinstance(b, OrvLineStringV2) and b.length() == 16


def test_ring_and_part_handover():
    poly = OrvPolygonV2()
    r = ring(SQUARE)
    poly.setExteriorRing(r)
    del r
    gc.collect()
    assert poly.area() == 16 and len(poly.asWkb()[0]) == poly.asWkb()[1]
    poly.addInteriorRing(None)
    assert poly.numInteriorRings() == 0

    c1 = OrvGeometryCollectionV2()
    p = OrvPointV2(1, 1)
    assert c1.addGeometry(p)
    borrowed = c1.geometryN(0)
    assert isinstance(borrowed, OrvPointV2)
    c2 = OrvGeometryCollectionV2()
    assert c2.addGeometry(borrowed)  # a part of c1: copied, not shared
    borrowed.setX(9)
    assert c2.geometryN(0).x() == 1
    del c1, p, borrowed
    gc.collect()
    assert c2.asWkt() == "GeometryCollection (Point (1 1))"


def test_refused_part_stays_with_python():
    mp = OrvMultiPointV2()
    line = ring(SQUARE)
    assert mp.addGeometry(line) is False
    assert line.length() == 16  # still alive and owned by Python
    assert mp.addGeometry(None) is False


def test_set_interior_rings_and_compound_members():
    cp = OrvCurvePolygonV2()
    cp.setExteriorRing(geom_from_wkt("CIRCULARSTRING (0 0, 10 0, 0 0)"))
    r1, r2 = ring([(4, 4), (5, 4), (5, 5), (4, 4)]), ring([(6, 6), (7, 6), (7, 7), (6, 6)])
    cp.setInteriorRings([r1, r2])
    del r1, r2
    gc.collect()
    assert cp.ringCount() == cp.ringCount(7) == 3 and cp.partCount() == 1
    assert cp.area() == pytest.approx(math.pi * 25 - 1)
    with pytest.raises(TypeError):
        cp.setInteriorRings([OrvPointV2()])
    cc = OrvCompoundCurveV2()
    line = ring([(0, 0), (1, 0)])
    cc.addCurve(line)
    del line
    gc.collect()
    first = cc.curveAt(0)
    assert isinstance(first, OrvLineStringV2) and cc.curveAt(5) is None
    assert cc.numPoints() == 2


def test_native_sub_class_convertor():
    mp = geom_from_wkt("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))")
    assert type(mp.clone()) is OrvMultiPolygonV2
    assert type(mp.geometryN(0)) is OrvPolygonV2
    mls = geom_from_wkt("MULTILINESTRING ((0 0, 1 1))")
    assert type(mls.segmentize()) is OrvMultiLineStringV2

    class Sub(OrvMultiLineStringV2):
        pass

    assert type(Sub(mls).clone()) is OrvMultiLineStringV2


# A Python part whose clone() fails (raises, returns None, a wrong type or
# the part itself): a copy of its holder reports it and leaves the part out.
BAD_CLONES = {
    "raises": "def clone(self):\n        raise ValueError('no copy')",
    "returns None": "def clone(self):\n        return None",
    "wrong type": "def clone(self):\n        return OrvPointV2(9, 9)",
    "returns itself": "def clone(self):\n        return self",
}
HOLDERS = {
    "collection": ("c = OrvGeometryCollectionV2(); c.addGeometry(bad); c.addGeometry(OrvPointV2(5, 6))",
                   "GeometryCollection (Point (5 6))"),
    "compound curve": ("c = OrvCompoundCurveV2(); c.addCurve(bad); c.addCurve(line([(1, 0), (2, 2)]))",
                       "CompoundCurve ((1 0, 2 2))"),
    "curve polygon holes": ("c = OrvCurvePolygonV2(); c.setExteriorRing(line(SQUARE)); c.addInteriorRing(bad)",
                            "CurvePolygon ((0 0, 4 0, 4 4, 0 4, 0 0))"),
    "curve polygon shell": ("c = OrvCurvePolygonV2(); c.setExteriorRing(bad); c.addInteriorRing(line(SQUARE))",
                            "CurvePolygon EMPTY"),
}


@pytest.mark.parametrize("holder", HOLDERS)
@pytest.mark.parametrize("clone", BAD_CLONES)
def test_copy_leaves_out_a_part_that_cannot_be_cloned(run_py, clone, holder):
    build, expected = HOLDERS[holder]
    proc = run_py("""
import gc, json
from orvo._core import *
SQUARE = [(0, 0), (4, 0), (4, 4), (0, 4), (0, 0)]

def line(coords, cls=OrvLineStringV2):
    r = cls()
    r.setPoints([OrvPointV2(x, y) for x, y in coords])
    return r

class Bad(OrvLineStringV2):
    %s

log = []
OrvMessageLog.instance().messageReceived.connect(lambda message, tag, level: log.append(message))
bad = line([(0, 0), (1, 1)], Bad)
%s
copies = [c.clone(), type(c)(c)]
del bad, c
gc.collect()
print(json.dumps([[g.asWkt() for g in copies], log]))
""" % (BAD_CLONES[clone], build), raw=True)
    assert proc.returncode == 0, proc.stderr[-2000:]
    wkts, log = json.loads(proc.stdout.strip().splitlines()[-1])
    assert wkts == [expected, expected]
    assert log == ["A part's clone() gave no copy of its own; the copy of its holder leaves the part out."] * 2
    if clone == "raises":  # the exception itself is shown as an uncaught one would be
        assert "ValueError: no copy" in proc.stderr
