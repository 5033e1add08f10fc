"""Reading through the postgres provider, checked against the server itself
(psycopg2 running SQL) and against brute force over every feature."""
import datetime
import math
import threading

import pytest
import shapely.wkt

from orvo._core import (OrvAbstractFeatureIterator, OrvExpression, OrvExpressionContext, OrvFeature,
                        OrvFeatureRequest, OrvProviderRegistry, OrvRectangle, OrvVectorDataProvider)

NAMES = ["Åsa", "O'Brien", 'say "hi"', "naïve", None, "plain", "100%_off", "back\\slash"]


def make_places(schema, n=300, table="places"):
    """A point table of n rows with nulls and non-ASCII text, owned by the editing role."""
    schema.as_owner(
        'CREATE TABLE {s}."{t}" (id serial PRIMARY KEY, name text, pop int4, ratio float8, big int8, '
        'flag bool, born date, seen timestamp, price numeric(10,2), geom geometry(Point, 4326))'
        .format(s=schema.name, t=table))
    schema.sql(
        'INSERT INTO {s}."{t}" (name, pop, ratio, big, flag, born, seen, price, geom) '
        "SELECT (ARRAY{names})[1 + g %% {k}], CASE WHEN g %% 7 = 0 THEN NULL ELSE g * 13 %% 1000 END, "
        "g / 7.0, g::int8 * 10000000000, g %% 2 = 0, DATE '2000-01-01' + g, "
        "TIMESTAMP '2020-05-01 12:00' + g * INTERVAL '1 hour', g * 1.25, "
        "CASE WHEN g %% 50 = 0 THEN NULL ELSE ST_SetSRID(ST_MakePoint(g %% 37 - 18.5, g %% 23 - 11), 4326) END "
        "FROM generate_series(1, %s) g".format(s=schema.name, t=table, k=len(NAMES),
                                                names="[%s]::text[]" % ", ".join(
                                                    "NULL" if v is None else "'%s'" % v.replace("'", "''").replace("%", "%%")
                                                    for v in NAMES)),
        (n,))


def provider(uri):
    p = OrvProviderRegistry.instance().provider("postgres", uri)
    assert p is not None
    return p


def features(p, request=None):
    return list(p.getFeatures(request or OrvFeatureRequest()))


def oracle_rows(schema, table="places", where="true"):
    return schema.sql('SELECT id, name, pop, ratio, big, flag, born, seen, price, ST_AsText(geom) FROM {s}."{t}" '
                      "WHERE {w} ORDER BY id".format(s=schema.name, t=table, w=where))


@pytest.fixture
def places(schema):
    make_places(schema)
    return provider(schema.uri("places")), schema


def test_reads_every_row_as_the_server_has_it(places):
    p, schema = places
    assert p.isValid(), p.error().summary()
    assert isinstance(p, OrvVectorDataProvider)
    assert p.name() == "postgres"
    assert [f.name() for f in p.fields()] == ["id", "name", "pop", "ratio", "big", "flag", "born", "seen", "price"]
    assert p.crs().authid() == "EPSG:4326"
    got = {f.id(): f for f in features(p)}
    rows = oracle_rows(schema)
    assert sorted(got) == [r[0] for r in rows]
    for r in rows:
        f = got[r[0]]
        assert f.attribute("id") == r[0]
        assert f.attribute("name") == r[1]
        assert f.attribute("pop") == r[2]
        assert f.attribute("ratio") == pytest.approx(float(r[3]))
        assert f.attribute("big") == r[4]
        assert f.attribute("flag") == r[5]
        assert f.attribute("born").toPyDate() == r[6]
        assert f.attribute("seen").toPyDateTime() == r[7]
        assert f.attribute("price") == pytest.approx(float(r[8]))
        if r[9] is None:
            assert f.geometry() is None or f.geometry().isEmpty()
        else:
            assert shapely.wkt.loads(f.geometry().exportToWkt()).equals(shapely.wkt.loads(r[9]))


