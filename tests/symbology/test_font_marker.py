"""Font markers: one glyph of a font centred on the point, sized as the
font's em in every unit, turned, outlined; properties, SLD, copies and
hostile input (unknown fonts, characters XML cannot hold)."""
import gc
import warnings
import xml.etree.ElementTree as ET

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QCoreApplication, QPointF, Qt
from PyQt5.QtGui import QColor, QFont, QFontMetricsF
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvFontMarkerSymbolLayerV2, OrvMarkerSymbolV2, OrvSymbolLayerV2Registry,
                        OrvSymbolLayerV2Utils, OrvSymbolV2)

from marker_helpers import draw, extent, near, rgba

FAMILY = "DejaVu Sans"


@pytest.fixture(autouse=True)
def gui_app():
    """Glyphs need a GUI application."""
    app = QCoreApplication.instance() or QApplication([])
    if not isinstance(app, QApplication):
        pytest.skip("a non-GUI application object already exists")
    return app


def ink_box(char, em_px):
    """The glyph's ink box at an em of em_px pixels, by Qt's font metrics."""
    font = QFont(FAMILY)
    font.setPixelSize(1000)
    r = QFontMetricsF(font).tightBoundingRect(char)
    return r.width() * em_px / 1000, r.height() * em_px / 1000


def glyph(char="H", size=10, unit=OrvSymbolV2.MM, color=QColor(0, 0, 255)):
    layer = OrvFontMarkerSymbolLayerV2(FAMILY, char, size, color)
    layer.setSizeUnit(unit)
    return layer


def test_defaults_and_keywords():
    layer = OrvFontMarkerSymbolLayerV2()
    assert (layer.fontFamily(), layer.character(), layer.size(), layer.color().getRgb(), layer.angle()) == \
        ("Dingbats", "A", 4.2333333333333325, (0, 0, 0, 255), 0.0)
    x = OrvFontMarkerSymbolLayerV2(chr="x")
    assert (x.fontFamily(), x.character(), x.size(), x.angle()) == ("Dingbats", "x", 4.2333333333333325, 0.0)
    assert layer.layerType() == "FontMarker"
    assert not layer.fillColor().isValid()
    layer.setFillColor(QColor(1, 2, 3))
    assert not layer.fillColor().isValid()
    layer.setOutlineColor(QColor(4, 5, 6))
    assert layer.outlineColor().getRgb()[:3] == (4, 5, 6)
    layer.setFontFamily("Other")
    assert (layer.fontFamily(), layer.character(), layer.size()) == ("Other", "A", 4.2333333333333325)


# the em is 10 units: 4 px a mm, 0.5 map units a pixel
@pytest.mark.parametrize("unit, em_px", [(OrvSymbolV2.MM, 40), (OrvSymbolV2.Pixel, 10), (OrvSymbolV2.MapUnit, 20)])
@pytest.mark.parametrize("char", ["H", "W", "o"])
def test_glyph_sized_from_size_unit_and_dpi(unit, em_px, char):
    img, bounds = draw(glyph(char, 10, unit))
    w, h, cx, cy = extent(img)
    want_w, want_h = ink_box(char, em_px)
    assert w == pytest.approx(want_w, abs=1.5) and h == pytest.approx(want_h, abs=1.5)
    assert w <= em_px + 1 and h <= em_px + 1  # nothing outside the size box
    assert (cx, cy) == (pytest.approx(50, abs=1), pytest.approx(50, abs=1))
    assert bounds.width() == pytest.approx(want_w, abs=1) and bounds.height() == pytest.approx(want_h, abs=1)


