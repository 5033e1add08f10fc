"""Simple line layer: stroke widths and dash lengths in pixels computed by
hand from the unit and resolution, offsets, drawing inside polygons,
properties and SLD round trips, copies."""
import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvFillSymbolV2, OrvLineSymbolV2, OrvMapUnitScale, OrvSimpleFillSymbolLayerV2,
                        OrvSimpleLineSymbolLayerV2, OrvSingleSymbolRendererV2, OrvSymbolLayerV2, OrvSymbolLayerV2Registry,
                        OrvSymbolV2)

from linefill_helpers import column_run, count, draw_layer, draw_line, extent, poly, rect, rgba, row_runs
from polygon_helpers import polygon_layer
from renderer_helpers import colour_at, render


def flat_line(color=QColor(255, 0, 0), width=2.0):
    layer = OrvSimpleLineSymbolLayerV2(color, width)
    layer.setPenCapStyle(Qt.FlatCap)
    return layer


# width 2 in each unit at 4 px/mm and 0.5 map units per pixel
@pytest.mark.parametrize("unit, px", [(OrvSymbolV2.MM, 8), (OrvSymbolV2.Pixel, 2), (OrvSymbolV2.MapUnit, 4)])
def test_stroke_width_in_each_unit(unit, px):
    layer = flat_line()
    layer.setWidthUnit(unit)
    img = draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (90, 50)))
    rows = column_run(img, 50)
    assert len(rows) == pytest.approx(px, abs=1)
    assert min(rows) >= 50 - px / 2 - 1 and max(rows) <= 50 + px / 2 + 1
    assert rgba(img, 50, 50)[:3] == (255, 0, 0)
    # flat caps end the stroke at the end points
    assert row_runs(img, 50)[0] == (False, 10)


def test_resolution_scales_the_stroke():
    img = draw_line(OrvLineSymbolV2([flat_line(width=1.0)]), poly((10, 50), (90, 50)), dpmm=10.0)
    assert len(column_run(img, 50)) == pytest.approx(10, abs=1)


def test_custom_dash_lengths():
    # dashes of 3 mm and gaps of 1 mm at 4 px/mm: 12 px on, 4 px off
    layer = flat_line(width=0.5)
    layer.setUseCustomDashPattern(True)
    layer.setCustomDashVector([3.0, 1.0])
    img = draw_line(OrvLineSymbolV2([layer]), poly((0, 50), (100, 50)))
    runs = row_runs(img, 50)[:-1]  # the last run is cut by the image edge
    on = [n for covered, n in runs if covered]
    off = [n for covered, n in runs if not covered]
    assert len(on) >= 5
    assert all(n == pytest.approx(12, abs=1) for n in on)
    assert all(n == pytest.approx(4, abs=1) for n in off)


def test_dash_unit_is_its_own():
    layer = flat_line(width=0.5)
    layer.setUseCustomDashPattern(True)
    layer.setCustomDashVector([10.0, 10.0])
    layer.setCustomDashPatternUnit(OrvSymbolV2.Pixel)
    img = draw_line(OrvLineSymbolV2([layer]), poly((0, 50), (100, 50)))
    on = [n for covered, n in row_runs(img, 50) if covered]
    assert all(n == pytest.approx(10, abs=1) for n in on[:-1])


def test_built_in_dash_style():
    # Qt's dash line: 4 widths on, 2 off; width 1 mm = 4 px
    layer = OrvSimpleLineSymbolLayerV2(QColor(0, 0, 0), 1.0, Qt.DashLine)
    layer.setPenCapStyle(Qt.FlatCap)
    img = draw_line(OrvLineSymbolV2([layer]), poly((0, 50), (100, 50)))
    runs = row_runs(img, 50)[:-1]
    assert [n for c, n in runs if c][:3] == pytest.approx([16, 16, 16], abs=1)
    assert [n for c, n in runs if not c][:3] == pytest.approx([8, 8, 8], abs=1)


