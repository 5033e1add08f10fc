"""Renderer and map settings that a script sets show in the drawing: each
case draws a small scene with the setting and with its default (one map unit
is one pixel, y upwards) and compares the pictures with numpy."""
import math
import os
import tempfile

import numpy
import pytest
from PyQt5.QtCore import QRectF, QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtSvg import QSvgGenerator

from orvo._core import (OrvAbstractGeometryV2, OrvDropShadowEffect, OrvFeature, OrvGeometry, OrvHeatmapRenderer,
                        OrvInvertedPolygonRenderer, OrvLineSymbolV2, OrvMapLayerRegistry, OrvMapRendererCustomPainterJob,
                        OrvMapRendererParallelJob, OrvMapRendererSequentialJob, OrvMapSettings, OrvPointDisplacementRenderer,
                        OrvRectangle, OrvRuleBasedRendererV2, OrvSingleSymbolRendererV2, OrvSymbolV2,
                        OrvVectorGradientColorRampV2, OrvVectorLayer, OrvVectorSimplifyMethod)

from polygon_helpers import fill, polygon_layer, square
from renderer_helpers import marker, point_layer

WHITE = QColor(255, 255, 255)


def as_array(img):
    img = img.convertToFormat(QImage.Format_ARGB32)
    bits = img.constBits()
    bits.setsize(img.byteCount())
    return numpy.frombuffer(bytes(bits), numpy.uint8).reshape(img.height(), img.width(), 4).astype(int)


def settings(layers, flags=(), tolerance=None, size=(100, 100)):
    registry = OrvMapLayerRegistry.instance()
    for layer in layers:
        if registry.mapLayer(layer.id()) is None:
            registry.addMapLayer(layer, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(OrvRectangle(0, 0, size[0], size[1]))
    ms.setBackgroundColor(WHITE)
    ms.setLayers([layer.id() for layer in layers])
    ms.setFlag(OrvMapSettings.Antialiasing, False)
    for flag in flags:
        ms.setFlag(flag, True)
    if tolerance is not None:
        ms.setSegmentationTolerance(tolerance[0])
        ms.setSegmentationToleranceType(tolerance[1])
    return ms


def draw(layers, **kw):
    job = OrvMapRendererSequentialJob(settings(layers, **kw))
    job.start()
    job.waitForFinished()
    assert [e.message for e in job.errors()] == []
    return as_array(job.renderedImage())


def dark(a):
    """The pixels that are far from white."""
    return (a[:, :, :3].sum(axis=2) < 600)


def shadow(offset=8):
    e = OrvDropShadowEffect()
    e.setOffsetUnit(OrvSymbolV2.Pixel)
    e.setOffsetDistance(offset)
    e.setOffsetAngle(135)  # down and right
    e.setBlurLevel(0)
    e.setTransparency(0.0)
    e.setColor(QColor(0, 0, 0))
    return e


def points():
    return point_layer([(30, 70, "a", 1.0), (70, 30, "b", 2.0)])


def rule_based():
    return OrvRuleBasedRendererV2(marker("#0000ff", size="4"))


def displacement():
    r = OrvPointDisplacementRenderer()
    r.setEmbeddedRenderer(OrvSingleSymbolRendererV2(marker("#0000ff", size="4")))
    return r


def heatmap():
    r = OrvHeatmapRenderer()
    r.setColorRamp(OrvVectorGradientColorRampV2(QColor(255, 255, 255, 0), QColor(0, 0, 255)))
    r.setRadius(6)
    r.setRadiusUnit(OrvSymbolV2.Pixel)
    return r


def inverted():
    return OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill("#0000ff")))


@pytest.mark.parametrize("layer, renderer", [
    (points, rule_based),
    (points, displacement),
    (points, heatmap),
    (lambda: polygon_layer([(square(10, 10, 90, 90), "a", 1.0)]), inverted),
], ids=["rule-based", "point displacement", "heatmap", "inverted polygon"])
def test_a_renderers_paint_effect_is_drawn(layer, renderer):
    plain = layer()
    plain.setRendererV2(renderer())
    shadowed = layer()
    r = renderer()
    r.setPaintEffect(shadow())
    shadowed.setRendererV2(r)
    a, b = draw([plain]), draw([shadowed])
    # The shadow adds dark pixels where the plain drawing has none.
    assert (dark(b) & ~dark(a)).sum() > 20


def blue_override_layer():
    """A red square whose style manager also holds a blue style."""
    layer = polygon_layer([(square(20, 20, 80, 80), "a", 1.0)])
    layer.setRendererV2(OrvSingleSymbolRendererV2(fill("#0000ff")))
    assert layer.styleManager().addStyleFromLayer("blue")
    layer.setRendererV2(OrvSingleSymbolRendererV2(fill("#ff0000")))
    return layer


