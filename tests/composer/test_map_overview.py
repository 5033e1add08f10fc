"""Map overviews: another map's extent drawn over a map, inverted or not,
centred on it; the overview stack; map items subclassed in Python."""
import warnings

import pytest
from PyQt5.QtGui import QColor, QPainter

from orvo._core import (OrvComposerMap, OrvComposerMapItem, OrvComposerMapOverview, OrvComposerMapOverviewStack,
                        OrvComposition, OrvCoordinateReferenceSystem, OrvFillSymbolV2, OrvMapSettings, OrvRectangle)

from composer_helpers import composition_xml, template_of

DPI = 254
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)


@pytest.fixture
def two_maps(qapp):
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    composition = OrvComposition(settings)
    composition.setPaperSize(210, 297)
    # The overview map: 100 x 100 mm over 0..1000; the detail map shows 200..400 x 600..800.
    overview_map = OrvComposerMap(composition, 10, 10, 100, 100)
    detail = OrvComposerMap(composition, 120, 10, 50, 50)
    for m in (overview_map, detail):
        composition.addComposerMap(m)
        m.setFrameEnabled(False)
    overview_map.setNewExtent(OrvRectangle(0, 0, 1000, 1000))
    detail.setNewExtent(OrvRectangle(200, 600, 400, 800))
    overview = OrvComposerMapOverview("where", overview_map)
    overview.setFrameSymbol(OrvFillSymbolV2.createSimple({"color": "0,0,255,255", "outline_style": "no"}))
    overview.setFrameMap(detail.id())
    overview_map.overviews().addOverview(overview)
    return settings, composition, overview_map, detail, overview


def rgba(image, x_mm, y_mm):
    return QColor(image.pixel(int(round(x_mm * DPI / 25.4)), int(round(y_mm * DPI / 25.4)))).getRgb()


@pytest.mark.parametrize("inverted", [False, True])
def test_the_frame_maps_extent_is_drawn(two_maps, inverted):
    settings, composition, overview_map, detail, overview = two_maps
    overview.setInverted(inverted)
    image = composition.printPageAsRaster(0, dpi=DPI)
    # The detail's extent lies at 20..40 mm across and 20..40 mm down the overview map (page 30..50 mm).
    inside, outside = (BLUE, WHITE) if not inverted else (WHITE, BLUE)
    assert rgba(image, 40, 40) == inside
    assert rgba(image, 60, 80) == outside
    assert rgba(image, 25, 25) == outside


def test_the_overview_follows_the_frame_map(two_maps):
    settings, composition, overview_map, detail, overview = two_maps
    detail.setNewExtent(OrvRectangle(600, 100, 800, 300))
    image = composition.printPageAsRaster(0, dpi=DPI)
    assert rgba(image, 80, 90) == BLUE and rgba(image, 40, 40) == WHITE
    # Centred: the overview map moves its centre onto the detail's, keeping its scale.
    overview.setCentered(True)
    centre = overview_map.extent().center()
    assert (centre.x(), centre.y()) == pytest.approx((700, 200))
    assert overview_map.scale() == pytest.approx(10000)
    detail.moveContent(0, -10)
    centre = overview_map.extent().center()
    assert (centre.x(), centre.y()) == pytest.approx((700, 200 + 10 * 4))


def test_no_frame_map_or_itself_draws_nothing(two_maps):
    settings, composition, overview_map, detail, overview = two_maps
    for frame in (-1, 99, overview_map.id()):
        overview.setFrameMap(frame)
        image = composition.printPageAsRaster(0, dpi=50)
        assert QColor(image.pixel(int(40 * 50 / 25.4), int(40 * 50 / 25.4))).getRgb() == WHITE


def test_overviews_are_read_back_and_copied(two_maps):
    settings, composition, overview_map, detail, overview = two_maps
    overview.setInverted(True)
    before = composition_xml(composition)
    copy = OrvComposition(settings)
    assert copy.loadFromTemplate(template_of(composition))
    assert composition_xml(copy) == before
    maps = {m.id(): m for m in copy.composerMapItems()}
    read = maps[overview_map.id()].overviews().overview(0)
    assert isinstance(read, OrvComposerMapOverview)
    assert read.inverted() and read.frameMapId() == detail.id() and read.frameSymbol().color().getRgb() == BLUE
    stack_copy = OrvComposerMapOverviewStack(overview_map.overviews())
    assert stack_copy.overview(0) is not overview and stack_copy.overview(0).frameMapId() == detail.id()
    with pytest.raises(IndexError):
        overview_map.overviews()[1]


def test_the_maps_deprecated_overview_settings(two_maps):
    settings, composition, overview_map, detail, overview = two_maps
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert overview_map.overviewFrameMapId() == detail.id()
        overview_map.setOverviewInverted(True)
        assert overview_map.overviewInverted()
    assert overview.inverted()


class Cross(OrvComposerMapItem):
    """A map item written in Python."""

    def draw(self, painter):
        pass


class Marked(OrvComposerMapOverview):
    """An overview whose drawing Python extends."""
    calls = 0

    def draw(self, painter):
        Marked.calls += 1
        OrvComposerMapOverview.draw(self, painter)


def test_python_map_items(two_maps):
    settings, composition, overview_map, detail, overview = two_maps
    with pytest.raises(TypeError):
        OrvComposerMapItem("abstract", None)
    cross = Cross("cross", detail)
    assert cross.name() == "cross" and not cross.usesAdvancedEffects() and cross.id()
    cross.setName("renamed")
    assert (cross.name(), cross.composerMap()) == ("renamed", detail)
    with pytest.raises((TypeError, NotImplementedError)):
        OrvComposerMapItem.draw(cross, QPainter())
    # The map calls the Python override while it exports, the item kept alive by its stack.
    detail.overviews().addOverview(Marked("marked", detail))
    composition.printPageAsRaster(0, dpi=30)
    assert Marked.calls == 1
    assert isinstance(detail.overviews().overview(0), Marked)
