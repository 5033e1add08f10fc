"""The virtual layer provider: queries over delimited text and SpatiaLite
layers against the same query done by hand in Python over the source
features, requests, and queries that try to reach outside."""
import csv
import os
import random
import sqlite3

import pytest
from PyQt5.QtCore import QUrl, QVariant
from shapely import wkt as shapely_wkt
from shapely.geometry import box

from orvo._core import (OrvDataSourceURI, OrvFeatureRequest, OrvField, OrvFields, OrvProviderRegistry, OrvRectangle,
                        OrvVectorDataProvider, OrvVirtualLayerDefinition, OrvWKBTypes, Orvo)


def provider(key, source):
    return OrvProviderRegistry.instance().provider(key, source)


@pytest.fixture
def sources(tmp_path):
    """A CSV of towns (points) and a SpatiaLite table of regions (boxes), made with csv and OGR."""
    from osgeo import ogr, osr
    ogr.UseExceptions()
    rng = random.Random(4)
    towns = [["id", "name", "region", "pop", "x", "y"]]
    for i in range(60):
        towns.append([i, "town %d, 'q'" % i, i % 5, rng.randint(0, 10**6), rng.uniform(0, 50), rng.uniform(0, 50)])
    with open(tmp_path / "towns.csv", "w", newline="") as f:
        csv.writer(f).writerows(towns)
    csv_uri = QUrl.fromLocalFile(str(tmp_path / "towns.csv")).toString() + "?type=csv&xField=x&yField=y&crs=EPSG:4326"

    ds = ogr.GetDriverByName("SQLite").CreateDataSource(str(tmp_path / "regions.sqlite"), options=["SPATIALITE=YES"])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("regions", srs, ogr.wkbPolygon, options=["GEOMETRY_NAME=geom", "FID=rid"])
    layer.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    regions = {}
    layer.StartTransaction()
    for r in range(5):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetFID(r)
        f.SetField("label", "région %d" % r)
        wkt = box(r * 10, 0, r * 10 + 10, 50).wkt
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
        regions[r] = ("région %d" % r, wkt)
    layer.CommitTransaction()
    ds.ExecuteSQL("CREATE TABLE canary (a INTEGER)")
    ds = None
    u = OrvDataSourceURI()
    u.setDatabase(str(tmp_path / "regions.sqlite"))
    u.setDataSource("", "regions", "geom")
    return dict(csv=csv_uri, towns=towns[1:], sqlite=u.uri(), regions=regions, dir=tmp_path)


def virtual(sources, query="", uid="", **extra):
    d = OrvVirtualLayerDefinition()
    d.addSource("towns", sources["csv"], "delimitedtext")
    d.addSource("regions", sources["sqlite"], "spatialite")
    d.setQuery(query)
    d.setUid(uid)
    for key, value in extra.items():
        getattr(d, key)(value)
    return provider("virtual", d.toString())


def test_a_layer_without_query_is_its_first_source(sources):
    d = OrvVirtualLayerDefinition()
    d.addSource("t", sources["csv"], "delimitedtext")
    p = provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    assert [f.name() for f in p.fields().toList()] == ["id", "name", "region", "pop", "x", "y"]
    assert [f.type() for f in p.fields().toList()] == [QVariant.Int, QVariant.String, QVariant.Int, QVariant.Int,
                                                       QVariant.Double, QVariant.Double]
    assert p.geometryType() == Orvo.WKBPoint and p.crs().authid() == "EPSG:4326"
    got = [(f.attributes(), f.geometry().asPoint()) for f in p.getFeatures(OrvFeatureRequest())]
    assert [a for a, _ in got] == sources["towns"]
    assert all((pt.x(), pt.y()) == (row[4], row[5]) for (_, pt), row in zip(got, sources["towns"]))
    assert p.featureCount() == 60
    assert not p.capabilities() & OrvVectorDataProvider.EditingCapabilities


def test_join_and_aggregate_against_python(sources):
    towns, regions = sources["towns"], sources["regions"]
    p = virtual(sources, "SELECT r.label, count(*) AS n, sum(t.pop) AS total, avg(t.pop) AS mean "
                         "FROM towns t JOIN regions r ON t.region = r.rid GROUP BY r.label ORDER BY r.label")
    assert p.isValid(), p.errors()
    assert [(f.name(), f.type()) for f in p.fields().toList()] == [
        ("label", QVariant.String), ("n", QVariant.LongLong), ("total", QVariant.LongLong), ("mean", QVariant.Double)]
    assert p.geometryType() == Orvo.WKBNoGeometry
    want = []
    for rid in sorted(regions, key=lambda k: regions[k][0]):
        pops = [t[3] for t in towns if t[2] == rid]
        want.append([regions[rid][0], len(pops), sum(pops), pytest.approx(sum(pops) / len(pops))])
    assert [f.attributes() for f in p.getFeatures(OrvFeatureRequest())] == want


