"""GeoTIFFs for the gdal provider tests, written with GDAL's Python bindings."""
import os

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

TYPES = {
    "Byte": gdal.GDT_Byte, "UInt16": gdal.GDT_UInt16, "Int16": gdal.GDT_Int16,
    "UInt32": gdal.GDT_UInt32, "Int32": gdal.GDT_Int32, "Float32": gdal.GDT_Float32,
    "Float64": gdal.GDT_Float64, "CInt16": gdal.GDT_CInt16, "CInt32": gdal.GDT_CInt32,
    "CFloat32": gdal.GDT_CFloat32, "CFloat64": gdal.GDT_CFloat64,
}


def make_tif(path, array, gt=(1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0), epsg=32633, nodata=None,
             gdal_type=None, options=()):
    """Writes a GeoTIFF with GDAL's Python bindings; array is (bands, rows, cols) or (rows, cols)."""
    a = np.asarray(array)
    if a.ndim == 2:
        a = a[np.newaxis]
    bands, rows, cols = a.shape
    ds = gdal.GetDriverByName("GTiff").Create(str(path), cols, rows, bands,
                                              gdal_type or gdal.GDT_Float32, options=list(options))
    if gt is not None:
        ds.SetGeoTransform(gt)
    if epsg:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(epsg)
        ds.SetSpatialRef(srs)
    for i in range(bands):
        band = ds.GetRasterBand(i + 1)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        band.WriteArray(a[i])
    ds = None
    return str(path)


