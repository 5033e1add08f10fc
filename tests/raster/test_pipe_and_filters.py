"""Raster pipe: roles, order, ownership of what is placed in it and given
back; brightness/contrast, hue/saturation and resample filters on rendered
colours worked out by hand; the iterator's parts and the drawer's image."""
import numpy as np
import pytest
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import (Orvo, OrvBilinearRasterResampler, OrvBrightnessContrastFilter, OrvCubicRasterResampler,
                        OrvHueSaturationFilter, OrvPalettedRasterRenderer, OrvPoint, OrvRasterBlock,
                        OrvRasterDrawer, OrvRasterInterface, OrvRasterIterator, OrvRasterPipe, OrvRasterResampleFilter,
                        OrvRasterViewPort, OrvRectangle, OrvSingleBandGrayRenderer)

from rasterarrays import ArrayInterface, block_rgba


def gray_pipe(values):
    pipe = OrvRasterPipe()
    src = ArrayInterface([values])
    r = OrvSingleBandGrayRenderer(None, 1)
    assert pipe.insert(0, r)
    return pipe, src, r


def test_filter_settings_clamp_and_copy():
    f = OrvBrightnessContrastFilter()
    for value, want in ((300, 255), (-300, -255), (255, 255), (-255, -255)):
        f.setBrightness(value)
        assert f.brightness() == want
    for value, want in ((101, 100), (-1000, -100), (0, 0)):
        f.setContrast(value)
        assert f.contrast() == want
    f.setBrightness(12)
    f.setContrast(-40)
    c = OrvBrightnessContrastFilter(f)
    assert (c.brightness(), c.contrast(), c.input()) == (12, -40, None)
    h = OrvHueSaturationFilter()
    h.setColorizeStrength(1000)
    assert h.colorizeStrength() == 1000
    h.setGrayscaleMode(OrvHueSaturationFilter.GrayscaleAverage)
    assert h.grayscaleMode() == 3
    col = h.colorizeColor()
    col.setRed(1)
    assert h.colorizeColor().red() != 1 or col is not h.colorizeColor()
    h.setSaturation(250)
    assert h.saturation() == 100
    h2 = OrvHueSaturationFilter(h)
    assert (h2.saturation(), h2.grayscaleMode(), h2.colorizeStrength()) == (100, 3, 1000)


def test_pipe_roles_order_and_ownership():
    pipe = OrvRasterPipe()
    assert pipe.size() == 0 and pipe.last() is None and pipe.renderer() is None
    with pytest.raises(IndexError):
        pipe.at(0)
    r = OrvSingleBandGrayRenderer(None, 1)
    b = OrvBrightnessContrastFilter()
    h = OrvHueSaturationFilter()
    rs = OrvRasterResampleFilter()
    # A filter cannot read raw values: refused right after the source, and stays Python's.
    src = ArrayInterface([np.zeros((2, 2))])
    assert pipe.insert(0, src) and pipe.at(0) is src
    assert not pipe.insert(1, b)
    assert pipe.size() == 1 and b.input() is None
    assert not pipe.set(ArrayInterface([np.zeros((1, 1))])) and not pipe.insert(5, r)
    pipe = OrvRasterPipe()
    for iface in (rs, r, h, b):
        assert pipe.set(iface)
    assert [type(pipe.at(i)) for i in range(pipe.size())] == [OrvSingleBandGrayRenderer, OrvBrightnessContrastFilter,
                                                               OrvHueSaturationFilter, OrvRasterResampleFilter]
    assert pipe.renderer() is r and pipe.brightnessFilter() is b and pipe.resampleFilter() is rs
    assert b.input() is r and h.input() is b and rs.input() is h
    assert pipe.last() is rs
    assert not pipe.canSetOn(0, False) and pipe.canSetOn(1, False)
    assert pipe.setOn(1, False) and h.input() is r
    assert pipe.setOn(1, True) and h.input() is b
    # Something that belongs to the pipe goes to a second pipe as a copy.
    second = OrvRasterPipe()
    assert second.set(b) and second.brightnessFilter() is not b
    assert second.brightnessFilter().brightness() == b.brightness() and pipe.brightnessFilter() is b
    # Replaced or removed while Python holds it: it comes back to Python, intact.
    r2 = OrvSingleBandGrayRenderer(None, 2)
    assert pipe.set(r2) and pipe.renderer() is r2 and b.input() is r2
    assert r.grayBand() == 1 and r.input() is None
    assert pipe.remove(b) and pipe.size() == 3 and h.input() is r2
    b.setBrightness(5)
    # Without the renderer the filters would read nothing: refused, the pipe as it was.
    assert not pipe.remove(0) and pipe.renderer() is r2 and h.input() is r2
    assert pipe.remove(2) and rs.input() is None and pipe.last() is h
    assert not pipe.remove(None) and not pipe.remove(7)
    del pipe
    assert b.brightness() == 5 and r.grayBand() == 1


