"""One wide line of many points: a random walk of n points over a 3000 x
3000 antialiased image, 30 px wide with miter joins and a translucent
colour, drawn through a simple line symbol layer against Qt's own pen
(QPainter.drawPolyline) on the same line, at n 4x apart. The outline of
the larger lines has more than 65,535 points. Prints the ratios (ours /
Qt's pen; below 1 ours is faster), how far the images lie apart (the most
any channel differs, and the pixels Qt's pen covers that ours leaves
white, which must be 0) and the growth exponents of both (1 is linear):

    PYTHONPATH=build/python taskset -c 4-7 /usr/bin/python3 bench/rendering/bench_wide_line.py [smallest] [pairs]
"""
import math
import os
import random
import sys
import warnings

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, growth_line, image_array, load  # noqa: E402

from PyQt5.QtCore import QPointF, Qt  # noqa: E402
from PyQt5.QtGui import QColor, QImage, QPainter, QPen, QPolygonF  # noqa: E402

from orvo._core import (OrvLineSymbolV2, OrvMapToPixel, OrvRenderContext, OrvSimpleLineSymbolLayerV2,  # noqa: E402
                        OrvSymbolV2)

SIZE = 3000
WIDTH = 30.0
COLOUR = QColor(20, 60, 200, 170)


def walk(n, seed=5):
    rng = random.Random(seed)
    x = y = SIZE / 2
    points = []
    for _ in range(n):
        points.append(QPointF(x, y))
        a, step = rng.uniform(0, 2 * math.pi), rng.uniform(3, 40)
        x = min(max(x + step * math.cos(a), 10), SIZE - 10)
        y = min(max(y + step * math.sin(a), 10), SIZE - 10)
    return QPolygonF(points)


def drawn(draw):
    img = QImage(SIZE, SIZE, QImage.Format_ARGB32_Premultiplied)
    img.fill(QColor(255, 255, 255))
    p = QPainter(img)
    p.setRenderHint(QPainter.Antialiasing)
    draw(p)
    p.end()
    return img


def ours(line):
    def draw(p):
        layer = OrvSimpleLineSymbolLayerV2(COLOUR, WIDTH)
        layer.setWidthUnit(OrvSymbolV2.Pixel)
        layer.setPenJoinStyle(Qt.MiterJoin)
        layer.setPenCapStyle(Qt.FlatCap)
        ctx = OrvRenderContext()
        ctx.setPainter(p)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.setMapToPixel(OrvMapToPixel(1.0))
        symbol = OrvLineSymbolV2([layer])
        symbol.startRender(ctx)
        symbol.renderPolyline(line, None, ctx)
        symbol.stopRender(ctx)
    return lambda: drawn(draw)


def qts(line):
    def draw(p):
        p.setPen(QPen(COLOUR, WIDTH, Qt.SolidLine, Qt.FlatCap, Qt.MiterJoin))
        p.drawPolyline(line)
    return lambda: drawn(draw)


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 6250
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    sizes = [smallest, 4 * smallest, 16 * smallest]
    print("one line of %s points, %g px wide, miter joins, %d x %d, antialiased; %d cores, load %.1f" % (
        "/".join(str(n) for n in sizes), WIDTH, SIZE, SIZE, len(os.sched_getaffinity(0)), load()))
    results = []
    for n in sizes:
        line = walk(n)
        timed = compare(ours(line), qts(line), pairs=pairs, warm=False)
        a, b = image_array(timed.ours_result).astype(int), image_array(timed.peer_result).astype(int)
        white_a, white_b = (a == 255).all(axis=-1), (b == 255).all(axis=-1)
        print("%7d points   ours / Qt's pen: %s; most apart %d, left white %d" % (
            n, timed, numpy.abs(a - b).max(), (white_a & ~white_b).sum()), flush=True)
        results.append(timed)
    print(growth_line("drawing", sizes, results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
