"""A provider's minimum and maximum values follow its data: after each of
its own writes, a committed layer edit, a transaction, a new filter and a
write by another connection they are those of the data as it now is, read
by an independent reader (sqlite3 on the file, the CSV module, or the
values the test put there)."""
import csv
import os
import sqlite3

import pytest

from every_provider import KINDS, ROWS, make_layer
from orvo._core import OrvFeature, OrvField, OrvGeometry, OrvPoint, OrvTransaction
from PyQt5.QtCore import QVariant

EDITABLE = ["memory", "ogr", "spatialite"]
SQLITE_FILES = {"ogr": "pts.gpkg", "spatialite": "pts.sqlite"}


class Oracle:
    """The values of n as another reader sees them."""

    def __init__(self, kind, folder):
        self.kind, self.folder = kind, folder
        self.values = [n for n, _, _, _ in ROWS]  # what the test put into a file-less layer

    def path(self):
        return os.path.join(self.folder, SQLITE_FILES.get(self.kind, "pts.csv"))

    def column(self, name="n", where=""):
        if self.kind in SQLITE_FILES:
            con = sqlite3.connect(self.path())
            try:
                return [r[0] for r in con.execute("SELECT %s FROM pts %s" % (name, where))]
            finally:
                con.close()
        if self.kind == "delimitedtext":
            with open(self.path(), newline="") as f:
                return [int(r[name]) for r in csv.DictReader(f)]
        return list(self.values)

    def min_max(self, name="n", where=""):
        values = [v for v in self.column(name, where) if v is not None]
        return min(values), max(values)


def min_max(layer, name="n"):
    pr = layer.dataProvider()
    i = pr.fields().indexFromName(name)
    assert i >= 0, name
    return pr.minimumValue(i), pr.maximumValue(i)


def point_feature(layer, n):
    f = OrvFeature(layer.fields())
    f.setAttribute("n", n)
    f.setAttribute("name", "new")
    f.setGeometry(OrvGeometry.fromPoint(OrvPoint(5, 5)))
    return f


def fid_of(layer, n):
    return next(f.id() for f in layer.getFeatures() if f["n"] == n)


