"""Drawing helpers of the marker layer tests: a marker symbol drawn at the
middle of an image at a known resolution (pixels a millimetre) and map scale
(map units a pixel), the ink it left and where."""
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import OrvFeature, OrvField, OrvFields, OrvGeometry, OrvMarkerSymbolV2, OrvRenderContext

SIZE = 100


def context_for(painter, dpmm=4.0, mupp=0.5, size=SIZE):
    ctx = OrvRenderContext()
    ctx.setPainter(painter)
    ctx.setScaleFactor(dpmm)
    m2p = ctx.mapToPixel()
    # map (0, 0) at the middle of the image, y up
    m2p.setParameters(mupp, 0, 0, size, size, 0)
    ctx.setMapToPixel(m2p)
    return ctx


def draw(symbol_or_layer, feature=None, dpmm=4.0, mupp=0.5, size=SIZE, antialias=False):
    """Draws at the middle of the image; answers the image and the symbol's bounds.
    A layer is lent to a symbol for the drawing and given back afterwards."""
    lent = not isinstance(symbol_or_layer, OrvMarkerSymbolV2)
    symbol = OrvMarkerSymbolV2([symbol_or_layer]) if lent else symbol_or_layer
    img = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    if antialias:
        p.setRenderHint(QPainter.Antialiasing)
    ctx = context_for(p, dpmm, mupp, size)
    symbol.startRender(ctx, feature.fields() if feature is not None else None)
    at = QPointF(size / 2, size / 2)
    symbol.renderPoint(at, feature, ctx)
    bounds = symbol.bounds(at, ctx, feature) if feature is not None else symbol.bounds(at, ctx)
    symbol.stopRender(ctx)
    p.end()
    if lent:
        symbol.takeSymbolLayer(0)
    return img, bounds


def draw_feature(symbol, feature, dpmm=4.0, mupp=0.5, size=SIZE):
    """Draws a feature (map coordinates, (0, 0) at the middle) through the symbol."""
    img = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    ctx = context_for(p, dpmm, mupp, size)
    symbol.startRender(ctx, feature.fields())
    symbol.renderFeature(feature, ctx)
    symbol.stopRender(ctx)
    p.end()
    return img


def feature(wkt="POINT(0 0)", **attributes):
    fields = OrvFields()
    for name, value in attributes.items():
        fields.append(OrvField(name, 6 if isinstance(value, float) else (2 if isinstance(value, int) else 10)))
    f = OrvFeature(fields, 1)
    f.setAttributes(list(attributes.values()))
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


def rgba(img, x, y):
    return QColor.fromRgba(img.pixel(x, y)).getRgb()


def pixels(img, pred=lambda c: c[3] > 128):
    return [(x, y) for y in range(img.height()) for x in range(img.width())
            if pred(QColor.fromRgba(img.pixel(x, y)).getRgb())]


def extent(img, pred=lambda c: c[3] > 128):
    """(width, height, centre x, centre y) of the pixels that pred accepts, None when there are none."""
    pts = pixels(img, pred)
    if not pts:
        return None
    xs, ys = [x for x, _ in pts], [y for _, y in pts]
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1, (max(xs) + min(xs) + 1) / 2, (max(ys) + min(ys) + 1) / 2)


def near(rgb, want, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(rgb[:3], want[:3]))
