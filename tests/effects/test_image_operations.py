"""The image operations, checked against numbers worked out by hand and
against numpy on the same pixels."""
import numpy as np
import pytest
from PyQt5.QtCore import QRect, QSize
from PyQt5.QtGui import QColor, QImage

from orvo._core import OrvImageOperation, OrvVectorGradientColorRampV2

Op = OrvImageOperation


def image(w=40, h=30, fill=(0, 0, 0, 0)):
    img = QImage(w, h, QImage.Format_ARGB32)
    img.fill(QColor(*fill))
    return img


def square(img, x0, y0, x1, y1, colour=(200, 100, 50, 255)):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img.setPixelColor(x, y, QColor(*colour))
    return img


def array(img):
    """(h, w, 4) RGBA of the image, straight alpha."""
    img = img.convertToFormat(QImage.Format_RGBA8888)
    ptr = img.constBits()
    ptr.setsize(img.byteCount())
    return np.frombuffer(ptr, np.uint8).reshape(img.height(), img.bytesPerLine() // 4, 4)[:, :img.width()].copy()


@pytest.mark.parametrize("mode, expected", [
    (Op.GrayscaleLuminosity, round(0.21 * 200 + 0.72 * 100 + 0.07 * 50)),
    (Op.GrayscaleAverage, (200 + 100 + 50) // 3),
    (Op.GrayscaleLightness, (200 + 50) // 2),
    (Op.GrayscaleOff, None),
])
def test_grayscale_modes(mode, expected):
    img = square(image(), 5, 5, 15, 15)
    Op.convertToGrayscale(img, mode=mode)
    c = img.pixelColor(10, 10)
    if expected is None:
        assert c.getRgb() == (200, 100, 50, 255)
    else:
        assert c.getRgb() == (expected, expected, expected, 255)
    assert img.pixelColor(0, 0).alpha() == 0
    assert img.format() == QImage.Format_ARGB32


def test_grayscale_default_is_luminosity():
    a, b = square(image(), 0, 0, 10, 10), square(image(), 0, 0, 10, 10)
    Op.convertToGrayscale(a)
    Op.convertToGrayscale(b, Op.GrayscaleLuminosity)
    assert a == b


def test_brightness_and_contrast():
    img = square(image(), 0, 0, 40, 30, (100, 150, 200, 255))
    Op.adjustBrightnessContrast(img, 20, 1.0)
    assert img.pixelColor(3, 3).getRgb() == (120, 170, 220, 255)
    img = square(image(), 0, 0, 40, 30, (100, 150, 200, 255))
    Op.adjustBrightnessContrast(img, 0, 2.0)
    # Twice as far from mid-grey (127.5), clamped.
    r, g, b, a = img.pixelColor(3, 3).getRgb()
    assert (r, g, b, a) == (pytest.approx(72.5, abs=1), pytest.approx(172.5, abs=1), 255, 255)


def test_saturation_zero_is_grey_and_colorize_moves_hue():
    img = square(image(), 0, 0, 40, 30, (200, 100, 50, 255))
    Op.adjustHueSaturation(img, 0.0)
    r, g, b, a = img.pixelColor(1, 1).getRgb()
    assert r == g == b
    img = square(image(), 0, 0, 40, 30, (200, 100, 50, 255))
    Op.adjustHueSaturation(img, 1.0, colorizeColor=QColor(0, 0, 255), colorizeStrength=1.0)
    r, g, b, a = img.pixelColor(1, 1).getRgb()
    assert b > r and b > g
    Op.adjustHueSaturation(img, 0.5)  # invalid colour: no colorizing


def test_multiply_opacity_and_overlay():
    img = square(image(), 0, 0, 40, 30, (200, 100, 50, 255))
    Op.multiplyOpacity(img, 0.5)
    assert img.pixelColor(1, 1).alpha() == pytest.approx(128, abs=1)
    Op.overlayColor(img, QColor(0, 255, 0))
    c = img.pixelColor(1, 1)
    assert (c.red(), c.green(), c.blue()) == (0, 255, 0) and c.alpha() == pytest.approx(128, abs=1)


@pytest.mark.parametrize("alpha_only", [False, True])
def test_stack_blur_spreads_and_keeps_the_total(alpha_only):
    img = square(image(60, 60), 25, 25, 35, 35, (255, 0, 0, 255))
    before = array(img)[..., 3].astype(float).sum()
    Op.stackBlur(img, 4, alphaOnly=alpha_only)
    a = array(img)[..., 3].astype(float)
    assert a[30, 20] > 0 and a[30, 30] > 100
    assert a[30, 5] == 0
    assert a.sum() == pytest.approx(before, rel=0.05)
    with pytest.raises(TypeError):
        Op.stackBlur(img, radius=3)


def test_gaussian_blur_returns_a_new_image_symmetric_about_the_square():
    img = square(image(61, 61), 25, 25, 36, 36, (255, 255, 255, 255))
    out = Op.gaussianBlur(img, 6)
    assert isinstance(out, QImage) and out is not img and out.size() == img.size()
    assert img.pixelColor(20, 30).alpha() == 0
    a = array(out)[..., 3].astype(int)
    assert a[30, 20] > 0
    assert np.array_equal(a, a[:, ::-1]) and np.array_equal(a, a.T)


def test_flip():
    img = square(image(10, 10), 0, 0, 3, 3)
    Op.flipImage(img, Op.FlipHorizontal)
    assert img.pixelColor(9, 0).alpha() == 255 and img.pixelColor(0, 0).alpha() == 0
    Op.flipImage(img, Op.FlipVertical)
    assert img.pixelColor(9, 9).alpha() == 255


def test_non_transparent_rect_and_crop():
    img = square(image(40, 30), 10, 5, 20, 12)
    assert Op.nonTransparentImageRect(img) == QRect(10, 5, 10, 7)
    grown = Op.nonTransparentImageRect(img, minSize=QSize(20, 10))
    assert grown.width() == 20 and grown.height() == 10 and grown.contains(QRect(10, 5, 10, 7))
    centred = Op.nonTransparentImageRect(img, center=True)
    assert centred.center().x() in (19, 20) and centred.contains(QRect(10, 5, 10, 7))
    cropped = Op.cropTransparent(img)
    assert cropped.size() == QSize(10, 7) and img.size() == QSize(40, 30)
    assert Op.nonTransparentImageRect(image()).isEmpty()
    assert Op.cropTransparent(image()).isNull()


def test_distance_transform_properties_record():
    p = Op.DistanceTransformProperties()
    assert (p.shadeExterior, p.useMaxDistance, p.spread, p.ramp) == (True, True, 10.0, None)
    p.shadeExterior = 0
    assert p.shadeExterior is False
    with pytest.raises(TypeError):
        p.shadeExterior = "yes"
    assert p.shadeExterior is False
    ramp = OrvVectorGradientColorRampV2(QColor(0, 0, 0), QColor(255, 255, 255))
    p.ramp = ramp
    assert p.ramp is ramp
    del ramp
    assert p.ramp.color1() == QColor(0, 0, 0)
    p.ramp = None
    assert p.ramp is None


def test_distance_transform_colours_by_distance():
    # A 1-pixel-wide opaque column at x = 20; the exterior shaded over 10 pixels
    # from white (at the shape) to black.
    img = square(image(41, 5), 20, 0, 21, 5)
    p = Op.DistanceTransformProperties()
    p.shadeExterior = True
    p.useMaxDistance = False
    p.spread = 10.0
    ramp = OrvVectorGradientColorRampV2(QColor(255, 255, 255), QColor(0, 0, 0))
    p.ramp = ramp
    Op.distanceTransform(img, p)
    a = array(img)
    for d in range(1, 11):
        expected = 255 * (1 - d / 10.0)
        assert a[2, 20 + d, 0] == pytest.approx(expected, abs=2)
        assert a[2, 20 - d, 0] == pytest.approx(expected, abs=2)
    assert a[2, 20, 3] == 0  # the shape itself is not shaded
    assert a[2, 32, 3] == 0  # beyond the spread


def test_distance_transform_of_the_interior_with_max_distance():
    img = square(image(21, 21), 0, 0, 21, 21)
    p = Op.DistanceTransformProperties()
    p.shadeExterior = False
    p.useMaxDistance = True
    ramp = OrvVectorGradientColorRampV2(QColor(0, 0, 0), QColor(255, 255, 255))
    p.ramp = ramp
    Op.distanceTransform(img, p)
    a = array(img)
    # Distance to outside the image: 1 at the border, 11 (the largest) at the middle.
    assert a[10, 10, 0] == 255
    assert a[10, 0, 0] == pytest.approx(255 / 11, abs=2)
    assert a[10, 5, 0] == pytest.approx(255 * 6 / 11, abs=2)
    assert (a[..., 3] == 255).all()


def test_distance_transform_of_the_exterior_reaches_the_image_edge():
    # Distances run to the shape only, never to the edge of the image: a
    # pixel in the far corner is as far as Pythagoras says; with the largest
    # distance as the scale, it takes the last colour. An image without a
    # shape has nothing to shade.
    img = square(image(30, 20), 0, 0, 1, 1)
    p = Op.DistanceTransformProperties()
    p.shadeExterior = True
    p.useMaxDistance = True
    ramp = OrvVectorGradientColorRampV2(QColor(0, 0, 0), QColor(255, 255, 255))
    p.ramp = ramp
    Op.distanceTransform(img, p)
    a = array(img)
    far = (29 ** 2 + 19 ** 2) ** 0.5
    assert a[19, 29, 0] == 255
    assert a[0, 29, 0] == pytest.approx(255 * 29 / far, abs=2)
    assert a[19, 0, 0] == pytest.approx(255 * 19 / far, abs=2)
    empty = image(30, 20)
    Op.distanceTransform(empty, p)
    assert (array(empty)[..., 3] == 0).all()
