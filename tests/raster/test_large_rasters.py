"""Rasters larger than one stripe of rows or a few megabytes: the hillshade
of GeoTIFFs of every cell type read through the gdal provider, whole and in
windows, against Horn's method in numpy; blocks of many megabytes against
GDAL's ReadAsArray, copied, converted and marked no-data."""
import numpy as np
import pytest
from osgeo import gdal

from orvo._core import (Orvo, OrvHillshadeRenderer, OrvRasterBlock, OrvRasterLayer, OrvRasterRange,
                        OrvRectangle)

from rasterarrays import block_rgba, hillshade_numpy

ROWS, COLS, CELL = 600, 530, 5.0
X0, Y0 = 1000.0, 9000.0
# Cells without a height: across the joins of stripes of 256 rows, in the
# corners and along the edges.
HOLES = [(0, 0), (255, 100), (256, 100), (257, 101), (300, 0), (511, 529), (512, 260), (599, 529), (599, 3)]


def write_tif(path, array, gdal_type, nodata=None):
    ds = gdal.GetDriverByName("GTiff").Create(str(path), array.shape[1], array.shape[0], 1, gdal_type)
    ds.SetGeoTransform((X0, CELL, 0, Y0, 0, -CELL))
    band = ds.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.WriteArray(array)
    ds = None
    return str(path)


def cell_extent(row0, col0, rows, cols):
    return OrvRectangle(X0 + col0 * CELL, Y0 - (row0 + rows) * CELL, X0 + (col0 + cols) * CELL, Y0 - row0 * CELL)


@pytest.mark.parametrize("gdal_type,np_type,nodata,user_range", [
    (gdal.GDT_Byte, np.uint8, 255, None),
    (gdal.GDT_Int16, np.int16, -9999, None),
    (gdal.GDT_UInt16, np.uint16, 65535, None),
    # No no-data value in the file: the holes are the user's no-data range.
    (gdal.GDT_Int32, np.int32, None, (7777, 7777)),
    (gdal.GDT_Float32, np.float32, float("nan"), None),
    (gdal.GDT_Float64, np.float64, -1e30, None),
])
def test_hillshade_over_many_stripes_matches_numpy(tmp_path, gdal_type, np_type, nodata, user_range):
    y, x = np.mgrid[0:ROWS, 0:COLS]
    z = 60 * np.sin(x / 25.0) * np.cos(y / 35.0) + 0.1 * x + 0.05 * y + 90  # 30 .. 210
    if np.issubdtype(np_type, np.integer):
        z = np.round(z)
    dem = z.astype(np_type)
    hole_value = user_range[0] if user_range else nodata
    for r, c in HOLES:
        dem[r, c] = hole_value
    layer = OrvRasterLayer(write_tif(tmp_path / "dem.tif", dem, gdal_type, nodata), "dem", "gdal")
    provider = layer.dataProvider()
    if user_range:
        provider.setUserNoDataValue(1, [OrvRasterRange(*user_range)])
    r = OrvHillshadeRenderer(provider, 1, 315.0, 45.0)

    heights = dem.astype(np.float64)
    heights[tuple(np.array(HOLES).T)] = np.nan
    want = hillshade_numpy(heights, CELL, 315.0, 45.0)
    holes = np.isnan(heights)

    whole = block_rgba(r.block(1, provider.extent(), COLS, ROWS))
    assert (whole[holes] == 0).all()
    assert (whole[..., 3][~holes] == 255).all()
    assert np.abs(whole[..., 0] - want)[~holes].max() <= 1
    assert (whole[..., 0] == whole[..., 1]).all() and (whole[..., 0] == whole[..., 2]).all()

    # Windows: inside (neighbours read from beyond the window), and against
    # the right and bottom edges (no neighbours there).
    for row0, col0, rows, cols in [(100, 40, 330, 400), (340, 230, ROWS - 340, COLS - 230)]:
        part = block_rgba(r.block(1, cell_extent(row0, col0, rows, cols), cols, rows))
        sub = (slice(row0, row0 + rows), slice(col0, col0 + cols))
        assert (part[holes[sub]] == 0).all()
        assert np.abs(part[..., 0] - want[sub])[~holes[sub]].max() <= 1


