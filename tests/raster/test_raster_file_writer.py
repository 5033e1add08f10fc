"""The raster file writer: the accessors, data and colours of a pipe written
to GeoTIFF and read back with GDAL, creation options, overviews, tiles with
a virtual raster, and failures that leave an existing file as it was."""
import os

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QGuiApplication

from orvo._core import (OrvCoordinateReferenceSystem, OrvRaster, OrvRasterFileWriter, OrvRasterLayer,
                        OrvRasterNuller, OrvRasterPipe, OrvRasterRange, OrvRectangle)

W = OrvRasterFileWriter


@pytest.fixture(scope="module", autouse=True)
def app():
    yield QGuiApplication.instance() or QGuiApplication([])


def write_tif(path, array, gt=(100.0, 10.0, 0.0, 500.0, 0.0, -10.0), dtype=gdal.GDT_Float32, nodata=None, epsg=3035):
    a = np.asarray(array)
    if a.ndim == 2:
        a = a[np.newaxis]
    ds = gdal.GetDriverByName("GTiff").Create(str(path), a.shape[2], a.shape[1], a.shape[0], dtype)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetSpatialRef(srs)
    for i in range(a.shape[0]):
        if nodata is not None:
            ds.GetRasterBand(i + 1).SetNoDataValue(nodata)
        ds.GetRasterBand(i + 1).WriteArray(a[i])
    ds = None
    return str(path)


def provider_pipe(layer):
    """A pipe of a clone of the layer's provider only: raw data."""
    pipe = OrvRasterPipe()
    assert pipe.set(layer.dataProvider().clone())
    return pipe


def test_accessors_and_copy():
    w = W("/tmp/unused.tif")
    assert (w.outputProviderKey(), w.outputFormat()) == ("gdal", "GTiff")
    assert w.buildPyramidsFlag() == OrvRaster.PyramidsFlagNo and not w.tiledMode()
    w.setMaxTileWidth(512)
    w.setMaxTileHeight(300)
    w.setCreateOptions(["COMPRESS=LZW"])
    w.setPyramidsList([2, 4])
    w.setPyramidsResampling("NEAREST")
    w.setPyramidsFormat(OrvRaster.PyramidsInternal)
    w.setPyramidsConfigOptions(["X=1"])
    w.setBuildPyramidsFlag(OrvRaster.PyramidsCopyExisting)
    w.setTiledMode(True)
    assert (w.maxTileWidth(), w.maxTileHeight()) == (512, 300)
    c = W(w)
    assert (c.createOptions(), c.pyramidsList(), c.pyramidsResampling(), c.pyramidsConfigOptions()) == (
        ["COMPRESS=LZW"], [2, 4], "NEAREST", ["X=1"])
    assert c.pyramidsFormat() == OrvRaster.PyramidsInternal and c.buildPyramidsFlag() == OrvRaster.PyramidsCopyExisting
    assert c.tiledMode() and c.maxTileWidth() == 512
    c.setPyramidsList([])
    c.setOutputFormat("HFA")
    assert c.pyramidsList() == [] and w.pyramidsList() == [2, 4] and w.outputFormat() == "GTiff"


