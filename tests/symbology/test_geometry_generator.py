"""Geometry generators: an expression evaluated for each feature, its
geometry drawn with the sub-symbol of the layer's symbol type; factory
results owned by Python; copies with their own sub-symbols; bad
expressions draw nothing."""
import gc
import math

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument
from shapely import wkt as shapely_wkt

from orvo._core import (OrvFillSymbolV2, OrvGeometryGeneratorSymbolLayerV2, OrvLineSymbolV2, OrvMarkerSymbolV2,
                        OrvSymbolLayerV2, OrvSymbolLayerV2Registry, OrvSymbolLayerV2Utils, OrvSymbolV2)

from marker_helpers import draw, draw_feature, extent, feature, near, pixels

RED = {"color": "255,0,0,255", "outline_style": "no"}


def generator(expression, fill=None, symbol_type="Fill"):
    layer = OrvGeometryGeneratorSymbolLayerV2.create({"geometryModifier": expression, "SymbolType": symbol_type})
    if fill is not False:
        layer.setSubSymbol(fill or OrvFillSymbolV2.createSimple(RED))
    return layer


def red(img):
    return pixels(img, lambda c: near(c, (255, 0, 0), 2) and c[3] == 255)


def test_no_constructor_and_factories_owned_by_python():
    with pytest.raises(TypeError):
        OrvGeometryGeneratorSymbolLayerV2()
    layer = OrvGeometryGeneratorSymbolLayerV2.create()
    assert type(layer) is OrvGeometryGeneratorSymbolLayerV2 and sip.ispyowned(layer)
    assert layer.type() == OrvSymbolV2.Hybrid and layer.layerType() == "GeometryGenerator"
    assert layer.geometryExpression() == "" and layer.symbolType() == OrvSymbolV2.Fill
    keyed = OrvGeometryGeneratorSymbolLayerV2.create(properties={"geometryModifier": "centroid($geometry)",
                                                                 "SymbolType": "Marker"})
    assert keyed.geometryExpression() == "centroid($geometry)" and keyed.symbolType() == OrvSymbolV2.Marker
    assert isinstance(keyed.subSymbol(), OrvMarkerSymbolV2)
    clone = keyed.clone()
    assert type(clone) is OrvGeometryGeneratorSymbolLayerV2 and sip.ispyowned(clone)
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("GeometryGenerator", keyed.properties())
    assert type(made) is OrvGeometryGeneratorSymbolLayerV2 and made.properties() == keyed.properties()
    # a symbol that takes the layer over keeps it alive
    symbol = OrvMarkerSymbolV2([layer])
    del layer
    gc.collect()
    assert type(symbol.symbolLayer(0)) is OrvGeometryGeneratorSymbolLayerV2


def test_buffer_of_each_point_is_filled():
    symbol = OrvMarkerSymbolV2([generator("buffer($geometry, 5, 32)")])
    img = draw_feature(symbol, feature("POINT(0 0)"))
    # 5 map units at 0.5 map units a pixel: a disc of radius 10 px, area from shapely
    area = shapely_wkt.loads("POINT(0 0)").buffer(10, 32).area
    assert len(red(img)) == pytest.approx(area, rel=0.08)
    w, h, cx, cy = extent(img)
    assert (w, h) == (pytest.approx(20, abs=1), pytest.approx(20, abs=1))
    assert (cx, cy) == (pytest.approx(50, abs=1), pytest.approx(50, abs=1))


@pytest.mark.parametrize("radius", [2.0, 6.0])
def test_expression_evaluated_per_feature(radius):
    symbol = OrvMarkerSymbolV2([generator('buffer($geometry, "r", 32)')])
    img = draw_feature(symbol, feature("POINT(4 -4)", r=radius))
    w, _, cx, cy = extent(img)
    assert w == pytest.approx(4 * radius, abs=1.5)
    assert (cx, cy) == (pytest.approx(58, abs=1), pytest.approx(58, abs=1))
    assert "r" in symbol.symbolLayer(0).usedAttributes()


def test_line_and_marker_sub_symbols():
    line = generator("geom_from_wkt('LINESTRING(-20 0, 20 0)')", fill=False, symbol_type="Line")
    line.setSubSymbol(OrvLineSymbolV2.createSimple({"line_color": "255,0,0,255", "line_width": "1", "capstyle": "flat"}))
    assert line.symbolType() == OrvSymbolV2.Line
    img = draw_feature(OrvMarkerSymbolV2([line]), feature())
    w, h, _, _ = extent(img)
    assert w == pytest.approx(80, abs=2) and h == pytest.approx(4, abs=1.5)

    centroid = generator("centroid($geometry)", fill=False, symbol_type="Marker")
    centroid.setSubSymbol(OrvMarkerSymbolV2.createSimple({"name": "square", "color": "255,0,0,255", "size": "5",
                                                          "outline_style": "no"}))
    polygon = OrvFillSymbolV2([centroid])
    img = draw_feature(polygon, feature("POLYGON((0 0, 20 0, 20 20, 0 20, 0 0))"))
    w, h, cx, cy = extent(img)
    assert (w, h) == (pytest.approx(20, abs=1), pytest.approx(20, abs=1))
    assert (cx, cy) == (pytest.approx(70, abs=1), pytest.approx(30, abs=1))


