"""Symbol maps in XML, colours as MIME data, previews, images, render units
and screen geometry of the symbol layer utilities."""
import gc

import pytest
from PyQt5.QtCore import QCoreApplication, QMimeData, QPointF, QRect, QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
from shapely.geometry import Point, Polygon

from orvo._core import (
    OrvMapUnitScale,
    OrvMarkerSymbolV2,
    OrvSimpleMarkerSymbolLayerV2,
    OrvSymbolLayerV2Utils as U,
    OrvSymbolV2,
    OrvVectorGradientColorRampV2,
)


@pytest.fixture(scope="module", autouse=True)
def app():
    return QCoreApplication.instance() or QApplication([])


def red_circle(size_mm):
    m = OrvMarkerSymbolV2([OrvSimpleMarkerSymbolLayerV2("circle", QColor("#ff0000"), QColor("#ff0000"), size_mm)])
    return m


def test_symbol_maps_round_trip_and_clear_keeps_symbols():
    doc = QDomDocument()
    symbols = {"a": red_circle(3), "b": red_circle(5)}
    el = U.saveSymbols(symbols, "symbols", doc)
    assert el.tagName() == "symbols"
    loaded = U.loadSymbols(el)
    assert sorted(loaded) == ["a", "b"]
    assert isinstance(loaded["a"], OrvMarkerSymbolV2)
    assert loaded["b"].size() == pytest.approx(5)
    assert U.loadSymbols(el) is not loaded
    # Clearing a map deletes no symbol Python holds: the dict and its symbols stay.
    U.clearSymbolMap(loaded)
    assert sorted(loaded) == ["a", "b"]
    assert loaded["a"].size() == pytest.approx(3)
    assert U.clearSymbolMap({}) is None
    with pytest.raises(TypeError):
        U.clearSymbolMap(None)
    with pytest.raises(TypeError):
        U.saveSymbols({"a": 1}, "symbols", doc)
    del loaded
    gc.collect()


def test_colours_through_mime_data():
    data = U.colorListToMimeData([(QColor("#ff0000"), "red"), (QColor(0, 255, 0, 100), "green")])
    assert isinstance(data, QMimeData)
    back = U.colorListFromMimeData(data)
    assert [(c.name(), c.alpha(), n) for c, n in back] == [("#ff0000", 255, "red"), ("#00ff00", 100, "green")]
    assert data.hasText()
    assert U.colorListFromMimeData(U.colorListToMimeData([(QColor("blue"), "b")], allFormats=False))[0][1] == "b"
    colour, has_alpha = U.colorFromMimeData(U.colorToMimeData(QColor(1, 2, 3, 100)))
    assert (colour.red(), colour.green(), colour.blue(), colour.alpha(), has_alpha) == (1, 2, 3, 100, True)
    text = QMimeData()
    text.setText("#336699")
    assert U.colorFromMimeData(text)[0].name() == "#336699"
    assert U.colorFromMimeData(None)[0].isValid() is False
    assert U.colorListFromMimeData(None) == []
    with pytest.raises(TypeError):
        U.colorListToMimeData([(QColor("red"), "r"), QColor("blue")])


def count(image, predicate):
    return sum(1 for y in range(image.height()) for x in range(image.width()) if predicate(image.pixelColor(x, y)))


def test_symbol_preview_has_size_from_millimetres():
    # 4 mm at 96 dpi is 15.1 px: a red disc of about pi * 7.56^2 px in a 40 px square.
    image = U.symbolPreviewPixmap(red_circle(4), QSize(40, 40)).toImage()
    red = count(image, lambda c: c.red() > 200 and c.green() < 60 and c.alpha() > 200)
    expected = 3.14159 * (4 * 96 / 25.4 / 2) ** 2
    assert abs(red - expected) < 0.25 * expected
    assert image.pixelColor(20, 20).name() == "#ff0000"
    assert image.pixelColor(1, 1).alpha() == 0
    assert U.symbolPreviewPixmap(None, QSize(10, 10)).size() == QSize(10, 10)
    assert not U.symbolPreviewIcon(red_circle(2), QSize(16, 16)).isNull()
    icon = U.symbolLayerPreviewIcon(OrvSimpleMarkerSymbolLayerV2("square", QColor("blue")), OrvSymbolV2.MM, QSize(16, 16))
    assert not icon.isNull()
    picture = U.symbolLayerPreviewPicture(OrvSimpleMarkerSymbolLayerV2(), OrvSymbolV2.MM, QSize(16, 16),
                                          scale=OrvMapUnitScale())
    assert picture.size() > 0


def test_ramp_preview_goes_from_first_to_last_colour():
    ramp = OrvVectorGradientColorRampV2(QColor("#ff0000"), QColor("#0000ff"))
    image = U.colorRampPreviewPixmap(ramp, QSize(50, 8)).toImage()
    assert image.pixelColor(0, 4).name() == "#ff0000"
    assert image.pixelColor(49, 4).name() == "#0000ff"
    assert not U.colorRampPreviewIcon(ramp, QSize(50, 8)).isNull()
    assert U.colorRampPreviewPixmap(None, QSize(5, 5)).size() == QSize(5, 5)


