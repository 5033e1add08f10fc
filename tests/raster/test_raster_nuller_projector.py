"""The nuller and the projector as pipe elements over a gdal provider."""
import os
import warnings

import numpy as np
import pytest
from osgeo import gdal, osr
from pyproj import Transformer

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvProviderRegistry,
                        OrvRasterInterface, OrvRasterNuller, OrvRasterProjector, OrvRasterRange,
                        OrvRectangle, Orvo)


def provider_of(path):
    return OrvProviderRegistry.instance().provider("gdal", path)


@pytest.fixture
def utm_grid(tmp_path):
    """A 100 x 100 grid of 100 m cells in UTM 33N whose value encodes its column and row."""
    path = str(tmp_path / "utm.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 100, 100, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((500000, 100, 0, 5000000, 0, -100))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    ds.SetSpatialRef(srs)
    rows, cols = np.mgrid[0:100, 0:100]
    ds.GetRasterBand(1).WriteArray((rows * 1000 + cols).astype(np.float32))
    ds = None
    return path


def test_nuller_ranges_and_output_value(utm_grid):
    p = provider_of(utm_grid)
    n = OrvRasterNuller(p)
    assert n.input() is p and n.bandCount() == 1 and n.dataType(1) == Orvo.Float32
    assert n.noData(1) == [] and n.noData(0) == []
    n.setNoData(1, [OrvRasterRange(0, 4)])
    got = n.noData(1)
    got[0].setMax(99)
    assert n.noData(1)[0].max() == 4  # a copy
    with pytest.raises(TypeError):
        n.setNoData(1, None)
    b = n.block(1, OrvRectangle(500000, 4999900, 501000, 5000000), 10, 1)
    assert [b.isNoData(i) for i in range(10)] == [True] * 5 + [False] * 5
    n.setOutputNoDataValue(1, -1)
    b = n.block(1, OrvRectangle(500000, 4999900, 501000, 5000000), 10, 1)
    assert b.noDataValue() == -1 and b.value(0) == -1 and b.value(7) == 7
    c = n.clone()
    assert isinstance(c, OrvRasterNuller) and c.noData(1) == [OrvRasterRange(0, 4)]
    assert OrvRasterNuller(n).input() is n
    nd = OrvRasterNuller.NoData()
    assert (nd.min, nd.max) == (0.0, 0.0)


@pytest.mark.parametrize("precision", [OrvRasterProjector.Exact, OrvRasterProjector.Approximate])
def test_projector_reprojects_cells_like_pyproj(utm_grid, precision):
    p = provider_of(utm_grid)
    proj = OrvRasterProjector()
    assert proj.capabilities() == 0 and proj.xSize() == 0
    proj.setInput(p)
    proj.setCRS(OrvCoordinateReferenceSystem("EPSG:32633"), OrvCoordinateReferenceSystem("EPSG:4326"))
    proj.setPrecision(precision)
    assert proj.precision() == precision
    assert proj.srcCrs().authid() == "EPSG:32633" and proj.destCrs().authid() == "EPSG:4326"
    to_geo = Transformer.from_crs(32633, 4326, always_xy=True)
    lon0, lat0 = to_geo.transform(501000, 4999000)
    lon1, lat1 = to_geo.transform(509000, 4991000)
    ext = OrvRectangle(lon0, lat1, lon1, lat0)
    w = h = 50
    b = proj.block(1, ext, w, h)
    assert (b.width(), b.height()) == (w, h)
    back = Transformer.from_crs(4326, 32633, always_xy=True)
    wrong = 0
    for row in range(0, h, 7):
        for col in range(0, w, 7):
            lon = ext.xMinimum() + (col + 0.5) * ext.width() / w
            lat = ext.yMaximum() - (row + 0.5) * ext.height() / h
            x, y = back.transform(lon, lat)
            want = int((5000000 - y) // 100) * 1000 + int((x - 500000) // 100)
            wrong += b.value(row, col) != want
    # nearest cells may fall on the other side of a cell edge now and then
    assert wrong <= 2


def test_projector_outside_the_source_is_no_data(utm_grid):
    p = provider_of(utm_grid)
    proj = OrvRasterProjector()
    proj.setInput(p)
    proj.setCRS(OrvCoordinateReferenceSystem("EPSG:32633"), OrvCoordinateReferenceSystem("EPSG:4326"))
    b = proj.block(1, OrvRectangle(100, 10, 101, 11), 4, 4)
    assert all(b.isNoData(i) for i in range(16))


def test_projector_sizes_and_deprecations(utm_grid):
    proj = OrvRasterProjector()
    proj.setCRS(OrvCoordinateReferenceSystem("EPSG:32633"), OrvCoordinateReferenceSystem("EPSG:3857"))
    dest = OrvRectangle()
    ok, cols, rows = proj.destExtentSize(OrvRectangle(500000, 4990000, 510000, 5000000), 100, 100, dest)
    assert ok and dest.width() > 10000 and abs(cols * rows - 10000) < 300
    ct = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:32633"), OrvCoordinateReferenceSystem("EPSG:3857"))
    ok2, c2, r2 = OrvRasterProjector.extentSize(ct, OrvRectangle(500000, 4990000, 510000, 5000000), 100, 100, OrvRectangle())
    assert ok2 and (c2, r2) == (cols, rows)
    assert OrvRasterProjector.extentSize(None, OrvRectangle(0, 0, 1, 1), 10, 10, OrvRectangle()) == (False, 0, 0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        proj.setMaxSrcRes(1.0, 1.0)
        OrvRasterProjector(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"),
                           1.0, 1.0, OrvRectangle())
    assert sum(issubclass(w.category, DeprecationWarning) for w in caught) == 2
    assert OrvRasterProjector.precisionLabel(OrvRasterProjector.Exact) == "Exact"
    c = proj.clone()
    assert isinstance(c, OrvRasterProjector) and c.destCrs().authid() == "EPSG:3857"


def test_pipe_elements_come_back_as_their_class(utm_grid):
    p = provider_of(utm_grid)
    n = OrvRasterNuller(p)
    proj = OrvRasterProjector()
    proj.setInput(n)
    assert proj.srcInput() is p
    assert isinstance(proj.input(), OrvRasterNuller)
