"""Importing layers into new SpatiaLite tables, read back with sqlite3 (the
table, its key and SpatiaLite's metadata) and OGR (values and geometries);
an import that fails leaves the database as it was."""
import sqlite3

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvDataSourceURI, OrvFeature, OrvField, OrvFields, OrvGeometry,
                        Orvo, OrvVectorLayer, OrvVectorLayerImport)

I = OrvVectorLayerImport
WGS84 = OrvCoordinateReferenceSystem("EPSG:4326")


def uri(path, table, geom="", key=""):
    u = OrvDataSourceURI()
    u.setDatabase(str(path))
    u.setDataSource("", table, geom, "", key)
    return u.uri()



def tables(path):
    with sqlite3.connect(str(path)) as db:
        return {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}


def test_import_layer_makes_a_spatialite_table(places, tmp_path):
    db = tmp_path / "out.sqlite"
    err, message = I.importLayer(places, uri(db, "Places", "geom"), "spatialite", None,
                                 options={"lowercaseFieldNames": True})
    assert err == I.NoError, message
    with sqlite3.connect(str(db)) as con:
        info = {r[1]: (r[2], r[5]) for r in con.execute('PRAGMA table_info("Places")')}
        meta = con.execute("SELECT geometry_type, srid, spatial_index_enabled FROM geometry_columns "
                           "WHERE f_table_name = 'places'").fetchall()
    assert info == {"pk": ("INTEGER", 1), "name": ("TEXT", 0), "population": ("INTEGER", 0), "geom": ("POINT", 0)}
    assert meta == [(1, 4326, 1)]
    ds = ogr.Open(str(db))
    layer = ds.GetLayerByName("places")
    rows = {f["name"]: (f["population"], f.GetGeometryRef().ExportToWkt()) for f in layer}
    assert len(rows) == 6 and rows["Lisbon"] == (545796, "POINT (-9.1393 38.7223)") and rows["Faro"][0] is None
    assert layer.GetSpatialRef().GetAuthorityCode(None) == "4326"
    # An existing table is replaced only when asked.
    err, message = I.importLayer(places, uri(db, "Places", "geom"), "spatialite", None)
    assert err == I.ErrCreateLayer and "exists" in message
    err, message = I.importLayer(places, uri(db, "Places", "geom"), "spatialite", None, options={"overwrite": True})
    assert err == I.NoError, message
    with sqlite3.connect(str(db)) as con:
        assert con.execute('SELECT count(*) FROM "Places"').fetchone() == (6,)


def many_then_bad(imp, fields, good):
    """Features enough for several batches, then one of the wrong geometry type."""
    for i in range(good):
        f = OrvFeature(fields, i)
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("POINT (%d 1)" % i))
        imp.addFeature(f)
    bad = OrvFeature(fields, good)
    bad.setAttributes([good])
    bad.setGeometry(OrvGeometry.fromWkt("LINESTRING (0 0, 1 1)"))
    imp.addFeature(bad)


@pytest.mark.parametrize("existing", [None, "other table", "same table"])
def test_a_failed_import_leaves_the_database_as_it_was(tmp_path, existing):
    db = tmp_path / "db.sqlite"
    if existing:
        source = OrvVectorLayer("Point?crs=EPSG:4326&field=a:integer", "m", "memory")
        f = OrvFeature(source.fields())
        f.setAttributes([42])
        f.setGeometry(OrvGeometry.fromWkt("POINT (0 0)"))
        assert source.dataProvider().addFeatures([f])[0]
        assert I.importLayer(source, uri(db, "pts" if existing == "same table" else "keep", "geom"), "spatialite",
                             None)[0] == I.NoError
        before = tables(db)
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))
    imp = I(uri(db, "pts", "geom"), "spatialite", fields, Orvo.WKBPoint, WGS84, overwrite=True)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    many_then_bad(imp, fields, 2500)
    assert not imp.flushBuffer()
    assert imp.hasError() == I.ErrFeatureWriteFailed and imp.errorCount() == 2501
    del imp
    if not existing:
        assert not db.exists()
        return
    assert tables(db) == before
    with sqlite3.connect(str(db)) as con:
        table = "pts" if existing == "same table" else "keep"
        assert con.execute('SELECT a FROM "%s"' % table).fetchall() == [(42,)]
