import gc
import math

import pytest
from pyproj import Transformer
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvAbstractGeometryV2, OrvCoordinateReferenceSystem, OrvExpressionContext,
                        OrvExpressionContextScope, OrvMapLayer, OrvMapSettings, OrvPoint, OrvRectangle,
                        OrvRenderContext, Orvo)

F = OrvMapSettings.Flags


class CrsLayer(OrvMapLayer):
    def __init__(self, crs, extent=None):
        super().__init__(OrvMapLayer.PluginLayer, "crs layer")
        self.setCrs(OrvCoordinateReferenceSystem(crs))
        if extent:
            self.setExtent(OrvRectangle(*extent))
        self.setValid(True)

    def readSymbology(self, node, message):
        return True, ""

    def writeSymbology(self, node, doc, message):
        return True, ""


def reprojecting(dest="EPSG:3857"):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(dest))
    ms.setCrsTransformEnabled(True)
    return ms


@pytest.mark.parametrize("expr, value, kind", [
    (lambda: OrvMapSettings.Antialiasing | OrvMapSettings.DrawLabeling, 17, F),
    (lambda: F(OrvMapSettings.DrawSelection), 64, F),
    (lambda: F(1) | 2, 3, F),
    (lambda: F(3) & 1, 1, F),
    (lambda: F(3) ^ OrvMapSettings.Antialiasing, 2, F),
    (lambda: ~F(1), -2, F),
    (lambda: F(OrvRenderContext.DrawSelection), 16, F),   # an int to this class
    (lambda: OrvRenderContext.DrawSelection | OrvRenderContext.Antialiasing, 144, int),
    (lambda: OrvRenderContext.Flags(OrvRenderContext.DrawSelection) | OrvRenderContext.Antialiasing, 144,
     OrvRenderContext.Flags),
])
def test_flag_operators(expr, value, kind):
    r = expr()
    assert type(r) is kind and int(r) == value


def test_flag_comparisons_and_conversions():
    assert not F() and F(OrvMapSettings.DrawSelection) == OrvMapSettings.DrawSelection
    assert not (F(64) == 64)  # a plain int is never converted
    ms = OrvMapSettings()
    ms.setFlags(OrvMapSettings.DrawLabeling)
    assert int(ms.flags()) == 16 and ms.testFlag(OrvMapSettings.DrawLabeling)
    with pytest.raises(TypeError):
        ms.setFlags(16)
    with pytest.raises(TypeError):
        ms.setFlag(OrvRenderContext.Antialiasing)
    ms.setFlag(OrvMapSettings.Antialiasing)
    ms.setFlag(OrvMapSettings.DrawLabeling, on=False)
    assert int(ms.flags()) == 1
    f = F(1)
    f |= OrvMapSettings.DrawSelection
    f &= 64
    assert int(f) == 64


def test_derived_values_fit_the_output():
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(200, 100))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))   # taller than the output: x grows
    assert ms.hasValidSettings() and ms.mapUnitsPerPixel() == 1.0
    v = ms.visibleExtent()
    assert (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum()) == (-50, 0, 150, 100)
    ms.setExtent(OrvRectangle(0, 0, 400, 100))   # wider: y grows
    v = ms.visibleExtent()
    assert (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum()) == (0, -50, 400, 150)
    ms.setRotation(90)
    corners = [(p.x(), p.y()) for p in ms.visiblePolygon()]
    assert sorted(corners) == pytest.approx(sorted([(100, -150), (300, -150), (300, 250), (100, 250)]))


@pytest.mark.parametrize("extent, size", [
    ((0, 0, 0, 0), (100, 100)),
    ((0, 0, 10, 0), (100, 100)),
    ((10, 10, 0, 0), (100, 100)),       # inverted: normalised by the rectangle
    ((0, 0, 10, 10), (0, 0)),
    ((0, 0, 10, 10), (0, 100)),
    ((0, 0, 10, 10), (-5, 100)),
    ((0, 0, float("nan"), 10), (100, 100)),
    ((0, 0, float("inf"), 10), (100, 100)),
    ((1e9, 1e9, 1e9 + 1e-6, 1e9 + 1e-6), (100, 100)),  # too small for its coordinates
])
def test_hostile_extents_and_sizes(extent, size):
    ms = OrvMapSettings()
    ms.setExtent(OrvRectangle(*extent))
    ms.setOutputSize(QSize(*size))
    valid = ms.hasValidSettings()
    r = ms.extent()
    if r.width() > 0 and r.height() > 0 and size[0] > 0 and size[1] > 0 and math.isfinite(r.width()) and extent[0] < 1e8:
        assert valid  # the inverted rectangle is normalised
    else:
        assert not valid
    ms.mapToPixel().transform(1, 1)
    OrvRenderContext.fromMapSettings(ms)


def test_magnification_zooms_about_the_centre():
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))
    ms.setMagnificationFactor(2)
    e = ms.extent()
    assert (e.xMinimum(), e.xMaximum()) == (25, 75) and ms.magnificationFactor() == 2
    ms.setExtent(OrvRectangle(0, 0, 100, 100), magnified=False)
    e = ms.extent()
    assert (e.xMinimum(), e.xMaximum()) == (25, 75)


