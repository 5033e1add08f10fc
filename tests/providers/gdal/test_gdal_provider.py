"""The gdal raster provider, checked against GDAL's Python bindings and numpy."""
import os

import numpy as np
import pytest
from osgeo import gdal

from orvo._core import (OrvPoint, OrvRaster, OrvRasterBandStats, OrvRasterDataProvider,
                        OrvRasterInterface, OrvRasterPyramid, OrvRasterRange, OrvRectangle, Orvo,
                        OrvCoordinateReferenceSystem)

from gdal_raster_files import TYPES

NP = {"Byte": np.uint8, "UInt16": np.uint16, "Int16": np.int16, "UInt32": np.uint32,
      "Int32": np.int32, "Float32": np.float32, "Float64": np.float64,
      "CInt16": np.int16, "CInt32": np.int32, "CFloat32": np.complex64, "CFloat64": np.complex128}

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")


def cells(block, dtype, rows, cols):
    return np.frombuffer(bytes(memoryview(block.bits())), dtype=dtype).reshape(rows, cols)


def test_opens_the_sample_dem_like_gdal(gdal_provider):
    path = os.path.join(ROOT, "data", "dem.tif")
    p = gdal_provider(path)
    ds = gdal.Open(path)
    assert isinstance(p, OrvRasterDataProvider)
    assert p.isValid() and p.name() == "gdal"
    assert (p.xSize(), p.ySize(), p.bandCount()) == (ds.RasterXSize, ds.RasterYSize, 1)
    gt = ds.GetGeoTransform()
    e = p.extent()
    assert e.xMinimum() == pytest.approx(gt[0]) and e.yMaximum() == pytest.approx(gt[3])
    assert e.xMaximum() == pytest.approx(gt[0] + gt[1] * ds.RasterXSize)
    assert p.crs().authid() == "EPSG:4326"
    assert (p.xBlockSize(), p.yBlockSize()) == (64, 64)
    assert p.srcHasNoDataValue(1) and p.srcNoDataValue(1) == -9999
    ref = ds.ReadAsArray()
    b = p.block(1, e, ds.RasterXSize, ds.RasterYSize)
    assert np.array_equal(cells(b, np.float32, ds.RasterYSize, ds.RasterXSize), ref)
    assert b.isNoData(ds.RasterYSize - 1, 0)


@pytest.mark.parametrize("name", list(TYPES))
def test_every_data_type_reads_back(tif, gdal_provider, name):
    rng = np.random.default_rng(7)
    if name.startswith("C"):
        a = (rng.integers(-50, 50, (6, 9)) + 1j * rng.integers(-50, 50, (6, 9))).astype(
            np.complex64 if name in ("CInt16", "CFloat32") else np.complex128)
    else:
        info = np.iinfo(NP[name]) if np.issubdtype(NP[name], np.integer) else None
        lo, hi = (info.min, info.max) if info else (-1e6, 1e6)
        a = rng.uniform(lo, hi, (6, 9)).astype(NP[name])
    p = gdal_provider(tif(a, gdal_type=TYPES[name]))
    assert p.dataType(1) == getattr(Orvo, name) and p.srcDataType(1) == getattr(Orvo, name)
    b = p.block(1, p.extent(), 9, 6)
    ref = gdal.Open(p.dataSourceUri()).ReadAsArray()
    if name in ("CInt16", "CInt32"):
        got = cells(b, NP[name], 6, 18)
        assert np.array_equal(got[:, 0::2], ref.real) and np.array_equal(got[:, 1::2], ref.imag)
    else:
        assert np.array_equal(cells(b, ref.dtype, 6, 9), ref)


