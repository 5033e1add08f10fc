"""Raster renderers: colours of every kind worked out by hand or with numpy
from the band values, opacity, transparency rules and alpha band, the
hillshade against GDAL's own, the XML round trip through create(), and
renderers written in Python reached from native code."""
import math

import numpy as np
import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (Orvo, OrvColorRampShader, OrvContrastEnhancement, OrvHillshadeRenderer,
                        OrvMultiBandColorRenderer, OrvPalettedRasterRenderer, OrvRasterBlock, OrvRasterInterface,
                        OrvRasterRenderer, OrvRasterShader, OrvRasterTransparency, OrvRectangle,
                        OrvSingleBandColorDataRenderer, OrvSingleBandGrayRenderer, OrvSingleBandPseudoColorRenderer)

from rasterarrays import NODATA, ArrayInterface, block_rgba, hillshade_numpy

CE = OrvContrastEnhancement


def values():
    a = np.arange(24, dtype=float).reshape(4, 6) * 10.0  # 0 .. 230
    a[1, 2] = NODATA
    return a


def render(renderer, w=6, h=4, ext=(0, 0, 6, 4)):
    b = renderer.block(1, OrvRectangle(*ext), w, h)
    assert b.dataType() == Orvo.ARGB32_Premultiplied and (b.width(), b.height()) == (w, h)
    return block_rgba(b)


def stretch(v, lo, hi):
    return np.clip(np.floor(255.0 * (v - lo) / (hi - lo) + 0.5), 0, 255).astype(int)


def test_gray_renderer_by_hand():
    src = ArrayInterface([values()])
    r = OrvSingleBandGrayRenderer(None, 1)
    assert r.setInput(src)
    assert r.type() == "singlebandgray" and r.usesBands() == [1] and r.bandCount() == 1
    out = render(r)
    a = values()
    want = np.clip(a, 0, 255)
    assert (out[..., 0] == np.where(a == NODATA, 0, want)).all()
    assert out[1, 2].tolist() == [0, 0, 0, 0]
    ce = CE(Orvo.Float64)
    ce.setMinimumValue(50.0)
    ce.setMaximumValue(150.0)
    ce.setContrastEnhancementAlgorithm(CE.StretchAndClipToMinimumMaximum)
    r.setContrastEnhancement(ce)
    r.setGradient(OrvSingleBandGrayRenderer.WhiteToBlack)
    out = render(r)
    shown = (a >= 50) & (a <= 150)
    assert (out[..., 3] == np.where(shown, 255, 0)).all()
    assert (out[..., 0][shown] == 255 - stretch(a[shown], 50, 150)).all()
    assert [(t, c.name()) for t, c in r.legendSymbologyItems([])] == [("50", "#ffffff"), ("150", "#000000")]


def test_opacity_transparency_and_alpha_band():
    a = values()
    alpha = np.full(a.shape, 128.0)
    src = ArrayInterface([a, alpha])
    r = OrvSingleBandGrayRenderer(None, 1)
    r.setInput(src)
    assert not r.usesTransparency()
    r.setOpacity(0.5)
    t = OrvRasterTransparency()
    t.initializeTransparentPixelList(40.0)
    r.setRasterTransparency(t)
    assert r.usesTransparency() and r.rasterTransparency() is t
    out = render(r)
    assert out[0, 0, 3] == 128 and out[0, 4, 3] == 0
    # premultiplied: the gray channel scaled by alpha
    assert out[0, 1, 0] == round(10 * 128 / 255)
    r.setAlphaBand(2)
    out = render(r)
    assert out[0, 0, 3] == 64
    r.setRasterTransparency(None)
    assert r.rasterTransparency() is None
    # The rules went back to Python and stay usable.
    assert t.alphaValue(40.0) == 0


def test_pseudocolor_renderer_matches_shader():
    a = values()
    ramp = OrvColorRampShader(0.0, 230.0)
    ramp.setColorRampItemList([OrvColorRampShader.ColorRampItem(0.0, QColor(0, 0, 255)),
                               OrvColorRampShader.ColorRampItem(100.0, QColor(255, 255, 0)),
                               OrvColorRampShader.ColorRampItem(200.0, QColor(255, 0, 0, 100))])
    ramp.setClip(True)
    shader = OrvRasterShader(0.0, 230.0)
    shader.setRasterShaderFunction(ramp)
    r = OrvSingleBandPseudoColorRenderer(None, 1, shader)
    r.setInput(ArrayInterface([a]))
    assert r.shader() is shader
    out = render(r)
    for (row, col), v in np.ndenumerate(a):
        ok, red, green, blue, al = ramp.shade(v)
        if v == NODATA or not ok:
            assert out[row, col].tolist() == [0, 0, 0, 0]
        else:
            assert out[row, col, 3] == al
            assert abs(out[row, col, 0] - red * al / 255) <= 1 and abs(out[row, col, 1] - green * al / 255) <= 1
    assert [t for t, _ in r.legendSymbologyItems([])] == ["0", "100", "200"]
    r.setClassificationMinMaxOrigin(OrvRasterRenderer.MinMaxCumulativeCut | OrvRasterRenderer.MinMaxFullExtent)
    assert r.classificationMinMaxOrigin() == 20
    none = OrvSingleBandPseudoColorRenderer(None, 1, None)
    assert none.shader() is None and none.constShader() is None


