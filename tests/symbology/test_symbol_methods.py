"""Symbol methods beyond drawing: WKB readers into screen coordinates,
previews and exported images, the symbol render context's state and the
marker layers' protected helpers."""
import gc
import os
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, QSize
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF

from orvo._core import (OrvConstWkbPtr, OrvException, OrvExpressionContextScope, OrvFeature, OrvGeometry,
                        OrvMapUnitScale, OrvMarkerSymbolV2, OrvRenderContext, OrvSimpleMarkerSymbolLayerBase,
                        OrvSimpleMarkerSymbolLayerV2, OrvSymbolV2, OrvSymbolV2RenderContext)

Shape = OrvSimpleMarkerSymbolLayerBase


def view(painter=None, size=50, mupp=1.0, dpmm=4.0):
    """A size x size pixel view of the map square from (0, 0), y up."""
    ctx = OrvRenderContext()
    if painter is not None:
        ctx.setPainter(painter)
    ctx.setScaleFactor(dpmm)
    m2p = ctx.mapToPixel()
    m2p.setParameters(mupp, size * mupp / 2, size * mupp / 2, size, size, 0)
    ctx.setMapToPixel(m2p)
    return ctx


def wkb(wkt):
    return OrvConstWkbPtr(OrvGeometry.fromWkt(wkt).asWkb())


def xy(poly):
    return [(p.x(), p.y()) for p in poly]


@pytest.mark.parametrize("wkt", ["Point(10 20)", "Point Z(10 20 99)", "Point ZM(10 20 1 2)"])
def test_get_point_from_wkb_writes_the_given_point(wkt):
    pt = QPointF(-1, -1)
    cursor = OrvSymbolV2._getPoint(pt, view(), wkb(wkt))
    assert isinstance(cursor, OrvConstWkbPtr)
    assert (pt.x(), pt.y()) == (10, 30)  # map y grows up, rows down


def test_get_line_string_and_polygon_from_wkb():
    pts = QPolygonF()
    OrvSymbolV2._getLineString(pts, view(), wkb("LineString Z(0 0 5, 10 10 5, 20 0 5)"))
    assert xy(pts) == [(0, 50), (10, 40), (20, 50)]

    exterior, holes = QPolygonF(), []
    OrvSymbolV2._getPolygon(exterior, holes, view(),
                            wkb("Polygon((0 0, 40 0, 40 40, 0 40, 0 0), (10 10, 20 10, 20 20, 10 10))"))
    assert xy(exterior) == [(0, 50), (40, 50), (40, 10), (0, 10), (0, 50)]
    assert holes == []  # the list given is a temporary: what was read into it stays there


@pytest.mark.parametrize("reader, wkt", [
    (lambda w: OrvSymbolV2._getPoint(QPointF(), view(), w), "LineString(0 0, 1 1)"),
    (lambda w: OrvSymbolV2._getLineString(QPolygonF(), view(), w), "Point(1 1)"),
    (lambda w: OrvSymbolV2._getPolygon(QPolygonF(), [], view(), w), "LineString(0 0, 1 1)"),
])
def test_wkb_readers_refuse_other_geometries(reader, wkt):
    with pytest.raises(OrvException):
        reader(wkb(wkt))


@pytest.mark.parametrize("data", [b"", b"\x01\x02\x00\x00\x00\xff\xff\xff\x7f", b"\x01\x01\x00\x00\x00\x00\x00"])
def test_wkb_readers_refuse_truncated_bytes(data):
    with pytest.raises(OrvException):
        OrvSymbolV2._getLineString(QPolygonF(), view(), OrvConstWkbPtr(data))


def test_far_away_points_are_dropped_only_where_nothing_drawn_changes():
    img = QImage(50, 50, QImage.Format_ARGB32_Premultiplied)
    p = QPainter(img)
    ctx = view(p)
    line = "LineString(-100000 10, -100000 20, -100000 30, 10 10, 1e7 10, 1e7 -1e7, 20 20)"
    all_pts, kept = QPolygonF(), QPolygonF()
    OrvSymbolV2._getLineString(all_pts, ctx, wkb(line), clipToExtent=False)
    OrvSymbolV2._getLineString(kept, ctx, wkb(line))
    p.end()
    assert len(all_pts) == 7
    # the middle one of the three points far to the left goes (its neighbours
    # are beyond the same side); the far corner to the right stays, as the
    # line from it back to (20 20) crosses the view
    assert xy(kept) == [xy(all_pts)[i] for i in (0, 2, 3, 4, 5, 6)]


def square(size_px=10, colour=QColor(0, 0, 255)):
    layer = OrvSimpleMarkerSymbolLayerV2(Shape.Square, size_px, 0, OrvSymbolV2.ScaleDiameter, colour)
    layer.setSizeUnit(OrvSymbolV2.Pixel)
    layer.setOutlineStyle(0)
    return OrvMarkerSymbolV2([layer])


def coloured(img, x, y):
    return QColor.fromRgba(img.pixel(x, y)).alpha() > 200


