#!/usr/bin/env python3
"""Builds the sample elevation model data/dem.tif with GDAL: a Float32
GeoTIFF in EPSG:4326 over the sample places (hills made of Gaussian bumps
on a slope, in metres; no-data -9999 over the sea in the south-west
corner). Deterministic: running it again writes the same file.

    /usr/bin/python3 scripts/make_sample_dem.py
"""
import os

import numpy as np
from osgeo import gdal, osr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
XMIN, YMIN, XMAX, YMAX = -9.6, 36.6, -7.4, 42.0
WIDTH, HEIGHT = 220, 540
NODATA = -9999.0

BUMPS = [  # (lon, lat, height in m, radius in degrees)
    (-7.9, 41.2, 1300.0, 0.45),
    (-8.2, 40.3, 1800.0, 0.35),
    (-8.6, 39.2, 600.0, 0.5),
    (-8.0, 37.4, 900.0, 0.3),
]


def main():
    gdal.UseExceptions()
    res_x = (XMAX - XMIN) / WIDTH
    res_y = (YMAX - YMIN) / HEIGHT
    lon = XMIN + (np.arange(WIDTH) + 0.5) * res_x
    lat = YMAX - (np.arange(HEIGHT) + 0.5) * res_y
    lon, lat = np.meshgrid(lon, lat)
    z = 40.0 * (lon - XMIN) / (XMAX - XMIN) * 10
    for bx, by, h, r in BUMPS:
        z += h * np.exp(-((lon - bx) ** 2 + (lat - by) ** 2) / (2 * r * r))
    z = np.round(z).astype(np.float32)  # whole metres
    sea = (lon < -9.2) & (lat < 38.4)
    z[sea] = NODATA

    target = os.path.join(ROOT, "data", "dem.tif")
    tmp = target + ".tmp.tif"
    ds = gdal.GetDriverByName("GTiff").Create(tmp, WIDTH, HEIGHT, 1, gdal.GDT_Float32,
                                              options=["COMPRESS=DEFLATE", "PREDICTOR=3", "TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"])
    ds.SetGeoTransform((XMIN, res_x, 0, YMAX, 0, -res_y))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetSpatialRef(srs)
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(NODATA)
    band.SetDescription("elevation")
    band.WriteArray(z)
    ds = None
    os.replace(tmp, target)


if __name__ == "__main__":
    main()
