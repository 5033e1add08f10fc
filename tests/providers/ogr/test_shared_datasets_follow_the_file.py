"""A layer opened while other layers of its database file are open reads
the file as it now is, whoever changed it: another process, another
connection of this one, a file put in its place, our own writer. The layer
opened before follows at its reload. Counts, fields and rows are checked
against osgeo.ogr and sqlite3."""
import os
import sqlite3
import subprocess
import sys
import textwrap

import pytest
from osgeo import ogr

from ogr_helpers import make_places, ogr_rows
from orvo._core import OrvVectorFileWriter, OrvVectorLayer


def rows_file(directory, name, n, extra_field=None):
    """A GeoPackage (or SQLite) of a table 't' of n rows with the field k."""
    driver, ext = ("SQLite", "sqlite") if name.endswith("sqlite") else ("GPKG", "gpkg")
    path = str(directory / ("%s.%s" % (name.split(".")[0], ext)))
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer("t", None, ogr.wkbNone)
    lyr.CreateField(ogr.FieldDefn("k", ogr.OFTInteger))
    if extra_field:
        lyr.CreateField(ogr.FieldDefn(extra_field, ogr.OFTString))
    lyr.StartTransaction()
    for i in range(n):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("k", i)
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None
    return path


def opened(path, table="t"):
    vl = OrvVectorLayer("%s|layername=%s" % (path, table), table, "ogr")
    return vl


def ogr_count(path, table="t"):
    return len(ogr_rows(path, table))


def ogr_fields(path, table="t"):
    ds = ogr.Open(path)
    defn = ds.GetLayerByName(table).GetLayerDefn()
    return [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]


def add_rows_in_another_process(path):
    script = textwrap.dedent("""
        import sys
        from osgeo import ogr
        ds = ogr.Open(sys.argv[1], 1)
        lyr = ds.GetLayerByName("t")
        for i in range(3):
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetField("k", 1000 + i)
            lyr.CreateFeature(f)
        ds = None
    """)
    subprocess.run([sys.executable, "-c", script, path], check=True)


def add_rows_with_sqlite3(path):
    con = sqlite3.connect(path)
    con.executemany("INSERT INTO t (k) VALUES (?)", [(1000 + i,) for i in range(3)])
    con.commit()
    con.close()


@pytest.mark.parametrize("kind", ["gpkg", "sqlite"])
@pytest.mark.parametrize("change", [add_rows_in_another_process, add_rows_with_sqlite3],
                         ids=["another process", "sqlite3 in this one"])
def test_rows_added_from_outside_reach_a_layer_opened_after(tmp_path, kind, change):
    path = rows_file(tmp_path, "a." + kind, 100)
    before = opened(path)
    assert before.isValid() and before.featureCount() == 100
    change(path)
    want = ogr_count(path)
    assert want == 103
    after = opened(path)
    assert after.isValid()
    assert after.featureCount() == want
    assert sum(1 for _ in after.getFeatures()) == want
    assert sorted(f["k"] for f in after.getFeatures()) == sorted(items["k"] for items, _ in ogr_rows(path, "t").values())
    before.reload()
    assert before.featureCount() == want


@pytest.mark.parametrize("how", ["os.replace", "our writer"])
def test_a_file_put_in_place_of_the_open_one_is_read_as_itself(tmp_path, how):
    path = rows_file(tmp_path, "a", 100)
    before = opened(path)
    assert before.isValid() and before.featureCount() == 100
    other_dir = tmp_path / "other"
    other_dir.mkdir()
    other = rows_file(other_dir, "b", 7, extra_field="label")
    ds = ogr.Open(other, 1)
    ds.CopyLayer(ds.GetLayerByName("t"), "second")
    ds = None
    if how == "os.replace":
        os.replace(other, path)
    else:
        source = opened(other)
        assert source.isValid()
        err, msg = OrvVectorFileWriter.writeAsVectorFormat(source, path, "UTF-8", None, "GPKG")[:2]
        assert err == OrvVectorFileWriter.NoError, msg
        ds = ogr.Open(path, 1)
        ds.CopyLayer(ds.GetLayerByName(ds.GetLayer(0).GetName()), "second")
        ds = None
    ds = ogr.Open(path)
    table = ds.GetLayer(0).GetName()
    ds = None
    after = opened(path, table)
    assert after.isValid()
    assert after.featureCount() == ogr_count(path, table) == 7
    assert [f.name() for f in after.fields()] == ogr_fields(path, table)
    second = opened(path, "second")
    assert second.isValid(), second.error().message()
    assert second.featureCount() == 7


