"""Diagram base and kinds: Python subclasses, the expression cache and what pies, histograms and text draw."""
import math
import warnings

import numpy as np
import pytest

from PyQt5.QtCore import QPointF, QSizeF
from PyQt5.QtGui import QColor, QPen

from orvo._core import (OrvDiagram, OrvDiagramInterpolationSettings, OrvDiagramSettings, OrvExpressionContext,
                        OrvHistogramDiagram, OrvPieDiagram, OrvSingleCategoryDiagramRenderer, OrvSymbolV2, OrvTextDiagram)
from PyQt5.QtXml import QDomDocument

from diagram_helpers import BLUE, GREEN, RED, Canvas, bbox, feature, mask, pixel, settings


def test_base_is_abstract():
    with pytest.raises(TypeError):
        OrvDiagram()

    class Bare(OrvDiagram):
        pass

    d = Bare()
    assert d.clone() is None     # the missing clone is reported, no object comes back
    with pytest.raises(TypeError):
        OrvDiagram.diagramName(OrvPieDiagram())


@pytest.mark.parametrize("kind, name", [(OrvPieDiagram, "Pie"), (OrvHistogramDiagram, "Histogram"), (OrvTextDiagram, "Text")])
def test_kind_names_and_clones(kind, name):
    d = kind()
    assert d.diagramName() == name
    c = d.clone()
    assert type(c) is kind and c.diagramName() == name
    assert type(kind(d)) is kind
    with pytest.raises(TypeError):
        kind(None)


def test_text_enumerations():
    assert OrvTextDiagram.Triangle == 2 and OrvTextDiagram.Vertical == 1 and OrvTextDiagram.Rectangle == 1


def renderer_xml(diagram):
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagram(diagram)
    doc = QDomDocument()
    root = doc.createElement("layer")
    r.writeXML(root, doc, None)
    return root.firstChildElement("SingleCategoryDiagramRenderer").attribute("diagramType")


def test_python_name_reaches_the_core():
    class Named(OrvPieDiagram):
        def diagramName(self):
            return "Donut"

    d = Named()
    assert OrvPieDiagram.diagramName(d) == "Pie"
    assert renderer_xml(d) == "Donut"


def test_python_clone_must_return_its_kind(capsys):
    class Wrong(OrvPieDiagram):
        def clone(self):
            return OrvTextDiagram()

    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagram(Wrong())
    copy = r.clone()                      # the renderer's copy clones the diagram
    assert copy.diagram() is None
    assert "TypeError" in capsys.readouterr().err


def test_python_clone_stays_alive_with_the_native_owner():
    class Mine(OrvPieDiagram):
        def __init__(self, tag):
            super().__init__()
            self.tag = tag

        def clone(self):
            return Mine(self.tag + "'")

    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagram(Mine("a"))
    copy = r.clone()
    del r
    d = copy.diagram()
    assert isinstance(d, Mine) and d.tag == "a'"


def test_size_of_wrong_python_form_is_invalid(capsys):
    class FourOnly(OrvHistogramDiagram):
        def diagramSize(self, a, b, c, d):
            return QSizeF(1, 1)

    r = OrvSingleCategoryDiagramRenderer()
    s = settings(["a"], [RED])
    r.setDiagramSettings(s)
    r.setDiagram(FourOnly())
    canvas = Canvas()
    size = r.sizeMapUnits(feature(a=1.0), canvas.context)
    canvas.finish()
    assert not size.isValid()
    assert "TypeError" in capsys.readouterr().err


def test_expression_cache():
    d = OrvPieDiagram()
    ctx = OrvExpressionContext()
    e = d.getExpression('"a" + 1', ctx)
    assert d.getExpression('"a" + 1', ctx).expression() == e.expression()
    del d
    assert e.expression() == '"a" + 1'          # the expression keeps its diagram
    d = OrvPieDiagram()
    e = d.getExpression("2 * 3", ctx)
    d.clearCache()
    assert e.evaluate() == 6                     # handed to Python, not freed
    with pytest.warns(DeprecationWarning):
        d.getExpression("1", None)


