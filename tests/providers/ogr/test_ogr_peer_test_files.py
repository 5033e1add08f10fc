"""Files of another library's own test data (tests/data/fiona) read through
the ogr provider as osgeo.ogr reads them: every layer of a zipped FileGDB,
which OGR opens for update only in part; TIN and triangle geometries, taken
as the polygons they are made of; and a Shapefile whose .cpg names another
encoding than its text's, read in the encoding set on the provider."""
import os
import shutil

import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QByteArray, QDate, QDateTime

from ogr_helpers import open_provider
from polygon_surfaces import as_polygons
from orvo._core import Orvo, OrvFeature, OrvFeatureRequest, OrvGeometry, OrvVectorLayer, OrvWKBTypes

gdal.UseExceptions()

FIONA = os.path.join(os.path.dirname(__file__), "..", "..", "data", "fiona")


def copied(tmp_path, *names):
    for name in names:
        shutil.copy(os.path.join(FIONA, name), str(tmp_path / name))
        os.chmod(str(tmp_path / name), 0o644)
    return str(tmp_path / names[0])


def ogr_layer_rows(path, name=None):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayerByName(name) if name else ds.GetLayer(0)
    rows = []
    for f in layer:
        g = f.GetGeometryRef()
        rows.append((f.GetFID(), [f.GetField(i) for i in range(f.GetFieldCount())], g.Clone() if g else None))
    return layer.GetLayerDefn().GetFieldCount(), rows


def value(v):
    """Our value as osgeo.ogr's GetField() gives it."""
    if isinstance(v, QDateTime):
        return v.toString("yyyy/MM/dd HH:mm:ss")
    if isinstance(v, QDate):
        return v.toString("yyyy/MM/dd")
    if isinstance(v, QByteArray):
        return bytes(v).hex().upper()
    return v


def our_rows(provider):
    rows = []
    for f in provider.getFeatures(OrvFeatureRequest()):
        g = f.geometry()
        rows.append((f.id(), [value(v) for v in f.attributes()], bytes(g.asWkb()) if g is not None and not g.isEmpty() else None))
    return rows


def expected_rows(rows):
    return [(fid, values, bytes(as_polygons(g).ExportToIsoWkb(ogr.wkbNDR)) if g is not None and not g.IsEmpty() else None)
            for fid, values, g in rows]


def test_every_layer_of_a_zipped_filegdb_reads_as_ogr_reads_it(tmp_path):
    # OGR opens the archive for update with errors ("Read-write random
    # access not supported") and without the tables of its layers.
    path = copied(tmp_path, "testopenfilegdb.gdb.zip")
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    names = [ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())]
    ds = None
    assert len(names) == 37
    for name in names:
        p = open_provider(path + "|layername=" + name)
        assert p.isValid(), name
        field_count, rows = ogr_layer_rows(path, name)
        assert p.fields().count() == field_count, name
        assert p.featureCount() == len(rows), name
        assert our_rows(p) == expected_rows(rows), name
        assert not p.capabilities() & p.AddFeatures
    p = open_provider(path + "|layername=point")
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == pytest.approx((1, 2, 1, 2))


def test_a_data_set_that_opens_whole_for_update_stays_editable(tmp_path):
    # A FileGDB folder: OGR opens it for update, and the provider edits it.
    path = str(tmp_path / "plain.gdb")
    gdal.VectorTranslate(path, copied(tmp_path, "testopenfilegdb.gdb.zip"), format="OpenFileGDB", layers=["point"])
    p = open_provider(path + "|layername=point")
    assert p.isValid() and p.capabilities() & p.AddFeatures
    f = OrvFeature(p.fields())
    f.setGeometry(OrvGeometry.fromWkt("POINT (5 6)"))
    assert p.addFeatures([f])[0]
    del p
    assert len(ogr_layer_rows(path, "point")[1]) == 6


@pytest.mark.parametrize("name, layer_type", [("test_tin.shp", Orvo.WKBMultiPolygon25D), ("test_tin.csv", Orvo.WKBUnknown)])
def test_tins_and_triangles_read_as_the_polygons_they_are_made_of(tmp_path, name, layer_type):
    stem = name.split(".")[0]
    path = copied(tmp_path, name, *([stem + ".shx", stem + ".dbf"] if name.endswith(".shp") else []))
    p = open_provider(path)
    assert p.isValid()
    ours = our_rows(p)
    expected = expected_rows(ogr_layer_rows(path)[1])
    assert ours == expected and all(wkb for _, _, wkb in ours)
    kinds = [f.geometry().geometry().wkbType() for f in p.getFeatures(OrvFeatureRequest())]
    if name.endswith(".shp"):
        assert kinds == [OrvWKBTypes.MultiPolygonZ]
    else:
        # TIN Z, TRIANGLE Z and a collection of both.
        assert kinds == [OrvWKBTypes.MultiPolygonZ, OrvWKBTypes.PolygonZ, OrvWKBTypes.GeometryCollectionZ]
    # Of one kind, the Shapefile's layer is of its type; the CSV's of mixed kinds is of none.
    assert p.geometryType() == layer_type
    layer = OrvVectorLayer(path, "tin", "ogr")
    assert layer.isValid() and layer.featureCount() == len(expected) and layer.wkbType() == layer_type


def texts(path, options=()):
    """The text values of the Shapefile (every field of it is text) as OGR reads them with open options."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, open_options=list(options))
    return [f.GetField(i) for f in ds.GetLayer(0) for i in range(f.GetFieldCount())
            if f.GetFieldType(i) == ogr.OFTString]


def our_texts(source):
    return [v for f in source.getFeatures(OrvFeatureRequest()) for v in f.attributes() if isinstance(v, str)]


def test_a_shapefile_is_read_and_written_in_the_encoding_set(tmp_path):
    # UTF-8 text under a .cpg that names CP1252.
    path = copied(tmp_path, "gre.shp", "gre.shx", "gre.dbf", "gre.prj")
    (tmp_path / "gre.cpg").write_text("CP1252")
    as_cp1252, as_utf8 = texts(path), texts(path, ["ENCODING=UTF-8"])
    assert "Гренада" in as_utf8 and "Гренада" not in as_cp1252
    p = open_provider(path)
    assert p.capabilities() & p.SelectEncoding
    assert our_texts(p) == as_cp1252
    p.setEncoding("UTF-8")
    assert p.encoding() == "UTF-8" and our_texts(p) == as_utf8
    ru = p.fields().indexFromName("name_ru")
    assert p.changeAttributeValues({0: {ru: "Градина"}})
    assert texts(path, ["ENCODING=UTF-8"])[ru] == "Градина" and our_texts(p)[ru] == "Градина"
    p.setEncoding("CP1252")
    assert p.encoding() == "windows-1252" and our_texts(p) == texts(path)
    del p
    # Through a layer and its edit buffer.
    layer = OrvVectorLayer(path, "gre", "ogr")
    layer.setProviderEncoding("UTF-8")
    assert our_texts(layer) == texts(path, ["ENCODING=UTF-8"])
    assert layer.startEditing()
    assert layer.changeAttributeValue(0, layer.fields().indexFromName("name_uk"), "Ґренада")
    assert layer.commitChanges(), layer.commitErrors()
    assert "Ґренада" in texts(path, ["ENCODING=UTF-8"]) and "Ґренада" in our_texts(layer)
