"""Raster interfaces and data providers written in Python, reached from
native code: blocks, statistics, histograms and cumulative cuts over valid
cells, checked against numpy."""
import numpy as np
import pytest

from osgeo import gdal

from orvo._core import (OrvRasterBandStats, OrvRasterBlock, OrvRasterBlockFeedback,
                        OrvRasterDataProvider, OrvRasterIdentifyResult, OrvRasterInterface,
                        OrvRasterLayer, OrvRasterNuller, OrvRasterRange, OrvRaster, OrvRectangle,
                        OrvPoint, OrvError, Orvo, OrvCoordinateReferenceSystem)

NODATA = -9999.0


def grid():
    """A 20 x 10 Float32 grid with a few no-data cells."""
    a = (np.arange(200, dtype=np.float32).reshape(10, 20) * 0.5) - 7
    a[2, 3] = NODATA
    a[7, 15] = NODATA
    return a


class ArrayInterface(OrvRasterInterface):
    """Serves a numpy array over (0, 0, 20, 10), nearest cell."""

    def __init__(self, array, bands=1):
        super().__init__()
        self.array = array
        self.bands = bands
        self.requests = []

    def bandCount(self):
        return self.bands

    def dataType(self, band):
        return Orvo.Float32

    def clone(self):
        return ArrayInterface(self.array, self.bands)

    def extent(self):
        return OrvRectangle(0, 0, self.array.shape[1], self.array.shape[0])

    def capabilities(self):
        return OrvRasterInterface.Size

    def xSize(self):
        return self.array.shape[1]

    def ySize(self):
        return self.array.shape[0]

    def block(self, band, ext, width, height):
        self.requests.append((band, width, height))
        out = OrvRasterBlock(Orvo.Float32, width, height, NODATA)
        rows, cols = self.array.shape
        xs = ext.xMinimum() + (np.arange(width) + 0.5) * ext.width() / width
        ys = ext.yMaximum() - (np.arange(height) + 0.5) * ext.height() / height
        c = np.clip(np.floor(xs).astype(int), 0, cols - 1)
        r = np.clip(np.floor(rows - ys).astype(int), 0, rows - 1)
        sub = self.array[np.ix_(r, c)].astype(np.float32)
        memoryview(out.bits())[:] = sub.tobytes()
        return out


def test_statistics_count_only_valid_cells():
    a = grid()
    iface = ArrayInterface(a)
    s = iface.bandStatistics(1)
    valid = a[a != NODATA].astype(np.float64)
    assert s.elementCount == valid.size
    assert s.minimumValue == valid.min() and s.maximumValue == valid.max()
    assert s.mean == pytest.approx(valid.mean())
    assert s.stdDev == pytest.approx(valid.std())
    assert s.sum == pytest.approx(valid.sum())
    assert s.sumOfSquares == pytest.approx((valid ** 2).sum())
    assert s.range == pytest.approx(valid.max() - valid.min())
    assert (s.width, s.height) == (20, 10)
    assert iface.hasStatistics(1)
    n = len(iface.requests)
    iface.bandStatistics(1)  # kept: no new reads
    assert len(iface.requests) == n


def test_statistics_of_a_sub_extent_and_sample():
    a = grid()
    iface = ArrayInterface(a)
    s = iface.bandStatistics(1, OrvRasterBandStats.All, OrvRectangle(0, 5, 10, 10))
    part = a[0:5, 0:10]
    part = part[part != NODATA]
    assert s.elementCount == part.size and s.mean == pytest.approx(part.mean())
    t = iface.bandStatistics(1, theSampleSize=50)
    assert t.width * t.height <= 50 and t.elementCount > 0


def test_histogram_matches_numpy():
    a = grid()
    iface = ArrayInterface(a)
    valid = a[a != NODATA]
    h = iface.histogram(1, 10, float(valid.min()), float(valid.max()), OrvRectangle(), 0, False)
    counts, _ = np.histogram(valid, bins=10, range=(valid.min(), valid.max()))
    assert h.valid and h.nonNullCount == valid.size
    assert iface.hasHistogram(1, 10, float(valid.min()), float(valid.max()), OrvRectangle(), 0, False)
    # the bin counts are not exposed, but equal requests compare equal
    assert h == iface.histogram(1, 10, float(valid.min()), float(valid.max()), OrvRectangle(), 0, False)
    inner = iface.histogram(1, 4, 0.0, 10.0, OrvRectangle(), 0, False)
    assert inner.nonNullCount == np.count_nonzero((valid >= 0) & (valid <= 10))
    everything = iface.histogram(1, 4, 0.0, 10.0, OrvRectangle(), 0, True)
    assert everything.nonNullCount == valid.size


