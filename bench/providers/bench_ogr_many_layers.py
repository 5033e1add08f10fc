"""Many layers of one GeoPackage: n layers opened and each counted and read
whole, against osgeo.ogr opening the file once and doing the same with each
of its layers, fetched by name. 16, 64 and 256 tables of 20 points; every
layer's fields and features (id, attribute, point) are checked equal to the
peer's. Prints the pair ratios, the growth exponents of each side, and the
memory each side holds with all n layers open (the largest resident size of
a child process doing only that, less that of one doing nothing).

Both sides grow faster than n at the largest size for one cause, in GDAL:
the first use of a layer of a data set reads its table's definition, which
asks sqlite_master twice for the table by a name in upper case, a read of
the whole catalogue (about a dozen entries a layer: the table, its R-tree
and their triggers). Ours reads each definition once in the data set the
file's layers share and once in the data set its iterators read from (kept
open from one run to the next, so that in the timed runs it has them).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_ogr_many_layers.py [smallest]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import many_layers  # noqa: E402

from osgeo import gdal, ogr, osr  # noqa: E402

ROWS = 20


def make_file(path, n):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds.StartTransaction()
    for t in range(n):
        layer = ds.CreateLayer("t%d" % t, srs, ogr.wkbPoint)
        layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        for i in range(ROWS):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField(0, "t%d-%d" % (t, i))
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, t)))
            layer.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ours(path, n):
    from orvo._core import OrvVectorLayer
    layers = [OrvVectorLayer("%s|layername=t%d" % (path, t), "t%d" % t, "ogr") for t in range(n)]
    out = []
    for vl in layers:
        assert vl.isValid()
        fields = [(f.name(), f.typeName()) for f in vl.fields()]
        rows = sorted((f.id(), f["name"], f.geometry().asPoint().x(), f.geometry().asPoint().y()) for f in vl.getFeatures())
        out.append((fields, vl.featureCount(), rows))
    return out, layers


def peer(path, n):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    out = []
    for t in range(n):
        layer = ds.GetLayerByName("t%d" % t)
        defn = layer.GetLayerDefn()
        fields = [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName()) for i in range(defn.GetFieldCount())]
        rows = sorted((f.GetFID(), f.GetField(0), f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()) for f in layer)
        out.append((fields, layer.GetFeatureCount(), rows))
    return out, ds


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 16
    sizes = [smallest, smallest * 4, smallest * 16]
    many_layers(__file__, "gpkg", sizes)


if __name__ == "__main__":
    main()
