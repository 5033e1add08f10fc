"""Diagrams drawn by the render jobs: placed with the labels, drawn by the layer's renderer, kept in the layer's style."""
import math

import numpy as np
import pytest

from PyQt5.QtCore import QRectF, QSizeF
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDiagram, OrvDiagramLayerSettings, OrvDiagramSettings, OrvHistogramDiagram, OrvLinearlyInterpolatedDiagramRenderer,
                        OrvPieDiagram, OrvSingleCategoryDiagramRenderer)

from labeling_helpers import EXTENT, MUPP, SIZE, all_labels, make_layer, point, render, settings as label_settings
from diagram_helpers import BLUE, GREEN, RED, bbox, mask, settings

FIELDS = "field=name:string&field=a:double&field=b:double"


def pie_layer(points, values, size_mm=10.0, **layer_attrs):
    vl = make_layer("Point", [point(x, y) for x, y in points], fields=FIELDS,
                    values=[["P%d" % i, a, b] for i, (a, b) in enumerate(values)])
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a", "b"], [RED, BLUE], width=size_mm, height=size_mm))
    r.setDiagram(OrvPieDiagram())
    vl.setDiagramRenderer(r)
    s = OrvDiagramLayerSettings()
    s.placement = OrvDiagramLayerSettings.OverPoint
    for k, v in layer_attrs.items():
        setattr(s, k, v)
    vl.setDiagramLayerSettings(s)
    return vl


def interpolated_layer(row, diagram, upper_size, by_b=True, **diagram_settings):
    """A point at (500, 500) with the attributes of row and a diagram sized
    between 0 (value 0) and upper_size in mm (value 100), by "b" when by_b."""
    vl = make_layer("Point", [point(500.0, 500.0)], fields=FIELDS, values=[row])
    r = OrvLinearlyInterpolatedDiagramRenderer()
    r.setDiagramSettings(settings(["a", "b"], [RED, BLUE], **diagram_settings))
    r.setLowerValue(0.0)
    r.setUpperValue(100.0)
    r.setLowerSize(QSizeF(0, 0))
    r.setUpperSize(upper_size)
    if by_b:
        r.setClassificationAttributeIsExpression(True)
        r.setClassificationAttributeExpression('"b"')
    r.setDiagram(diagram)
    vl.setDiagramRenderer(r)
    s = OrvDiagramLayerSettings()
    s.placement = OrvDiagramLayerSettings.OverPoint
    vl.setDiagramLayerSettings(s)
    return vl


def overlap(a, b):
    w = min(a.xMaximum(), b.xMaximum()) - max(a.xMinimum(), b.xMinimum())
    h = min(a.yMaximum(), b.yMaximum()) - max(a.yMinimum(), b.yMinimum())
    return max(w, 0) * max(h, 0)


def to_pixel(x, y):
    return x / MUPP, SIZE - y / MUPP


@pytest.mark.parametrize("parallel", [False, True])
def test_pies_drawn_over_their_points(parallel):
    pts = [(200.0, 200.0), (700.0, 600.0)]
    vl = pie_layer(pts, [(1.0, 1.0), (3.0, 1.0)])
    image, results = render([vl], parallel=parallel)
    # 10 mm at 96 dpi: 37.8 px across, centred on each point.
    d = 10.0 * 96 / 25.4
    red, blue = mask(image, RED), mask(image, BLUE)
    for (x, y), (a, b) in zip(pts, [(1.0, 1.0), (3.0, 1.0)]):
        px, py = to_pixel(x, y)
        window = np.zeros_like(red)
        window[int(py - d):int(py + d), int(px - d):int(px + d)] = True
        box = bbox((red | blue) & window)
        assert box == pytest.approx((px - d / 2, py - d / 2, px + d / 2, py + d / 2), abs=2)
        # The red share is a / (a + b) of the disc.
        share = (red & window).sum() / ((red | blue) & window).sum()
        assert share == pytest.approx(a / (a + b), abs=0.03)
        # Red starts at twelve o'clock and turns counter-clockwise: just left of the top is red.
        assert red[int(py - d / 4), int(px - 2)] and blue[int(py - d / 4), int(px + 2)]
    assert (red | blue).sum() == pytest.approx(2 * math.pi * (d / 2) ** 2, rel=0.06)
    positions = [p for p in all_labels(results) if p.isDiagram]
    assert sorted(p.featureId for p in positions) == [1, 2]


