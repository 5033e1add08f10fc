"""Ellipse markers: width and height each in its own unit, the named
shapes, properties and SLD round trips, copies and the registry."""
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvEllipseSymbolLayerV2, OrvMapUnitScale, OrvMarkerSymbolV2, OrvRenderContext, OrvSymbolLayerV2Registry,
                        OrvSymbolLayerV2Utils, OrvSymbolV2)


def render(layer, size=100, dpmm=4.0, mupp=0.5):
    img = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    ctx = OrvRenderContext()
    ctx.setPainter(p)
    ctx.setScaleFactor(dpmm)
    m2p = ctx.mapToPixel()
    m2p.setParameters(mupp, size * mupp / 2, size * mupp / 2, size, size, 0)
    ctx.setMapToPixel(m2p)
    sym = OrvMarkerSymbolV2([layer])
    sym.startRender(ctx)
    sym.renderPoint(QPointF(size / 2, size / 2), None, ctx)
    bounds = sym.bounds(QPointF(size / 2, size / 2), ctx)
    sym.stopRender(ctx)
    p.end()
    return img, bounds


def extent(img):
    pts = [(x, y) for y in range(img.height()) for x in range(img.width())
           if QColor.fromRgba(img.pixel(x, y)).alpha() > 128]
    xs, ys = [x for x, _ in pts], [y for _, y in pts]
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if pts else (0, 0)


def ellipse(name="rectangle", w=10, h=5, wu=OrvSymbolV2.MM, hu=OrvSymbolV2.MM):
    l = OrvEllipseSymbolLayerV2()
    l.setSymbolName(name)
    l.setSymbolWidth(w)
    l.setSymbolHeight(h)
    l.setSymbolWidthUnit(wu)
    l.setSymbolHeightUnit(hu)
    l.setOutlineStyle(0)
    l.setFillColor(QColor(0, 128, 0))
    return l


# width and height in pixels by hand: 4 px a mm, 0.5 map units a pixel
@pytest.mark.parametrize("wu, hu, size_px", [
    (OrvSymbolV2.MM, OrvSymbolV2.MM, (40, 20)),
    (OrvSymbolV2.Pixel, OrvSymbolV2.MM, (10, 20)),
    (OrvSymbolV2.MapUnit, OrvSymbolV2.Pixel, (20, 5)),
])
def test_width_and_height_each_in_its_unit(wu, hu, size_px):
    img, bounds = render(ellipse(w=10, h=5, wu=wu, hu=hu))
    w, h = extent(img)
    assert w == pytest.approx(size_px[0], abs=1) and h == pytest.approx(size_px[1], abs=1)
    assert bounds.width() == pytest.approx(size_px[0], abs=0.01)
    assert bounds.height() == pytest.approx(size_px[1], abs=0.01)
    assert QColor(img.pixel(50, 50)).getRgb()[:3] == (0, 128, 0)


@pytest.mark.parametrize("name", OrvEllipseSymbolLayerV2.symbolNames() if hasattr(OrvEllipseSymbolLayerV2, "symbolNames")
                         else ["circle", "rectangle", "diamond", "cross", "triangle", "right_half_triangle",
                               "left_half_triangle", "semi_circle"])
def test_every_named_shape_stays_in_its_box(name):
    l = ellipse(name, w=8, h=6)
    l.setOutlineStyle(1)
    l.setOutlineColor(QColor(0, 0, 0))
    img, _ = render(l)
    w, h = extent(img)
    assert 0 < w <= 33 and 0 < h <= 25, name


def test_rotation_swaps_width_and_height():
    l = ellipse(w=10, h=5)
    l.setAngle(90)
    img, _ = render(l)
    w, h = extent(img)
    assert w == pytest.approx(20, abs=1) and h == pytest.approx(40, abs=1)


