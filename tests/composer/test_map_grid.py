"""Map grids: lines, crosses and markers where hand computation and pyproj
put them, frames, annotations in their formats (read back from the PDF),
intervals that would never end, and the grid stack."""
import subprocess
import warnings

import pytest
from PyQt5.QtCore import QPointF, QRectF
from PyQt5.QtGui import QColor, QImage

from orvo._core import (OrvComposerMap, OrvComposerMapGrid, OrvComposerMapGridStack, OrvComposerMapOverview,
                        OrvComposition, OrvCoordinateReferenceSystem, OrvLineSymbolV2, OrvMapSettings,
                        OrvRectangle)

from composer_helpers import composition_xml, template_of

pyproj = pytest.importorskip("pyproj")

RED = (255, 0, 0, 255)
WHITE = (255, 255, 255, 255)
DPI = 254  # ten pixels a millimetre


def make_map(crs="EPSG:3857", extent=(0, 0, 1000, 800), rect=(10, 10, 100, 80)):
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    composition = OrvComposition(settings)
    composition.setPaperSize(210, 297)
    item = OrvComposerMap(composition, *rect)
    composition.addComposerMap(item)
    item.setNewExtent(OrvRectangle(*extent))
    item.setFrameEnabled(False)
    return settings, composition, item


@pytest.fixture
def grid_map(qapp):
    settings, composition, item = make_map()
    grid = OrvComposerMapGrid("grid", item)
    grid.setIntervalX(200)
    grid.setIntervalY(200)
    grid.setLineSymbol(OrvLineSymbolV2.createSimple({"color": "255,0,0,255", "width": "0.5", "capstyle": "flat"}))
    item.grids().addGrid(grid)
    return settings, composition, item, grid


def page(composition, dpi=DPI):
    return composition.printPageAsRaster(0, dpi=dpi)


def rgba(image, x_mm, y_mm, dpi=DPI):
    return QColor(image.pixel(int(round(x_mm * dpi / 25.4)), int(round(y_mm * dpi / 25.4)))).getRgb()


def test_lines_lie_every_interval(grid_map):
    settings, composition, item, grid = grid_map
    image = page(composition)
    # 200 map units are 20 mm: lines at x = 30, 50, 70, 90 mm of the page (10 mm in) and y = 10 + 80 - 20k.
    for x in (30, 50, 70, 90):
        assert rgba(image, x, 45) == RED
        assert rgba(image, x + 5, 45) == WHITE
    for y in (70, 50, 30):
        assert rgba(image, 45, y) == RED
    # Nothing beyond the map.
    assert rgba(image, 30, 95) == WHITE


@pytest.mark.parametrize("style, at_crossing, on_line_between", [
    (OrvComposerMapGrid.Solid, RED, RED),
    (OrvComposerMapGrid.Cross, RED, WHITE),
    (OrvComposerMapGrid.Markers, (0, 0, 0, 255), WHITE),
    (OrvComposerMapGrid.FrameAnnotationsOnly, WHITE, WHITE),
])
def test_grid_styles(grid_map, style, at_crossing, on_line_between):
    settings, composition, item, grid = grid_map
    grid.setStyle(style)
    grid.setCrossLength(4)
    image = page(composition)
    # The crossing (200, 200) lies at (30, 70) mm; halfway to the next one along the line is (40, 70).
    assert rgba(image, 30, 70) == at_crossing
    assert rgba(image, 40, 70) == on_line_between


def test_a_graticule_follows_the_reprojected_meridians(qapp):
    # A Mercator map around Portugal with a one-degree graticule of EPSG:4326.
    to_merc = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    x0, y0 = to_merc.transform(-10.5, 36.5)
    x1, y1 = to_merc.transform(-6.0, 42.5)
    settings, composition, item = make_map(extent=(x0, y0, x1, y1), rect=(10, 10, 100, 150))
    grid = OrvComposerMapGrid("graticule", item)
    grid.setCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    grid.setIntervalX(1)
    grid.setIntervalY(1)
    grid.setLineSymbol(OrvLineSymbolV2.createSimple({"color": "255,0,0,255", "width": "0.4"}))
    item.grids().addGrid(grid)
    image = page(composition)
    # Points on meridians and on parallels, placed on the page through pyproj and the map.
    for on_line in [(-8, 37.3), (-8, 41.7), (-9, 39.5), (-7, 40.2), (-8.5, 38), (-7.3, 41), (-9.6, 40)]:
        mx, my = to_merc.transform(*on_line)
        at = item.mapToItemCoords(QPointF(mx, my))
        assert rgba(image, 10 + at.x(), 10 + at.y()) == RED, on_line
    # Between lines the map stays white.
    mx, my = to_merc.transform(-8.5, 39.5)
    at = item.mapToItemCoords(QPointF(mx, my))
    assert rgba(image, 10 + at.x(), 10 + at.y()) == WHITE


