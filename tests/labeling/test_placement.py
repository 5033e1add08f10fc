"""Labels placed by the render jobs: positions per placement mode checked
against hand-computed geometry, conflicts, pixels, data-defined values."""
import math

import pytest
from PyQt5.QtGui import QFontMetricsF
from shapely.geometry import LineString, Polygon

from orvo._core import OrvGeometry, OrvPalLayerSettings, OrvPoint, OrvRectangle

from labeling_helpers import (EXTENT, MUPP, SIZE, all_labels, coloured, is_red, make_layer, point, rects_overlap, render,
                      settings, to_pixel)


def single(results):
    labels = all_labels(results)
    assert len(labels) == 1
    return labels[0]


def test_point_label_in_top_right_quadrant_touching_the_point():
    vl = make_layer("Point", [point(500, 500)])
    settings().writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    r = lab.labelRect
    # Distance 0: the label's lower left corner is the point.
    assert r.xMinimum() == pytest.approx(500, abs=1e-6)
    assert r.yMinimum() == pytest.approx(500, abs=1e-6)
    assert r.width() == pytest.approx(lab.width) and r.height() == pytest.approx(lab.height)
    assert lab.labelText == "L0" and lab.featureId == 1 and lab.rotation == 0


@pytest.mark.parametrize("quadrant, dx, dy", [
    (OrvPalLayerSettings.QuadrantAboveRight, 0, 0),
    (OrvPalLayerSettings.QuadrantBelowLeft, -1, -1),
    (OrvPalLayerSettings.QuadrantOver, -0.5, -0.5),
    (OrvPalLayerSettings.QuadrantLeft, -1, -0.5),
])
def test_over_point_quadrant_and_offset(quadrant, dx, dy):
    vl = make_layer("Point", [point(400, 600)])
    # Offsets in millimetres: 2 mm right, 3 mm down on the output (96 dpi).
    settings(placement=OrvPalLayerSettings.OverPoint, quadOffset=quadrant, labelOffsetInMapUnits=False,
             xOffset=2.0, yOffset=3.0).writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    mm = 96 / 25.4 * MUPP  # map units per millimetre
    w, h = lab.width, lab.height
    assert lab.labelRect.xMinimum() == pytest.approx(400 + dx * w + 2 * mm, abs=1e-6)
    assert lab.labelRect.yMinimum() == pytest.approx(600 + dy * h - 3 * mm, abs=1e-6)


def test_around_point_distance():
    vl = make_layer("Point", [point(500, 500)])
    settings(dist=4.0).writeToLayer(vl)
    _, results = render([vl])
    r = single(results).labelRect
    d = 4.0 * 96 / 25.4 * MUPP / math.sqrt(2)
    assert r.xMinimum() == pytest.approx(500 + d, abs=1e-6)
    assert r.yMinimum() == pytest.approx(500 + d, abs=1e-6)


def test_crowded_points_never_overlap_and_stay_inside_the_map():
    geoms = [point(20 + (i * 37) % 960, 20 + (i * 53) % 960) for i in range(400)]
    vl = make_layer("Point", geoms)
    settings().writeToLayer(vl)
    _, results = render([vl])
    labels = all_labels(results)
    assert 20 < len(labels) < 400
    for lab in labels:
        r = lab.labelRect
        assert r.xMinimum() >= -1e-6 and r.yMinimum() >= -1e-6
        assert r.xMaximum() <= EXTENT + 1e-6 and r.yMaximum() <= EXTENT + 1e-6
    for i, a in enumerate(labels):
        for b in labels[i + 1:]:
            assert not rects_overlap(a.labelRect, b.labelRect)


def test_three_thousand_labels_on_one_point_place_a_bounded_number():
    vl = make_layer("Point", [point(500, 500)] * 3000)
    settings().writeToLayer(vl)
    _, results = render([vl])
    labels = all_labels(results)
    assert 1 <= len(labels) <= 16
    s = settings(displayAll=True)
    s.writeToLayer(vl)
    _, results = render([vl])
    assert len(all_labels(results)) == 3000


