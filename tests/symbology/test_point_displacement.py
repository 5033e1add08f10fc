"""Point displacement renderer: points within the tolerance spread on a
circle around their centre (one map unit is one pixel, y upwards), with
the circle, the centre symbol and labels; properties, legend and XML."""
import gc
import math

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeatureRendererV2, OrvHeatmapRenderer,
                        OrvMapUnitScale, OrvMarkerSymbolV2, OrvPointDisplacementRenderer, OrvRenderContext,
                        OrvRendererCategoryV2, OrvRendererV2AbstractMetadata, OrvRendererV2Registry,
                        OrvSingleSymbolRendererV2, OrvSymbolV2, OrvVectorLayer)

from renderer_helpers import count_colour, point_layer, render

RED, GREEN, GREY = "#ff0000", "#00ff00", "#7d7d7d"


def pixel_marker(colour, size=6):
    c = QColor(colour)
    return OrvMarkerSymbolV2.createSimple({"name": "square", "color": "%d,%d,%d" % (c.red(), c.green(), c.blue()),
                                           "size": str(size), "size_unit": "Pixel", "outline_style": "no"})


def displacement(tolerance=5.0, placement=OrvPointDisplacementRenderer.Ring, symbol=None):
    r = OrvPointDisplacementRenderer()
    r.setEmbeddedRenderer(OrvSingleSymbolRendererV2(symbol or pixel_marker(RED)))
    r.setTolerance(tolerance)
    r.setToleranceUnit(OrvSymbolV2.Pixel)
    r.setPlacement(placement)
    r.setCenterSymbol(pixel_marker(GREEN, size=2))
    r.setCircleWidth(1.0)  # about 3.8 pixels: wide enough for unblended pixels
    return r


def red_blobs(img, colour=RED):
    """Centres of the connected patches of the colour (screen pixels)."""
    rgb = QColor(colour).rgb()
    seen, blobs = set(), []
    for y in range(img.height()):
        for x in range(img.width()):
            if (x, y) in seen or img.pixel(x, y) != rgb:
                continue
            stack, pts = [(x, y)], []
            seen.add((x, y))
            while stack:
                px, py = stack.pop()
                pts.append((px, py))
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < img.width() and 0 <= ny < img.height() and (nx, ny) not in seen \
                            and img.pixel(nx, ny) == rgb:
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            blobs.append((sum(p[0] for p in pts) / len(pts) + 0.5, sum(p[1] for p in pts) / len(pts) + 0.5))
    return blobs


def bluish(img):
    """Pixels of (antialiased) blue text."""
    n = 0
    for y in range(img.height()):
        for x in range(img.width()):
            c = QColor(img.pixel(x, y))
            n += c.blue() > 150 and c.red() < 120 and c.green() < 120
    return n


def draw(rows, renderer):
    layer = point_layer(rows)
    layer.setRendererV2(renderer)
    img, errors = render([layer])
    assert errors == []
    return img


def test_points_on_one_spot_spread_on_a_ring():
    rows = [(50, 50, "a", 1.0), (50, 50, "b", 2.0), (51, 50, "c", 3.0), (10, 10, "d", 4.0)]
    img = draw(rows, displacement())
    blobs = red_blobs(img)
    assert len(blobs) == 4
    # The lone point stays where it is (map (10, 10) is pixel (10, 90)).
    lone = [b for b in blobs if math.hypot(b[0] - 10, b[1] - 90) < 2]
    assert len(lone) == 1
    # Three symbols of 6 pixels (diagonal 8.5) at equal distances and angles around the group's centre.
    centre = (50 + 1 / 3, 50)
    ring = [b for b in blobs if b not in lone]
    radii = [math.hypot(b[0] - centre[0], b[1] - centre[1]) for b in ring]
    assert all(abs(r - 6 * math.sqrt(2)) < 1.5 for r in radii), radii
    angles = sorted(math.degrees(math.atan2(b[0] - centre[0], centre[1] - b[1])) % 360 for b in ring)
    assert all(abs(a - e) < 10 for a, e in zip(angles, (0, 120, 240))), angles
    # The centre symbol sits at the centre; the grey circle runs through the symbols.
    assert QColor(img.pixel(50, 50)).name() == GREEN
    assert count_colour(img, GREY) > 20


