"""Raster layers and their pipes: the renderer chosen from the data, the
contrast enhancement limits against numpy, renderers handed to the layer,
colour tables read against GDAL, legend entries, previews and drawing
worked out by hand, and the pipe kept in layer XML."""
import os

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (Orvo, OrvBrightnessContrastFilter, OrvContrastEnhancement, OrvHillshadeRenderer,
                        OrvHueSaturationFilter, OrvMapLayerRenderer, OrvMapToPixel, OrvMultiBandColorRenderer,
                        OrvPalettedRasterRenderer, OrvRaster, OrvRasterDataProvider, OrvRasterLayer,
                        OrvRasterPipe, OrvRasterProjector, OrvRasterResampleFilter, OrvRasterViewPort, OrvPoint,
                        OrvRectangle, OrvRenderContext, OrvSingleBandColorDataRenderer, OrvSingleBandGrayRenderer)

CE = OrvContrastEnhancement
ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
DEM = os.path.join(ROOT, "data", "dem.tif")


@pytest.fixture(scope="module", autouse=True)
def app():
    yield QGuiApplication.instance() or QGuiApplication([])


def write_tif(path, array, dtype=gdal.GDT_Float32, gt=(0.0, 1.0, 0.0, 0.0, 0.0, -1.0), nodata=None,
              interpretations=None, palette=None, categories=None):
    a = np.asarray(array)
    if a.ndim == 2:
        a = a[np.newaxis]
    ds = gdal.GetDriverByName("GTiff").Create(str(path), a.shape[2], a.shape[1], a.shape[0], dtype)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetSpatialRef(srs)
    for i in range(a.shape[0]):
        band = ds.GetRasterBand(i + 1)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        if interpretations:
            band.SetColorInterpretation(interpretations[i])
        band.WriteArray(a[i])
    if palette:
        table = gdal.ColorTable()
        for i, entry in enumerate(palette):
            table.SetColorEntry(i, entry)
        ds.GetRasterBand(1).SetRasterColorTable(table)
        ds.GetRasterBand(1).SetColorInterpretation(gdal.GCI_PaletteIndex)
    if categories:
        ds.GetRasterBand(1).SetCategoryNames(categories)
    ds = None
    return str(path)


def dem_values():
    ds = gdal.Open(DEM)
    a = ds.ReadAsArray().astype(float)
    return a[a != ds.GetRasterBand(1).GetNoDataValue()]


def test_single_band_gets_a_gray_renderer_stretched_by_cumulative_cut():
    layer = OrvRasterLayer(DEM, "dem")
    pipe = layer.pipe()
    assert isinstance(pipe, OrvRasterPipe) and pipe.size() == 6
    kinds = [OrvRasterDataProvider, OrvSingleBandGrayRenderer, OrvBrightnessContrastFilter,
             OrvHueSaturationFilter, OrvRasterResampleFilter, OrvRasterProjector]
    assert [type(pipe.at(i)) for i in range(pipe.size())] == kinds
    r = layer.renderer()
    assert isinstance(r, OrvSingleBandGrayRenderer) and r.grayBand() == 1
    assert layer.brightnessFilter() is not None and layer.hueSaturationFilter() is not None
    assert isinstance(layer.resampleFilter(), OrvRasterResampleFilter)
    ce = r.contrastEnhancement()
    assert ce.contrastEnhancementAlgorithm() == CE.StretchToMinimumMaximum
    v = dem_values()
    # The cut is read from a histogram of 1000 bins over the range.
    tol = 2 * (v.max() - v.min()) / 1000
    assert ce.minimumValue() == pytest.approx(np.percentile(v, 2), abs=tol)
    assert ce.maximumValue() == pytest.approx(np.percentile(v, 98), abs=tol)


@pytest.mark.parametrize("limits,expected", [
    (OrvRaster.ContrastEnhancementMinMax, lambda v: (v.min(), v.max())),
    (OrvRaster.ContrastEnhancementStdDev, lambda v: (v.mean() - 2 * v.std(), v.mean() + 2 * v.std())),
    (OrvRaster.ContrastEnhancementNone, lambda v: (-3.4028234663852886e38, 3.4028234663852886e38)),
])
def test_contrast_enhancement_limits(limits, expected):
    layer = OrvRasterLayer(DEM, "dem")
    layer.setContrastEnhancement(CE.StretchAndClipToMinimumMaximum, limits)
    ce = layer.renderer().contrastEnhancement()
    lo, hi = expected(dem_values())
    assert ce.contrastEnhancementAlgorithm() == CE.StretchAndClipToMinimumMaximum
    assert ce.minimumValue() == pytest.approx(lo, rel=1e-5)
    assert ce.maximumValue() == pytest.approx(hi, rel=1e-5)


