"""The ogr provider and the vector file writer against osgeo.ogr (and fiona)
on one generated GeoPackage of points with three attributes: iterating
every feature (id, attributes, geometry), a rectangle request hitting 1% of
the features, and writing every feature to a new GeoPackage in one
transaction. Prints the times and the ratios (ours / theirs; below 1 is
faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_ogr.py [count]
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
from PyQt5.QtCore import QVariant  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare, ogr_iterate, ours_iterate  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvField, OrvFields, OrvGeometry,  # noqa: E402
                        OrvPoint, OrvProviderRegistry, OrvVectorFileWriter, OrvWKBTypes)

SIDE = 1000.0


def make_rows(count):
    rng = random.Random(7)
    return [(rng.uniform(0, SIDE), rng.uniform(0, SIDE), "p%d" % i, rng.random() * 100, rng.randrange(1000))
            for i in range(count)]


def ogr_write(path, rows):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    layer = ds.CreateLayer("points", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("value", ogr.OFTReal))
    layer.CreateField(ogr.FieldDefn("count", ogr.OFTInteger))
    defn = layer.GetLayerDefn()
    ds.StartTransaction()
    for x, y, name, value, count in rows:
        f = ogr.Feature(defn)
        f.SetField(0, name)
        f.SetField(1, value)
        f.SetField(2, count)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(x, y)
        f.SetGeometry(g)
        layer.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ours_write(path, rows):
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String))
    fields.append(OrvField("value", QVariant.Double))
    fields.append(OrvField("count", QVariant.Int))
    w = OrvVectorFileWriter(path, "UTF-8", fields, OrvWKBTypes.Point, OrvCoordinateReferenceSystem("EPSG:3857"), "GPKG")
    for i, (x, y, name, value, count) in enumerate(rows):
        f = OrvFeature(fields, i)
        f.setAttributes([name, value, count])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        w.addFeature(f)
    del w


def fiona_iterate(src):
    n = 0
    for f in src:
        f.id
        f.properties
        f.geometry
        n += 1
    return n


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-ogr-")
    try:
        rows = make_rows(count)
        source = os.path.join(tmp, "points.gpkg")
        ogr_write(source, rows)
        print(f"{count} points, 3 attributes, GeoPackage")
        provider = OrvProviderRegistry.instance().provider("ogr", source)
        assert provider.isValid() and provider.featureCount() == count

        # The peers' datasets stay open as our provider does.
        ds = ogr.Open(source)
        ogr_layer = ds.GetLayer(0)
        fiona_src = fiona.open(source)

        iterate_ogr = compare(lambda: ours_iterate(provider), lambda: ogr_iterate(ogr_layer, fields=3), pairs=3)
        iterate_fiona = compare(lambda: ours_iterate(provider), lambda: fiona_iterate(fiona_src), pairs=3)
        assert iterate_ogr.ours_result == iterate_ogr.peer_result == iterate_fiona.peer_result == count

        side = SIDE * 0.1  # 1% of the area
        rect = (400.0, 400.0, 400.0 + side, 400.0 + side)
        in_rect = compare(lambda: ours_iterate(provider, rect), lambda: ogr_iterate(ogr_layer, rect, fields=3))
        assert in_rect.ours_result == in_rect.peer_result

        def ours_write_once():
            path = os.path.join(tmp, "ours.gpkg")
            if os.path.exists(path):
                os.remove(path)
            ours_write(path, rows)
            return os.path.getsize(path)

        def ogr_write_once():
            path = os.path.join(tmp, "theirs.gpkg")
            if os.path.exists(path):
                os.remove(path)
            ogr_write(path, rows)
            return os.path.getsize(path)

        write = compare(ours_write_once, ogr_write_once, pairs=3, warm=False)

        print()
        print(f"iterate, ours / osgeo.ogr: {iterate_ogr}   (target at most 0.8)")
        print(f"iterate, ours / fiona:     {iterate_fiona}   (target at most 0.8)")
        print(f"rectangle 1% ({in_rect.ours_result} hits), ours / osgeo.ogr spatial filter: {in_rect}")
        print(f"write, one transaction, ours / osgeo.ogr: {write}   (target at most 1.0; "
              f"{write.ours_result} / {write.peer_result} bytes)")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