def test_deprecated_attribute_form_warns():
    d = OrvPieDiagram()
    canvas = Canvas()
    s = settings(["a"], [RED])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        d.renderDiagram(feature(a=1.0), canvas.context, s, QPointF(10, 110))
        with pytest.raises(DeprecationWarning):
            OrvDiagram.renderDiagram(d, [1.0], canvas.context, s, QPointF(10, 110))
    with pytest.raises(TypeError):
        d.renderDiagram([1.0], canvas.context, s, QPointF(10, 110))
    canvas.finish()


def test_protected_helpers():
    class Probe(OrvPieDiagram):
        pass

    d = Probe()
    canvas = Canvas(scale_factor=3.0)
    s = OrvDiagramSettings()
    s.penWidth = 0.5
    pen = QPen()
    d.setPenWidth(pen, s, canvas.context)
    assert pen.widthF() == pytest.approx(1.5)
    assert d.sizePainterUnits(QSizeF(2, 4), s, canvas.context) == QSizeF(6, 12)
    v = d.sizePainterUnits(0.1, s, canvas.context)
    assert v == pytest.approx(0.3, rel=1e-6) and v != 0.1 * 3.0     # single precision
    i = OrvDiagramInterpolationSettings()
    i.lowerValue, i.upperValue = 0.0, 100.0
    i.lowerSize, i.upperSize = QSizeF(0, 0), QSizeF(20, 20)
    s.scaleByArea = False
    assert d.sizeForValue(50, s, i) == QSizeF(10, 10)
    assert d.sizeForValue(500, s, i) == QSizeF(20, 20)     # clamped
    s.scaleByArea = True
    got = d.sizeForValue(25, s, i)
    assert got.width() == pytest.approx(10.0)              # a quarter of the area: half the side
    canvas.finish()


def test_pie_sectors_at_their_angles():
    # 50 mm at 2 px/mm: a circle of radius 50 px centred on (60, 60).
    s = settings(["a", "b"], [RED, BLUE])
    canvas = Canvas()
    OrvPieDiagram().renderDiagram(feature(a=1.0, b=3.0), canvas.context, s, QPointF(10, 110))
    img = canvas.finish()
    cx, cy, r = 60, 60, 50
    # From twelve o'clock counter-clockwise: a quarter red (upper left), the rest blue.
    for angle, expected in [(135, RED), (100, RED), (170, RED), (45, BLUE), (225, BLUE), (315, BLUE), (80, BLUE), (190, BLUE)]:
        x = cx + 0.6 * r * math.cos(math.radians(angle))
        y = cy - 0.6 * r * math.sin(math.radians(angle))
        assert pixel(img, x, y) == (expected.red(), expected.green(), expected.blue()), angle
    red = mask(img, RED).sum()
    assert red == pytest.approx(math.pi * r * r / 4, rel=0.05)
    assert bbox(mask(img, RED) | mask(img, BLUE)) == pytest.approx((10, 10, 109, 109), abs=1)


def test_pie_angle_offset_and_nonpositive_values():
    # Start at three o'clock (0); the negative category draws nothing.
    s = settings(["a", "b", "c"], [RED, GREEN, BLUE], angleOffset=0)
    canvas = Canvas()
    OrvPieDiagram().renderDiagram(feature(a=1.0, b=-5.0, c=1.0), canvas.context, s, QPointF(10, 110))
    img = canvas.finish()
    assert mask(img, GREEN).sum() == 0
    assert pixel(img, 60, 40) == (255, 0, 0)       # above the centre: the first half, counter-clockwise from three o'clock
    assert pixel(img, 60, 80) == (0, 0, 255)


