"""One table of filters run on every provider that turns filters into SQL
(ogr's files, SpatiaLite, PostgreSQL): a request filtered by the provider
must give exactly the features the expression itself accepts, evaluated
feature by feature: LIKE and ILIKE with '_' and '%' on text that is not
ASCII, NULLs, 64-bit integers against integers and doubles, dates, and a
PostgreSQL char(n) column. The PostgreSQL rows need the test server; the
others run without it."""
import datetime

import pytest
from osgeo import ogr, osr

from orvo._core import (OrvDataSourceURI, OrvFeatureRequest, OrvProviderRegistry, OrvVectorLayer,
                        OrvVectorLayerImport)

BIG = 2 ** 53
ROWS = [
    # name, big, ratio, day, tag
    ("Zürich", BIG + 1, 2.5, datetime.date(2020, 1, 2), "ab"),
    ("Zurich", BIG, 2.0, datetime.date(2019, 12, 31), "abc"),
    ("zürich", -5, None, None, None),
    (None, None, 0.5, datetime.date(2020, 1, 2), " ab"),
    ("50% off", 9223372036854775807, 9007199254740992.0, datetime.date(2021, 6, 1), ""),
    ("a_b", 1, 1.0, None, "a"),
    ("😀 smile", 2, 3.5, datetime.date(2020, 1, 3), "ab"),
]

FILTERS = [
    "\"name\" LIKE 'Z_rich'", "\"name\" LIKE 'Z%rich'", "\"name\" LIKE '%ü%'", "\"name\" LIKE '_ürich'",
    "\"name\" LIKE '_ smile'", "\"name\" LIKE '%\\\\%%'", "\"name\" LIKE 'a\\\\_b'", "\"name\" ILIKE 'z_rich'",
    "\"name\" ILIKE 'ZÜRICH'", "\"name\" NOT LIKE 'Z%'", "NOT (\"name\" ILIKE '%RICH')", "\"name\" = 'Zürich'",
    "\"name\" <> 'Zürich'", "\"name\" IN ('Zürich', 'a_b')", "\"name\" IS NULL", "\"name\" > 'Z'",
    "\"big\" = 9007199254740992", "\"big\" <> 9007199254740992", "\"big\" = 9007199254740993",
    "\"big\" > 9007199254740992", "\"big\" >= 9007199254740992.0", "\"big\" = 9007199254740992.0",
    "\"big\" <> 9007199254740992.0", "\"big\" IN (9007199254740992, 1)", "\"big\" NOT IN (9007199254740992, -5)",
    "\"big\" IS NULL", "\"big\" = 9223372036854775807", "\"big\" < 9223372036854775807.0", "\"big\" < 2.5",
    "\"ratio\" = 2.5", "\"ratio\" > 2", "\"ratio\" = 9007199254740993", "\"ratio\" IS NOT NULL AND \"big\" > 0",
    "\"ratio\" < 1 OR \"name\" LIKE 'Z_rich'",
    "\"day\" = to_date('2020-01-02')", "\"day\" > '2020-01-01'", "\"day\" IS NULL",
]

PG_FILTERS = [
    "\"tag\" = 'ab'", "\"tag\" <> 'ab'", "\"tag\" = 'ab' OR length(\"tag\") < 0", "\"tag\" IN ('ab', 'a')",
    "\"tag\" LIKE 'ab%'", "\"tag\" IS NULL", "\"tag\" = ''",
]


def ogr_file(path, driver):
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("places", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    big = ogr.FieldDefn("big", ogr.OFTInteger64)
    if driver == "ESRI Shapefile":
        big.SetWidth(20)
    lyr.CreateField(big)
    lyr.CreateField(ogr.FieldDefn("ratio", ogr.OFTReal))
    lyr.CreateField(ogr.FieldDefn("day", ogr.OFTDate))
    for i, (name, big_value, ratio, day, _) in enumerate(ROWS):
        f = ogr.Feature(lyr.GetLayerDefn())
        for field, value in (("name", name), ("big", big_value), ("ratio", ratio)):
            if value is not None:
                f.SetField(field, value)
        if day is not None:
            f.SetField("day", day.year, day.month, day.day, 0, 0, 0, 0)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d 1)" % i))
        lyr.CreateFeature(f)
    ds = None
    return str(path)


def check(provider, filters, accepted_ids):
    assert provider.isValid()
    wrong = []
    for text in filters:
        got = {f.id() for f in provider.getFeatures(OrvFeatureRequest().setFilterExpression(text))}
        want = accepted_ids(provider, text)
        if got != want:
            wrong.append((text, sorted(got), sorted(want)))
    assert wrong == []


@pytest.mark.parametrize("driver, name", [("GPKG", "p.gpkg"), ("ESRI Shapefile", "p.shp"), ("GeoJSON", "p.geojson")])
def test_ogr_filters_give_what_the_expression_accepts(tmp_path, driver, name, accepted_ids):
    path = ogr_file(tmp_path / name, driver)
    check(OrvProviderRegistry.instance().provider("ogr", path), FILTERS, accepted_ids)


