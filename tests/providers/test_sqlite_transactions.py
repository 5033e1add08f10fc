"""Transactions and transaction groups of SpatiaLite databases, GeoPackages
and plain SQLite databases read through OGR: layers of one file edit inside
one SQLite transaction, checked from another connection (Python's sqlite3)."""
import gc
import os
import sqlite3

import pytest
from osgeo import ogr

from orvo._core import (OrvDataSourceURI, OrvFeature, OrvGeometry, OrvTransaction, OrvTransactionGroup,
                        OrvVectorDataProvider, OrvVectorLayer)

TABLES = """
CREATE TABLE a (fid INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT NOT NULL);
CREATE TABLE b (fid INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT NOT NULL CHECK (v <> 'bad'),
                a_id INTEGER REFERENCES a(fid) DEFERRABLE INITIALLY DEFERRED);
INSERT INTO a (v) VALUES ('first');
INSERT INTO b (v, a_id) VALUES ('first', 1);
"""


def make_db(path, kind):
    if kind == "gpkg":
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        ds = None
    elif kind == "sqlite":
        ds = ogr.GetDriverByName("SQLite").CreateDataSource(path)
        ds = None
    else:
        ds = ogr.GetDriverByName("SQLite").CreateDataSource(path, options=["SPATIALITE=YES"])
        ds = None
    con = sqlite3.connect(path)
    con.executescript(TABLES)
    if kind == "gpkg":
        con.execute("INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES "
                    "('a', 'attributes', 'a'), ('b', 'attributes', 'b')")
    con.commit()
    con.close()
    return path


def layer(path, kind, table, name=None):
    if kind in ("gpkg", "sqlite"):
        lyr = OrvVectorLayer("%s|layername=%s" % (path, table), name or table, "ogr")
    else:
        u = OrvDataSourceURI()
        u.setDatabase(path)
        u.setDataSource("", table, "", "", "")
        lyr = OrvVectorLayer(u.uri(), name or table, "spatialite")
    assert lyr.isValid(), lyr.error().message() if hasattr(lyr, "error") else table
    return lyr


PROVIDER = {"gpkg": "ogr", "spatialite": "spatialite", "sqlite": "ogr"}
SUFFIX = {"gpkg": "gpkg", "spatialite": "sqlite", "sqlite": "db"}


@pytest.fixture(params=["gpkg", "spatialite", "sqlite"])
def db(request, tmp_path):
    kind = request.param
    path = make_db(str(tmp_path / ("d." + SUFFIX[kind])), kind)
    return kind, path


def outside(path, table):
    """The committed values, read by another connection."""
    con = sqlite3.connect(path, timeout=0.1)
    try:
        return [r[0] for r in con.execute("SELECT v FROM %s ORDER BY fid" % table)]
    finally:
        con.close()


def values(lyr):
    return sorted(f.attribute("v") for f in lyr.getFeatures())


def grouped(path, kind):
    """Layers of tables a and b of the database, in one transaction group."""
    a, b = layer(path, kind, "a"), layer(path, kind, "b")
    group = OrvTransactionGroup()
    assert group.addLayer(a) and group.addLayer(b)
    return a, b, group


def add(lyr, value, **more):
    f = OrvFeature(lyr.fields())
    f.setAttribute("v", value)
    for k, v in more.items():
        f.setAttribute(k, v)
    assert lyr.addFeature(f)


