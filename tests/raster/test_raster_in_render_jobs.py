"""Raster layers in map render jobs: the cells land on the pixels the map's
scale puts them, under the vector layers drawn above them, in the
sequential, parallel and custom painter jobs; a raster in another CRS is
reprojected (checked against pyproj); a stop request ends the drawing."""
import numpy as np
import pytest
from osgeo import gdal, osr
from pyproj import Transformer
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter

from orvo._core import (OrvContrastEnhancement, OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry,
                        OrvMapLayerRegistry, OrvMapRendererCustomPainterJob, OrvMapRendererParallelJob,
                        OrvMapRendererSequentialJob, OrvMapSettings, OrvRaster, OrvRasterLayer, OrvRectangle,
                        OrvSingleBandGrayRenderer, OrvSingleSymbolRendererV2, OrvFillSymbolV2, OrvVectorLayer)

CE = OrvContrastEnhancement


@pytest.fixture(autouse=True)
def app():
    a = QGuiApplication.instance() or QGuiApplication([])
    yield a
    OrvMapLayerRegistry.instance().removeAllMapLayers()


def write_tif(path, array, gt, epsg=4326):
    a = np.asarray(array, np.float32)
    ds = gdal.GetDriverByName("GTiff").Create(str(path), a.shape[1], a.shape[0], 1, gdal.GDT_Float32)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetSpatialRef(srs)
    ds.GetRasterBand(1).WriteArray(a)
    ds = None
    return str(path)


def gray_layer(path, lo, hi):
    layer = OrvRasterLayer(path, "raster")
    assert layer.isValid()
    r = OrvSingleBandGrayRenderer(None, 1)
    ce = CE(layer.dataProvider().dataType(1))
    ce.setMinimumValue(lo)
    ce.setMaximumValue(hi)
    ce.setContrastEnhancementAlgorithm(CE.StretchToMinimumMaximum)
    r.setContrastEnhancement(ce)
    layer.setRenderer(r)
    return layer


def square_layer(xmin, ymin, xmax, ymax, colour="255,0,0"):
    layer = OrvVectorLayer("Polygon?crs=EPSG:4326", "square", "memory")
    f = OrvFeature()
    f.setGeometry(OrvGeometry.fromWkt("POLYGON((%g %g,%g %g,%g %g,%g %g,%g %g))" % (
        xmin, ymin, xmax, ymin, xmax, ymax, xmin, ymax, xmin, ymin)))
    assert layer.dataProvider().addFeatures([f])[0]
    symbol = OrvFillSymbolV2.createSimple({"color": colour, "outline_style": "no"})
    layer.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    return layer


class PainterJob:
    def __init__(self, ms):
        self.job = self.painter = None
        size = ms.outputSize()
        self.image = QImage(size.width(), size.height(), QImage.Format_ARGB32_Premultiplied)
        self.image.fill(QColor(255, 255, 255))
        self.painter = QPainter(self.image)
        self.job = OrvMapRendererCustomPainterJob(ms, self.painter)

    def __getattr__(self, name):
        return getattr(self.job, name)

    def renderedImage(self):
        self.painter.end()
        return self.image


JOBS = {"sequential": OrvMapRendererSequentialJob, "parallel": OrvMapRendererParallelJob, "painter": PainterJob}