def test_previews_draw_the_marker_in_the_middle():
    sym = square()
    img = sym.asImage(QSize(40, 40))
    assert img.size() == QSize(40, 40)
    assert QColor(img.pixel(20, 20)).getRgb()[:3] == (0, 0, 255)
    inside = [(x, y) for y in range(40) for x in range(40) if coloured(img, x, y)]
    xs, ys = [x for x, _ in inside], [y for _, y in inside]
    assert 9 <= max(xs) - min(xs) + 1 <= 11 and 9 <= max(ys) - min(ys) + 1 <= 11
    assert abs((max(xs) + min(xs)) / 2 - 20) <= 1
    assert sym.asImage(QSize(0, 0)).isNull()

    big = sym.bigSymbolPreviewImage()
    assert big.size() == QSize(100, 100)
    assert QColor(big.pixel(50, 50)).getRgb()[:3] == (0, 0, 255)
    sym.drawPreviewIcon(None, QSize(10, 10))  # no painter: nothing drawn, no crash

    img = QImage(30, 30, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    sym.drawPreviewIcon(p, QSize(30, 30))
    p.end()
    assert QColor(img.pixel(15, 15)).getRgb()[:3] == (0, 0, 255)


def test_export_image_png_and_svg(tmp_path):
    sym = square(colour=QColor(255, 0, 0))
    png = str(tmp_path / "m.png")
    sym.exportImage(png, "png", QSize(24, 24))
    img = QImage(png)
    assert img.size() == QSize(24, 24) and QColor(img.pixel(12, 12)).getRgb()[:3] == (255, 0, 0)
    svg = tmp_path / "m.svg"
    sym.exportImage(str(svg), "svg", QSize(24, 24))
    root = ET.parse(svg).getroot()
    assert root.tag.endswith("svg")
    # a folder that does not exist, or a format nobody writes: no file, no crash, no leftovers
    sym.exportImage(str(tmp_path / "missing" / "m.png"), "png", QSize(24, 24))
    sym.exportImage(str(tmp_path / "x.zzz"), "zzz", QSize(24, 24))
    assert sorted(os.listdir(tmp_path)) == ["m.png", "m.svg"]


def test_symbol_render_context_references_and_copies():
    ctx = OrvRenderContext()
    sc = OrvSymbolV2RenderContext(ctx, OrvSymbolV2.MM)
    assert sc.renderContext() is ctx
    f = OrvFeature(7)
    sc.setFeature(f)
    assert sc.feature() is f
    sc.setFeature(None)
    assert sc.feature() is None

    scale = OrvMapUnitScale(0.001, 0.01)
    sc.setMapUnitScale(scale)
    scale.minScale = 5
    got = sc.mapUnitScale()
    got.maxScale = 7
    assert (sc.mapUnitScale().minScale, sc.mapUnitScale().maxScale) == (0.001, 0.01)

    scope = OrvExpressionContextScope()
    sc.setExpressionContextScope(scope)
    del scope
    gc.collect()
    assert sc.expressionContextScope() is not None
    sc.setExpressionContextScope(None)
    assert sc.expressionContextScope() is None


def test_marker_protected_helpers():
    layer = OrvSimpleMarkerSymbolLayerV2(Shape.Square, 5)
    img = QImage(10, 10, QImage.Format_ARGB32_Premultiplied)
    p = QPainter(img)
    ctx = view(p, dpmm=2.0)
    sc = OrvSymbolV2RenderContext(ctx, OrvSymbolV2.MM)
    assert layer.calculateSize(sc) == (10.0, False)  # 5 mm at 2 px a mm
    layer.setOffset(QPointF(1, 2))
    assert layer.markerOffset(sc) == (2.0, 4.0)
    assert layer.markerOffsetWithWidthAndHeight(sc, 4, 4) == (2.0, 4.0)
    layer.setHorizontalAnchorPoint(OrvSimpleMarkerSymbolLayerV2.Left)
    # anchored at its left side, the marker moves right by half its width
    x, y = layer.markerOffset2(sc, 6, 6, OrvSymbolV2.Pixel, OrvSymbolV2.Pixel, OrvMapUnitScale(), OrvMapUnitScale())
    assert (x, y) == (5.0, 4.0)
    offset = QPointF()
    has_dd, angle = layer.calculateOffsetAndRotation(sc, 10.0, offset)
    assert not has_dd and angle == 0 and (offset.x(), offset.y()) == (7.0, 4.0)
    poly = QPolygonF()
    assert layer.shapeToPolygon(Shape.Square, poly) and len(poly) >= 4
    p.end()
    for args in [(), (1, 2), (None,)]:
        with pytest.raises(TypeError):
            layer.draw(*args)


def test_evaluate_with_a_feature_is_deprecated_but_works():
    layer = OrvSimpleMarkerSymbolLayerV2()
    with pytest.warns(DeprecationWarning):
        layer.setDataDefinedProperty("size", "2 * 3")
    with pytest.warns(DeprecationWarning):
        assert layer.evaluateDataDefinedProperty("size", OrvFeature()) == 6
    with pytest.warns(DeprecationWarning):
        assert layer.evaluateDataDefinedProperty("angle", None) is None
