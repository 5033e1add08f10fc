"""A commit to one layer of a GeoPackage or SpatiaLite file goes in while
Python threads read another layer of the file, as it does with Python's
sqlite3 (two reading connections and a writer): a reader waiting for the
writer's lock gives up the interpreter lock while it waits, so the other
reader, mid-read, can finish and let the writer in. Through the ogr and
spatialite providers and a virtual layer over the ogr layer."""
import os
import sqlite3
import threading

import pytest
from osgeo import ogr, osr

READ_ROWS, EDITS = 3000, 30


def write_file(path, kind):
    ds = ogr.GetDriverByName("GPKG" if kind != "spatialite" else "SQLite").CreateDataSource(
        str(path), options=["SPATIALITE=YES"] if kind == "spatialite" else [])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for name, count in (("a", READ_ROWS), ("b", 10)):
        layer = ds.CreateLayer(name, srs, ogr.wkbPoint, options=["GEOMETRY_NAME=geom"] if kind == "spatialite" else [])
        layer.CreateField(ogr.FieldDefn("v", ogr.OFTInteger))
        layer.StartTransaction()
        for i in range(count):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField("v", i)
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i % 100, i // 100)))
            layer.CreateFeature(f)
        layer.CommitTransaction()


def open_layer(path, kind, name):
    from orvo._core import OrvDataSourceURI, OrvMapLayerRegistry, OrvVectorLayer, OrvVirtualLayerDefinition

    if kind == "spatialite":
        uri = OrvDataSourceURI()
        uri.setDatabase(str(path))
        uri.setDataSource("", name, "geom")
        layer = OrvVectorLayer(uri.uri(), name, "spatialite")
    else:
        layer = OrvVectorLayer("%s|layername=%s" % (path, name), name, "ogr")
    assert layer.isValid()
    if kind == "virtual" and name == "a":
        OrvMapLayerRegistry.instance().addMapLayer(layer, False)
        d = OrvVirtualLayerDefinition()
        d.addSource("src", layer.id())
        d.setQuery("SELECT * FROM src")
        virtual = OrvVectorLayer(d.toString(), "v", "virtual")
        assert virtual.isValid()
        virtual.source_layer = layer
        return virtual
    return layer


@pytest.fixture(autouse=True)
def no_layers_left():
    yield
    from orvo._core import OrvMapLayerRegistry

    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.mark.parametrize("kind", ["ogr", "spatialite", "virtual"])
def test_commits_go_in_while_threads_read_the_file(kind, tmp_path):
    path = tmp_path / ("f.sqlite" if kind == "spatialite" else "f.gpkg")
    write_file(path, kind)
    a, b = open_layer(path, kind, "a"), open_layer(path, kind, "b")
    stop = threading.Event()
    read_errors, counts = [], []

    def read():
        while not stop.is_set():
            try:
                counts.append(sum(1 for _ in a.getFeatures()))
            except OSError as e:
                read_errors.append(str(e))

    readers = [threading.Thread(target=read) for _ in range(2)]
    for t in readers:
        t.start()
    refused = []
    fid = next(b.getFeatures()).id()
    try:
        for i in range(EDITS):
            assert b.startEditing()
            assert b.changeAttributeValue(fid, b.fields().indexFromName("v"), 1000 + i)
            if not b.commitChanges():
                refused.append(b.commitErrors())
                b.rollBack()
    finally:
        stop.set()
        for t in readers:
            t.join()
    assert refused == [] and read_errors == []
    assert counts and set(counts) == {READ_ROWS}
    con = sqlite3.connect(str(path))
    try:
        fid_column = "ogc_fid" if kind == "spatialite" else "fid"
        assert con.execute("SELECT v FROM b WHERE %s = ?" % fid_column, (fid,)).fetchone() == (1000 + EDITS - 1,)
    finally:
        con.close()