@pytest.mark.parametrize("fmt, precision, value, axis, text", [
    (OrvComposerMapGrid.Decimal, 2, -8.5, OrvComposerMapGrid.Longitude, "-8.50"),
    (OrvComposerMapGrid.DecimalWithSuffix, 1, -8.5, OrvComposerMapGrid.Longitude, "8.5W"),
    (OrvComposerMapGrid.DecimalWithSuffix, 0, 40.0, OrvComposerMapGrid.Latitude, "40N"),
    (OrvComposerMapGrid.DecimalWithSuffix, 0, 0.0, OrvComposerMapGrid.Latitude, "0"),
    (OrvComposerMapGrid.DegreeMinute, 0, -8.5, OrvComposerMapGrid.Longitude, "8°30'W"),
    (OrvComposerMapGrid.DegreeMinute, 1, 38.7526, OrvComposerMapGrid.Latitude, "38°45.2'N"),
    (OrvComposerMapGrid.DegreeMinute, 0, 8.9999, OrvComposerMapGrid.Longitude, "9°0'E"),
    (OrvComposerMapGrid.DegreeMinuteNoSuffix, 0, -8.5, OrvComposerMapGrid.Longitude, "-8°30'"),
    (OrvComposerMapGrid.DegreeMinutePadded, 0, 8.05, OrvComposerMapGrid.Longitude, "8°03'E"),
    (OrvComposerMapGrid.DegreeMinuteSecond, 0, -9.1425, OrvComposerMapGrid.Longitude, "9°8'33\"W"),
    (OrvComposerMapGrid.DegreeMinuteSecond, 2, 38.7223, OrvComposerMapGrid.Latitude, "38°43'20.28\"N"),
    (OrvComposerMapGrid.DegreeMinuteSecond, 0, 39.99999, OrvComposerMapGrid.Latitude, "40°0'0\"N"),
    (OrvComposerMapGrid.DegreeMinuteSecondNoSuffix, 0, -38.5, OrvComposerMapGrid.Latitude, "-38°30'0\""),
    (OrvComposerMapGrid.DegreeMinuteSecondPadded, 1, 8.0101, OrvComposerMapGrid.Longitude, "8°00'36.4\"E"),
    (OrvComposerMapGrid.DegreeMinuteSecond, 0, 190.0, OrvComposerMapGrid.Longitude, "170°0'0\"W"),
])
def test_annotation_formats(qapp, fmt, precision, value, axis, text):
    settings, composition, item = make_map(crs="EPSG:4326", extent=(-10, 36, -6, 42))
    grid = OrvComposerMapGrid("g", item)
    grid.setAnnotationFormat(fmt)
    grid.setAnnotationPrecision(precision)
    assert grid.gridAnnotationString(value, axis) == text


