import warnings

import pytest
from PyQt5.QtCore import QPoint, QSize
from PyQt5.QtGui import QTransform

from orvo._core import OrvMapSettings, OrvMapToPixel, OrvPoint, OrvRectangle


def settings(extent=(0, 0, 100, 50), size=(200, 100), rotation=0):
    ms = OrvMapSettings()
    ms.setExtent(OrvRectangle(*extent))
    ms.setOutputSize(QSize(*size))
    ms.setRotation(rotation)
    return ms


# Extent 100 x 50 map units on 200 x 100 pixels: 0.5 units a pixel, the
# top left pixel corner at map (0, 50). Rotated 90 degrees clockwise about
# the output centre (100, 50), a point 25 units above the centre lands 50
# pixels right of it.
@pytest.mark.parametrize("rotation, point, pixel", [
    (0, (0, 50), (0, 0)),
    (0, (100, 0), (200, 100)),
    (0, (25, 40), (50, 20)),
    (90, (50, 25), (100, 50)),
    (90, (50, 50), (150, 50)),
    (180, (25, 40), (150, 80)),
])
def test_map_to_device_by_hand(rotation, point, pixel):
    m = settings(rotation=rotation).mapToPixel()
    p = m.transform(OrvPoint(*point))
    assert (p.x(), p.y()) == pytest.approx(pixel)
    back = m.toMapCoordinatesF(*pixel)
    assert (back.x(), back.y()) == pytest.approx(point)
    assert m.mapRotation() == rotation and m.mapWidth() == 200 and m.mapHeight() == 100


def test_transform_forms_and_copies():
    m = settings().mapToPixel()
    pt = OrvPoint(25, 40)
    out = m.transform(pt)
    assert (pt.x(), pt.y()) == (25, 40) and (out.x(), out.y()) == (50, 20)
    assert (m.transform(25, 40).x(), m.transform(25, 40).y()) == (50, 20)
    matrix = m.transform()
    assert isinstance(matrix, QTransform) and matrix.map(25.0, 40.0) == (50.0, 20.0)
    p = m.toMapCoordinates(QPoint(50, 20))
    assert (p.x(), p.y()) == (25, 40)
    p = m.toMapCoordinates(50, 20)
    assert (p.x(), p.y()) == (25, 40)
    # transformInPlace starts from the map origin, whose device position it gives.
    assert m.transformInPlace() == (0.0, 100.0)
    with pytest.raises(TypeError):
        m.transform(None)
    copy = OrvMapToPixel(m)
    m.setMapUnitsPerPixel(1)
    assert copy.mapUnitsPerPixel() == 0.5 and copy.transform() == matrix


def test_parameters_and_deprecated_setters():
    m = OrvMapToPixel(settings().mapToPixel())
    m.setParameters(2.0, 10, 20, 40, 30, 0)
    p = m.toMapCoordinatesF(0, 0)
    assert (p.x(), p.y()) == (-30, 50)  # centre minus half the output in map units
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.setYMaximum(100.0)   # the top edge shows y = 100; the height stays
        assert m.toMapCoordinatesF(0, 0).y() == pytest.approx(100) and m.mapHeight() == 30
        m.setYMinimum(0.0)
        assert m.toMapCoordinatesF(0, 30).y() == pytest.approx(0)
        m.setXMinimum(5.0)
        assert m.toMapCoordinatesF(0, 0).x() == pytest.approx(5)
    assert "Rotation" in m.showParameters()


def test_deprecated_constructor_warns_copy_does_not():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        legacy = OrvMapToPixel()
        assert [w.category for w in caught] == [DeprecationWarning]
        OrvMapToPixel(legacy)
        assert len(caught) == 1
        # 2 units a pixel, 100 pixels high, lower left corner at (10, 20).
        m = OrvMapToPixel(2, 100, 20, 10)
        p = m.transform(10, 220)
        assert (p.x(), p.y()) == (0, 0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvMapToPixel(1.0)
    # Four zeros: no resolution, nothing divided by zero.
    assert legacy.mapUnitsPerPixel() == 0 and legacy.transform(3, 4).x() == 3