@pytest.mark.parametrize("kind", EDITABLE)
def test_min_max_follow_the_provider_writes(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    pr = layer.dataProvider()
    oracle = Oracle(kind, str(tmp_path))
    steps = []

    def check(step):
        steps.append((step, min_max(layer), oracle.min_max()))

    check("first read")
    ok, added = pr.addFeatures([point_feature(layer, 100)])
    assert ok
    oracle.values.append(100)
    check("addFeatures")
    n = pr.fields().indexFromName("n")
    assert pr.changeAttributeValues({fid_of(layer, 1): {n: -5}})
    oracle.values[0] = -5
    check("changeAttributeValues")
    assert pr.changeFeatures({fid_of(layer, -5): {n: 3}}, {})
    oracle.values[0] = 3
    check("changeFeatures")
    assert pr.deleteFeatures([fid_of(layer, 100)])
    oracle.values.pop()
    check("deleteFeatures")

    # A layer edit, committed.
    assert layer.startEditing()
    assert layer.addFeature(point_feature(layer, 200))
    assert layer.commitChanges(), layer.commitErrors()
    oracle.values.append(200)
    check("layer commit")

    assert [(s, got) for s, got, want in steps if got != want] == []
    assert steps[-1][1] == (2, 200)


@pytest.mark.parametrize("kind", EDITABLE)
def test_min_max_follow_the_fields(tmp_path, kind):
    """Values are those of the field now at the index, after fields come and go."""
    layer = make_layer(kind, str(tmp_path))
    pr = layer.dataProvider()
    assert min_max(layer) == (1, 40)
    assert pr.addAttributes([OrvField("w", QVariant.Double)])
    w = pr.fields().indexFromName("w")
    assert (pr.minimumValue(w), pr.maximumValue(w)) == (None, None)
    assert pr.changeAttributeValues({fid_of(layer, 7): {w: 2.5}, fid_of(layer, 8): {w: -1.5}})
    assert (pr.minimumValue(w), pr.maximumValue(w)) == (-1.5, 2.5)
    # The field before n goes: n moves down one place.
    name = pr.fields().indexFromName("name")
    assert pr.deleteAttributes([name])
    assert min_max(layer) == (1, 40)
    assert min_max(layer, "w") == (-1.5, 2.5)
    if kind in SQLITE_FILES:
        assert Oracle(kind, str(tmp_path)).min_max("w") == (-1.5, 2.5)


@pytest.mark.parametrize("kind", KINDS)
def test_min_max_follow_the_filter(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    pr = layer.dataProvider()
    assert min_max(layer) == (1, 40)
    assert pr.setSubsetString("n < 10 AND n > 2")
    assert min_max(layer) == (3, 9)
    assert pr.setSubsetString("")
    assert min_max(layer) == (1, 40)


def write_from_outside(kind, path):
    """Turns n = 40 into 500 as another program would."""
    if kind == "delimitedtext":
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        rows = [["500" if cell == "40" and i == 0 else cell for i, cell in enumerate(row)] for row in rows]
        with open(path, "w", newline="") as f:
            csv.writer(f).writerows(rows)
    else:
        # Through GDAL's own connection (a GeoPackage's triggers need its SQL functions).
        from osgeo import ogr
        ds = ogr.Open(path, update=1)
        ds.ExecuteSQL("UPDATE pts SET n = 500 WHERE n = 40")
        ds = None


@pytest.mark.parametrize("kind", ["delimitedtext"] + sorted(SQLITE_FILES))
def test_min_max_follow_another_connection(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    oracle = Oracle(kind, str(tmp_path))
    assert min_max(layer) == oracle.min_max() == (1, 40)
    write_from_outside(kind, oracle.path())
    assert oracle.min_max() == (1, 500)
    assert min_max(layer) == (1, 500)


@pytest.mark.parametrize("kind", sorted(SQLITE_FILES))
def test_min_max_follow_a_transaction(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    oracle = Oracle(kind, str(tmp_path))
    assert min_max(layer) == (1, 40)
    t = OrvTransaction.create(oracle.path(), kind)
    assert t is not None and t.addLayer(layer)
    assert t.begin()[0]
    assert t.executeSql("UPDATE pts SET n = 600 WHERE n = 40") == (True, "")
    # The layer reads through the transaction: it sees its edit.
    assert min_max(layer) == (1, 600)
    assert t.rollback()[0]
    assert min_max(layer) == oracle.min_max() == (1, 40)
    assert t.begin()[0]
    assert layer.startEditing()
    assert layer.addFeature(point_feature(layer, 700))
    assert layer.commitChanges(), layer.commitErrors()
    assert min_max(layer) == (1, 700)
    # The layer's commit ends its transaction, committing it whole.
    assert min_max(layer) == oracle.min_max() == (1, 700)


@pytest.mark.parametrize("kind", EDITABLE)
def test_virtual_layer_follows_the_writes_of_its_source(tmp_path, kind):
    """A virtual layer reads its source again after the source's provider wrote."""
    from orvo._core import OrvMapLayerRegistry, OrvVectorLayer, OrvVirtualLayerDefinition
    source = make_layer(kind, str(tmp_path))
    OrvMapLayerRegistry.instance().addMapLayer(source)
    d = OrvVirtualLayerDefinition()
    d.addSource("pts", source.id())
    d.setQuery("SELECT * FROM pts")
    layer = OrvVectorLayer(d.toString(), "v", "virtual")
    assert layer.isValid()
    try:
        assert (layer.featureCount(), min_max(layer)) == (40, (1, 40))
        ok, _ = source.dataProvider().addFeatures([point_feature(source, 300)])
        assert ok
        assert (layer.featureCount(), min_max(layer)) == (41, (1, 300))
    finally:
        OrvMapLayerRegistry.instance().removeMapLayer(source.id())


def ogr_values(path, name="n"):
    from osgeo import ogr
    ds = ogr.Open(path)
    values = [f.GetField(name) for f in ds.GetLayer(0)]
    ds = None
    return values


def rewrite_dbf_numbers(path, name, change):
    """Rewrites the numeric column name of every record of a dBASE table in place."""
    import struct
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        header, record = struct.unpack("<HH", data[8:12])
        offset, at = 1, 32
        while data[at] != 0x0D:
            field = data[at:at + 32]
            width = field[16]
            if field[:11].rstrip(b"\0").decode() == name:
                break
            offset += width
            at += 32
        count = struct.unpack("<I", data[4:8])[0]
        for r in range(count):
            start = header + r * record + offset
            value = change(int(data[start:start + width]))
            data[start:start + width] = str(value).rjust(width).encode()
        f.seek(0)
        f.write(data)


@pytest.mark.parametrize("table", [".dbf", ".DBF"])
def test_values_follow_a_shapefile_table_changed_from_outside(tmp_path, table):
    """Another program rewrites only the shapefile's table (the .shp and its
    index keep their size and time): minimum, maximum and unique values are
    read anew, as osgeo.ogr reads them."""
    from osgeo import ogr
    from orvo._core import OrvVectorLayer
    from every_provider import _write_ogr
    path = str(tmp_path / "pts.shp")
    _write_ogr(path, "ESRI Shapefile")
    if table != ".dbf":
        os.rename(str(tmp_path / "pts.dbf"), str(tmp_path / ("pts" + table)))
    layer = OrvVectorLayer(path, "pts", "ogr")
    assert layer.isValid()
    pr = layer.dataProvider()
    n = pr.fields().indexFromName("n")
    assert min_max(layer) == (1, 40)
    assert sorted(pr.uniqueValues(n)) == list(range(1, 41))
    shp = os.stat(path)

    # The table alone, rewritten in place as another program would: same size, new values.
    rewrite_dbf_numbers(str(tmp_path / ("pts" + table)), "n", lambda v: v * 10 + 5)
    after = os.stat(path)
    assert (after.st_size, after.st_mtime_ns) == (shp.st_size, shp.st_mtime_ns)

    want = ogr_values(path)
    assert sorted(want) == [i * 10 + 5 for i in range(1, 41)]
    assert min_max(layer) == (min(want), max(want))
    assert sorted(pr.uniqueValues(n)) == sorted(want)
    assert sorted(f["n"] for f in layer.getFeatures()) == sorted(want)
