"""Queries that SQLite answers through look-ups of the virtual tables
(equalities on a column, box functions with a geometry first) give the rows
that sqlite3 gives over the same tables stored in it, with SpatiaLite's
functions: joins on numbers, text and text holding numbers, outer joins,
groups, filters by a constant, another collation, and spatial joins with
touching boxes, rows without a geometry and geometries of another SRID."""
import sqlite3

import pytest
from osgeo import ogr, osr

from orvo._core import OrvFeatureRequest, OrvProviderRegistry, OrvVirtualLayerDefinition

# fid, name, region, code, wkt (None: no geometry)
TOWNS = [(i + 1, "Town%d" % (i % 7), i % 9 if i % 11 else None,
          ["5", "05", " 5", "5.0", "x", "", "7", "9007199254740993", None][i % 9],
          None if i % 13 == 5 else "POINT (%d %d)" % (i % 10 * 2, i // 10 * 2)) for i in range(120)]
TOWNS.append((500, "ALPHA", 3, "alpha", "POINT (10 10)"))
TOWNS.append((501, "alpha", 9007199254740993, "Alpha", "POINT (4 4)"))
# rid, rcode, label, wkt: boxes 4 wide that touch at their edges, one rid twice.
REGIONS = [(r % 8, str(r % 8), "r%d" % r, None if r == 6 else "POLYGON ((%d %d, %d %d, %d %d, %d %d, %d %d))" % (
    x, y, x + 4, y, x + 4, y + 4, x, y + 4, x, y)) for r, (x, y) in enumerate((x, y) for y in (0, 4, 8) for x in (0, 4, 8, 12, 16))]
REGIONS.append((9007199254740993, "9007199254740992", "big", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"))


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    folder = tmp_path_factory.mktemp("plans")
    path = str(folder / "towns.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for name, geometry_type, fields, rows in (
            ("towns", ogr.wkbPoint, [("name", ogr.OFTString), ("region", ogr.OFTInteger64), ("code", ogr.OFTString)], TOWNS),
            ("regions", ogr.wkbPolygon, [("rid", ogr.OFTInteger64), ("rcode", ogr.OFTString), ("label", ogr.OFTString)],
             [(i + 1,) + r for i, r in enumerate(REGIONS)])):
        layer = ds.CreateLayer(name, srs, geometry_type)
        for field, kind in fields:
            layer.CreateField(ogr.FieldDefn(field, kind))
        layer.StartTransaction()
        for row in rows:
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetFID(row[0])
            for i, v in enumerate(row[1:4]):
                if v is not None:
                    f.SetField(i, v)
            if row[4]:
                f.SetGeometry(ogr.CreateGeometryFromWkt(row[4]))
            layer.CreateFeature(f)
        layer.CommitTransaction()
    ds = None

    peer = sqlite3.connect(":memory:")
    peer.enable_load_extension(True)
    peer.load_extension("mod_spatialite")
    peer.execute("SELECT InitSpatialMetadata(1)")
    peer.execute("CREATE TABLE towns (fid INTEGER PRIMARY KEY, name TEXT, region BIGINT, code TEXT, geometry GEOMETRY)")
    peer.execute("CREATE TABLE regions (fid INTEGER PRIMARY KEY, rid BIGINT, rcode TEXT, label TEXT, geometry GEOMETRY)")
    peer.executemany("INSERT INTO towns VALUES (?, ?, ?, ?, GeomFromText(?, 4326))", TOWNS)
    peer.executemany("INSERT INTO regions VALUES (?, ?, ?, ?, GeomFromText(?, 4326))", [(i + 1,) + r for i, r in enumerate(REGIONS)])
    yield path, peer
    peer.close()


def ours(path, query):
    d = OrvVirtualLayerDefinition()
    d.addSource("towns", path + "|layername=towns", "ogr")
    d.addSource("regions", path + "|layername=regions", "ogr")
    d.setQuery(query)
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    return sorted(tuple(f.attributes()) for f in p.getFeatures(OrvFeatureRequest()))


QUERIES = [
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON t.region = r.rid",
    "SELECT t.rowid AS a, r.label AS b FROM towns t LEFT JOIN regions r ON t.region = r.rid",
    "SELECT r.rowid AS a, t.name AS b FROM regions r JOIN towns t ON r.rid = t.region",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON t.code = r.rcode",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON t.code = r.rid",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON r.rcode = t.region",
    "SELECT r.label AS a, count(*) AS b FROM towns t JOIN regions r ON t.region = r.rid GROUP BY r.label",
    "SELECT a.rowid AS a, b.rowid AS b FROM towns a JOIN towns b ON a.region = b.region AND a.rowid < b.rowid",
    "SELECT a.rowid AS a, b.rowid AS b FROM towns a JOIN towns b ON a.name = b.name COLLATE NOCASE AND a.rowid <> b.rowid",
    "SELECT t.rowid AS a, t.name AS b FROM towns t WHERE t.region = 3",
    "SELECT t.rowid AS a, r.rowid AS b FROM towns t, regions r WHERE t.region = r.rid AND r.label = 'r3'",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON MbrIntersects(t.geometry, r.geometry)",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(t.geometry, r.geometry)",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(r.geometry, t.geometry)",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Contains(r.geometry, t.geometry)",
    "SELECT t.rowid AS a, r.label AS b FROM towns t LEFT JOIN regions r ON ST_Within(t.geometry, r.geometry)",
    "SELECT r.label AS a, count(t.rowid) AS b FROM regions r LEFT JOIN towns t ON MbrIntersects(t.geometry, r.geometry) GROUP BY r.label",
    "SELECT a.rowid AS a, b.rowid AS b FROM regions a JOIN regions b ON ST_Intersects(a.geometry, b.geometry) AND a.rowid < b.rowid",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(t.geometry, SetSRID(r.geometry, 3857))",
    "SELECT t.rowid AS a, t.name AS b FROM towns t WHERE MbrIntersects(t.geometry, BuildMbr(3, 3, 9, 9, 4326))",
    # Inner tables no look-up answers, scanned for each outer row: from
    # what the first scan read, with its geometries or without them.
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON ST_Intersects(ST_Buffer(r.geometry, 0), t.geometry)",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON t.region + 0 = r.rid + 0",
    "SELECT t.rowid AS a, r.label AS b FROM towns t JOIN regions r ON r.label > t.name AND r.rid < 2",
    "SELECT r.rowid AS a, count(*) AS b FROM regions r JOIN towns t ON ST_X(t.geometry) < ST_MinX(r.geometry) GROUP BY r.rowid",
    # A scan cut short (the first match), then scans again.
    "SELECT t.rowid AS a, (SELECT r.label FROM regions r WHERE ST_Intersects(ST_Buffer(r.geometry, 0), t.geometry) "
    "ORDER BY r.rowid LIMIT 1) AS b FROM towns t",
]


@pytest.mark.parametrize("query", QUERIES)
def test_rows_are_those_of_sqlite3(tables, query):
    path, peer = tables
    want = sorted(tuple(r) for r in peer.execute(query))
    assert want, query  # each query finds something
    assert ours(path, query) == want


def shape(rng):
    """A point, or a box 1 to 5 wide, on a grid of whole numbers: boxes often touch at an edge or corner."""
    x, y = rng.randrange(60), rng.randrange(60)
    if rng.random() < 0.2:
        return "POINT (%d %d)" % (x, y)
    w, h = rng.randrange(1, 6), rng.randrange(1, 6)
    return "POLYGON ((%d %d, %d %d, %d %d, %d %d, %d %d))" % (x, y, x + w, y, x + w, y + h, x, y + h, x, y)


def shapes_file(folder, sizes):
    """A GeoPackage with a layer of 150 probes and one of boxes for each size
    (some rows without a geometry), and the same rows in a SpatiaLite peer."""
    import random
    rng = random.Random(7)
    layers = {"probes": [shape(rng) for _ in range(150)]}
    for n in sizes:
        layers["boxes%d" % n] = [None if i % 37 == 5 else shape(rng) for i in range(n)]
    path = str(folder / "shapes.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    peer = sqlite3.connect(":memory:")
    peer.enable_load_extension(True)
    peer.load_extension("mod_spatialite")
    peer.execute("SELECT InitSpatialMetadata(1)")
    for name, rows in layers.items():
        layer = ds.CreateLayer(name, srs, ogr.wkbUnknown)
        layer.StartTransaction()
        for i, wkt in enumerate(rows):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetFID(i + 1)
            if wkt:
                f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(f)
        layer.CommitTransaction()
        peer.execute("CREATE TABLE %s (fid INTEGER PRIMARY KEY, geometry GEOMETRY)" % name)
        peer.executemany("INSERT INTO %s VALUES (?, GeomFromText(?, 4326))" % name, [(i + 1, w) for i, w in enumerate(rows)])
    ds = None
    return path, peer


BOX_COUNTS = (1, 17, 300, 3000)


@pytest.fixture(scope="module")
def shapes(tmp_path_factory):
    path, peer = shapes_file(tmp_path_factory.mktemp("shapes"), BOX_COUNTS)
    yield path, peer
    peer.close()


@pytest.mark.parametrize("function, count", [(f, n) for f in ("MbrIntersects", "ST_Intersects", "ST_Within") for n in BOX_COUNTS
                                             if f == "MbrIntersects" or 1 < n <= 300])
def test_spatial_join_looking_up_many_boxes_is_that_of_sqlite3(shapes, function, count):
    """The inner table of a spatial join is looked up through an index of
    its boxes, of one to three levels here: every pair sqlite3 finds by
    testing each against each (edges and corners that only touch, points
    on an edge) is found."""
    path, peer = shapes
    table = "boxes%d" % count
    query = "SELECT p.rowid AS a, b.rowid AS b FROM probes p CROSS JOIN %s b ON %s(b.geometry, p.geometry)" % (table, function)
    want = sorted(tuple(r) for r in peer.execute(query))
    assert want
    d = OrvVirtualLayerDefinition()
    d.addSource("probes", path + "|layername=probes", "ogr")
    d.addSource(table, path + "|layername=" + table, "ogr")
    d.setQuery(query)
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    assert sorted(tuple(f.attributes()) for f in p.getFeatures(OrvFeatureRequest())) == want


@pytest.mark.parametrize("query", [
    "SELECT c.name AS a, p.name AS b FROM countries c JOIN cities p ON ST_Intersects(c.geometry, p.geometry)",
    "SELECT c.name AS a, p.name AS b FROM cities p JOIN countries c ON ST_Within(p.geometry, ST_Buffer(c.geometry, 0))",
    "SELECT c.name AS a, count(p.name) AS b FROM countries c LEFT JOIN cities p "
    "ON ST_Distance(c.geometry, p.geometry) < 1 GROUP BY c.name",
])
def test_joins_of_public_files_are_those_of_sqlite3(query):
    """Natural Earth's countries and capitals (tests/data), joined by a box
    function, and by expressions that leave the inner table to be scanned
    for each outer row."""
    import os
    data = os.path.join(os.path.dirname(__file__), "..", "..", "data")
    peer = sqlite3.connect(":memory:")
    peer.enable_load_extension(True)
    peer.load_extension("mod_spatialite")
    peer.execute("SELECT InitSpatialMetadata(1)")
    d = OrvVirtualLayerDefinition()
    for name, file in (("countries", "naturalearth_lowres.shp"), ("cities", "naturalearth_cities.shp")):
        path = os.path.join(data, file)
        d.addSource(name, path, "ogr")
        ds = ogr.Open(path)
        peer.execute("CREATE TABLE %s (fid INTEGER PRIMARY KEY, name TEXT, geometry GEOMETRY)" % name)
        peer.executemany("INSERT INTO %s VALUES (?, ?, GeomFromWKB(?, 4326))" % name,
                         [(f.GetFID(), f.GetField("name"), bytes(f.GetGeometryRef().ExportToWkb())) for f in ds.GetLayer(0)])
    d.setQuery(query)
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    want = sorted(tuple(r) for r in peer.execute(query))
    assert len(want) > 100
    assert sorted(tuple(f.attributes()) for f in p.getFeatures(OrvFeatureRequest())) == want