def test_fill_outline_rotation_and_offset():
    layer = glyph("H", 10)
    img, _ = draw(layer)
    # the bar of the H, in the middle of the glyph, is painted in the colour
    assert near(rgba(img, 50, 50), (0, 0, 255), 2)
    w, h, _, _ = extent(img)
    layer.setAngle(90)
    tw, th, _, _ = extent(draw(layer)[0])
    assert (tw, th) == (pytest.approx(h, abs=1), pytest.approx(w, abs=1))
    layer.setAngle(0)
    layer.setOffset(QPointF(2, -1))  # 8 px right, 4 px up
    _, _, cx, cy = extent(draw(layer)[0])
    assert (cx, cy) == (pytest.approx(58, abs=1), pytest.approx(46, abs=1))

    outlined = glyph("H", 10)
    outlined.setOutlineColor(QColor(255, 0, 0))
    outlined.setOutlineWidth(1)  # 4 px, half outside
    img, bounds = draw(outlined)
    ow, oh, _, _ = extent(img)
    assert ow == pytest.approx(w + 4, abs=1.5) and oh == pytest.approx(h + 4, abs=1.5)
    reds = extent(img, lambda c: near(c, (255, 0, 0), 2))
    assert reds is not None and bounds.width() >= ow - 1


def test_symbol_opacity():
    layer = glyph("H", 10)
    symbol = OrvMarkerSymbolV2([layer])
    symbol.setAlpha(0.5)
    img, _ = draw(symbol)
    assert rgba(img, 50, 50)[3] == pytest.approx(128, abs=2)


@pytest.mark.parametrize("family", ["No Such Font Family 123", "", "\u2603" * 300])
def test_unknown_font_falls_back_and_stays_in_its_box(family):
    layer = OrvFontMarkerSymbolLayerV2(family, "H", 10, QColor(0, 0, 255))
    img, _ = draw(layer)
    ink = extent(img)
    assert ink is not None and ink[0] <= 41 and ink[1] <= 41


def test_null_character_draws_nothing():
    layer = glyph("\x00")
    img, bounds = draw(layer)
    assert extent(img) is None and bounds.isNull()


PROPS = [
    {},
    {"font": FAMILY, "chr": "Q", "size": "7.5", "size_unit": "Pixel", "color": "10,20,30,255",
     "outline_color": "200,100,0,128", "outline_width": "0.4", "outline_width_unit": "MapUnit", "joinstyle": "round",
     "angle": "33", "offset": "1,-2", "offset_unit": "Pixel", "horizontal_anchor_point": "2", "vertical_anchor_point": "0"},
    {"chr": "\u00e9", "size_map_unit_scale": "0,0,0,0,0,0"},
]


@pytest.mark.parametrize("props", PROPS)
def test_properties_round_trip_registry_and_copies(props):
    layer = OrvFontMarkerSymbolLayerV2.create(props)
    assert type(layer) is OrvFontMarkerSymbolLayerV2 and sip.ispyowned(layer)
    written = layer.properties()
    assert OrvFontMarkerSymbolLayerV2.create(written).properties() == written
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("FontMarker", written)
    assert type(made) is OrvFontMarkerSymbolLayerV2 and made.properties() == written
    assert OrvFontMarkerSymbolLayerV2(layer).properties() == written and layer.clone().properties() == written
    if "chr" in props:
        assert layer.character() == props["chr"]


def test_second_table_row_reads_every_setting():
    layer = OrvFontMarkerSymbolLayerV2.create(PROPS[1])
    assert (layer.fontFamily(), layer.character(), layer.size(), layer.sizeUnit(), layer.angle()) == \
        (FAMILY, "Q", 7.5, OrvSymbolV2.Pixel, 33.0)
    assert layer.color().getRgb() == (10, 20, 30, 255) and layer.outlineColor().getRgb() == (200, 100, 0, 128)
    assert (layer.outlineWidth(), layer.outlineWidthUnit(), layer.penJoinStyle()) == (0.4, OrvSymbolV2.MapUnit, Qt.RoundJoin)
    assert (layer.horizontalAnchorPoint(), layer.verticalAnchorPoint()) == (2, 0)


@pytest.mark.parametrize("props, expected", [
    ({"size": "huge", "chr": ""}, (4.2333333333333325, "A")),
    ({"size": "-1", "chr": "0x41"}, (0.0, "A")),
    ({"size": "inf", "chr": "0xZZ"}, (4.2333333333333325, "0")),
])
def test_malformed_properties(props, expected):
    layer = OrvFontMarkerSymbolLayerV2.create(props)
    assert (layer.size(), layer.character()) == expected