@pytest.mark.parametrize("offset, centre", [(2.0, 58), (-2.0, 42)])
def test_offset_moves_the_line_sideways(offset, centre):
    # positive offsets lie right of the direction of drawing on screen
    layer = flat_line(width=0.5)
    layer.setOffset(offset)
    img = draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (90, 50)))
    rows = column_run(img, 50)
    assert sum(rows) / len(rows) == pytest.approx(centre, abs=1)


def test_offset_of_a_corner_keeps_both_sides():
    layer = flat_line(width=0.25)
    layer.setOffset(2.5)  # 10 px
    img = draw_line(OrvLineSymbolV2([layer]), poly((10, 20), (80, 20), (80, 90)))
    # right of an eastward then southward line is south then west
    x0, x1, y0, y1 = extent(img)
    assert y0 == pytest.approx(30, abs=1) and x1 == pytest.approx(70, abs=1)


def test_opacity_of_the_symbol():
    sym = OrvLineSymbolV2([flat_line(QColor(0, 0, 255))])
    sym.setAlpha(0.5)
    img = draw_line(sym, poly((10, 50), (90, 50)))
    assert rgba(img, 50, 50)[3] == pytest.approx(128, abs=2)


def test_draw_inside_polygon_clips_the_outer_half():
    layer = flat_line(width=4.0)  # 16 px
    ring = rect(30, 30, 70, 70)

    def outline(l, sc):
        l.renderPolygonOutline(ring, None, sc)

    outside = lambda img: count(img, lambda c: c[3] > 0) - count_inside(img)
    img = draw_layer(layer, outline)
    assert extent(img) == pytest.approx((22, 77, 22, 77), abs=1)
    layer.setDrawInsidePolygon(True)
    img = draw_layer(layer, outline)
    assert extent(img) == pytest.approx((30, 69, 30, 69), abs=1)
    assert rgba(img, 50, 50)[3] == 0 and rgba(img, 33, 50)[3] == 255


def count_inside(img):
    return sum(1 for y in range(30, 70) for x in range(30, 70) if rgba(img, x, y)[3])


def test_polygon_outline_draws_every_ring():
    layer = flat_line(width=0.5)
    hole = rect(40, 40, 60, 60)
    img = draw_layer(layer, lambda l, sc: l.renderPolygonOutline(rect(10, 10, 90, 90), [hole], sc))
    assert rgba(img, 50, 40)[3] == 255 and rgba(img, 50, 10)[3] == 255
    assert rgba(img, 50, 25)[3] == 0


def test_fill_symbol_outlines_its_polygons_with_a_line_layer():
    # A line layer in a fill symbol draws every ring of the polygon, over
    # the fill of the layer before it.
    fill = OrvSimpleFillSymbolLayerV2(QColor(255, 0, 0), Qt.SolidPattern, QColor(0, 0, 0), Qt.NoPen)
    line = OrvSimpleLineSymbolLayerV2(QColor(0, 0, 255), 0.5)
    symbol = OrvFillSymbolV2([fill])
    assert symbol.appendSymbolLayer(line) and symbol.symbolLayerCount() == 2
    layer = polygon_layer([("POLYGON((10 10, 90 10, 90 90, 10 90, 10 10), (40 40, 40 60, 60 60, 60 40, 40 40))", "a", 0.0)])
    layer.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    image, errors = render([layer])
    assert errors == []

    def blue(x, y):
        c = QColor(image.pixel(x, y))
        return c.blue() > 200 and c.red() < 60 and c.green() < 60

    # The outer ring (map y = 10 is row 90) and the hole's edge (y = 40 is
    # row 60) in blue, the fill between them red, the hole empty.
    assert blue(50, 90) and blue(50, 60) and blue(10, 50) and blue(60, 50)
    assert colour_at(image, 50, 75) == "#ff0000" and colour_at(image, 25, 50) == "#ff0000"
    assert colour_at(image, 50, 50) == "#ffffff"


def test_data_defined_width_and_colour():
    layer = flat_line(width=1.0)
    layer.setDataDefinedProperty("width", OrvDataDefined(True, True, "3"))
    layer.setDataDefinedProperty("color", OrvDataDefined(True, True, "'0,255,0,255'"))
    img = draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (90, 50)))
    assert len(column_run(img, 50)) == pytest.approx(12, abs=1)
    assert rgba(img, 50, 50)[:3] == (0, 255, 0)


