"""Virtual layer joins of two layers of one GeoPackage (towns, and regions a
tenth as many) against sqlite3 running the same join over the same rows
stored in its own tables: an equality join, the same grouped, and joins by
MbrIntersects and ST_Intersects (the peer with SpatiaLite and a spatial
index of the regions, whose R-tree table it searches itself: through
SpatiaLite's SpatialIndex virtual table the same join takes it about five
times as long). Three sizes 4x apart; every answer is checked equal to the
peer's. The regions tile the towns' square at every size (a tenth as many
regions as towns), so each town meets about as many regions at every size
and the answer grows as the towns do: the count of result rows is printed.
Prints the pair ratios and the growth exponents of each side. Then the
same joins of two public files (tests/data: Natural Earth's 177 countries
and 243 capitals), the peer's tables held in memory: by ST_Intersects (the
countries looked up by box) and by expressions that leave the inner table
to be scanned for each outer row (each source is read once a query).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_virtual_join.py [smallest]
"""
import os
import random
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import checked_pairs, growth_line, over_sizes  # noqa: E402

from osgeo import ogr, osr  # noqa: E402

from orvo._core import OrvFeatureRequest, OrvProviderRegistry, OrvVirtualLayerDefinition  # noqa: E402

SPAN = 1000.0
SPATIAL_INDEX = ("r.rowid IN (SELECT pkid FROM idx_regions_geometry WHERE xmin <= MbrMaxX(t.geometry) "
                 "AND xmax >= MbrMinX(t.geometry) AND ymin <= MbrMaxY(t.geometry) AND ymax >= MbrMinY(t.geometry))")
# name: our query, the peer's
QUERIES = {
    "equality": ("SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON t.region = r.rid",) * 2,
    "grouped": ("SELECT r.label AS a, count(*) AS b FROM towns t JOIN regions r ON t.region = r.rid GROUP BY r.label",) * 2,
    "MbrIntersects": ("SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON MbrIntersects(r.geometry, t.geometry)",
                      "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON MbrIntersects(r.geometry, t.geometry) AND "
                      + SPATIAL_INDEX),
    "ST_Intersects": ("SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(r.geometry, t.geometry)",
                      "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(r.geometry, t.geometry) AND "
                      + SPATIAL_INDEX),
}