def test_multiband_renderer():
    rgb = [np.full((4, 6), 10.0), np.arange(24, dtype=float).reshape(4, 6), np.full((4, 6), 300.0)]
    rgb[1][3, 5] = NODATA
    e = CE(Orvo.Float64)
    e.setMinimumValue(0.0)
    e.setMaximumValue(23.0)
    e.setContrastEnhancementAlgorithm(CE.StretchToMinimumMaximum)
    r = OrvMultiBandColorRenderer(None, 1, 2, 3, greenEnhancement=e)
    r.setInput(ArrayInterface(rgb))
    del e
    assert r.greenContrastEnhancement().maximumValue() == 23.0 and r.redContrastEnhancement() is None
    assert r.usesBands() == [1, 2, 3]
    out = render(r)
    assert (out[..., 0][:3] == 10).all() and (out[..., 2][:3] == 255).all()
    assert (out[0, :, 1] == stretch(np.arange(6.0), 0, 23)).all()
    assert out[3, 5].tolist() == [0, 0, 0, 0]
    r.setBlueBand(-1)
    assert r.blueBand() == -1 and r.usesBands() == [1, 2]
    assert (render(r)[0, :, 2] == 0).all()
    t = OrvRasterTransparency()
    t.initializeTransparentPixelList(10.0, 0.0, 0.0)
    r.setRasterTransparency(t)
    assert render(r)[0, 0, 3] == 0 and render(r)[0, 1, 3] == 255


def test_paletted_renderer():
    a = np.array([[0, 1, 2, 5], [1, 1, -1, 0.4]])
    r = OrvPalettedRasterRenderer(None, 1, [QColor(255, 0, 0), QColor(0, 255, 0, 128), QColor(0, 0, 255)], ["a", "b"])
    assert r.setInput(ArrayInterface([a]))
    assert r.nColors() == 3 and r.colors().name() == "#ff0000"
    assert (r.label(0), r.label(1), r.label(2), r.label(-1), r.label(9)) == ("a", "b", "", "", "")
    r.setLabel(2, "c")
    assert r.label(2) == "c"
    out = render(r, 4, 2, (0, 0, 4, 2))
    assert out[0, 0].tolist() == [255, 0, 0, 255]
    assert out[0, 1].tolist() == [0, 128, 0, 128]
    assert out[0, 3].tolist() == [0, 0, 0, 0] and out[1, 2].tolist() == [0, 0, 0, 0]
    assert out[1, 3].tolist() == [255, 0, 0, 255]
    assert [(t, c.name()) for t, c in r.legendSymbologyItems([])] == [("a", "#ff0000"), ("b", "#00ff00"), ("c", "#0000ff")]
    assert OrvPalettedRasterRenderer(None, 1, []).colors() is None
    with pytest.raises(TypeError):
        OrvPalettedRasterRenderer(None, 1, [QColor(), None])


@pytest.fixture
def dem():
    y, x = np.mgrid[0:40, 0:50]
    return 30 * np.sin(x / 7.0) * np.cos(y / 9.0) + 0.8 * x + 100