def test_spatial_join_with_geometry_functions_against_shapely(sources):
    towns, regions = sources["towns"], sources["regions"]
    p = virtual(sources, "SELECT t.id, r.label, ST_Buffer(t.geometry, 1.0) AS area FROM towns t, regions r "
                         "WHERE ST_Within(t.geometry, r.geometry) AND t.pop > 300000", uid="id")
    assert p.isValid(), p.errors()
    assert p.geometryType() == Orvo.WKBPolygon and [f.name() for f in p.fields().toList()] == ["label"]
    got = {f.id(): (f.attributes(), shapely_wkt.loads(f.geometry().exportToWkt())) for f in p.getFeatures(OrvFeatureRequest())}
    want = {}
    for t in towns:
        if t[3] <= 300000:
            continue
        point = shapely_wkt.loads("POINT (%r %r)" % (t[4], t[5]))
        for rid, (label, wkt) in regions.items():
            if shapely_wkt.loads(wkt).contains(point):
                want[t[0]] = ([label], point.buffer(1.0))
    assert sorted(got) == sorted(want)
    for fid, (attrs, area) in got.items():
        assert attrs == want[fid][0]
        assert area.symmetric_difference(want[fid][1]).area < 0.01
    # The uid gives the ids: a request for one id finds that row.
    fid = sorted(got)[0]
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest(fid))] == [fid]


def test_requests_rectangles_and_subset(sources):
    towns = sources["towns"]
    p = virtual(sources, "SELECT * FROM towns WHERE pop > 100000")
    kept = [t for t in towns if t[3] > 100000]
    # Without a uid, ids are the row numbers of the query.
    got = {f.id(): f.attributes()[0] for f in p.getFeatures(OrvFeatureRequest())}
    assert got == {i + 1: t[0] for i, t in enumerate(kept)}
    rect = box(10, 10, 30, 25)
    inside = sorted(i + 1 for i, t in enumerate(kept) if rect.intersects(shapely_wkt.loads("POINT (%r %r)" % (t[4], t[5]))))
    assert sorted(f.id() for f in p.getFeatures(OrvFeatureRequest(OrvRectangle(*rect.bounds)))) == inside
    assert sorted(f.id() for f in p.getFeatures(OrvFeatureRequest().setFilterFids([2, 5, 1000]))) == [2, 5]
    e = p.extent()
    assert (e.xMinimum(), e.yMaximum()) == (min(t[4] for t in kept), max(t[5] for t in kept))
    assert p.setSubsetString("region = 2") and p.featureCount() == len([t for t in kept if t[2] == 2])
    assert all(f.attributes()[2] == 2 for f in p.getFeatures(OrvFeatureRequest()))
    assert not p.setSubsetString("region = ") and p.subsetString() == "region = 2"
    assert not p.setSubsetString("1) UNION SELECT * FROM canary --")


def test_declared_fields_and_geometry(sources):
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Double))
    p = virtual(sources, "SELECT count(*) AS n, region, ST_Union(geometry) AS g FROM towns GROUP BY region",
                setFields=fields, setGeometryField="g", setGeometryWkbType=OrvWKBTypes.MultiPoint, setGeometrySrid=4326)
    assert p.isValid(), p.errors()
    assert [(f.name(), f.type()) for f in p.fields().toList()] == [("n", QVariant.Double), ("region", QVariant.Int)]
    assert p.geometryType() == Orvo.WKBMultiPoint and p.crs().authid() == "EPSG:4326"
    assert sorted(f.attributes()[0] for f in p.getFeatures(OrvFeatureRequest())) == [12.0] * 5


