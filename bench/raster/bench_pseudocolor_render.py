"""Rendering a 10,000 x 10,000 Float32 GeoTIFF (tiled 512 x 512) to a
1600 x 1200 map image with a pseudocolour ramp: a raster layer with the
single band pseudocolour renderer in a sequential map render job, against
gdal.DEMProcessing "color-relief" with the same ramp over the same area
followed by gdal.Translate to 1600 x 1200 (nearest cell, as our read
takes). Both open the file on each run; the file is in the system's page
cache for both. Prints both times and the ratio (ours / peer; below 1 is
faster), and checks that the two images agree at sampled pixels.

    PYTHONPATH=build/python /usr/bin/python3 bench/raster/bench_pseudocolor_render.py [size]
"""
import os
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy as np  # noqa: E402
from osgeo import gdal, osr  # noqa: E402
from PyQt5.QtCore import QSize  # noqa: E402
from PyQt5.QtGui import QColor, QGuiApplication, QImage  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import (OrvColorRampShader, OrvCoordinateReferenceSystem, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapRendererSequentialJob, OrvMapSettings, OrvRasterLayer, OrvRasterShader,
                        OrvRectangle, OrvSingleBandPseudoColorRenderer)

BLOCK = 512
CELL = 10.0
OUT_W, OUT_H = 1600, 1200
# Height -> colour, as gdaldem's colour file and as our ramp.
RAMP = [(0.0, (10, 40, 160)), (150.0, (40, 160, 60)), (400.0, (230, 220, 80)),
        (700.0, (140, 90, 40)), (1000.0, (250, 250, 250))]


def make_raster(path, size):
    ds = gdal.GetDriverByName("GTiff").Create(path, size, size, 1, gdal.GDT_Float32,
                                              options=["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512"])
    ds.SetGeoTransform((0, CELL, 0, size * CELL, 0, -CELL))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds.SetSpatialRef(srs)
    band = ds.GetRasterBand(1)
    x = np.arange(size, dtype=np.float32)
    for y0 in range(0, size, BLOCK):
        y = np.arange(y0, min(size, y0 + BLOCK), dtype=np.float32)[:, None]
        hills = 500 + 450 * np.sin(x / 900.0) * np.cos(y / 1300.0) + 0.004 * (x + y)
        band.WriteArray(hills.astype(np.float32), 0, y0)
    ds = None


def our_render(path, extent):
    layer = OrvRasterLayer(path, "dem", "gdal")
    assert layer.isValid()
    ramp = OrvColorRampShader(RAMP[0][0], RAMP[-1][0])
    ramp.setColorRampItemList([OrvColorRampShader.ColorRampItem(v, QColor(*rgb)) for v, rgb in RAMP])
    shader = OrvRasterShader(RAMP[0][0], RAMP[-1][0])
    shader.setRasterShaderFunction(ramp)
    layer.setRenderer(OrvSingleBandPseudoColorRenderer(None, 1, shader))
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayers([layer], False)
    try:
        ms = OrvMapSettings()
        ms.setOutputSize(QSize(OUT_W, OUT_H))
        ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
        ms.setExtent(OrvRectangle(*extent))
        ms.setBackgroundColor(QColor(255, 255, 255))
        ms.setLayers([layer.id()])
        job = OrvMapRendererSequentialJob(ms)
        job.start()
        job.waitForFinished()
        assert not job.errors(), [e.message for e in job.errors()]
        return job.renderedImage()
    finally:
        registry.removeMapLayers([layer.id()])


def peer_render(path, window, colours):
    win = gdal.Translate("/vsimem/window.vrt", path, format="VRT", srcWin=window)
    relief = gdal.DEMProcessing("", win, "color-relief", colorFilename=colours, format="MEM")
    out = gdal.Translate("", relief, format="MEM", width=OUT_W, height=OUT_H, resampleAlg="nearest")
    rgb = np.dstack([out.GetRasterBand(b).ReadAsArray() for b in (1, 2, 3)])
    win = relief = out = None
    gdal.Unlink("/vsimem/window.vrt")
    return rgb


def image_rgb(image):
    image = image.convertToFormat(QImage.Format_RGB32)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes())
    bgra = np.frombuffer(bytes(bits), np.uint8).reshape(image.height(), image.bytesPerLine() // 4, 4)
    return bgra[:, :image.width(), [2, 1, 0]]


def main():
    gdal.UseExceptions()
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    app = QGuiApplication.instance() or QGuiApplication([])  # noqa: F841
    tmp = tempfile.mkdtemp(prefix="orvo-bench-pcolor-")
    try:
        path = os.path.join(tmp, "dem.tif")
        make_raster(path, size)
        colours = os.path.join(tmp, "ramp.txt")
        with open(colours, "w") as f:
            f.writelines("%g %d %d %d\n" % ((v,) + rgb) for v, rgb in RAMP)
        # The area: the raster's full width, and the rows that fill a 4:3 image.
        rows = size * OUT_H // OUT_W
        extent = (0, (size - rows) * CELL, size * CELL, size * CELL)

        result = compare(lambda: our_render(path, extent), lambda: peer_render(path, [0, 0, size, rows], colours), pairs=3)
        ours, theirs = image_rgb(result.ours_result), result.peer_result
        assert ours.shape == theirs.shape, (ours.shape, theirs.shape)
        # Both take the cell under each pixel's centre: colours agree but for
        # rounding of the interpolation.
        rng = np.random.default_rng(5)
        ys, xs = rng.integers(0, OUT_H, 400), rng.integers(0, OUT_W, 400)
        diff = np.abs(ours[ys, xs].astype(int) - theirs[ys, xs].astype(int)).max()
        assert diff <= 2, diff
        print(f"pseudocolour {OUT_W}x{OUT_H}, our raster layer / gdaldem color-relief + resize: {result}")
        print(f"largest channel difference at 400 pixels: {diff}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
