"""Iterators keep the data sets they opened for the next request over the
same file; a change to the file by anyone else must still be read, and
filters of one request must not leak into the next."""
import os
import shutil
from concurrent.futures import ThreadPoolExecutor

import pytest
from osgeo import ogr

from ogr_helpers import make_places, open_provider
from orvo._core import OrvFeatureRequest, OrvRectangle


def names(provider, request=None):
    return sorted(f["name"] for f in provider.getFeatures(request or OrvFeatureRequest()))


def add_with_ogr(path, name):
    ds = ogr.Open(path, 1)
    layer = ds.GetLayer(0)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField("name", name)
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 1)"))
    layer.CreateFeature(f)
    ds = None


def rename_with_ogr(path, old, new):
    ds = ogr.Open(path, 1)
    layer = ds.GetLayer(0)
    for f in layer:
        if f.GetField("name") == old:
            f.SetField("name", new)
            layer.SetFeature(f)
    ds = None


def replace_file(path, name):
    # A new file moved over the old one, as writers that write aside do.
    other = os.path.join(os.path.dirname(path), "other")
    os.mkdir(other)
    fresh = make_places(__import__("pathlib").Path(other), "GPKG", rows=[(name, 1, 1.0, "POINT (2 2)")])
    os.replace(fresh, path)
    shutil.rmtree(other)


@pytest.mark.parametrize("driver, change, expected", [
    ("GPKG", lambda p: add_with_ogr(p, "added"), "added"),
    ("GPKG", lambda p: rename_with_ogr(p, "Lisboa", "renamed"), "renamed"),
    ("GPKG", lambda p: replace_file(p, "replaced"), "replaced"),
    ("ESRI Shapefile", lambda p: add_with_ogr(p, "added"), "added"),
    ("ESRI Shapefile", lambda p: rename_with_ogr(p, "Lisboa", "renamed"), "renamed"),
    ("GeoJSON", lambda p: rename_with_ogr(p, "Lisboa", "renamed"), "renamed"),
])
def test_changes_by_another_writer_are_read(tmp_path, driver, change, expected):
    path = make_places(tmp_path, driver)
    p = open_provider(path)
    before = names(p)
    assert expected not in before
    change(path)
    assert expected in names(p)


def test_filters_of_a_request_do_not_reach_the_next(tmp_path):
    path = make_places(tmp_path)
    p = open_provider(path)
    everything = names(p)
    assert names(p, OrvFeatureRequest(OrvRectangle(-10, 38, -9, 39))) == ["Lisboa"]
    assert names(p, OrvFeatureRequest().setFilterExpression("\"pop\" > 1000000")) == ["北京"]
    subset = OrvFeatureRequest().setFlags(OrvFeatureRequest.NoGeometry).setSubsetOfAttributes([1])
    assert all(f["name"] is None for f in p.getFeatures(subset))
    assert names(p) == everything
    assert all(f.geometry() is not None for f in p.getFeatures())


def test_iterators_side_by_side_each_read_everything(tmp_path):
    path = make_places(tmp_path)
    p = open_provider(path)
    its = [p.getFeatures() for _ in range(12)]
    counts = [sum(1 for _ in it) for it in its]
    assert counts == [4] * 12
    assert len(names(p)) == 4


def test_layers_of_one_file_read_at_once_on_threads(tmp_path):
    # Each reader takes a data set kept for its own layer where there is
    # one; any kept data set of the file must read any of its layers.
    path = str(tmp_path / "tables.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    for t in range(3):
        layer = ds.CreateLayer("t%d" % t, None, ogr.wkbPoint)
        layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        for i in range(200 * (t + 1)):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField("name", "t%d-%d" % (t, i))
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, t)))
            layer.CreateFeature(f)
    ds = None
    providers = [open_provider("%s|layername=t%d" % (path, t)) for t in range(3)]
    expected = [sorted("t%d-%d" % (t, i) for i in range(200 * (t + 1))) for t in range(3)]
    with ThreadPoolExecutor(3) as pool:
        for order in ([0, 1, 2], [2, 0, 1], [1, 1, 2], [0, 2, 2]):
            assert list(pool.map(lambda t: (t, names(providers[t])), order)) == [(t, expected[t]) for t in order]
