"""Layers of one SpatiaLite file, which share its connections: they see
each other's commits and rollbacks and those of other connections, edit in
and out of a transaction, read on two threads while a third layer writes,
see tables another connection made or dropped after they opened, and hold
a few connections between them however many they are. Checked from another
connection (Python's sqlite3 with SpatiaLite's functions)."""
import gc
import os
import sqlite3
import subprocess
import sys

import pytest

from orvo._core import (OrvDataSourceURI, OrvFeature, OrvFeatureRequest, OrvGeometry, OrvMarkerSymbolV2, OrvPoint,
                        OrvRectangle, OrvSingleSymbolRendererV2, OrvTransactionGroup, OrvVectorDataProvider,
                        OrvVectorLayer, OrvWKBTypes)

HERE = os.path.dirname(os.path.abspath(__file__))


def connect(path):
    db = sqlite3.connect(str(path))
    db.enable_load_extension(True)
    db.load_extension("mod_spatialite")
    db.enable_load_extension(False)
    return db


def add_table(db, table, rows=5, check=False):
    """A table as SpatiaLite's functions make one: a point column and its spatial index."""
    db.execute('CREATE TABLE "%s" (id INTEGER PRIMARY KEY, name TEXT%s)'
               % (table, " CHECK (name <> 'bad')" if check else ""))
    db.execute("SELECT AddGeometryColumn(?, 'geom', 4326, 'POINT', 'XY')", (table,))
    db.execute("SELECT CreateSpatialIndex(?, 'geom')", (table,))
    db.executemany('INSERT INTO "%s" (name, geom) VALUES (?, MakePoint(?, ?, 4326))' % table,
                   [("%s %d" % (table, i), float(i), float(i)) for i in range(rows)])


def make_file(path, tables=("Alpha", "beta")):
    db = connect(path)
    with db:
        db.execute("SELECT InitSpatialMetadata(1)")
        for table in tables:
            add_table(db, table, check=table == "beta")
    db.close()
    return str(path)


@pytest.fixture
def path(tmp_path):
    return make_file(tmp_path / "two.sqlite")


def uri(path, table):
    u = OrvDataSourceURI()
    u.setDatabase(str(path))
    u.setDataSource("", table, "geom")
    return u.uri()


def layer(path, table, valid=True):
    lyr = OrvVectorLayer(uri(path, table), table, "spatialite")
    assert lyr.isValid() == valid, table
    return lyr


def outside(path, table):
    """The committed rows, read by another connection."""
    db = connect(path)
    try:
        return sorted(db.execute('SELECT id, name, ST_X(geom), ST_Y(geom) FROM "%s"' % table))
    finally:
        db.close()


def rows(lyr, request=None):
    return sorted((f.id(), f["name"], f.geometry().asPoint().x(), f.geometry().asPoint().y())
                  for f in lyr.getFeatures(request or OrvFeatureRequest()))


def point(lyr, name, x):
    f = OrvFeature(lyr.fields())
    f.setAttribute("name", name)
    f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, x)))
    return f


def connections(path):
    """The descriptors this process has open on the database file."""
    target = os.path.realpath(path)
    found = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            found += os.readlink("/proc/self/fd/" + fd) == target
        except OSError:
            pass
    return found


def test_layers_see_each_others_commits_and_rollbacks(path):
    a, again, b = layer(path, "Alpha"), layer(path, "Alpha"), layer(path, "beta")
    assert again.maximumValue(again.fields().indexFromName("name")) == "Alpha 4"
    assert a.startEditing()
    assert a.addFeature(point(a, "Alpha 9", 9.0))
    assert a.changeAttributeValue(1, a.fields().indexFromName("name"), "Alpha 0 changed")
    assert a.commitChanges(), a.commitErrors()
    # The other layer of the table reads what the commit wrote, its cached maximum too.
    assert rows(again) == rows(a) == outside(path, "Alpha") and len(rows(again)) == 6
    assert again.maximumValue(again.fields().indexFromName("name")) == "Alpha 9"

    assert b.startEditing() and b.addFeature(point(b, "beta 7", 7.0)) and b.deleteFeature(1)
    assert b.rollBack()
    assert rows(b) == outside(path, "beta") and len(rows(b)) == 5
    # A commit the database refuses keeps its edits, and the other layer's commit stands.
    assert b.startEditing() and a.startEditing()
    assert b.addFeature(point(b, "bad", 1.0)) and a.deleteFeature(2)
    assert not b.commitChanges()
    assert len(b.editBuffer().addedFeatures()) == 1
    assert a.commitChanges(), a.commitErrors()
    assert rows(again) == outside(path, "Alpha") and 2 not in [r[0] for r in rows(again)]
    assert b.rollBack() and rows(b) == outside(path, "beta")


INSERT = "INSERT INTO \"Alpha\" (name, geom) VALUES ('Alpha zz', MakePoint(50, 50, 4326))"


