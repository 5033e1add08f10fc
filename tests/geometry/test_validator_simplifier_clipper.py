import math

import pytest
import shapely.wkt
from PyQt5.QtCore import QCoreApplication, QPointF, QEventLoop, QTimer
from PyQt5.QtGui import QPolygonF

from orvo._core import (OrvAbstractGeometrySimplifier, OrvClipper, OrvConstWkbPtr, OrvGeometry,
                        OrvGeometryValidator, OrvMapToPixelSimplifier, OrvRectangle,
                        OrvTopologyPreservingSimplifier, OrvWKBTypes)


@pytest.mark.parametrize("wkt, expected", [
    ("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", []),
    ("POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))", ["intersect"]),
    ("POLYGON ((0 0, 10 0, 10 0, 10 10, 0 10, 0 0))", ["duplicate"]),
    ("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (20 20, 21 20, 21 21, 20 20))", ["not in exterior ring"]),
    ("MULTIPOLYGON (((0 0, 2 0, 2 2, 0 2, 0 0)), ((1 1, 3 1, 3 3, 1 3, 1 1)))", ["overlaps"]),
    ("LINESTRING (0 0, 10 10, 10 0, 0 10)", ["intersect"]),
])
def test_validator_findings(wkt, expected):
    errors = OrvGeometryValidator.validateGeometry(OrvGeometry.fromWkt(wkt))
    assert len(errors) == len(expected)
    for e, word in zip(errors, expected):
        assert word in e.what()
    if expected:
        assert shapely.wkt.loads(wkt).is_valid is False or "duplicate" in expected[0] or wkt.startswith("LINESTRING")
    assert OrvGeometryValidator.validateGeometry(None) == []


def test_validator_thread_reports_through_signal():
    app = QCoreApplication.instance() or QCoreApplication([])
    v = OrvGeometryValidator(OrvGeometry.fromWkt("POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))"), errors=[])
    found = []
    v.errorFound.connect(lambda e: found.append(e.what()))
    loop = QEventLoop()
    v.finished.connect(loop.quit)
    QTimer.singleShot(5000, loop.quit)
    v.start()
    loop.exec_()
    v.wait()
    app.processEvents()
    assert len(found) == 1 and "intersect" in found[0]
    assert len(v.errors()) == 1

    class Mine(OrvGeometryValidator):
        def run(self):
            OrvGeometryValidator.run(self)  # the core check, not this override again
            self.addError(OrvGeometry.Error("mine"))

    m = Mine(OrvGeometry.fromWkt("POINT (1 1)"))
    m.run()
    assert [e.what() for e in m.errors()] == ["mine"]


def test_simplifiers():
    with pytest.raises(TypeError):
        OrvAbstractGeometrySimplifier()
    line = OrvGeometry.fromWkt("LINESTRING (0 0, 1 0.01, 2 0, 3 0.01, 4 0)")
    tp = OrvTopologyPreservingSimplifier(0.1)
    assert tp.simplify(line).exportToWkt() == "LineString (0 0, 4 0)"
    copy = OrvGeometry(line)
    assert tp.simplifyGeometry(copy) and copy.exportToWkt() == "LineString (0 0, 4 0)"
    with pytest.raises(TypeError):
        OrvTopologyPreservingSimplifier(tolerance=1.0)
    m = OrvMapToPixelSimplifier(OrvMapToPixelSimplifier.SimplifyGeometry, 1.5)
    assert m.simplifyAlgorithm() == OrvMapToPixelSimplifier.Distance
    assert m.simplify(line).exportToWkt() == "LineString (0 0, 2 0, 4 0)"
    v = OrvMapToPixelSimplifier(0, 1.0, simplifyAlgorithm=OrvMapToPixelSimplifier.Visvalingam)
    assert v.simplifyAlgorithm() == OrvMapToPixelSimplifier.Visvalingam
    v.setSimplifyFlags(7)
    assert v.simplifyFlags() == 7
    assert m.isGeneralizableByMapBoundingBox(OrvRectangle(0, 0, 1, 1))
    assert not OrvMapToPixelSimplifier.isGeneralizableByMapBoundingBox(OrvRectangle(0, 0, 1, 1), 0.5)
    assert OrvMapToPixelSimplifier.calculateLengthSquared2D(0, 0, 0.1, 0) == pytest.approx(0.01, rel=1e-6)
    assert OrvMapToPixelSimplifier.calculateLengthSquared2D(0, 0, 0.1, 0) != 0.010000000000000002
    assert OrvMapToPixelSimplifier.equalSnapToGrid(0.1, 0.1, 0.2, 0.2, 0, 0, 1.0)
    tiny = OrvGeometry.fromWkt("POLYGON ((0 0, 0.1 0, 0.1 0.1, 0 0))")
    boxed = OrvMapToPixelSimplifier(OrvMapToPixelSimplifier.SimplifyEnvelope, 1.0).simplify(tiny)
    assert boxed.area() == pytest.approx(0.01)
    wkb = OrvGeometry.fromWkt("LINESTRING (0 0, 0.1 0, 5 0, 10 0)").asWkb()
    cursor = OrvConstWkbPtr(wkb[9 - 4:])  # the point count and points
    poly = QPolygonF()
    assert m.simplifyPoints(OrvWKBTypes.LineString, cursor, poly)
    assert [p.x() for p in poly] == [0, 5, 10]
    assert not m.simplifyPoints(OrvWKBTypes.LineString, OrvConstWkbPtr(b"\xff\xff\xff\x7f"), poly)

    class Mine(OrvAbstractGeometrySimplifier):
        def simplify(self, g):
            return OrvGeometry.fromWkt("POINT (0 0)")

        def simplifyGeometry(self, g):
            return True

    assert Mine().simplify(line).exportToWkt() == "Point (0 0)"


