"""Simple markers drawn many times on an image blend images of themselves
kept for the drawing. The pixels must stay those of drawing each shape: the
reference is the same drawing recorded into a QPicture and played back onto
a raster image, which draws every shape itself.

A kept image puts its marker at most a thirty-second of a pixel from the
point (a sixteenth for markers over 28 pixels), so at random sub-pixel
points an antialiased edge pixel may differ by what such a move makes of a
black edge on white (up to 24 of 255, a few on average); at points on
eighths of a pixel only the rounding of one more blend differs. Dashed
outlines are left out at random points: their dashes change with moves of a
sixty-fourth of a pixel when each shape is drawn, cached or not."""
import random

import numpy
import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter, QPicture

from orvo._core import OrvDataDefined, OrvFeature, OrvField, OrvFields, OrvMarkerSymbolV2
from marker_helpers import context_for

N = 72


def as_array(img):
    img = img.convertToFormat(QImage.Format_ARGB32)
    bits = img.constBits()
    bits.setsize(img.byteCount())
    return numpy.frombuffer(bytes(bits), numpy.uint8).reshape(img.height(), img.width(), 4).astype(int)


def draw(symbol, points, setup=lambda p: None, recorded=False, fields=None, each=None):
    """The points drawn through symbol onto a white image, directly or
    through a recording; each(i, symbol) may change the symbol before point i
    and answer the feature and selection to draw it with."""
    img = QImage(N, N, QImage.Format_ARGB32_Premultiplied)
    img.fill(QColor(255, 255, 255))
    picture = QPicture()
    p = QPainter(picture if recorded else img)
    p.setRenderHint(QPainter.Antialiasing)
    setup(p)
    ctx = context_for(p, 4.0, 0.5, N)
    ctx.setSelectionColor(QColor(255, 255, 0))
    symbol.startRender(ctx, fields)
    for i, (x, y) in enumerate(points):
        feature, selected = each(i, symbol) if each else (None, False)
        symbol.renderPoint(QPointF(x, y), feature, ctx, -1, selected)
    symbol.stopRender(ctx)
    p.end()
    if recorded:
        p = QPainter(img)
        p.drawPicture(0, 0, picture)
        p.end()
    return as_array(img)


def marker(**props):
    base = {"name": "circle", "color": "220,80,40,200", "outline_color": "0,0,0", "outline_width": "1",
            "outline_width_unit": "Pixel", "size": "5", "size_unit": "Pixel"}
    base.update(props)
    return OrvMarkerSymbolV2.createSimple(base)


def random_points(count=60, seed=5):
    rng = random.Random(seed)
    return [(rng.uniform(6, N - 6), rng.uniform(6, N - 6)) for _ in range(count)]


def eighths(count=60, seed=6):
    rng = random.Random(seed)
    return [(rng.randint(6, N - 6) + rng.randint(0, 7) / 8, rng.randint(6, N - 6) + rng.randint(0, 7) / 8)
            for _ in range(count)]


SYMBOLS = {
    "circle": {},
    # Sharp joins of a wide outline reach past the shape's box.
    "star, wide mitred outline": {"name": "star", "size": "9", "outline_width": "3", "joinstyle": "miter"},
    "cross (a line shape)": {"name": "cross", "size": "7"},
    "big triangle": {"name": "triangle", "size": "30"},
}

# (name, painter setup, points, largest difference, largest mean over the painted pixels)
SETUPS = [
    ("random points", lambda p: None, random_points, 24, 4.0),
    ("moved by whole pixels", lambda p: p.translate(3, -2), random_points, 24, 4.0),
    ("points on eighths", lambda p: None, eighths, 2, 0.5),
    ("moved by half a pixel", lambda p: p.translate(0.5, 0.25), random_points, 0, 0),
    ("not antialiased", lambda p: p.setRenderHint(QPainter.Antialiasing, False), random_points, 0, 0),
    ("half opacity", lambda p: p.setOpacity(0.5), random_points, 0, 0),
    ("multiply", lambda p: p.setCompositionMode(QPainter.CompositionMode_Multiply), random_points, 0, 0),
    ("scaled", lambda p: p.scale(1.5, 1.5), lambda: [(x / 1.5, y / 1.5) for x, y in random_points()], 0, 0),
]


@pytest.mark.parametrize("props", SYMBOLS.values(), ids=SYMBOLS.keys())
@pytest.mark.parametrize("name, setup, points, largest, mean", SETUPS, ids=[s[0] for s in SETUPS])
def test_markers_drawn_many_times_keep_the_pixels_of_their_shapes(props, name, setup, points, largest, mean):
    pts = points()
    ours = draw(marker(**props), pts, setup)
    reference = draw(marker(**props), pts, setup, recorded=True)
    painted = reference[..., :3].min(axis=-1) < 250
    assert painted.sum() > 5 * len(pts) // 2
    diff = numpy.abs(ours - reference)
    assert diff.max() <= largest, (name, diff.max())
    assert diff[painted].mean() <= mean


