"""Settings of layout items that a script sets show on the page: each case
draws the item with the setting's values and measures where its ink went."""
import numpy
import pytest
from PyQt5.QtCore import QRectF, QSize, Qt
from PyQt5.QtGui import QFont, QImage, QPainter

from orvo._core import (OrvComposerLabel, OrvComposerMap, OrvComposerScaleBar, OrvComposition, OrvCoordinateReferenceSystem,
                        OrvMapSettings, OrvRectangle)


def ink_columns(image):
    img = image.convertToFormat(QImage.Format_ARGB32)
    bits = img.constBits()
    bits.setsize(img.byteCount())
    a = numpy.frombuffer(bytes(bits), numpy.uint8).reshape(img.height(), img.width(), 4).astype(int)
    dark = a[:, :, :3].sum(axis=2) < 384
    xs = numpy.nonzero(dark.any(axis=0))[0]
    return xs.min(), xs.max()


def label_page(align):
    composition = OrvComposition(OrvMapSettings())
    composition.setPaperSize(100, 40)
    label = OrvComposerLabel(composition)
    composition.addComposerLabel(label)
    label.setSceneRect(QRectF(0, 0, 100, 40))
    label.setBackgroundEnabled(False)
    label.setHtmlState(1)
    label.setText("<p>Ink</p>")
    font = QFont("DejaVu Sans")
    font.setPointSizeF(24)
    label.setFont(font)
    label.setMarginX(10)
    label.setHAlign(align)
    return ink_columns(composition.printPageAsRaster(0, QSize(500, 200)))


def scale_bar_page(align):
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:32633"))
    composition = OrvComposition(settings)
    composition.setPaperSize(297, 210)
    m = OrvComposerMap(composition, 10, 10, 180, 120)
    composition.addComposerMap(m)
    m.setNewExtent(OrvRectangle(400000, 5500000, 460000, 5540000))
    bar = OrvComposerScaleBar(composition)
    composition.addComposerScaleBar(bar)
    bar.setComposerMap(m)
    bar.setStyle("Numeric")
    bar.setBackgroundEnabled(False)
    bar.setFrameEnabled(False)
    bar.setAlignment(align)
    bar.setSceneRect(QRectF(20, 150, 200, bar.rect().height()))
    img = QImage(2970, 2100, QImage.Format_ARGB32)
    img.fill(Qt.white)

    p = QPainter(img)
    p.scale(10, 10)
    p.translate(bar.pos())
    bar.paint(p, None, None)
    p.end()
    left, right = ink_columns(img)
    return (left - 200) / 10.0, (right - 200) / 10.0  # mm from the item's left side


@pytest.mark.parametrize("draw, left, middle, right", [
    (label_page, Qt.AlignLeft, Qt.AlignHCenter, Qt.AlignRight),
    (scale_bar_page, OrvComposerScaleBar.Left, OrvComposerScaleBar.Middle, OrvComposerScaleBar.Right),
], ids=["HTML label horizontal alignment", "numeric scale bar alignment"])
def test_horizontal_alignment_places_the_text_in_the_item(qapp, draw, left, middle, right):
    at_left, at_middle, at_right = draw(left), draw(middle), draw(right)
    # The text keeps its width and moves right, about centred in the middle.
    width = at_left[1] - at_left[0]
    assert at_middle[1] - at_middle[0] == pytest.approx(width, abs=3)
    assert at_left[0] < at_middle[0] < at_right[0]
    centre = (at_middle[0] + at_middle[1]) / 2
    whole = (at_left[0] + at_right[1]) / 2
    assert centre == pytest.approx(whole, abs=max(3, width * 0.05))
