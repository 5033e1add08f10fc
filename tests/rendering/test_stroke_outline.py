"""Lines of solid pens wider than a pixel are drawn by filling the outline of
the stroke that the library builds itself: the pixels must be those of Qt's
own stroker (QPainter.drawPolyline with the same pen, drawn by PyQt5) for
every join and cap, with and without antialiasing, on lines with sharp
bends, near reversals, short and repeated segments. Pens the outline does
not take stay with Qt's stroker."""
import json
import math
import os
import random
import subprocess
import sys

import numpy
import pytest
from PyQt5.QtCore import QBuffer, QByteArray, QIODevice, QPointF, QRect, QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPen, QPolygonF
from PyQt5.QtSvg import QSvgGenerator

from orvo._core import (OrvLineSymbolV2, OrvMapToPixel, OrvRenderContext, OrvSimpleLineSymbolLayerV2,
                        OrvSymbolV2)

SIZE = 240
JOINS = [Qt.BevelJoin, Qt.MiterJoin, Qt.RoundJoin]
CAPS = [Qt.FlatCap, Qt.SquareCap, Qt.RoundCap]


def random_lines(seed, count=24):
    """Random walks mixing long steps with steps shorter than the pen, and a
    repeated point now and then."""
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        x, y = rng.uniform(20, SIZE - 20), rng.uniform(20, SIZE - 20)
        pts = [QPointF(x, y)]
        for _ in range(rng.randint(1, 8)):
            if rng.random() < 0.1:
                pts.append(QPointF(x, y))
                continue
            step = rng.uniform(0.3, 3.0) if rng.random() < 0.3 else rng.uniform(3.0, 40.0)
            x, y = x + rng.uniform(-step, step), y + rng.uniform(-step, step)
            pts.append(QPointF(x, y))
        lines.append(QPolygonF(pts))
    return lines