def test_dashed_outlines_at_points_on_eighths():
    pts = eighths()
    props = {"name": "square", "size": "8", "outline_style": "dash"}
    assert numpy.abs(draw(marker(**props), pts) - draw(marker(**props), pts, recorded=True)).max() <= 2


def attribute_feature(fields, fid, colour):
    f = OrvFeature(fields, fid)
    f.setAttributes([colour])
    return f


def per_point_colour():
    fields = OrvFields()
    fields.append(OrvField("c", 10))
    symbol = marker(size="8")
    symbol.symbolLayer(0).setDataDefinedProperty("color", OrvDataDefined(True, True, '"c"'))
    colours = ["0,0,255,255", "0,200,0,255", "255,0,255,255"]
    return symbol, fields, lambda i, s: (attribute_feature(fields, i, colours[i % 3]), False)


def selected_every_other():
    return marker(size="8"), None, lambda i, s: (None, i % 2 == 1)


def growing():
    def each(i, s):
        s.symbolLayer(0).setSize(4 + i % 5)
        return None, False
    return marker(), None, each


def recoloured():
    def each(i, s):
        s.symbolLayer(0).setFillColor(QColor.fromHsv(40 * (i % 9), 255, 255))
        return None, False
    return marker(size="8"), None, each


def turned_along_a_line():
    def each(i, s):
        s.symbolLayer(0).setLineAngle(15 * i)
        return None, False
    return marker(name="arrow", size="9"), None, each


@pytest.mark.parametrize("make", [per_point_colour, selected_every_other, growing, recoloured, turned_along_a_line])
def test_markers_that_change_from_point_to_point_show_each_look(make):
    # Points on whole pixels: only a marker drawn with another point's look
    # could differ by more than one blend's rounding.
    pts = [(10 + 13 * (i % 5), 10 + 13 * (i // 5)) for i in range(25)]
    symbol, fields, each = make()
    ours = draw(symbol, pts, fields=fields, each=each)
    symbol, fields, each = make()
    reference = draw(symbol, pts, recorded=True, fields=fields, each=each)
    assert numpy.abs(ours - reference).max() <= 2


@pytest.mark.parametrize("antialias", [True, False], ids=["blended images", "shapes"])
@pytest.mark.parametrize("shape", ["circle", "cross"])
def test_markers_leave_the_painters_pen_and_brush(antialias, shape):
    img = QImage(N, N, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    p.setRenderHint(QPainter.Antialiasing, antialias)
    p.setPen(QColor(1, 2, 3))
    p.setBrush(QColor(4, 5, 6))
    ctx = context_for(p, 4.0, 0.5, N)
    symbol = marker(name=shape, size="8")
    symbol.startRender(ctx, None)
    for x, y in random_points(10):
        symbol.renderPoint(QPointF(x, y), None, ctx)
    symbol.stopRender(ctx)
    pen, brush = p.pen().color().getRgb(), p.brush().color().getRgb()
    p.end()
    assert (pen, brush) == ((1, 2, 3, 255), (4, 5, 6, 255))
    assert as_array(img)[..., 3].max() > 200


def test_markers_of_many_looks_past_the_bound_on_images_keep_their_pixels():
    """Markers of 200 looks drawn in turn, each at 64 phases, need more
    images than the images of all markers may take: those of the markers
    least recently drawn are dropped and made again when drawn again. The
    pixels stay those of drawing each shape (on eighths of a pixel: the
    rounding of one more blend, a little more where many markers overlap)
    and those of the same drawing done again."""
    size = 240
    rng = random.Random(9)
    looks = [{"name": "circle", "size": "22", "color": "%d,%d,%d,220" % (40 + i, 250 - i, (i * 37) % 256)}
             for i in range(200)]
    order = [(round_, look, (rng.randint(12, size - 12) + rng.randint(0, 7) / 8,
                             rng.randint(12, size - 12) + rng.randint(0, 7) / 8))
             for round_ in range(64) for look in range(len(looks))]

    def drawing(recorded=False):
        symbols = [marker(**props) for props in looks]
        img = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
        img.fill(QColor(255, 255, 255))
        picture = QPicture()
        p = QPainter(picture if recorded else img)
        p.setRenderHint(QPainter.Antialiasing)
        ctx = context_for(p, 4.0, 0.5, size)
        for s in symbols:
            s.startRender(ctx)
        for _, look, (x, y) in order:
            symbols[look].renderPoint(QPointF(x, y), None, ctx)
        for s in symbols:
            s.stopRender(ctx)
        p.end()
        if recorded:
            p = QPainter(img)
            p.drawPicture(0, 0, picture)
            p.end()
        return as_array(img)

    ours = drawing()
    assert (drawing() == ours).all()
    diff = numpy.abs(ours - drawing(recorded=True))
    assert diff.max() <= 4 and diff.mean() <= 0.2, (diff.max(), diff.mean())
