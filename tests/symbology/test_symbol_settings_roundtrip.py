"""Every setting of every symbol layer type survives each XML route a symbol
takes: the layer's own properties, the symbol's XML and a renderer's XML.
Each layer is given a value other than its own for every setter that has a
getter, and all getters are compared before and after, with the drawing of
the symbol; a setting added later without its XML fails here."""
import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeatureRendererV2, OrvFillSymbolV2,
                        OrvGraduatedSymbolRendererV2, OrvLineSymbolV2, OrvMarkerSymbolV2, OrvRendererCategoryV2,
                        OrvRendererRangeV2, OrvSimpleMarkerSymbolLayerV2, OrvSingleSymbolRendererV2,
                        OrvSymbolLayerV2Registry, OrvSymbolLayerV2Utils, OrvSymbolV2)

import settings_roundtrip as rt

SYMBOLS = {OrvSymbolV2.Marker: OrvMarkerSymbolV2, OrvSymbolV2.Line: OrvLineSymbolV2, OrvSymbolV2.Fill: OrvFillSymbolV2}
LAYER_TYPES = [(kind, name) for kind in SYMBOLS for name in OrvSymbolLayerV2Registry.instance().symbolLayersForType(kind)]


def through_properties(layer):
    back = OrvSymbolLayerV2Registry.instance().createSymbolLayer(layer.layerType(), layer.properties())
    # A sub-symbol is written by the symbol's XML, as the layer's own symbol.
    if layer.subSymbol() is not None:
        back.setSubSymbol(layer.subSymbol().clone())
    return back


def through_symbol_xml(layer):
    doc = QDomDocument()
    symbol = SYMBOLS[layer.type()]([layer.clone()])
    back = OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc))
    return back.takeSymbolLayer(0)


def first_symbol(renderer):
    if isinstance(renderer, OrvSingleSymbolRendererV2):
        return renderer.symbol()
    if isinstance(renderer, OrvCategorizedSymbolRendererV2):
        return renderer.categories()[0].symbol()
    return renderer.ranges()[0].symbol()


def through_renderer_xml(layer):
    doc = QDomDocument()
    renderer = OrvSingleSymbolRendererV2(SYMBOLS[layer.type()]([layer.clone()]))
    back = OrvFeatureRendererV2.load(renderer.save(doc))
    return first_symbol(back).takeSymbolLayer(0)


ROUTES = {"properties": through_properties, "symbol XML": through_symbol_xml, "renderer XML": through_renderer_xml}


def drawing(layer):
    image = SYMBOLS[layer.type()]([layer.clone()]).asImage(QSize(40, 40))
    return bytes(image.constBits().asarray(image.byteCount()))


def varied_layer(kind, name, change):
    layer = OrvSymbolLayerV2Registry.instance().createSymbolLayer(name)
    if change == "every setting":
        assert rt.vary(layer)
    else:
        layer.setOutputUnit(OrvSymbolV2.MapUnit)
    return layer


@pytest.mark.parametrize("route", sorted(ROUTES))
@pytest.mark.parametrize("change", ["every setting", "output unit in map units"])
@pytest.mark.parametrize("kind, name", LAYER_TYPES, ids=[n for _, n in LAYER_TYPES])
def test_symbol_layer_settings_survive_each_route(kind, name, change, route):
    layer = varied_layer(kind, name, change)
    back = ROUTES[route](layer)
    assert type(back) is type(layer)
    # The symbol's XML holds these beside the layer's properties.
    skip = ("isLocked", "renderingPass", "enabled") if route == "properties" else ()
    assert rt.differences(rt.state(layer, skip=skip), rt.state(back, skip=skip)) == {}
    assert drawing(back) == drawing(layer)


@pytest.mark.parametrize("make", [
    lambda s: OrvSingleSymbolRendererV2(s),
    lambda s: OrvCategorizedSymbolRendererV2("v", [OrvRendererCategoryV2(1, s, "one")]),
    lambda s: OrvGraduatedSymbolRendererV2("v", [OrvRendererRangeV2(0, 10, s, "low")]),
], ids=["single", "categorized", "graduated"])
def test_a_markers_scale_method_is_its_own_in_renderer_xml(make):
    # The renderer wrote its own default and gave it to the symbols when read.
    marker = OrvMarkerSymbolV2.createSimple({"name": "circle", "size": "4"})
    marker.setScaleMethod(OrvSymbolV2.ScaleArea)
    doc = QDomDocument()
    renderer = make(marker)
    back = OrvFeatureRendererV2.load(renderer.save(doc))
    symbol = first_symbol(back)
    assert symbol.scaleMethod() == OrvSymbolV2.ScaleArea
    assert symbol.symbolLayer(0).scaleMethod() == OrvSymbolV2.ScaleArea


def test_a_markers_line_angle_is_kept_and_draws_the_same():
    layer = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerV2.Square, 6)
    upright = drawing(layer)
    layer.setLineAngle(30)
    turned = drawing(layer)
    assert turned != upright
    for route in ROUTES.values():
        assert drawing(route(layer)) == turned