def bends():
    """Two segments meeting at every turn from slight to a full reversal,
    heading every way, so each join meets both its inner and outer case."""
    lines = []
    for i, turn in enumerate([5, 45, 90, 120, 150, 151.5, 160, 170, 179.9, 180]):
        heading = math.radians(37 * i)
        cx, cy = 30 + (i % 5) * 45, 60 + (i // 5) * 110
        a = heading + math.radians(turn)
        lines.append(QPolygonF([QPointF(cx - 20 * math.cos(heading), cy + 20 * math.sin(heading)), QPointF(cx, cy),
                                QPointF(cx + 20 * math.cos(a), cy - 20 * math.sin(a))]))
    return lines


def pixels(img):
    data = img.constBits()
    data.setsize(img.byteCount())
    return numpy.frombuffer(bytes(data), numpy.uint8).reshape(img.height(), img.width(), 4).astype(int)


def canvas(antialiased, translate=None):
    img = QImage(SIZE, SIZE, QImage.Format_ARGB32_Premultiplied)
    img.fill(QColor(255, 255, 255))
    p = QPainter(img)
    p.setRenderHint(QPainter.Antialiasing, antialiased)
    if translate:
        p.translate(*translate)
    return img, p


def line_layer(color, width, join, cap):
    layer = OrvSimpleLineSymbolLayerV2(color, width)
    layer.setWidthUnit(OrvSymbolV2.Pixel)
    layer.setPenJoinStyle(join)
    layer.setPenCapStyle(cap)
    return layer


def draw_ours(painter, lines, layer):
    ctx = OrvRenderContext()
    ctx.setPainter(painter)
    ctx.setMapToPixel(OrvMapToPixel(1.0))
    symbol = OrvLineSymbolV2([layer])
    symbol.startRender(ctx)
    for line in lines:
        symbol.renderPolyline(line, None, ctx)
    symbol.stopRender(ctx)


def draw_qt(painter, lines, pen):
    painter.setPen(pen)
    for line in lines:
        painter.drawPolyline(line)


def qt_pen(color, width, join, cap, style=Qt.SolidLine):
    return QPen(color, width, style, cap, join)


def both(lines, color, width, join, cap, antialiased=True, translate=None, style=Qt.SolidLine):
    ours, p = canvas(antialiased, translate)
    layer = line_layer(color, width, join, cap)
    if style != Qt.SolidLine:
        layer.setPenStyle(style)
    draw_ours(p, lines, layer)
    p.end()
    theirs, p = canvas(antialiased, translate)
    draw_qt(p, lines, qt_pen(color, width, join, cap, style))
    p.end()
    return pixels(ours), pixels(theirs)


def assert_like_qt(ours, theirs, antialiased=True):
    """Antialiased: no channel more than 3 levels apart. Without
    antialiasing a pixel whose centre lies on the outline's edge may fall
    either way: no more than two pixels differ."""
    if antialiased:
        assert numpy.abs(ours - theirs).max() <= 3
    else:
        assert (ours != theirs).any(axis=2).sum() <= 2


@pytest.mark.parametrize("antialiased", [True, False])
@pytest.mark.parametrize("cap", CAPS)
@pytest.mark.parametrize("join", JOINS)
def test_outline_gives_the_pixels_of_qts_stroker(join, cap, antialiased):
    for seed, width in [(1, 1.5), (2, 3.0), (3, 7.3), (4, 12.0), (7, 3.0)]:
        for lines in (random_lines(seed), bends()):
            ours, theirs = both(lines, QColor(20, 60, 200), width, join, cap, antialiased)
            assert (theirs != 255).any()
            assert_like_qt(ours, theirs, antialiased)


def reversals():
    """Lines that go exactly back the way they came, along the axes and on
    diagonals of whole pixels (where the turn has no rounding at all), to a
    point short of the start and to the start itself."""
    lines = []
    for i, (dx, dy) in enumerate([(1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-2, 1)]):
        cx, cy = 40 + (i % 3) * 80, 50 + (i // 3) * 110
        for back, side in [(7, 20), (12, -20), (12, 0)]:
            x, y = cx + side * dy, cy - side * dx
            lines.append(QPolygonF([QPointF(x - 12 * dx, y - 12 * dy), QPointF(x, y),
                                    QPointF(x - back * dx, y - back * dy)]))
    return lines


@pytest.mark.parametrize("antialiased", [True, False])
@pytest.mark.parametrize("cap", CAPS)
@pytest.mark.parametrize("join", JOINS)
def test_reversals_are_drawn_as_qt_draws_them(join, cap, antialiased):
    # a reversal has no inside: a miter runs out to its limit on both sides
    for width in (2.0, 5.0, 9.5):
        ours, theirs = both(reversals(), QColor(20, 60, 200), width, join, cap, antialiased)
        assert (theirs != 255).any()
        assert_like_qt(ours, theirs, antialiased)


@pytest.mark.parametrize("join, cap", [(Qt.BevelJoin, Qt.FlatCap), (Qt.MiterJoin, Qt.SquareCap),
                                       (Qt.RoundJoin, Qt.RoundCap)])
def test_translucent_lines_crossing_themselves_are_covered_once(join, cap):
    # a loop and a zigzag over itself: the winding fill covers the overlaps once
    lines = [QPolygonF([QPointF(30, 30), QPointF(200, 200), QPointF(200, 30), QPointF(30, 200), QPointF(40, 40)]),
             QPolygonF([QPointF(20, 120), QPointF(220, 121), QPointF(20, 122), QPointF(220, 123)])]
    ours, theirs = both(lines, QColor(200, 30, 30, 120), 9.0, join, cap)
    assert_like_qt(ours, theirs)


def test_translated_painter():
    lines = random_lines(5)
    ours, theirs = both(lines, QColor(0, 0, 0), 4.0, Qt.MiterJoin, Qt.SquareCap, translate=(13.25, -7.5))
    assert_like_qt(ours, theirs)


@pytest.mark.parametrize("scale", [0.5, 3.0])
def test_scaled_painters_stay_with_qts_stroker(scale):
    # a 1.5 px pen at half scale is under a device pixel wide, which Qt
    # draws with its thin-line path: the pixels stay Qt's either way
    images = []
    for ours in (True, False):
        img, p = canvas(True)
        p.scale(scale, scale)
        if ours:
            draw_ours(p, random_lines(8), line_layer(QColor(0, 90, 0), 1.5, Qt.BevelJoin, Qt.FlatCap))
        else:
            draw_qt(p, random_lines(8), qt_pen(QColor(0, 90, 0), 1.5, Qt.BevelJoin, Qt.FlatCap))
        p.end()
        images.append(pixels(img))
    assert numpy.array_equal(*images)


@pytest.mark.parametrize("line", [
    [(50, 50), (50, 50)],                      # no length: nothing drawn, as Qt draws nothing
    [(50, 50), (float("nan"), 80), (120, 90)],
    [(50, 50), (float("inf"), 80), (120, 90)],
    [(10, 10), (1e12, 40), (100, 200)],        # far outside the image
], ids=["zero-length", "nan", "inf", "huge"])
def test_degenerate_lines_are_drawn_as_qt_draws_them(line):
    lines = [QPolygonF([QPointF(x, y) for x, y in line])]
    ours, theirs = both(lines, QColor(0, 0, 0), 5.0, Qt.BevelJoin, Qt.SquareCap)
    assert_like_qt(ours, theirs)


@pytest.mark.parametrize("style", [Qt.DashLine, Qt.DotLine])
def test_dashed_pens_stay_with_qts_stroker(style):
    ours, theirs = both(random_lines(6), QColor(0, 0, 0), 3.0, Qt.BevelJoin, Qt.FlatCap, style=style)
    assert numpy.array_equal(ours, theirs)


def test_vector_output_keeps_lines_stroked():
    # an SVG file gets a stroked polyline, not the filled outline of one
    data = QByteArray()
    buf = QBuffer(data)
    buf.open(QIODevice.WriteOnly)
    svg = QSvgGenerator()
    svg.setOutputDevice(buf)
    svg.setSize(QSize(100, 100))
    svg.setViewBox(QRect(0, 0, 100, 100))
    p = QPainter(svg)
    draw_ours(p, [QPolygonF([QPointF(10, 10), QPointF(90, 20), QPointF(50, 90)])],
              line_layer(QColor(0, 0, 0), 4.0, Qt.BevelJoin, Qt.FlatCap))
    p.end()
    text = bytes(data).decode()
    assert "<polyline" in text and 'stroke-width="4"' in text


WIDE_LINE = """
import json, math, random, sys, warnings
import numpy
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QPen, QPolygonF
from PyQt5.QtWidgets import QApplication
warnings.simplefilter("ignore", DeprecationWarning)
app = QApplication([])
points, join, opacity = int(sys.argv[1]), Qt.PenJoinStyle(int(sys.argv[2])), float(sys.argv[3])
sys.path.insert(0, sys.argv[4])
import test_stroke_outline as t
t.SIZE = 1000
colour, width = QColor(20, 60, 200, 170), 30.0
rng = random.Random(5)
x = y = t.SIZE / 2
line = []
for _ in range(points):
    line.append(QPointF(x, y))
    a, step = rng.uniform(0, 2 * math.pi), rng.uniform(3, 40)
    x = min(max(x + step * math.cos(a), 10), t.SIZE - 10)
    y = min(max(y + step * math.sin(a), 10), t.SIZE - 10)
line = QPolygonF(line)
images = []
for ours in (True, False):
    img, p = t.canvas(True)
    p.setOpacity(opacity)
    if ours:
        t.draw_ours(p, [line], t.line_layer(colour, width, join, Qt.FlatCap))
    else:
        t.draw_qt(p, [line], t.qt_pen(colour, width, join, Qt.FlatCap))
    p.end()
    images.append(t.pixels(img))
a, b = images
white_a, white_b = (a == 255).all(axis=2), (b == 255).all(axis=2)
print(json.dumps({"covered": int((~white_b).sum()), "left white": int((white_a & ~white_b).sum()),
                  "most apart": int(numpy.abs(a - b).max())}))
"""


@pytest.mark.parametrize("join, opacity", [(Qt.MiterJoin, 1.0), (Qt.BevelJoin, 1.0), (Qt.MiterJoin, 0.5)],
                         ids=["miter", "bevel", "half opacity"])
def test_a_wide_line_of_many_points_is_drawn_whole(join, opacity):
    # 40,000 points 30 px wide: the outline has more than 65,535 points,
    # which Qt's polygon fill splits (leaving gaps and drawing overlaps
    # twice) and takes long over; Qt's own pen fills it whole, and so must
    # the outline, in a time of its own far under the limit (at half
    # opacity, which the direct fill does not take, Qt's pen draws it)
    args = ["40000", str(int(join)), str(opacity), os.path.dirname(__file__)]
    out = subprocess.run([sys.executable, "-c", WIDE_LINE] + args, capture_output=True, text=True, timeout=240,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    assert out.returncode == 0, out.stderr[-2000:]
    assert "too complex" not in out.stderr
    result = json.loads(out.stdout)
    assert result["covered"] > 500_000
    assert result["left white"] == 0
    assert result["most apart"] <= 3
