"""2.5D renderer: roofs moved up by the height, walls between footprint and
roof and a shadow around the footprint, drawn where hand computation puts
them (one map unit is one pixel, y upwards); settings, copies and XML."""
import gc
import warnings

import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (Orv25DRenderer, OrvFeature, OrvFeatureRendererV2, OrvFillSymbolV2, OrvGeometry,
                        OrvRenderContext, OrvRendererV2AbstractMetadata, OrvRendererV2Registry,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)

from polygon_helpers import fill, polygon_layer, square
from renderer_helpers import colour_at, render

ROOF, WALL, SHADOW, WHITE = "#ff0000", "#00ff00", "#0000ff", "#ffffff"


def block(height="10", angle="90", shading=False, shadow=True):
    r = Orv25DRenderer()
    r.setRoofColor(QColor(ROOF))
    r.setWallColor(QColor(WALL))
    r.setShadowColor(QColor(SHADOW))
    r.setWallShadingEnabled(shading)
    r.setShadowEnabled(shadow)
    r.setShadowSpread(1.0)  # 1 mm: about 3.8 pixels at 96 dpi
    # Height and angle are read from the renderer's XML.
    doc = QDomDocument()  # the element refers to its document: keep it
    element = r.save(doc)
    element.setAttribute("height", height)
    element.setAttribute("angle", angle)
    return Orv25DRenderer.create(element)


def draw(renderer, h=10.0):
    layer = polygon_layer([(square(40, 40, 60, 60), "a", h)])
    layer.setRendererV2(renderer)
    img, errors = render([layer])
    assert errors == []
    return img


def test_block_seen_from_the_south():
    img = draw(block())
    # Footprint rows 40..60 (screen), roof moved up 10 rows: 30..50; the front wall fills rows 50..60.
    assert colour_at(img, 50, 35) == ROOF and colour_at(img, 50, 45) == ROOF
    assert colour_at(img, 50, 55) == WALL and colour_at(img, 42, 58) == WALL
    assert colour_at(img, 50, 25) == WHITE
    # A shadow band of the spread around the footprint only.
    assert colour_at(img, 37, 55) == SHADOW and colour_at(img, 50, 62) == SHADOW
    assert colour_at(img, 34, 55) == WHITE and colour_at(img, 50, 66) == WHITE
    assert colour_at(img, 37, 33) == WHITE


def test_height_from_a_field_and_angle_to_the_east():
    img = draw(block(height="h"), h=20.0)
    assert colour_at(img, 50, 25) == ROOF and colour_at(img, 50, 45) == WALL
    img = draw(block(angle="0", shadow=False))
    # Roof moved 10 columns east: columns 50..70; the west wall fills columns 40..50.
    assert colour_at(img, 65, 50) == ROOF and colour_at(img, 45, 50) == WALL
    assert colour_at(img, 37, 50) == WHITE


def test_wall_shading_darkens_the_walls():
    img = draw(block(shading=True, shadow=False))
    c = QColor(img.pixel(50, 55))
    assert c.name() != WALL and c.green() > 60 and c.red() < 30 and c.blue() < 30
    assert colour_at(img, 50, 40) == ROOF


def test_settings_copies_and_xml_round_trip():
    r = Orv25DRenderer()
    r.setRoofColor(QColor("#112233"))
    roof = r.roofColor()
    roof.setRed(255)
    assert r.roofColor().name() == "#112233"
    r.setWallColor(QColor("#445566"))
    r.setShadowColor(QColor("#778899"))
    r.setShadowEnabled(False)
    r.setWallShadingEnabled(False)
    r.setShadowSpread(2.5)
    with pytest.raises(TypeError):
        r.setRoofColor("not a colour at all")
    doc = QDomDocument()  # the element refers to its document: keep it
    loaded = OrvFeatureRendererV2.load(r.save(doc))
    assert type(loaded) is Orv25DRenderer
    assert (loaded.roofColor().name(), loaded.wallColor().name(), loaded.shadowColor().name()) == \
        ("#112233", "#445566", "#778899")
    assert (loaded.shadowEnabled(), loaded.wallShadingEnabled(), loaded.shadowSpread()) == (False, False, 2.5)
    copy = r.clone()
    assert type(copy) is Orv25DRenderer and copy.shadowSpread() == 2.5
    assert type(Orv25DRenderer.convertFromRenderer(None)) is Orv25DRenderer
    assert Orv25DRenderer.convertFromRenderer(r).wallColor().name() == "#445566"
    converted = Orv25DRenderer.convertFromRenderer(OrvSingleSymbolRendererV2(fill("#ff0000")))
    assert type(converted) is Orv25DRenderer
    assert "25dRenderer" in OrvRendererV2Registry.instance().renderersList(OrvRendererV2AbstractMetadata.PolygonLayer)
    doc = QDomDocument()
    assert doc.setContent('<renderer-v2 type="25dRenderer" roof_color="bad" shadow_spread="x"><symbol/></renderer-v2>')
    hostile = OrvFeatureRendererV2.load(doc.documentElement())
    assert type(hostile) is Orv25DRenderer and hostile.shadowSpread() == 4.0


def test_symbol_lookups_take_a_render_context():
    r = Orv25DRenderer()
    f = OrvFeature()
    f.setGeometry(OrvGeometry.fromWkt(square(0, 0, 1, 1)))
    ctx = OrvRenderContext()
    symbol = r.symbolForFeature(f, ctx)
    assert isinstance(symbol, OrvFillSymbolV2)
    assert [type(s) for s in r.symbols(ctx)] == [OrvFillSymbolV2]
    with pytest.raises(TypeError):
        r.symbolForFeature(f)
    with pytest.raises(TypeError):
        r.symbols()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert isinstance(OrvFeatureRendererV2.symbolForFeature(r, f), OrvFillSymbolV2)
        assert len(OrvFeatureRendererV2.symbols(r)) == 1
    assert len(r.clone().legendSymbolItemsV2()) == 1
    with pytest.raises(TypeError):
        r.startRender(ctx, OrvVectorLayer("Polygon", "x", "memory"))


class Lookup(Orv25DRenderer):
    def __init__(self, log):
        super().__init__()
        self.log = log

    def symbols(self, context):
        self.log.append("symbols")
        return Orv25DRenderer.symbols(self, context)

    def symbols2(self, context):
        self.log.append("symbols2")
        return []


def test_python_subclass_symbols_under_the_plain_name():
    log = []
    r = Lookup(log)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        # The deprecated form asks the render-context form natively.
        assert len(OrvFeatureRendererV2.symbols(r)) == 1
    assert log == ["symbols"]
    del r
    gc.collect()