def test_blocks_resample_and_use_overviews(tif, gdal_provider, tmp_path):
    a = np.arange(64 * 64, dtype=np.float32).reshape(64, 64)
    path = tif(a)
    p = gdal_provider(path)
    # coarser request: nearest cell of each output cell
    b = p.block(1, p.extent(), 16, 16)
    ds = gdal.Open(path)
    ref = ds.GetRasterBand(1).ReadAsArray(0, 0, 64, 64, 16, 16, resample_alg=gdal.GRIORA_NearestNeighbour)
    assert np.array_equal(cells(b, np.float32, 16, 16), ref)
    # finer request: every cell repeated
    sub = OrvRectangle(1000, 1960, 1040, 2000)  # 4 x 4 cells in the top left corner
    fine = cells(p.block(1, sub, 8, 8), np.float32, 8, 8)
    assert np.array_equal(fine, np.repeat(np.repeat(a[:4, :4], 2, 0), 2, 1))
    # pyramids: GDAL reads the overview once there is one
    levels = p.buildPyramidList([2, 4])
    assert [(x.level, x.xDim, x.yDim, x.exists) for x in levels] == [(2, 32, 32, False), (4, 16, 16, False)]
    for x in levels:
        x.build = True
    assert p.buildPyramids(levels, "AVERAGE") == ""
    assert os.path.exists(path + ".ovr")
    assert p.hasPyramids() and all(x.exists for x in p.buildPyramidList([2, 4]))
    ds = gdal.Open(path)
    ov = ds.GetRasterBand(1).GetOverview(1).ReadAsArray()
    assert np.array_equal(cells(p.block(1, p.extent(), 16, 16), np.float32, 16, 16), ov)


@pytest.mark.parametrize("before", [None, "LZW"])
def test_pyramid_config_options_hold_for_the_build_only(tif, gdal_provider, before):
    # Texts without a key are skipped; whatever the thread had before comes back.
    path = tif(np.arange(64 * 64, dtype=np.float32).reshape(64, 64))
    p = gdal_provider(path)
    levels = p.buildPyramidList([2])
    levels[0].build = True
    gdal.SetThreadLocalConfigOption("COMPRESS_OVERVIEW", before)
    try:
        assert p.buildPyramids(levels, "NEAREST", OrvRaster.PyramidsGTiff,
                               [" COMPRESS_OVERVIEW = DEFLATE ", "no key", "=1", "INTERLEAVE_OVERVIEW=BAND"]) == ""
        assert gdal.GetThreadLocalConfigOption("COMPRESS_OVERVIEW", None) == before
        assert gdal.GetThreadLocalConfigOption("INTERLEAVE_OVERVIEW", None) is None
    finally:
        gdal.SetThreadLocalConfigOption("COMPRESS_OVERVIEW", None)
    assert gdal.Open(path + ".ovr").GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE") == "DEFLATE"


def test_pyramid_errors(tif, gdal_provider):
    p = gdal_provider(tif(np.zeros((8, 8), np.float32)))
    pyr = OrvRasterPyramid()
    pyr.level = 2
    pyr.build = True
    assert p.buildPyramids([pyr], "NO_SUCH_METHOD") == "ERROR_WRITE_FORMAT"
    assert p.validatePyramidsConfigOptions(OrvRaster.PyramidsInternal, [], "HFA") != ""
    assert p.validatePyramidsConfigOptions(OrvRaster.PyramidsGTiff, ["COMPRESS_OVERVIEW=DEFLATE"], "GTiff") == ""
    assert p.validatePyramidsConfigOptions(OrvRaster.PyramidsGTiff, ["oops"], "GTiff") != ""
    assert p.validateCreationOptions(["COMPRESS=DEFLATE"], "GTiff") == ""
    assert p.validateCreationOptions(["COMPRESS=NOT_A_CODEC"], "GTiff") != ""
    assert p.buildPyramids([pyr], "NEAREST", OrvRaster.PyramidsInternal) == ""
    ds = gdal.Open(p.dataSourceUri())
    assert ds.GetRasterBand(1).GetOverviewCount() == 1


