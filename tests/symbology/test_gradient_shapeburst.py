"""Gradient and shapeburst fills: colours at the gradient's ends and
middle, the three gradient kinds, feature and viewport placement; shapeburst
colours against distances to the outline computed by hand and an exact
distance transform checked against brute force."""
import math
import random

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor

from orvo._core import (OrvFillSymbolV2, OrvGradientFillSymbolLayerV2, OrvShapeburstFillSymbolLayerV2, OrvSymbolLayerV2Registry,
                        OrvSymbolV2, OrvVectorGradientColorRampV2)

from linefill_helpers import draw_fill, rect, rgba

G = OrvGradientFillSymbolLayerV2
RED, BLUE = QColor(255, 0, 0), QColor(0, 0, 255)


def near(c, rgb, tol=8):
    return all(abs(a - b) <= tol for a, b in zip(c[:3], rgb))


def test_linear_gradient_ends_and_middle():
    # top (0.5, 0) to bottom (0.5, 1) of the box: red at the top row, blue at the bottom
    layer = G(RED, BLUE)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(10, 10, 90, 90))
    assert near(rgba(img, 50, 10), (255, 0, 0), 6)
    assert near(rgba(img, 50, 89), (0, 0, 255), 6)
    assert near(rgba(img, 50, 50), (127, 0, 127), 6)
    assert rgba(img, 20, 30) == rgba(img, 80, 30)  # constant across
    assert rgba(img, 5, 50)[3] == 0


def test_reference_points_follow_each_feature():
    layer = G(RED, BLUE)
    layer.setReferencePoint1(QPointF(0, 0.5)), layer.setReferencePoint2(QPointF(1, 0.5))
    sym = OrvFillSymbolV2([layer])
    a = draw_fill(sym, rect(0, 0, 40, 40))
    b = draw_fill(sym, rect(50, 50, 90, 90))
    assert near(rgba(a, 0, 20), (255, 0, 0)) and near(rgba(b, 50, 70), (255, 0, 0))
    assert near(rgba(a, 39, 20), (0, 0, 255)) and near(rgba(b, 89, 70), (0, 0, 255))


def test_viewport_mode_spans_the_image():
    layer = G(RED, BLUE, G.SimpleTwoColor, G.Linear, G.Viewport)
    layer.setReferencePoint1(QPointF(0, 0.5)), layer.setReferencePoint2(QPointF(1, 0.5))
    img = draw_fill(OrvFillSymbolV2([layer]), rect(40, 40, 60, 60))
    # the middle of a 100 px image is half way whatever the polygon
    assert near(rgba(img, 50, 50), (127, 0, 127), 6)
    assert near(rgba(img, 40, 50), (153, 0, 102), 8)


def test_radial_and_conical():
    layer = G(RED, BLUE, G.SimpleTwoColor, G.Radial)
    layer.setReferencePoint1IsCentroid(True)
    layer.setReferencePoint2(QPointF(1, 0.5))
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(10, 10, 90, 90))
    assert near(rgba(img, 50, 50), (255, 0, 0), 10)
    # 20 px from the centre on a radius of 40 px: half way, the same in every direction
    assert near(rgba(img, 70, 50), (127, 0, 127), 10) and near(rgba(img, 50, 30), (127, 0, 127), 10)
    assert near(rgba(img, 10, 10), (0, 0, 255))  # padded beyond the radius
    layer.setGradientType(G.Conical)
    img = draw_fill(sym, rect(10, 10, 90, 90))
    assert rgba(img, 70, 40) != rgba(img, 30, 60)


def test_colour_ramp_and_spread():
    layer = G(RED, BLUE, G.ColorRamp)
    layer.setColorRamp(OrvVectorGradientColorRampV2(QColor(0, 255, 0), QColor(0, 0, 0)))
    ramp = layer.colorRamp()
    assert isinstance(ramp, OrvVectorGradientColorRampV2)
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(10, 10, 90, 90))
    assert near(rgba(img, 50, 10), (0, 255, 0)) and near(rgba(img, 50, 89), (0, 0, 0))
    layer.setGradientColorType(G.SimpleTwoColor)
    layer.setReferencePoint2(QPointF(0.5, 0.5))
    layer.setGradientSpread(G.Reflect)
    img = draw_fill(sym, rect(10, 10, 90, 90))
    assert near(rgba(img, 50, 88), (255, 0, 0), 12)  # reflected back to the first colour
    layer.setColorRamp(None)
    assert layer.colorRamp() is None


def test_gradient_defaults_copies_and_properties():
    layer = G()
    assert layer.color().getRgb() == (0, 0, 255, 255) and layer.color2().getRgb() == (255, 255, 255, 255)
    assert (layer.gradientColorType(), layer.gradientType(), layer.coordinateMode(), layer.gradientSpread()) == \
        (G.SimpleTwoColor, G.Linear, G.Feature, G.Pad)
    with pytest.raises(TypeError):
        layer.setGradientType(G.Pad)  # a member of another enumeration
    with pytest.raises(TypeError):
        G(None)
    layer.setColorRamp(OrvVectorGradientColorRampV2(QColor(1, 2, 3), QColor(4, 5, 6)))
    layer.setReferencePoint1IsCentroid(True), layer.setOffset(QPointF(1, 2)), layer.setAngle(15)
    copy = G(layer)
    assert copy.colorRamp() is not layer.colorRamp()
    del layer
    assert copy.colorRamp().color1().getRgb()[:3] == (1, 2, 3)
    props = copy.properties()
    back = G.create(props)
    assert type(back) is G and back.properties() == props
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("GradientFill", {"type": "9", "spread": "2"})
    assert type(made) is G and made.gradientType() == G.Linear and made.gradientSpread() == G.Repeat
    assert type(copy.clone()) is G