def test_a_table_and_a_column_added_in_place_are_seen(tmp_path):
    path = rows_file(tmp_path, "a", 10)
    before = opened(path)
    assert before.isValid()
    ds = ogr.Open(path, 1)
    ds.GetLayerByName("t").CreateField(ogr.FieldDefn("added", ogr.OFTReal))
    new = ds.CreateLayer("new", None, ogr.wkbNone)
    new.CreateField(ogr.FieldDefn("x", ogr.OFTString))
    f = ogr.Feature(new.GetLayerDefn())
    f.SetField("x", "one")
    new.CreateFeature(f)
    ds = None
    after = opened(path)
    assert [f.name() for f in after.fields()] == ogr_fields(path) == ["k", "added"]
    table = opened(path, "new")
    assert table.isValid()
    assert [f["x"] for f in table.getFeatures()] == ["one"]
    before.reload()
    assert before.fields().indexFromName("added") >= 0


def test_layers_of_an_unchanged_file_still_share_one_data_set(tmp_path):
    # Their commits are seen by each other at once: the data set is the same.
    path = make_places(tmp_path, "GPKG")
    a, b = opened(path, "places"), opened(path, "places")
    pop = a.fields().indexFromName("pop")
    assert a.startEditing()
    fid = next(f.id() for f in a.getFeatures() if f["name"] == "Lisboa")
    assert a.changeAttributeValue(fid, pop, 1)
    assert a.commitChanges(), a.commitErrors()
    assert b.dataProvider().minimumValue(pop) == 1


def _restore_times(path, before):
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def _sqlite_in_another_process(path, *statements):
    # The times (and so the size and modification time) are put back as
    # they were, as `touch -r` or `cp -p` leave a file.
    script = textwrap.dedent("""
        import os, sqlite3, sys
        path = sys.argv[1]
        st = os.stat(path)
        con = sqlite3.connect(path)
        for statement in sys.argv[2:]:
            con.execute(statement)
        con.commit()
        con.close()
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
    """)
    subprocess.run([sys.executable, "-c", script, path, *statements], check=True)


def _two_columns(tmp_path):
    path = str(tmp_path / "cols.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr = ds.CreateLayer("t", None, ogr.wkbNone)
    lyr.CreateField(ogr.FieldDefn("a", ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn("b", ogr.OFTString))
    for i in range(2):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("a", i)
        f.SetField("b", "v%d" % i)
        lyr.CreateFeature(f)
    ds = None
    return path


def _ogr_table(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName("t")
    defn = lyr.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    return names, sorted([f.GetField(n) for n in names] for f in lyr)


def _orvo_table(path):
    vl = opened(path)
    assert vl.isValid(), vl.error().message()
    names = [f.name() for f in vl.fields()]
    return names, sorted([f[n] for n in names] for f in vl.getFeatures())


@pytest.mark.parametrize("statements", [
    # Two columns swap their names: same size, same modification time.
    ("ALTER TABLE t RENAME COLUMN a TO x", "ALTER TABLE t RENAME COLUMN b TO a",
     "ALTER TABLE t RENAME COLUMN x TO b",
     "UPDATE gpkg_contents SET last_change = last_change"),
    # A column renamed.
    ("ALTER TABLE t RENAME COLUMN b TO c",),
    # A value changed in place.
    ("UPDATE t SET b = 'w1' WHERE a = 1",),
], ids=["columns swapped", "column renamed", "value changed"])
def test_a_change_with_the_file_time_set_back_is_read(tmp_path, statements):
    path = _two_columns(tmp_path)
    before = opened(path)
    assert _orvo_table(path) == _ogr_table(path)
    st = os.stat(path)
    _sqlite_in_another_process(path, *statements)
    assert os.stat(path).st_mtime_ns == st.st_mtime_ns
    want = _ogr_table(path)
    assert _orvo_table(path) == want
    assert before.isValid()


def test_a_corrected_code_page_of_a_shapefile_is_read(tmp_path):
    path = str(tmp_path / "towns.shp")
    ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(path)
    lyr = ds.CreateLayer("towns", None, ogr.wkbPoint, options=["ENCODING=UTF-8"])
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField("name", "Zürich")
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (8.5 47.4)"))
    lyr.CreateFeature(f)
    ds = None
    cpg = str(tmp_path / "towns.cpg")
    # A wrong code page first: the text reads as Latin-1, as OGR reads it.
    with open(cpg, "w") as out:
        out.write("LATIN1")
    first = OrvVectorLayer(path, "towns", "ogr")
    assert [f["name"] for f in first.getFeatures()] == ["Z\u00c3\u00bcrich"]
    st = os.stat(path)
    with open(cpg, "w") as out:
        out.write("UTF-8")
    _restore_times(path, st)
    ds = ogr.Open(path)
    want = [f.GetField("name") for f in ds.GetLayer(0)]
    ds = None
    assert want == ["Zürich"]
    second = OrvVectorLayer(path, "towns", "ogr")
    assert [f["name"] for f in second.getFeatures()] == want