def test_equal_priority_labels_are_taken_by_layer_then_from_the_top_of_the_map_down():
    # Over the point there is one place each; the labels of points 4 pixels
    # apart would overlap. The upper one is kept although it comes second.
    vl = make_layer("Point", [point(500, 500), point(502, 510)])
    settings(placement=OrvPalLayerSettings.OverPoint).writeToLayer(vl)
    _, results = render([vl])
    assert [lab.featureId for lab in all_labels(results)] == [2]
    # The first layer of the map is on top: its lower label beats the other layer's upper one.
    top = make_layer("Point", [point(502, 490)])
    settings(placement=OrvPalLayerSettings.OverPoint).writeToLayer(top)
    _, results = render([top, vl])
    assert [(lab.layerID, lab.featureId) for lab in all_labels(results)] == [(top.id(), 1)]
    # A higher priority comes before both.
    settings(placement=OrvPalLayerSettings.OverPoint, priority=9).writeToLayer(vl)
    _, results = render([top, vl])
    assert [(lab.layerID, lab.featureId) for lab in all_labels(results)] == [(vl.id(), 2)]


def test_line_label_parallel_to_a_diagonal_line_above_it():
    line = OrvGeometry.fromPolyline([OrvPoint(100, 100), OrvPoint(900, 900)])
    vl = make_layer("LineString", [line])
    settings(placement=OrvPalLayerSettings.Line,
             placementFlags=OrvPalLayerSettings.AboveLine | OrvPalLayerSettings.MapOrientation).writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    assert lab.rotation == pytest.approx(45.0, abs=1e-6)
    corners = [(p.x(), p.y()) for p in lab.cornerPoints]
    poly = Polygon(corners)
    ls = LineString([(100, 100), (900, 900)])
    # Above the line (to its upper left), touching it along one long side.
    assert poly.distance(ls) < 1e-6
    assert not poly.buffer(-0.01).intersects(ls)
    assert poly.centroid.y > poly.centroid.x


def test_horizontal_line_label_is_unrotated_and_on_the_line():
    line = OrvGeometry.fromPolyline([OrvPoint(100, 300), OrvPoint(900, 700)])
    vl = make_layer("LineString", [line])
    settings(placement=OrvPalLayerSettings.Horizontal, placementFlags=OrvPalLayerSettings.OnLine).writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    assert lab.rotation == 0
    c = lab.labelRect.center()
    assert LineString([(100, 300), (900, 700)]).distance(__import__("shapely.geometry").geometry.Point(c.x(), c.y())) < 1e-6