@pytest.mark.parametrize("char", ["\x01", "\x1f", "<", "&", "\""])
def test_characters_survive_the_symbol_xml(char):
    symbol = OrvMarkerSymbolV2([glyph(char)])
    doc = QDomDocument()
    text = OrvSymbolLayerV2Utils.symbolProperties(symbol)
    ET.fromstring(text)  # well-formed XML whatever the character
    back = OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc))
    assert back.symbolLayer(0).character() == char


def test_copies_have_their_own_data_defined_properties():
    layer = glyph()
    layer.setDataDefinedProperty("size", OrvDataDefined(True, True, "5"))
    copy = OrvFontMarkerSymbolLayerV2(layer)
    layer.setDataDefinedProperty("size", OrvDataDefined(True, True, "9"))
    del layer
    gc.collect()
    assert copy.getDataDefinedProperty("size").expressionString() == "5"
    w, h, _, _ = extent(draw(copy)[0])
    want_w, want_h = ink_box("H", 20)  # 5 mm
    assert h == pytest.approx(want_h, abs=1.5)


def test_sld_written_and_read_back():
    layer = glyph("#", 6, color=QColor(200, 10, 10))
    layer.setAngle(30)
    layer.setOutlineColor(QColor(0, 0, 0))
    layer.setOutlineWidth(0.5)
    doc = QDomDocument()
    rule = doc.createElement("se:Rule")
    rule.setAttribute("xmlns:se", "http://www.opengis.net/se")
    doc.appendChild(rule)
    OrvMarkerSymbolV2([layer]).toSld(doc, rule, {})
    se = "{http://www.opengis.net/se}"
    graphic = ET.fromstring(doc.toString()).find(f"{se}PointSymbolizer/{se}Graphic")
    assert graphic.find(f"{se}Mark/{se}WellKnownName").text == "ttf://%s#0x23" % FAMILY
    assert float(graphic.find(f"{se}Rotation").text) == 30
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString(), True)[0]
    back = OrvFontMarkerSymbolLayerV2.createFromSld(parsed.documentElement().firstChildElement())
    assert type(back) is OrvFontMarkerSymbolLayerV2 and sip.ispyowned(back)
    assert (back.fontFamily(), back.character(), back.angle()) == (FAMILY, "#", 30.0)
    assert back.color().getRgb()[:3] == (200, 10, 10)
    # without a unit of measure SLD sizes are pixels of 0.28 mm
    assert back.outlineWidth() == pytest.approx(0.5 / 0.28) and back.size() == pytest.approx(6 / 0.28)
    assert back.sizeUnit() == OrvSymbolV2.Pixel
    plain = QDomDocument()
    plain.setContent("<PointSymbolizer><Graphic><Mark><WellKnownName>circle</WellKnownName></Mark></Graphic></PointSymbolizer>")
    assert OrvFontMarkerSymbolLayerV2.createFromSld(plain.documentElement()) is None


def test_deprecated_prepare_expressions_warns():
    class Mine(OrvFontMarkerSymbolLayerV2):
        pass

    mine = Mine()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mine.prepareExpressions(None)
    assert any(issubclass(w.category, DeprecationWarning) for w in caught)
    # A copy keeps the Python class (the map draws copies).
    assert mine.layerType() == "FontMarker" and type(mine.clone()) is Mine


def test_without_a_gui_application_nothing_is_drawn(run_py):
    out = run_py("""
        import json
        from PyQt5.QtCore import QPointF
        from PyQt5.QtGui import QColor, QImage, QPainter
        from orvo._core import OrvFontMarkerSymbolLayerV2, OrvMarkerSymbolV2, OrvRenderContext
        img = QImage(50, 50, QImage.Format_ARGB32_Premultiplied)
        img.fill(0)
        p = QPainter(img)
        ctx = OrvRenderContext()
        ctx.setPainter(p)
        ctx.setScaleFactor(4)
        symbol = OrvMarkerSymbolV2([OrvFontMarkerSymbolLayerV2("DejaVu Sans", "H", 5, QColor(0, 0, 255))])
        symbol.startRender(ctx)
        symbol.renderPoint(QPointF(25, 25), None, ctx)
        symbol.stopRender(ctx)
        p.end()
        print(json.dumps(sum(1 for y in range(50) for x in range(50) if img.pixel(x, y) >> 24)))
    """)
    assert out == 0