def test_spatialite_filters_give_what_the_expression_accepts(tmp_path, accepted_ids):
    source = OrvVectorLayer(ogr_file(tmp_path / "p.gpkg", "GPKG") + "|layername=places", "places", "ogr")
    u = OrvDataSourceURI()
    u.setDatabase(str(tmp_path / "p.sqlite"))
    u.setDataSource("", "places", "geom", "", "")
    err, message = OrvVectorLayerImport.importLayer(source, u.uri(), "spatialite", None)
    assert err == OrvVectorLayerImport.NoError, message
    check(OrvProviderRegistry.instance().provider("spatialite", u.uri()), FILTERS, accepted_ids)


def test_postgres_filters_give_what_the_expression_accepts(schema, accepted_ids):
    schema.as_owner("CREATE TABLE %s.places (id serial PRIMARY KEY, name text, big bigint, ratio float8, day date, "
                    "tag char(5), geom geometry(Point, 4326))" % schema.name)
    for i, row in enumerate(ROWS):
        schema.sql("INSERT INTO %s.places (name, big, ratio, day, tag, geom) VALUES (%%s, %%s, %%s, %%s, %%s, "
                   "ST_SetSRID(ST_MakePoint(%%s, 1), 4326))" % schema.name, row + (i,))
    provider = OrvProviderRegistry.instance().provider("postgres", schema.uri("places", key="id"))
    # What SQL itself says of the padded column, for the record: 'ab' = 'ab   ' there.
    assert schema.sql("SELECT count(*) FROM %s.places WHERE tag = 'ab'" % schema.name)[0][0] == 2
    check(provider, FILTERS + PG_FILTERS, accepted_ids)


# Exact decimals (numeric) beside real, double precision, bigint and text:
# the expression reads numeric values as doubles, which SQL's own numeric
# sums and comparisons are not.
NUMBER_ROWS = [
    # a, b, c (numeric), r (real), d (double precision), big (bigint), t (text)
    ("0.1", "0.2", "1.00000000000000000001", 0.1, 0.1, BIG + 1, "0.1"),
    ("0.15", "0.15", "1", 0.5, 0.3, 1, "1"),
    ("0.3", "0", "2.5", 2.5, 2.5, BIG, "x"),
    ("-0.1", "0.4", "0.99999999999999999999", -1.5, 0.30000000000000004, -5, None),
    (None, "1", None, None, None, None, "0.3"),
]

NUMBER_FILTERS = [
    "\"a\" + \"b\" = 0.3", "\"a\" + \"b\" <> 0.3", "\"a\" + \"b\" > 0.3", "\"a\" + \"b\" <= 0.3",
    "\"a\" + \"b\" = \"d\"", "\"a\" * 3 = 0.3", "\"a\" - \"b\" < -0.1", "\"a\" + \"b\" IN (0.3, 1)",
    "\"c\" = 1", "\"c\" <> 1", "\"c\" > 1", "\"c\" >= 1", "\"c\" < 1", "\"c\" IN (1, 2.5)",
    "\"c\" NOT IN (1)", "\"c\" IS NULL", "\"c\" = \"d\" * 1", "\"c\" * 1 = 1", "\"a\" = \"d\"",
    "\"a\" = 0.1", "\"b\" + 1 = 1.2", "\"b\" = \"a\" * 2",
    "\"r\" = 0.1", "\"r\" < 0.1", "\"r\" + \"d\" = 0.2", "\"r\" = \"a\"", "\"r\" IN (0.5, 2.5)",
    "\"d\" = 0.3", "\"d\" + \"a\" = 0.2", "\"d\" > 0.3",
    "\"big\" = 9007199254740993", "\"big\" + 0.5 > 9007199254740992", "\"big\" = \"c\"", "\"big\" + \"a\" > 1",
    "\"t\" = '0.1'", "\"t\" IN ('1', 'x')", "\"t\" IS NULL OR \"a\" + \"b\" = 0.3",
]


def test_postgres_number_columns_filter_as_the_expression_does(schema, accepted_ids):
    schema.as_owner("CREATE TABLE %s.numbers (id serial PRIMARY KEY, a numeric, b numeric(20, 2), c numeric, r real, "
                    "d double precision, big bigint, t text, geom geometry(Point, 4326))" % schema.name)
    for i, row in enumerate(NUMBER_ROWS):
        schema.sql("INSERT INTO %s.numbers (a, b, c, r, d, big, t, geom) VALUES (%%s, %%s, %%s, %%s, %%s, %%s, %%s, "
                   "ST_SetSRID(ST_MakePoint(%%s, 1), 4326))" % schema.name, row + (i,))
    # What SQL itself answers, for the record: its sums of numeric are exact.
    assert schema.sql("SELECT count(*) FROM %s.numbers WHERE a + b = 0.3" % schema.name)[0][0] == 4
    provider = OrvProviderRegistry.instance().provider("postgres", schema.uri("numbers", key="id"))
    fields = provider.fields()
    assert [fields.field(n).typeName() for n in ("a", "b", "c", "r", "d", "big", "t")] == [
        "numeric", "numeric", "numeric", "float4", "float8", "int8", "text"]
    check(provider, NUMBER_FILTERS, accepted_ids)