def test_hillshade_by_hand_and_against_gdal(dem, tmp_path):
    r = OrvHillshadeRenderer(None, 1, 300.0, 40.0)
    r.setZFactor(2.0)
    assert (r.azimuth(), r.altitude(), r.zFactor()) == (300.0, 40.0, 2.0)
    # Cells of 10 map units.
    src = ArrayInterface([dem], (1000.0, 5000.0, 1500.0, 5400.0))
    assert r.setInput(src)
    b = r.block(1, OrvRectangle(1000.0, 5000.0, 1500.0, 5400.0), 50, 40)
    out = block_rgba(b)
    want = hillshade_numpy(dem, 10.0, 300.0, 40.0, 2.0)
    assert np.abs(out[..., 0] - want).max() <= 1
    assert (out[..., 3] == 255).all()

    gdal = pytest.importorskip("osgeo.gdal")
    gdal.UseExceptions()
    path = str(tmp_path / "dem.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 50, 40, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((1000.0, 10.0, 0, 5400.0, 0, -10.0))
    ds.GetRasterBand(1).WriteArray(dem)
    ds = None
    shaded = gdal.DEMProcessing("", path, "hillshade", format="MEM", azimuth=300, altitude=40, zFactor=2.0)
    ref = shaded.GetRasterBand(1).ReadAsArray().astype(float)
    inner = (slice(1, -1), slice(1, -1))  # GDAL leaves the border cells without a value
    ref255 = (ref[inner] - 1) * 255.0 / 254.0
    assert np.abs(out[..., 0][inner] - ref255).max() <= 2.5


def test_hillshade_multidirectional_and_nodata(dem):
    flat = np.full((5, 5), 7.0)
    flat[2, 2] = NODATA
    r = OrvHillshadeRenderer(ArrayInterface([flat]), 1, 315.0, 30.0)
    r.setMultiDirectional(True)
    out = block_rgba(r.block(1, OrvRectangle(0, 0, 5, 5), 5, 5))
    assert out[2, 2].tolist() == [0, 0, 0, 0]
    assert abs(out[0, 0, 0] - 255 * math.sin(math.radians(30))) <= 1
    r2 = OrvHillshadeRenderer(ArrayInterface([dem]), 1, 315.0, 45.0)
    r2.setMultiDirectional(True)
    multi = block_rgba(r2.block(1, OrvRectangle(0, 0, 50, 40), 50, 40))[..., 0]
    assert 0 < multi.mean() < 255 and multi.std() > 5


def test_colordata_renderer():
    r = OrvSingleBandColorDataRenderer(None, 1)
    assert not r.setInput(ArrayInterface([values()]))
    assert r.input() is None and r.legendSymbologyItems([]) == []

    class Colours(ArrayInterface):
        def dataType(self, band):
            return Orvo.ARGB32

        def block(self, band, ext, w, h):
            b = OrvRasterBlock(Orvo.ARGB32, w, h, 0.0)
            for i in range(w * h):
                b.setColor(i, 0x80FF0000 if i % 2 else 0xFF00FF00)
            return b

    assert r.setInput(Colours([values()]))
    r.setOpacity(0.5)
    out = render(r)
    assert out[0, 0].tolist() == [0, 128, 0, 128]
    assert out[0, 1].tolist() == [64, 0, 0, 64]


@pytest.mark.parametrize("make", [
    lambda: OrvSingleBandGrayRenderer(None, 2),
    lambda: OrvSingleBandPseudoColorRenderer(None, 1, OrvRasterShader()),
    lambda: OrvMultiBandColorRenderer(None, 3, 2, 1),
    lambda: OrvPalettedRasterRenderer(None, 1, [QColor(1, 2, 3), QColor(4, 5, 6, 7)], ["x", "y"]),
    lambda: OrvHillshadeRenderer(None, 1, 10.0, 20.0),
    lambda: OrvSingleBandColorDataRenderer(None, 1),
])
def test_xml_round_trip_and_clone(make):
    r = make()
    r.setOpacity(0.25)
    r.setAlphaBand(4)
    t = OrvRasterTransparency()
    t.initializeTransparentPixelList(3.0)
    r.setRasterTransparency(t)
    doc = QDomDocument()
    root = doc.createElement("pipe")
    doc.appendChild(root)
    r.writeXML(doc, root)
    elem = root.firstChildElement("rasterrenderer")
    assert elem.attribute("type") == r.type()
    back = type(r).create(elem, None)
    assert type(back) is type(r)
    copy = r.clone()
    assert type(copy) is type(r)
    for other in (back, copy):
        assert (other.opacity(), other.alphaBand(), other.usesBands()) == (0.25, 4, r.usesBands())
        assert other.rasterTransparency().alphaValue(3.0) == 0
    if isinstance(r, OrvPalettedRasterRenderer):
        assert (back.label(1), back.nColors()) == ("y", 2)


class Stripes(OrvRasterRenderer):
    def __init__(self):
        super().__init__(None, "stripes")

    def block(self, band, ext, w, h):
        b = OrvRasterBlock(Orvo.ARGB32_Premultiplied, w, h, 0.0)
        for i in range(w * h):
            b.setColor(i, 0xFFFFFFFF if i % 2 else 0xFF000000)
        return b

    def clone(self):
        return Stripes()


def test_python_renderer_and_base_defaults():
    r = Stripes()
    assert r.type() == "stripes" and r.srcInput() is r and r.extent().isEmpty()
    assert (r.xSize(), r.capabilities(), r.usesBands()) == (0, 0, [])
    assert r.srcDataType(1) == Orvo.UnknownDataType
    got = r.block(1, OrvRectangle(0, 0, 2, 1), 2, 1)
    assert [got.color(0), got.color(1)] == [0xFF000000, 0xFFFFFFFF]
    with pytest.raises(TypeError):
        OrvRasterRenderer.clone(OrvSingleBandGrayRenderer(None, 1))
    with pytest.raises(TypeError):
        OrvRasterRenderer()
    assert OrvRasterRenderer.NODATA_COLOR >= 0
    for origin in (OrvRasterRenderer.MinMaxUser, OrvRasterRenderer.MinMaxStdDev | OrvRasterRenderer.MinMaxSubExtent | OrvRasterRenderer.MinMaxExact):
        assert OrvRasterRenderer.minMaxOriginFromName(OrvRasterRenderer.minMaxOriginName(origin)) == origin
    assert OrvRasterRenderer.minMaxOriginName(OrvRasterRenderer.MinMaxStdDev) == "StdDev"
