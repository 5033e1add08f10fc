"""A join follows its join layer: with or without the memory cache, what a
feature joins is what SQLite reads from the join layer's GeoPackage after
each change (a commit of a changed value, a commit of a new row, the file
changed by another program and the layer reloaded, a subset string). A join
layer that cannot be read to its end ends the joined layer's iteration with
its error, where its rows were taken for "no match"."""
import json
import os
import sqlite3
import sys

import pytest
from osgeo import ogr

from orvo._core import OrvFeature, OrvFeatureRequest, OrvMapLayerRegistry, OrvVectorJoinInfo, OrvVectorLayer

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "providers"))
from damaged_files import HOW, damage  # noqa: E402


def join_file(path, rows):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    table = ds.CreateLayer("j", geom_type=ogr.wkbNone)
    table.CreateField(ogr.FieldDefn("v", ogr.OFTInteger))
    table.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    table.StartTransaction()
    for key, label in rows:
        f = ogr.Feature(table.GetLayerDefn())
        f.SetField("v", key)
        f.SetField("label", label)
        table.CreateFeature(f)
    table.CommitTransaction()
    ds = None


def target_layer(keys):
    layer = OrvVectorLayer("None?field=k:integer", "t", "memory")
    features = []
    for k in keys:
        f = OrvFeature(layer.fields())
        f.setAttributes([k])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


@pytest.fixture
def registry():
    yield OrvMapLayerRegistry.instance()
    OrvMapLayerRegistry.instance().removeAllMapLayers()


def joined(registry, path, keys, cache):
    join = OrvVectorLayer(path + "|layername=j", "j", "ogr")
    assert join.isValid()
    registry.addMapLayer(join, False)
    target = target_layer(keys)
    info = OrvVectorJoinInfo()
    info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
    info.memoryCache = cache
    assert target.addJoin(info)
    return target, join


def labels(target):
    index = target.fields().indexFromName("j_label")
    return [f.attributes()[index] for f in target.getFeatures()]


def by_id(target):
    index = target.fields().indexFromName("j_label")
    return [next(iter(target.getFeatures(OrvFeatureRequest(fid)))).attributes()[index]
            for fid in sorted(f.id() for f in target.getFeatures())]


def sqlite_labels(path, keys, where="1"):
    with sqlite3.connect(path) as db:
        return [next(iter(db.execute("SELECT label FROM j WHERE v = ? AND (%s) ORDER BY fid LIMIT 1" % where, (k,))), [None])[0]
                for k in keys]


KEYS = [1, 2, 3]


@pytest.mark.parametrize("cache", [True, False], ids=["memory cache", "no cache"])
def test_a_join_follows_every_change_of_its_join_layer(registry, tmp_path, cache):
    path = str(tmp_path / "j.gpkg")
    join_file(path, [(1, "one"), (2, "two")])
    target, join = joined(registry, path, KEYS, cache)
    assert labels(target) == sqlite_labels(path, KEYS) == ["one", "two", None]

    assert join.startEditing()
    first = next(f.id() for f in join.getFeatures() if f["v"] == 1)
    assert join.changeAttributeValue(first, join.fields().indexFromName("label"), "changed")
    assert join.commitChanges(), join.commitErrors()
    assert labels(target) == by_id(target) == sqlite_labels(path, KEYS) == ["changed", "two", None]

    assert join.startEditing()
    f = OrvFeature(join.fields())
    f.setAttributes([{"v": 3, "label": "added"}.get(field.name()) for field in join.fields()])
    assert join.addFeature(f)
    assert join.commitChanges(), join.commitErrors()
    assert labels(target) == by_id(target) == sqlite_labels(path, KEYS) == ["changed", "two", "added"]

    # Another program writes the file; the join layer is reloaded.
    with sqlite3.connect(path) as db:
        db.execute("UPDATE j SET label = 'elsewhere' WHERE v = 2")
    join.reload()
    assert labels(target) == by_id(target) == sqlite_labels(path, KEYS) == ["changed", "elsewhere", "added"]

    assert join.setSubsetString('"v" <> 1')
    assert labels(target) == by_id(target) == sqlite_labels(path, KEYS, "v <> 1") == [None, "elsewhere", "added"]


@pytest.mark.parametrize("how", HOW)
@pytest.mark.parametrize("cache", [True, False], ids=["memory cache", "no cache"])
def test_a_join_layer_that_cannot_be_read_fails_the_iteration(registry, tmp_path, cache, how):
    path = str(tmp_path / "j.gpkg")
    join_file(path, [(i, "%04d %s" % (i, "x" * 300)) for i in range(2000)])
    keys = list(range(0, 2000, 50))
    target, join = joined(registry, path, keys, cache)
    labels(target)
    damage(path, "j", how)
    # Read again (a cache the next time it is used).
    join.reload()
    with pytest.raises(OSError):
        labels(target)
    it = target.getFeatures()
    f = OrvFeature()
    while it.nextFeature(f):
        pass
    assert it.readError()


JOIN_RACE = """
    import json, sys, threading
    sys.path.insert(0, %(here)r)
    from PyQt5.QtCore import QCoreApplication
    from orvo._core import OrvMapLayerRegistry, OrvVectorJoinInfo, OrvVectorLayer
    from test_joins_follow_their_layer import join_file, target_layer
    app = QCoreApplication([])
    path = %(path)r
    join_file(path, [(k, "l%%d" %% k) for k in range(200)])
    join = OrvVectorLayer(path + "|layername=j", "j", "ogr")
    OrvMapLayerRegistry.instance().addMapLayer(join, False)
    target = target_layer(list(range(200)))
    info = OrvVectorJoinInfo()
    info.targetFieldName, info.joinLayerId, info.joinFieldName = "k", join.id(), "v"
    info.memoryCache = %(cache)r
    assert target.addJoin(info)
    index = target.fields().indexFromName("j_label")
    stop, failures = threading.Event(), []

    def read():
        try:
            while not stop.is_set():
                for f in target.getFeatures():
                    value = f.attributes()[index]
                    if value is not None and value != "l%%d" %% f["k"]:
                        failures.append(value)
                target.featureCount()
                target.uniqueValues(index)
        except Exception as e:
            failures.append(repr(e))

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for i in range(200):
        join.setSubsetString('"v" < 100' if i %% 2 == 0 else "")
        target.setSubsetString('"k" > 10' if i %% 3 == 0 else "")
    stop.set()
    for t in threads:
        t.join()
    join.setSubsetString('"v" < 100')
    print(json.dumps({"failures": failures[:3], "labels": sum(1 for f in target.getFeatures() if f.attributes()[index])}))
"""


@pytest.mark.parametrize("cache", [True, False], ids=["memory cache", "no cache"])
def test_a_joined_layer_read_on_threads_while_both_layers_change(run_py, tmp_path, cache):
    # In child interpreters, since the race crashed: several at once, with
    # freed memory overwritten.
    import concurrent.futures
    here = os.path.dirname(os.path.abspath(__file__))

    def child(i):
        code = JOIN_RACE % {"here": here, "path": str(tmp_path / ("j%d.gpkg" % i)), "cache": cache}
        return run_py(code, env={"MALLOC_PERTURB_": str(101 + i)}, raw=True, timeout=600)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        runs = list(pool.map(child, range(8)))
    assert ["exit %d: %s" % (p.returncode, p.stderr[-300:]) for p in runs if p.returncode != 0] == []
    for p in runs:
        assert json.loads(p.stdout.strip().splitlines()[-1]) == {"failures": [], "labels": 100}
