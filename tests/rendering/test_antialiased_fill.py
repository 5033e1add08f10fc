"""Plain polygons and the outlines of stroked lines are filled straight into
the image where the painter allows it: the image must come out byte for
byte as Qt's raster engine draws it.

Polygons go through a fill symbol layer's drawing on one painter and
through QPainter.drawPolygon (PyQt5) on another, with the same pen and
brush. Lines go through a line symbol layer on a painter as the renderer
has it and on one clipped to the whole image, which Qt then fills itself
(a clip to the whole image leaves every pixel as it is). Every case runs
on a noisy background, so that each pixel's share shows in its blend."""
import math
import random

import numpy
import pytest
from PyQt5.QtCore import QPointF, QRect, Qt
from PyQt5.QtGui import QBrush, QColor, QImage, QPainter, QPainterPath, QPen, QPolygonF

from orvo._core import (OrvLineSymbolV2, OrvRenderContext, OrvSimpleFillSymbolLayerV2,
                        OrvSimpleLineSymbolLayerV2, OrvSymbolV2, OrvSymbolV2RenderContext)

W, H = 300, 200
FORMATS = {"premultiplied": QImage.Format_ARGB32_Premultiplied, "rgb32": QImage.Format_RGB32,
           "argb32": QImage.Format_ARGB32}