def test_defaults_and_keywords():
    layer = OrvSimpleLineSymbolLayerV2()
    assert layer.color().getRgb() == (0, 0, 0, 255) and layer.width() == 0.26 and layer.penStyle() == Qt.SolidLine
    layer = OrvSimpleLineSymbolLayerV2(width=1.5)
    assert layer.color().getRgb() == (0, 0, 0, 255) and layer.width() == 1.5
    assert OrvSimpleLineSymbolLayerV2(Qt.red).color().getRgb() == (255, 0, 0, 255)
    assert layer.layerType() == "SimpleLine" and layer.type() == OrvSymbolV2.Line
    with pytest.raises(TypeError):
        OrvSimpleLineSymbolLayerV2(None)


def test_accessors_copies_and_clone():
    layer = OrvSimpleLineSymbolLayerV2(QColor(1, 2, 3), 0.8, Qt.DotLine)
    layer.setCustomDashVector([3.0, 1.5])
    v = layer.customDashVector()
    assert v == [3.0, 1.5]
    v.append(9)
    assert layer.customDashVector() == [3.0, 1.5]
    scale = OrvMapUnitScale(1, 2)
    layer.setWidthMapUnitScale(scale)
    got = layer.widthMapUnitScale()
    got.minScale = 99
    assert layer.widthMapUnitScale().minScale == 1
    with pytest.raises(TypeError):
        layer.setWidthMapUnitScale(None)
    layer.setPenJoinStyle(Qt.RoundJoin), layer.setPenCapStyle(Qt.FlatCap), layer.setDrawInsidePolygon(True)
    layer.setOffset(-3.0)
    layer.setDataDefinedProperty("width", OrvDataDefined(True, True, "2"))
    copy = OrvSimpleLineSymbolLayerV2(layer)
    assert (copy.penStyle(), copy.penJoinStyle(), copy.penCapStyle(), copy.drawInsidePolygon(), copy.offset()) == \
        (Qt.DotLine, Qt.RoundJoin, Qt.FlatCap, True, -3.0)
    assert copy.customDashVector() == layer.customDashVector()
    copy.setCustomDashVector([1.0, 1.0])
    assert layer.customDashVector() == [3.0, 1.5]
    # the copy owns its own data-defined property
    assert copy.getDataDefinedProperty("width") is not layer.getDataDefinedProperty("width")
    del layer
    assert copy.getDataDefinedProperty("width").expressionString() == "2"
    clone = copy.clone()
    assert type(clone) is OrvSimpleLineSymbolLayerV2 and clone.properties() == copy.properties()


def test_output_unit_and_map_unit_scale():
    layer = OrvSimpleLineSymbolLayerV2()
    layer.setOutputUnit(OrvSymbolV2.Pixel)
    assert (layer.widthUnit(), layer.offsetUnit(), layer.customDashPatternUnit()) == (OrvSymbolV2.Pixel,) * 3
    assert layer.outputUnit() == OrvSymbolV2.Pixel
    layer.setOffsetUnit(OrvSymbolV2.MM)
    assert layer.outputUnit() == OrvSymbolV2.Mixed
    layer.setMapUnitScale(OrvMapUnitScale(5, 10))
    assert layer.mapUnitScale().minScale == 5
    assert layer.dxfCustomDashPattern() == ([], OrvSymbolV2.Pixel)
    layer.setUseCustomDashPattern(True)
    assert layer.dxfCustomDashPattern()[0] == [5.0, 2.0]


