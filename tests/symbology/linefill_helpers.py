"""Drawing helpers of the line and fill layer tests: an image, a render
context at a known resolution and scale, and pixel counts."""
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF

from orvo._core import OrvMapToPixel, OrvRenderContext, OrvSymbolV2, OrvSymbolV2RenderContext


def canvas(w=100, h=None):
    img = QImage(w, h or w, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    return img


def context_for(painter, dpmm=4.0, mupp=0.5):
    ctx = OrvRenderContext()
    ctx.setPainter(painter)
    ctx.setScaleFactor(dpmm)
    ctx.setMapToPixel(OrvMapToPixel(mupp))
    return ctx


def poly(*pts):
    return QPolygonF([QPointF(x, y) for x, y in pts])


def rect(x0, y0, x1, y1):
    return poly((x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0))


def draw_line(symbol, points, size=100, dpmm=4.0, mupp=0.5, h=None):
    img = canvas(size, h)
    p = QPainter(img)
    ctx = context_for(p, dpmm, mupp)
    symbol.startRender(ctx)
    symbol.renderPolyline(points, None, ctx)
    symbol.stopRender(ctx)
    p.end()
    return img


def draw_fill(symbol, points, rings=None, size=100, dpmm=4.0, mupp=0.5, antialias=False):
    img = canvas(size)
    p = QPainter(img)
    if antialias:
        p.setRenderHint(QPainter.Antialiasing)
    ctx = context_for(p, dpmm, mupp)
    symbol.startRender(ctx)
    symbol.renderPolygon(points, rings, None, ctx)
    symbol.stopRender(ctx)
    p.end()
    return img


def draw_layer(layer, fn, size=100, dpmm=4.0, mupp=0.5):
    """Runs fn(layer, symbol_context) between the layer's start and stop."""
    img = canvas(size)
    p = QPainter(img)
    ctx = context_for(p, dpmm, mupp)
    sc = OrvSymbolV2RenderContext(ctx, OrvSymbolV2.MM)
    layer.startRender(sc)
    fn(layer, sc)
    layer.stopRender(sc)
    p.end()
    return img


def rgba(img, x, y):
    return QColor.fromRgba(img.pixel(x, y)).getRgb()


def alpha(img, x, y):
    return QColor.fromRgba(img.pixel(x, y)).alpha()


def count(img, pred=lambda c: c[3] > 128):
    n = 0
    for y in range(img.height()):
        for x in range(img.width()):
            if pred(QColor.fromRgba(img.pixel(x, y)).getRgb()):
                n += 1
    return n


def column_run(img, x):
    """Rows of column x covered (alpha over half)."""
    return [y for y in range(img.height()) if alpha(img, x, y) > 128]


def row_runs(img, y, x0=0, x1=None):
    """Lengths of the covered and uncovered runs along row y, in order, starting with covered."""
    x1 = img.width() if x1 is None else x1
    runs, cur, n = [], None, 0
    for x in range(x0, x1):
        on = alpha(img, x, y) > 128
        if cur is None:
            cur, n = on, 1
        elif on == cur:
            n += 1
        else:
            runs.append((cur, n))
            cur, n = on, 1
    if cur is not None:
        runs.append((cur, n))
    return runs


def extent(img, pred=lambda c: c[3] > 128):
    xs, ys = [], []
    for y in range(img.height()):
        for x in range(img.width()):
            if pred(QColor.fromRgba(img.pixel(x, y)).getRgb()):
                xs.append(x)
                ys.append(y)
    return (min(xs), max(xs), min(ys), max(ys)) if xs else None
