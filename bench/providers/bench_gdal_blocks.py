"""Reading a large Float32 GeoTIFF (10,000 x 10,000 cells by default,
tiled 512 x 512) in 512-cell blocks with the gdal provider against GDAL's
Python bindings reading the same windows with ReadAsArray. Prints both
times and the ratio (ours / peer; below 1 is faster). Both reads are
checked to give the same sums.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_gdal_blocks.py [size]
"""
import os
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))

import numpy as np  # noqa: E402
from osgeo import gdal, osr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvProviderRegistry, OrvRectangle  # noqa: E402

BLOCK = 512


def make_raster(path, size):
    ds = gdal.GetDriverByName("GTiff").Create(path, size, size, 1, gdal.GDT_Float32,
                                              options=["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512"])
    ds.SetGeoTransform((0, 10, 0, size * 10, 0, -10))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds.SetSpatialRef(srs)
    band = ds.GetRasterBand(1)
    row = np.arange(size, dtype=np.float32)
    for y in range(0, size, BLOCK):
        rows = min(BLOCK, size - y)
        band.WriteArray(np.tile(row, (rows, 1)) + np.arange(y, y + rows, dtype=np.float32)[:, None], 0, y)
    ds = None


def windows(size):
    for y in range(0, size, BLOCK):
        for x in range(0, size, BLOCK):
            yield x, y, min(BLOCK, size - x), min(BLOCK, size - y)


def main():
    gdal.UseExceptions()
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-gdal-")
    try:
        path = os.path.join(tmp, "big.tif")
        make_raster(path, size)
        def ours():
            # A new provider each run, as the peer opens the file each run:
            # neither reads from a warm block cache of an earlier run.
            provider = OrvProviderRegistry.instance().provider("gdal", path)
            assert provider.isValid()
            total = 0.0
            for x, y, w, h in windows(size):
                ext = OrvRectangle(x * 10, (size - y - h) * 10, (x + w) * 10, (size - y) * 10)
                block = provider.block(1, ext, w, h)
                total += float(np.frombuffer(block.bits(), dtype=np.float32, count=w * h).sum(dtype=np.float64))
            return total

        def peer():
            ds = gdal.Open(path)
            band = ds.GetRasterBand(1)
            total = 0.0
            for x, y, w, h in windows(size):
                total += float(band.ReadAsArray(x, y, w, h).sum(dtype=np.float64))
            return total

        result = compare(ours, peer, pairs=3)
        s_ours, s_peer = result.ours_result, result.peer_result
        assert abs(s_ours - s_peer) <= 1e-9 * abs(s_peer), (s_ours, s_peer)
        print(f"512-cell blocks, gdal provider / GDAL ReadAsArray of the same windows: {result}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