def test_sources_and_queries_that_are_refused(sources, tmp_path):
    bad = [
        ("SELECT * FROM nosuchtable", "no such table"),
        ("SELECT * FROM towns WHERE", "incomplete input"),
        ("SELECT 1; DROP TABLE towns", "one statement"),
        ("DROP TABLE towns", "SELECT"),
        ("CREATE TABLE t AS SELECT * FROM towns", "SELECT"),
        ("ATTACH '%s' AS x" % (tmp_path / "attached.db"), "not authorized"),
        ("SELECT * FROM towns; ATTACH '%s' AS x" % (tmp_path / "attached.db"), "one statement"),
        ("SELECT load_extension('mod_spatialite')", "not authorized"),
        ("SELECT * FROM pragma_table_info('towns')", ""),
        ("PRAGMA writable_schema = 1", ""),
        ("SELECT ExportSHP('towns', 'geometry', '%s', 'UTF-8')" % (tmp_path / "out"), ""),
        ("SELECT ImportSHP('%s', 'x', 'UTF-8')" % (tmp_path / "in"), ""),
        ("SELECT BlobToFile(x'41', '%s')" % (tmp_path / "out.bin"), ""),
        ("VACUUM INTO '%s'" % (tmp_path / "copy.db"), ""),
        ("INSERT INTO towns (id) VALUES (1)", ""),
        ("WITH x AS (SELECT 1) DELETE FROM towns", ""),
    ]
    for query, why in bad:
        p = virtual(sources, query)
        assert not p.isValid(), query
        assert why.lower() in " ".join(p.errors()).lower(), (query, p.errors())
    assert sorted(os.listdir(tmp_path)) == ["regions.sqlite", "towns.csv"]
    with sqlite3.connect(str(tmp_path / "regions.sqlite")) as con:
        assert con.execute("SELECT count(*) FROM regions").fetchone() == (5,)
        assert con.execute("SELECT count(*) FROM canary").fetchone() == (0,)


def test_source_layers_that_cannot_be_opened(sources):
    cases = []
    d = OrvVirtualLayerDefinition()
    d.addSource("x", "/no/such/file.csv", "delimitedtext")
    cases.append(d.toString())
    d = OrvVirtualLayerDefinition()
    d.addSource("x", sources["csv"], "nosuchprovider")
    cases.append(d.toString())
    d = OrvVirtualLayerDefinition()
    d.addSource("x", "layer_id_0")
    cases.append(d.toString())
    d = OrvVirtualLayerDefinition()
    d.addSource("x", sources["csv"], "delimitedtext")
    d.addSource("X", sources["csv"], "delimitedtext")
    cases.append(d.toString())
    d = OrvVirtualLayerDefinition()
    d.addSource("x", "?query=SELECT 1", "virtual")
    cases.append(d.toString())
    cases += ["", "?", "?query=", "?uid=nosuch&query=SELECT 1 AS a", "?geometry=nosuch&query=SELECT 1 AS a"]
    for uri in cases:
        p = provider("virtual", uri)
        assert not p.isValid() and p.errors(), uri


def test_a_query_alone_and_quoted_source_names(sources):
    p = provider("virtual", "?query=" + QUrl.toPercentEncoding("SELECT 1 AS a, 'x''y' AS b, 2.5 AS c").data().decode())
    assert p.isValid(), p.errors()
    assert [f.attributes() for f in p.getFeatures(OrvFeatureRequest())] == [[1, "x'y", 2.5]]
    d = OrvVirtualLayerDefinition()
    name = "we\"ird; DROP TABLE canary; --"
    d.addSource(name, sources["csv"], "delimitedtext")
    d.setQuery("SELECT count(*) AS n FROM \"%s\"" % name.replace('"', '""'))
    p = provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    assert [f.attributes() for f in p.getFeatures(OrvFeatureRequest())] == [[60]]


def test_minimum_and_maximum_follow_the_subset_string():
    p = provider("virtual", "?query=" + QUrl.toPercentEncoding("SELECT 1 AS a UNION SELECT 5 UNION SELECT 9").data().decode())
    assert (p.minimumValue(0), p.maximumValue(0)) == (1, 9)
    assert p.setSubsetString("a > 3") and (p.minimumValue(0), p.maximumValue(0)) == (5, 9)
    assert p.setSubsetString("") and (p.minimumValue(0), p.maximumValue(0)) == (1, 9)


def test_feature_source_outlives_the_provider(sources):
    p = virtual(sources, "SELECT id, name FROM towns WHERE id < 5")
    source = p.featureSource()
    del p
    assert [f.attributes()[0] for f in source.getFeatures(OrvFeatureRequest())] == [0, 1, 2, 3, 4]
