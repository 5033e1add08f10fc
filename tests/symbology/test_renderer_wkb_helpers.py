"""The renderer base's protected WKB readers, for renderers written in
Python: screen coordinates written into the given point or polygon, the
cursor after the geometry, the polygon's other rings as a result."""
import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF

from orvo._core import (Orv25DRenderer, OrvConstWkbPtr, OrvException, OrvFeatureRendererV2, OrvGeometry,
                        OrvHeatmapRenderer, OrvInvertedPolygonRenderer, OrvNullSymbolRenderer,
                        OrvPointDisplacementRenderer, OrvRenderContext)


def view(size=50):
    ctx = OrvRenderContext()
    m2p = ctx.mapToPixel()
    m2p.setParameters(1.0, size / 2, size / 2, size, size, 0)
    ctx.setMapToPixel(m2p)
    return ctx


def wkb(wkt):
    return OrvConstWkbPtr(OrvGeometry.fromWkt(wkt).asWkb())


def xy(poly):
    return [(p.x(), p.y()) for p in poly]


CLASSES = [OrvFeatureRendererV2, OrvNullSymbolRenderer, OrvHeatmapRenderer, OrvInvertedPolygonRenderer,
           OrvPointDisplacementRenderer, Orv25DRenderer]


@pytest.mark.parametrize("cls", CLASSES)
def test_point_and_line_readers(cls):
    pt = QPointF(-1, -1)
    cursor = cls._getPoint(pt, view(), wkb("Point Z(10 20 3)"))
    assert isinstance(cursor, OrvConstWkbPtr)
    assert (pt.x(), pt.y()) == (10, 30)
    line = QPolygonF()
    cls._getLineString(line, view(), wkb("LineString(0 0, 10 10, 20 0)"), clipToExtent=False)
    assert xy(line) == [(0, 50), (10, 40), (20, 50)]


def test_polygon_rings_come_back_as_the_result():
    exterior, given = QPolygonF(), [QPolygonF([QPointF(1, 1)])]
    cursor, rings = OrvFeatureRendererV2._getPolygon(
        exterior, given, view(), wkb("Polygon((0 0, 40 0, 40 40, 0 40, 0 0), (10 10, 20 10, 20 20, 10 10))"))
    assert isinstance(cursor, OrvConstWkbPtr)
    assert xy(exterior) == [(0, 50), (40, 50), (40, 10), (0, 10), (0, 50)]
    assert [xy(r) for r in rings] == [[(10, 40), (20, 40), (20, 30), (10, 40)]]
    assert len(given) == 1 and xy(given[0]) == [(1, 1)]


@pytest.mark.parametrize("call", [
    lambda: OrvFeatureRendererV2._getPoint(OrvRenderContext(), None),
    lambda: OrvFeatureRendererV2._getPoint(QPointF(), OrvRenderContext(), None),
    lambda: OrvFeatureRendererV2._getPoint(QPointF(), None, wkb("Point(1 1)")),
    lambda: OrvFeatureRendererV2._getPolygon(QPolygonF(), None, OrvRenderContext(), wkb("Point(1 1)")),
    lambda: OrvFeatureRendererV2._getLineString(QPolygonF(), OrvRenderContext(), wkb("Point(1 1)"), clip=True),
])
def test_wrong_arguments_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("reader, data", [
    (lambda w: OrvFeatureRendererV2._getPoint(QPointF(), view(), w), OrvGeometry.fromWkt("LineString(0 0, 1 1)").asWkb()),
    (lambda w: OrvFeatureRendererV2._getLineString(QPolygonF(), view(), w), b"\x01\x02\x00\x00\x00\xff\xff\xff\x7f"),
    (lambda w: OrvFeatureRendererV2._getPolygon(QPolygonF(), [], view(), w), b""),
])
def test_bad_wkb_is_a_clear_error(reader, data):
    with pytest.raises(OrvException):
        reader(OrvConstWkbPtr(data))