@pytest.mark.parametrize("writer", ["connection", "process"])
def test_commits_of_another_connection_or_process_are_seen(path, writer):
    a = layer(path, "Alpha")
    name = a.fields().indexFromName("name")
    assert a.featureCount() == 5 and a.maximumValue(name) == "Alpha 4"
    if writer == "process":
        subprocess.run([sys.executable, "-c", "import sqlite3; db = sqlite3.connect(%r); db.enable_load_extension(True); "
                        "db.load_extension('mod_spatialite'); db.execute(%r); db.commit()" % (path, INSERT)], check=True)
    else:
        db = connect(path)
        with db:
            db.execute(INSERT)
        db.close()
    assert rows(a) == outside(path, "Alpha") and len(rows(a)) == 6
    assert a.maximumValue(name) == "Alpha zz"
    a.dataProvider().updateExtents()
    assert a.dataProvider().extent().xMaximum() == 50


def test_a_transaction_of_two_layers_beside_one_outside_it(path):
    a, b, reader = layer(path, "Alpha"), layer(path, "beta"), layer(path, "Alpha")
    group = OrvTransactionGroup()
    assert group.addLayer(a) and group.addLayer(b)
    before = outside(path, "Alpha"), outside(path, "beta")
    assert a.startEditing() and b.isEditable()
    assert a.addFeature(point(a, "in transaction", 20.0)) and b.deleteFeature(3)
    # Inside the transaction its layers see its rows; the layer outside it does not.
    assert len(rows(a)) == 6 and len(rows(b)) == 4
    assert rows(reader) == before[0] and reader.featureCount() == 5
    assert a.rollBack()
    assert (outside(path, "Alpha"), outside(path, "beta")) == before
    assert rows(a) == rows(reader) == before[0]

    assert a.startEditing() and b.isEditable()
    assert a.addFeature(point(a, "in transaction", 20.0)) and b.deleteFeature(3)
    assert a.commitChanges(), a.commitErrors()
    assert rows(reader) == rows(a) == outside(path, "Alpha") and len(rows(reader)) == 6
    assert rows(b) == outside(path, "beta") and len(rows(b)) == 4


@pytest.mark.parametrize("asked, table", [
    ("Alpha", "Alpha"), ("alpha", "Alpha"), ("ALPHA", "Alpha"), ("BETA", "beta"),
    ("\u00c4pfel", "\u00c4pfel"),
    # SQLite matches names without regard to the case of ASCII letters only.
    ("\u00e4pfel", None),
])
def test_table_names_match_as_sqlite_matches_them(tmp_path, asked, table):
    path = make_file(tmp_path / "names.sqlite", ("Alpha", "beta", "\u00c4pfel"))
    lyr = layer(path, asked, valid=table is not None)
    if table:
        assert rows(lyr) == outside(path, table)
        assert lyr.wkbType() == OrvWKBTypes.Point
        # The spatial index was found: it answers a rectangle, and none is offered to be made.
        assert not lyr.dataProvider().capabilities() & OrvVectorDataProvider.CreateSpatialIndex
        assert [r[0] for r in rows(lyr, OrvFeatureRequest().setFilterRect(OrvRectangle(0.5, 0.5, 2.5, 2.5)))] == [2, 3]


def test_tables_made_changed_and_dropped_by_another_connection_after_the_layers_opened(path):
    a, b = layer(path, "Alpha"), layer(path, "beta")
    db = connect(path)
    with db:
        add_table(db, "Gamma", rows=3)
        db.execute('ALTER TABLE "Alpha" ADD COLUMN extra INTEGER')
        db.execute('UPDATE "Alpha" SET extra = id * 10')
    with db:
        # SpatiaLite drops a table only outside a transaction of the caller's.
        assert db.execute("SELECT DropGeoTable('beta')").fetchone() == (1,)
    db.close()
    gamma = layer(path, "gamma")
    assert rows(gamma) == outside(path, "Gamma") and len(rows(gamma)) == 3
    layer(path, "beta", valid=False)
    fresh = layer(path, "Alpha")
    assert "extra" in [f.name() for f in fresh.fields()] and sorted(f["extra"] for f in fresh.getFeatures()) == [10, 20, 30, 40, 50]
    assert "extra" not in [f.name() for f in a.fields()] and rows(a) == outside(path, "Alpha")
    # The layer of the dropped table fails to read and says why.
    with pytest.raises(OSError, match="no such table"):
        list(b.getFeatures())


@pytest.mark.parametrize("stored", ["Alpha", "alpha", "ALPHA"])
def test_geometry_columns_named_in_any_case(path, stored):
    # Files of older SpatiaLite versions keep the table's name as it was given.
    db = connect(path)
    with db:
        metadata = ("geometry_columns", "geometry_columns_auth", "geometry_columns_statistics", "geometry_columns_time")
        for (trigger,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN (?, ?, ?, ?)",
                                     metadata).fetchall():
            db.execute('DROP TRIGGER "%s"' % trigger)
        for table in metadata:
            db.execute("UPDATE %s SET f_table_name = ? WHERE f_table_name = 'alpha'" % table, (stored,))
    db.close()
    lyr = layer(path, "Alpha")
    assert lyr.wkbType() == OrvWKBTypes.Point and lyr.crs().authid() == "EPSG:4326"
    assert rows(lyr) == outside(path, "Alpha")