def test_cumulative_cut_matches_percentiles():
    a = np.arange(100000, dtype=np.float32).reshape(250, 400)
    iface = ArrayInterface(a)
    lo, hi = iface.cumulativeCut(1, 0.02, 0.98)
    assert lo == pytest.approx(np.percentile(a, 2), rel=2e-3)
    assert hi == pytest.approx(np.percentile(a, 98), rel=2e-3)


def test_interface_defaults_without_input():
    iface = ArrayInterface(grid(), bands=12)
    assert iface.generateBandName(3) == "Band 03"
    assert ArrayInterface(grid(), bands=9).generateBandName(3) == "Band 3"
    assert ArrayInterface(grid(), bands=100).generateBandName(3) == "Band 003"
    assert ArrayInterface(grid(), bands=0).generateBandName(1) == "Band 1"
    assert iface.srcInput() is iface and iface.input() is None
    assert OrvRasterInterface.xBlockSize(iface) == 0
    assert iface.srcDataType(1) == Orvo.UnknownDataType
    assert iface.dataTypeSize(1) == 4
    assert iface.capabilitiesString() == "Size"
    assert iface.on()
    iface.setOn(False)
    assert not iface.on()


def test_chained_interfaces_forward_to_their_input():
    src = ArrayInterface(grid())

    class Pass(OrvRasterInterface):
        def bandCount(self):
            return 1

        def dataType(self, band):
            return Orvo.Float32

        def clone(self):
            return Pass()

        def block(self, band, ext, w, h):
            return self.input().block(band, ext, w, h)

    p = Pass(src)
    assert p.input() is src and p.srcInput() is src
    assert p.xSize() == 20 and p.ySize() == 10
    assert p.extent() == src.extent()
    assert p.setInput(None) and p.input() is None
    assert p.extent().isNull()
    p.setInput(src)
    s = p.bandStatistics(1)  # native statistics reach the Python block of the input
    assert s.elementCount == 198


def test_block2_falls_back_to_block_without_feedback():
    iface = ArrayInterface(grid())
    fb = OrvRasterBlockFeedback()
    assert not fb.isPreviewOnly() and not fb.renderPartialOutput()
    fb.setPreviewOnly(True)
    assert fb.isPreviewOnly()
    b = iface.block2(1, OrvRectangle(0, 0, 20, 10), 20, 10, fb)
    assert b.value(0, 0) == -7 and b.isNoData(2, 3)


def test_override_that_fails_gives_no_block(capsys):
    class Broken(ArrayInterface):
        def block(self, band, ext, w, h):
            raise RuntimeError("no data here")

    iface = Broken(grid())
    s = iface.bandStatistics(1)
    assert s.elementCount == 0
    assert "no data here" in capsys.readouterr().err


class GridProvider(OrvRasterDataProvider):
    """A provider serving grid() block by block through readBlock."""

    def __init__(self):
        super().__init__("memory:grid")
        self.array = grid()
        self.reads = []

    def crs(self):
        return OrvCoordinateReferenceSystem("EPSG:3857")

    def extent(self):
        return OrvRectangle(100, 200, 120, 210)

    def isValid(self):
        return True

    def name(self):
        return "grid"

    def description(self):
        return "grid"

    def clone(self):
        return GridProvider()

    def dataType(self, band):
        return Orvo.Float32

    def srcDataType(self, band):
        return Orvo.Float32

    def bandCount(self):
        return 1

    def metadata(self):
        return ""

    def lastError(self):
        return ""

    def lastErrorTitle(self):
        return ""

    def draw(self, ext, w, h):
        return None

    def capabilities(self):
        return OrvRasterInterface.Size | OrvRasterInterface.Identify | OrvRasterInterface.IdentifyValue

    def xSize(self):
        return 20

    def ySize(self):
        return 10

    def xBlockSize(self):
        return 8

    def yBlockSize(self):
        return 4

    def srcHasNoDataValue(self, band):
        return True

    def srcNoDataValue(self, band):
        return NODATA

    def useSrcNoDataValue(self, band):
        return True

    def readBlock(self, band, xb, yb, buffer):
        self.reads.append((xb, yb, len(buffer)))
        tile = np.full((4, 8), NODATA, dtype=np.float32)
        part = self.array[yb * 4:yb * 4 + 4, xb * 8:xb * 8 + 8]
        tile[:part.shape[0], :part.shape[1]] = part
        memoryview(buffer)[:] = tile.tobytes()


