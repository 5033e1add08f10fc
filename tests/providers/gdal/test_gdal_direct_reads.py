"""Reads that the gdal provider does past GDAL's block cache give GDAL's
cells: blocks much coarser than the raster are exactly GDAL's nearest-cell
read of the same fractional window, for every layout of GeoTIFF (tiled,
striped, pixel- and band-interleaved bands, compressed, sparse, with
overviews) and cell type; a request of exactly one of the file's blocks
is that block."""
import numpy as np
import pytest
from osgeo import gdal

from orvo._core import OrvProviderRegistry, OrvRectangle

W, H = 1500, 1300
NP = {gdal.GDT_Byte: np.uint8, gdal.GDT_UInt16: np.uint16, gdal.GDT_Int16: np.int16, gdal.GDT_Int32: np.int32,
      gdal.GDT_Int64: np.int64, gdal.GDT_Float32: np.float32, gdal.GDT_Float64: np.float64}


def make(path, gdal_type, bands=1, options=(), sparse_rows=None):
    """Cells telling their row and column (row * W + col, wrapped to the type),
    plus 1000 times the band number; a cell of one unit, the raster's top left at (0, H)."""
    ds = gdal.GetDriverByName("GTiff").Create(str(path), W, H, bands, gdal_type, options=list(options))
    ds.SetGeoTransform((0, 1, 0, H, 0, -1))
    rows = np.arange(H)[:, None] * W + np.arange(W)[None, :]
    for b in range(1, bands + 1):
        a = ((rows + 1000 * b) % np.iinfo(np.uint8 if gdal_type == gdal.GDT_Byte else np.int16).max).astype(NP[gdal_type])
        if sparse_rows is None:
            ds.GetRasterBand(b).WriteArray(a)
        else:
            # Only these rows are written: the other tiles stay out of the file.
            ds.GetRasterBand(b).WriteArray(a[sparse_rows], 0, sparse_rows.start)
    ds = None
    return str(path)