def test_histogram_heights_from_interpolated_renderer():
    vl = interpolated_layer(["H", 30.0, 60.0], OrvHistogramDiagram(), QSizeF(0, 40), barWidth=5.0, scaleByArea=False)
    image, _ = render([vl])
    px_per_mm = 96 / 25.4
    # The larger value, 60, gets 60 % of 40 mm; the other bar half of that.
    tall = 0.6 * 40 * px_per_mm
    red, blue = bbox(mask(image, RED)), bbox(mask(image, BLUE))
    assert blue[3] - blue[1] + 1 == pytest.approx(tall, abs=1.5)
    assert red[3] - red[1] + 1 == pytest.approx(tall / 2, abs=1.5)
    assert red[3] == pytest.approx(blue[3], abs=1)                       # same base line
    assert blue[0] - red[0] == pytest.approx(5 * px_per_mm, abs=1.5)      # side by side
    # The diagram's box is centred on the point.
    cx, cy = to_pixel(500.0, 500.0)
    assert (red[0] + blue[2]) / 2 == pytest.approx(cx, abs=1.5)
    assert (blue[1] + blue[3]) / 2 == pytest.approx(cy, abs=1.5)


def test_diagrams_and_labels_do_not_overlap():
    vl = pie_layer([(500.0, 500.0)], [(1.0, 1.0)], placement=OrvDiagramLayerSettings.AroundPoint, showAll=False, dist=6.0)
    ls = label_settings(placement=1)  # over the point: the diagram must move aside
    ls.writeToLayer(vl)
    image, results = render([vl])
    placed = all_labels(results)
    assert sorted(p.isDiagram for p in placed) == [False, True]
    a, b = [p.labelRect for p in placed]
    assert overlap(a, b) < 1e-6


def test_show_all_false_keeps_overlapping_diagrams_apart():
    # Fifty features on one spot: only diagrams that fit without overlap are drawn.
    vl = pie_layer([(500.0, 500.0)] * 50, [(1.0, 1.0)] * 50, placement=OrvDiagramLayerSettings.AroundPoint, showAll=False)
    image, results = render([vl])
    diagrams = [p for p in all_labels(results) if p.isDiagram]
    assert 1 <= len(diagrams) <= 12
    rects = [p.labelRect for p in diagrams]
    for i in range(len(rects)):
        for j in range(i + 1, len(rects)):
            assert overlap(rects[i], rects[j]) < 1e-6


def test_disabled_or_invisible_diagrams_draw_nothing():
    vl = pie_layer([(500.0, 500.0)], [(1.0, 1.0)])
    r = vl.diagramRenderer()
    s = r.diagramSettings()[0]
    s.scaleBasedVisibility = True
    s.maxScaleDenominator = 10.0          # the map is at a far smaller scale
    r.setDiagramSettings(s)
    image, _ = render([vl])
    assert mask(image, RED).sum() == 0
    s.scaleBasedVisibility = False
    s.enabled = False
    r.setDiagramSettings(s)
    assert not vl.diagramsEnabled()
    image, _ = render([vl])
    assert mask(image, RED).sum() == 0


def test_missing_field_and_null_values():
    vl = pie_layer([(300.0, 300.0), (700.0, 700.0)], [(None, None), (2.0, 0.0)])
    r = vl.diagramRenderer()
    s = r.diagramSettings()[0]
    s.categoryAttributes = ["a", "nosuchfield", "b"]
    s.categoryColors = [RED, GREEN, BLUE]
    r.setDiagramSettings(s)
    image, _ = render([vl])
    assert mask(image, GREEN).sum() == 0
    red = bbox(mask(image, RED))
    px, py = to_pixel(700.0, 700.0)
    assert red is not None and abs((red[0] + red[2]) / 2 - px) < 3 and abs((red[1] + red[3]) / 2 - py) < 3


def test_style_round_trip_through_the_layer():
    vl = pie_layer([(500.0, 500.0)], [(1.0, 1.0)], priority=8, dist=1.5)
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    ok, err = vl.writeSymbology(node, doc, "")
    assert ok, err
    other = make_layer("Point", [point(500.0, 500.0)], fields=FIELDS, values=[["x", 1.0, 1.0]])
    ok, err = other.readSymbology(node, "")
    assert ok, err
    r = other.diagramRenderer()
    assert r.rendererName() == "SingleCategory" and r.diagram().diagramName() == "Pie"
    assert r.diagramAttributes() == ["a", "b"]
    assert (other.diagramLayerSettings().priority, other.diagramLayerSettings().dist) == (8, 1.5)
    image, _ = render([other])
    assert mask(image, RED).sum() > 100 and mask(image, BLUE).sum() > 100
    # A style without diagrams leaves the layer without them.
    empty = QDomDocument()
    node = empty.createElement("maplayer")
    empty.appendChild(node)
    other.readSymbology(node, "")
    assert other.diagramRenderer() is None


class Block(OrvDiagram):
    """A diagram written in Python: a green square of the settings' size."""

    def clone(self):
        return Block()

    def diagramName(self):
        return "Block"

    def diagramSize(self, *args):
        return args[2].size

    def legendSize(self, value, s, i):
        return 0.0

    def renderDiagram(self, f, context, s, pos):
        w = s.size.width() * context.scaleFactor()
        context.painter().fillRect(QRectF(pos.x(), pos.y() - w, w, w), QColor(0, 255, 0))


