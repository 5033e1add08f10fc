"""Painting helpers for the diagram tests: an image, a render context on it and pixel checks."""
import warnings

import numpy as np

from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import OrvDiagramSettings, OrvFeature, OrvFields, OrvField, OrvMapToPixel, OrvRenderContext

from PyQt5.QtCore import QVariant

RED = QColor(255, 0, 0)
BLUE = QColor(0, 0, 255)
GREEN = QColor(0, 255, 0)


def feature(**values):
    fields = OrvFields()
    for name in values:
        fields.append(OrvField(name, QVariant.Double))
    f = OrvFeature(fields)
    f.setAttributes(list(values.values()))
    return f


def settings(attributes, colors, width=50.0, height=50.0, **attrs):
    s = OrvDiagramSettings()
    s.categoryAttributes = attributes
    s.categoryColors = colors
    s.size.setWidth(width)
    s.size.setHeight(height)
    for k, v in attrs.items():
        setattr(s, k, v)
    return s


def map_to_pixel():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return OrvMapToPixel()


class Canvas:
    """A white image with a painter and a render context of scale_factor pixels per millimetre."""

    def __init__(self, size=200, scale_factor=2.0, mupp=1.0):
        self.image = QImage(size, size, QImage.Format_ARGB32)
        self.image.fill(QColor(255, 255, 255))
        self.painter = QPainter(self.image)
        self.context = OrvRenderContext()
        self.context.setPainter(self.painter)
        self.context.setScaleFactor(scale_factor)
        m2p = map_to_pixel()
        m2p.setMapUnitsPerPixel(mupp)
        self.context.setMapToPixel(m2p)

    def finish(self):
        self.painter.end()
        return self.image


def rgb(image):
    img = image.convertToFormat(QImage.Format_ARGB32)
    ptr = img.constBits()
    ptr.setsize(img.height() * img.bytesPerLine())
    a = np.frombuffer(ptr, np.uint8).reshape(img.height(), img.bytesPerLine() // 4, 4)[:, :img.width()]
    return a[..., 2].astype(int), a[..., 1].astype(int), a[..., 0].astype(int)


def mask(image, color, tol=40):
    r, g, b = rgb(image)
    return (abs(r - color.red()) <= tol) & (abs(g - color.green()) <= tol) & (abs(b - color.blue()) <= tol)


def bbox(m):
    ys, xs = np.nonzero(m)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max(), ys.max()


def pixel(image, x, y):
    c = QColor(image.pixel(int(x), int(y)))
    return c.red(), c.green(), c.blue()
