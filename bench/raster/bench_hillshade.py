"""Hillshade of a 4,000 x 4,000 elevation model: the hillshade renderer's
block over the whole raster against gdal.DEMProcessing of the same file.
Prints the ratio (ours / GDAL's); the goal is at most 1.0."""
import os
import sys
import tempfile

import numpy as np
from osgeo import gdal

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import best_of  # noqa: E402

from orvo._core import OrvHillshadeRenderer, OrvRasterLayer  # noqa: E402

SIZE = 4000


def main():
    gdal.UseExceptions()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "dem.tif")
        y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float32)
        dem = 300 * np.sin(x / 170.0) * np.cos(y / 230.0) + 0.05 * x
        ds = gdal.GetDriverByName("GTiff").Create(path, SIZE, SIZE, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((500000.0, 10.0, 0, 6000000.0, 0, -10.0))
        ds.GetRasterBand(1).WriteArray(dem)
        ds = None

        layer = OrvRasterLayer(path, "dem", "gdal")
        provider = layer.dataProvider()
        renderer = OrvHillshadeRenderer(provider, 1, 315.0, 45.0)
        extent = provider.extent()
        ours, block = best_of(lambda: renderer.block(1, extent, SIZE, SIZE))
        assert block.width() == SIZE
        theirs, _ = best_of(lambda: gdal.DEMProcessing("", path, "hillshade", format="MEM", azimuth=315, altitude=45,
                                                       computeEdges=True))
        print("hillshade %dx%d: ours %.3f s, gdal.DEMProcessing %.3f s, ratio %.2f" % (SIZE, SIZE, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
