"""Reading a CSV of points (id, name, x, y, value) with the delimited text
provider against OGR's CSV driver and Python's csv module (with the same
type conversions), every feature with its attributes and geometry; then a
rectangle request hitting about 1% of the points, the first one building
the spatial index. Prints the times and the ratios (ours / peer; below 1
is faster), and the memory the provider keeps per record.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_delimitedtext.py [count]
"""
import csv
import os
import random
import resource
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))

from osgeo import gdal, ogr  # noqa: E402
from PyQt5.QtCore import QUrl  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare, median_time  # noqa: E402

from orvo._core import OrvFeature, OrvFeatureRequest, OrvProviderRegistry, OrvRectangle  # noqa: E402


def timed(label, fn, repeat=3):
    t, result = median_time(fn, repeat)
    print(f"{label:<48} {t:8.3f} s")
    return t, result


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    folder = tempfile.mkdtemp(prefix="orvo-bench-csv-")
    path = os.path.join(folder, "points.csv")
    rng = random.Random(1)
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["id", "name", "x", "y", "value"])
        for i in range(count):
            w.writerow([i, "place %d, \"quoted\"" % i if i % 10 == 0 else "place %d" % i,
                        rng.uniform(0, 1000), rng.uniform(0, 1000), rng.random()])
    print(f"{count} records, {os.path.getsize(path) / 1e6:.0f} MB")

    uri = QUrl.fromLocalFile(path).toString() + "?type=csv&xField=x&yField=y&crs=EPSG:4326"
    before = rss_kib()
    t_open, provider = timed("provider: open (one scan: types, count, extent)",
                             lambda: OrvProviderRegistry.instance().provider("delimitedtext", uri), repeat=1)
    kept = (rss_kib() - before) * 1024 / count

    def ours():
        n = 0
        f = OrvFeature()
        it = provider.getFeatures(OrvFeatureRequest())
        while it.nextFeature(f):
            f.id(), f.attributes(), f.geometry()
            n += 1
        return n

    # OGR's dataset stays open as our provider does.
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, open_options=["X_POSSIBLE_NAMES=x", "Y_POSSIBLE_NAMES=y", "AUTODETECT_TYPE=YES"])
    ogr_layer = ds.GetLayer(0)

    def with_ogr():
        layer = ogr_layer
        layer.SetSpatialFilter(None)
        layer.ResetReading()
        n = 0
        for f in layer:
            f.GetFID(), [f.GetField(i) for i in range(f.GetFieldCount())], f.GetGeometryRef()
            n += 1
        return n

    def with_csv():
        n = 0
        with open(path, newline="") as f:
            r = csv.reader(f)
            next(r)
            for row in r:
                int(row[0]), row[1], float(row[2]), float(row[3]), float(row[4])
                n += 1
        return n

    every_ogr = compare(ours, with_ogr, pairs=3)
    every_csv = compare(ours, with_csv, pairs=3)
    assert every_ogr.ours_result == every_ogr.peer_result == every_csv.peer_result == count

    rect = OrvRectangle(450, 450, 550, 550)
    t_first, _ = timed("provider: first rectangle (builds the index)",
                       lambda: sum(1 for _ in provider.getFeatures(OrvFeatureRequest(rect))), repeat=1)

    def ogr_rect():
        ogr_layer.SetSpatialFilterRect(450, 450, 550, 550)
        ogr_layer.ResetReading()
        return sum(1 for _ in ogr_layer)

    rect_pairs = compare(lambda: sum(1 for _ in provider.getFeatures(OrvFeatureRequest(rect))), ogr_rect)
    hits = rect_pairs.ours_result
    assert hits == rect_pairs.peer_result, (hits, rect_pairs.peer_result)

    print()
    print(f"every feature, ours / osgeo.ogr:  {every_ogr}")
    print(f"every feature, ours / csv module: {every_csv}")
    print(f"rectangle ({hits} hits), ours / osgeo.ogr: {rect_pairs}")
    print(f"memory kept by the open provider: {kept:.0f} bytes per record")


if __name__ == "__main__":
    main()