def test_count_and_extent_agree_with_the_server(places):
    p, schema = places
    assert p.featureCount() == schema.sql('SELECT count(*) FROM %s.places' % schema.name)[0][0]
    e = p.extent()
    box = schema.sql("SELECT ST_XMin(b), ST_YMin(b), ST_XMax(b), ST_YMax(b) FROM "
                     "(SELECT ST_Extent(geom) b FROM %s.places) s" % schema.name)[0]
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == pytest.approx(box)


def test_estimated_metadata_uses_the_planner_statistics(places):
    p, schema = places
    schema.sql("ANALYZE %s.places" % schema.name)
    est = provider(schema.uri("places", extra="estimatedmetadata=true"))
    exact = schema.sql('SELECT count(*) FROM %s.places' % schema.name)[0][0]
    assert est.featureCount() == schema.sql("SELECT reltuples::int8 FROM pg_class WHERE oid = '%s.places'::regclass"
                                            % schema.name)[0][0]
    assert abs(est.featureCount() - exact) <= exact * 0.1
    e, x = est.extent(), p.extent()
    # The estimate is a box around the true one (the statistics' histogram bounds).
    assert e.xMinimum() <= x.xMinimum() + 1e-6 and e.xMaximum() >= x.xMaximum() - 1e-6
    assert e.yMinimum() <= x.yMinimum() + 1e-6 and e.yMaximum() >= x.yMaximum() - 1e-6


@pytest.mark.parametrize("rect,exact", [((-5, -3, 4, 2.5), False), ((-5, -3, 4, 2.5), True), ((100, 100, 101, 101), False)])
def test_rectangle_filter_matches_brute_force(places, rect, exact):
    p, _ = places
    request = OrvFeatureRequest().setFilterRect(OrvRectangle(*rect))
    if exact:
        request.setFlags(OrvFeatureRequest.ExactIntersect)
    got = sorted(f.id() for f in features(p, request))
    xmin, ymin, xmax, ymax = rect
    want = sorted(f.id() for f in features(p) if f.geometry() and not f.geometry().isEmpty()
                  and xmin <= f.geometry().asPoint().x() <= xmax and ymin <= f.geometry().asPoint().y() <= ymax)
    assert got == want


def test_feature_ids_pushed_down(places):
    p, _ = places
    assert [f.id() for f in features(p, OrvFeatureRequest(17))] == [17]
    assert features(p, OrvFeatureRequest(999999)) == []
    got = sorted(f.id() for f in features(p, OrvFeatureRequest().setFilterFids({3, 5, 8, 123456})))
    assert got == [3, 5, 8]


def test_subset_of_attributes_and_no_geometry(places):
    p, _ = places
    req = OrvFeatureRequest(5).setSubsetOfAttributes([1]).setFlags(OrvFeatureRequest.Flags(OrvFeatureRequest.NoGeometry | OrvFeatureRequest.SubsetOfAttributes))
    f = features(p, req)[0]
    assert f.attributes()[1] == NAMES[5 % len(NAMES)]
    assert f.attributes()[2] is None
    assert f.geometry() is None or f.geometry().isEmpty()


def test_limit(places):
    p, _ = places
    assert len(features(p, OrvFeatureRequest().setLimit(7))) == 7