def test_brightness_contrast_and_hue_saturation_pixels():
    values = np.array([[0.0, 100.0, 200.0, 255.0]])
    src = ArrayInterface([values])
    r = OrvSingleBandGrayRenderer(None, 1)
    r.setInput(src)
    b = OrvBrightnessContrastFilter(r)
    b.setBrightness(20)
    b.setContrast(50)
    out = block_rgba(b.block(1, OrvRectangle(0, 0, 4, 1), 4, 1))
    factor = 1.5 ** 2
    want = [int(np.clip(round(((v / 255 - 0.5) * factor + 0.5) * 255 + 20), 0, 255)) for v in values[0]]
    assert out[0, :, 0].tolist() == want and (out[0, :, 3] == 255).all()

    pal = OrvPalettedRasterRenderer(None, 1, [QColor(200, 40, 40), QColor(10, 200, 90)])
    pal.setInput(ArrayInterface([np.array([[0.0, 1.0]])]))
    h = OrvHueSaturationFilter(pal)
    h.setGrayscaleMode(OrvHueSaturationFilter.GrayscaleLuminosity)
    out = block_rgba(h.block(1, OrvRectangle(0, 0, 2, 1), 2, 1))
    lum = [round(0.21 * 200 + 0.72 * 40 + 0.07 * 40), round(0.21 * 10 + 0.72 * 200 + 0.07 * 90)]
    assert out[0, :, 0].tolist() == lum and out[0, :, 1].tolist() == lum
    h.setGrayscaleMode(OrvHueSaturationFilter.GrayscaleOff)
    h.setSaturation(-100)
    out = block_rgba(h.block(1, OrvRectangle(0, 0, 2, 1), 2, 1))
    assert (out[0, :, 0] == out[0, :, 1]).all() and (out[0, :, 1] == out[0, :, 2]).all()


def test_resample_filter_zoomed_in_and_out():
    values = np.array([[0.0, 255.0], [255.0, 0.0]])
    src = ArrayInterface([values])
    r = OrvSingleBandGrayRenderer(None, 1)
    r.setInput(src)
    f = OrvRasterResampleFilter(r)
    assert f.zoomedInResampler() is None
    assert not f.setInput(src)  # raw values are not colours
    plain = block_rgba(f.block(1, OrvRectangle(0, 0, 2, 2), 8, 8))[..., 0]
    assert set(np.unique(plain)) == {0, 255}
    f.setZoomedInResampler(OrvBilinearRasterResampler())
    assert isinstance(f.zoomedInResampler(), OrvBilinearRasterResampler)
    smooth = block_rgba(f.block(1, OrvRectangle(0, 0, 2, 2), 8, 8))[..., 0]
    assert len(np.unique(smooth)) > 4 and smooth[0, 0] == 0 and smooth[0, 7] == 255
    cubic = OrvCubicRasterResampler()
    f.setZoomedOutResampler(cubic)
    del cubic
    assert isinstance(f.zoomedOutResampler(), OrvCubicRasterResampler)
    f.setMaxOversampling(-3.0)
    assert f.maxOversampling() == -3.0
    copy = OrvRasterResampleFilter(f)
    assert copy.zoomedInResampler() is not f.zoomedInResampler()
    assert copy.zoomedInResampler().type() == "bilinear" and copy.input() is r
    del f
    assert copy.zoomedOutResampler().type() == "cubic"


def test_iterator_parts_and_drawer():
    values = np.arange(35, dtype=float).reshape(5, 7) * 7
    src = ArrayInterface([values])
    r = OrvSingleBandGrayRenderer(None, 1)
    r.setInput(src)
    it = OrvRasterIterator(r)
    assert it.input() is r
    it.setMaximumTileWidth(3)
    it.setMaximumTileHeight(2)
    it.startRasterRead(1, 7, 5, OrvRectangle(0, 0, 7, 5))
    parts = []
    while True:
        ok, cols, rows, block, left, top = it.readNextRasterPart(1)
        if not ok:
            assert (cols, rows, block, left, top) == (0, 0, None, 0, 0)
            break
        parts.append((left, top, cols, rows))
        assert (block.width(), block.height()) == (cols, rows)
        assert (block_rgba(block)[..., 0] == np.clip(values[top:top + rows, left:left + cols], 0, 255)).all()
    it.stopRasterRead(1)
    assert parts == [(0, 0, 3, 2), (3, 0, 3, 2), (6, 0, 1, 2), (0, 2, 3, 2), (3, 2, 3, 2), (6, 2, 1, 2),
                     (0, 4, 3, 1), (3, 4, 3, 1), (6, 4, 1, 1)]

    vp = OrvRasterViewPort()
    assert (vp.mWidth, vp.mHeight, vp.mTopLeftPoint.x()) == (0, 0, 0.0)
    assert vp.mTopLeftPoint is vp.mTopLeftPoint
    vp.mTopLeftPoint.setX(10)
    vp.mTopLeftPoint.setY(5)
    assert vp.mTopLeftPoint.x() == 10
    vp.mWidth, vp.mHeight = 7, 5
    vp.mDrawnExtent = OrvRectangle(0, 0, 7, 5)
    with pytest.raises(TypeError):
        vp.mDestCRS = None
    img = QImage(30, 20, QImage.Format_ARGB32_Premultiplied)
    img.fill(QColor(255, 0, 0))
    painter = QPainter(img)
    OrvRasterDrawer(it).draw(painter, vp, None)
    OrvRasterDrawer(it).draw(None, vp, None)
    painter.end()
    for (row, col), v in np.ndenumerate(values):
        assert QColor(img.pixel(10 + col, 5 + row)).red() == min(int(v), 255)
        assert QColor(img.pixel(10 + col, 5 + row)).green() == min(int(v), 255)
    assert QColor(img.pixel(9, 5)).getRgb() == (255, 0, 0, 255)
    assert QColor(img.pixel(17, 5)).getRgb() == (255, 0, 0, 255)


def test_nuller_goes_ahead_of_the_renderer():
    from orvo._core import OrvRasterNuller
    pipe = OrvRasterPipe()
    r = OrvSingleBandGrayRenderer(None, 1)
    assert pipe.set(r) and pipe.nuller() is None and pipe.projector() is None
    n = OrvRasterNuller()
    assert pipe.set(n)
    assert pipe.at(0) is n and pipe.nuller() is n and r.input() is n