def test_many_layers_hold_a_few_connections_and_let_the_file_go(tmp_path):
    path = make_file(tmp_path / "many.sqlite", ["t%d" % i for i in range(12)])
    layers = [layer(path, "t%d" % i) for i in range(12)]
    for lyr in layers:
        assert rows(lyr) == outside(path, lyr.name())
    # One connection for the catalogue, one the iterators took in turn.
    assert connections(path) <= 2
    assert layers[0].startEditing() and layers[0].addFeature(point(layers[0], "new", 1.0))
    assert layers[0].commitChanges(), layers[0].commitErrors()
    assert connections(path) <= 3
    del layers, lyr
    gc.collect()
    assert connections(path) == 0


def test_a_file_replaced_at_its_path_is_read_anew(tmp_path, path):
    kept = layer(path, "Alpha")
    other = make_file(tmp_path / "other.sqlite", ("Alpha",))
    db = connect(other)
    with db:
        db.execute("DELETE FROM \"Alpha\" WHERE id > 2")
    db.close()
    os.replace(other, path)
    fresh = layer(path, "Alpha")
    assert rows(fresh) == outside(path, "Alpha") and len(rows(fresh)) == 2
    layer(path, "beta", valid=False)
    # The layer opened before reads the file it opened, as it did.
    assert len(rows(kept)) == 5


def test_a_file_made_read_only_after_a_layer_opened_it(path):
    writable = layer(path, "Alpha")
    os.chmod(path, 0o444)
    try:
        read_only = layer(path, "Alpha")
        assert writable.dataProvider().capabilities() & OrvVectorDataProvider.AddFeatures
        assert not read_only.dataProvider().capabilities() & OrvVectorDataProvider.AddFeatures
        assert not read_only.dataProvider().addFeatures([point(read_only, "x", 1.0)])[0]
        assert rows(read_only) == outside(path, "Alpha") and len(rows(read_only)) == 5
        # The layer opened before may still write (as its connection could).
        assert writable.dataProvider().addFeatures([point(writable, "y", 2.0)])[0]
        assert rows(read_only) == outside(path, "Alpha") and len(rows(read_only)) == 6
    finally:
        os.chmod(path, 0o644)


def test_a_style_saved_after_the_layers_opened_is_the_next_layers_default(path):
    # The style table is made after the file's layers read its catalogue.
    a = layer(path, "Alpha")
    a.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({"color": "0,128,0"})))
    assert a.saveStyleToDatabase("green", "", True, "", "") == ""
    fresh = layer(path, "Alpha")
    message, ok = fresh.loadDefaultStyle()
    assert ok, message
    assert fresh.rendererV2().symbol().color().name() == "#008000"


READERS = """
    import json, sqlite3, sys
    sys.path[:0] = [%(here)r, %(parent)r]
    from hammer import hammer
    from PyQt5.QtCore import QCoreApplication
    from orvo._core import OrvFeatureRequest, OrvRectangle
    import test_spatialite_layers_of_one_file as t
    app = QCoreApplication([])
    path = t.make_file(%(path)r)
    a, again, b, writer = t.layer(path, "Alpha"), t.layer(path, "Alpha"), t.layer(path, "beta"), t.layer(path, "Alpha")

    def read(lyr, table, least):
        pr = lyr.dataProvider()
        def work():
            seen = [f["name"] for f in pr.getFeatures(OrvFeatureRequest())]
            assert all(n.startswith(table) for n in seen) and len(seen) >= least[0], seen
            assert pr.featureCount() >= 5
            assert len(list(pr.getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(0.5, 0.5, 2.5, 2.5))))) == 2
            assert pr.maximumValue(1).startswith(table)
        return work

    least = [5]
    readers = [read(a, "Alpha", least), read(b, "beta", [5]), read(again, "Alpha", least)]
    failures = hammer(1.5, *readers)
    # A commit of another layer of the file between the rounds: the readers of the next one see it.
    assert writer.dataProvider().addFeatures([t.point(writer, "Alpha kept", 31.0)])[0]
    least[0] = 6
    failures += hammer(1.5, *readers)
    print(json.dumps({"failures": failures[:3],
                      "alpha": t.rows(a) == t.rows(again) == t.outside(path, "Alpha") and len(t.rows(a)) == 6,
                      "beta": t.rows(b) == t.outside(path, "beta")}))
"""


def test_layers_of_one_file_read_on_threads(run_py, tmp_path):
    result = run_py(READERS % {"here": HERE, "parent": os.path.dirname(HERE), "path": str(tmp_path / "threads.sqlite")},
                    timeout=300)
    assert result == {"failures": [], "alpha": True, "beta": True}