def test_layers_of_a_transaction_see_its_uncommitted_rows(db, tmp_path):
    kind, path = db
    a, b = layer(path, kind, "a"), layer(path, kind, "b")
    assert OrvTransaction.supportsTransaction(a)
    t = OrvTransaction.create(path, PROVIDER[kind])
    assert t is not None
    assert t.addLayer(a) and t.addLayer(b) and not t.addLayer(None)
    # A layer of another file cannot join.
    other = layer(make_db(str(tmp_path / ("o." + path.rsplit(".", 1)[1])), kind), kind, "a")
    assert not t.addLayer(other)
    assert t.begin() == (True, "")
    assert a.dataProvider().transaction() is not None
    assert other.dataProvider().transaction() is None
    assert t.executeSql("INSERT INTO a (v) VALUES ('inside')") == (True, "")
    assert values(a) == ["first", "inside"] and a.featureCount() == 2
    assert outside(path, "a") == ["first"]
    # A failing statement, or two at once, leave the transaction as it was.
    ok, error = t.executeSql("INSERT INTO a (v) VALUES (NULL)")
    assert not ok and "NOT NULL" in error
    ok, error = t.executeSql("INSERT INTO a (v) VALUES ('x'); DROP TABLE b")
    assert not ok and error
    assert values(a) == ["first", "inside"] and values(b) == ["first"]
    assert t.rollback() == (True, "")
    assert a.dataProvider().transaction() is None
    assert values(a) == ["first"] and outside(path, "a") == ["first"]

    assert t.begin()[0]
    assert t.executeSql("INSERT INTO a (v) VALUES ('kept')")[0]
    assert t.commit() == (True, "")
    assert outside(path, "a") == ["first", "kept"] and values(a) == ["first", "kept"]
    ok, error = t.commit()
    assert not ok and error


def test_a_refused_commit_ends_the_transaction(db):
    kind, path = db
    b = layer(path, kind, "b")
    t = OrvTransaction.create(path, PROVIDER[kind])
    assert t.addLayer(b)
    rolled = []
    t.afterRollback.connect(lambda: rolled.append(True))
    assert t.begin()[0]
    # A row whose deferred reference the database finds only at COMMIT.
    assert t.executeSql("INSERT INTO b (v, a_id) VALUES ('orphan', 999)")[0]
    ok, error = t.commit()
    assert not ok and "FOREIGN KEY" in error
    assert rolled == [True]
    assert outside(path, "b") == ["first"] and values(b) == ["first"]
    # The file is free again: a new transaction begins and commits.
    assert t.begin()[0]
    assert t.executeSql("INSERT INTO b (v, a_id) VALUES ('fine', 1)")[0]
    assert t.commit()[0]
    assert outside(path, "b") == ["first", "fine"]


def test_a_commit_refused_by_another_connections_lock_leaves_the_layer_usable(db):
    """The file locked by another connection (sqlite3 holding an exclusive
    lock) refuses the commit; once the lock is gone the layer reads as
    before, its edits still in the buffer, and a second commit writes them."""
    kind, path = db
    lyr = layer(path, kind, "a")
    assert lyr.startEditing()
    first = next(iter(lyr.getFeatures())).id()
    assert lyr.changeAttributeValue(first, lyr.fields().indexFromName("v"), "changed")
    add(lyr, "added")
    other = sqlite3.connect(path, isolation_level=None)
    other.execute("BEGIN EXCLUSIVE")
    try:
        assert not lyr.commitChanges()
        assert any("locked" in e for e in lyr.commitErrors()), lyr.commitErrors()
    finally:
        other.execute("COMMIT")
        other.close()
    assert lyr.isValid() and lyr.isEditable() and lyr.isModified()
    assert values(lyr) == ["added", "changed"]
    assert outside(path, "a") == ["first"]
    ds = ogr.Open(path)
    assert [f.GetField("v") for f in ds.GetLayerByName("a")] == ["first"]
    ds = None
    assert lyr.commitChanges(), lyr.commitErrors()
    assert outside(path, "a") == ["changed", "added"]
    assert values(lyr) == ["added", "changed"]


def test_dropping_a_running_transaction_rolls_it_back_and_frees_the_file(db):
    kind, path = db
    t = OrvTransaction.create(path, PROVIDER[kind])
    assert t.begin()[0]
    assert t.executeSql("INSERT INTO a (v) VALUES ('gone')")[0]
    # The transaction holds the file's write lock.
    con = sqlite3.connect(path, timeout=0.1)
    with pytest.raises(sqlite3.OperationalError):
        con.execute("INSERT INTO a (v) VALUES ('blocked')")
    con.rollback()
    del t
    gc.collect()
    con.execute("INSERT INTO a (v) VALUES ('free')")
    con.commit()
    con.close()
    assert outside(path, "a") == ["first", "free"]
    assert values(layer(path, kind, "a")) == ["first", "free"]


