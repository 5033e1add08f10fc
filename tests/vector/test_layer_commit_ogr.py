"""Committing a layer's edits to GeoPackage copies, read back with OGR; a
data source that refuses the writes keeps the edit buffer and says why."""
import random
import sqlite3

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant

from orvo._core import OrvFeature, OrvField, OrvGeometry, OrvVectorLayer

gdal.UseExceptions()


def make_gpkg(path, n=50, seed=3):
    rnd = random.Random(seed)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("places", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("pop", ogr.OFTInteger))
    for i in range(n):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", "p%d" % i)
        f.SetField("pop", rnd.randint(0, 5000))
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%f %f)" % (rnd.uniform(-10, 10), rnd.uniform(-10, 10))))
        lyr.CreateFeature(f)
    ds = None
    return str(path)


def read_back(path):
    """{fid: (name, pop, (x, y))} as OGR reads the file."""
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName("places")
    names = [lyr.GetLayerDefn().GetFieldDefn(i).GetName() for i in range(lyr.GetLayerDefn().GetFieldCount())]
    rows = {}
    for f in lyr:
        g = f.GetGeometryRef()
        rows[f.GetFID()] = (tuple(f.GetField(n) for n in names), (round(g.GetX(), 9), round(g.GetY(), 9)) if g else None)
    return names, rows


@pytest.fixture
def gpkg(tmp_path):
    return make_gpkg(tmp_path / "places.gpkg")


def test_commit_matches_oracle_read_back_with_ogr(gpkg):
    names, oracle = read_back(gpkg)
    layer = OrvVectorLayer(gpkg + "|layername=places", "places", "ogr")
    assert layer.isValid(), layer.error().summary()
    assert layer.startEditing()
    rnd = random.Random(11)
    for fid in rnd.sample(sorted(oracle), 10):
        pop = rnd.randint(-9, 9)
        assert layer.changeAttributeValue(fid, 1, pop)
        oracle[fid] = ((oracle[fid][0][0], pop), oracle[fid][1])
    for fid in rnd.sample(sorted(oracle), 5):
        assert layer.deleteFeature(fid)
        del oracle[fid]
    moved = rnd.choice(sorted(oracle))
    assert layer.changeGeometry(moved, OrvGeometry.fromWkt("Point (1.5 2.5)"))
    oracle[moved] = (oracle[moved][0], (1.5, 2.5))
    f = OrvFeature(layer.fields())
    f.setAttributes(["added", 77])
    f.setGeometry(OrvGeometry.fromWkt("Point (3 4)"))
    assert layer.addFeature(f)
    assert layer.addAttribute(OrvField("note", QVariant.String, "String", 20))
    assert layer.changeAttributeValue(moved, 2, "moved")
    assert layer.commitChanges(), layer.commitErrors()

    names, rows = read_back(gpkg)
    assert names == ["name", "pop", "note"]
    added = [r for fid, r in rows.items() if fid not in oracle]
    assert added == [(("added", 77, None), (3.0, 4.0))]
    for fid, (attrs, xy) in oracle.items():
        expected_note = "moved" if fid == moved else None
        assert rows[fid] == (attrs + (expected_note,), xy), fid
    # The layer reads what OGR reads.
    assert {g.id(): tuple(g.attributes()) for g in layer.getFeatures()} == {fid: r[0] for fid, r in rows.items()}


def make_refusing(path):
    """The table refuses every change: triggers abort inserts, updates and deletes."""
    con = sqlite3.connect(path)
    for op in ("INSERT", "UPDATE", "DELETE"):
        con.execute("CREATE TRIGGER refuse_%s BEFORE %s ON places BEGIN SELECT RAISE(ABORT, 'places are read-only'); END"
                    % (op.lower(), op))
    con.commit()
    con.close()


def test_refused_commit_keeps_buffer_and_reports(gpkg):
    _, before = read_back(gpkg)
    make_refusing(gpkg)
    layer = OrvVectorLayer(gpkg + "|layername=places", "places", "ogr")
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 1, 123456)
    assert layer.deleteFeature(2)
    f = OrvFeature(layer.fields())
    f.setAttributes(["new", 1])
    f.setGeometry(OrvGeometry.fromWkt("Point (0 0)"))
    assert layer.addFeature(f)
    assert not layer.commitChanges()
    errors = layer.commitErrors()
    assert any("ERROR" in e for e in errors)
    assert any("read-only" in e for e in errors), errors
    buf = layer.editBuffer()
    assert buf is not None and layer.isModified()
    assert buf.changedAttributeValues() == {1: {1: 123456}}
    assert buf.deletedFeatureIds() == [2] and len(buf.addedFeatures()) == 1
    # The layer still shows the edits, the file has none of them.
    shown = {g.id(): g.attributes() for g in layer.getFeatures()}
    assert shown[1][1] == 123456 and 2 not in shown
    assert read_back(gpkg)[1] == before
    assert layer.rollBack()
    assert read_back(gpkg)[1] == before