def noise(fmt, seed, size=(W, H)):
    """An image of the format and size whose pixels are random valid values."""
    w, h = size
    rng = numpy.random.default_rng(seed)
    alpha = numpy.full((h, w), 255) if fmt == QImage.Format_RGB32 else rng.integers(0, 256, (h, w))
    channels = [rng.integers(0, 256, (h, w)) * alpha // 255 for _ in range(3)]
    argb = (alpha << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2]
    img = QImage(w, h, fmt)
    for y in range(h):
        row = img.scanLine(y)
        row.setsize(4 * w)
        row[:] = argb[y].astype("<u4").tobytes()
    return img


def pixels(img):
    data = img.constBits()
    data.setsize(img.sizeInBytes())
    return numpy.frombuffer(bytes(data), numpy.uint8).copy()


def star(rng, cx, cy, radius, points):
    return [QPointF(cx + rng.uniform(-radius, radius), cy + rng.uniform(-radius, radius)) for _ in range(points)]


def polygons(seed):
    """Self-crossing stars large and small, slivers a pixel wide, shapes
    across the image's edges and corners, vertices on pixel borders and on
    1/64 steps, upright and level edges, and shapes far outside."""
    rng = random.Random(seed)
    out = []
    for _ in range(12):
        out.append(star(rng, rng.uniform(-40, W + 40), rng.uniform(-40, H + 40), rng.uniform(5, 120), rng.randint(3, 14)))
    for _ in range(8):
        out.append(star(rng, rng.uniform(0, W), rng.uniform(0, H), rng.uniform(0.1, 2.0), rng.randint(3, 6)))
    for _ in range(6):
        x, y = rng.randint(0, W), rng.randint(0, H)
        out.append([QPointF(x, y), QPointF(x + rng.uniform(0, 1.5), y + rng.uniform(-90, 90)),
                    QPointF(x + rng.uniform(-1.5, 1.5), y + rng.uniform(-90, 90))])
    for _ in range(6):
        out.append([QPointF(round(p.x()), round(p.y() * 64) / 64)
                    for p in star(rng, rng.uniform(0, W), rng.uniform(0, H), 40, rng.randint(3, 9))])
    out += [
        [QPointF(-30, -30), QPointF(60, -10), QPointF(20, 70)],                      # over a corner
        [QPointF(W - 20, 40), QPointF(W + 50, 60), QPointF(W - 10, 120)],              # over the right edge
        [QPointF(10, H - 5), QPointF(200, H + 80), QPointF(250, H - 30)],              # over the bottom
        [QPointF(40, 40), QPointF(40, 90), QPointF(120, 90), QPointF(120, 40.5)],      # upright and level edges
        [QPointF(20, 20), QPointF(80, 20), QPointF(80, 60), QPointF(20, 60)],          # a rectangle
        [QPointF(1000, 1000), QPointF(1100, 1000), QPointF(1050, 1100)],               # outside
        [QPointF(-1e6, 10), QPointF(1e6, 30), QPointF(150, 190)],                      # beyond the engine's range
        [QPointF(50, 50), QPointF(float("nan"), 80), QPointF(120, 90)],
        [QPointF(60, 60), QPointF(61, 61)],                                            # two points
        [QPointF(W, 0), QPointF(W, H), QPointF(W - 0.25, H / 2)],                     # on the last column's edge
    ]
    # zigzags across the whole image: many cells to a row, and more cells
    # than the direct fill keeps room for
    for points in (1500, 3000):
        out.append([QPointF(-10 if i % 2 else W + 10, i * H / points) for i in range(points)])
    return [QPolygonF(p) for p in out]


def polygons_with_holes(seed):
    """Exteriors with holes of every kind: inside, crossing the exterior and
    each other, past the image's sides, of one or two points, empty, one a
    rectangle with a hole, a rectangle alone among empty holes, and one of
    many points (a coast of more cells than the room kept for them)."""
    rng = random.Random(seed)
    out = []
    for _ in range(10):
        cx, cy, r = rng.uniform(-30, W + 30), rng.uniform(-30, H + 30), rng.uniform(10, 120)
        exterior = QPolygonF(star(rng, cx, cy, r, rng.randint(3, 12)))
        holes = [QPolygonF(star(rng, cx + rng.uniform(-r, r), cy + rng.uniform(-r, r), rng.uniform(1, r / 2),
                                rng.randint(3, 8))) for _ in range(rng.randint(1, 4))]
        out.append((exterior, holes))
    square = QPolygonF([QPointF(20, 20), QPointF(120, 20), QPointF(120, 110), QPointF(20, 110), QPointF(20, 20)])
    out.append((square, [QPolygonF([QPointF(40, 40), QPointF(90, 45), QPointF(60, 90), QPointF(40, 40)])]))
    out.append((square, [QPolygonF(), QPolygonF([QPointF(50, 50)])]))
    out.append((QPolygonF(star(rng, 150, 100, 60, 7)), [QPolygonF([QPointF(140, 90), QPointF(160, 95)])]))
    coast = [QPointF(150 + (90 + 20 * math.sin(i / 7.0)) * math.cos(2 * math.pi * i / 9000),
                     100 + (90 + 20 * math.sin(i / 7.0)) * math.sin(2 * math.pi * i / 9000)) for i in range(9000)]
    out.append((QPolygonF(coast), [QPolygonF(star(rng, 150, 100, 30, 9)), QPolygonF(star(rng, 100, 80, 10, 5))]))
    return out


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("pen", ["no pen", "hairline"])
def test_polygons_with_holes_are_qts_pixels(seed, pen):
    fmt = FORMATS[["premultiplied", "rgb32"][seed % 2]]
    translate = [None, (3.5, -2.25)][seed // 2]
    size = (W, H) if seed % 2 == 0 else (3 * W, 3 * H)

    def setup(p):
        if translate:
            p.translate(*translate)
        p.setPen(PENS[pen])
        p.setBrush(BRUSHES[["opaque", "translucent"][seed % 2]])
    ours, theirs = fill_both(fmt, seed, setup, polygons_with_holes(seed), size)
    assert (ours != pixels(noise(fmt, seed, size))).any()
    assert numpy.array_equal(ours, theirs)


def symbol_context():
    ctx = OrvRenderContext()
    return ctx, OrvSymbolV2RenderContext(ctx, OrvSymbolV2.Pixel)


BRUSHES = {
    "opaque": QBrush(QColor(30, 140, 220)),
    "translucent": QBrush(QColor(200, 40, 40, 130)),
    "pattern": QBrush(QColor(0, 0, 0), Qt.Dense4Pattern),
}
PENS = {"no pen": QPen(Qt.NoPen), "hairline": QPen(QColor(0, 0, 0), 0), "wide": QPen(QColor(250, 220, 0), 2.5)}
TRANSLATIONS = {"none": None, "whole": (7, -3), "fraction": (13.25, -7.4)}


def fill_both(fmt, seed, setup, polys=None, size=(W, H)):
    """The polygons (those of polygons(seed) by default) drawn by a fill
    layer and by QPainter.drawPolygon, each on an image of the size and on a
    painter that setup(painter) has prepared: both images' bytes."""
    layer = OrvSimpleFillSymbolLayerV2()
    ctx, sctx = symbol_context()
    images = []
    for ours in (True, False):
        img = noise(fmt, seed, size)
        p = QPainter(img)
        p.setRenderHint(QPainter.Antialiasing)
        setup(p)
        ctx.setPainter(p)
        for poly in polygons(seed) if polys is None else polys:
            # A polygon with holes comes as (exterior, holes).
            poly, holes = poly if isinstance(poly, tuple) else (poly, None)
            if ours:
                layer._renderPolygon(p, poly, holes, sctx)
            elif holes:
                path = QPainterPath()
                path.setFillRule(Qt.OddEvenFill)
                for ring in [poly] + holes:
                    if not ring.isEmpty():
                        path.addPolygon(ring)
                        path.closeSubpath()
                p.drawPath(path)
            else:
                p.drawPolygon(poly)
        p.end()
        images.append(pixels(img))
    return images


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("pen", PENS)
@pytest.mark.parametrize("brush", BRUSHES)
@pytest.mark.parametrize("translate", TRANSLATIONS)
def test_polygons_of_a_fill_layer_are_qts_pixels(fmt, pen, brush, translate):
    def setup(p):
        if TRANSLATIONS[translate]:
            p.translate(*TRANSLATIONS[translate])
        p.setPen(PENS[pen])
        p.setBrush(BRUSHES[brush])
    assert numpy.array_equal(*fill_both(FORMATS[fmt], 11, setup))


PAINTERS_LEFT_TO_QT = {
    "aliased": lambda p: p.setRenderHint(QPainter.Antialiasing, False),
    "half opacity": lambda p: p.setOpacity(0.5),
    "clipped": lambda p: p.setClipRect(QRect(30, 20, 150, 120)),
    "scaled": lambda p: p.scale(1.5, 0.75),
    "plus": lambda p: p.setCompositionMode(QPainter.CompositionMode_Plus),
}


@pytest.mark.parametrize("state", PAINTERS_LEFT_TO_QT)
def test_painters_the_fill_does_not_take_draw_as_qt_draws(state):
    def setup(p):
        PAINTERS_LEFT_TO_QT[state](p)
        p.setPen(Qt.NoPen)
        p.setBrush(QColor(10, 100, 40))
    assert numpy.array_equal(*fill_both(QImage.Format_ARGB32_Premultiplied, 12, setup))


def random_lines(seed, count=60):
    """Random walks over the image and past its edges, with short steps and
    long ones."""
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        x, y = rng.uniform(-30, W + 30), rng.uniform(-30, H + 30)
        pts = [QPointF(x, y)]
        for _ in range(rng.randint(1, 19)):
            step = rng.uniform(0.5, 3.0) if rng.random() < 0.3 else rng.uniform(3.0, 60.0)
            angle = rng.uniform(0, 2 * math.pi)
            x, y = x + step * math.cos(angle), y + step * math.sin(angle)
            pts.append(QPointF(x, y))
        lines.append(QPolygonF(pts))
    lines.append(QPolygonF([QPointF(10, 10), QPointF(10, 150), QPointF(200, 150)]))  # upright and level, on pixel borders
    lines.append(QPolygonF([QPointF(-500, 20), QPointF(W + 500, 180)]))             # across the whole image
    return lines


@pytest.mark.parametrize("colour", [QColor(40, 120, 200), QColor(200, 40, 40, 130)], ids=["opaque", "translucent"])
@pytest.mark.parametrize("fmt", ["premultiplied", "rgb32"])
@pytest.mark.parametrize("width", [1.5, 2.0, 3.0, 7.3])
@pytest.mark.parametrize("join", [Qt.BevelJoin, Qt.MiterJoin])
@pytest.mark.parametrize("translate", TRANSLATIONS)
def test_stroked_lines_are_qts_pixels(fmt, width, join, translate, colour):
    images = []
    for ours in (True, False):
        img = noise(FORMATS[fmt], 7)
        p = QPainter(img)
        p.setRenderHint(QPainter.Antialiasing)
        if not ours:
            p.setClipRect(QRect(0, 0, W, H))
        if TRANSLATIONS[translate]:
            p.translate(*TRANSLATIONS[translate])
        layer = OrvSimpleLineSymbolLayerV2(colour, width)
        layer.setWidthUnit(OrvSymbolV2.Pixel)
        layer.setPenJoinStyle(join)
        layer.setPenCapStyle(Qt.FlatCap)
        ctx = OrvRenderContext()
        ctx.setPainter(p)
        symbol = OrvLineSymbolV2([layer])
        symbol.startRender(ctx)
        for line in random_lines(width * 10):
            symbol.renderPolyline(line, None, ctx)
        symbol.stopRender(ctx)
        p.end()
        images.append(pixels(img))
    assert (images[0] != pixels(noise(FORMATS[fmt], 7))).any()
    assert numpy.array_equal(*images)


def random_polygons(seed, count=150):
    """Polygons of every kind at random: vertices anywhere, on the 1/64
    steps the engine rounds to, on pixel and half-pixel borders; tiny ones,
    slivers nearly level or upright, steep and long edges, shapes past the
    image's sides and out to the engine's coordinate limits."""
    rng = random.Random(seed)
    snaps = [None, 64, 1, 2]
    out = []
    for _ in range(count):
        kind = rng.randrange(6)
        if kind == 0:    # anywhere over the image and past it
            pts = [(rng.uniform(-W / 2, 1.5 * W), rng.uniform(-H / 2, 1.5 * H)) for _ in range(rng.randint(3, 40))]
        elif kind == 1:  # under two pixels across
            cx, cy, r = rng.uniform(0, W), rng.uniform(0, H), rng.uniform(0.01, 2)
            pts = [(cx + rng.uniform(-r, r), cy + rng.uniform(-r, r)) for _ in range(rng.randint(3, 7))]
        elif kind == 2:  # slivers nearly level or nearly upright
            x, y, long_side = rng.uniform(-20, W + 20), rng.uniform(-20, H + 20), rng.uniform(5, 400)
            a = rng.uniform(-0.02, 0.02) + (math.pi / 2 if rng.random() < 0.5 else 0)
            t = rng.uniform(0.02, 1.5)
            pts = [(x, y), (x + long_side * math.cos(a), y + long_side * math.sin(a)),
                   (x + long_side * math.cos(a) - t * math.sin(a), y + long_side * math.sin(a) + t * math.cos(a))]
        elif kind == 3:  # a winding star
            cx, cy, r, n = rng.uniform(0, W), rng.uniform(0, H), rng.uniform(3, 200), rng.randint(5, 60)
            step = rng.choice([2, 3, 5, 7])
            pts = [(cx + r * math.cos(2 * math.pi * step * i / n), cy + r * math.sin(2 * math.pi * step * i / n))
                   for i in range(n)]
        elif kind == 4:  # reaching out to the engine's limits
            lim = 32767
            pts = [(rng.uniform(-lim / 2, lim / 2), rng.uniform(-lim / 2, lim / 2)) for _ in range(rng.randint(3, 6))]
            pts[0] = (rng.uniform(0, W), rng.uniform(0, H))
        else:            # a random walk with steps short and long
            x, y = rng.uniform(0, W), rng.uniform(0, H)
            pts = []
            for _ in range(rng.randint(3, 80)):
                s = rng.uniform(0.05, 2) if rng.random() < 0.4 else rng.uniform(2, 120)
                a = rng.uniform(0, 2 * math.pi)
                x, y = x + s * math.cos(a), y + s * math.sin(a)
                pts.append((x, y))
        snap = rng.choice(snaps)
        if snap:
            pts = [(round(x * snap) / snap, round(y * snap) / snap) for x, y in pts]
        out.append(QPolygonF([QPointF(x, y) for x, y in pts]))
    return out


def brush_only(brush, translate=None):
    """A setup for fill_both(): no pen, the brush, and the translation if any."""
    def setup(p):
        if translate:
            p.translate(*translate)
        p.setPen(Qt.NoPen)
        p.setBrush(brush)
    return setup


@pytest.mark.parametrize("seed", range(12))
def test_random_polygons_are_qts_pixels(seed):
    # Seeds 6 to 11 draw on an image large enough that the boxes of many
    # polygons hold too many pixels to add their cells up in place.
    rng = random.Random(1000 + seed)
    fmt = FORMATS[["premultiplied", "rgb32"][seed % 2]]
    brush = QBrush(QColor(rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.choice([255, 255, 90, 200])))
    translate = [None, (rng.uniform(-5, 5), rng.uniform(-5, 5)), (rng.randint(-9, 9), rng.randint(-9, 9))][seed % 3]
    size = (W, H) if seed < 6 else (3 * W, 3 * H)
    ours, theirs = fill_both(fmt, seed, brush_only(brush, translate), random_polygons(seed), size)
    assert (ours != pixels(noise(fmt, seed, size))).any()
    assert numpy.array_equal(ours, theirs)


@pytest.mark.parametrize("points", [6000, 20000, 65535])
def test_polygons_of_more_cells_than_the_room_are_qts_pixels(points):
    # zigzags over the whole image, steep and level: millions of cells,
    # filled a band of rows at a time (on an image of more pixels than the
    # cells the fill adds up in place)
    w, h = 2 * W, H
    level = [QPointF(-10.3 if i % 2 else w + 10.7, i * h / points) for i in range(points)]
    steep = [QPointF(i * w / points, -10.5 if i % 2 else h + 10.25) for i in range(points)]
    polys = [QPolygonF(level), QPolygonF(steep)]
    ours, theirs = fill_both(QImage.Format_ARGB32_Premultiplied, 3, brush_only(QBrush(QColor(200, 40, 40, 130))), polys,
                             (w, h))
    assert numpy.array_equal(ours, theirs)


def test_a_polygon_with_holes_of_more_points_than_qt_fills_in_one_polygon_is_qts_pixels():
    # Qt splits a polygon past 65,535 points, but fills a path whole.
    rng = random.Random(3)
    n = 70000
    coast = QPolygonF([QPointF(300 + (250 + 30 * math.sin(i / 3.0)) * math.cos(2 * math.pi * i / n),
                               300 + (250 + 30 * math.sin(i / 5.0)) * math.sin(2 * math.pi * i / n)) for i in range(n)])
    holes = [QPolygonF(star(rng, 300, 300, 80, 9))]
    ours, theirs = fill_both(QImage.Format_ARGB32_Premultiplied, 1, brush_only(BRUSHES["translucent"]), [(coast, holes)],
                             (600, 600))
    assert numpy.array_equal(ours, theirs)
