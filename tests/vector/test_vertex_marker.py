"""Vertex markers drawn by the vector layer: a semi-transparent red disc or
a red cross of the size asked for, centred on the point; nothing for
NoMarker, sizes below one or points that are not finite."""
import pytest
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import OrvVectorLayer


def marked(*args):
    image = QImage(40, 40, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    OrvVectorLayer.drawVertexMarker(*args[:2], painter, *args[2:])
    painter.end()
    return image


def reddish(image):
    return {(x, y) for y in range(image.height()) for x in range(image.width()) if QColor(image.pixel(x, y)) != QColor(255, 255, 255)}


def test_cross_lies_on_the_diagonals_of_its_size():
    drawn = reddish(marked(20.0, 20.0, OrvVectorLayer.Cross, 10))
    assert (20, 20) in drawn and (16, 16) in drawn and (24, 16) in drawn
    assert all(abs(abs(x - 20) - abs(y - 20)) <= 1 and abs(x - 20) <= 6 for x, y in drawn)


def test_circle_is_a_semi_transparent_red_disc():
    image = marked(20.0, 20.0, OrvVectorLayer.SemiTransparentCircle, 16)
    inside = QColor(image.pixel(20, 20))
    assert inside.red() == 255 and 150 < inside.green() < 255 and inside.green() == inside.blue()
    drawn = reddish(image)
    assert all((x - 20) ** 2 + (y - 20) ** 2 <= 10 ** 2 for x, y in drawn)
    assert (12, 20) in drawn and (28, 20) in drawn


@pytest.mark.parametrize("x, y, kind, size", [
    (20.0, 20.0, OrvVectorLayer.NoMarker, 10),
    (20.0, 20.0, OrvVectorLayer.Cross, 0),
    (20.0, 20.0, OrvVectorLayer.Cross, -5),
    (float("nan"), 20.0, OrvVectorLayer.SemiTransparentCircle, 10),
    (20.0, float("inf"), OrvVectorLayer.Cross, 10),
])
def test_nothing_drawn(x, y, kind, size):
    assert reddish(marked(x, y, kind, size)) == set()


def test_inactive_painter_is_refused_quietly():
    painter = QPainter()
    OrvVectorLayer.drawVertexMarker(1.0, 1.0, painter, OrvVectorLayer.Cross, 5)
