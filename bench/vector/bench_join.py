"""A layer joined to another without the memory cache, read whole, against
sqlite3's LEFT JOIN of the same two GeoPackage tables (its automatic index
included), and the same layer asked feature by feature (one request by id
for each feature) against sqlite3 asked the joined row of each id. The join
layer's key has an index in the file. n rows
joined to n rows at three sizes 4x apart; every joined value is checked equal
to the peer's. Prints the pair ratios and the growth exponents of each side.

    PYTHONPATH=build/python /usr/bin/python3 bench/vector/bench_join.py [smallest]
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import checked_pairs, growth_line, over_sizes  # noqa: E402

from osgeo import ogr  # noqa: E402

from orvo._core import OrvFeatureRequest, OrvMapLayerRegistry, OrvVectorJoinInfo, OrvVectorLayer  # noqa: E402


def make_file(path, n):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    towns = ds.CreateLayer("towns", None, ogr.wkbNone)
    towns.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    towns.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    regions = ds.CreateLayer("regions", None, ogr.wkbNone)
    regions.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    regions.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    for layer, rows in ((towns, [("t%d" % i, (i * 7919) % n) for i in range(n)]),
                        (regions, [(c, "r%d" % c) for c in range(n)])):
        layer.StartTransaction()
        for a, b in rows:
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField(0, a)
            f.SetField(1, b)
            layer.CreateFeature(f)
        layer.CommitTransaction()
    # The key's index, which both sides' look-ups by key use.
    ds.ExecuteSQL("CREATE INDEX regions_code ON regions(code)")
    ds = None


def run(folder, n, by_id=False):
    path = os.path.join(folder, "join%d.gpkg" % n)
    make_file(path, n)
    towns = OrvVectorLayer(path + "|layername=towns", "towns", "ogr")
    regions = OrvVectorLayer(path + "|layername=regions", "regions", "ogr")
    assert towns.isValid() and regions.isValid()
    OrvMapLayerRegistry.instance().addMapLayers([towns, regions], False)
    info = OrvVectorJoinInfo()
    info.targetFieldName = "code"
    info.joinLayerId = regions.id()
    info.joinFieldName = "code"
    info.memoryCache = False
    assert towns.addJoin(info)
    label = towns.fields().indexFromName("regions_label")
    assert label >= 0
    con = sqlite3.connect(path)

    def ours():
        return sorted((f.id(), f.attributes()[label]) for f in towns.getFeatures())

    def peer():
        return sorted(con.execute("SELECT t.fid, r.label FROM towns t LEFT JOIN regions r ON t.code = r.code"))

    def ours_by_id():
        return [(fid, next(iter(towns.getFeatures(OrvFeatureRequest(fid)))).attributes()[label])
                for fid in range(1, n + 1)]

    def peer_by_id():
        query = "SELECT t.fid, r.label FROM towns t LEFT JOIN regions r ON t.code = r.code WHERE t.fid = ?"
        return [con.execute(query, (fid,)).fetchone() for fid in range(1, n + 1)]

    if by_id:
        pairs = checked_pairs("%6d requests by id, joined to %d" % (n, n), ours_by_id, peer_by_id)
    else:
        pairs = checked_pairs("%6d rows joined to %d" % (n, n), ours, peer)
    assert len(pairs.ours_result) == n
    con.close()
    OrvMapLayerRegistry.instance().removeMapLayers([towns.id(), regions.id()])
    return pairs


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 2500
    sizes, results = over_sizes(run, smallest)
    print(growth_line("join without memory cache:", sizes, results))
    sizes, results = over_sizes(lambda folder, n: run(folder, n, by_id=True), smallest // 5)
    print(growth_line("requests by id, join without memory cache:", sizes, results))


if __name__ == "__main__":
    main()
