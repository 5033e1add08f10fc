"""SVG and raster image fills: tiles of a known picture measured in pixels,
colour parameters replaced, opacity and placement of raster tiles, files
that cannot be read."""
import pytest
from PyQt5.QtCore import QByteArray, QPointF, Qt
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvFillSymbolV2, OrvRasterFillSymbolLayer, OrvSVGFillSymbolLayer, OrvSymbolLayerV2Registry, OrvSymbolV2

from linefill_helpers import count, draw_fill, rect, rgba

# a 10 x 10 picture: its left half filled with the fill parameter, the right half empty
HALF = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
        b'<rect x="0" y="0" width="5" height="10" fill="param(fill) #00ff00" stroke="none"/></svg>')


@pytest.fixture
def half_svg(tmp_path):
    path = tmp_path / "half.svg"
    path.write_bytes(HALF)
    return str(path)


def svg_layer(source, width_px=20):
    layer = OrvSVGFillSymbolLayer(source, width_px)
    layer.setPatternWidthUnit(OrvSymbolV2.Pixel)
    layer.setSvgFillColor(QColor(255, 0, 0))
    return layer


@pytest.mark.parametrize("from_data", [False, True])
def test_svg_tiles_cover_half_the_polygon(half_svg, from_data):
    layer = svg_layer(QByteArray(HALF) if from_data else half_svg)
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(0, 0, 80, 80))
    # tiles of 20 px anchored at the painter's origin: red in x mod 20 < 10
    assert rgba(img, 5, 5)[:3] == (255, 0, 0) and rgba(img, 25, 45)[:3] == (255, 0, 0)
    assert rgba(img, 15, 5)[3] == 0 and rgba(img, 35, 45)[3] == 0
    assert count(img) == pytest.approx(80 * 80 / 2, rel=0.03)
    assert rgba(img, 85, 5)[3] == 0


def test_svg_accessors_properties_and_sld(half_svg):
    layer = OrvSVGFillSymbolLayer()
    assert layer.svgFilePath() == "" and layer.patternWidth() == 20 and layer.angle() == 0
    layer = OrvSVGFillSymbolLayer(half_svg, width=12.5, rotation=30)
    assert (layer.patternWidth(), layer.angle()) == (12.5, 30)
    layer.setSvgOutlineColor(QColor(1, 2, 3)), layer.setSvgOutlineWidth(0.7)
    layer.setSvgFillColor(QColor(4, 5, 6))
    assert layer.color().getRgb()[:3] == (4, 5, 6)
    with pytest.raises(TypeError):
        layer.setSvgFillColor(None)
    copy = OrvSVGFillSymbolLayer(layer)
    assert copy.properties() == layer.properties()
    back = OrvSVGFillSymbolLayer.create(layer.properties())
    assert type(back) is OrvSVGFillSymbolLayer and back.svgFilePath() == half_svg
    assert back.svgOutlineColor().getRgb()[:3] == (1, 2, 3) and back.svgOutlineWidth() == 0.7
    data = OrvSVGFillSymbolLayer(QByteArray(HALF))
    assert OrvSVGFillSymbolLayer.create(data.properties()).properties() == data.properties()
    doc = QDomDocument()
    root = doc.createElement("se:Rule")
    doc.appendChild(root)
    layer.toSld(doc, root, {})
    assert half_svg in doc.toString()
    sld = OrvSVGFillSymbolLayer.createFromSld(root.firstChildElement())
    assert type(sld) is OrvSVGFillSymbolLayer and sld.svgFilePath() == half_svg and sld.angle() == 30
    assert type(OrvSymbolLayerV2Registry.instance().createSymbolLayer("SVGFill")) is OrvSVGFillSymbolLayer