def test_annotations_are_written_on_the_page(qapp, tmp_path):
    settings, composition, item = make_map(crs="EPSG:4326", extent=(-10, 37, -6, 42), rect=(30, 30, 120, 150))
    grid = OrvComposerMapGrid("g", item)
    grid.setIntervalX(1)
    grid.setIntervalY(1)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationFormat(OrvComposerMapGrid.DegreeMinuteSecond)
    grid.setAnnotationPrecision(0)
    grid.setAnnotationPosition(OrvComposerMapGrid.Disabled, OrvComposerMapGrid.Right)
    grid.setAnnotationPosition(OrvComposerMapGrid.InsideMapFrame, OrvComposerMapGrid.Top)
    grid.setAnnotationDisplay(OrvComposerMapGrid.LatitudeOnly, OrvComposerMapGrid.Left)
    item.grids().addGrid(grid)
    path = tmp_path / "grid.pdf"
    assert composition.exportAsPDF(str(path))
    text = subprocess.run(["pdftotext", "-raw", str(path), "-"], capture_output=True, text=True, check=True).stdout
    words = text.split()
    # Meridians -9 .. -7 on the bottom (outside) and top (inside); parallels 38 .. 41 on the left only.
    for meridian in ("9°0'0\"W", "8°0'0\"W", "7°0'0\"W"):
        assert words.count(meridian) == 2, meridian
    for parallel in ("38°0'0\"N", "39°0'0\"N", "40°0'0\"N", "41°0'0\"N"):
        assert words.count(parallel) == 1, parallel
    # The grid reaches beyond the map on the sides with outer annotations only.
    top, right, bottom, left = item.grids().calculateMaxGridExtension()
    assert bottom > 1 and left > 1 and right == 0 and top == 0


@pytest.mark.parametrize("style, outside, inside", [
    (OrvComposerMapGrid.Zebra, True, False),
    (OrvComposerMapGrid.ExteriorTicks, True, False),
    (OrvComposerMapGrid.InteriorTicks, False, True),
    (OrvComposerMapGrid.InteriorExteriorTicks, True, True),
])
def test_frame_styles_mark_the_sides(grid_map, style, outside, inside):
    settings, composition, item, grid = grid_map
    grid.setStyle(OrvComposerMapGrid.FrameAnnotationsOnly)
    grid.setFrameStyle(style)
    grid.setFrameWidth(3)
    grid.setFramePenSize(0.5)
    grid.setFramePenColor(QColor(0, 0, 255))
    grid.setFrameFillColor2(QColor(0, 0, 255))
    grid.setFrameSideFlags(OrvComposerMapGrid.FrameSideFlags(OrvComposerMapGrid.FrameBottom))
    image = page(composition)
    blue = (0, 0, 255, 255)
    # Where the line x = 200 meets the bottom side (30, 90) mm: 1.5 mm outside and inside.
    assert (rgba(image, 30, 91.5) == blue) == outside
    assert (rgba(image, 30, 88.5) == blue) == inside
    # The left side has no frame.
    assert rgba(image, 8.5, 70) == WHITE


def test_zebra_fills_alternate(grid_map):
    settings, composition, item, grid = grid_map
    grid.setStyle(OrvComposerMapGrid.FrameAnnotationsOnly)
    grid.setFrameStyle(OrvComposerMapGrid.Zebra)
    grid.setFrameWidth(3)
    grid.setFrameFillColor1(QColor(0, 255, 0))
    grid.setFrameFillColor2(QColor(0, 0, 255))
    image = page(composition)
    # Along the bottom, 1.5 mm below the map: segments split at 30, 50, 70, 90 mm.
    colours = [rgba(image, x, 91.5) for x in (20, 40, 60, 80, 100)]
    assert colours == [(0, 255, 0, 255), (0, 0, 255, 255)] * 2 + [(0, 255, 0, 255)]


@pytest.mark.parametrize("interval", [0.0, -5.0, float("nan"), float("inf")])
def test_intervals_that_are_not_positive_and_finite_are_refused(grid_map, interval):
    settings, composition, item, grid = grid_map
    grid.setIntervalX(interval)
    grid.setIntervalY(interval)
    assert (grid.intervalX(), grid.intervalY()) == (200, 200)


def test_a_grid_too_dense_to_draw_is_left_out(grid_map, tmp_path):
    settings, composition, item, grid = grid_map
    grid.setIntervalX(1e-12)
    grid.setIntervalY(1e-12)
    assert grid.intervalX() == 1e-12
    # The export ends at once and draws no lines at all.
    assert composition.exportAsPDF(str(tmp_path / "dense.pdf"))
    image = page(composition, dpi=100)
    assert rgba(image, 30, 45, dpi=100) == WHITE
    assert grid.maxExtension() == 0


