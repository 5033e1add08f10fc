"""Inverted polygon renderer: the embedded renderer's symbols fill the map
outside the polygons (one map unit is one pixel, y upwards), per symbol,
with or without merging; legend and XML through the embedded renderer."""
import gc
import warnings

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeatureRendererV2, OrvHeatmapRenderer,
                        OrvInvertedPolygonRenderer, OrvRenderContext, OrvRendererCategoryV2,
                        OrvRendererV2AbstractMetadata, OrvRendererV2Registry, OrvSingleSymbolRendererV2,
                        OrvVectorLayer)

from polygon_helpers import fill, polygon_layer, square
from renderer_helpers import colour_at, count_colour, render

WHITE, RED, BLUE = "#ffffff", "#ff0000", "#0000ff"


def at(img, x, y):
    """Colour at map position (x, y)."""
    return colour_at(img, x, 99 - y)


@pytest.mark.parametrize("preprocessing", [False, True])
def test_fills_everything_outside_the_polygons(preprocessing):
    layer = polygon_layer([(square(30, 30, 70, 70), "a", 1.0)])
    r = OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill(RED)))
    r.setPreprocessingEnabled(preprocessing)
    layer.setRendererV2(r)
    img, errors = render([layer])
    assert errors == []
    assert at(img, 50, 50) == WHITE
    assert at(img, 5, 5) == RED and at(img, 95, 95) == RED and at(img, 0, 99) == RED
    assert abs(count_colour(img, RED) - (10000 - 40 * 40)) <= 2 * 4 * 40


@pytest.mark.parametrize("preprocessing", [False, True])
def test_overlapping_polygons_leave_one_hole(preprocessing):
    layer = polygon_layer([(square(20, 20, 60, 60), "a", 1.0), (square(40, 40, 80, 80), "b", 1.0),
                           # A self-crossing bow tie still cuts its hole.
                           ("Polygon((0 80, 15 95, 15 80, 0 95, 0 80))", "c", 1.0)])
    r = OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill(RED)))
    r.setPreprocessingEnabled(preprocessing)
    layer.setRendererV2(r)
    img, _ = render([layer])
    for x, y in [(30, 30), (50, 50), (70, 70)]:
        assert at(img, x, y) == WHITE, (x, y)
    assert at(img, 25, 75) == RED and at(img, 75, 25) == RED
    assert at(img, 3, 87) == WHITE


def test_each_symbol_fills_outside_its_own_polygons():
    layer = polygon_layer([(square(10, 10, 40, 40), "a", 1.0), (square(60, 60, 90, 90), "b", 1.0)])
    cats = [OrvRendererCategoryV2("a", fill(RED), "A"), OrvRendererCategoryV2("b", fill(BLUE), "B")]
    r = OrvInvertedPolygonRenderer(OrvCategorizedSymbolRendererV2("cls", cats))
    layer.setRendererV2(r)
    img, _ = render([layer])
    assert at(img, 25, 25) == BLUE  # a's polygon lies outside b's
    assert at(img, 75, 75) == RED
    assert at(img, 50, 5) in (RED, BLUE)
    items = r.legendSymbolItemsV2()
    assert [i.label() for i in items] == ["A", "B"]


def test_symbol_levels_do_not_bypass_the_inversion():
    layer = polygon_layer([(square(30, 30, 70, 70), "a", 1.0)])
    r = OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill(RED)))
    r.setUsingSymbolLevels(True)
    assert not r.capabilities() & OrvFeatureRendererV2.SymbolLevels
    layer.setRendererV2(r)
    img, _ = render([layer])
    assert at(img, 50, 50) == WHITE and at(img, 5, 5) == RED


def test_nothing_in_view_fills_the_whole_map():
    layer = polygon_layer([(square(500, 500, 600, 600), "a", 1.0)])
    layer.setRendererV2(OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill(RED))))
    img, _ = render([layer])
    assert count_colour(img, RED) == 10000
    # Without an embedded renderer nothing is drawn, and nothing fails.
    layer.setRendererV2(OrvInvertedPolygonRenderer())
    img, errors = render([layer])
    assert errors == [] and count_colour(img, WHITE) == 10000