FILTERS = [
    # (expression, compiled on the server: whole, partly or not at all)
    ('"pop" > 500', OrvAbstractFeatureIterator.Compiled),
    ('"pop" >= 100 AND "pop" < 300 OR "ratio" < 2', OrvAbstractFeatureIterator.Compiled),
    ('"pop" IS NULL', OrvAbstractFeatureIterator.Compiled),
    ('"name" = \'O\'\'Brien\'', OrvAbstractFeatureIterator.Compiled),
    ('"name" = \'x\'\'; DROP TABLE canary; --\'', OrvAbstractFeatureIterator.Compiled),
    ('"name" LIKE \'%a%\'', OrvAbstractFeatureIterator.Compiled),
    ('"name" ILIKE \'%A%\'', OrvAbstractFeatureIterator.Compiled),
    ('"name" IN (\'plain\', \'naïve\')', OrvAbstractFeatureIterator.Compiled),
    ('"pop" NOT IN (13, 26, 39)', OrvAbstractFeatureIterator.Compiled),
    ('NOT ("pop" * 2 + 1 > 900)', OrvAbstractFeatureIterator.Compiled),
    ('"big" > 1000000000000 AND "flag"', OrvAbstractFeatureIterator.Compiled),
    ('"big" * "big" > 0', OrvAbstractFeatureIterator.Compiled),
    ('"pop" > 100 AND length("name") > 5', OrvAbstractFeatureIterator.PartiallyCompiled),
    ('"pop" / 3 > 100', OrvAbstractFeatureIterator.NoCompilation),
    ('"name" > \'m\'', OrvAbstractFeatureIterator.NoCompilation),
    ('"no such column" = 1', OrvAbstractFeatureIterator.NoCompilation),
    ('upper("name") = \'PLAIN\' OR "pop" = 13', OrvAbstractFeatureIterator.NoCompilation),
    # A condition's truth: taken where a null counts as false only.
    ('CASE WHEN "pop" > 500 THEN TRUE ELSE FALSE END OR "ratio" < 2', OrvAbstractFeatureIterator.Compiled),
    ('(CASE WHEN "pop" > 500 THEN TRUE ELSE FALSE END) = FALSE', OrvAbstractFeatureIterator.NoCompilation),
    ('NOT (CASE WHEN "pop" > 500 THEN TRUE ELSE FALSE END)', OrvAbstractFeatureIterator.NoCompilation),
]


@pytest.mark.parametrize("text,status", FILTERS)
def test_expression_filters_match_client_side_evaluation(places, text, status):
    p, schema = places
    schema.sql("CREATE TABLE %s.canary (x int)" % schema.name)
    it = p.getFeatures(OrvFeatureRequest().setFilterExpression(text))
    got = sorted(f.id() for f in it)
    assert it.compileStatus() == status
    expr = OrvExpression(text)
    ctx = OrvExpressionContext()
    ctx.setFields(p.fields())
    want = []
    for f in features(p):
        ctx.setFeature(f)
        v = expr.evaluate(ctx)
        if v:
            want.append(f.id())
    assert got == sorted(want)
    assert schema.sql("SELECT to_regclass('%s.canary') IS NOT NULL" % schema.name)[0][0]


def test_streams_more_rows_than_one_block(schema):
    schema.as_owner("CREATE TABLE %s.big (id int8 PRIMARY KEY, v text)" % schema.name)
    schema.sql("INSERT INTO %s.big SELECT g, 'v' || g FROM generate_series(1, 4500) g" % schema.name)
    p = provider(schema.uri("big", geom=None))
    assert p.isValid()
    seen = [(f.id(), f.attribute("v")) for f in features(p)]
    assert sorted(seen) == [(i, "v%d" % i) for i in range(1, 4501)]
    # An iterator left half-way gives its connection back when closed.
    it = p.getFeatures(OrvFeatureRequest())
    f = OrvFeature()
    assert it.nextFeature(f)
    it.close()
    assert not it.nextFeature(f)
    # A cursor still open in another session holds a lock on the table (other
    # tests' sessions, running beside this one, do not).
    holders = schema.sql("SELECT count(*) FROM pg_locks WHERE relation = '%s.big'::regclass "
                         "AND pid <> pg_backend_pid()" % schema.name)[0][0]
    assert holders == 0


def test_iterators_on_threads(places):
    p, schema = places
    want = sorted(r[0] for r in oracle_rows(schema))
    results, errors = [], []

    def work():
        try:
            results.append(sorted(f.id() for f in p.getFeatures(OrvFeatureRequest())))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert results == [want] * 6