def test_images_opacity_blur_and_stipple():
    image = QImage(20, 20, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    image.setPixelColor(10, 10, QColor(255, 255, 255, 255))
    U.blurImageInPlace(image, QRect(0, 0, 20, 20), 2, False)
    assert 0 < image.pixelColor(10, 10).alpha() < 255
    assert image.pixelColor(11, 10).alpha() > 0
    assert image.pixelColor(0, 0).alpha() == 0
    with pytest.raises(TypeError):
        U.blurImageInPlace(None, QRect(0, 0, 1, 1), 2, True)

    solid = QImage(4, 4, QImage.Format_ARGB32)
    solid.fill(QColor(200, 100, 50, 255))
    U.multiplyImageOpacity(solid, 0.5)
    c = solid.pixelColor(1, 1)
    assert (c.red(), c.green(), c.blue()) == (200, 100, 50) and c.alpha() in (127, 128)
    U.multiplyImageOpacity(None, 0.5)

    canvas = QImage(32, 32, QImage.Format_ARGB32_Premultiplied)
    canvas.fill(Qt.transparent)
    p = QPainter(canvas)
    U.drawStippledBackground(p, QRect(0, 0, 32, 32))
    p.end()
    greys = {canvas.pixelColor(x, y).name() for x in range(32) for y in range(32)}
    assert len(greys) == 2 and all(canvas.pixelColor(x, 0).alpha() == 255 for x in range(32))
    U.drawStippledBackground(None, QRect(0, 0, 4, 4))


@pytest.mark.parametrize("unit, expected", [(OrvSymbolV2.MM, 96 / 25.4), (OrvSymbolV2.Pixel, 1.0)])
def test_render_units_at_96_dpi(unit, expected):
    context = U.createRenderContext(None)
    assert U.convertToPainterUnits(context, 1.0, unit) == pytest.approx(expected)
    assert U.convertToPainterUnits(context, 1.0, unit, scale=OrvMapUnitScale()) == pytest.approx(expected)
    with pytest.raises(TypeError):
        U.mapUnitScaleFactor(None, unit)


POLYGONS = [
    [(0, 0), (10, 0), (10, 10), (0, 10)],
    [(0, 0), (10, 0), (10, 2), (2, 2), (2, 10), (0, 10)],  # an L: centroid outside
    [(0, 0), (6, 0), (3, 5)],
]


@pytest.mark.parametrize("points", POLYGONS)
def test_screen_polygon_geometry_against_shapely(points):
    poly = QPolygonF([QPointF(x, y) for x, y in points])
    shape = Polygon(points)
    c = U.polygonCentroid(poly)
    assert (c.x(), c.y()) == pytest.approx((shape.centroid.x, shape.centroid.y))
    inside = U.polygonPointOnSurface(poly)
    assert shape.contains(Point(inside.x(), inside.y()))
    for probe in ((1, 1), (5, 5), (9, 9), (-1, 5), (4.5, 1)):
        assert U.pointInPolygon(poly, QPointF(*probe)) == shape.contains(Point(probe))
    with pytest.raises(TypeError):
        U.polygonCentroid(points)


def test_small_helpers():
    p = U.pointOnLineWithDistance(QPointF(0, 0), QPointF(3, 4), 10)
    assert (p.x(), p.y()) == pytest.approx((6, 8))
    assert U.prettyBreaks(0.0, 10.0, 5) == [2.0, 4.0, 6.0, 8.0, 10.0]
    breaks = U.prettyBreaks(3.2, 97.1, 4)
    assert breaks[-1] >= 97.1 and all(b > 3.2 for b in breaks)
    assert U.ogrFeatureStyleBrush(QColor("#102030")) == "BRUSH(fc:#102030)"
    assert U.ogrFeatureStylePen(1, 1, 1, QColor("red")) == "PEN(c:#ff0000,w:1,cap:b,j:m)"
    assert 'p:"2g 1g"' in U.ogrFeatureStylePen(1, 1, 1, QColor("red"), dashPattern=[2.0, 1.0])
    values = [3, 1, 2]
    assert U.sortVariantList(values, Qt.AscendingOrder) is None
    assert values == [3, 1, 2]


def test_gpl_palettes_round_trip(tmp_path):
    from PyQt5.QtCore import QFile
    path = str(tmp_path / "p.gpl")
    colours = [(QColor("#ff0000"), "red"), (QColor("#00ff80"), "mint")]
    assert U.saveColorsToGpl(QFile(path), "mine", colours)
    assert open(path).read().splitlines() == ["GIMP Palette", "Name: mine", "#", "255   0   0 red", "  0 255 128 mint"]
    name = "kept"
    read, ok = U.importColorsFromGpl(QFile(path), name)
    assert ok and name == "kept"
    assert [(c.name(), n) for c, n in read] == [("#ff0000", "red"), ("#00ff80", "mint")]
    (tmp_path / "bad.gpl").write_text("not a palette")
    assert U.importColorsFromGpl(QFile(str(tmp_path / "bad.gpl")), "")[1] is False
