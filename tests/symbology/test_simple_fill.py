"""Simple fill layer: coverage of known polygons and holes counted in
pixels, border widths and offsets from unit and resolution, colours and
their aliases, properties and SLD round trips, copies."""
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvFillSymbolV2, OrvMapUnitScale, OrvSimpleFillSymbolLayerV2, OrvSymbolLayerV2Registry,
                        OrvSymbolV2)

from linefill_helpers import count, draw_fill, extent, poly, rect, rgba


def plain(color=QColor(0, 200, 0)):
    return OrvSimpleFillSymbolLayerV2(color, Qt.SolidPattern, QColor(0, 0, 0), Qt.NoPen)


def is_colour(rgb):
    return lambda c: c[3] > 128 and c[:3] == rgb


def test_coverage_of_a_square_and_a_triangle():
    sym = OrvFillSymbolV2([plain()])
    img = draw_fill(sym, rect(10, 10, 50, 30))
    assert count(img, is_colour((0, 200, 0))) == 40 * 20
    img = draw_fill(sym, poly((0, 0), (80, 0), (0, 80), (0, 0)), antialias=True)
    covered = sum(c[3] for c in (QColor.fromRgba(img.pixel(x, y)).getRgb() for y in range(100) for x in range(100))) / 255
    assert covered == pytest.approx(80 * 80 / 2, rel=0.01)


def test_rings_are_holes():
    sym = OrvFillSymbolV2([plain()])
    img = draw_fill(sym, rect(10, 10, 90, 90), [rect(30, 30, 50, 50), rect(60, 60, 70, 80)])
    assert count(img) == 80 * 80 - 20 * 20 - 10 * 20
    assert rgba(img, 40, 40)[3] == 0 and rgba(img, 20, 20)[3] == 255


@pytest.mark.parametrize("unit, px", [(OrvSymbolV2.MM, 8), (OrvSymbolV2.Pixel, 2), (OrvSymbolV2.MapUnit, 4)])
def test_border_width_in_each_unit(unit, px):
    layer = OrvSimpleFillSymbolLayerV2(QColor(0, 200, 0), Qt.NoBrush, QColor(255, 0, 0), Qt.SolidLine, 2.0, Qt.MiterJoin)
    layer.setBorderWidthUnit(unit)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(20, 20, 80, 80))
    red = [y for y in range(100) if rgba(img, 50, y)[3] > 128 and y < 50]
    assert len(red) == pytest.approx(px, abs=1)
    assert sum(red) / len(red) == pytest.approx(20, abs=1)  # centred on the edge
    assert rgba(img, 50, 50)[3] == 0  # no brush


def test_offset_moves_fill_and_border():
    layer = plain()
    layer.setOffset(QPointF(2.5, -1.25))  # 10 px right, 5 px up
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(20, 20, 40, 40))
    assert extent(img) == (30, 49, 15, 34)
    layer.setOffsetUnit(OrvSymbolV2.Pixel)
    img = draw_fill(sym, rect(20, 20, 40, 40))
    assert extent(img)[0] == pytest.approx(22.5, abs=1)


def test_hatch_brush_covers_part_of_the_polygon():
    layer = OrvSimpleFillSymbolLayerV2(QColor(0, 0, 0), Qt.HorPattern, QColor(0, 0, 0), Qt.NoPen)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(0, 0, 64, 64))
    n = count(img)
    assert 0 < n < 64 * 64 / 2
    assert count(img, lambda c: c[3] > 0) == n  # nothing outside the polygon either
    assert extent(img)[1] <= 63


def test_data_defined_colour_and_opacity():
    layer = plain()
    layer.setDataDefinedProperty("color", OrvDataDefined(True, True, "'255,0,0,255'"))
    sym = OrvFillSymbolV2([layer])
    sym.setAlpha(0.5)
    img = draw_fill(sym, rect(10, 10, 30, 30))
    r, g, b, a = rgba(img, 20, 20)
    assert a == pytest.approx(128, abs=2) and r == pytest.approx(a, abs=2) and g == 0  # premultiplied


def test_defaults_keywords_and_colour_aliases():
    layer = OrvSimpleFillSymbolLayerV2()
    assert layer.color().getRgb() == (0, 0, 255, 255) and layer.brushStyle() == Qt.SolidPattern
    assert layer.borderColor().getRgb() == (0, 0, 0, 255) and layer.borderStyle() == Qt.SolidLine
    assert layer.borderWidth() == 0.26 and layer.penJoinStyle() == Qt.BevelJoin
    layer = OrvSimpleFillSymbolLayerV2(borderWidth=1.5)
    assert layer.borderWidth() == 1.5 and layer.color().getRgb() == (0, 0, 255, 255)
    layer.setOutlineColor(QColor(1, 2, 3))
    assert layer.borderColor().getRgb()[:3] == (1, 2, 3)
    layer.setBorderColor(QColor(4, 5, 6))
    assert layer.outlineColor().getRgb()[:3] == (4, 5, 6)
    layer.setFillColor(QColor(7, 8, 9))
    assert layer.color().getRgb()[:3] == (7, 8, 9) and layer.fillColor().getRgb()[:3] == (7, 8, 9)
    p = QPointF(1, 2)
    layer.setOffset(p)
    p.setX(50)
    assert layer.offset() == QPointF(1, 2) and layer.offset() is not layer.offset()
    with pytest.raises(TypeError):
        OrvSimpleFillSymbolLayerV2(None)
    assert layer.layerType() == "SimpleFill" and layer.type() == OrvSymbolV2.Fill