@pytest.mark.parametrize("gdal_type,np_type,nodata", [
    (gdal.GDT_Float32, np.float32, -9999),
    (gdal.GDT_Int16, np.int16, -32768),
    (gdal.GDT_Float64, np.float64, -1e30),
])
@pytest.mark.parametrize("azimuth,altitude,zfactor,multi", [
    (315.0, 45.0, 1.0, False),
    (120.0, 25.0, 3.0, False),
    (315.0, 45.0, 1.0, True),
])
def test_hillshade_matches_gdal_demprocessing(tmp_path, gdal_type, np_type, nodata, azimuth, altitude, zfactor, multi):
    y, x = np.mgrid[0:ROWS, 0:COLS]
    dem = (60 * np.sin(x / 25.0) * np.cos(y / 35.0) + 0.1 * x + 0.05 * y + 90).astype(np_type)
    for r, c in HOLES:
        dem[r, c] = nodata
    path = write_tif(tmp_path / "dem.tif", dem, gdal_type, nodata)
    layer = OrvRasterLayer(path, "dem", "gdal")
    provider = layer.dataProvider()
    r = OrvHillshadeRenderer(provider, 1, azimuth, altitude)
    r.setZFactor(zfactor)
    r.setMultiDirectional(multi)
    ours = block_rgba(r.block(1, provider.extent(), COLS, ROWS))

    light = {"multiDirectional": True} if multi else {"azimuth": azimuth}
    shaded = gdal.DEMProcessing("", path, "hillshade", format="MEM", altitude=altitude, zFactor=zfactor,
                                computeEdges=True, **light)
    ref = shaded.GetRasterBand(1).ReadAsArray().astype(int)
    gdal_nodata = shaded.GetRasterBand(1).GetNoDataValue()
    # The same cells without a value.
    assert ((ours[..., 3] == 0) == (ref == gdal_nodata)).all()
    # Cells with all eight neighbours: GDAL's gray within one level (GDAL
    # keeps 0 for no-data and shades from 1 to 255).
    holes = np.isin(np.arange(ROWS * COLS).reshape(ROWS, COLS), [r * COLS + c for r, c in HOLES])
    framed = np.pad(holes, 1, constant_values=True)
    whole = ~np.any([framed[dr:dr + ROWS, dc:dc + COLS] for dr in range(3) for dc in range(3)], axis=0)
    assert whole.sum() > 0.98 * ROWS * COLS
    assert np.abs(ours[..., 0] - ref)[whole].max() <= 1


def test_blocks_of_many_megabytes(tmp_path):
    # 1,300 x 1,100 Float32 cells: over 5 MB.
    rows, cols = 1100, 1300
    rng = np.random.default_rng(3)
    a = rng.uniform(-500, 500, (rows, cols)).astype(np.float32)
    a[::97, ::89] = -1
    path = write_tif(tmp_path / "big.tif", a, gdal.GDT_Float32, -1)
    ref = gdal.Open(path).ReadAsArray()
    layer = OrvRasterLayer(path, "big", "gdal")
    provider = layer.dataProvider()

    b = provider.block(1, provider.extent(), cols, rows)
    got = np.frombuffer(bytes(memoryview(b.bits())), np.float32).reshape(rows, cols)
    assert (got == ref).all()
    hole = 97 * cols + 89
    assert b.isNoData(hole) and not b.isNoData(hole + 1)

    # A copy owns its own cells; conversion to Float64 keeps them and the holes.
    c = OrvRasterBlock(b)
    del b
    assert c.convert(Orvo.Float64)
    wide = np.frombuffer(bytes(memoryview(c.bits())), np.float64).reshape(rows, cols)
    assert (wide == ref.astype(np.float64)).all()
    assert c.isNoData(hole) and c.value(rows - 1, cols - 1) == float(ref[-1, -1])

    # A half-window read at a coarser size: GDAL's nearest cell.
    half = provider.block(1, cell_extent(0, 0, rows, cols // 2), cols // 4, rows // 2)
    coarse = np.frombuffer(bytes(memoryview(half.bits())), np.float32).reshape(rows // 2, cols // 4)
    ds = gdal.Open(path)
    assert (coarse == ds.GetRasterBand(1).ReadAsArray(0, 0, cols // 2, rows, cols // 4, rows // 2)).all()


@pytest.mark.parametrize("dtype,size", [(Orvo.Byte, 1), (Orvo.Float64, 8), (Orvo.ARGB32, 4)])
def test_new_large_blocks_start_at_zero_and_take_marks(dtype, size):
    # 2,500 x 2,000 cells: 5 to 40 MB of cells (and 5 MB of marks for colours).
    w, h = 2500, 2000
    b = OrvRasterBlock(dtype, w, h, 77)
    raw = bytes(memoryview(b.bits()))
    assert len(raw) == w * h * size and raw.count(0) == len(raw)
    last = w * h - 1
    colour = OrvRasterBlock.typeIsColor(dtype)

    def put(index, v):
        return b.setColor(index, v) if colour else b.setValue(index, v)

    assert put(last, 5)
    assert b.setIsNoData()
    assert b.isNoData(0) and b.isNoData(last)
    if not colour:
        assert b.value(last) == 77
    assert put(last, 6) and not b.isNoData(last) and b.isNoData(last - 1)
    c = OrvRasterBlock(b)
    del b
    assert c.isNoData(0) and not c.isNoData(last)