@pytest.mark.parametrize("parallel", [False, True])
def test_python_diagram_drawn_by_the_render_jobs(parallel):
    vl = pie_layer([(400.0, 600.0)], [(1.0, 1.0)], size_mm=8.0)
    vl.diagramRenderer().setDiagram(Block())
    image, _ = render([vl], parallel=parallel)
    d = 8.0 * 96 / 25.4
    px, py = to_pixel(400.0, 600.0)
    assert bbox(mask(image, GREEN)) == pytest.approx((px - d / 2, py - d / 2, px + d / 2, py + d / 2), abs=2)
    assert mask(image, RED).sum() == 0


def test_unknown_enumeration_values_are_handled():
    vl = make_layer("Point", [point(500.0, 500.0)], fields=FIELDS, values=[["H", 1.0, 2.0]])
    r = OrvSingleCategoryDiagramRenderer()
    s = settings(["a", "b"], [RED, BLUE], width=20.0, height=20.0, barWidth=4.0)
    s.diagramOrientation = 77      # drawn as Up
    s.sizeType = 42                # read as pixels
    s.labelPlacementMethod = -3
    r.setDiagramSettings(s)
    r.setDiagram(OrvHistogramDiagram())
    vl.setDiagramRenderer(r)
    ls = OrvDiagramLayerSettings()
    ls.placement = 1000
    vl.setDiagramLayerSettings(ls)
    image, results = render([vl])
    blue = bbox(mask(image, BLUE))
    assert blue is not None and blue[3] - blue[1] + 1 == pytest.approx(20, abs=1)
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    assert vl.writeSymbology(node, doc, "")[0]
    other = make_layer("Point", [point(500.0, 500.0)], fields=FIELDS, values=[["H", 1.0, 2.0]])
    assert other.readSymbology(node, "")[0]
    back = other.diagramRenderer().diagramSettings()[0]
    assert back.diagramOrientation == OrvDiagramSettings.Up
    assert other.diagramLayerSettings().placement == OrvDiagramLayerSettings.AroundPoint


@pytest.mark.parametrize("minimum, by_area, value, side_mm", [
    (0.0, False, 25.0, 5.0),      # a quarter of the way from 0 to 20 mm
    (8.0, False, 25.0, 8.0),      # raised to the minimum
    (8.0, False, 0.0, 8.0),       # no size at all: a disc of the minimum size
    (8.0, False, 100.0, 20.0),    # larger than the minimum: as it was
    (8.0, True, 25.0, 10.0),      # a quarter of the area: half the diameter
])
def test_minimum_size_of_interpolated_pies(minimum, by_area, value, side_mm):
    vl = interpolated_layer(["P", 1.0, value], OrvPieDiagram(), QSizeF(20, 20), scaleByArea=by_area, minimumSize=minimum)
    image, results = render([vl])
    d = side_mm * 96 / 25.4
    px, py = to_pixel(500.0, 500.0)
    box = bbox(mask(image, RED) | mask(image, BLUE))
    assert box == pytest.approx((px - d / 2, py - d / 2, px + d / 2, py + d / 2), abs=2)
    [placed] = [p for p in all_labels(results) if p.isDiagram]
    assert placed.labelRect.width() == pytest.approx(d * MUPP, rel=0.02)


def test_minimum_size_lengthens_the_longest_histogram_bar():
    # Values 2 and 4 of 100, classified by b = 4, give bars of 0.8 and 1.6 mm;
    # the longest is drawn at the minimum of 8 mm, the other keeps its share of it.
    vl = interpolated_layer(["H", 2.0, 4.0], OrvHistogramDiagram(), QSizeF(0, 40),
                            barWidth=5.0, scaleByArea=False, minimumSize=8.0)
    image, _ = render([vl])
    px_per_mm = 96 / 25.4
    red, blue = bbox(mask(image, RED)), bbox(mask(image, BLUE))
    assert blue[3] - blue[1] + 1 == pytest.approx(8 * px_per_mm, abs=1.5)
    assert red[3] - red[1] + 1 == pytest.approx(4 * px_per_mm, abs=1.5)
    assert (blue[1] + blue[3]) / 2 == pytest.approx(to_pixel(500.0, 500.0)[1], abs=1.5)