@pytest.mark.parametrize("ddl,key,kind", [
    ("CREATE TABLE {s}.k (code text PRIMARY KEY, v int)", None, "text"),
    ("CREATE TABLE {s}.k (a int, b text, v int, PRIMARY KEY (a, b))", None, "composite"),
    ("CREATE TABLE {s}.k (code text, v int)", "code", "text key= on a table without key"),
])
def test_keys_that_are_not_integers_get_stable_ids(schema, ddl, key, kind):
    schema.as_owner(ddl.format(s=schema.name))
    cols = schema.sql("SELECT column_name FROM information_schema.columns WHERE table_schema = %s AND table_name = 'k' "
                      "ORDER BY ordinal_position", (schema.name,))
    cols = [c[0] for c in cols]
    for i in range(5):
        values = {"code": "c'%d" % i, "a": i, "b": "b%d" % i, "v": i * 10}
        schema.sql("INSERT INTO %s.k (%s) VALUES (%s)" % (schema.name, ", ".join(cols), ", ".join(["%s"] * len(cols))),
                   [values[c] for c in cols])
    p = provider(schema.uri("k", geom=None, key=key))
    assert p.isValid(), p.error().summary()
    first = {f.id(): f.attribute("v") for f in features(p)}
    assert sorted(first.values()) == [0, 10, 20, 30, 40]
    assert {f.id(): f.attribute("v") for f in features(p)} == first
    fid = next(i for i, v in first.items() if v == 30)
    assert [f.attribute("v") for f in features(p, OrvFeatureRequest(fid))] == [30]
    assert p.capabilities() & OrvVectorDataProvider.ChangeAttributeValues
    assert p.changeAttributeValues({fid: {p.fields().indexFromName("v"): 31}})
    assert sorted(r[0] for r in schema.sql("SELECT v FROM %s.k" % schema.name)) == [0, 10, 20, 31, 40]


def test_view_without_key_reads_but_cannot_be_edited(places):
    _, schema = places
    schema.as_owner("CREATE VIEW %s.v AS SELECT id, name, geom FROM %s.places WHERE id < 50" % (schema.name, schema.name))
    p = provider(schema.uri("v"))
    assert p.isValid()
    assert len(features(p)) == 49
    caps = p.capabilities()
    for cap in (OrvVectorDataProvider.AddFeatures, OrvVectorDataProvider.DeleteFeatures,
                OrvVectorDataProvider.ChangeAttributeValues, OrvVectorDataProvider.ChangeGeometries,
                OrvVectorDataProvider.AddAttributes, OrvVectorDataProvider.SelectAtId):
        assert not caps & cap
    assert not p.deleteFeatures({1})
    assert schema.sql("SELECT count(*) FROM %s.places" % schema.name)[0][0] == 300
    keyed = provider(schema.uri("v", key="id"))
    assert keyed.capabilities() & OrvVectorDataProvider.ChangeAttributeValues
    assert [f.id() for f in features(keyed, OrvFeatureRequest(7))] == [7]


def test_min_max_and_unique_values(places):
    p, schema = places
    pop = p.fields().indexFromName("pop")
    lo, hi = schema.sql("SELECT min(pop), max(pop) FROM %s.places" % schema.name)[0]
    assert (p.minimumValue(pop), p.maximumValue(pop)) == (lo, hi)
    name = p.fields().indexFromName("name")
    assert sorted(v for v in p.uniqueValues(name) if v is not None) == sorted(v for v in NAMES if v is not None)
    assert len(p.uniqueValues(name, 2)) == 2


def test_native_type_strings_are_copies_that_outlive_the_provider(places):
    p, schema = places
    types = p.nativeTypes()
    names = [t.mTypeName for t in types]
    assert {"int4", "int8", "float8", "text", "varchar", "bool", "date", "timestamp"} <= set(names)
    record = types[0]
    name, desc = record.mTypeName, record.mTypeDesc
    del p, types, record
    import gc
    gc.collect()
    # Plain str copies: still readable once the records and the provider are gone.
    assert (name + desc).startswith("int2")


