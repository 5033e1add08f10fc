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
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare, growth_line  # noqa: E402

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


def held_memory(side, path, n):
    """MB of the largest resident size of a child that opens and reads n
    layers with side, less that of a child that opens none."""
    def child(count):
        # The peak of the child's own memory (getrusage's maximum outlives exec: it would be this process's).
        code = ("import sys; sys.path.insert(0, %r); import orvo._core; import bench_ogr_many_layers as b; "
                "kept = b.%s(%r, %d); "
                "print([l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM')][0])") % (
                    os.path.dirname(os.path.abspath(__file__)), side, path, count)
        done = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
        return int(done.stdout.split()[-1])
    return (child(n) - child(0)) / 1024.0


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 16
    sizes = [smallest, smallest * 4, smallest * 16]
    results = []
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            path = os.path.join(folder, "many%d.gpkg" % n)
            make_file(path, n)
            pairs = compare(lambda: ours(path, n)[0], lambda: peer(path, n)[0], pairs=3)
            assert pairs.ours_result == pairs.peer_result and len(pairs.ours_result) == n
            memory = (held_memory("ours", path, n), held_memory("peer", path, n))
            print("%4d layers of one file: %s; largest resident size ours %.0f MB, peer %.0f MB" % ((n, pairs) + memory))
            results.append(pairs)
    print(growth_line("many layers of one file:", sizes, results))


if __name__ == "__main__":
    main()
