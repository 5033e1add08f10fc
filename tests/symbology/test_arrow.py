"""Arrow line layer: shaft and head sizes measured in pixels against the
widths and lengths given, head placement, halves, ownership of its fill."""
import pytest
from PyQt5.QtGui import QColor

from orvo._core import (OrvArrowSymbolLayer, OrvFillSymbolV2, OrvLineSymbolV2, OrvMapUnitScale, OrvSimpleFillSymbolLayerV2,
                        OrvSymbolLayerV2Registry, OrvSymbolV2)

from linefill_helpers import alpha, column_run, draw_line, extent, poly, rgba

A = OrvArrowSymbolLayer


def arrow():
    layer = A()
    layer.setColor(QColor(0, 0, 255))
    layer.setArrowWidth(2), layer.setArrowStartWidth(2)  # 8 px
    layer.setHeadLength(5), layer.setHeadThickness(2)  # 20 px long, 8 px beyond the shaft on each side
    return layer


def test_shaft_and_head_sizes():
    layer = arrow()
    sym = OrvLineSymbolV2([layer])
    img = draw_line(sym, poly((10, 50), (90, 50)))
    assert len(column_run(img, 30)) == pytest.approx(8, abs=1)  # the shaft
    assert len(column_run(img, 71)) == pytest.approx(24, abs=2)  # the head's base: 8 + 2 * 8
    assert extent(img) == pytest.approx((10, 89, 38, 62), abs=1)
    assert rgba(img, 30, 50)[:3] == (0, 0, 255)


@pytest.mark.parametrize("head, wide_at", [(A.HeadSingle, [71]), (A.HeadReversed, [29]), (A.HeadDouble, [29, 71])])
def test_head_types(head, wide_at):
    layer = arrow()
    layer.setHeadType(head)
    img = draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (90, 50)))
    for x in wide_at:
        assert len(column_run(img, x)) > 16
    assert len(column_run(img, 50)) == pytest.approx(8, abs=1)


@pytest.mark.parametrize("kind, above, below", [(A.ArrowLeftHalf, True, False), (A.ArrowRightHalf, False, True)])
def test_half_arrows(kind, above, below):
    layer = arrow()
    layer.setArrowType(kind)
    rows = column_run(draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (90, 50))), 30)
    assert (min(rows) < 49) == above and (max(rows) > 51) == below


def test_repeated_arrows_per_segment():
    layer = arrow()
    sym = OrvLineSymbolV2([layer])
    img = draw_line(sym, poly((10, 30), (90, 30), (90, 90)))
    assert len(column_run(img, 71)) > 16  # the first segment's head
    layer.setIsRepeated(False)
    img = draw_line(sym, poly((10, 30), (90, 30), (90, 90)))
    assert len(column_run(img, 71)) == pytest.approx(8, abs=1)


def test_accessors_and_ownership():
    layer = A()
    with pytest.raises(TypeError):
        A(1)
    layer.setHeadType(A.HeadDouble), layer.setArrowType(A.ArrowRightHalf)
    assert layer.headType() == A.HeadDouble and int(layer.arrowType()) == 2
    layer.setIsCurved(False), layer.setIsRepeated(True)
    assert (layer.isCurved(), layer.isRepeated()) == (False, True)
    scale = layer.headLengthUnitScale()
    scale.minScale = 5
    assert layer.headLengthUnitScale().minScale == 0
    assert isinstance(layer.subSymbol(), OrvFillSymbolV2)
    fill = OrvFillSymbolV2([OrvSimpleFillSymbolLayerV2(QColor(1, 2, 3))])
    assert layer.setSubSymbol(fill)
    del fill
    assert layer.subSymbol().color().getRgb()[:3] == (1, 2, 3)
    assert not layer.setSubSymbol(None)
    clone = layer.clone()
    assert type(clone) is A and clone.subSymbol() is not layer.subSymbol()
    assert A.create(layer.properties()).properties() == layer.properties()
    assert type(OrvSymbolLayerV2Registry.instance().createSymbolLayer("ArrowLine")) is A


def test_curved_arrow_follows_the_circle_through_three_points():
    # Through (10, 50), (50, 10) and (90, 50): the circle of radius 40 around (50, 50).
    def covered(curved):
        layer = arrow()
        layer.setHeadLength(1)
        layer.setIsRepeated(False)
        layer.setIsCurved(curved)
        img = draw_line(OrvLineSymbolV2([layer]), poly((10, 50), (50, 10), (90, 50)))
        return lambda x, y: alpha(img, x, y) > 128
    on_arc = [(int(round(50 + 40 * c)), int(round(50 - 40 * s))) for c, s in ((0.707, 0.707), (-0.707, 0.707), (0.966, 0.259))]
    on_chords = [(30, 30), (70, 30)]
    curved, straight = covered(True), covered(False)
    assert all(curved(x, y) for x, y in on_arc) and not any(curved(x, y) for x, y in on_chords)
    assert all(straight(x, y) for x, y in on_chords) and not any(straight(x, y) for x, y in on_arc[:2])


@pytest.mark.parametrize("points", [((10, 50), (50, 50), (90, 50)), ((10, 50), (90, 50)), ((10, 50), (50, 10), (90, 50), (90, 90))])
def test_curve_needs_three_points_off_a_line(points):
    # A line without a circle through it is drawn as with the flag off.
    def image(curved):
        layer = arrow()
        layer.setIsRepeated(False)
        layer.setIsCurved(curved)
        return draw_line(OrvLineSymbolV2([layer]), poly(*points))
    assert image(True) == image(False)
