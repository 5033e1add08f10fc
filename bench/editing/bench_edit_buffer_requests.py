"""Requests for one feature by id while the edit buffer holds n added
features, against osgeo.ogr's GetFeature on a layer of its Memory driver
holding the same n features. n/32 requests (2,000 at the largest size) at
three sizes 4x apart; every answer is checked equal to the peer's. Prints
the pair ratios and the growth exponents of each side over n.

    PYTHONPATH=build/python /usr/bin/python3 bench/editing/bench_edit_buffer_requests.py [smallest]
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare, growth_line  # noqa: E402

from osgeo import ogr  # noqa: E402

from orvo._core import OrvFeature, OrvFeatureRequest, OrvGeometry, OrvPoint, OrvVectorLayer  # noqa: E402


def run(n, requests):
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=k:integer&field=name:string(20)", "pts", "memory")
    assert layer.startEditing()
    features = []
    for i in range(n):
        f = OrvFeature(layer.fields())
        f.setAttributes([i, "p%d" % i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(i % 1000, i // 1000)))
        features.append(f)
    assert layer.addFeatures(features)
    ids = {f["k"]: f.id() for f in layer.getFeatures()}
    assert len(ids) == n and all(fid < 0 for fid in ids.values())

    ds = ogr.GetDriverByName("Memory").CreateDataSource("")
    peer_layer = ds.CreateLayer("pts", None, ogr.wkbPoint)
    peer_layer.CreateField(ogr.FieldDefn("k", ogr.OFTInteger))
    peer_layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for i in range(n):
        f = ogr.Feature(peer_layer.GetLayerDefn())
        f.SetFID(i)
        f.SetField(0, i)
        f.SetField(1, "p%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i % 1000, i // 1000)))
        peer_layer.CreateFeature(f)

    rng = random.Random(n)
    wanted = [rng.randrange(n) for _ in range(requests)]

    def ours():
        out = []
        for k in wanted:
            f = OrvFeature()
            assert layer.getFeatures(OrvFeatureRequest(ids[k])).nextFeature(f)
            out.append((f["k"], f["name"], f.geometry().asPoint().x()))
        return out

    def peer():
        out = []
        for k in wanted:
            f = peer_layer.GetFeature(k)
            out.append((f.GetField(0), f.GetField(1), f.GetGeometryRef().GetX()))
        return out

    pairs = compare(ours, peer, pairs=3)
    assert pairs.ours_result == pairs.peer_result
    print("%6d added features, %d requests by id: %s" % (n, requests, pairs))
    layer.rollBack()
    return pairs


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    sizes = [smallest, smallest * 4, smallest * 16]
    results = [run(n, n // 32) for n in sizes]
    print(growth_line("requests by id while editing:", sizes, results))


if __name__ == "__main__":
    main()
