"""The raster checker compares rasters cell by cell and reports in HTML."""
import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtGui import QImage

from orvo._core import OrvRasterChecker


def write(path, array, gt=(0, 1, 0, 10, 0, -1), nodata=None, epsg=4326):
    a = np.asarray(array, np.float32)
    ds = gdal.GetDriverByName("GTiff").Create(str(path), a.shape[1], a.shape[0], 1, gdal.GDT_Float32)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetSpatialRef(srs)
    if nodata is not None:
        ds.GetRasterBand(1).SetNoDataValue(nodata)
    ds.GetRasterBand(1).WriteArray(a)
    ds = None
    return str(path)


@pytest.fixture
def base(tmp_path):
    return np.arange(30, dtype=np.float32).reshape(5, 6)


def test_equal_rasters_pass(tmp_path, base):
    c = OrvRasterChecker()
    assert c.report() == ""
    a = write(tmp_path / "a.tif", base)
    b = write(tmp_path / "b.tif", base)
    assert c.runTest("same", a, b, str(tmp_path / "diff.png"))
    assert "same" in c.report() and "Test passed" in c.report()
    assert not (tmp_path / "diff.png").exists()


def test_differing_cells_fail_with_a_difference_image(tmp_path, base):
    changed = base.copy()
    changed[1, 2] += 5
    changed[4, 5] = -1
    a = write(tmp_path / "a.tif", base)
    b = write(tmp_path / "b.tif", changed)
    c = OrvRasterChecker()
    diff = str(tmp_path / "diff.png")
    assert not c.runTest("<changed>", a, b, diff)
    assert "&lt;changed&gt;" in c.report() and "Test failed" in c.report()
    img = QImage(diff)
    red = [(x, y) for y in range(img.height()) for x in range(img.width()) if img.pixel(x, y) == 0xFFFF0000]
    assert sorted(red) == [(2, 1), (5, 4)]


@pytest.mark.parametrize("kw", [dict(gt=(0, 2, 0, 10, 0, -2)), dict(epsg=3857), dict(nodata=-1)])
def test_metadata_differences_fail(tmp_path, base, kw):
    a = write(tmp_path / "a.tif", base)
    b = write(tmp_path / "b.tif", base, **kw)
    assert not OrvRasterChecker().runTest("meta", a, b, "")


def test_missing_raster_and_copies(tmp_path, base):
    a = write(tmp_path / "a.tif", base)
    c = OrvRasterChecker()
    assert not c.runTest("missing", a, str(tmp_path / "none.tif"), "")
    assert "Cannot open" in c.report()
    copy = OrvRasterChecker(c)
    assert copy.report() == c.report()
    copy.runTest("again", a, a, "")
    assert "again" in copy.report() and "again" not in c.report()