@pytest.mark.parametrize("orientation, boxes", [
    # bars of 10 mm (20 px), values 2 and 4: the longer one 40 mm (80 px), the shorter 40 px
    (OrvDiagramSettings.Up, [(10, 70, 29, 109), (30, 30, 49, 109)]),
    (OrvDiagramSettings.Down, [(10, 30, 29, 69), (30, 30, 49, 109)]),
    (OrvDiagramSettings.Right, [(10, 70, 49, 89), (10, 90, 89, 109)]),
    (OrvDiagramSettings.Left, [(50, 70, 89, 89), (10, 90, 89, 109)]),
])
def test_histogram_bars(orientation, boxes):
    s = settings(["a", "b"], [RED, BLUE], width=40.0, height=40.0, barWidth=10.0, diagramOrientation=orientation)
    canvas = Canvas()
    OrvHistogramDiagram().renderDiagram(feature(a=2.0, b=4.0), canvas.context, s, QPointF(10, 110))
    img = canvas.finish()
    assert bbox(mask(img, RED)) == pytest.approx(boxes[0], abs=1)
    assert bbox(mask(img, BLUE)) == pytest.approx(boxes[1], abs=1)


def test_histogram_sizes():
    s = settings(["a", "b", "c"], [RED, BLUE, GREEN], width=40.0, height=30.0, barWidth=4.0)
    canvas = Canvas()
    h = OrvHistogramDiagram()
    assert h.diagramSize([1.0], canvas.context, s) == QSizeF(12, 30)
    i = OrvDiagramInterpolationSettings()
    i.lowerValue, i.upperValue = 0.0, 10.0
    i.lowerSize, i.upperSize = QSizeF(0, 0), QSizeF(0, 20)
    # The classification value, b = 5, is half way: the longest bar is 10 mm long.
    i.classificationAttribute = 1
    assert h.diagramSize(feature(a=1.0, b=5.0, c=2.0), canvas.context, s, i) == QSizeF(12, 10)
    i.classificationAttribute = 0
    assert h.diagramSize(feature(a=1.0, b=5.0, c=2.0), canvas.context, s, i) == QSizeF(12, 2)
    assert h.legendSize(10.0, s, i) == 20.0
    canvas.finish()


def test_text_diagram_draws_shape_and_values():
    s = settings(["a"], [RED], backgroundColor=QColor(0, 255, 0))
    canvas = Canvas()
    OrvTextDiagram().renderDiagram(feature(a=8.0), canvas.context, s, QPointF(10, 110))
    img = canvas.finish()
    assert bbox(mask(img, GREEN)) == pytest.approx((10, 10, 109, 109), abs=2)
    red = bbox(mask(img, RED, tol=90))
    assert red is not None and 30 < red[0] and red[2] < 90 and 30 < red[1] and red[3] < 90


def test_zero_or_negative_sizes_draw_nothing():
    for w, h in [(0, 0), (-5, 10), (float("nan"), 10)]:
        s = settings(["a"], [RED], width=w, height=h)
        canvas = Canvas()
        OrvPieDiagram().renderDiagram(feature(a=1.0), canvas.context, s, QPointF(10, 110))
        OrvTextDiagram().renderDiagram(feature(a=1.0), canvas.context, s, QPointF(10, 110))
        img = canvas.finish()
        assert mask(img, RED).sum() == 0


def test_python_diagram_driven_by_a_renderer():
    calls = []

    class Square(OrvDiagram):
        def clone(self):
            return Square()

        def diagramName(self):
            return "Square"

        def diagramSize(self, *args):
            return QSizeF(5, 5)

        def legendSize(self, value, s, i):
            return 1.0

        def renderDiagram(self, f, context, s, pos):
            calls.append((f.attributes(), pos))
            context.painter().fillRect(int(pos.x()), int(pos.y()) - 10, 10, 10, QColor(255, 0, 0))

    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a"], [RED]))
    r.setDiagram(Square())
    canvas = Canvas()
    r.renderDiagram(feature(a=4.0), canvas.context, QPointF(20, 40))
    img = canvas.finish()
    assert calls == [([4.0], QPointF(20, 40))]
    assert bbox(mask(img, RED)) == (20, 30, 29, 39)
