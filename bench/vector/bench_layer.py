"""The vector layer on the ogr provider against osgeo.ogr (and fiona) on one
generated GeoPackage of points: reading the features that pass an
expression filter, selecting by the same expression, and changing 100,000
attribute values in the edit buffer, then committing them. Prints the
times and the ratios (ours / theirs; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/vector/bench_layer.py [count]
"""
import os
import random
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import fiona  # noqa: E402
from osgeo import ogr, osr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvFeatureRequest, OrvVectorLayer  # noqa: E402

FILTER = "\"pop\" > 1000 AND \"name\" LIKE 'A%'"
OGR_FILTER = "pop > 1000 AND name LIKE 'A%'"
EDITS = 100_000


def make_gpkg(path, count):
    rng = random.Random(5)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("places", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("pop", ogr.OFTInteger))
    defn = layer.GetLayerDefn()
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    ds.StartTransaction()
    for i in range(count):
        f = ogr.Feature(defn)
        f.SetField(0, rng.choice(letters) + "place%d" % i)
        f.SetField(1, rng.randrange(5000))
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(rng.uniform(-180, 180), rng.uniform(-90, 90))
        f.SetGeometry(g)
        layer.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ogr_filtered(layer):
    layer.SetAttributeFilter(OGR_FILTER)
    layer.ResetReading()
    n = 0
    for f in layer:
        f.GetFID()
        (f.GetField(0), f.GetField(1))
        f.GetGeometryRef()
        n += 1
    return n


def fiona_filtered(src):
    n = 0
    for f in src:
        p = f.properties
        if p["pop"] is not None and p["pop"] > 1000 and p["name"] is not None and p["name"].startswith("A"):
            f.id
            f.geometry
            n += 1
    return n


def ours_filtered(layer):
    n = 0
    for f in layer.getFeatures(OrvFeatureRequest().setFilterExpression(FILTER)):
        f.id()
        f.attributes()
        f.geometry()
        n += 1
    return n


def ours_select(layer):
    layer.selectByExpression(FILTER)
    return layer.selectedFeatureCount()


def ogr_select(layer):
    layer.SetAttributeFilter(OGR_FILTER)
    layer.ResetReading()
    return len({f.GetFID() for f in layer})


def ogr_edits(path, fids):
    ds = ogr.Open(path, 1)
    layer = ds.GetLayer(0)
    ds.StartTransaction()
    for i, fid in enumerate(fids):
        f = layer.GetFeature(fid)
        f.SetField(1, i)
        layer.SetFeature(f)
    ds.CommitTransaction()
    ds = None
    return len(fids)


def ours_edits(path, fids):
    layer = OrvVectorLayer(path + "|layername=places", "places", "ogr")
    assert layer.startEditing()
    for i, fid in enumerate(fids):
        layer.changeAttributeValue(fid, 1, i)
    assert layer.commitChanges(), layer.commitErrors()
    return len(fids)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-vector-")
    try:
        path = os.path.join(tmp, "places.gpkg")
        make_gpkg(path, count)
        layer = OrvVectorLayer(path + "|layername=places", "places", "ogr")
        assert layer.isValid()
        print(f"{count} points")
        # The peers' datasets stay open as our layer does.
        ds = ogr.Open(path)
        ogr_layer = ds.GetLayer(0)
        fiona_src = fiona.open(path)
        filtered = compare(lambda: ours_filtered(layer), lambda: ogr_filtered(ogr_layer), pairs=3)
        filtered_fiona = compare(lambda: ours_filtered(layer), lambda: fiona_filtered(fiona_src), pairs=3)
        assert filtered.ours_result == filtered.peer_result == filtered_fiona.peer_result
        selected = compare(lambda: ours_select(layer), lambda: ogr_select(ogr_layer), pairs=3)
        assert selected.ours_result == selected.peer_result
        fids = random.Random(9).sample(range(1, count + 1), min(EDITS, count))
        copy_ours, copy_ogr = os.path.join(tmp, "ours.gpkg"), os.path.join(tmp, "ogr.gpkg")
        shutil.copy(path, copy_ours)
        shutil.copy(path, copy_ogr)
        edits = compare(lambda: ours_edits(copy_ours, fids), lambda: ogr_edits(copy_ogr, fids), pairs=3, warm=False)
        print(f"{count} points, {filtered.ours_result} match the filter, {len(fids)} edited")
        print(f"getFeatures with an expression filter / osgeo.ogr loop with SetAttributeFilter: {filtered}")
        print(f"getFeatures with an expression filter / fiona records filtered in Python: {filtered_fiona}")
        print(f"selectByExpression / osgeo.ogr fids with SetAttributeFilter: {selected}")
        print(f"attribute edits in the buffer, then commit / osgeo.ogr, the same rows in one transaction: {edits}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