def test_python_provider_blocks_come_from_sized_read_block_buffers():
    p = GridProvider()
    b = p.block(1, OrvRectangle(100, 200, 120, 210), 20, 10)
    got = np.frombuffer(bytes(memoryview(b.bits())), dtype=np.float32).reshape(10, 20)
    assert np.array_equal(got, p.array)
    assert b.isNoData(2, 3) and not b.isNoData(0, 0)
    assert {r[2] for r in p.reads} == {8 * 4 * 4}
    s = p.bandStatistics(1)
    valid = p.array[p.array != NODATA]
    assert s.elementCount == valid.size and s.mean == pytest.approx(valid.mean())


def test_provider_block_outside_and_partly_outside():
    p = GridProvider()
    out = p.block(1, OrvRectangle(0, 0, 10, 10), 4, 4)
    assert all(out.isNoData(i) for i in range(16))
    half = p.block(1, OrvRectangle(110, 200, 130, 210), 20, 10)
    got = np.frombuffer(bytes(memoryview(half.bits())), dtype=np.float32).reshape(10, 20)
    assert np.array_equal(got[:, :10], p.array[:, 10:])
    assert half.isNoData(0, 15) and not half.isNoData(0, 0)


@pytest.mark.parametrize("args", [(0, 10, 10), (2, 10, 10), (1, 0, 10), (1, 10, -1)])
def test_bad_block_requests_give_invalid_blocks(args):
    band, w, h = args
    b = GridProvider().block(band, OrvRectangle(100, 200, 120, 210), w, h)
    assert b.isEmpty() and not b.isValid() and not b.error().isEmpty()


def test_provider_identify_and_user_no_data():
    p = GridProvider()
    r = p.identify(OrvPoint(100.5, 209.5), OrvRaster.IdentifyFormatValue)
    assert r.isValid() and r.format() == OrvRaster.IdentifyFormatValue
    assert r.results() == {1: pytest.approx(-7.0)}
    assert p.identify(OrvPoint(103.5, 207.5), OrvRaster.IdentifyFormatValue).results() == {1: None}
    assert p.identify(OrvPoint(0, 0), OrvRaster.IdentifyFormatValue).results() == {1: None}
    assert not p.identify(OrvPoint(100.5, 209.5), OrvRaster.IdentifyFormatHtml).isValid()
    p.setUserNoDataValue(1, [OrvRasterRange(-7, -6.5)])
    assert p.userNoDataValues(1)[0] == OrvRasterRange(-7, -6.5)
    assert p.userNoDataValues(5) == []
    b = p.block(1, OrvRectangle(100, 200, 120, 210), 20, 10)
    assert b.isNoData(0, 0) and b.isNoData(0, 1) and not b.isNoData(0, 2)


@pytest.mark.parametrize("band", [2, 2 ** 31 - 1])
def test_no_data_of_a_band_the_provider_lacks_is_ignored(band):
    # A band number from outside must not size the per-band lists (the
    # largest int would ask for gigabytes).
    p = GridProvider()
    p.setUserNoDataValue(band, [OrvRasterRange(1, 2)])
    p.setUseSrcNoDataValue(band, False)
    assert p.userNoDataValues(band) == [] and p.userNoDataValues(1) == []
    p.setUseSrcNoDataValue(1, False)
    assert not OrvRasterDataProvider.useSrcNoDataValue(p, 1)


def test_provider_defaults():
    class Bare(OrvRasterDataProvider):
        def colorInterpretation(self, band):
            return 3

    p = Bare()
    assert p.colorInterpretationName(2) == "Red"
    assert p.colorName(3) == "Red" and p.colorName(17) == "Unknown" and p.colorName(-1) == "Unknown"
    assert p.srcNoDataValue(0) == 0.0 and not p.useSrcNoDataValue(0)
    assert OrvRasterDataProvider.buildPyramids(p, []) == "FAILED_NOT_SUPPORTED"
    assert OrvRasterDataProvider.buildPyramidList(p) == []
    assert not p.setInput(GridProvider()) and p.input() is None
    assert p.srcInput() is p and p.xSize() == 0
    assert OrvRasterInterface.capabilities(p) == 0
    assert OrvRasterDataProvider.identifyFormatName(OrvRaster.IdentifyFormatValue) == "Value"
    assert OrvRasterDataProvider.identifyFormatFromName("Html") == OrvRaster.IdentifyFormatHtml
    assert OrvRasterDataProvider.identifyFormatToCapability(OrvRaster.IdentifyFormatText) == OrvRasterInterface.IdentifyText
    assert OrvRasterDataProvider.makeTableCell("<b>") == "<td>&lt;b&gt;</td>"
    p.setDpi(300)
    assert p.dpi() == 300


