"""Reprojecting while iterating: every point of a generated GeoPackage in
EPSG:4326 read through the ogr provider (no destination CRS on the request)
and transformed to EPSG:3857 one feature at a time, against osgeo.ogr
iterating the same file and transforming all coordinates in one pyproj call
on arrays, and against osgeo.ogr transforming each feature's geometry.
Prints the times and the ratios (ours / theirs; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_ogr_reproject.py [count] [pairs]
"""
import os
import random
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy  # noqa: E402
import pyproj  # noqa: E402
from osgeo import ogr, osr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvFeatureRequest,  # noqa: E402
                        OrvProviderRegistry)


def write_points(path, count):
    rng = random.Random(11)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    layer = ds.CreateLayer("points", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    defn = layer.GetLayerDefn()
    ds.StartTransaction()
    for i in range(count):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(rng.uniform(-180, 180), rng.uniform(-85, 85))
        f.SetGeometry(g)
        layer.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ours_reproject(provider, transform):
    xs, ys = [], []
    for f in provider.getFeatures(OrvFeatureRequest()):
        g = f.geometry()
        g.transform(transform)
        p = g.asPoint()
        xs.append(p.x())
        ys.append(p.y())
    return xs, ys


def ogr_then_pyproj(layer, transformer):
    layer.ResetReading()
    xs, ys = [], []
    for f in layer:
        g = f.GetGeometryRef()
        xs.append(g.GetX())
        ys.append(g.GetY())
    x, y = transformer.transform(numpy.array(xs), numpy.array(ys))
    return list(x), list(y)


def ogr_per_feature(layer, transform):
    layer.ResetReading()
    xs, ys = [], []
    for f in layer:
        g = f.GetGeometryRef()
        g.Transform(transform)
        xs.append(g.GetX())
        ys.append(g.GetY())
    return xs, ys


def worst_difference(a, b):
    return max(float(numpy.max(numpy.abs(numpy.array(a[i]) - numpy.array(b[i])))) for i in (0, 1))


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tmp = tempfile.mkdtemp(prefix="orvo-bench-reproject-")
    try:
        source = os.path.join(tmp, "points.gpkg")
        write_points(source, count)
        print(f"{count} points, GeoPackage, EPSG:4326 -> EPSG:3857 while iterating")
        provider = OrvProviderRegistry.instance().provider("ogr", source)
        assert provider.isValid() and provider.featureCount() == count
        transform = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"),
                                           OrvCoordinateReferenceSystem("EPSG:3857"))

        # The peers' data set stays open as our provider's does; both peers
        # use longitude, latitude order as ours does.
        ds = ogr.Open(source)
        layer = ds.GetLayer(0)
        transformer = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
        wgs84, mercator = osr.SpatialReference(), osr.SpatialReference()
        wgs84.ImportFromEPSG(4326)
        mercator.ImportFromEPSG(3857)
        for srs in (wgs84, mercator):
            srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        ogr_transform = osr.CoordinateTransformation(wgs84, mercator)

        bulk = compare(lambda: ours_reproject(provider, transform), lambda: ogr_then_pyproj(layer, transformer),
                       pairs=pairs)
        each = compare(lambda: ours_reproject(provider, transform), lambda: ogr_per_feature(layer, ogr_transform),
                       pairs=pairs)
        assert len(bulk.ours_result[0]) == len(bulk.peer_result[0]) == len(each.peer_result[0]) == count
        worst = max(worst_difference(bulk.ours_result, bulk.peer_result),
                    worst_difference(each.ours_result, each.peer_result))

        print()
        print(f"ours / osgeo.ogr + one pyproj call:     {bulk}")
        print(f"ours / osgeo.ogr per-feature Transform: {each}")
        print(f"largest difference from the peers: {worst:.3g} m")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