def test_contrast_enhancement_over_a_sub_extent_and_defaults(tmp_path):
    a = np.arange(100, dtype=np.float32).reshape(10, 10)
    layer = OrvRasterLayer(write_tif(tmp_path / "a.tif", a), "a")
    # Only the algorithm: MinMax limits over the whole raster.
    layer.setContrastEnhancement(CE.ClipToMinimumMaximum)
    ce = layer.renderer().contrastEnhancement()
    assert (ce.minimumValue(), ce.maximumValue()) == (0, 99)
    # The top left quarter: rows 0-4, columns 0-4 (y from 0 down to -5).
    layer.setContrastEnhancement(CE.StretchToMinimumMaximum, theLimits=OrvRaster.ContrastEnhancementMinMax,
                                 theExtent=OrvRectangle(0, -5, 5, 0), theSampleSize=1000)
    ce = layer.renderer().contrastEnhancement()
    assert (ce.minimumValue(), ce.maximumValue()) == (0, 44)
    layer.setDefaultContrastEnhancement()
    ce = layer.renderer().contrastEnhancement()
    assert ce.contrastEnhancementAlgorithm() == CE.StretchToMinimumMaximum
    assert ce.minimumValue() == pytest.approx(2, abs=1) and ce.maximumValue() == pytest.approx(97, abs=1)


@pytest.mark.parametrize("alpha", [False, True])
def test_rgb_bands_get_a_multiband_colour_renderer(tmp_path, alpha):
    rgb = np.stack([np.full((3, 4), v, np.uint8) for v in (10, 20, 30, 255)])
    ci = [gdal.GCI_BlueBand, gdal.GCI_GreenBand, gdal.GCI_RedBand, gdal.GCI_AlphaBand]
    n = 4 if alpha else 3
    layer = OrvRasterLayer(write_tif(tmp_path / "rgb.tif", rgb[:n], gdal.GDT_Byte, interpretations=ci[:n]), "rgb")
    assert layer.rasterType() == OrvRasterLayer.Multiband
    r = layer.renderer()
    assert isinstance(r, OrvMultiBandColorRenderer)
    # The bands marked red, green and blue, whatever their order.
    assert (r.redBand(), r.greenBand(), r.blueBand()) == (3, 2, 1)
    assert r.alphaBand() == (4 if alpha else -1)
    # Byte colours are drawn as they are.
    assert r.redContrastEnhancement().contrastEnhancementAlgorithm() == CE.NoEnhancement
    img = layer.previewAsImage(QSize(4, 3))
    assert QColor(img.pixel(1, 1)).getRgb()[:3] == (30, 20, 10)


def test_float_bands_are_stretched(tmp_path):
    a = np.stack([np.linspace(0, 1000, 50, dtype=np.float32).reshape(5, 10)] * 3)
    layer = OrvRasterLayer(write_tif(tmp_path / "f.tif", a), "f")
    r = layer.renderer()
    assert isinstance(r, OrvMultiBandColorRenderer) and (r.redBand(), r.greenBand(), r.blueBand()) == (1, 2, 3)
    ce = r.greenContrastEnhancement()
    assert ce.contrastEnhancementAlgorithm() == CE.StretchToMinimumMaximum
    assert 0 < ce.minimumValue() < 60 and 940 < ce.maximumValue() < 1000


PALETTE = [(0, 0, 0, 0), (255, 0, 0, 255), (0, 128, 0, 255), (10, 20, 200, 128)]