def test_tolerance_decides_what_is_grouped():
    rows = [(30, 50, "a", 1.0), (33, 50, "b", 2.0)]
    assert len(red_blobs(draw(rows, displacement(tolerance=1.0)))) in (1, 2)
    apart = red_blobs(draw(rows, displacement(tolerance=1.0)))
    grouped = red_blobs(draw(rows, displacement(tolerance=5.0)))
    # Apart, the two overlapping squares touch in one patch at their own places; grouped, two apart on a ring.
    assert all(abs(b[1] - 50) < 1 for b in apart)
    assert len(grouped) == 2 and abs(grouped[0][1] - grouped[1][1]) > 10


def test_concentric_rings_take_more_points():
    rows = [(50, 50, str(i), float(i)) for i in range(10)]
    img = draw(rows, displacement(placement=OrvPointDisplacementRenderer.ConcentricRings))
    blobs = red_blobs(img)
    radii = sorted(round(math.hypot(b[0] - 50, b[1] - 50)) for b in blobs)
    assert len(blobs) == 10
    inner, outer = 6 * math.sqrt(2), 12 * math.sqrt(2)
    assert sum(1 for r in radii if abs(r - inner) < 2) == 6
    assert sum(1 for r in radii if abs(r - outer) < 2) == 4


def test_labels_and_their_scale_limit():
    from PyQt5.QtCore import QCoreApplication
    from PyQt5.QtGui import QGuiApplication
    from PyQt5.QtWidgets import QApplication
    app = QCoreApplication.instance() or QApplication([])
    if not isinstance(app, QGuiApplication):
        pytest.skip("text needs a GUI application, and a plain one runs already")
    rows = [(50, 50, "a", 1.0), (50, 50, "b", 2.0)]
    r = displacement()
    r.setLabelAttributeName("cls")
    r.setLabelColor(QColor("#0000ff"))
    font = QFont()
    font.setPixelSize(12)
    r.setLabelFont(font)
    labelled = draw(rows, r)
    assert bluish(labelled) > 5
    r2 = displacement()
    r2.setLabelAttributeName("cls")
    r2.setLabelColor(QColor("#0000ff"))
    r2.setMaxLabelScaleDenominator(1.0)  # the test map's scale is far smaller
    assert bluish(draw(rows, r2)) == 0
    assert "cls" in r.usedAttributes()


PROPERTIES = [
    ("setLabelAttributeName", "labelAttributeName", "name"),
    ("setCircleWidth", "circleWidth", 1.5),
    ("setCircleRadiusAddition", "circleRadiusAddition", 2.0),
    ("setMaxLabelScaleDenominator", "maxLabelScaleDenominator", 25000.0),
    ("setTolerance", "tolerance", -1.0),
    ("setToleranceUnit", "toleranceUnit", OrvSymbolV2.MapUnit),
    ("setPlacement", "placement", OrvPointDisplacementRenderer.ConcentricRings),
]


@pytest.mark.parametrize("setter, getter, value", PROPERTIES)
def test_properties_and_xml_round_trip(setter, getter, value):
    r = OrvPointDisplacementRenderer()
    getattr(r, setter)(value)
    assert getattr(r, getter)() == value
    doc = QDomDocument()  # the element refers to its document: keep it
    loaded = OrvFeatureRendererV2.load(r.save(doc))
    assert type(loaded) is OrvPointDisplacementRenderer
    assert getattr(loaded, getter)() == value