def test_clipper_polygons():
    rect = OrvRectangle(0, 0, 10, 10)
    inside = QPolygonF([QPointF(1, 1), QPointF(2, 1), QPointF(2, 2), QPointF(1, 1)])
    before = [(p.x(), p.y()) for p in inside]
    OrvClipper.trimPolygon(inside, rect)
    assert sorted((p.x(), p.y()) for p in inside) == sorted(before) and inside.count() == 4
    beyond = QPolygonF([QPointF(11, 1), QPointF(12, 1), QPointF(12, 2), QPointF(11, 1)])
    OrvClipper.trimPolygon(beyond, rect)
    assert beyond.count() == 0
    tri = QPolygonF([QPointF(5, 2), QPointF(15, 5), QPointF(5, 8), QPointF(5, 2)])
    OrvClipper.trimPolygon(tri, rect)
    pts = {(round(p.x(), 9), round(p.y(), 9)) for p in tri}
    assert (10.0, 3.5) in pts and (10.0, 6.5) in pts
    assert all(p.x() <= 10 for p in tri)
    # A zero-height rectangle never gives a stray point at the origin.
    flat = QPolygonF([QPointF(5, 5), QPointF(15, 5), QPointF(15, 6), QPointF(5, 5)])
    OrvClipper.trimPolygon(flat, OrvRectangle(0, 5, 10, 5))
    assert all(not (p.x() == 0 and p.y() == 0) for p in flat)


def test_clipper_feature_and_line():
    x, y = OrvClipper.trimFeature([0, 40000, 0], [0, 0, 10], False)
    assert max(x) <= OrvClipper.MAX_X and len(x) == len(y)
    x, y = OrvClipper.trimFeature([0, 40000], [0, 0], True)
    assert x == [0, OrvClipper.MAX_X]
    x, y = OrvClipper.trimFeature([0, float("nan"), 5, 6], [0, 0, 5, 6], True)
    assert (5.0 in x) is False and 6.0 in x  # the bad point and the one after it go
    with pytest.raises(ValueError):
        OrvClipper.trimFeature([0, 1], [0], True)
    assert OrvClipper.trimFeature([], [], False) == ([], [])
    wkb = OrvGeometry.fromWkt("LINESTRING (-5 5, 5 5, 15 5)").asWkb() + b"\x01"
    cursor = OrvConstWkbPtr(wkb)
    line = QPolygonF()
    after = OrvClipper.clippedLineWKB(cursor, OrvRectangle(0, 0, 10, 10), line)
    assert [(p.x(), p.y()) for p in line] == [(0, 5), (5, 5), (10, 5)]
    assert isinstance(after, OrvConstWkbPtr)
