"""A layer imported (or written) into an existing GeoPackage or SQLite file
goes in through the file's own transaction: rows another connection keeps
in the write-ahead log and a pending edit of another layer of the same file
survive it, and a failed import leaves the file as it was. Checked with
sqlite3 and osgeo.ogr."""
import sqlite3

import pytest
from osgeo import gdal, ogr, osr

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvPoint, OrvVectorFileWriter,
                        OrvVectorLayer, OrvVectorLayerImport)

gdal.UseExceptions()
FORMATS = {"GPKG": "gpkg", "SQLite": "sqlite"}


def make_file(path, driver):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    for name in ("a", "b"):
        layer = ds.CreateLayer(name, srs, ogr.wkbPoint)
        layer.CreateField(ogr.FieldDefn("v", ogr.OFTInteger))
        for i in range(3):
            f = ogr.Feature(layer.GetLayerDefn())
            f["v"] = i
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d 1)" % i))
            layer.CreateFeature(f)
    ds = None


def memory_points(count):
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=n:integer&field=text:string(200)", "m", "memory")
    features = []
    for i in range(count):
        f = OrvFeature(layer.fields())
        f.setAttributes([i, "t" * 200])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(i, 2)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def import_layer(how, source, path, name):
    if how == "import":
        error, message = OrvVectorLayerImport.importLayer(source, "%s|layername=%s" % (path, name), "ogr",
                                                          OrvCoordinateReferenceSystem("EPSG:4326"))
        return error == OrvVectorLayerImport.NoError, message
    options = OrvVectorFileWriter.SaveVectorOptions()
    options.driverName = "GPKG" if str(path).endswith(".gpkg") else "SQLite"
    options.layerName = name
    options.actionOnExistingFile = OrvVectorFileWriter.CreateOrOverwriteLayer
    error, message, _ = OrvVectorFileWriter.writeAsVectorFormat(source, str(path), options)
    return error == OrvVectorFileWriter.NoError, message


def table_rows(path, table):
    con = sqlite3.connect(str(path))
    try:
        return sorted(r[0] for r in con.execute('SELECT v FROM "%s"' % table))
    finally:
        con.close()


@pytest.fixture
def wal_writer():
    """A second connection that puts rows into layer "a" in WAL mode and
    keeps them in the write-ahead log (no checkpoint) while it stays open."""
    held = []

    def open_on(path):
        con = sqlite3.connect(str(path), isolation_level=None)
        # The functions a GeoPackage's triggers name (rows without geometry need no answer).
        for name in ("ST_IsEmpty", "ST_MinX", "ST_MaxX", "ST_MinY", "ST_MaxY"):
            con.create_function(name, 1, lambda geometry: None)
        assert con.execute("PRAGMA journal_mode=WAL").fetchone()[0] == "wal"
        con.execute("PRAGMA wal_autocheckpoint=0")
        con.execute("BEGIN")
        for v in (100, 101):
            con.execute('INSERT INTO a(v) VALUES (?)', (v,))
        con.execute("COMMIT")
        held.append(con)
        return con

    yield open_on
    for con in held:
        con.close()


@pytest.mark.parametrize("how", ["import", "writer"])
@pytest.mark.parametrize("driver", sorted(FORMATS))
def test_an_import_keeps_other_connections_rows_and_pending_edits(tmp_path, wal_writer, driver, how):
    path = tmp_path / ("data." + FORMATS[driver])
    make_file(path, driver)
    wal_writer(path)
    assert (tmp_path / (path.name + "-wal")).stat().st_size > 0
    other = OrvVectorLayer("%s|layername=b" % path, "b", "ogr")
    assert other.isValid()
    assert other.startEditing()
    assert other.changeAttributeValue(next(other.getFeatures()).id(), 0, 77)

    ok, message = import_layer(how, memory_points(50), path, "c")
    assert ok, message

    assert table_rows(path, "a") == [0, 1, 2, 100, 101]
    assert other.commitChanges(), other.commitErrors()
    assert table_rows(path, "b") == [1, 2, 77]
    ds = ogr.Open(str(path))
    assert ds.GetLayerByName("c").GetFeatureCount() == 50
    assert ds.GetLayerByName("a").GetFeatureCount() == 5
    con = sqlite3.connect(str(path))
    assert con.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
    con.close()


@pytest.mark.parametrize("driver", sorted(FORMATS))
def test_a_failed_import_rolls_back_and_keeps_the_other_rows(small_disk, wal_writer, driver):
    path = small_disk.path / ("data." + FORMATS[driver])
    make_file(path, driver)
    wal_writer(path)
    small_disk.fill(64 * 1024)
    ok, message = import_layer("import", memory_points(5000), path, "c")
    small_disk.free()
    assert not ok
    assert "full" in message, message
    assert table_rows(path, "a") == [0, 1, 2, 100, 101]
    con = sqlite3.connect(str(path))
    assert con.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
    assert not con.execute("SELECT name FROM sqlite_master WHERE name='c'").fetchall()
    con.close()
    ok, message = import_layer("import", memory_points(5000), path, "c")
    assert ok, message
    assert ogr.Open(str(path)).GetLayerByName("c").GetFeatureCount() == 5000
