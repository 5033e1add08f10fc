"""Hillshade of a 4,000 x 4,000 elevation model on one core: the hillshade
renderer's block over the whole raster against gdal.DEMProcessing of the
same data, each with its dataset kept open (ours by its layer, GDAL's by
an open handle). The process is pinned to one core before the library
loads, so the renderer's pool has one thread as GDAL has. Prints the
median ratio (ours / GDAL's) of interleaved pairs; the goal is at most 1.0.

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/raster/bench_hillshade.py [size] [pairs]
"""
import os
import sys
import tempfile

# One core for both sides, chosen before anything sizes a thread pool.
os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[-1]})

import numpy as np  # noqa: E402
from osgeo import gdal  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvHillshadeRenderer, OrvRasterLayer  # noqa: E402


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    gdal.UseExceptions()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "dem.tif")
        y, x = np.mgrid[0:size, 0:size].astype(np.float32)
        dem = 300 * np.sin(x / 170.0) * np.cos(y / 230.0) + 0.05 * x
        ds = gdal.GetDriverByName("GTiff").Create(path, size, size, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((500000.0, 10.0, 0, 6000000.0, 0, -10.0))
        ds.GetRasterBand(1).WriteArray(dem)
        ds = None

        layer = OrvRasterLayer(path, "dem", "gdal")
        provider = layer.dataProvider()
        renderer = OrvHillshadeRenderer(provider, 1, 315.0, 45.0)
        extent = provider.extent()
        source = gdal.Open(path)

        def ours():
            return renderer.block(1, extent, size, size)

        def peer():
            return gdal.DEMProcessing("", source, "hillshade", format="MEM", azimuth=315, altitude=45,
                                      computeEdges=True)

        result = compare(ours, peer, pairs)
        assert result.ours_result.width() == size
        print("hillshade %dx%d on one core, ours / gdal.DEMProcessing: %s" % (size, size, result))


if __name__ == "__main__":
    main()