def test_colour_table_gives_a_paletted_renderer(tmp_path):
    a = np.array([[0, 1, 2, 3], [3, 2, 1, 0]], np.uint8)
    path = write_tif(tmp_path / "pal.tif", a, gdal.GDT_Byte, palette=PALETTE,
                     categories=["nothing", "fire", "grass", "water"])
    layer = OrvRasterLayer(path, "pal")
    assert layer.rasterType() == OrvRasterLayer.Palette
    table = layer.dataProvider().colorTable(1)
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    gtable = band.GetColorTable()
    # Every entry of GDAL's table (a GeoTIFF keeps 256), labelled by the category names.
    names = band.GetCategoryNames()
    assert [(i.value, i.color.getRgb(), i.label) for i in table] == [
        (float(k), gtable.GetColorEntry(k), names[k] if k < len(names) else str(k)) for k in range(gtable.GetCount())]
    r = layer.renderer()
    assert isinstance(r, OrvPalettedRasterRenderer) and r.nColors() == gtable.GetCount() and r.usesBands() == [1]
    # (GeoTIFF colour tables keep no alpha: GDAL gives 255.)
    assert r.colors().getRgb() == gtable.GetColorEntry(0) and [r.label(i) for i in range(4)] == ["nothing", "fire", "grass", "water"]
    items = layer.legendSymbologyItems()
    assert ("fire", QColor(255, 0, 0)) in [(t, QColor(c.rgb())) for t, c in items]
    pix = layer.paletteAsPixmap()
    assert not pix.isNull() and pix.width() * pix.height() >= 4
    assert layer.paletteAsPixmap(theBandNumber=2).isNull()
    # Without a table: an empty list, and a gray layer.
    plain = OrvRasterLayer(write_tif(tmp_path / "plain.tif", a, gdal.GDT_Byte), "plain")
    assert plain.dataProvider().colorTable(1) == [] and plain.dataProvider().colorTable(7) == []
    assert plain.paletteAsPixmap().isNull()
    img = layer.previewAsImage(QSize(40, 20), QColor(255, 255, 255))
    assert QColor(img.pixel(15, 5)).getRgb() == (255, 0, 0, 255)
    assert QColor(img.pixel(25, 5)).getRgb() == (0, 128, 0, 255)
    assert QColor(img.pixel(5, 5)).getRgb() == gtable.GetColorEntry(0)


def stretch(v, lo, hi):
    return np.clip(np.floor(255.0 * (v - lo) / (hi - lo) + 0.5), 0, 255).astype(int)


def test_preview_and_draw_by_hand(tmp_path):
    a = np.array([[0, 100, 200, 300], [300, 200, 100, 0]], np.float32)
    layer = OrvRasterLayer(write_tif(tmp_path / "g.tif", a), "g")
    layer.setContrastEnhancement(CE.StretchToMinimumMaximum, OrvRaster.ContrastEnhancementMinMax)
    # Twice as high as needed: the raster is centred with bands of background.
    img = layer.previewAsImage(QSize(40, 40))
    assert img.format() == QImage.Format_ARGB32_Premultiplied
    assert QColor(img.pixel(20, 2)).getRgb() == (255, 255, 255, 255)
    want = stretch(a, 0, 300)
    for row in range(2):
        for col in range(4):
            c = QColor(img.pixel(col * 10 + 5, 10 + row * 10 + 5))
            assert c.getRgb() == (want[row, col],) * 3 + (255,), (row, col)
    img = layer.previewAsImage(QSize(8, 4), bgColor=QColor(0, 0, 255), format=QImage.Format_RGB32)
    assert img.format() == QImage.Format_RGB32 and QColor(img.pixel(7, 3)).getRgb() == (0, 0, 0, 255)
    with pytest.warns(DeprecationWarning):
        assert layer.previewAsPixmap(QSize(8, 4)).width() == 8

    # The painter overload: the view port places the right half at (10, 10).
    out = QImage(40, 40, QImage.Format_ARGB32_Premultiplied)
    out.fill(0)
    vp = OrvRasterViewPort()
    vp.mTopLeftPoint = OrvPoint(10, 10)
    vp.mBottomRightPoint = OrvPoint(30, 20)
    vp.mWidth, vp.mHeight = 20, 10
    vp.mDrawnExtent = OrvRectangle(2, -2, 4, 0)
    p = QPainter(out)
    layer.draw(p, vp)
    layer.draw(None, vp)  # nothing to draw with: nothing happens
    layer.draw(p, None)
    p.end()
    assert QColor(out.pixel(15, 12)).red() == want[0, 2] and QColor(out.pixel(25, 17)).red() == want[1, 3]
    assert out.pixel(5, 5) == 0 and out.pixel(35, 15) == 0