def test_identify_results_copy():
    r = OrvRasterIdentifyResult(OrvRaster.IdentifyFormatValue, {1: 2.5})
    c = OrvRasterIdentifyResult(r)
    assert c.results() == r.results() and c.format() == OrvRaster.IdentifyFormatValue
    c.setParams({"a": 1})
    assert r.params() == {}
    r.setError(OrvError("x", "y"))
    assert r.isValid()
    assert not OrvRasterIdentifyResult(OrvError("bad", "t")).isValid()


class BlockProvider(GridProvider):
    """Serves its blocks through block() alone: 42 everywhere."""

    def block(self, band, ext, w, h):
        out = OrvRasterBlock(Orvo.Float32, w, h, NODATA)
        memoryview(out.bits())[:] = np.full((h, w), 42, np.float32).tobytes()
        return out


class ThroughBaseProvider(GridProvider):
    """block() hands on what the base class reads (through readBlock)."""

    def block(self, band, ext, w, h):
        self.wrapped = getattr(self, "wrapped", 0) + 1
        return super().block(band, ext, w, h)


@pytest.mark.parametrize("cls, expected, reads", [(BlockProvider, np.full((10, 20), 42, np.float32), False),
                                                  (ThroughBaseProvider, grid(), True)])
def test_native_readers_reach_a_python_block(cls, expected, reads):
    # A native interface reads its input with block2(): a Python provider
    # that reimplements block() alone is read through it.
    p = cls()
    nuller = OrvRasterNuller(p)
    b = nuller.block(1, OrvRectangle(100, 200, 120, 210), 20, 10)
    got = np.frombuffer(bytes(memoryview(b.bits())), dtype=np.float32).reshape(10, 20)
    assert np.array_equal(got, expected)
    assert bool(p.reads) == reads
    assert getattr(p, "wrapped", 1) == 1


@pytest.fixture
def tiled_tif(tmp_path):
    """A 64 x 40 Int16 GeoTIFF in tiles of 32 x 16 cells."""
    path = str(tmp_path / "tiled.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 64, 40, 1, gdal.GDT_Int16, ["TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=16"])
    ds.GetRasterBand(1).WriteArray(np.arange(64 * 40, dtype=np.int16).reshape(40, 64))
    ds = None
    return path


def test_read_block_needs_a_writable_buffer_of_the_block(tiled_tif):
    layer = OrvRasterLayer(tiled_tif, "tiled")
    p = layer.dataProvider()
    need = 32 * 16 * 2
    buf = bytearray(need)
    p.readBlock(1, 1, 2, buf)
    assert bytes(buf) == gdal.Open(tiled_tif).GetRasterBand(1).ReadBlock(1, 2)
    for short in (bytearray(need - 1), bytearray(0)):
        with pytest.raises(ValueError):
            p.readBlock(1, 0, 0, short)
        assert not any(short)
    with pytest.raises((BufferError, TypeError)):
        p.readBlock(1, 0, 0, bytes(need))


@pytest.mark.parametrize("data, w, h", [(bytes(4 * 3 * 2 - 1), 4, 3), (b"", 4, 3), (bytes(24), -4, 3), (bytes(24), 4, -3)])
def test_write_refuses_a_buffer_shorter_than_the_cells(tmp_path, data, w, h):
    path = str(tmp_path / "new.tif")
    p, _ = OrvRasterDataProvider.create("gdal", path, "GTiff", 1, Orvo.Int16, 4, 3, OrvCoordinateReferenceSystem("EPSG:4326"))
    with pytest.raises(ValueError):
        p.write(data, 1, w, h, 0, 0)
    assert p.write(np.full(12, 7, np.int16).tobytes(), 1, 4, 3, 0, 0)
    del p
    assert (gdal.Open(path).GetRasterBand(1).ReadAsArray() == 7).all()
