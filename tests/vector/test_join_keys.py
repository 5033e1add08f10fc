"""One rule joins a feature's key with a row of the join layer however the
feature is asked for: a whole read, a feature by id, a few ids, with the
memory cache or without, and the map server's joined fields. The rule is
SQLite's comparison of a column with a value (the join field's type
decides), so each answer is the one sqlite3 gives for the GeoPackage join
table; a memory join layer of the same rows answers the same."""
import json
import os
import sqlite3

import pytest
from osgeo import ogr
from PyQt5.QtCore import QFileInfo

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvMapLayerRegistry, OrvProject, OrvVectorJoinInfo,
                        OrvVectorLayer)

# Keys of the target's field and values of the join layer's field, by type:
# numbers, text holding numbers (padded, with a fraction, with a leading
# zero), text of another case, empty text, NULL.
KEYS = {
    "integer": [3, 4, 5, 0, 9007199254740993, 7, None],
    "real": [3.0, 4.5, 5.0, 0.1 + 0.2, 0.3, 1e20, -0.0, None],
    "text": ["3", "03", "4", "4 ", " 4", "5", "5.0", "x", "X", "", "abc", None, "1e20", "0.3"],
}
JOINED = {
    "integer": [3, 5, 4, 0, 9007199254740992, None, 3],
    "real": [3.0, 5.0, 4.5, 0.3, 0.30000000000000004, 1e20, None, 0.0],
    "text": ["03", "4 ", "5.0", "3", "X", "x", "abc", "", "0.3", "1.0e+20", None, "5", "03"],
}
OGR_TYPES = {"integer": ogr.OFTInteger64, "real": ogr.OFTReal, "text": ogr.OFTString}
MEMORY_TYPES = {"integer": "integer64", "real": "double", "text": "string"}
PAIRS = [(k, j) for k in sorted(KEYS) for j in sorted(JOINED)]


def write_tables(path, key_kind, join_kind):
    """A GeoPackage of the target table t (key k, a point each) and the join table j (v, label)."""
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    target = ds.CreateLayer("t", geom_type=ogr.wkbPoint)
    target.CreateField(ogr.FieldDefn("k", OGR_TYPES[key_kind]))
    for i, key in enumerate(KEYS[key_kind]):
        f = ogr.Feature(target.GetLayerDefn())
        if key is not None:
            f.SetField("k", key)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d 0)" % i))
        target.CreateFeature(f)
    join = ds.CreateLayer("j", geom_type=ogr.wkbNone)
    join.CreateField(ogr.FieldDefn("v", OGR_TYPES[join_kind]))
    join.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    for i, value in enumerate(JOINED[join_kind]):
        f = ogr.Feature(join.GetLayerDefn())
        if value is not None:
            f.SetField("v", value)
        f.SetField("label", "j%d" % i)
        join.CreateFeature(f)
    ds = None


def sqlite_answers(path, key_kind):
    """Per target row: the label of the first join row sqlite3 gives for its key."""
    with sqlite3.connect(path) as db:
        return [None if key is None else next(iter(db.execute("SELECT label FROM j WHERE v = ? ORDER BY fid LIMIT 1", (key,))),
                                              [None])[0]
                for key in KEYS[key_kind]]


def memory_copy(join, kind):
    layer = OrvVectorLayer("None?field=v:%s&field=label:string" % MEMORY_TYPES[kind], "j", "memory")
    features = []
    for g in join.getFeatures():
        f = OrvFeature(layer.fields())
        f.setAttributes([g["v"], g["label"]])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def joined(target, join, cache):
    info = OrvVectorJoinInfo()
    info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
    info.memoryCache = cache
    assert target.addJoin(info)
    return target.fields().indexFromName("j_label")


def by_path(target, label, path):
    """The joined label of each target feature (in id order), read as path reads it."""
    ids = sorted(f.id() for f in target.getFeatures())
    if path == "whole read":
        rows = {f.id(): f.attributes()[label] for f in target.getFeatures()}
    elif path == "by id":
        rows = {fid: next(iter(target.getFeatures(OrvFeatureRequest(fid)))).attributes()[label] for fid in ids}
    else:
        rows = {}
        for start in range(0, len(ids), 3):
            for f in target.getFeatures(OrvFeatureRequest().setFilterFids(ids[start:start + 3])):
                rows[f.id()] = f.attributes()[label]
    return [rows[fid] for fid in ids]


@pytest.fixture
def registry():
    added = []
    yield added
    OrvMapLayerRegistry.instance().removeMapLayers([layer.id() for layer in added])


@pytest.mark.parametrize("key_kind, join_kind", PAIRS)
@pytest.mark.parametrize("provider", ["ogr", "memory"])
@pytest.mark.parametrize("cache", [True, False], ids=["cached", "uncached"])
def test_every_path_joins_the_row_sqlite_gives(registry, tmp_path, key_kind, join_kind, provider, cache):
    path = str(tmp_path / "keys.gpkg")
    write_tables(path, key_kind, join_kind)
    want = sqlite_answers(path, key_kind)
    join = OrvVectorLayer(path + "|layername=j", "j", "ogr")
    assert join.isValid()
    if provider == "memory":
        join = memory_copy(join, join_kind)
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    registry.append(join)
    target = OrvVectorLayer(path + "|layername=t", "t", "ogr")
    label = joined(target, join, cache)
    for how in ("whole read", "by id", "few ids"):
        assert by_path(target, label, how) == want, how


@pytest.mark.parametrize("key_kind, join_kind", PAIRS)
def test_the_servers_joined_fields_follow_the_rule(tmp_path, key_kind, join_kind):
    from orvo import _server

    path = str(tmp_path / "keys.gpkg")
    write_tables(path, key_kind, join_kind)
    want = sqlite_answers(path, key_kind)
    project = OrvProject.instance()
    project.clear()
    registry = OrvMapLayerRegistry.instance()
    layers = {}
    for cache in (True, False):
        target = OrvVectorLayer(path + "|layername=t", "t%d" % cache, "ogr")
        join = OrvVectorLayer(path + "|layername=j", "j%d" % cache, "ogr")
        registry.addMapLayers([target, join], False)
        info = OrvVectorJoinInfo()
        info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
        info.memoryCache = cache
        assert target.addJoin(info)
        layers[cache] = target.name()
    try:
        project.writeEntry("Server", "/WFS/Layers", [layer.id() for layer in registry.mapLayers().values() if layer.name().startswith("t")])
        project_path = str(tmp_path / "keys.orvp")
        assert project.write(QFileInfo(project_path)), project.error()
    finally:
        registry.removeAllMapLayers()
        project.clear()
    server = _server.OrvServer()
    server.init()
    server.serverInterface().setConfigFilePath(project_path)
    for cache, name in layers.items():
        body = server.handleRequest("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=%s&OUTPUTFORMAT=application/json" % name)[1]
        features = sorted(json.loads(body)["features"], key=lambda f: f["geometry"]["coordinates"][0])
        assert [f["properties"]["j%d_label" % cache] for f in features] == want, cache