def test_group_edits_its_layers_in_one_transaction(db):
    kind, path = db
    a, b, group = grouped(path, kind)
    assert group.providerKey() == PROVIDER[kind]
    errors = []
    group.commitError.connect(errors.append)
    assert a.startEditing() and b.isEditable()
    add(a, "from a")
    add(b, "from b", a_id=1)
    assert group.modified()
    assert a.commitChanges(), a.commitErrors()
    assert errors == [] and not b.isEditable()
    assert outside(path, "a") == ["first", "from a"]
    assert outside(path, "b") == ["first", "from b"]


def test_refused_group_commit_keeps_every_edit(db):
    kind, path = db
    a, b, group = grouped(path, kind)
    errors = []
    group.commitError.connect(errors.append)
    assert a.startEditing() and b.isEditable()
    add(a, "from a")
    add(b, "orphan", a_id=999)  # a reference the database checks at COMMIT
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")

    assert not a.commitChanges()
    assert len(errors) == 1 and errors[0] in a.commitErrors()
    assert outside(path, "a") == ["first"] and outside(path, "b") == ["first"]
    # The transaction runs on with all the edits.
    assert a.isEditable() and b.isEditable() and group.modified()
    assert values(a) == ["first", "from a"]
    assert values(b) == ["changed", "orphan"]

    # Mended, the same edits go in together.
    orphan = next(f for f in b.getFeatures() if f.attribute("v") == "orphan")
    assert b.changeAttributeValue(orphan.id(), b.fieldNameIndex("a_id"), 1)
    assert b.commitChanges(), b.commitErrors()
    assert len(errors) == 1 and not a.isEditable() and not b.isEditable()
    assert outside(path, "a") == ["first", "from a"]
    assert outside(path, "b") == ["changed", "orphan"]


def test_an_edit_the_database_refuses_fails_at_once_and_the_rest_goes_on(db):
    kind, path = db
    a, b, group = grouped(path, kind)
    assert a.startEditing() and b.isEditable()
    add(a, "from a")
    f = OrvFeature(b.fields())
    f.setAttribute("v", "bad")
    f.setAttribute("a_id", 1)
    assert not b.addFeature(f)
    assert not b.changeAttributeValue(1, b.fieldNameIndex("v"), "bad")
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")
    assert values(a) == ["first", "from a"] and values(b) == ["changed"]
    assert b.commitChanges(), b.commitErrors()
    assert outside(path, "a") == ["first", "from a"] and outside(path, "b") == ["changed"]


def test_group_roll_back_drops_every_layers_edits(db):
    kind, path = db
    a, b, group = grouped(path, kind)
    assert b.startEditing() and a.isEditable()
    add(a, "gone")
    add(b, "gone too", a_id=1)
    assert b.rollBack()
    assert not a.isEditable() and not b.isEditable()
    assert values(a) == ["first"] and values(b) == ["first"]
    assert outside(path, "a") == ["first"] and outside(path, "b") == ["first"]


def test_groups_keep_to_one_file(tmp_path):
    g1 = make_db(str(tmp_path / "one.gpkg"), "gpkg")
    g2 = make_db(str(tmp_path / "two.gpkg"), "gpkg")
    lite = make_db(str(tmp_path / "one.sqlite"), "spatialite")
    group = OrvTransactionGroup()
    layers = [layer(g1, "gpkg", "a"), layer(g1, "gpkg", "b"), layer(g2, "gpkg", "a"), layer(lite, "spatialite", "a")]
    assert group.addLayer(layers[0]) and group.addLayer(layers[1])
    assert not group.addLayer(layers[2]) and not group.addLayer(layers[3])
    assert group.connString() == os.path.realpath(g1)
    # A shapefile has no transactions to share.
    shp = str(tmp_path / "s.shp")
    ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(shp)
    ds.CreateLayer("s", None, ogr.wkbPoint)
    ds = None
    s = OrvVectorLayer(shp, "s", "ogr")
    assert not OrvTransaction.supportsTransaction(s) and not group.addLayer(s)