# ---- shapeburst

def test_distances_of_an_irregular_shape_against_brute_force():
    # the painted shape read back from the image; every pixel's colour against its
    # distance to the nearest pixel outside, found by brute force
    from linefill_helpers import poly
    layer = OrvShapeburstFillSymbolLayerV2(QColor(0, 0, 0), QColor(255, 255, 255))
    shape = poly((10, 10), (80, 15), (60, 40), (85, 85), (20, 70), (10, 10))
    img = draw_fill(OrvFillSymbolV2([layer]), shape, [poly((30, 30), (45, 35), (35, 50), (30, 30))])
    inside = {(x, y) for y in range(100) for x in range(100) if rgba(img, x, y)[3] == 255}
    edge = {(x + dx, y + dy) for x, y in inside for dx in (-1, 0, 1) for dy in (-1, 0, 1)} - inside
    dist = {p: min(math.hypot(p[0] - q[0], p[1] - q[1]) for q in edge) - 0.5 for p in inside}
    top = max(dist.values())
    worst = max(abs(rgba(img, x, y)[0] - 255 * d / top) for (x, y), d in dist.items())
    assert len(inside) > 1500 and worst <= 1.5


def test_shapeburst_colours_follow_the_distance_to_the_outline():
    # a 40 x 40 square: the largest distance is 19.5 px (pixel centres), red at the outline, blue inside
    layer = OrvShapeburstFillSymbolLayerV2(RED, BLUE)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(30, 30, 70, 70))
    for x, y in [(30, 50), (31, 50), (40, 50), (45, 35), (49, 50)]:
        d = min(x - 30, 69 - x, y - 30, 69 - y) + 0.5
        t = d / 19.5
        assert near(rgba(img, x, y), (255 * (1 - t), 0, 255 * t), 4), (x, y)
    assert rgba(img, 29, 50)[3] == 0 and rgba(img, 70, 50)[3] == 0


def test_shapeburst_max_distance_and_rings():
    layer = OrvShapeburstFillSymbolLayerV2(RED, BLUE, useWholeShape=False, maxDistance=2.5)  # 10 px
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(10, 10, 90, 90))
    assert near(rgba(img, 10, 50), (255 * 0.95, 0, 255 * 0.05), 4)
    assert near(rgba(img, 15, 50), (255 * 0.45, 0, 255 * 0.55), 4)
    assert near(rgba(img, 50, 50), (0, 0, 255), 2)  # beyond the maximum distance
    # a hole is an outline too, unless rings are ignored
    img = draw_fill(sym, rect(10, 10, 90, 90), [rect(40, 40, 60, 60)])
    assert rgba(img, 50, 50)[3] == 0 and near(rgba(img, 60, 50), (255 * 0.95, 0, 255 * 0.05), 4)
    layer.setIgnoreRings(True)
    img = draw_fill(sym, rect(10, 10, 90, 90), [rect(40, 40, 60, 60)])
    assert near(rgba(img, 50, 50), (0, 0, 255), 2)


def test_shapeburst_ramp_blur_and_accessors():
    layer = OrvShapeburstFillSymbolLayerV2()
    assert layer.color().getRgb() == (0, 0, 255, 255) and layer.color2().getRgb() == (255, 255, 255, 255)
    assert (layer.colorType(), layer.blurRadius(), layer.useWholeShape(), layer.maxDistance()) == \
        (OrvShapeburstFillSymbolLayerV2.SimpleTwoColor, 0, True, 5.0)
    layer = OrvShapeburstFillSymbolLayerV2(useWholeShape=False, maxDistance=2.5)
    assert not layer.useWholeShape() and layer.maxDistance() == 2.5
    with pytest.raises(TypeError):
        layer.setColorType(G.ColorRamp)
    layer.setBlurRadius(-3), layer.setMaxDistance(-1.0)
    assert layer.blurRadius() == -3 and layer.maxDistance() == -1.0
    with pytest.raises(TypeError):
        layer.setColor2(None)
    with pytest.raises(TypeError):
        layer.setDistanceMapUnitScale(None)
    layer.setColorRamp(None)
    ramp = OrvVectorGradientColorRampV2(QColor(0, 255, 0), QColor(0, 0, 0))
    layer.setColorRamp(ramp)
    del ramp
    layer.setColorType(OrvShapeburstFillSymbolLayerV2.ColorRamp)
    layer.setUseWholeShape(True)
    layer.setBlurRadius(3)
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(30, 30, 70, 70))
    assert near(rgba(img, 50, 50), (0, 0, 0), 30) and rgba(img, 31, 50)[1] > 150
    assert rgba(img, 28, 50)[3] == 0
    copy = OrvShapeburstFillSymbolLayerV2(layer)
    assert copy.colorRamp() is not layer.colorRamp() and isinstance(copy.colorRamp(), OrvVectorGradientColorRampV2)
    props = copy.properties()
    assert OrvShapeburstFillSymbolLayerV2.create(props).properties() == props
    assert type(OrvSymbolLayerV2Registry.instance().createSymbolLayer("ShapeburstFill")) is OrvShapeburstFillSymbolLayerV2


def test_python_subclass_draws_like_the_core():
    class Same(OrvShapeburstFillSymbolLayerV2):
        pass

    a = draw_fill(OrvFillSymbolV2([OrvShapeburstFillSymbolLayerV2(RED, BLUE)]), rect(30, 30, 70, 70))
    b = draw_fill(OrvFillSymbolV2([Same(RED, BLUE)]), rect(30, 30, 70, 70))
    assert a == b