def test_missing_or_broken_svg_draws_the_missing_picture_sign(tmp_path):
    bad = tmp_path / "bad.svg"
    bad.write_bytes(b"<svg><rect")
    # no picture named: nothing to tile
    assert count(draw_fill(OrvFillSymbolV2([svg_layer("")]), rect(0, 0, 50, 50))) == 0
    # a picture that cannot be read is tiled as the missing-picture sign, over the whole polygon
    for source in (str(tmp_path / "missing.svg"), str(bad)):
        img = draw_fill(OrvFillSymbolV2([svg_layer(source)]), rect(0, 0, 50, 50))
        assert count(img) == 50 * 50 and count(img, lambda c: c[:3] == (200, 200, 200)) > 1000
    # a tile width of a billion pixels is refused rather than allocated
    assert count(draw_fill(OrvFillSymbolV2([svg_layer(str(bad), 1e9)]), rect(0, 0, 50, 50))) == 0


@pytest.fixture
def checker(tmp_path):
    # 8 x 8: a 4 x 4 blue square at the top left, the rest transparent
    img = QImage(8, 8, QImage.Format_ARGB32)
    img.fill(0)
    for y in range(4):
        for x in range(4):
            img.setPixelColor(x, y, QColor(0, 0, 255))
    path = str(tmp_path / "tile.png")
    assert img.save(path)
    return path


def test_raster_tiles_in_feature_and_viewport_modes(checker):
    layer = OrvRasterFillSymbolLayer(checker)
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(3, 3, 43, 43))
    # tiles start at the polygon's corner (3, 3)
    assert rgba(img, 3, 3)[:3] == (0, 0, 255) and rgba(img, 6, 6)[:3] == (0, 0, 255)
    assert rgba(img, 7, 3)[3] == 0 and rgba(img, 11, 11)[:3] == (0, 0, 255)
    assert count(img) == pytest.approx(40 * 40 / 4, rel=0.05)
    layer.setCoordinateMode(OrvRasterFillSymbolLayer.Viewport)
    img = draw_fill(sym, rect(3, 3, 43, 43))
    assert rgba(img, 3, 3)[:3] == (0, 0, 255) and rgba(img, 4, 4)[3] == 0  # tiles start at (0, 0)
    layer.setWidth(16)  # tiles scaled to 16 px
    img = draw_fill(sym, rect(0, 0, 40, 40))
    assert rgba(img, 5, 5)[:3] == (0, 0, 255) and rgba(img, 11, 11)[3] == 0 and rgba(img, 21, 21)[:3] == (0, 0, 255)


def test_raster_opacity_and_offset(checker):
    layer = OrvRasterFillSymbolLayer(checker)
    layer.setAlpha(0.5)
    layer.setOffset(QPointF(1, 0))  # 4 px at 4 px/mm
    img = draw_fill(OrvFillSymbolV2([layer]), rect(0, 0, 40, 40))
    assert rgba(img, 4, 0)[3] == pytest.approx(128, abs=2) and rgba(img, 0, 0)[3] == 0


def test_raster_accessors_and_bad_files(tmp_path, checker):
    layer = OrvRasterFillSymbolLayer()
    assert layer.imageFilePath() == "" and layer.coordinateMode() == OrvRasterFillSymbolLayer.Feature
    assert layer.subSymbol() is None and not layer.setSubSymbol(OrvFillSymbolV2())
    layer.setImageFilePath(checker), layer.setAlpha(0.25), layer.setWidth(3), layer.setWidthUnit(OrvSymbolV2.MM)
    back = OrvRasterFillSymbolLayer.create(layer.properties())
    assert type(back) is OrvRasterFillSymbolLayer and back.properties() == layer.properties()
    assert OrvRasterFillSymbolLayer(layer).imageFilePath() == checker
    not_image = tmp_path / "x.png"
    not_image.write_bytes(b"not an image")
    for path in ("", str(tmp_path / "missing.png"), str(not_image)):
        img = draw_fill(OrvFillSymbolV2([OrvRasterFillSymbolLayer(path)]), rect(0, 0, 50, 50))
        assert count(img) == 0
    assert type(OrvSymbolLayerV2Registry.instance().createSymbolLayer("RasterFill")) is OrvRasterFillSymbolLayer
