"""Aggregates over 1,000,000 features of a GeoPackage: the layer's aggregate
(reading the values included) against osgeo.ogr reading the same values
into numpy / the statistics module and computing there. Prints the times
and the ratios (ours / theirs; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_aggregates.py [count]
"""
import os
import shutil
import statistics
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy as np  # noqa: E402
from osgeo import ogr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvAggregateCalculator as Agg, OrvVectorLayer  # noqa: E402

ogr.UseExceptions()


def make(path, count):
    rng = np.random.default_rng(1)
    values = rng.normal(100.0, 15.0, count).round(2)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr = ds.CreateLayer("v", geom_type=ogr.wkbNone)
    lyr.CreateField(ogr.FieldDefn("value", ogr.OFTReal))
    defn = lyr.GetLayerDefn()
    lyr.StartTransaction()
    for v in values:
        f = ogr.Feature(defn)
        f.SetField(0, float(v))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def read_ogr(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    out = np.fromiter((f.GetFieldAsDouble(0) for f in lyr), dtype=float)
    ds = None
    return out


PEERS = {
    "mean": lambda v: float(np.mean(v)),
    "median": lambda v: float(np.median(v)),
    "stdev": lambda v: statistics.stdev(v.tolist()),
    "count distinct": lambda v: int(np.unique(v).size),
}
OURS = {"mean": Agg.Mean, "median": Agg.Median, "stdev": Agg.StDevSample, "count distinct": Agg.CountDistinct}


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-agg-")
    try:
        path = os.path.join(tmp, "values.gpkg")
        make(path, count)
        print("aggregates over %d features (reading included), ours / ogr+numpy or statistics" % count)
        for name in PEERS:
            def ours():
                layer = OrvVectorLayer(path + "|layername=v", "v", "ogr")
                value, ok = layer.aggregate(OURS[name], "value")
                assert ok
                return value

            def theirs():
                return PEERS[name](read_ogr(path))

            result = compare(ours, theirs, pairs=3)
            v_ours, v_theirs = result.ours_result, result.peer_result
            assert abs(v_ours - v_theirs) <= 1e-9 * max(1.0, abs(v_theirs)), (name, v_ours, v_theirs)
            print("%-15s %s" % (name, result))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
