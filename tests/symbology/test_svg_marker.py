"""SVG markers: a picture through the SVG cache with its fill and outline
parameters substituted, sized in every unit with the picture's aspect;
missing and malformed files draw the cache's placeholder; properties, SLD
and copies."""
import base64
import gc
import xml.etree.ElementTree as ET

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvMarkerSymbolV2, OrvSvgMarkerSymbolLayerV2, OrvSymbolLayerV2Registry,
                        OrvSymbolLayerV2Utils, OrvSymbolV2)

from marker_helpers import draw, extent, near, pixels, rgba

SQUARE = """<svg xmlns="http://www.w3.org/2000/svg" width="100" height="{h}" viewBox="0 0 100 {h}">
  <rect x="0" y="0" width="100" height="{h}" fill="param(fill) #00ff00" stroke="none"/>
</svg>"""

FRAMED = """<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <rect x="10" y="10" width="80" height="80" fill="param(fill) #123456" stroke="param(outline) #654321"
        stroke-width="param(outline-width) 1"/>
</svg>"""


@pytest.fixture
def svg_file(tmp_path):
    def write(text, name="m.svg"):
        path = tmp_path / name
        path.write_text(text)
        return str(path)
    return write


def marker(path, size=10, unit=OrvSymbolV2.MM, fill=QColor(0, 0, 255)):
    layer = OrvSvgMarkerSymbolLayerV2(path, size)
    layer.setSizeUnit(unit)
    layer.setFillColor(fill)
    return layer


def test_defaults_keywords_and_colours():
    layer = OrvSvgMarkerSymbolLayerV2()
    assert (layer.path(), layer.size(), layer.angle(), layer.scaleMethod()) == \
        ("/crosses/Star1.svg", 4.0, 0.0, OrvSymbolV2.ScaleDiameter)
    sized = OrvSvgMarkerSymbolLayerV2(size=7)
    assert (sized.path(), sized.size(), sized.angle()) == ("/crosses/Star1.svg", 7.0, 0.0)
    assert layer.layerType() == "SvgMarker"
    # the shipped star's parameter defaults are the new layer's colours
    assert layer.fillColor().getRgb()[:3] == (255, 0, 0) and layer.outlineColor().getRgb()[:3] == (0, 0, 0)
    layer.setFillColor(QColor(1, 2, 3))
    assert layer.fillColor().getRgb()[:3] == (1, 2, 3) and layer.color().getRgb()[:3] == (1, 2, 3)
    layer.setColor(QColor(4, 5, 6))
    assert layer.fillColor().getRgb()[:3] == (4, 5, 6)
    layer.setOutlineColor(QColor(7, 8, 9))
    assert layer.outlineColor().getRgb()[:3] == (7, 8, 9) and layer.fillColor().getRgb()[:3] == (4, 5, 6)


def test_fill_colour_follows_a_python_colour():
    class Mine(OrvSvgMarkerSymbolLayerV2):
        def color(self):
            return QColor(11, 22, 33)

    assert Mine().fillColor().getRgb()[:3] == (11, 22, 33)


# 10 units wide: 4 px a mm, 0.5 map units a pixel; the height follows the picture's aspect
@pytest.mark.parametrize("unit, width_px", [(OrvSymbolV2.MM, 40), (OrvSymbolV2.Pixel, 10), (OrvSymbolV2.MapUnit, 20)])
@pytest.mark.parametrize("aspect", [1.0, 0.5])
def test_picture_fills_its_size_box_in_the_fill_colour(svg_file, unit, width_px, aspect):
    layer = marker(svg_file(SQUARE.format(h=int(100 * aspect))), 10, unit)
    img, bounds = draw(layer)
    w, h, cx, cy = extent(img)
    assert w == pytest.approx(width_px, abs=1) and h == pytest.approx(width_px * aspect, abs=1)
    assert (cx, cy) == (pytest.approx(50, abs=1), pytest.approx(50, abs=1))
    assert near(rgba(img, 50, 50), (0, 0, 255), 2)
    assert not pixels(img, lambda c: c[3] > 0 and near(c, (0, 255, 0), 60))  # the parameter's default is replaced
    assert bounds.width() == pytest.approx(width_px, abs=0.01) and bounds.height() == pytest.approx(width_px * aspect, abs=0.01)


def test_outline_parameters_and_rotation(svg_file):
    layer = marker(svg_file(FRAMED), 20, fill=QColor(255, 255, 0))
    layer.setOutlineColor(QColor(255, 0, 0))
    layer.setOutlineWidth(1)  # 1 mm = 4 px on an 80 px picture
    img, _ = draw(layer, size=120)
    assert near(rgba(img, 60, 60), (255, 255, 0), 2)
    reds = pixels(img, lambda c: near(c, (255, 0, 0), 30) and c[3] > 200)
    assert reds and all(abs(x - 60) >= 28 or abs(y - 60) >= 28 for x, y in reds)
    thick = max(x for x, y in reds if y == 60) - min(x for x, y in reds if y == 60 and x > 60) + 1
    assert thick == pytest.approx(4, abs=1.5)
    tall = marker(svg_file(SQUARE.format(h=50), "tall.svg"), 10)
    tall.setAngle(90)
    w, h, _, _ = extent(draw(tall)[0])
    assert (w, h) == (pytest.approx(20, abs=1), pytest.approx(40, abs=1))


@pytest.mark.parametrize("content", [None, "", "<svg", "not xml at all", "<svg xmlns='http://www.w3.org/2000/svg'><g>",
                                     "\x00\xff\xfe garbage"])