LAYOUTS = {
    "tiled float32": (gdal.GDT_Float32, 1, ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=128"]),
    "striped int16": (gdal.GDT_Int16, 1, []),
    "strips of 7 rows, float64": (gdal.GDT_Float64, 1, ["BLOCKYSIZE=7"]),
    "pixel-interleaved bytes, tiled": (gdal.GDT_Byte, 3, ["TILED=YES", "INTERLEAVE=PIXEL"]),
    "band-interleaved uint16": (gdal.GDT_UInt16, 2, ["INTERLEAVE=BAND"]),
    "compressed int32": (gdal.GDT_Int32, 1, ["TILED=YES", "COMPRESS=DEFLATE"]),
    "big-endian float32": (gdal.GDT_Float32, 1, ["TILED=YES", "ENDIANNESS=BIG"]),
    "tiles narrower than the raster's edge": (gdal.GDT_Float32, 1, ["TILED=YES", "BLOCKXSIZE=1024", "BLOCKYSIZE=1024"]),
}


def windows():
    rng = np.random.default_rng(11)
    out = [((0.0, 0.0, float(W), float(H)), 150, 130), ((0.0, 0.0, float(W), float(H)), 1, 1),
           ((0.0, 0.0, float(W), float(H)), W, H // 2)]
    for _ in range(25):
        x0, y0 = rng.uniform(0, W - 200), rng.uniform(0, H - 200)
        x1, y1 = rng.uniform(x0 + 100, W), rng.uniform(y0 + 100, H)
        if rng.random() < 0.3:
            x0, y0, x1, y1 = (float(int(v)) for v in (x0, y0, x1, y1))
        bw = int(rng.integers(1, int(x1 - x0) + 1))
        bh = int(rng.integers(1, int((y1 - y0) / 2) + 1))
        out.append(((x0, y0, x1, y1), bw, bh))
    return out


def assert_like_gdal(provider, path, band, dtype):
    ds = gdal.Open(path)
    b = ds.GetRasterBand(band)
    for (x0, y0, x1, y1), bw, bh in windows():
        # Map coordinates of the window; the provider turns them back into
        # the same fractional cells as below.
        ext = OrvRectangle(x0, H - y1, x1, H - y0)
        fx0, fx1 = (ext.xMinimum() - 0) / 1.0, (ext.xMaximum() - 0) / 1.0
        fy0, fy1 = (ext.yMaximum() - H) / -1.0, (ext.yMinimum() - H) / -1.0
        want = np.frombuffer(b.ReadRaster(fx0, fy0, fx1 - fx0, fy1 - fy0, bw, bh), dtype).reshape(bh, bw)
        blk = provider.block(band, ext, bw, bh)
        got = np.frombuffer(bytes(memoryview(blk.bits())), dtype).reshape(bh, bw)
        assert np.array_equal(got, want), ((x0, y0, x1, y1), bw, bh)


@pytest.mark.parametrize("layout", LAYOUTS)
def test_coarse_blocks_are_gdal_nearest_cells(tmp_path, layout):
    gdal_type, bands, options = LAYOUTS[layout]
    path = make(tmp_path / "r.tif", gdal_type, bands, options)
    provider = OrvProviderRegistry.instance().provider("gdal", path)
    assert provider.isValid()
    assert_like_gdal(provider, path, bands, NP[gdal_type])


def test_sparse_files_and_overviews_read_like_gdal(tmp_path):
    # Tiles never written read as no-data.
    sparse = make(tmp_path / "sparse.tif", gdal.GDT_Int16, 1, ["TILED=YES", "SPARSE_OK=TRUE"], slice(300, 700))
    ds = gdal.Open(sparse, gdal.GA_Update)
    ds.GetRasterBand(1).SetNoDataValue(-7)
    ds = None
    provider = OrvProviderRegistry.instance().provider("gdal", sparse)
    assert_like_gdal(provider, sparse, 1, np.int16)
    full = provider.block(1, provider.extent(), W // 10, H // 10)
    cells = np.frombuffer(bytes(memoryview(full.bits())), np.int16).reshape(H // 10, W // 10)
    assert (cells[:20] == -7).all() and (cells[40:60] != -7).all()

    # With overviews, coarse reads come from them, as GDAL's do.
    path = make(tmp_path / "ovr.tif", gdal.GDT_Float32, 1, ["TILED=YES"])
    ds = gdal.Open(path, gdal.GA_Update)
    ds.BuildOverviews("AVERAGE", [4])
    ds = None
    provider = OrvProviderRegistry.instance().provider("gdal", path)
    ds = gdal.Open(path)
    ov = ds.GetRasterBand(1).GetOverview(0).ReadAsArray()
    blk = provider.block(1, provider.extent(), ov.shape[1], ov.shape[0])
    assert np.array_equal(np.frombuffer(bytes(memoryview(blk.bits())), np.float32).reshape(ov.shape), ov)


@pytest.mark.parametrize("x0,y0,xs,ys,w,h", [
    (0, 0, W, H, 100, 100),  # coarse: read from the file
    (0, 0, W, H, W, H),  # every cell
    (1024, 1024, 256, 256, 256, 256),  # one block of the lost half
])
def test_a_file_cut_short_after_opening_fails_as_gdal_does(tmp_path, x0, y0, xs, ys, w, h):
    path = make(tmp_path / "cut.tif", gdal.GDT_Float32, 1, ["TILED=YES"])
    provider = OrvProviderRegistry.instance().provider("gdal", path)
    with open(path, "r+b") as f:
        f.truncate(f.seek(0, 2) // 2)
    blk = provider.block(1, OrvRectangle(x0, H - y0 - ys, x0 + xs, H - y0), w, h)
    assert (blk.width(), blk.height()) == (w, h)
    ds = gdal.Open(path)
    try:
        want = ds.GetRasterBand(1).ReadAsArray(x0, y0, xs, ys, w, h)
    except RuntimeError:
        # Cells GDAL cannot read are no-data, and the block says why.
        assert "cannot read band 1" in blk.error().summary()
        assert blk.isNoData(0) and blk.isNoData(w * h - 1)
        return
    assert np.array_equal(np.frombuffer(bytes(memoryview(blk.bits())), np.float32).reshape(h, w), want)


@pytest.mark.parametrize("gdal_type,bands,options", [
    (gdal.GDT_Float32, 1, ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"]),
    (gdal.GDT_Int16, 3, ["TILED=YES", "INTERLEAVE=PIXEL", "COMPRESS=DEFLATE"]),
    (gdal.GDT_Int64, 1, ["TILED=YES"]),
    (gdal.GDT_Byte, 1, ["BLOCKYSIZE=100"]),
])
def test_whole_blocks_read_as_gdal_reads_them(tmp_path, gdal_type, bands, options):
    path = make(tmp_path / "tiles.tif", gdal_type, bands, options)
    provider = OrvProviderRegistry.instance().provider("gdal", path)
    ds = gdal.Open(path)
    band = ds.GetRasterBand(bands)
    bw, bh = band.GetBlockSize()
    dtype = np.float64 if gdal_type == gdal.GDT_Int64 else NP[gdal_type]
    # Every block, the ones cut by the raster's right and bottom edges too,
    # and a window one cell off the blocks.
    for y in range(0, H, bh):
        for x in range(0, W, bw):
            w, h = min(bw, W - x), min(bh, H - y)
            blk = provider.block(bands, OrvRectangle(x, H - y - h, x + w, H - y), w, h)
            got = np.frombuffer(bytes(memoryview(blk.bits())), dtype).reshape(h, w)
            assert np.array_equal(got, band.ReadAsArray(x, y, w, h).astype(dtype)), (x, y)
    w, h = min(bw, W - 1), min(bh, H - 1)
    blk = provider.block(bands, OrvRectangle(1, H - 1 - h, 1 + w, H - 1), w, h)
    got = np.frombuffer(bytes(memoryview(blk.bits())), dtype).reshape(h, w)
    assert np.array_equal(got, band.ReadAsArray(1, 1, w, h).astype(dtype))
