"""Joins of dates, a change of the join layer read by the next iterator, and
a key the join layer holds twice joining its first row, with the memory
cache or without. (Keys of numbers and text: test_join_keys.py.)"""
import sqlite3

import pytest
from PyQt5.QtCore import QDate

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvMapLayerRegistry, OrvVectorJoinInfo,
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


@pytest.fixture
def registry():
    added = []
    yield added
    OrvMapLayerRegistry.instance().removeMapLayers([layer.id() for layer in added])


@pytest.mark.parametrize("cache", [True, False], ids=["memory cache", "no cache"])
@pytest.mark.parametrize("kind, keys, want", [
    ("date", [QDate(2020, 1, 1), QDate(2021, 5, 6), None], ["j0", None, None]),
    # Text read as a date where it is one.
    ("string", ["2020-01-01", "2020-1-1", "x", "", None], ["j0", None, None, None, None]),
])
def test_keys_of_a_date_field_join_as_dates(registry, cache, kind, keys, want):
    """Where the provider does not compare the type, the join layer is read
    whole, and every path answers the same."""
    target = memory("field=k:%s&field=name:string" % kind, "t", keys)
    join = memory("field=v:date&field=label:string", "j", [QDate(2020, 1, 1), None, QDate(2020, 1, 1)])
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    registry.append(join)
    info = OrvVectorJoinInfo()
    info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
    info.memoryCache = cache
    assert target.addJoin(info)
    label = target.fields().indexFromName("j_label")
    assert [f.attributes()[label] for f in target.getFeatures()] == want
    ids = sorted(f.id() for f in target.getFeatures())
    assert [next(iter(target.getFeatures(OrvFeatureRequest(fid)))).attributes()[label] for fid in ids] == want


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