def test_member_setters_do_not_recompute():
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))
    scale = ms.scale()
    ms.setSegmentationTolerance(0.5)
    ms.setSegmentationToleranceType(OrvAbstractGeometryV2.MaximumDifference)
    ms.setOutputImageFormat(QImage.Format_RGB32)
    assert ms.scale() == scale and ms.segmentationTolerance() == 0.5
    assert ms.segmentationToleranceType() == OrvAbstractGeometryV2.MaximumDifference
    assert ms.outputImageFormat() == QImage.Format_RGB32
    ms.setBackgroundColor(QColor("red"))
    c = ms.backgroundColor()
    c.setBlue(200)
    assert ms.backgroundColor() == QColor("red")
    ms.setLayerStyleOverrides({"a": "<style/>"})
    assert ms.layerStyleOverrides() == {"a": "<style/>"}
    ms.setCustomRenderFlags("x;y")
    assert ms.customRenderFlags() == "x;y"


def test_copies_are_independent():
    ms = OrvMapSettings()
    ms.setLayers(["a", "b"])
    copy = OrvMapSettings(ms)
    ms.setLayers(["c"])
    assert copy.layers() == ["a", "b"]
    with pytest.raises(TypeError):
        OrvMapSettings(None)
    scope = OrvExpressionContextScope("s")
    scope.setVariable("v", 1)
    ctx = OrvExpressionContext()
    ctx.appendScope(scope)
    ms.setExpressionContext(ctx)
    got = ms.expressionContext()
    got.appendScope(OrvExpressionContextScope("other"))
    assert ms.expressionContext().scopeCount() == 1


def test_datum_transform_store_keeps_the_settings_alive():
    ms = OrvMapSettings()
    store = ms.datumTransformStore()
    del ms
    gc.collect()
    store.addEntry("layer", "EPSG:4326", "EPSG:3857", -1, -1)
    doc = QDomDocument()
    root = doc.createElement("r")
    store.writeXML(root, doc)
    assert "layer_coordinate_transform_info" in doc.toString() or root.hasChildNodes()


@pytest.mark.parametrize("rect", [(5, 45, 15, 55), (-170, -60, 170, 70), (100, -10, 101, -9)])
def test_extent_reprojection_against_pyproj(rect):
    ms = reprojecting()
    layer = CrsLayer("EPSG:4326")
    out = ms.layerExtentToOutputExtent(layer, OrvRectangle(*rect))
    expected = Transformer.from_crs(4326, 3857, always_xy=True).transform_bounds(*rect, densify_pts=100)
    got = (out.xMinimum(), out.yMinimum(), out.xMaximum(), out.yMaximum())
    assert got == pytest.approx(expected, rel=1e-6, abs=1e-3)
    back = ms.outputExtentToLayerExtent(layer, out)
    assert back.xMinimum() == pytest.approx(rect[0], abs=1e-6) and back.yMaximum() == pytest.approx(rect[3], abs=1e-6)


def test_coordinates_between_layer_and_map():
    ms = reprojecting()
    layer = CrsLayer("EPSG:4326", (0, 0, 10, 10))
    t = Transformer.from_crs(4326, 3857, always_xy=True)
    p = ms.layerToMapCoordinates(layer, OrvPoint(10, 50))
    assert (p.x(), p.y()) == pytest.approx(t.transform(10, 50))
    q = ms.mapToLayerCoordinates(layer, p)
    assert (q.x(), q.y()) == pytest.approx((10, 50))
    assert ms.layerTransform(layer) is not None
    # Without the transformation, or without a layer, coordinates pass through.
    assert ms.layerToMapCoordinates(None, OrvPoint(10, 50)).x() == 10
    ms.setCrsTransformEnabled(False)
    assert ms.layerTransform(layer) is None
    assert ms.layerToMapCoordinates(layer, OrvPoint(10, 50)).x() == 10
    assert ms.layerToMapUnits(layer) == 1.0
    ms.setCrsTransformEnabled(True)
    # A degree near the equator is about 111 km in spherical mercator.
    assert ms.layerToMapUnits(layer, OrvRectangle(0, 0, 1e-3, 1e-3)) == pytest.approx(111319.49, rel=1e-4)


def test_xml_round_trip():
    ms = reprojecting("EPSG:32633")
    ms.setOutputSize(QSize(10, 10))
    ms.setExtent(OrvRectangle(0.1, 0.2, 1 / 3, 1e7))
    ms.setRotation(12.5)
    doc = QDomDocument()
    root = doc.createElement("mapcanvas")
    doc.appendChild(root)
    ms.writeXML(root, doc)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    back = OrvMapSettings()
    back.readXML(doc2.documentElement())
    e = back.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0.1, 0.2, 1 / 3, 1e7)
    assert back.rotation() == 12.5 and back.hasCrsTransformEnabled()
    assert back.destinationCrs().authid() == "EPSG:32633" and back.mapUnits() == Orvo.Meters
    # Garbage leaves defaults, never a crash.
    doc3 = QDomDocument()
    doc3.setContent("<mapcanvas><extent><xmin>x</xmin></extent><rotation>nan</rotation><units>furlongs</units></mapcanvas>")
    junk = OrvMapSettings()
    junk.readXML(doc3.documentElement())
    assert junk.rotation() == 0 and junk.mapUnits() == Orvo.Meters


def test_full_extent_of_registered_layers():
    from orvo._core import OrvMapLayerRegistry
    reg = OrvMapLayerRegistry.instance()
    a = CrsLayer("EPSG:3857", (0, 0, 10, 10))
    b = CrsLayer("EPSG:3857", (5, -5, 20, 5))
    reg.addMapLayers([a, b], False)
    try:
        ms = reprojecting()
        ms.setLayers([a.id(), b.id(), "missing"])
        e = ms.fullExtent()
        assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, -5, 20, 10)
        ms.setLayers([])
        e = ms.fullExtent()
        assert (e.xMinimum(), e.xMaximum()) == (-1, 1)
    finally:
        reg.removeMapLayers([a.id(), b.id()])