def test_missing_or_malformed_svg_draws_the_placeholder(svg_file, tmp_path, content):
    path = str(tmp_path / "absent.svg") if content is None else svg_file(content, "bad.svg")
    layer = marker(path, 10)
    img, _ = draw(layer)
    ink = extent(img)
    assert ink is not None and ink[0] <= 41 and ink[1] <= 41
    assert pixels(img, lambda c: c[3] > 200 and c[0] > 150 and c[1] < 100)  # the placeholder's red cross


def test_inline_picture_and_named_picture(svg_file):
    data = "base64:" + base64.b64encode(SQUARE.format(h=100).encode()).decode()
    img, _ = draw(marker(data, 5))
    assert extent(img)[0] == pytest.approx(20, abs=1)
    star, _ = draw(OrvSvgMarkerSymbolLayerV2("crosses/Star1.svg", 10))
    assert near(rgba(star, 50, 50), (255, 0, 0), 2)


def test_data_defined_fill_and_size(svg_file):
    layer = marker(svg_file(SQUARE.format(h=100)), 10)
    layer.setDataDefinedProperty("fill", OrvDataDefined(True, True, "'255,0,255,255'"))
    layer.setDataDefinedProperty("size", OrvDataDefined(True, True, "5"))
    img, _ = draw(layer)
    assert extent(img)[0] == pytest.approx(20, abs=1) and near(rgba(img, 50, 50), (255, 0, 255), 2)
    copy = layer.clone()
    layer.removeDataDefinedProperties()
    del layer
    gc.collect()
    assert copy.getDataDefinedProperty("size").expressionString() == "5"


PROPS = [
    {},
    {"name": "crosses/Cross1.svg", "size": "6", "size_unit": "Pixel", "angle": "15", "color": "1,2,3,255",
     "outline_color": "4,5,6,255", "outline_width": "0.7", "outline_width_unit": "MapUnit", "offset": "1,1",
     "offset_unit": "Pixel", "horizontal_anchor_point": "0", "vertical_anchor_point": "2", "scale_method": "area"},
]


@pytest.mark.parametrize("props", PROPS)
def test_properties_round_trip_registry_and_copies(props):
    layer = OrvSvgMarkerSymbolLayerV2.create(props)
    assert type(layer) is OrvSvgMarkerSymbolLayerV2 and sip.ispyowned(layer)
    written = layer.properties()
    assert OrvSvgMarkerSymbolLayerV2.create(written).properties() == written
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("SvgMarker", written)
    assert type(made) is OrvSvgMarkerSymbolLayerV2 and made.properties() == written
    assert OrvSvgMarkerSymbolLayerV2(layer).properties() == written and layer.clone().properties() == written
    if props:
        assert (layer.path(), layer.size(), layer.sizeUnit(), layer.angle()) == ("crosses/Cross1.svg", 6.0, OrvSymbolV2.Pixel, 15.0)
        assert layer.fillColor().getRgb()[:3] == (1, 2, 3) and layer.outlineColor().getRgb()[:3] == (4, 5, 6)
        assert (layer.outlineWidth(), layer.outlineWidthUnit(), layer.scaleMethod()) == (0.7, OrvSymbolV2.MapUnit, OrvSymbolV2.ScaleArea)


def test_malformed_properties_take_defaults():
    layer = OrvSvgMarkerSymbolLayerV2.create({"size": "x", "angle": "nan", "outline_width": "-2", "color": "bogus"})
    assert (layer.size(), layer.angle(), layer.outlineWidth()) == (4.0, 0.0, 0.0)
    assert layer.fillColor().isValid()


def test_sld_written_and_read_back(svg_file):
    path = svg_file(SQUARE.format(h=100))
    layer = marker(path, 6)
    layer.setAngle(20)
    doc = QDomDocument()
    rule = doc.createElement("se:Rule")
    rule.setAttribute("xmlns:se", "http://www.opengis.net/se")
    doc.appendChild(rule)
    OrvMarkerSymbolV2([layer]).toSld(doc, rule, {})
    se, xlink = "{http://www.opengis.net/se}", "{http://www.w3.org/1999/xlink}"
    graphic = ET.fromstring(doc.toString()).find(f"{se}PointSymbolizer/{se}Graphic")
    external = graphic.find(f"{se}ExternalGraphic")
    assert external.find(f"{se}OnlineResource").get(f"{xlink}href") == path
    assert external.find(f"{se}Format").text == "image/svg+xml"
    # without a unit of measure SLD sizes are pixels of 0.28 mm
    assert float(graphic.find(f"{se}Rotation").text) == 20
    assert float(graphic.find(f"{se}Size").text) == pytest.approx(6 / 0.28)
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString(), True)[0]
    back = OrvSvgMarkerSymbolLayerV2.createFromSld(parsed.documentElement().firstChildElement())
    assert type(back) is OrvSvgMarkerSymbolLayerV2 and sip.ispyowned(back)
    assert (back.path(), back.angle(), back.sizeUnit()) == (path, 20.0, OrvSymbolV2.Pixel)
    assert back.size() == pytest.approx(6 / 0.28)
    png = QDomDocument()
    png.setContent("<PointSymbolizer><Graphic><ExternalGraphic><OnlineResource href='a.png'/>"
                   "<Format>image/png</Format></ExternalGraphic></Graphic></PointSymbolizer>")
    assert OrvSvgMarkerSymbolLayerV2.createFromSld(png.documentElement()) is None
