"""A commit of a GeoPackage or SpatiaLite layer on a disk that fills up while
it writes: SQLite takes the transaction back itself (a write fails for
want of room) or the commit fails. Either way the commit reports failure
and says what is true: nothing was written, the edits are still in the
edit buffer (and the file's rows, read with sqlite3, are those of before);
once there is room again the same edits commit whole."""
import sqlite3

import pytest
from osgeo import ogr, osr

from orvo._core import OrvFeature, OrvGeometry, OrvVectorLayer


def make(path, driver):
    options = ["SPATIALITE=YES"] if driver == "SQLite" else []
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path), options=options)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("places", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("pop", ogr.OFTInteger))
    for i in range(10):
        f = ogr.Feature(layer.GetLayerDefn())
        f["name"], f["pop"] = "p%d" % i, i
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d 1)" % i))
        layer.CreateFeature(f)
    ds = None


def rows(path):
    with sqlite3.connect(str(path)) as db:
        return sorted(db.execute("SELECT name, pop FROM places"))


# Room left when the commit starts: the change, the deletion, the added
# features or the commit itself is the step that finds the disk full.
ROOM = [0, 8192, 16384, 24576, 65536]
PROVIDERS = {"GeoPackage": ("GPKG", "ogr"), "SpatiaLite": ("SQLite", "spatialite")}


@pytest.mark.parametrize("room", ROOM)
@pytest.mark.parametrize("kind", sorted(PROVIDERS))
def test_a_commit_on_a_full_disk_says_nothing_was_written_and_keeps_the_edits(small_disk, kind, room):
    driver, provider = PROVIDERS[kind]
    path = small_disk.path / ("places.gpkg" if driver == "GPKG" else "places.sqlite")
    make(path, driver)
    before = rows(path)
    uri = str(path) + "|layername=places" if provider == "ogr" else "dbname='%s' table=\"places\" (geometry)" % path
    layer = OrvVectorLayer(uri, "places", provider)
    assert layer.isValid() and layer.startEditing()
    pop = layer.fields().indexFromName("pop")
    name = layer.fields().indexFromName("name")
    fids = {f.attribute("name"): f.id() for f in layer.getFeatures()}
    assert layer.changeAttributeValue(fids["p0"], pop, 4242)
    assert layer.deleteFeature(fids["p1"])
    for i in range(400):
        f = OrvFeature(layer.fields())
        f.setAttribute(name, "x" * 2500)
        f.setAttribute(pop, 1000 + i)
        f.setGeometry(OrvGeometry.fromWkt("Point (%d 2)" % i))
        assert layer.addFeature(f)

    small_disk.fill(room)
    ok = layer.commitChanges()
    small_disk.free()
    errors = layer.commitErrors()
    assert not ok
    assert not any("could not be taken back" in e for e in errors), errors
    assert any("None of the changes were written; the edits are kept in the edit buffer" in e for e in errors), errors
    assert any("database or disk is full" in e for e in errors), errors
    buffer = layer.editBuffer()
    assert len(buffer.addedFeatures()) == 400 and buffer.deletedFeatureIds() == [fids["p1"]]
    assert [v for m in buffer.changedAttributeValues().values() for v in m.values()] in ([4242], ["4242"])
    assert rows(path) == before

    assert layer.commitChanges(), layer.commitErrors()
    after = rows(path)
    assert len(after) == 409 and ("p0", 4242) in after and ("p1", 1) not in after
