"""A join without the memory cache gives each feature the row that the join
layer's first feature filtered by "<join field> = <key>" gives (the answer
of a request per feature), over keys and join values of every kind: numbers,
text holding numbers, text of another case, doubles, dates, NULLs and
values the join layer holds twice. A change of the join layer is read by
the next iterator. With the memory cache a key the join layer holds twice
joins its first row too."""
import sqlite3

import pytest
from PyQt5.QtCore import QDate

from orvo._core import (OrvExpression, OrvFeature, OrvFeatureRequest, OrvMapLayerRegistry, OrvVectorJoinInfo,
                        OrvVectorLayer)


def memory(uri, name, values):
    layer = OrvVectorLayer("None?" + uri, name, "memory")
    features = []
    for i, v in enumerate(values):
        f = OrvFeature(layer.fields())
        f.setAttributes([v, "%s%d" % (name, i)])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


KEYS = {
    "integer": [1, 2, 3, 5, 7, 9007199254740993, None, 0, -0],
    "string": ["5", "05", " 5", "5.0", "x", "X", "", "abc", None, "1", "2020-01-01", "9007199254740992"],
    "double": [5.0, 0.1 + 0.2, 0.3, 1.5, None, 2.0, -0.0, 1e20],
    "date": [QDate(2020, 1, 1), QDate(2021, 5, 6), None],
}
JOINED = {
    "integer": [5, 1, 1, 2, None, 9007199254740992, 0, 3],
    "string": ["x", "5", "05", "ABC", "abc", None, "0.3", "2020-01-01", "1e20", "1.5", "2"],
    "double": [0.3, 5.0, 1.5, 2.0, None, 1e20, 0.30000000000000004],
    "date": [QDate(2020, 1, 1), None],
}
TYPES = {"integer": "integer64", "string": "string", "double": "double", "date": "date"}


def expected(target, join, key_field, join_field):
    """Per target feature: the joined label of the first join feature the filter gives."""
    out = []
    for f in target.getFeatures():
        key = f[key_field]
        label = None
        if key is not None:
            request = OrvFeatureRequest().setFilterExpression(
                "%s = %s" % (OrvExpression.quotedColumnRef(join_field), OrvExpression.quotedValue(key))).setLimit(1)
            request.setFlags(OrvFeatureRequest.NoGeometry)
            for jf in join.getFeatures(request):
                label = jf["label"]
        out.append(label)
    return out


@pytest.fixture
def registry():
    added = []
    yield added
    OrvMapLayerRegistry.instance().removeMapLayers([layer.id() for layer in added])


@pytest.mark.parametrize("key_kind", sorted(KEYS))
@pytest.mark.parametrize("join_kind", sorted(JOINED))
def test_joined_rows_are_those_of_the_filter(registry, key_kind, join_kind):
    target = memory("field=k:%s&field=name:string" % TYPES[key_kind], "t", KEYS[key_kind])
    join = memory("field=v:%s&field=label:string" % TYPES[join_kind], "j", JOINED[join_kind])
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    registry.append(join)
    want = expected(target, join, "k", "v")
    info = OrvVectorJoinInfo()
    info.targetFieldName = "k"
    info.joinLayerId = join.id()
    info.joinFieldName = "v"
    info.memoryCache = False
    assert target.addJoin(info)
    label = target.fields().indexFromName("j_label")
    assert [f.attributes()[label] for f in target.getFeatures()] == want
    # One feature alone gets the same.
    for fid, w in zip(sorted(f.id() for f in target.getFeatures()), want):
        assert next(iter(target.getFeatures(OrvFeatureRequest(fid)))).attributes()[label] == w


def test_a_changed_join_layer_is_read_by_the_next_iterator(registry):
    target = memory("field=k:integer&field=name:string", "t", [1, 2, 3])
    join = memory("field=v:integer&field=label:string", "j", [1, 2])
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    registry.append(join)
    info = OrvVectorJoinInfo()
    info.targetFieldName = "k"
    info.joinLayerId = join.id()
    info.joinFieldName = "v"
    assert target.addJoin(info)
    label = target.fields().indexFromName("j_label")
    assert [f.attributes()[label] for f in target.getFeatures()] == ["j0", "j1", None]
    assert join.startEditing()
    f = OrvFeature(join.fields())
    f.setAttributes([3, "added"])
    assert join.addFeature(f)
    assert join.changeAttributeValue(next(g.id() for g in join.getFeatures() if g["v"] == 1), 1, "changed")
    assert [f.attributes()[label] for f in target.getFeatures()] == ["changed", "j1", "added"]
    assert join.commitChanges()
    assert [f.attributes()[label] for f in target.getFeatures()] == ["changed", "j1", "added"]


# Join rows (key, label) in the order of their ids: each key's first row
# comes before, between and after the rows of others.
TWICE = {
    "integer": [(2, "a"), (1, "b"), (2, "c"), (3, "d"), (1, "e"), (2, "f"), (3, "g")],
    "string": [("y", "a"), ("x", "b"), ("y", "c"), ("X", "d"), ("x", "e"), ("X", "f"), ("y", "g")],
}
TARGETS = {"integer": [1, 2, 3, 4, None], "string": ["x", "y", "X", "z", None]}


@pytest.mark.parametrize("cache", [True, False], ids=["memory cache", "no cache"])
@pytest.mark.parametrize("kind", sorted(TWICE))
def test_a_key_held_twice_joins_its_first_row(registry, tmp_path, cache, kind):
    """Cached or not, a feature joins the row of the lowest id of its key, as
    SQLite's first row of the key in the GeoPackage's table."""
    from osgeo import ogr

    path = str(tmp_path / "join.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    table = ds.CreateLayer("j", geom_type=ogr.wkbNone)
    table.CreateField(ogr.FieldDefn("v", ogr.OFTInteger if kind == "integer" else ogr.OFTString))
    table.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    for key, label in TWICE[kind]:
        f = ogr.Feature(table.GetLayerDefn())
        f.SetField("v", key)
        f.SetField("label", label)
        table.CreateFeature(f)
    ds = None
    with sqlite3.connect(path) as db:
        want = [None if key is None else next(iter(db.execute("SELECT label FROM j WHERE v = ? ORDER BY fid LIMIT 1", (key,))), [None])[0]
                for key in TARGETS[kind]]
    join = OrvVectorLayer(path + "|layername=j", "j", "ogr")
    assert join.isValid()
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    registry.append(join)
    target = memory("field=k:%s&field=name:string" % kind, "t", TARGETS[kind])
    info = OrvVectorJoinInfo()
    info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
    info.memoryCache = cache
    assert target.addJoin(info)
    label = target.fields().indexFromName("j_label")
    assert [f.attributes()[label] for f in target.getFeatures()] == want