def make_data(folder, n):
    rng = random.Random(n)
    towns = [(i + 1, "t%d" % i, rng.randrange(n // 10), "POINT (%r %r)" % (rng.uniform(0, SPAN), rng.uniform(0, SPAN)))
             for i in range(n)]
    side = int((n // 10) ** 0.5) or 1
    step = SPAN / side
    regions = []
    for k in range(n // 10):
        x, y = (k % side) * step, (k // side % side) * step
        regions.append((k + 1, k, "r%d" % k, "POLYGON ((%r %r, %r %r, %r %r, %r %r, %r %r))" % (
            x, y, x + step * 1.1, y, x + step * 1.1, y + step * 1.1, x, y + step * 1.1, x, y)))
    path = os.path.join(folder, "towns%d.gpkg" % n)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    for name, kind, fields, rows in (("towns", ogr.wkbPoint, ("name", "region"), towns),
                                     ("regions", ogr.wkbPolygon, ("rid", "label"), regions)):
        layer = ds.CreateLayer(name, srs, kind)
        layer.CreateField(ogr.FieldDefn(fields[0], ogr.OFTString if name == "towns" else ogr.OFTInteger))
        layer.CreateField(ogr.FieldDefn(fields[1], ogr.OFTInteger if name == "towns" else ogr.OFTString))
        layer.StartTransaction()
        for row in rows:
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetFID(row[0])
            f.SetField(0, row[1])
            f.SetField(1, row[2])
            f.SetGeometry(ogr.CreateGeometryFromWkt(row[3]))
            layer.CreateFeature(f)
        layer.CommitTransaction()
    ds = None

    peer = sqlite3.connect(":memory:")
    peer.enable_load_extension(True)
    peer.load_extension("mod_spatialite")
    peer.execute("SELECT InitSpatialMetadata(1)")
    peer.execute("CREATE TABLE towns (fid INTEGER PRIMARY KEY, name TEXT, region INTEGER)")
    peer.execute("SELECT AddGeometryColumn('towns', 'geometry', 3857, 'POINT', 'XY')")
    peer.execute("CREATE TABLE regions (fid INTEGER PRIMARY KEY, rid INTEGER, label TEXT)")
    peer.execute("SELECT AddGeometryColumn('regions', 'geometry', 3857, 'POLYGON', 'XY')")
    peer.executemany("INSERT INTO towns VALUES (?, ?, ?, GeomFromText(?, 3857))", towns)
    peer.executemany("INSERT INTO regions VALUES (?, ?, ?, GeomFromText(?, 3857))", regions)
    peer.execute("SELECT CreateSpatialIndex('regions', 'geometry')")
    peer.commit()
    return path, peer


def run(folder, n):
    path, peer = make_data(folder, n)
    out = {}
    for name, (query, peer_query) in QUERIES.items():
        d = OrvVirtualLayerDefinition()
        d.addSource("towns", path + "|layername=towns", "ogr")
        d.addSource("regions", path + "|layername=regions", "ogr")
        d.setQuery(query)
        p = OrvProviderRegistry.instance().provider("virtual", d.toString())
        assert p.isValid(), p.errors()

        def ours():
            return sorted(tuple(f.attributes()) for f in p.getFeatures(OrvFeatureRequest()))

        def theirs():
            return sorted(peer.execute(peer_query))

        out[name] = checked_pairs("%6d towns, %5d regions, %s join" % (n, n // 10, name), ours, theirs)
        print("  (%d rows)" % len(out[name].ours_result))
    peer.close()
    return out


PUBLIC_QUERIES = {
    "ST_Intersects": "SELECT c.name AS a, p.name AS b FROM countries c JOIN cities p ON ST_Intersects(c.geometry, p.geometry)",
    "ST_Within of a buffer": "SELECT c.name AS a, p.name AS b FROM cities p JOIN countries c "
                             "ON ST_Within(p.geometry, ST_Buffer(c.geometry, 0))",
    "ST_Distance": "SELECT c.name AS a, count(p.name) AS b FROM countries c LEFT JOIN cities p "
                   "ON ST_Distance(c.geometry, p.geometry) < 1 GROUP BY c.name",
}


def public_files():
    data = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data")
    peer = sqlite3.connect(":memory:")
    peer.enable_load_extension(True)
    peer.load_extension("mod_spatialite")
    peer.execute("SELECT InitSpatialMetadata(1)")
    sources = []
    for name, file in (("countries", "naturalearth_lowres.shp"), ("cities", "naturalearth_cities.shp")):
        path = os.path.join(data, file)
        sources.append((name, path))
        ds = ogr.Open(path)
        peer.execute("CREATE TABLE %s (fid INTEGER PRIMARY KEY, name TEXT, geometry GEOMETRY)" % name)
        peer.executemany("INSERT INTO %s VALUES (?, ?, GeomFromWKB(?, 4326))" % name,
                         [(f.GetFID(), f.GetField("name"), bytes(f.GetGeometryRef().ExportToWkb())) for f in ds.GetLayer(0)])
    for label, query in PUBLIC_QUERIES.items():
        d = OrvVirtualLayerDefinition()
        for name, path in sources:
            d.addSource(name, path, "ogr")
        d.setQuery(query)
        p = OrvProviderRegistry.instance().provider("virtual", d.toString())
        assert p.isValid(), p.errors()
        checked_pairs("Natural Earth countries x capitals, %s" % label,
                      lambda: sorted(tuple(f.attributes()) for f in p.getFeatures(OrvFeatureRequest())),
                      lambda: sorted(tuple(r) for r in peer.execute(query)))
    peer.close()


def main():
    sizes, results = over_sizes(run, int(sys.argv[1]) if len(sys.argv) > 1 else 2500)
    for name in QUERIES:
        print(growth_line("%s join:" % name, sizes, [r[name] for r in results]))
    public_files()


if __name__ == "__main__":
    main()