def drive(engine, layers, prepare=True):
    """One labeling pass by hand on a white image: init, each layer's diagrams, draw."""
    import warnings
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QImage, QPainter
    from orvo._core import OrvCoordinateReferenceSystem, OrvMapSettings, OrvRectangle, OrvRenderContext

    ms = OrvMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setOutputDpi(96)
    ms.setExtent(OrvRectangle(0, 0, EXTENT, EXTENT))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    image = QImage(SIZE, SIZE, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    ctx = OrvRenderContext.fromMapSettings(ms)
    ctx.setPainter(painter)
    engine.init(ms)
    added = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        for vl, record in layers:
            added.append(engine.prepareDiagramLayer(vl, [], ctx) if prepare else engine.addDiagramLayer(vl, record))
            for f in vl.getFeatures():
                engine.registerDiagramFeature(vl.id(), f, ctx)
    engine.drawLabeling(ctx)
    painter.end()
    results = engine.takeResults()
    engine.exit()
    return added, image, results


def test_add_diagram_layer_takes_the_layers_diagrams_into_placement():
    from orvo._core import OrvPalLabeling

    # The layer's own record would put the pie beside the point; the record
    # handed over puts it over the point, 15 mm across, with a renderer of its own.
    vl = pie_layer([(500.0, 500.0)], [(1.0, 3.0)], placement=OrvDiagramLayerSettings.AroundPoint, dist=5.0)
    record = OrvDiagramLayerSettings()
    record.placement = OrvDiagramLayerSettings.OverPoint
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a", "b"], [GREEN, BLUE], width=15.0, height=15.0))
    r.setDiagram(OrvPieDiagram())
    record.setRenderer(r)
    engine = OrvPalLabeling()
    with pytest.warns(DeprecationWarning):
        assert engine.addDiagramLayer(None, record) == 0
    added, image, results = drive(engine, [(vl, record)], prepare=False)
    assert added == [1]
    d = 15.0 * 96 / 25.4
    px, py = to_pixel(500.0, 500.0)
    assert bbox(mask(image, GREEN) | mask(image, BLUE)) == pytest.approx((px - d / 2, py - d / 2, px + d / 2, py + d / 2), abs=1.5)
    assert mask(image, RED).sum() == 0
    [placed] = all_labels(results)
    assert placed.isDiagram and placed.featureId == 1 and placed.layerID == vl.id()
    # A record without a renderer draws with the layer's.
    added, image, _ = drive(OrvPalLabeling(), [(vl, OrvDiagramLayerSettings())], prepare=False)
    assert added == [1] and mask(image, RED).sum() > 50
    # Neither has one: nothing to add.
    plain = make_layer("Point", [point(500.0, 500.0)], fields=FIELDS, values=[["x", 1.0, 1.0]])
    added, image, results = drive(OrvPalLabeling(), [(plain, OrvDiagramLayerSettings())], prepare=False)
    assert added == [0] and all_labels(results) == []


def test_python_engine_replaces_the_record_the_core_adds():
    from orvo._core import OrvLabelingEngineInterface, OrvPalLabeling

    seen = []

    class Engine(OrvPalLabeling):
        def addDiagramLayer(self, layer, record):
            # The core hands over the layer's record with its own renderer.
            seen.append((layer.id(), record.placement, record.getRenderer().rendererName()))
            mine = OrvDiagramLayerSettings(record)
            mine.placement = OrvDiagramLayerSettings.OverPoint
            return OrvPalLabeling.addDiagramLayer(self, layer, mine)

    vl = pie_layer([(300.0, 700.0)], [(1.0, 1.0)], placement=OrvDiagramLayerSettings.AroundPoint, dist=8.0)
    added, image, results = drive(Engine(), [(vl, None)])
    assert added == [1] and seen == [(vl.id(), OrvDiagramLayerSettings.AroundPoint, "SingleCategory")]
    d = 10.0 * 96 / 25.4
    px, py = to_pixel(300.0, 700.0)
    assert bbox(mask(image, RED) | mask(image, BLUE)) == pytest.approx((px - d / 2, py - d / 2, px + d / 2, py + d / 2), abs=1.5)

    class Minimal(OrvLabelingEngineInterface):
        """Only the abstract operations: the diagram ones keep the interface's own answers."""

        def init(self, *args):
            pass

        def willUseLayer(self, layer):
            return True

        def clearActiveLayers(self):
            pass

        def clearActiveLayer(self, layer_id):
            pass

        def prepareLayer(self, layer, names, ctx):
            return 1

        def registerFeature(self, layer_id, f, ctx):
            pass

        def drawLabeling(self, ctx):
            pass

        def exit(self):
            pass

        def labelsAtPosition(self, p):
            return []

        def labelsWithinRect(self, r):
            return []

        def clone(self):
            return Minimal()

    m = Minimal()
    with pytest.warns(DeprecationWarning):
        assert m.addDiagramLayer(vl, OrvDiagramLayerSettings()) == 0
    with pytest.warns(DeprecationWarning):
        assert OrvLabelingEngineInterface.addDiagramLayer(m, None, None) == 0