def test_set_renderer_takes_it_and_gives_the_old_one_back(tmp_path):
    layer = OrvRasterLayer(DEM, "dem")
    old = layer.renderer()
    changes = []
    layer.rendererChanged.connect(lambda: changes.append(True))
    hs = OrvHillshadeRenderer(None, 1, 315.0, 45.0)
    layer.setRenderer(hs)
    assert layer.renderer() is hs and layer.pipe().renderer() is hs
    assert changes == [True]  # legends follow the renderer
    assert hs.input() is not None and hs.input().bandCount() == 1
    # The old renderer is Python's now, and still usable.
    assert old.grayBand() == 1
    del old
    layer.setRenderer(None)  # changes nothing
    assert layer.renderer() is hs
    # A renderer that cannot draw the data stays Python's.
    colours = OrvSingleBandColorDataRenderer(None, 1)
    with pytest.raises(ValueError):
        layer.setRenderer(colours)
    assert layer.renderer() is hs and colours.type() == "singlebandcolordata"
    # A renderer of another layer is copied for this one.
    other = OrvRasterLayer(DEM, "other")
    layer.setRenderer(other.renderer())
    assert layer.renderer() is not other.renderer() and layer.renderer().type() == other.renderer().type()
    gray = OrvSingleBandGrayRenderer(None, 1)
    layer.setRenderer(gray)
    del hs
    assert layer.renderer().type() == "singlebandgray"


def test_drawing_style_chooses_a_renderer():
    layer = OrvRasterLayer(DEM, "dem")
    with pytest.warns(DeprecationWarning):
        layer.setDrawingStyle("SingleBandPseudoColor")
    assert layer.renderer().type() == "singlebandpseudocolor"
    with pytest.warns(DeprecationWarning):
        layer.setDrawingStyle("SingleBandGray")
    assert layer.renderer().type() == "singlebandgray"


def test_pipe_survives_layer_xml(tmp_path):
    layer = OrvRasterLayer(DEM, "dem")
    hs = OrvHillshadeRenderer(None, 1, 200.0, 30.0)
    hs.setZFactor(2.5)
    hs.setOpacity(0.5)
    layer.setRenderer(hs)
    layer.brightnessFilter().setBrightness(20)
    layer.hueSaturationFilter().setSaturation(-40)
    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    copy = OrvRasterLayer()
    assert copy.readLayerXML(elem)
    r = copy.renderer()
    assert isinstance(r, OrvHillshadeRenderer)
    assert (r.azimuth(), r.altitude(), r.zFactor(), r.opacity()) == (200.0, 30.0, 2.5, 0.5)
    assert copy.brightnessFilter().brightness() == 20 and copy.hueSaturationFilter().saturation() == -40
    # An unknown renderer kind: the read fails and says why; the layer keeps its renderer.
    pipe = elem.firstChildElement("pipe")
    pipe.firstChildElement("rasterrenderer").setAttribute("type", "nonsense")
    third = OrvRasterLayer(DEM, "third")
    ok = third.readSymbology(elem, "")
    assert ok is False and third.renderer().type() == "singlebandgray"


def test_map_renderer_and_context_drawing(tmp_path):
    a = np.array([[0, 300], [300, 0]], np.float32)
    layer = OrvRasterLayer(write_tif(tmp_path / "c.tif", a), "c")
    layer.setContrastEnhancement(CE.StretchToMinimumMaximum)
    img = QImage(20, 20, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    p = QPainter(img)
    ctx = OrvRenderContext()
    ctx.setPainter(p)
    # 0.1 map units a pixel; the map's top left corner at (0, 0).
    m2p = OrvMapToPixel()
    m2p.setParameters(0.1, 1.0, -1.0, 20, 20, 0)
    ctx.setMapToPixel(m2p)
    ctx.setExtent(OrvRectangle(0, -2, 2, 0))
    r = layer.createMapRenderer(ctx)
    assert isinstance(r, OrvMapLayerRenderer) and r.layerID() == layer.id()
    assert r.render()
    del r
    p.end()
    assert QColor(img.pixel(5, 5)).getRgb() == (0, 0, 0, 255)
    assert QColor(img.pixel(15, 5)).getRgb() == (255, 255, 255, 255)
    assert QColor(img.pixel(15, 15)).getRgb() == (0, 0, 0, 255)
    img.fill(0)
    p = QPainter(img)
    ctx.setPainter(p)
    assert layer.draw(ctx)
    p.end()
    assert QColor(img.pixel(5, 15)).getRgb() == (255, 255, 255, 255)


def test_identify_through_the_layer_provider():
    layer = OrvRasterLayer(DEM, "dem")
    ds = gdal.Open(DEM)
    x0, dx, _, y0, _, dy = ds.GetGeoTransform()
    a = ds.ReadAsArray()
    col, row = 150, 40
    res = layer.dataProvider().identify(OrvPoint(x0 + (col + 0.5) * dx, y0 + (row + 0.5) * dy),
                                        OrvRaster.IdentifyFormatValue)
    assert res.isValid() and res.results()[1] == pytest.approx(float(a[row, col]))