def job_image(kind, ms):
    if kind == "custom":
        img = QImage(ms.outputSize(), QImage.Format_ARGB32_Premultiplied)
        p = QPainter(img)
        job = OrvMapRendererCustomPainterJob(ms, p)
        job.renderSynchronously()
        p.end()
        return as_array(img)
    job = (OrvMapRendererSequentialJob if kind == "sequential" else OrvMapRendererParallelJob)(ms)
    job.start()
    job.waitForFinished()
    return as_array(job.renderedImage())


@pytest.mark.parametrize("kind", ["sequential", "parallel", "custom"])
def test_layer_style_overrides_apply_in_every_job_for_its_length(kind):
    layer = blue_override_layer()
    ms = settings([layer])
    ms.setLayerStyleOverrides({layer.id(): "blue"})
    a = job_image(kind, ms)
    assert tuple(a[50, 50, :3]) == (255, 0, 0)  # blue, as BGRA bytes
    # The layer's own style is back after the job.
    assert layer.rendererV2().symbol().color() == QColor("#ff0000")
    assert tuple(job_image(kind, settings([layer]))[50, 50, :3]) == (0, 0, 255)


def curve_layer(kind, wkt):
    layer = OrvVectorLayer("%s?crs=EPSG:3857" % kind, "curves", "memory")
    assert layer.isValid()
    f = OrvFeature(layer.fields())
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    layer.updateExtents()
    if layer.geometryType() == 1:
        layer.setRendererV2(OrvSingleSymbolRendererV2(OrvLineSymbolV2.createSimple({"color": "0,0,255", "width": "1"})))
    return layer


ARC = "CircularString(10 50, 50 90, 90 50)"


@pytest.mark.parametrize("kind, wkt", [
    ("CircularString", ARC),
    ("CompoundCurve", "CompoundCurve(%s, (90 50, 90 10))" % ARC),
    ("MultiCurve", "MultiCurve(%s, (10 10, 90 10))" % ARC),
    ("CurvePolygon", "CurvePolygon(CompoundCurve(%s, (90 50, 10 50)))" % ARC),
])
def test_a_memory_layer_of_curves_is_drawn(kind, wkt):
    layer = curve_layer(kind, wkt)
    assert layer.geometryType() in (1, 2)
    a = draw([layer])
    # The top of the arc, (50, 90) on the map, is drawn.
    assert dark(a)[8:13, 45:56].any()


FILLED_ARC = "CurvePolygon(CompoundCurve(%s, (90 50, 10 50)))" % ARC


@pytest.mark.parametrize("coarse, fine", [
    ((1.0, OrvAbstractGeometryV2.MaximumAngle), (0.001, OrvAbstractGeometryV2.MaximumAngle)),
    ((20.0, OrvAbstractGeometryV2.MaximumDifference), (0.001, OrvAbstractGeometryV2.MaximumDifference)),
])
def test_the_segmentation_tolerance_and_type_shape_arcs(coarse, fine):
    layer = curve_layer("CurvePolygon", FILLED_ARC)
    a, b = draw([layer], tolerance=coarse), draw([layer], tolerance=fine)
    # A coarse tolerance draws chords: the fine arc covers more.
    assert dark(b).sum() - dark(a).sum() > 50


def jagged_ring(n=400):
    """A square ring whose edges zigzag by 2 map units."""

    pts = []
    for i in range(n):
        t = i / n
        a = 2 * math.pi * t
        r = 35 + (2 if i % 2 else -2)
        pts.append((50 + r * math.cos(a), 50 + r * math.sin(a)))
    pts.append(pts[0])
    return "Polygon((%s))" % ", ".join("%g %g" % p for p in pts)


def test_simplification_while_drawing_follows_the_layer_and_the_map():
    layer = polygon_layer([(jagged_ring(), "a", 1.0)])
    layer.setRendererV2(OrvSingleSymbolRendererV2(fill("#0000ff")))
    method = OrvVectorSimplifyMethod()
    method.setSimplifyHints(OrvVectorSimplifyMethod.GeometrySimplification)
    method.setThreshold(20)
    layer.setSimplifyMethod(method)
    plain = draw([layer])
    simplified = draw([layer], flags=[OrvMapSettings.UseRenderingOptimization])
    assert (plain != simplified).any(axis=2).sum() > 100
    # The layer's hints decide: no simplification without them.
    method.setSimplifyHints(OrvVectorSimplifyMethod.NoSimplification)
    layer.setSimplifyMethod(method)
    assert (draw([layer], flags=[OrvMapSettings.UseRenderingOptimization]) == plain).all()