def test_properties_round_trip_and_malformed_values():
    layer = OrvSimpleLineSymbolLayerV2(QColor(10, 20, 30, 40), 1.25, Qt.DashLine)
    layer.setOffset(1.5), layer.setUseCustomDashPattern(True), layer.setCustomDashVector([2.0, 0.5, 1.0, 0.5])
    layer.setWidthUnit(OrvSymbolV2.Pixel), layer.setDrawInsidePolygon(True), layer.setPenCapStyle(Qt.RoundCap)
    props = layer.properties()
    back = OrvSimpleLineSymbolLayerV2.create(props)
    assert type(back) is OrvSimpleLineSymbolLayerV2
    assert back.properties() == props
    odd = OrvSimpleLineSymbolLayerV2.create({"line_width": "wide", "line_color": "nonsense", "customdash": ";;x",
                                             "offset": "nan"})
    assert odd.width() == 0.26 and odd.color().getRgb() == (0, 0, 0, 255) and odd.offset() == 0.0
    assert odd.customDashVector() == [5.0, 2.0]
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("SimpleLine", {"line_width": "3"})
    assert type(made) is OrvSimpleLineSymbolLayerV2 and made.width() == 3.0
    assert OrvSimpleLineSymbolLayerV2.create().width() == 0.26


def test_data_defined_properties_survive_a_properties_round_trip():
    layer = OrvSimpleLineSymbolLayerV2(QColor(10, 20, 30), 1.0)
    layer.setDataDefinedProperty("width", OrvDataDefined(True, True, '"w" * 2', ""))
    layer.setDataDefinedProperty("color", OrvDataDefined(False, False, "", "colour"))
    props = layer.properties()
    assert props["width_dd_expression"] == '"w" * 2'
    back = OrvSimpleLineSymbolLayerV2.create(props)
    width, colour = back.getDataDefinedProperty("width"), back.getDataDefinedProperty("color")
    assert (width.isActive(), width.useExpression(), width.expressionString()) == (True, True, '"w" * 2')
    assert (colour.isActive(), colour.useExpression(), colour.field()) == (False, False, "colour")
    assert back.properties() == props


def test_sld_written_and_read_back():
    import xml.etree.ElementTree as ET
    layer = OrvSimpleLineSymbolLayerV2(QColor(255, 0, 0), 2.0)
    layer.setPenJoinStyle(Qt.RoundJoin)
    layer.setUseCustomDashPattern(True)
    layer.setCustomDashVector([4.0, 2.0])
    layer.setOffset(1.0)
    doc = QDomDocument()
    root = doc.createElement("se:Rule")
    root.setAttribute("xmlns:se", "http://www.opengis.net/se")
    doc.appendChild(root)
    layer.toSld(doc, root, {})
    tree = ET.fromstring(doc.toString())
    ns = {"se": "http://www.opengis.net/se"}
    params = {p.get("name"): p.text for p in tree.iterfind(".//se:Stroke/se:SvgParameter", ns)}
    # millimetres are written as pixels of 0.28 mm
    assert params["stroke"] == "#ff0000" and float(params["stroke-width"]) == pytest.approx(2.0 / 0.28)
    assert params["stroke-linejoin"] == "round" and [float(v) for v in params["stroke-dasharray"].split()] == pytest.approx([4 / 0.28, 2 / 0.28])
    assert float(tree.find(".//se:PerpendicularOffset", ns).text) == pytest.approx(1 / 0.28)
    back = OrvSimpleLineSymbolLayerV2.createFromSld(root.firstChildElement())
    assert type(back) is OrvSimpleLineSymbolLayerV2
    assert back.color().name() == "#ff0000" and back.widthUnit() == OrvSymbolV2.Pixel
    assert back.width() == pytest.approx(2 / 0.28) and back.offset() == pytest.approx(1 / 0.28)
    assert back.useCustomDashPattern() and back.customDashVector() == pytest.approx([4 / 0.28, 2 / 0.28])
    assert OrvSimpleLineSymbolLayerV2.createFromSld(doc.createElement("se:LineSymbolizer")) is None


def test_ogr_feature_style_and_bleed():
    layer = OrvSimpleLineSymbolLayerV2(QColor(255, 0, 0), 2.0)
    assert layer.ogrFeatureStyle(1.0, 1.0) == "PEN(c:#ff0000,w:2mm)"
    layer.setOffset(1.0)
    assert layer.estimateMaxBleed() == 2.0
