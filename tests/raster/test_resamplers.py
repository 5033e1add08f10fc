"""Resamplers: bilinear and cubic scaling of images against numpy
computations of the same kernels, their types, copies and Python
resamplers."""
import numpy as np
import pytest
from PyQt5.QtGui import QColor, QImage

from orvo._core import OrvBilinearRasterResampler, OrvCubicRasterResampler, OrvRasterResampler


def image_from(array):
    """An ARGB32_Premultiplied image from an (h, w, 4) uint8 array of a, r, g, b."""
    h, w, _ = array.shape
    img = QImage(w, h, QImage.Format_ARGB32_Premultiplied)
    for y in range(h):
        for x in range(w):
            a, r, g, b = (int(v) for v in array[y, x])
            img.setPixel(x, y, (a << 24) | (r << 16) | (g << 8) | b)
    return img


def channels(img):
    img = img.convertToFormat(QImage.Format_ARGB32_Premultiplied)
    out = np.zeros((img.height(), img.width(), 4), dtype=int)
    for y in range(img.height()):
        for x in range(img.width()):
            p = img.pixel(x, y)
            out[y, x] = ((p >> 24) & 255, (p >> 16) & 255, (p >> 8) & 255, p & 255)
    return out


def centres(dst, src):
    return (np.arange(dst) + 0.5) * src / dst - 0.5


def bilinear(src, dh, dw):
    sh, sw, _ = src.shape
    ys = np.clip(centres(dh, sh), 0, sh - 1)
    xs = np.clip(centres(dw, sw), 0, sw - 1)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    y1 = np.minimum(y0 + 1, sh - 1)
    x1 = np.minimum(x0 + 1, sw - 1)
    fy = (ys - y0)[:, None, None]
    fx = (xs - x0)[None, :, None]
    s = src.astype(float)
    top = s[y0][:, x0] * (1 - fx) + s[y0][:, x1] * fx
    bottom = s[y1][:, x0] * (1 - fx) + s[y1][:, x1] * fx
    return top * (1 - fy) + bottom * fy


def keys(x, a=-0.5):
    x = np.abs(x)
    return np.where(x <= 1, (a + 2) * x ** 3 - (a + 3) * x ** 2 + 1,
                    np.where(x < 2, a * x ** 3 - 5 * a * x ** 2 + 8 * a * x - 4 * a, 0.0))


def cubic(src, dh, dw):
    sh, sw, _ = src.shape

    def taps(n, size):
        c = centres(n, size)
        base = np.floor(c).astype(int)
        f = c - base
        idx = np.clip(base[:, None] + np.arange(-1, 3)[None, :], 0, size - 1)
        w = keys(f[:, None] - np.arange(-1, 3)[None, :])
        return idx, w

    yi, yw = taps(dh, sh)
    xi, xw = taps(dw, sw)
    s = src.astype(float)
    out = np.zeros((dh, dw, 4))
    for j in range(4):
        for k in range(4):
            out += (yw[:, j][:, None, None] * xw[:, k][None, :, None]) * s[yi[:, j]][:, xi[:, k]]
    a = np.clip(out[..., :1], 0, 255)
    return np.concatenate([a, np.clip(out[..., 1:], 0, a)], axis=2)


@pytest.fixture
def source():
    rng = np.random.default_rng(5)
    a = rng.integers(0, 256, (5, 7))
    rgb = (rng.random((5, 7, 3)) * a[..., None]).astype(int)  # premultiplied: no channel above alpha
    return np.concatenate([a[..., None], rgb], axis=2)


@pytest.mark.parametrize("resampler, model", [(OrvBilinearRasterResampler, bilinear), (OrvCubicRasterResampler, cubic)])
@pytest.mark.parametrize("size", [(13, 17), (3, 4), (5, 7)])
def test_against_numpy(source, resampler, model, size):
    dst = QImage(size[1], size[0], QImage.Format_ARGB32_Premultiplied)
    dst.fill(0)
    resampler().resample(image_from(source), dst)
    assert (dst.width(), dst.height()) == (size[1], size[0])
    want = model(source, *size)
    assert np.abs(channels(dst) - want).max() <= 1


def test_same_size_is_identity_and_format_is_kept(source):
    for r in (OrvBilinearRasterResampler(), OrvCubicRasterResampler()):
        dst = QImage(7, 5, QImage.Format_ARGB32_Premultiplied)
        r.resample(image_from(source), dst)
        assert np.abs(channels(dst) - source).max() <= 1
    # A destination of another format keeps it.
    src = QImage(2, 2, QImage.Format_RGB32)
    src.fill(QColor(10, 200, 30))
    dst = QImage(6, 6, QImage.Format_RGB32)
    OrvBilinearRasterResampler().resample(src, dst)
    assert dst.format() == QImage.Format_RGB32
    assert QColor(dst.pixel(3, 3)).getRgb()[:3] == (10, 200, 30)
    # Null images: nothing happens.
    null = QImage()
    OrvCubicRasterResampler().resample(null, dst)
    OrvCubicRasterResampler().resample(src, null)
    assert null.isNull()


def test_types_copies_and_clones():
    assert OrvBilinearRasterResampler().type() == "bilinear"
    assert OrvCubicRasterResampler().type() == "cubic"
    assert type(OrvBilinearRasterResampler().clone()) is OrvBilinearRasterResampler
    assert type(OrvCubicRasterResampler(OrvCubicRasterResampler()).clone()) is OrvCubicRasterResampler
    with pytest.raises(TypeError):
        OrvRasterResampler()
    with pytest.raises(TypeError, match="abstract"):
        OrvRasterResampler.clone(OrvCubicRasterResampler())


class Fill(OrvRasterResampler):
    def resample(self, src, dst):
        dst.fill(QColor(1, 2, 3))


def test_python_resampler():
    r = Fill()
    dst = QImage(3, 3, QImage.Format_ARGB32)
    r.resample(QImage(1, 1, QImage.Format_ARGB32), dst)
    assert QColor(dst.pixel(0, 0)).getRgb() == (1, 2, 3, 255)