def test_statistics_and_histograms_over_valid_cells(tif, gdal_provider):
    rng = np.random.default_rng(1)
    a = rng.normal(100, 15, (120, 90)).astype(np.float32)
    a[rng.random(a.shape) < 0.1] = -1
    p = gdal_provider(tif(a, nodata=-1))
    s = p.bandStatistics(1)
    v = a[a != -1].astype(np.float64)
    assert s.elementCount == v.size
    assert (s.minimumValue, s.maximumValue) == (v.min(), v.max())
    assert s.mean == pytest.approx(v.mean()) and s.stdDev == pytest.approx(v.std())
    ds = gdal.Open(p.dataSourceUri())
    gstats = ds.GetRasterBand(1).ComputeStatistics(False)
    ds = None
    assert s.mean == pytest.approx(gstats[2]) and s.stdDev == pytest.approx(gstats[3])
    h = p.histogram(1, 20, 50.0, 150.0, OrvRectangle(), 0, False)
    counts, _ = np.histogram(v, bins=20, range=(50, 150))
    assert h.valid and h.nonNullCount == counts.sum()
    # user no-data ranges count too
    q = gdal_provider(p.dataSourceUri())
    q.setUserNoDataValue(1, [OrvRasterRange(-1e9, 100)])
    assert q.bandStatistics(1).elementCount == np.count_nonzero(v > 100)


def test_byte_histogram_has_a_bin_per_value(tif, gdal_provider):
    a = np.array([[0, 1, 1, 255], [7, 7, 7, 3]], np.uint8)
    p = gdal_provider(tif(a, gdal_type=gdal.GDT_Byte))
    h = p.histogram(1, 256, 0.0, 255.0, OrvRectangle(), 0, False)
    assert h.binCount == 256 and h.nonNullCount == 8


def test_identify_values_and_text(tif, gdal_provider):
    a = np.array([[1, 2, 3], [4, 5, -99]], np.float32)
    p = gdal_provider(tif(np.stack([a, a * 10]), nodata=-99))
    r = p.identify(OrvPoint(1015, 1995), OrvRaster.IdentifyFormatValue)
    assert r.isValid() and r.results() == {1: 2.0, 2: 20.0}
    assert p.identify(OrvPoint(1025, 1985), OrvRaster.IdentifyFormatValue).results()[1] is None
    assert p.identify(OrvPoint(0, 0), OrvRaster.IdentifyFormatValue).results() == {1: None, 2: None}
    text = p.identify(OrvPoint(1015, 1995), OrvRaster.IdentifyFormatText).results()[1]
    assert "Band 1 = 2" in text and "Band 2 = 20" in text
    html = p.identify(OrvPoint(1015, 1995), OrvRaster.IdentifyFormatHtml).results()[1]
    assert html.startswith("<table>") and "<td>20</td>" in html
    assert not p.identify(OrvPoint(1015, 1995), OrvRaster.IdentifyFormatFeature).isValid()


def test_rotated_rasters_are_read_north_up(tif, gdal_provider):
    a = np.arange(100, dtype=np.float32).reshape(10, 10) + 1
    p = gdal_provider(tif(a, gt=(0.0, 1.0, 0.5, 10.0, 0.5, -1.0), nodata=0))
    assert p.isValid()
    e = p.extent()
    # the corners of the rotated grid lie inside the north-up extent
    for x, y in [(0, 10), (10, 15), (5, 0), (15, 5)]:
        assert e.xMinimum() - 1 <= x <= e.xMaximum() + 1 and e.yMinimum() - 1 <= y <= e.yMaximum() + 1
    # the centre of cell (row 2, col 3) is at x = 3.5 + 0.5*2.5, y = 10 + 0.5*3.5 - 2.5
    x = 0 + 3.5 * 1.0 + 2.5 * 0.5
    y = 10 + 3.5 * 0.5 - 2.5 * 1.0
    assert p.identify(OrvPoint(x, y), OrvRaster.IdentifyFormatValue).results()[1] == a[2, 3]