def test_draw_symbol_bounds_outlines_each_marker():
    layer = point_layer([(50, 50, "a", 1.0)])
    layer.setRendererV2(OrvSingleSymbolRendererV2(marker("#0000ff", size="4", shape="circle")))
    plain = draw([layer])
    bounds = draw([layer], flags=[OrvMapSettings.DrawSymbolBounds])
    red = (bounds[:, :, 2] > 200) & (bounds[:, :, 1] < 60) & (bounds[:, :, 0] < 60)
    assert red.sum() > 20 and not ((plain[:, :, 2] > 200) & (plain[:, :, 0] < 60)).any()


def svg_of(renderer):
    layer = polygon_layer([(square(20, 20, 80, 80), "a", 1.0)])
    layer.setRendererV2(renderer)
    ms = settings([layer])
    d = tempfile.mkdtemp()
    path = os.path.join(d, "map.svg")
    gen = QSvgGenerator()
    gen.setFileName(path)
    gen.setSize(QSize(100, 100))
    gen.setViewBox(QRectF(0, 0, 100, 100))
    p = QPainter(gen)
    job = OrvMapRendererCustomPainterJob(ms, p)
    job.renderSynchronously()
    p.end()
    with open(path) as f:
        return f.read()


def test_force_raster_render_draws_a_vector_output_as_an_image():
    plain = OrvSingleSymbolRendererV2(fill("#0000ff"))
    assert "<image" not in svg_of(plain)
    raster = OrvSingleSymbolRendererV2(fill("#0000ff"))
    raster.setForceRasterRender(True)
    assert "<image" in svg_of(raster)


def _polygons():
    # One polygon reaches far beyond the map on every side, as a neighbour
    # country or a sea does.
    return polygon_layer([(square(10, 10, 45, 45), "a", 1.0), (square(55, 55, 90, 90), "b", 2.0),
                          (square(-5000, -5000, 8, 5000), "c", 3.0)])


def _categorized():
    from orvo._core import OrvCategorizedSymbolRendererV2, OrvRendererCategoryV2
    return OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2(c, fill(col), c) for c, col in
                                                  (("a", "#ff0000"), ("b", "#00ff00"), ("c", "#0000ff"))])


def _graduated():
    from orvo._core import OrvGraduatedSymbolRendererV2, OrvRendererRangeV2
    return OrvGraduatedSymbolRendererV2("h", [OrvRendererRangeV2(0, 1.5, fill("#ff0000"), "low"),
                                              OrvRendererRangeV2(1.5, 5, fill("#0000ff"), "high")])


def _null():
    from orvo._core import OrvNullSymbolRenderer
    return OrvNullSymbolRenderer()


def _raised():
    from orvo._core import Orv25DRenderer
    return Orv25DRenderer()


# How each renderer the registry offers is drawn in the guard below: a new
# renderer type without a row fails it.
NEUTRAL_EFFECT_CASES = {
    "singleSymbol": (_polygons, lambda: OrvSingleSymbolRendererV2(fill("#0000ff"))),
    "categorizedSymbol": (_polygons, _categorized),
    "graduatedSymbol": (_polygons, _graduated),
    "RuleRenderer": (_polygons, lambda: OrvRuleBasedRendererV2(fill("#00aa00"))),
    "nullSymbol": (_polygons, _null),
    "pointDisplacement": (points, displacement),
    "invertedPolygonRenderer": (_polygons, inverted),
    "heatmapRenderer": (points, heatmap),
    "25dRenderer": (_polygons, _raised),
}


def test_every_renderer_type_has_a_neutral_effect_case():
    from orvo._core import OrvRendererV2Registry
    assert sorted(OrvRendererV2Registry.instance().renderersList()) == sorted(NEUTRAL_EFFECT_CASES)


@pytest.mark.parametrize("kind", sorted(NEUTRAL_EFFECT_CASES))
@pytest.mark.parametrize("job", ["sequential", "parallel"])
def test_a_neutral_paint_effect_draws_what_the_renderer_draws(kind, job):
    from orvo._core import OrvDrawSourceEffect
    make_layer, make_renderer = NEUTRAL_EFFECT_CASES[kind]
    plain, through = make_layer(), make_layer()
    plain.setRendererV2(make_renderer())
    r = make_renderer()
    r.setPaintEffect(OrvDrawSourceEffect())
    through.setRendererV2(r)
    images = []
    for layer in (plain, through):
        ms = settings([layer])
        images.append(job_image(job, ms))
    a, b = images
    assert (a != b).any(axis=2).sum() == 0, "%d pixels differ" % (a != b).any(axis=2).sum()