def test_properties_round_trip_copy_and_registry():
    l = ellipse("diamond", 7, 3, OrvSymbolV2.Pixel, OrvSymbolV2.MapUnit)
    l.setOutlineColor(QColor(1, 2, 3))
    l.setOutlineWidth(0.5)
    l.setAngle(30)
    props = l.properties()
    again = OrvEllipseSymbolLayerV2.create(props)
    assert isinstance(again, OrvEllipseSymbolLayerV2) and again.properties() == props
    assert again.layerType() == "EllipseMarker"
    assert (again.symbolName(), again.symbolWidth(), again.symbolHeightUnit()) == ("diamond", 7, OrvSymbolV2.MapUnit)
    assert again.outlineColor().getRgb()[:3] == (1, 2, 3) and again.fillColor().getRgb()[:3] == (0, 128, 0)
    copy = OrvEllipseSymbolLayerV2(l)
    assert copy.properties() == props and l.clone().properties() == props
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("EllipseMarker", props)
    assert isinstance(made, OrvEllipseSymbolLayerV2) and made.properties() == props
    l.setSize(6.5)
    l.setSizeUnit(OrvSymbolV2.MapUnit)
    l.setSizeMapUnitScale(OrvMapUnitScale(0.5, 2.0))
    again = OrvEllipseSymbolLayerV2.create(l.properties())
    assert (again.size(), again.sizeUnit()) == (6.5, OrvSymbolV2.MapUnit)
    assert (again.sizeMapUnitScale().minScale, again.sizeMapUnitScale().maxScale) == (0.5, 2.0)
    bad = OrvEllipseSymbolLayerV2.create({"symbol_width": "wide", "symbol_height": "-4", "outline_width": "nan"})
    assert bad.symbolWidth() == 4 and bad.symbolHeight() == 0 and bad.outlineWidth() == 0


def test_unit_and_scale_for_every_size():
    l = OrvEllipseSymbolLayerV2()
    l.setOutputUnit(OrvSymbolV2.Pixel)
    assert (l.symbolWidthUnit(), l.symbolHeightUnit(), l.outlineWidthUnit(), l.outputUnit()) == (OrvSymbolV2.Pixel,) * 4
    l.setSymbolHeightUnit(OrvSymbolV2.MM)
    assert l.outputUnit() == OrvSymbolV2.Mixed


def test_sld_written_and_read_back():
    l = ellipse("triangle", 6, 4)
    l.setAngle(15)
    doc = QDomDocument()
    rule = doc.createElement("se:Rule")
    rule.setAttribute("xmlns:se", "http://www.opengis.net/se")
    doc.appendChild(rule)
    OrvMarkerSymbolV2([l]).toSld(doc, rule, {})
    tree = ET.fromstring(doc.toString())
    se = "{http://www.opengis.net/se}"
    graphic = tree.find(f"{se}PointSymbolizer/{se}Graphic")
    assert graphic.find(f"{se}Mark/{se}WellKnownName").text == "triangle"
    assert float(graphic.find(f"{se}Rotation").text) == 15
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString(), True)[0]
    back = OrvEllipseSymbolLayerV2.createFromSld(parsed.documentElement().firstChildElement())
    assert isinstance(back, OrvEllipseSymbolLayerV2) and back.symbolName() == "triangle" and back.angle() == 15


def outlined(name="triangle"):
    l = ellipse(name, w=12, h=8)
    l.setOutlineStyle(Qt.SolidLine)
    l.setOutlineColor(QColor(0, 0, 0))
    l.setOutlineWidth(1.5)
    return l


@pytest.mark.parametrize("prop, expression, setter, value", [
    ("outline_style", "'no'", "setOutlineStyle", Qt.NoPen),
    ("outline_style", "'dash'", "setOutlineStyle", Qt.DashLine),
    ("join_style", "'round'", "setPenJoinStyle", Qt.RoundJoin),
    ("join_style", "'bevel'", "setPenJoinStyle", Qt.BevelJoin),
])
def test_data_defined_outline_and_join_styles_draw_as_set_ones(prop, expression, setter, value):
    from marker_helpers import draw
    from orvo._core import OrvDataDefined
    default, _ = draw(outlined())
    dd_layer = outlined()
    dd_layer.setDataDefinedProperty(prop, OrvDataDefined(True, True, expression))
    by_data, _ = draw(dd_layer)
    static_layer = outlined()
    getattr(static_layer, setter)(value)
    static, _ = draw(static_layer)
    assert by_data == static
    assert by_data != default
