"""Layers of one database file share the data set they are read and
written through: each still sees what the others committed, edits and
transactions of two layers of one file keep working, two layers of the
same table keep their own filters, and two layers read on two threads give
what osgeo.ogr reads. Every result is checked with osgeo.ogr."""
import sqlite3
import threading

import pytest
from osgeo import ogr

from ogr_helpers import PLACES, make_places, ogr_rows
from orvo._core import (OrvFeature, OrvFeatureRequest, OrvGeometry, OrvPoint, OrvRectangle, OrvTransaction,
                        OrvVectorLayer)


@pytest.fixture
def two_tables(tmp_path):
    """A GeoPackage with the tables places and others (the same rows)."""
    path = make_places(tmp_path, "GPKG")
    src = ogr.Open(path, 1)
    src.CopyLayer(src.GetLayerByName("places"), "others")
    src = None
    return path


def layer(path, table, subset=None):
    uri = "%s|layername=%s" % (path, table) + ("|subset=%s" % subset if subset else "")
    vl = OrvVectorLayer(uri, table, "ogr")
    assert vl.isValid(), uri
    return vl


def names_in(path, table):
    return sorted(items["name"] for items, _ in ogr_rows(path, table).values())


def new_feature(vl, name, pop=1):
    f = OrvFeature(vl.fields())
    f.setAttribute("name", name)
    f.setAttribute("pop", pop)
    f.setGeometry(OrvGeometry.fromPoint(OrvPoint(3, 4)))
    return f


def names_of(vl, request=None):
    return sorted(f["name"] for f in vl.getFeatures(request or OrvFeatureRequest()))


@pytest.mark.parametrize("second_same_table", [False, True])
def test_each_layer_sees_the_others_commits(two_tables, second_same_table):
    a = layer(two_tables, "places")
    b = layer(two_tables, "places" if second_same_table else "others")
    pb = b.dataProvider()
    pop = pb.fields().indexFromName("pop")
    assert pb.maximumValue(pop) == 21540000
    assert a.startEditing()
    assert a.addFeature(new_feature(a, "from a", 99999999))
    assert a.commitChanges(), a.commitErrors()
    want = names_in(two_tables, b.name() if not second_same_table else "places")
    assert names_of(b) == want
    assert pb.featureCount() == len(want)
    assert pb.maximumValue(pop) == (99999999 if second_same_table else 21540000)
    assert b.startEditing()
    assert b.addFeature(new_feature(b, "from b"))
    assert b.commitChanges(), b.commitErrors()
    assert names_of(a) == names_in(two_tables, "places")
    assert "from b" in names_in(two_tables, "places" if second_same_table else "others")
    assert "from a" in names_in(two_tables, "places")


def test_edits_of_two_layers_in_turn_and_a_refused_one(two_tables):
    a, b = layer(two_tables, "places"), layer(two_tables, "others")
    assert a.startEditing() and b.startEditing()
    lisboa = next(f.id() for f in a.getFeatures() if f["name"] == "Lisboa")
    assert a.changeAttributeValue(lisboa, a.fields().indexFromName("name"), "Lisbon")
    assert b.deleteFeature(next(f.id() for f in b.getFeatures() if f["name"] == "Lisboa"))
    assert b.addFeature(new_feature(b, "new in b"))
    assert a.commitChanges(), a.commitErrors()
    assert b.commitChanges(), b.commitErrors()
    assert names_in(two_tables, "places") == sorted(["Lisbon"] + [p[0] for p in PLACES if p[0] != "Lisboa"])
    assert names_in(two_tables, "others") == sorted(["new in b"] + [p[0] for p in PLACES if p[0] != "Lisboa"])
    # A refused commit of one layer keeps its buffer and leaves the other's work alone.
    con = sqlite3.connect(two_tables)
    con.execute("CREATE TRIGGER refuse BEFORE INSERT ON others BEGIN SELECT RAISE(ABORT, 'others are read-only'); END")
    con.commit()
    con.close()
    assert a.startEditing() and b.startEditing()
    assert a.addFeature(new_feature(a, "kept"))
    assert b.addFeature(new_feature(b, "refused"))
    assert not b.commitChanges()
    assert any("read-only" in e for e in b.commitErrors()), b.commitErrors()
    assert len(b.editBuffer().addedFeatures()) == 1
    assert a.commitChanges(), a.commitErrors()
    assert "kept" in names_in(two_tables, "places") and "refused" not in names_in(two_tables, "others")
    assert b.rollBack()
    assert names_of(b) == names_in(two_tables, "others")