def test_embedded_renderer_ownership_and_legend_symbol():
    inner = OrvSingleSymbolRendererV2(fill(RED))
    r = OrvInvertedPolygonRenderer(inner)
    del inner
    gc.collect()
    assert type(r.embeddedRenderer()) is OrvSingleSymbolRendererV2
    assert r.embeddedRenderer().symbol().color().name() == RED
    symbol = fill(BLUE)
    r.setLegendSymbolItem("0", symbol)
    del symbol
    gc.collect()
    assert r.embeddedRenderer().symbol().color().name() == BLUE
    r.setEmbeddedRenderer(None)
    assert r.embeddedRenderer() is None
    assert OrvInvertedPolygonRenderer(None).embeddedRenderer() is None
    with pytest.raises(TypeError):
        OrvInvertedPolygonRenderer(fill(RED))
    with pytest.raises(TypeError):
        r.startRender(OrvRenderContext(), OrvVectorLayer("Polygon", "x", "memory"))


def test_xml_round_trip_and_conversion():
    r = OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(fill(RED)))
    r.setPreprocessingEnabled(True)
    doc = QDomDocument()
    element = r.save(doc)
    loaded = OrvFeatureRendererV2.load(element)
    assert type(loaded) is OrvInvertedPolygonRenderer
    assert loaded.preprocessingEnabled()
    assert loaded.embeddedRenderer().symbol().color().name() == RED
    copy = r.clone()
    assert type(copy) is OrvInvertedPolygonRenderer and copy.preprocessingEnabled()
    assert copy.dump().startswith("INVERTED")
    converted = OrvInvertedPolygonRenderer.convertFromRenderer(OrvSingleSymbolRendererV2(fill(BLUE)))
    assert converted.embeddedRenderer().symbol().color().name() == BLUE
    assert OrvInvertedPolygonRenderer.convertFromRenderer(None) is None
    assert OrvInvertedPolygonRenderer.convertFromRenderer(OrvHeatmapRenderer()) is None
    assert "invertedPolygonRenderer" in OrvRendererV2Registry.instance().renderersList(
        OrvRendererV2AbstractMetadata.PolygonLayer)
    # The default SLD writer: the renderer writes none of its own.
    element = doc.createElement("x")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        OrvFeatureRendererV2.toSld(r, doc, element)
    assert element.firstChild().toComment().data() == "FeatureRendererV2 invertedPolygonRenderer not implemented yet"


@pytest.mark.parametrize("xml, embedded", [
    ('<renderer-v2 type="invertedPolygonRenderer" preprocessing="1"/>', False),
    ('<renderer-v2 type="invertedPolygonRenderer"><renderer-v2 type="nothing"/></renderer-v2>', None),
    ('<renderer-v2 type="invertedPolygonRenderer"><renderer-v2 type="singleSymbol"/></renderer-v2>', None),
])
def test_hostile_xml(xml, embedded):
    doc = QDomDocument()
    assert doc.setContent(xml)
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    if embedded is None:
        assert loaded is None
    else:
        assert type(loaded) is OrvInvertedPolygonRenderer and loaded.embeddedRenderer() is None


class Spy(OrvInvertedPolygonRenderer):
    def __init__(self, inner, log):
        super().__init__(inner)
        self.log = log

    def symbolsForFeature(self, feature, context):
        self.log.append(feature.id())
        return OrvInvertedPolygonRenderer.symbolsForFeature(self, feature, context)

    def clone(self):
        return Spy(self.embeddedRenderer().clone(), self.log)


def test_python_subclass_reached_under_the_plain_name():
    log = []
    r = Spy(OrvSingleSymbolRendererV2(fill(RED)), log)
    layer = polygon_layer([(square(30, 30, 70, 70), "a", 1.0)])
    layer.setRendererV2(r)
    img, _ = render([layer])
    assert len(log) == 1
    assert at(img, 50, 50) == WHITE and at(img, 5, 5) == RED
    assert type(r.clone()) is Spy
    assert type(OrvInvertedPolygonRenderer.clone(r)) is OrvInvertedPolygonRenderer
