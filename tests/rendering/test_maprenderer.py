import warnings

import pytest
from PyQt5.QtCore import QSize, QSizeF
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvCoordinateReferenceSystem, OrvMapRenderer, OrvRectangle, Orvo

from render_helpers import ShapeLayer, pixel, rect, register, unregister_all


@pytest.fixture(autouse=True)
def clean():
    yield
    unregister_all()


def renderer(ids=(), extent=(0, 0, 100, 100), size=(100, 100)):
    r = OrvMapRenderer()
    r.setOutputSize(QSize(*size), 96)
    r.setExtent(OrvRectangle(*extent))
    r.setLayerSet(list(ids))
    return r


def test_render_onto_a_painter():
    ids = register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))
    r = renderer(ids)
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    image.setDotsPerMeterX(round(96 / 0.0254))
    image.setDotsPerMeterY(round(96 / 0.0254))
    painter = QPainter(image)
    scale = r.render(painter)
    painter.end()
    assert pixel(image, 20, 80) == (255, 0, 0, 255) and pixel(image, 60, 20) == (255, 255, 255, 255)
    assert scale == pytest.approx(96 / 25.4)
    assert r.render(None) == 0.0


def test_inline_accessors():
    r = OrvMapRenderer()
    r.setOutputSize(QSizeF(99.9, 50.5), 96)
    assert (r.width(), r.height()) == (99, 50)
    r.setOutputSize(QSizeF(-0.5, 10), 96)
    assert r.width() == 0
    r = renderer()
    mupp, extent = r.mapUnitsPerPixel(), r.extent()
    r.setScale(5000.0)
    assert r.scale() == 5000.0 and r.mapUnitsPerPixel() == mupp and r.extent() == extent
    r.setOutputUnits(OrvMapRenderer.Pixels)
    assert r.outputUnits() == OrvMapRenderer.Pixels
    ctx = r.rendererContext()
    ctx.setRendererScale(7)
    assert r.rendererContext().rendererScale() == 7
    assert r.coordinateTransform().mapUnitsPerPixel() == mupp


def test_extent_scale_and_settings():
    r = renderer(extent=(0, 0, 100, 50), size=(200, 200))
    e = r.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, -25, 100, 75)
    assert r.mapUnitsPerPixel() == 0.5
    assert r.scale() == pytest.approx(100 / (200 / 96 * 0.0254))
    assert not r.setExtent(OrvRectangle(0, 0, 0, 0))
    ms = r.mapSettings()
    assert ms.visibleExtent() == r.extent() and ms.scale() == pytest.approx(r.scale())
    signals = []
    r.rotationChanged.connect(signals.append)
    r.setRotation(30)
    assert signals == [30] and r.rotation() == 30


def test_destination_crs_transforms_the_extent():
    r = renderer(extent=(5, 45, 6, 46))
    r.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    r.setProjectionsEnabled(True)
    r.setExtent(OrvRectangle(5, 45, 6, 46))
    r.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    e = r.extent()
    assert e.center().x() == pytest.approx(5.5 * 20037508.342789244 / 180) and r.mapUnits() == Orvo.Meters
    r.addLayerCoordinateTransform("id", "EPSG:4326", "EPSG:3857")
    r.clearLayerCoordinateTransforms()


def test_split_layers_extent_rewrites_the_given_rectangle():
    layer = ShapeLayer([(rect(0, 0, 1, 1), "red")], crs="EPSG:4326")
    r = renderer()
    r.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    r.setProjectionsEnabled(True)
    given = OrvRectangle(0, 0, 111319.49, 111325.14)
    ok, same, second = r.splitLayersExtent(layer, given)
    assert ok is False and same is given and second is not given
    assert given.xMaximum() == pytest.approx(1.0, abs=1e-6)
    with pytest.raises(TypeError):
        r.splitLayersExtent(layer, None)


def test_xml_and_blend_modes():
    r = renderer(extent=(1, 2, 301, 202))
    doc = QDomDocument()
    root = doc.createElement("mapcanvas")
    doc.appendChild(root)
    assert r.writeXML(root, doc)
    back = OrvMapRenderer()
    back.setOutputSize(QSize(100, 100), 96)
    assert back.readXML(root)
    assert back.extent() == r.extent()
    for mode in range(24):
        assert OrvMapRenderer.getBlendModeEnum(OrvMapRenderer.getCompositionMode(mode)) == mode
    assert OrvMapRenderer.getCompositionMode(OrvMapRenderer.BlendMultiply) == QPainter.CompositionMode_Multiply
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            r.onDrawingProgress(1, 2)