def test_defaults_copies_and_colours_round_trip():
    r = OrvPointDisplacementRenderer()
    assert r.labelAttributeName() == "" and r.placement() == OrvPointDisplacementRenderer.Ring
    assert int(OrvPointDisplacementRenderer.ConcentricRings) == 1
    assert isinstance(r.embeddedRenderer(), OrvSingleSymbolRendererV2)
    assert isinstance(r.centerSymbol(), OrvMarkerSymbolV2)
    r.setCircleColor(QColor("#123456"))
    r.setLabelColor(QColor("#654321"))
    c = r.circleColor()
    c.setRed(0)
    assert r.circleColor().name() == "#123456"
    r.setToleranceMapUnitScale(OrvMapUnitScale(1.0, 3.0))
    scale = r.toleranceMapUnitScale()
    scale.maxScale = 9.0
    assert r.toleranceMapUnitScale().maxScale == 3.0
    font = QFont("Sans", 13)
    r.setLabelFont(font)
    doc = QDomDocument()  # the element refers to its document: keep it
    loaded = OrvPointDisplacementRenderer.create(r.save(doc))
    assert loaded.circleColor().name() == "#123456" and loaded.labelColor().name() == "#654321"
    assert loaded.labelFont().pointSize() == 13 and loaded.toleranceMapUnitScale().maxScale == 3.0
    assert isinstance(loaded.centerSymbol(), OrvMarkerSymbolV2)
    assert type(r.clone()) is OrvPointDisplacementRenderer


def test_ownership_of_embedded_renderer_centre_and_legend_symbols():
    r = OrvPointDisplacementRenderer("cls")
    centre = pixel_marker(GREEN)
    r.setCenterSymbol(centre)
    del centre
    gc.collect()
    assert r.centerSymbol().color().name() == GREEN
    cats = [OrvRendererCategoryV2("a", pixel_marker(RED), "A"), OrvRendererCategoryV2("b", pixel_marker(GREEN), "B")]
    inner = OrvCategorizedSymbolRendererV2("cls", cats)
    r.setEmbeddedRenderer(inner)
    del inner
    gc.collect()
    # Inherited without being declared again: on a renderer the library made the call is virtual.
    native = r.clone()
    items = native.legendSymbolItemsV2()
    assert [i.label() for i in items] == ["A", "B"]
    assert native.legendSymbolItemsCheckable()
    native.checkLegendSymbolItem(items[0].ruleKey(), False)
    assert not native.legendSymbolItemChecked(items[0].ruleKey())
    symbol = pixel_marker("#0000ff")
    native.setLegendSymbolItem(items[1].ruleKey(), symbol)
    del symbol
    gc.collect()
    assert native.legendSymbolItemsV2()[1].symbol().color().name() == "#0000ff"
    r.setCenterSymbol(None)
    assert r.centerSymbol() is None
    with pytest.raises(TypeError):
        r.startRender(OrvRenderContext(), OrvVectorLayer("Point", "x", "memory"))


def test_conversion_registry_and_hostile_xml():
    single = OrvSingleSymbolRendererV2(pixel_marker(RED))
    converted = OrvPointDisplacementRenderer.convertFromRenderer(single)
    assert type(converted.embeddedRenderer()) is OrvSingleSymbolRendererV2
    assert OrvPointDisplacementRenderer.convertFromRenderer(None) is None
    assert OrvPointDisplacementRenderer.convertFromRenderer(OrvHeatmapRenderer()) is None
    assert "pointDisplacement" in OrvRendererV2Registry.instance().renderersList(
        OrvRendererV2AbstractMetadata.PointLayer)
    doc = QDomDocument()
    assert doc.setContent('<renderer-v2 type="pointDisplacement"><renderer-v2 type="none"/></renderer-v2>')
    assert OrvFeatureRendererV2.load(doc.documentElement()) is None
    assert doc.setContent('<renderer-v2 type="pointDisplacement" tolerance="x" placement="7"/>')
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    assert loaded.tolerance() == 0.0 and loaded.placement() == OrvPointDisplacementRenderer.Ring
    # Tolerance 0 groups only points on the very same spot; nothing is lost.
    img = draw([(20, 20, "a", 1.0), (20, 20, "b", 1.0), (70, 70, "c", 1.0)], displacement(tolerance=0.0))
    assert len(red_blobs(img)) == 3