def render(kind, layers, extent, size, crs="EPSG:4326"):
    reg = OrvMapLayerRegistry.instance()
    reg.addMapLayers(layers, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    ms.setCrsTransformEnabled(True)
    ms.setExtent(OrvRectangle(*extent))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer.id() for layer in layers])
    job = JOBS[kind](ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage(), job.errors(), ms


def stretch(v, lo, hi):
    return int(np.clip(np.floor(255.0 * (v - lo) / (hi - lo) + 0.5), 0, 255))


@pytest.mark.parametrize("kind", JOBS)
def test_raster_cells_land_under_the_vectors(tmp_path, kind):
    # 4 x 2 cells of one degree from (0, 0) to (4, 2); 10 pixels a degree
    # from (-1, 3) down: cell (row, col) covers x (col + 1) * 10 and y (row + 1) * 10.
    a = np.array([[0, 40, 80, 120], [160, 200, 240, 280]])
    raster = gray_layer(write_tif(tmp_path / "r.tif", a, (0, 1, 0, 2, 0, -1)), 0, 280)
    square = square_layer(2.2, 0.2, 2.8, 0.8)
    img, errors, _ = render(kind, [square, raster], (-1, -1, 5, 3), (60, 40))
    assert not [(e.layerID, e.message) for e in errors]
    for row in range(2):
        for col in range(4):
            x, y = (col + 1) * 10 + 1, (row + 1) * 10 + 1
            want = stretch(a[row, col], 0, 280)
            assert QColor(img.pixel(x, y)).getRgb() == (want, want, want, 255), (row, col)
    # Outside the raster: the background; the square over cell (1, 2).
    assert QColor(img.pixel(3, 3)).getRgb() == (255, 255, 255, 255)
    assert QColor(img.pixel(55, 35)).getRgb() == (255, 255, 255, 255)
    assert QColor(img.pixel(35, 25)).getRgb() == (255, 0, 0, 255)
    assert QColor(img.pixel(31, 21)).getRgb() == (stretch(240, 0, 280),) * 3 + (255,)
    # Pixels of the raster's edge stay inside its cells.
    xs = [x for x in range(60) if QColor(img.pixel(x, 15)).getRgb() != (255, 255, 255, 255)]
    assert (min(xs), max(xs)) == (10, 49)


@pytest.mark.parametrize("kind", ["sequential", "parallel"])
def test_raster_in_another_crs_is_reprojected(tmp_path, kind):
    # 30 x 30 cells of 1 degree from (0, 60) down to (30, 30), red telling
    # the row and green the column (times 8), drawn on a Web Mercator map.
    rows, cols = np.mgrid[0:30, 0:30]
    rgb = np.stack([rows * 8, cols * 8, np.full((30, 30), 77)]).astype(np.uint8)
    path = str(tmp_path / "geo.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 30, 30, 3, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 60, 0, -1))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetSpatialRef(srs)
    for i, ci in enumerate([gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand]):
        ds.GetRasterBand(i + 1).SetColorInterpretation(ci)
        ds.GetRasterBand(i + 1).WriteArray(rgb[i])
    ds = None
    layer = OrvRasterLayer(path, "geo")
    to_merc = Transformer.from_crs(4326, 3857, always_xy=True)
    (x0, x1), (y0, y1) = to_merc.transform([-2, 32], [28, 62])
    img, errors, ms = render(kind, [layer], (x0, y0, x1, y1), (200, 200), "EPSG:3857")
    assert not [(e.layerID, e.message) for e in errors]
    ext = ms.visibleExtent()
    upp = ms.mapUnitsPerPixel()
    to_geo = Transformer.from_crs(3857, 4326, always_xy=True)
    checked = 0
    for py in range(3, 200, 7):
        for px in range(3, 200, 7):
            lon, lat = to_geo.transform(ext.xMinimum() + (px + 0.5) * upp, ext.yMaximum() - (py + 0.5) * upp)
            c = QColor(img.pixel(px, py)).getRgb()
            inside = 0 < lon < 30 and 30 < lat < 60
            # Pixels near a cell edge may take either neighbour.
            if inside and min(lon % 1, 1 - lon % 1, lat % 1, 1 - lat % 1) > 0.2:
                assert c == (int(60 - lat) * 8, int(lon) * 8, 77, 255), (px, py, lon, lat)
                checked += 1
            elif not (-0.5 < lon < 30.5 and 29.5 < lat < 60.5):
                assert c == (255, 255, 255, 255), (px, py, lon, lat)
    assert checked > 80


def test_stopped_job_leaves_no_error(tmp_path):
    big = np.random.default_rng(1).random((2000, 2000)).astype(np.float32)
    layer = gray_layer(write_tif(tmp_path / "big.tif", big, (0, 0.01, 0, 20, 0, -0.01)), 0, 1)
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(3000, 3000))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    ms.setExtent(OrvRectangle(0, 0, 20, 20))
    ms.setLayers([layer.id()])
    job = OrvMapRendererParallelJob(ms)
    job.start()
    job.cancel()
    assert not job.isActive()
    assert not [e for e in job.errors() if "failed" in e.message]