def arc(cx, cy, r, a0, a1, n):
    return [OrvPoint(cx + r * math.cos(a0 + (a1 - a0) * i / n), cy + r * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]


def test_curved_label_follows_a_bend_within_the_angle_limit():
    pts = arc(500, 200, 400, math.pi * 0.9, math.pi * 0.1, 60)
    vl = make_layer("LineString", [OrvGeometry.fromPolyline(pts)], values=[["Curved label text", 0.0]])
    settings(placement=OrvPalLayerSettings.Curved, placementFlags=OrvPalLayerSettings.OnLine).writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    ls = LineString([(p.x(), p.y()) for p in pts])
    assert Polygon([(p.x(), p.y()) for p in lab.cornerPoints]).distance(ls) == 0
    # A sharp corner refuses curved text when the limit is small.
    sharp = [OrvPoint(100, 500), OrvPoint(480, 500), OrvPoint(520, 900)]
    vl2 = make_layer("LineString", [OrvGeometry.fromPolyline(sharp)], values=[["ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0.0]])
    settings(placement=OrvPalLayerSettings.Curved, placementFlags=OrvPalLayerSettings.OnLine,
             maxCurvedCharAngleIn=5.0, maxCurvedCharAngleOut=-5.0).writeToLayer(vl2)
    _, results = render([vl2])
    assert all_labels(results) == []


@pytest.mark.parametrize("buffered", [False, True])
def test_curved_label_in_a_pdf_is_drawn_along_its_line(tmp_path, buffered):
    """A label along a bent line drawn into a PDF: its ink lies on the
    placed label, and without a buffer its letters are text a reader finds."""
    import subprocess
    from PyQt5.QtCore import QMarginsF, QSize, QSizeF
    from PyQt5.QtGui import QImage, QPageLayout, QPageSize, QPainter, QPdfWriter
    from shapely.geometry import Point
    from orvo._core import (OrvCoordinateReferenceSystem, OrvMapLayerRegistry, OrvMapRendererCustomPainterJob,
                            OrvMapSettings)
    pts = arc(500, -300, 900, math.pi * 0.7, math.pi * 0.3, 60)
    vl = make_layer("LineString", [OrvGeometry.fromPolyline(pts)], values=[["CURVEDTEXT", 0.0]])
    settings(placement=OrvPalLayerSettings.Curved, placementFlags=OrvPalLayerSettings.OnLine,
             bufferDraw=buffered, bufferSize=0.3).writeToLayer(vl)
    OrvMapLayerRegistry.instance().addMapLayer(vl, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setOutputDpi(96)
    ms.setExtent(OrvRectangle(0, 0, EXTENT, EXTENT))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([vl.id()])
    pdf = str(tmp_path / "label.pdf")
    writer = QPdfWriter(pdf)
    writer.setResolution(96)
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(SIZE / 96 * 72, SIZE / 96 * 72), QPageSize.Point),
                                     QPageLayout.Portrait, QMarginsF(0, 0, 0, 0)))
    painter = QPainter(writer)
    job = OrvMapRendererCustomPainterJob(ms, painter)
    job.renderSynchronously()
    painter.end()
    lab = single(job.takeLabelingResults())
    OrvMapLayerRegistry.instance().removeMapLayer(vl.id())

    subprocess.run(["pdftoppm", "-png", "-r", "96", "-singlefile", pdf, str(tmp_path / "page")], check=True)
    red = coloured(QImage(str(tmp_path / "page.png")), is_red)
    assert len(red) > 100
    outline = Polygon([to_pixel(p.x(), p.y()) for p in lab.cornerPoints]).buffer(2)
    assert all(outline.contains(Point(x + 0.5, y + 0.5)) for x, y in red)
    if not buffered:
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
        assert sorted("".join(text.split())) == sorted("CURVEDTEXT")


def test_polygon_horizontal_label_inside_the_polygon():
    ring = [OrvPoint(200, 200), OrvPoint(800, 200), OrvPoint(800, 600), OrvPoint(200, 600), OrvPoint(200, 200)]
    vl = make_layer("Polygon", [OrvGeometry.fromPolygon([ring])])
    settings(placement=OrvPalLayerSettings.Horizontal).writeToLayer(vl)
    _, results = render([vl])
    lab = single(results)
    c = lab.labelRect.center()
    assert c.x() == pytest.approx(500, abs=1e-6) and c.y() == pytest.approx(400, abs=1e-6)


def test_polygon_around_centroid():
    ring = [OrvPoint(200, 200), OrvPoint(600, 200), OrvPoint(600, 600), OrvPoint(200, 600), OrvPoint(200, 200)]
    vl = make_layer("Polygon", [OrvGeometry.fromPolygon([ring])])
    settings(placement=OrvPalLayerSettings.AroundPoint).writeToLayer(vl)
    _, results = render([vl])
    r = single(results).labelRect
    assert r.xMinimum() == pytest.approx(400, abs=1e-6) and r.yMinimum() == pytest.approx(400, abs=1e-6)


@pytest.mark.parametrize("parallel", [False, True])
def test_text_pixels_near_the_features_and_nowhere_far(parallel):
    vl = make_layer("Point", [point(250, 250), point(700, 700)])
    settings().writeToLayer(vl)
    image, results = render([vl], parallel=parallel)
    labels = all_labels(results)
    assert len(labels) == 2
    red = coloured(image, is_red)
    assert len(red) > 30
    boxes = []
    for lab in labels:
        r = lab.labelRect
        boxes.append((r.xMinimum() / MUPP - 2, (EXTENT - r.yMaximum()) / MUPP - 2,
                      r.xMaximum() / MUPP + 2, (EXTENT - r.yMinimum()) / MUPP + 2))
    for x, y in red:
        assert any(b[0] <= x <= b[2] and b[1] <= y <= b[3] for b in boxes)


def test_buffer_and_shadow_pixels():
    vl = make_layer("Point", [point(500, 500)])
    s = settings(bufferDraw=True, bufferSize=1.5)
    from PyQt5.QtGui import QColor
    s.bufferColor = QColor(0, 0, 255)
    s.shadowDraw = True
    s.shadowColor = QColor(0, 255, 0)
    s.shadowTransparency = 0
    s.shadowRadius = 0
    s.writeToLayer(vl)
    image, results = render([vl])
    blue = coloured(image, lambda r, g, b: (b > 200) & (r < 80) & (g < 80))
    green = coloured(image, lambda r, g, b: (g > 200) & (r < 80) & (b < 80))
    assert len(blue) > 50 and len(green) > 5
    r = single(results).labelRect
    x0, y1 = r.xMinimum() / MUPP, (EXTENT - r.yMinimum()) / MUPP
    x1, y0 = r.xMaximum() / MUPP, (EXTENT - r.yMaximum()) / MUPP
    margin = 1.5 * 96 / 25.4 + 2
    for x, y in blue:
        assert x0 - margin <= x <= x1 + margin and y0 - margin <= y <= y1 + margin


def test_data_defined_show_colour_and_size_per_feature():
    vl = make_layer("Point", [point(200, 500), point(600, 500)], values=[["A", 1.0], ["B", 2.0]])
    s = settings()
    s.setDataDefinedProperty(OrvPalLayerSettings.Show, True, True, '"v" > 1', "")
    s.writeToLayer(vl)
    _, results = render([vl])
    assert [lab.labelText for lab in all_labels(results)] == ["B"]

    s = settings()
    s.setDataDefinedProperty(OrvPalLayerSettings.Size, True, True, '"v" * 10', "")
    s.setDataDefinedProperty(OrvPalLayerSettings.Color, True, True, "case when \"v\" = 1 then '0,0,255' else '0,255,0' end", "")
    s.writeToLayer(vl)
    image, results = render([vl])
    labels = sorted(all_labels(results), key=lambda lab: lab.labelText)
    assert [lab.labelText for lab in labels] == ["A", "B"]
    assert labels[1].height == pytest.approx(2 * labels[0].height, rel=0.15)
    blue = coloured(image, lambda r, g, b: (b > 150) & (r < 100) & (g < 100))
    green = coloured(image, lambda r, g, b: (g > 150) & (r < 100) & (b < 100))
    assert blue and green
    assert max(x for x, _ in blue) < 200 / MUPP + 40 and min(x for x, _ in green) >= 600 / MUPP - 1


@pytest.mark.parametrize("field, expression, dd", [
    ("nosuchfield", False, None),
    ("1 +", True, None),
    ("name", False, (OrvPalLayerSettings.Size, "0")),
    ("name", False, (OrvPalLayerSettings.Size, "-5")),
    ("name", False, (OrvPalLayerSettings.Size, "'big'")),
])
def test_hostile_settings_draw_no_label_and_do_not_crash(field, expression, dd):
    vl = make_layer("Point", [point(500, 500)])
    s = settings(field=field, isExpression=expression)
    if dd:
        s.setDataDefinedProperty(dd[0], True, True, dd[1], "")
    s.writeToLayer(vl)
    _, results = render([vl])
    assert all_labels(results) == []


def test_nan_point_and_unknown_placement():
    vl = make_layer("Point", [point(float("nan"), 500), point(500, 500)])
    s = settings()
    s.placement = 99
    s.writeToLayer(vl)
    _, results = render([vl])
    assert [lab.featureId for lab in all_labels(results)] == [2]


def test_scale_range_hides_labels():
    vl = make_layer("Point", [point(500, 500)])
    settings(scaleVisibility=True, scaleMin=1, scaleMax=10).writeToLayer(vl)
    _, results = render([vl])
    assert all_labels(results) == []


def test_multiline_label_height():
    vl = make_layer("Point", [point(300, 500), point(700, 500)], values=[["one", 0.0], ["one|two|three", 0.0]])
    settings(wrapChar="|").writeToLayer(vl)
    _, results = render([vl])
    labels = sorted(all_labels(results), key=lambda lab: lab.featureId)
    # The first line's ink, two more lines of the font's height, and "three" has no descender.
    fm = QFontMetricsF(labels[0].labelFont)
    assert labels[1].height == pytest.approx(labels[0].height + 2 * fm.height() * MUPP, rel=0.01)
    assert labels[1].width < labels[0].width * 2


@pytest.mark.parametrize("text", ["Agy", "one", "P00042"])
def test_label_box_is_the_ink_of_its_text(text):
    """A label claims the box of its glyphs: the text's pixels reach the top
    and bottom of its box (within antialiasing) and never leave it."""
    vl = make_layer("Point", [point(500, 500)], values=[[text, 0.0]])
    settings().writeToLayer(vl)
    image, results = render([vl])
    r = single(results).labelRect
    x0, y0 = to_pixel(r.xMinimum(), r.yMaximum())
    x1, y1 = to_pixel(r.xMaximum(), r.yMinimum())
    red = coloured(image, lambda r_, g, b: (r_ > 100) & (g < 200) & (b < 200))
    ys = [y for _, y in red]
    xs = [x for x, _ in red]
    assert y0 - 1 <= min(ys) <= y0 + 1 and y1 - 2 <= max(ys) <= y1
    assert x0 - 1 <= min(xs) and max(xs) <= x1 + 1


@pytest.mark.parametrize("buffer", [False, True])
def test_underline_hangs_from_the_baseline(buffer):
    # "HHH" has no ink below its baseline, which is the bottom of its box:
    # the underline lies just under it, written as glyphs or as outlines.
    vl = make_layer("Point", [point(500, 500)], values=[["HHH", 0.0]])
    s = settings(bufferDraw=buffer, bufferSize=0.5)
    font = s.textFont
    font.setUnderline(True)
    s.textFont = font
    s.writeToLayer(vl)
    image, results = render([vl])
    lab = single(results)
    _, baseline = to_pixel(0, lab.labelRect.yMinimum())
    fm = QFontMetricsF(lab.labelFont)
    lowest = max(y for _, y in coloured(image, lambda r, g, b: (r > 150) & (g < 120) & (b < 120)))
    assert baseline <= lowest <= baseline + fm.underlinePos() + fm.lineWidth() + 1.5


def test_results_queries_by_point_and_rectangle():
    vl = make_layer("Point", [point(200, 200), point(700, 700)])
    settings().writeToLayer(vl)
    _, results = render([vl])
    a = [lab for lab in all_labels(results) if lab.featureId == 1][0]
    inside = a.labelRect.center()
    assert [lab.featureId for lab in results.labelsAtPosition(OrvPoint(inside.x(), inside.y()))] == [1]
    assert results.labelsAtPosition(OrvPoint(10, 990)) == []
    assert [lab.featureId for lab in results.labelsWithinRect(OrvRectangle(650, 650, 1000, 1000))] == [2]