def test_colour_tables_interpretation_scale_offset(tif, gdal_provider, tmp_path):
    path = str(tmp_path / "pal.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 2, 2, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 2, 0, -1))
    ct = gdal.ColorTable()
    ct.SetColorEntry(1, (255, 0, 0, 255))
    ds.GetRasterBand(1).SetRasterColorTable(ct)
    ds.GetRasterBand(1).SetRasterColorInterpretation(gdal.GCI_PaletteIndex)
    ds.GetRasterBand(1).WriteArray(np.array([[1, 0], [0, 1]], np.uint8))
    ds = None
    p = gdal_provider(path)
    assert p.colorInterpretation(1) == OrvRaster.PaletteIndex
    assert p.colorInterpretationName(1) == "Palette"
    path2 = tif(np.array([[10, 20]], np.int16), gdal_type=gdal.GDT_Int16)
    ds = gdal.Open(path2, gdal.GA_Update)
    ds.GetRasterBand(1).SetScale(0.5)
    ds.GetRasterBand(1).SetOffset(100)
    ds = None
    q = gdal_provider(path2)
    assert (q.bandScale(1), q.bandOffset(1)) == (0.5, 100)
    b = q.block(1, q.extent(), 2, 1)
    assert (b.value(0), b.value(1)) == (105, 110)


def test_sub_datasets_are_listed(tmp_path, gdal_provider):
    pytest.importorskip("osgeo.gdal")
    path = str(tmp_path / "two.gpkg")
    for name in ("a", "b"):
        ds = gdal.GetDriverByName("GPKG").Create(path, 4, 4, 1, gdal.GDT_Byte,
                                                 options=["RASTER_TABLE=%s" % name, "APPEND_SUBDATASET=YES"])
        ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
        ds.GetRasterBand(1).Fill(7 if name == "a" else 9)
        ds = None
    p = gdal_provider(path)
    subs = p.subLayers()
    assert len(subs) == 2 and not p.isValid() and "sub-datasets" in p.lastError()
    q = gdal_provider(subs[1])
    assert q.isValid() and q.block(1, q.extent(), 4, 4).value(0) == 9


@pytest.mark.parametrize("content", [None, b"", b"II*\x00garbage", b"not a raster at all\n" * 20])
def test_missing_and_broken_files_give_invalid_providers(tmp_path, gdal_provider, content):
    path = str(tmp_path / "bad.tif")
    if content is not None:
        with open(path, "wb") as f:
            f.write(content)
    p = gdal_provider(path)
    assert not p.isValid() and p.lastError()
    assert p.bandCount() == 0
    assert p.block(1, OrvRectangle(0, 0, 1, 1), 1, 1).isEmpty()


def test_truncated_geotiff(tmp_path, tif, gdal_provider):
    path = tif(np.arange(200 * 200, dtype=np.float32).reshape(200, 200))
    data = open(path, "rb").read()
    cut = str(tmp_path / "cut.tif")
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 2])
    p = gdal_provider(cut)
    if p.isValid():  # the header survived: reads of the missing part fail cleanly
        b = p.block(1, p.extent(), 200, 200)
        assert b is not None


def test_create_write_and_no_data(tmp_path):
    path = str(tmp_path / "new.tif")
    p, gt0 = OrvRasterDataProvider.create("gdal", path, "GTiff", 2, Orvo.Int16, 4, 3,
                                          OrvCoordinateReferenceSystem("EPSG:4326"))
    assert p.isValid() and gt0 == 0.0
    data = np.arange(12, dtype=np.int16).reshape(3, 4)
    assert p.write(data.tobytes(), 2, 4, 3, 0, 0)
    assert not p.write(data.tobytes(), 3, 4, 3, 0, 0)
    assert not p.write(data.tobytes(), 1, 4, 3, 1, 0)  # past the right edge
    assert p.setNoDataValue(2, -5)
    del p
    ds = gdal.Open(path)
    assert np.array_equal(ds.GetRasterBand(2).ReadAsArray(), data)
    assert ds.GetRasterBand(2).GetNoDataValue() == -5
    assert OrvRasterDataProvider.create("no-such-provider", path, "GTiff", 1, Orvo.Byte, 1, 1,
                                        OrvCoordinateReferenceSystem())[0] is None
    assert ("NEAREST", "Nearest Neighbour") in OrvRasterDataProvider.pyramidResamplingMethods("gdal")
