"""A red square marker drawn at the middle of a 100 x 100 image at four
pixels a millimetre, through whatever paint effect its layer has."""
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import OrvMarkerSymbolV2, OrvRenderContext, OrvSymbolLayerV2Registry

SIZE = 100
DPMM = 4.0
# A 5 mm square: 20 pixels wide, from x = 40 to 60 and y = 40 to 60.
SQUARE_MM = 5


def square_layer(colour="#ff0000"):
    c = QColor(colour)
    return OrvSymbolLayerV2Registry.instance().symbolLayerMetadata("SimpleMarker").createSymbolLayer(
        {"name": "square", "color": "%d,%d,%d" % (c.red(), c.green(), c.blue()), "size": str(SQUARE_MM),
         "outline_style": "no", "size_unit": "MM"})


def context_for(painter):
    ctx = OrvRenderContext()
    ctx.setPainter(painter)
    ctx.setScaleFactor(DPMM)
    m2p = ctx.mapToPixel()
    m2p.setParameters(1, 0, 0, SIZE, SIZE, 0)
    ctx.setMapToPixel(m2p)
    return ctx


def draw(layer, background=None):
    """The image of the layer's marker at the middle; the layer is lent to a symbol and given back."""
    symbol = OrvMarkerSymbolV2([layer])
    img = QImage(SIZE, SIZE, QImage.Format_ARGB32_Premultiplied)
    img.fill(QColor(background) if background else QColor(0, 0, 0, 0))
    p = QPainter(img)
    ctx = context_for(p)
    symbol.startRender(ctx)
    symbol.renderPoint(QPointF(SIZE / 2, SIZE / 2), None, ctx)
    symbol.stopRender(ctx)
    p.end()
    symbol.takeSymbolLayer(0)
    return img


def rgba(img, x, y):
    return QColor.fromRgba(img.pixel(x, y)).getRgb()


def is_colour(img, x, y, colour, tolerance=10):
    r, g, b, a = rgba(img, x, y)
    c = QColor(colour)
    return a > 200 and abs(r - c.red()) <= tolerance and abs(g - c.green()) <= tolerance and abs(b - c.blue()) <= tolerance


def columns_with(img, y, pred):
    return [x for x in range(img.width()) if pred(rgba(img, x, y))]