def test_multi_part_feature_draws_once():
    symbol = OrvMarkerSymbolV2([generator("buffer($geometry, 2, 16)")])
    fill = symbol.symbolLayer(0).subSymbol()
    fill.setAlpha(0.5)
    img = draw_feature(symbol, feature("MULTIPOINT((-10 0), (10 0))"))
    # drawn twice, the half-transparent discs would be near opaque
    alphas = {c[3] for c in (img.pixelColor(x, y).getRgb() for x, y in pixels(img, lambda c: c[3] > 0))}
    assert max(alphas) <= 130


@pytest.mark.parametrize("expression", ["buffer($geometry,", "1 + 1", "'text'", "no_such_function($geometry)",
                                        "buffer($geometry, \"missing\")", "NULL", ""])
def test_bad_expressions_draw_nothing(expression):
    symbol = OrvMarkerSymbolV2([generator(expression)])
    img = draw_feature(symbol, feature(r=1.0))
    assert not pixels(img, lambda c: c[3] > 0)
    img, _ = draw(symbol)  # no feature at all
    assert not pixels(img, lambda c: c[3] > 0)


def test_sub_symbols_owned_and_copies_duplicate_them():
    layer = generator("buffer($geometry, 3)")
    line = OrvLineSymbolV2()
    assert layer.setSubSymbol(line) and not sip.ispyowned(line)
    assert layer.symbolType() == OrvSymbolV2.Line
    del line
    gc.collect()
    assert isinstance(layer.subSymbol(), OrvLineSymbolV2)
    layer.setSymbolType(OrvSymbolV2.Fill)
    assert layer.subSymbol().color().getRgb()[:3] == (255, 0, 0)  # the fill set before is kept
    assert not layer.setSubSymbol(None)
    copy = layer.clone()
    assert copy.subSymbol() is not layer.subSymbol()
    layer.subSymbol().setColor(QColor(0, 0, 255))
    del layer
    gc.collect()
    assert copy.subSymbol().color().getRgb()[:3] == (255, 0, 0)
    assert len(red(draw_feature(OrvMarkerSymbolV2([copy]), feature()))) > 50


def test_symbol_xml_keeps_expression_type_and_sub_symbol():
    symbol = OrvMarkerSymbolV2([generator("buffer($geometry, 4)")])
    doc = QDomDocument()
    back = OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc))
    layer = back.symbolLayer(0)
    assert isinstance(layer, OrvGeometryGeneratorSymbolLayerV2) and isinstance(layer, OrvSymbolLayerV2)
    assert layer.geometryExpression() == "buffer($geometry, 4)" and layer.symbolType() == OrvSymbolV2.Fill
    assert layer.subSymbol().color().getRgb()[:3] == (255, 0, 0)
    assert len(red(draw_feature(back, feature()))) == pytest.approx(math.pi * 8 ** 2, rel=0.1)


def test_preview_draws_the_sub_symbol():
    layer = generator("buffer($geometry, 1)")
    image = OrvMarkerSymbolV2([layer]).asImage(QSize(40, 40))
    assert red(image)


def test_map_render_job_draws_generated_geometries_per_feature():
    from orvo._core import OrvSingleSymbolRendererV2
    from renderer_helpers import count_colour, point_layer, render

    layer = point_layer([(25, 50, 4.0), (75, 50, 8.0)], fields="field=r:double")
    symbol = OrvMarkerSymbolV2([generator('buffer($geometry, "r", 32)')])
    layer.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    img, errors = render([layer])
    assert not errors
    # one map unit a pixel: discs of radius 4 and 8 around their points (antialiased: pixels over half red)
    def covered(x0, x1, y0, y1):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if QColor(img.pixel(x, y)).green() < 128)

    small, large = covered(10, 41, 40, 61), covered(60, 91, 35, 66)
    assert small == pytest.approx(math.pi * 16, rel=0.2) and large == pytest.approx(math.pi * 64, rel=0.1)
    assert covered(0, 100, 0, 100) == small + large
    assert count_colour(img, "#ff0000") > 0