@pytest.mark.parametrize("coltype,wkt,wkb_name", [
    ("geometry(MultiPolygonZ, 3857)", "MULTIPOLYGON Z (((0 0 1, 4 0 2, 4 4 3, 0 0 1)))", "WKBMultiPolygon25D"),
    ("geometry(LineString, 4326)", "LINESTRING (0 0, 1 1)", "WKBLineString"),
    ("geography(Point, 4326)", "POINT (10 20)", "WKBPoint"),
    # A column of no declared type takes its rows' one.
    ("geometry", "POLYGON ((0 0, 1 0, 1 1, 0 0))", "WKBPolygon"),
])
def test_geometry_types_srids_and_geography(schema, coltype, wkt, wkb_name):
    from orvo._core import Orvo
    schema.as_owner("CREATE TABLE %s.g (id int4 PRIMARY KEY, geom %s)" % (schema.name, coltype))
    srid = 3857 if "3857" in coltype else 4326
    schema.sql("INSERT INTO %s.g VALUES (1, ST_GeomFromText(%%s, %d))" % (schema.name, srid), (wkt,))
    p = provider(schema.uri("g", srid=None if coltype != "geometry" else 4326))
    assert p.isValid(), p.error().summary()
    assert p.geometryType() == getattr(Orvo, wkb_name)
    assert p.crs().authid() == "EPSG:%d" % srid
    f = features(p)[0]
    got = shapely.wkt.loads(f.geometry().exportToWkt())
    want = shapely.wkt.loads(wkt)
    assert got.equals(want) and got.has_z == want.has_z
    rect = OrvFeatureRequest().setFilterRect(OrvRectangle(-1, -1, 100, 100))
    assert [g.id() for g in features(p, rect)] == [1]
    assert not p.extent().isEmpty() or p.extent().width() == 0


def test_agrees_with_ogr_postgresql_driver(places):
    from osgeo import ogr
    p, schema = places
    e = schema.env
    ds = ogr.Open("PG:host=%s port=%s dbname=%s user=%s password=%s tables=%s.places"
                  % (e["host"], e["port"], e["db"], e["user"], e["password"], schema.name))
    lyr = ds.GetLayerByName("%s.places" % schema.name)
    theirs = {}
    for f in lyr:
        g = f.GetGeometryRef()
        theirs[f.GetFID()] = (f.GetField("name"), f.GetField("pop"), g.ExportToWkt() if g else None)
    ours = {}
    for f in features(p):
        g = f.geometry()
        ours[f.id()] = (f.attribute("name"), f.attribute("pop"),
                        g.exportToWkt() if g is not None and not g.isEmpty() else None)
    assert sorted(ours) == sorted(theirs)
    for fid, (name, pop, wkt) in theirs.items():
        assert ours[fid][:2] == (name, pop)
        assert (ours[fid][2] is None) == (wkt is None)
        if wkt:
            assert shapely.wkt.loads(ours[fid][2]).equals(shapely.wkt.loads(wkt))
    assert lyr.GetFeatureCount() == p.featureCount()


def test_long_filters_compile_or_fall_back_to_the_client(places):
    p, _ = places
    # 40,000 literals are more than one statement may bind: evaluated here instead.
    long_in = '"id" IN (%s)' % ", ".join(str(i) for i in range(1, 40001))
    it = p.getFeatures(OrvFeatureRequest().setFilterExpression(long_in))
    assert len(list(it)) == 300
    assert it.compileStatus() == OrvAbstractFeatureIterator.NoCompilation
    chain = " OR ".join('"id" = %d' % i for i in range(1, 2001))
    it = p.getFeatures(OrvFeatureRequest().setFilterExpression(chain))
    assert len(list(it)) == 300
    assert it.compileStatus() == OrvAbstractFeatureIterator.Compiled