def test_fill_colour_reaches_a_python_colour():
    class Tinted(OrvSimpleFillSymbolLayerV2):
        def color(self):
            return QColor(9, 9, 9)

    t = Tinted()
    assert t.fillColor().getRgb()[:3] == (9, 9, 9)
    assert OrvSimpleFillSymbolLayerV2.fillColor(t).getRgb()[:3] == (9, 9, 9)


def test_copy_and_clone():
    layer = OrvSimpleFillSymbolLayerV2(QColor(1, 2, 3), Qt.CrossPattern, QColor(4, 5, 6), Qt.DashLine, 0.7, Qt.RoundJoin)
    layer.setOffset(QPointF(1, 1)), layer.setAngle(30.5), layer.setBorderWidthMapUnitScale(OrvMapUnitScale(3, 4))
    layer.setDataDefinedProperty("color", OrvDataDefined(True, True, "'1,1,1'"))
    copy = OrvSimpleFillSymbolLayerV2(layer)
    assert copy.properties() == layer.properties() and copy.angle() == 30.5
    assert copy.getDataDefinedProperty("color") is not layer.getDataDefinedProperty("color")
    del layer
    assert copy.getDataDefinedProperty("color").expressionString() == "'1,1,1'"
    clone = copy.clone()
    assert type(clone) is OrvSimpleFillSymbolLayerV2 and clone.properties() == copy.properties()
    with pytest.raises(TypeError):
        OrvSimpleFillSymbolLayerV2(None)


def test_units_and_dxf_values():
    layer = OrvSimpleFillSymbolLayerV2()
    layer.setOutputUnit(OrvSymbolV2.MapUnit)
    assert (layer.borderWidthUnit(), layer.offsetUnit(), layer.outputUnit()) == (OrvSymbolV2.MapUnit,) * 3
    layer.setOffsetUnit(OrvSymbolV2.MM)
    assert layer.outputUnit() == OrvSymbolV2.Mixed
    assert layer.dxfBrushStyle() == Qt.SolidPattern and layer.dxfPenStyle() == Qt.SolidLine
    assert layer.estimateMaxBleed() == pytest.approx(0.13)


def test_properties_round_trip_and_malformed_values():
    layer = OrvSimpleFillSymbolLayerV2(QColor(10, 20, 30, 40), Qt.BDiagPattern, QColor(50, 60, 70), Qt.DotLine, 1.1, Qt.MiterJoin)
    layer.setOffset(QPointF(0.5, -0.5)), layer.setBorderWidthUnit(OrvSymbolV2.Pixel)
    props = layer.properties()
    back = OrvSimpleFillSymbolLayerV2.create(props)
    assert type(back) is OrvSimpleFillSymbolLayerV2 and back.properties() == props
    odd = OrvSimpleFillSymbolLayerV2.create({"color": "x", "outline_width": "inf", "style": "zigzag"})
    assert odd.color().getRgb() == (0, 0, 255, 255) and odd.borderWidth() == 0.26 and odd.brushStyle() == Qt.SolidPattern
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("SimpleFill")
    assert type(made) is OrvSimpleFillSymbolLayerV2
    assert type(OrvFillSymbolV2.createSimple({"color": "255,0,0,255"}).symbolLayer(0)) is OrvSimpleFillSymbolLayerV2


def sld_of(layer):
    doc = QDomDocument()
    root = doc.createElement("se:Rule")
    root.setAttribute("xmlns:se", "http://www.opengis.net/se")
    doc.appendChild(root)
    layer.toSld(doc, root, {})
    return doc, root


def test_sld_written_and_read_back():
    layer = OrvSimpleFillSymbolLayerV2(QColor(255, 0, 0, 128), Qt.SolidPattern, QColor(0, 0, 255), Qt.SolidLine, 0.56)
    doc, root = sld_of(layer)
    ns = {"se": "http://www.opengis.net/se"}
    tree = ET.fromstring(doc.toString())
    fill = {p.get("name"): p.text for p in tree.iterfind(".//se:Fill/se:SvgParameter", ns)}
    stroke = {p.get("name"): p.text for p in tree.iterfind(".//se:Stroke/se:SvgParameter", ns)}
    assert fill["fill"] == "#ff0000" and float(fill["fill-opacity"]) == pytest.approx(128 / 255, abs=0.01)
    assert stroke["stroke"] == "#0000ff" and float(stroke["stroke-width"]) == pytest.approx(2.0)
    back = OrvSimpleFillSymbolLayerV2.createFromSld(root.firstChildElement())
    assert type(back) is OrvSimpleFillSymbolLayerV2
    assert back.color().name() == "#ff0000" and back.color().alpha() == pytest.approx(128, abs=1)
    assert back.borderColor().name() == "#0000ff" and back.borderWidth() == pytest.approx(2.0)
    hatch = OrvSimpleFillSymbolLayerV2(QColor(0, 0, 0), Qt.DiagCrossPattern)
    doc, root = sld_of(hatch)
    assert "x" in [e.text for e in ET.fromstring(doc.toString()).iterfind(".//se:WellKnownName", ns)]
    assert OrvSimpleFillSymbolLayerV2.createFromSld(root.firstChildElement()).brushStyle() == Qt.DiagCrossPattern
    assert OrvSimpleFillSymbolLayerV2.createFromSld(doc.createElement("se:PolygonSymbolizer")) is None
