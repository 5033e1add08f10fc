"""Committing a layer's edits to GeoPackage copies, shapefiles and GeoJSON
files, read back with OGR; a commit that fails (a refused write, a full
disk) leaves the file as it was and the edit buffer whole, and says why."""
import random
import sqlite3

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant

from orvo._core import OrvFeature, OrvField, OrvGeometry, OrvVectorLayer

gdal.UseExceptions()


def make_gpkg(path, n=50, seed=3, driver="GPKG"):
    """A layer "places" of n points with a name and a population."""
    rnd = random.Random(seed)
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("places", srs, ogr.wkbPoint)
    name = ogr.FieldDefn("name", ogr.OFTString)
    name.SetWidth(254)
    lyr.CreateField(name)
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


def make_refusing(path, ops=("INSERT", "UPDATE", "DELETE")):
    """The table refuses the changes ops: triggers abort them."""
    con = sqlite3.connect(path)
    for op in ops:
        con.execute("CREATE TRIGGER refuse_%s BEFORE %s ON places BEGIN SELECT RAISE(ABORT, 'places are read-only'); END"
                    % (op.lower(), op))
    con.commit()
    con.close()


# Refusing the inserts alone fails the commit at its last step, after the
# values and deletions went through: they must not stay in the file.
@pytest.mark.parametrize("ops", [("INSERT", "UPDATE", "DELETE"), ("INSERT",)])
def test_refused_commit_keeps_buffer_and_reports(gpkg, ops):
    _, before = read_back(gpkg)
    make_refusing(gpkg, ops)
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
    # Nothing was written, so nothing needed taking back: no such failure is claimed.
    assert not any("taken back" in e for e in errors), errors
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


def by_name(path):
    """{name: (pop, other values..., (x, y))} as OGR reads the file."""
    names, rows = read_back(path)
    return names, {attrs[0]: attrs[1:] + (xy,) for attrs, xy in rows.values()}


@pytest.mark.parametrize("driver, file", [("GPKG", "places.gpkg"), ("ESRI Shapefile", "places.shp"),
                                          ("GeoJSON", "places.geojson")])
def test_commit_of_every_kind_of_edit(tmp_path, driver, file):
    # Files without transactions are written as a copy that replaces them.
    path = make_gpkg(tmp_path / file, n=6, driver=driver)
    _, before = by_name(path)
    layer = OrvVectorLayer(path + "|layername=places", "places", "ogr")
    assert layer.isValid() and layer.startEditing()
    fids = {f.attribute("name"): f.id() for f in layer.getFeatures()}
    assert layer.changeAttributeValue(fids["p1"], 1, 4242)
    assert layer.changeGeometry(fids["p3"], OrvGeometry.fromWkt("Point (7 8)"))
    assert layer.deleteFeature(fids["p2"])
    assert layer.addAttribute(OrvField("note", QVariant.String, "String", 20))
    f = OrvFeature(layer.fields())
    f.setAttributes(["new", 5, "added"])
    f.setGeometry(OrvGeometry.fromWkt("Point (3 4)"))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()

    names, after = by_name(path)
    expected = {k: v[:1] + (None,) + v[1:] for k, v in before.items() if k != "p2"}
    expected["p1"] = (4242,) + expected["p1"][1:]
    expected["p3"] = expected["p3"][:2] + ((7.0, 8.0),)
    expected["new"] = (5, "added", (3.0, 4.0))
    assert names == ["name", "pop", "note"] and after == expected
    assert {g.attribute("name"): g.attribute("pop") for g in layer.getFeatures()} == {k: v[0] for k, v in expected.items()}
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".")) == []


# The child runs out of disk: a limit on the size of the files it writes,
# a little above the largest file of the data set, so that the added
# features cannot be written. SIGXFSZ is ignored, so that the write fails
# (EFBIG) instead of ending the child.
COMMIT_ON_A_FULL_DISK = """
import json, os, resource, signal
from orvo._core import OrvFeature, OrvGeometry, OrvVectorLayer
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
layer = OrvVectorLayer(%(uri)r, "places", "ogr")
assert layer.isValid() and layer.startEditing()
assert layer.changeAttributeValue(%(changed)d, 1, 4242)
assert layer.deleteFeature(%(deleted)d)
for i in range(400):
    f = OrvFeature(layer.fields())
    f.setAttributes(["x" * 250, i])
    f.setGeometry(OrvGeometry.fromWkt("Point (%%d 1)" %% i))
    assert layer.addFeature(f)
folder = %(folder)r
limit = max(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)) + 8192
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
ok = layer.commitChanges()
buf = layer.editBuffer()
print(json.dumps({"ok": ok, "errors": layer.commitErrors(), "changed": buf.changedAttributeValues(),
                  "deleted": buf.deletedFeatureIds(), "added": len(buf.addedFeatures())}))
"""


@pytest.mark.parametrize("driver, file", [("GPKG", "places.gpkg"), ("ESRI Shapefile", "places.shp")])
def test_commit_on_a_full_disk_changes_nothing(run_py, tmp_path, driver, file):
    folder = tmp_path / "data"
    folder.mkdir()
    path = make_gpkg(folder / file, n=10, driver=driver)
    _, before = read_back(path)
    changed, deleted = sorted(before)[:2]
    out = run_py(COMMIT_ON_A_FULL_DISK % {"uri": path + "|layername=places", "changed": changed, "deleted": deleted,
                                          "folder": str(folder)})
    assert not out["ok"] and any("ERROR" in e for e in out["errors"]), out["errors"]
    assert out["changed"] == {str(changed): {"1": 4242}} and out["deleted"] == [deleted] and out["added"] == 400
    assert read_back(path)[1] == before
    assert sorted(p.name for p in folder.iterdir() if p.name.startswith(".")) == []