@pytest.fixture
def spatial_lite(tmp_path):
    path = str(tmp_path / "p.sqlite")
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(path, options=["SPATIALITE=YES"])
    lyr = ds.CreateLayer("pts", None, ogr.wkbPoint, options=["SPATIAL_INDEX=NO", "GEOMETRY_NAME=geom"])
    lyr.CreateField(ogr.FieldDefn("v", ogr.OFTString))
    for i in range(10):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("v", "p%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i)))
        lyr.CreateFeature(f)
    ds = None
    return path


def test_subset_strings_cannot_write_through_the_transaction(spatial_lite):
    path = spatial_lite
    u = OrvDataSourceURI()
    u.setDatabase(path)
    # A filter that would create a spatial index, were it run on a connection that writes.
    u.setDataSource("", "pts", "geom", "CreateSpatialIndex('pts', 'geom') = 0 OR 1 = 1", "")
    lyr = OrvVectorLayer(u.uri(), "pts", "spatialite")
    assert lyr.isValid()
    t = OrvTransaction.create(path, "spatialite")
    assert t.addLayer(lyr) and t.begin()[0]
    assert t.executeSql("INSERT INTO pts (v) VALUES ('inside')")[0]
    assert lyr.featureCount() == 11
    assert "inside" in [f.attribute("v") for f in lyr.getFeatures()]
    assert t.commit()[0]
    con = sqlite3.connect(path)
    assert con.execute("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_pts%'").fetchone() == (0,)
    assert con.execute("SELECT spatial_index_enabled FROM geometry_columns").fetchone() == (0,)
    con.close()


def test_statement_timeout(spatial_lite):
    t = OrvTransaction.create(spatial_lite, "spatialite")
    assert t.begin(statementTimeout=1)[0]
    ok, error = t.executeSql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")
    assert not ok and "timeout" in error
    assert t.executeSql("INSERT INTO pts (v) VALUES ('after')")[0]
    assert t.commit()[0]


# Editing in a transaction: every edit goes straight into it (a pass-through
# edit buffer), and undo and redo act on the transaction.

@pytest.fixture(params=["gpkg", "spatialite"])
def points(request, tmp_path):
    """A point table pts (v text, n integer) of a GeoPackage or a SpatiaLite database."""
    kind = request.param
    path = str(tmp_path / ("p.gpkg" if kind == "gpkg" else "p.sqlite"))
    if kind == "gpkg":
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        lyr = ds.CreateLayer("pts", None, ogr.wkbPoint)
    else:
        ds = ogr.GetDriverByName("SQLite").CreateDataSource(path, options=["SPATIALITE=YES"])
        lyr = ds.CreateLayer("pts", None, ogr.wkbPoint, options=["GEOMETRY_NAME=geom"])
    lyr.CreateField(ogr.FieldDefn("v", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    for i in range(1, 5):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("v", "p%d" % i)
        f.SetField("n", i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i)))
        lyr.CreateFeature(f)
    ds = None
    if kind == "gpkg":
        layer_ = OrvVectorLayer(path + "|layername=pts", "pts", "ogr")
    else:
        u = OrvDataSourceURI()
        u.setDatabase(path)
        u.setDataSource("", "pts", "geom", "", "")
        layer_ = OrvVectorLayer(u.uri(), "pts", "spatialite")
    assert layer_.isValid()
    return path, layer_


def rows(lyr):
    """What the layer shows: id to (v, n, point), read through its provider."""
    out = {}
    for f in lyr.getFeatures():
        p = f.geometry().asPoint()
        out[f.id()] = (f.attribute("v"), f.attribute("n"), (p.x(), p.y()))
    return out


def committed(path):
    """The committed rows, read back by OGR on a connection of its own."""
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName("pts")
    out = {}
    for f in lyr:
        g = f.GetGeometryRef()
        out[f.GetFID()] = (f.GetField("v"), f.GetField("n"), (g.GetX(), g.GetY()))
    ds = None
    return out


def test_edits_in_a_transaction_go_straight_in_and_undo_there(points):
    path, lyr = points
    group = OrvTransactionGroup()
    assert group.addLayer(lyr)
    assert lyr.startEditing()
    buf = lyr.editBuffer()
    assert buf.metaObject().className() == "OrvVectorLayerEditPassthrough"
    before = committed(path)
    model = dict(before)
    states = [dict(model)]

    f = OrvFeature(lyr.fields())
    f.setAttribute("v", "new")
    f.setAttribute("n", 50)
    f.setGeometry(OrvGeometry.fromWkt("POINT (50 50)"))
    assert lyr.addFeature(f)
    # The feature got the database's own id at once.
    assert f.id() > 4
    model[f.id()] = ("new", 50, (50.0, 50.0))
    states.append(dict(model))
    assert lyr.changeAttributeValue(1, lyr.fieldNameIndex("n"), 100)
    model[1] = ("p1", 100, (1.0, 1.0))
    states.append(dict(model))
    assert lyr.changeGeometry(2, OrvGeometry.fromWkt("POINT (-1 -2)"))
    model[2] = ("p2", 2, (-1.0, -2.0))
    states.append(dict(model))
    assert lyr.deleteFeatures([3, f.id()])
    del model[3], model[f.id()]
    states.append(dict(model))
    # Refused edits change nothing and leave no undo step.
    assert not lyr.changeAttributeValue(3, lyr.fieldNameIndex("n"), 1)
    assert not lyr.changeAttributeValue(1, lyr.fieldNameIndex("n"), "not a number")

    # Nothing is buffered: the reads go through the transaction; others see nothing yet.
    assert rows(lyr) == model
    assert buf.addedFeatures() == {} and buf.changedAttributeValues() == {} and buf.deletedFeatureIds() == []
    assert committed(path) == before
    stack = lyr.undoStack()
    assert stack.count() == 4 and lyr.isModified()

    for i in range(4, 0, -1):
        stack.undo()
        assert rows(lyr) == states[i - 1]
    for i in range(1, 5):
        stack.redo()
        assert rows(lyr) == states[i]
    assert lyr.commitChanges(), lyr.commitErrors()
    assert committed(path) == model


def test_a_destroyed_command_in_a_transaction_keeps_what_could_be_redone(points):
    path, lyr = points
    group = OrvTransactionGroup()
    assert group.addLayer(lyr) and lyr.startEditing()
    n = lyr.fieldNameIndex("n")
    start = rows(lyr)
    assert lyr.changeAttributeValue(1, n, 100)
    edited = dict(start)
    edited[1] = ("p1", 100, (1.0, 1.0))
    assert rows(lyr) == edited
    stack = lyr.undoStack()
    stack.undo()
    assert rows(lyr) == start
    state = (stack.count(), stack.index())

    lyr.beginEditCommand("dropped")
    f = OrvFeature(lyr.fields())
    f.setAttribute("v", "new")
    f.setGeometry(OrvGeometry.fromWkt("POINT (50 50)"))
    assert lyr.addFeature(f)
    assert lyr.changeAttributeValue(2, n, 7)
    assert lyr.changeGeometry(2, OrvGeometry.fromWkt("POINT (-1 -2)"))
    assert lyr.changeGeometry(2, OrvGeometry.fromWkt("POINT (-3 -4)"))
    assert lyr.deleteFeature(3)
    assert rows(lyr) != start
    lyr.destroyEditCommand()
    assert (stack.count(), stack.index()) == state and rows(lyr) == start

    # The user's edit can still be redone, and is all that is redone.
    stack.redo()
    assert rows(lyr) == edited and not stack.canRedo()
    assert lyr.commitChanges(), lyr.commitErrors()
    assert committed(path) == edited


def test_undo_in_one_layer_keeps_the_later_edits_of_another(db):
    kind, path = db
    a, b, group = grouped(path, kind)
    assert a.startEditing() and b.isEditable()
    add(a, "a1")
    add(b, "b1", a_id=1)
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")
    # a's edit came first: undoing it must not take b's later ones with it.
    a.undoStack().undo()
    assert values(a) == ["first"]
    assert values(b) == ["b1", "changed"]
    a.undoStack().redo()
    assert values(a) == ["a1", "first"]
    b.undoStack().undo()
    assert values(b) == ["b1", "first"] and values(a) == ["a1", "first"]
    assert a.commitChanges(), a.commitErrors()
    assert outside(path, "a") == ["first", "a1"] and outside(path, "b") == ["first", "b1"]


@pytest.mark.parametrize("end", ["commit", "roll back"])
def test_a_layer_editing_in_its_own_transaction(db, end):
    kind, path = db
    a = layer(path, kind, "a")
    t = OrvTransaction.create(path, PROVIDER[kind])
    assert t.addLayer(a) and t.begin()[0]
    assert t.executeSql("INSERT INTO a (v) VALUES ('by sql')")[0]
    assert a.startEditing()
    add(a, "edited")
    assert values(a) == ["by sql", "edited", "first"]
    assert outside(path, "a") == ["first"]
    if end == "commit":
        # The layer's commit is the transaction's.
        assert a.commitChanges(), a.commitErrors()
        assert sorted(outside(path, "a")) == ["by sql", "edited", "first"]
        assert not t.commit()[0]
    else:
        # Rolling back drops the layer's edits; the transaction, its owner's, goes on.
        assert a.rollBack()
        assert values(a) == ["by sql", "first"]
        assert outside(path, "a") == ["first"]
        assert t.commit() == (True, "")
        assert outside(path, "a") == ["first", "by sql"]


def test_feature_ids_of_an_ogr_sqlite_layer_hold_through_its_transaction(tmp_path):
    path = str(tmp_path / "pts.sqlite")
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(path)
    lyr = ds.CreateLayer("pts", None, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("v", ogr.OFTString))
    for i in range(5):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("v", "p%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i)))
        lyr.CreateFeature(f)
    ds = None

    def ogr_rows():
        ds = ogr.Open(path)
        rows = {f.GetFID(): (f.GetField("v"), f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayerByName("pts")}
        ds = None
        return rows

    before = ogr_rows()
    layer = OrvVectorLayer(path + "|layername=pts", "pts", "ogr")
    p = layer.dataProvider()
    assert p.capabilities() & OrvVectorDataProvider.TransactionSupport
    assert OrvTransaction.supportsTransaction(layer)
    t = OrvTransaction.create(path, "ogr")
    assert t.addLayer(layer) and t.begin() == (True, "")
    # The ids the layer gives are OGR's feature ids, also inside the transaction.
    assert sorted(f.id() for f in layer.getFeatures()) == sorted(before)
    assert p.deleteFeatures([2])
    assert p.changeAttributeValues({4: {layer.fieldNameIndex("v"): "four"}})
    f = OrvFeature(layer.fields())
    f.setAttributes(["new"])
    f.setGeometry(OrvGeometry.fromWkt("POINT (9 9)"))
    ok, added = p.addFeatures([f])
    assert ok and added[0].id() > max(before)
    inside = {g.id(): (g.attribute("v"), g.constGeometry().exportToWkt()) for g in layer.getFeatures()}
    assert ogr_rows() == before
    assert t.commit() == (True, "")
    after = ogr_rows()
    assert set(after) == set(inside) == (set(before) - {2}) | {added[0].id()}
    assert {fid: v for fid, (v, _) in after.items()} == {fid: v for fid, (v, _) in inside.items()}
    assert after[4][0] == "four" and after[added[0].id()] == ("new", "POINT (9 9)")
    assert {fid: v for fid, v in after.items() if fid in (1, 3, 5)} == {fid: before[fid] for fid in (1, 3, 5)}