def test_raw_data_written_with_options_and_read_back(tmp_path):
    a = (np.arange(35 * 23, dtype=np.float32).reshape(23, 35) * 0.5) - 40
    src = write_tif(tmp_path / "src.tif", a, nodata=-40)
    layer = OrvRasterLayer(src, "src")
    out = str(tmp_path / "out.tif")
    w = W(out)
    w.setCreateOptions(["COMPRESS=DEFLATE", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"])
    w.setMaxTileWidth(10)  # many parts
    w.setMaxTileHeight(7)
    p = layer.dataProvider()
    crs = layer.crs()
    assert w.writeRaster(provider_pipe(layer), 35, 23, p.extent(), crs) == W.NoError
    ds = gdal.Open(out)
    band = ds.GetRasterBand(1)
    assert (ds.RasterXSize, ds.RasterYSize) == (35, 23) and band.DataType == gdal.GDT_Float32
    assert ds.GetGeoTransform() == pytest.approx((100.0, 10.0, 0.0, 500.0, 0.0, -10.0))
    srs = osr.SpatialReference(wkt=ds.GetProjection())
    assert srs.GetAuthorityCode(None) == "3035"
    assert band.GetNoDataValue() == -40
    assert np.array_equal(band.ReadAsArray(), a)
    assert ds.GetMetadata("IMAGE_STRUCTURE").get("COMPRESSION") == "DEFLATE"
    assert band.GetBlockSize() == [16, 16]
    # No temporary file is left beside the output.
    assert sorted(os.listdir(tmp_path)) == ["out.tif", "src.tif"]


def test_larger_extent_and_nulled_cells_get_a_no_data_value(tmp_path):
    a = np.arange(12, dtype=np.uint8).reshape(3, 4)
    layer = OrvRasterLayer(write_tif(tmp_path / "b.tif", a, gt=(0, 1, 0, 3, 0, -1), dtype=gdal.GDT_Byte), "b")
    out = str(tmp_path / "wide.tif")
    pipe = provider_pipe(layer)
    nuller = OrvRasterNuller()
    nuller.setNoData(1, [OrvRasterRange(5, 6)])
    assert pipe.set(nuller)
    # One cell of margin all round.
    assert W(out).writeRaster(pipe, 6, 5, OrvRectangle(-1, -1, 5, 4), layer.crs()) == W.NoError
    ds = gdal.Open(out)
    band = ds.GetRasterBand(1)
    got = band.ReadAsArray()
    nd = band.GetNoDataValue()
    # Bytes cannot hold a no-data value besides their own: a wider type does.
    assert band.DataType == gdal.GDT_Int16 and nd == -32768
    want = np.full((5, 6), nd)
    want[1:4, 1:5] = a
    want[(want == 5) | (want == 6)] = nd
    assert np.array_equal(got, want)


@pytest.mark.parametrize("nodata", [None, float("nan")])
def test_nan_cells_of_a_float_grid_are_copied_as_gdal_copies_them(tmp_path, nodata):
    """A public Float32 grid with NaN cells, with no no-data value or NaN as it."""
    source = os.path.join(os.path.dirname(__file__), "..", "data", "elev.tif")
    src = str(tmp_path / "holes.tif")
    gdal.Translate(src, source, noData="none" if nodata is None else "nan")
    ds = gdal.Open(src, gdal.GA_Update)
    a = ds.GetRasterBand(1).ReadAsArray()
    a[1, 2] = a[4, 0] = a[5, 5] = np.nan
    ds.GetRasterBand(1).WriteArray(a)
    ds = None
    layer = OrvRasterLayer(src, "holes")
    out = str(tmp_path / "copy.tif")
    assert W(out).writeRaster(provider_pipe(layer), 6, 6, layer.extent(), layer.crs()) == W.NoError
    peer = gdal.Translate(str(tmp_path / "peer.tif"), src)
    ds = gdal.Open(out)
    band = ds.GetRasterBand(1)
    assert band.DataType == gdal.GDT_Float32
    assert np.array_equal(band.ReadAsArray(), peer.GetRasterBand(1).ReadAsArray(), equal_nan=True)
    assert np.isnan(band.ReadAsArray()).sum() == 3
    got, want = band.GetNoDataValue(), peer.GetRasterBand(1).GetNoDataValue()
    assert (got is None and want is None) or (np.isnan(got) and np.isnan(want))


def test_colours_of_a_rendered_pipe(tmp_path):
    a = np.array([[0, 100], [200, 300]], np.float32)
    layer = OrvRasterLayer(write_tif(tmp_path / "g.tif", a, gt=(0, 1, 0, 2, 0, -1)), "g")
    layer.setContrastEnhancement(layer.renderer().contrastEnhancement().StretchToMinimumMaximum)
    layer.renderer().setOpacity(0.6)
    out = str(tmp_path / "rgba.tif")
    assert W(out).writeRaster(layer.pipe(), 2, 2, layer.extent(), layer.crs()) == W.NoError
    ds = gdal.Open(out)
    assert ds.RasterCount == 4 and ds.GetRasterBand(1).DataType == gdal.GDT_Byte
    assert [ds.GetRasterBand(i).GetColorInterpretation() for i in range(1, 5)] == [
        gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand, gdal.GCI_AlphaBand]
    rgba = ds.ReadAsArray()
    gray = np.clip(np.floor(255.0 * a / 300 + 0.5), 0, 255)
    assert np.abs(rgba[0] - gray).max() <= 2 and np.array_equal(rgba[0], rgba[2])
    assert np.abs(rgba[3] - round(0.6 * 255)).max() <= 1


@pytest.mark.parametrize("fmt,files", [
    (OrvRaster.PyramidsGTiff, ["p.tif", "p.tif.ovr"]),
    (OrvRaster.PyramidsInternal, ["p.tif"]),
])
def test_pyramids(tmp_path, fmt, files):
    a = np.random.default_rng(3).random((64, 64)).astype(np.float32)
    src_dir = tmp_path / "src"
    src_dir.mkdir()
    layer = OrvRasterLayer(write_tif(src_dir / "a.tif", a), "a")
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    out = str(out_dir / "p.tif")
    w = W(out)
    w.setBuildPyramidsFlag(OrvRaster.PyramidsFlagYes)
    w.setPyramidsList([2, 4])
    w.setPyramidsFormat(fmt)
    w.setPyramidsResampling("AVERAGE")
    assert w.writeRaster(provider_pipe(layer), 64, 64, layer.extent(), layer.crs()) == W.NoError
    assert sorted(os.listdir(out_dir)) == files
    ds = gdal.Open(out)
    band = ds.GetRasterBand(1)
    assert band.GetOverviewCount() == 2
    assert (band.GetOverview(0).XSize, band.GetOverview(1).XSize) == (32, 16)
    ov = band.GetOverview(0).ReadAsArray()
    assert ov[0, 0] == pytest.approx(a[:2, :2].mean(), rel=1e-5)


def test_tiled_mode_writes_tiles_and_a_virtual_raster(tmp_path):
    a = np.arange(50 * 30, dtype=np.float32).reshape(30, 50)
    layer = OrvRasterLayer(write_tif(tmp_path / "t.tif", a), "t")
    folder = tmp_path / "tiles"
    w = W(str(folder))
    w.setTiledMode(True)
    w.setMaxTileWidth(20)
    w.setMaxTileHeight(20)
    assert w.writeRaster(provider_pipe(layer), 50, 30, layer.extent(), layer.crs()) == W.NoError
    names = sorted(os.listdir(folder))
    assert names == sorted(["tiles.vrt"] + ["tiles.%d.tif" % i for i in range(6)])
    vrt = gdal.Open(str(folder / "tiles.vrt"))
    assert (vrt.RasterXSize, vrt.RasterYSize) == (50, 30)
    assert np.array_equal(vrt.ReadAsArray(), a)


def test_failures_are_clear_and_keep_the_old_file(tmp_path):
    a = np.ones((4, 4), np.float32)
    layer = OrvRasterLayer(write_tif(tmp_path / "s.tif", a), "s")
    out = tmp_path / "keep.tif"
    out.write_bytes(b"old contents")
    w = W(str(out))
    crs = layer.crs()
    ext = layer.extent()
    assert w.writeRaster(None, 4, 4, ext, crs) == W.SourceProviderError
    assert w.writeRaster(OrvRasterPipe(), 4, 4, ext, crs) == W.SourceProviderError
    assert w.writeRaster(provider_pipe(layer), 0, 4, ext, crs) == W.SourceProviderError
    assert w.writeRaster(provider_pipe(layer), 4, 4, OrvRectangle(), crs) == W.SourceProviderError
    w.setOutputProviderKey("no-such-provider")
    assert w.writeRaster(provider_pipe(layer), 4, 4, ext, crs) == W.DestProviderError
    w.setOutputProviderKey("gdal")
    w.setOutputFormat("NoSuchDriver")
    assert w.writeRaster(provider_pipe(layer), 4, 4, ext, crs) == W.CreateDatasourceError
    assert out.read_bytes() == b"old contents"
    bad = W(str(tmp_path / "missing-folder" / "x.tif"))
    assert bad.writeRaster(provider_pipe(layer), 4, 4, ext, crs) == W.CreateDatasourceError
    assert sorted(os.listdir(tmp_path)) == ["keep.tif", "s.tif"]
    # A good write replaces the old file at once.
    w.setOutputFormat("GTiff")
    assert w.writeRaster(provider_pipe(layer), 4, 4, ext, crs, p=None) == W.NoError
    assert gdal.Open(str(out)).ReadAsArray().sum() == 16


def test_progress_dialog_cancel_keeps_the_old_file(run_py, tmp_path):
    src = write_tif(tmp_path / "s.tif", np.ones((40, 40), np.float32))
    out = tmp_path / "keep.tif"
    out.write_bytes(b"old")
    code = """
import json
from PyQt5.QtWidgets import QApplication, QProgressDialog
from orvo._core import OrvRasterFileWriter as W, OrvRasterLayer, OrvRasterPipe
app = QApplication([])
layer = OrvRasterLayer(%r, "s")
pipe = OrvRasterPipe()
pipe.set(layer.dataProvider().clone())
w = W(%r)
w.setMaxTileWidth(10)
w.setMaxTileHeight(10)
dialog = QProgressDialog()
seen = []
dialog.canceled.connect(lambda: seen.append("cancel"))
first = w.writeRaster(pipe, 40, 40, layer.extent(), layer.crs(), p=dialog) == W.NoError
maximum = dialog.maximum()
w2 = W(%r)
cancelled = QProgressDialog()
cancelled.cancel()
second = w2.writeRaster(pipe, 40, 40, layer.extent(), layer.crs(), p=cancelled) == W.WriteError
print(json.dumps([first, maximum, second]))
""" % (src, str(tmp_path / "new.tif"), str(out))
    assert run_py(code) == [True, 16, True]
    assert out.read_bytes() == b"old"
    assert gdal.Open(str(tmp_path / "new.tif")).RasterXSize == 40


@pytest.fixture
def logged():
    """The messages (message, tag) the message log receives meanwhile."""
    from orvo._core import OrvMessageLog

    received = []

    def keep(message, tag, level):
        received.append((message, tag))

    OrvMessageLog.instance().messageReceived.connect(keep)
    yield received
    OrvMessageLog.instance().messageReceived.disconnect(keep)


@pytest.mark.parametrize("room", [0, 4096, 262144])
def test_a_raster_write_on_a_full_disk_fails_and_keeps_the_old_raster(tmp_path, small_disk, logged, room):
    rng = np.random.default_rng(7)
    old = rng.integers(1, 1000, (1000, 1000)).astype(np.float32)
    new = rng.integers(1, 1000, (1000, 1000)).astype(np.float32)
    old_layer = OrvRasterLayer(write_tif(tmp_path / "old.tif", old), "old")
    new_layer = OrvRasterLayer(write_tif(tmp_path / "new.tif", new), "new")
    out = small_disk.path / "out.tif"
    w = W(str(out))
    assert w.writeRaster(provider_pipe(old_layer), 1000, 1000, old_layer.extent(), old_layer.crs()) == W.NoError
    before = out.read_bytes()
    small_disk.fill(room)
    result = w.writeRaster(provider_pipe(new_layer), 1000, 1000, new_layer.extent(), new_layer.crs())
    small_disk.free()
    assert result == W.WriteError
    assert out.read_bytes() == before
    assert sorted(os.listdir(small_disk.path)) == ["out.tif"]
    assert any("out.tif" in m and "No space left on device" in m for m, _ in logged), logged
    assert w.writeRaster(provider_pipe(new_layer), 1000, 1000, new_layer.extent(), new_layer.crs()) == W.NoError
    assert np.array_equal(gdal.Open(str(out)).ReadAsArray(), new)


@pytest.mark.parametrize("bands", [1, 3, 4])
def test_a_geopackage_is_written_as_gdal_writes_it(tmp_path, bands):
    """Its tiles table and identifier are named after the file asked for, and
    it reads back with the bands it was given, as gdal.Translate's copy of
    the same raster does."""
    import sqlite3
    a = (np.arange(bands * 20 * 30).reshape(bands, 20, 30) % 251).astype(np.uint8)
    src = write_tif(tmp_path / "src.tif", a, gt=(0, 1, 0, 20, 0, -1), dtype=gdal.GDT_Byte, epsg=3857)
    layer = OrvRasterLayer(src, "src")
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    out = str(out_dir / "raster.gpkg")
    w = W(out)
    w.setOutputFormat("GPKG")
    assert w.writeRaster(provider_pipe(layer), 30, 20, layer.extent(), layer.crs()) == W.NoError
    assert os.listdir(out_dir) == ["raster.gpkg"]
    oracle = str(tmp_path / "raster.gpkg")
    gdal.Translate(oracle, src, format="GPKG")
    for path in (oracle, out):
        with sqlite3.connect(path) as db:
            assert db.execute("SELECT table_name, identifier, data_type FROM gpkg_contents").fetchall() == [
                ("raster", "raster", "tiles")]
            assert db.execute("SELECT table_name FROM gpkg_tile_matrix_set").fetchall() == [("raster",)]
        ds = gdal.Open(path)
        assert ds.RasterCount == bands, path
        assert np.array_equal(ds.ReadAsArray().reshape(a.shape), a), path