def test_the_grid_stack(grid_map):
    settings, composition, item, grid = grid_map
    stack = item.grids()
    assert stack.size() == 1 and stack.grid(0) is grid and stack[0] is grid and stack.grid(grid.id()) is grid
    for bad in (1, -1):
        with pytest.raises(IndexError):
            stack[bad]
    assert stack.grid(5) is None and stack.grid("nothing") is None
    with pytest.raises(TypeError):
        stack["0"]
    second = OrvComposerMapGrid("second", item)
    stack.addGrid(second)
    del second
    assert [g.name() for g in stack.asList()] == ["grid", "second"]
    stack.moveGridDown(stack.grid(1).id())
    assert [g.name() for g in stack.asList()] == ["second", "grid"]
    stack.removeGrid(grid.id())
    assert [g.name() for g in item.grids().asList()] == ["second"]
    with pytest.raises(RuntimeError):
        grid.name()
    assert len(stack.calculateMaxGridExtension()) == 4


def test_a_grid_stack_takes_grids_only_and_each_once(grid_map):
    settings, composition, item, grid = grid_map
    with pytest.raises((TypeError, ValueError)):
        item.grids().addItem(OrvComposerMapOverview("not a grid", item))
    other_settings, other_composition, other = make_map()
    with pytest.raises(ValueError):
        other.grids().addGrid(grid)
    assert item.grids().size() == 1 and other.grids().size() == 0


def test_a_copied_stack_holds_its_own_grids(grid_map):
    settings, composition, item, grid = grid_map
    copy = OrvComposerMapGridStack(item.grids())
    assert copy.size() == 1
    assert copy.grid(0) is not grid and copy.grid(0).intervalX() == 200
    del copy
    assert grid.intervalX() == 200 and item.grids().grid(0) is grid


def test_grids_are_read_back_from_xml(grid_map):
    settings, composition, item, grid = grid_map
    grid.setCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    grid.setFrameStyle(OrvComposerMapGrid.Zebra)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationFormat(OrvComposerMapGrid.DegreeMinutePadded)
    grid.setAnnotationDirection(OrvComposerMapGrid.Vertical, OrvComposerMapGrid.Left)
    grid.setFrameSideFlag(OrvComposerMapGrid.FrameTop, False)
    before = composition_xml(composition)
    copy = OrvComposition(settings)
    assert copy.loadFromTemplate(template_of(composition))
    assert composition_xml(copy) == before
    read = copy.composerMapItems()[0].grids().grid(0)
    assert isinstance(read, OrvComposerMapGrid)
    assert read.crs().authid() == "EPSG:4326" and read.lineSymbol().color().getRgb() == RED
    assert not read.testFrameSideFlag(OrvComposerMapGrid.FrameTop) and read.testFrameSideFlag(OrvComposerMapGrid.FrameLeft)
    assert read.annotationDirection(OrvComposerMapGrid.Left) == OrvComposerMapGrid.Vertical


def test_the_maps_deprecated_grid_settings_reach_its_first_grid(qapp):
    settings, composition, item = make_map()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        item.setGridEnabled(True)
        item.setGridIntervalX(250)
        item.setGridAnnotationPosition(OrvComposerMap.Disabled, OrvComposerMap.Top)
        assert item.gridIntervalX() == 250
        assert item.gridAnnotationPosition(OrvComposerMap.Top) == OrvComposerMap.Disabled
    assert all(issubclass(w.category, DeprecationWarning) for w in caught) and len(caught) == 5
    assert item.grid().intervalX() == 250
    assert item.grid().annotationPosition(OrvComposerMapGrid.Top) == OrvComposerMapGrid.Disabled
    assert item.grids().size() == 1


def test_frame_side_flags(qapp):
    flags = OrvComposerMapGrid.FrameSideFlags()
    assert not flags and int(flags) == 0
    assert int(OrvComposerMapGrid.FrameSideFlags(OrvComposerMapGrid.FrameTop)) == 4
    assert int(OrvComposerMapGrid.FrameSideFlags(1) | OrvComposerMapGrid.FrameRight) == 3
    assert OrvComposerMapGrid.Top == 3 and OrvComposerMapGrid.FrameTop == 4 and OrvComposerMapGrid.CustomFormat == 8