@pytest.mark.parametrize("end", ["commit", "rollback"])
def test_a_transaction_of_two_layers_of_one_file(two_tables, end):
    a, b = layer(two_tables, "places"), layer(two_tables, "others")
    # A third layer of the file, outside the transaction.
    c = layer(two_tables, "others")
    t = OrvTransaction.create(two_tables, "ogr")
    assert t.addLayer(a) and t.addLayer(b)
    assert t.begin()[0]
    assert a.dataProvider().transaction() is not None and c.dataProvider().transaction() is None
    assert t.executeSql("UPDATE places SET name = 'in t' WHERE name = 'Lisboa'") == (True, "")
    assert b.startEditing()
    assert b.addFeature(new_feature(b, "b in t"))
    # The layers of the transaction see its edits; the file and the third layer do not yet.
    assert "in t" in names_of(a) and "b in t" in names_of(b)
    assert "in t" not in names_in(two_tables, "places") and "b in t" not in names_of(c)
    if end == "commit":
        # The layer's commit ends the transaction, committing it whole.
        assert b.commitChanges(), b.commitErrors()
        assert "in t" in names_in(two_tables, "places") and "b in t" in names_in(two_tables, "others")
    else:
        assert t.rollback()[0]
        assert b.rollBack()
        assert "in t" not in names_in(two_tables, "places") and "b in t" not in names_in(two_tables, "others")
    for vl, table in ((a, "places"), (b, "others"), (c, "others")):
        assert names_of(vl) == names_in(two_tables, table)
    # The layers of the transaction read the file again as it ends.
    for vl, table in ((a, "places"), (b, "others")):
        assert vl.dataProvider().featureCount() == len(names_in(two_tables, table))


def test_layers_of_one_table_keep_their_filters(two_tables):
    big = layer(two_tables, "places", '"pop" > 1000000')
    small = layer(two_tables, "places", '"pop" < 1000')
    whole = layer(two_tables, "places")
    for _ in range(2):
        assert names_of(big) == ["北京"] and big.dataProvider().featureCount() == 1
        assert names_of(small) == ["x'; DROP TABLE places; --"] and small.dataProvider().featureCount() == 1
        assert whole.dataProvider().featureCount() == len(PLACES)
        e = big.dataProvider().extent()
        assert (e.xMinimum(), e.yMinimum()) == pytest.approx((116.4, 39.9))
        assert whole.dataProvider().subLayers()[0].split(":")[2] == str(len(PLACES))
    assert big.dataProvider().setSubsetString('"pop" < 1000')
    assert names_of(big) == names_of(small)
    assert whole.dataProvider().featureCount() == len(PLACES)


def test_reload_reads_a_field_added_from_outside(two_tables):
    a, b = layer(two_tables, "places"), layer(two_tables, "others")
    ds = ogr.Open(two_tables, 1)
    ds.GetLayerByName("places").CreateField(ogr.FieldDefn("added", ogr.OFTInteger))
    ds = None
    a.dataProvider().reloadData()
    assert a.dataProvider().fields().indexFromName("added") >= 0
    assert names_of(b) == names_in(two_tables, "others")


def test_two_layers_read_on_two_threads(two_tables):
    ds = ogr.Open(two_tables, 1)
    for table in ("places", "others"):
        lyr = ds.GetLayerByName(table)
        lyr.StartTransaction()
        for i in range(2000):
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetField("name", "%s %d" % (table, i))
            f.SetField("pop", i)
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i % 50, i // 50)))
            lyr.CreateFeature(f)
        lyr.CommitTransaction()
    ds = None
    layers = {t: layer(two_tables, t) for t in ("places", "others")}
    want = {t: names_in(two_tables, t) for t in layers}
    want_box = {t: sorted(items["name"] for items, w in ogr_rows(two_tables, t).values()
                          if w and w.startswith("POINT (") and all(0 <= float(c) <= 10 for c in w[7:-1].split()))
                for t in layers}
    got, errors = {}, []

    def read(t):
        try:
            for i in range(8):
                got.setdefault(t, []).append(names_of(layers[t]))
                got[t].append(names_of(layers[t], OrvFeatureRequest(OrvRectangle(0, 0, 10, 10))))
                got[t].append(layers[t].dataProvider().featureCount())
        except Exception as e:  # noqa: BLE001 (reported below)
            errors.append(e)

    threads = [threading.Thread(target=read, args=(t,)) for t in layers]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors
    for t in layers:
        assert got[t] == [want[t], want_box[t], len(want[t])] * 8
