"""Importing layers into new PostGIS tables: the table, its key, geometry
column, SRID and column types as the server (psycopg2) and OGR's PostgreSQL
driver see them, the values written, and the one transaction that leaves
the database as it was when anything fails."""
import datetime
import decimal
import subprocess

import pytest
from osgeo import ogr
from PyQt5.QtCore import QByteArray, QDate, QDateTime, QTime, QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvField, OrvFields, OrvGeometry, Orvo,
                        OrvVectorLayer, OrvVectorLayerImport)

I = OrvVectorLayerImport
WGS84 = OrvCoordinateReferenceSystem("EPSG:4326")



def exists(schema, table):
    return schema.sql("SELECT to_regclass(%s)", ('"%s"."%s"' % (schema.name, table.replace('"', '""')),))[0][0] is not None


def columns(schema, table):
    return dict(schema.sql("SELECT column_name, format_type(atttypid, atttypmod) FROM information_schema.columns c "
                           "JOIN pg_attribute a ON a.attrelid = to_regclass(quote_ident(table_schema) || '.' || "
                           "quote_ident(table_name)) AND a.attname = c.column_name "
                           "WHERE table_schema = %s AND table_name = %s", (schema.name, table)))


def primary_key(schema, table):
    return [r[0] for r in schema.sql(
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
        "WHERE i.indrelid = to_regclass(%s) AND i.indisprimary", ('"%s"."%s"' % (schema.name, table),))]


def ogr_rows(schema, table):
    e = schema.env
    ds = ogr.Open("PG:dbname='%s' host='%s' port='%s' user='%s' password='%s' tables=%s.%s"
                  % (e["db"], e["host"], e["port"], e["user"], e["password"], schema.name, table))
    assert ds is not None
    layer = ds.GetLayer(0)
    srs = layer.GetSpatialRef()
    rows = {f["name"]: (f["population"], f.GetGeometryRef().ExportToWkt()) for f in layer}
    return rows, srs.GetAuthorityCode(None) if srs else None


def test_import_layer_makes_a_postgis_table_of_the_layer(places, schema):
    err, message = I.importLayer(places, schema.uri("places", key="id"), "postgres", None)
    assert err == I.NoError, message
    assert columns(schema, "places") == {"id": "integer", "name": "text", "population": "integer",
                                         "geom": "geometry(Point,4326)"}
    assert primary_key(schema, "places") == ["id"]
    assert schema.sql("SELECT count(*) FROM pg_indexes WHERE schemaname = %s AND indexdef LIKE '%%gist%%'",
                      (schema.name,))[0][0] == 1
    rows, authority = ogr_rows(schema, "places")
    assert authority == "4326" and len(rows) == 6
    assert rows["Lisbon"] == (545796, "POINT (-9.1393 38.7223)")
    assert rows["Faro"][0] is None
    # psql agrees with OGR on the values and the SRID of every row.
    out = subprocess.run(["psql", "-X", "-A", "-t", "-d", schema.env["conn"], "-c",
                          "SELECT name, ST_SRID(geom), ST_AsText(geom) FROM %s.places WHERE name = 'Porto'" % schema.name],
                         check=True, capture_output=True, text=True).stdout
    assert out.strip() == "Porto|4326|POINT(-8.6291 41.1579)"
    # The provider opens what the import made.
    layer = OrvVectorLayer(schema.uri("places", key="id"), "p", "postgres")
    assert layer.isValid() and layer.featureCount() == 6


def test_reprojection_schema_geometry_column_key_and_lowercase_names(places, schema):
    uri = schema.uri("Moved Places", geom="the geom", key="fid")
    err, message = I.importLayer(places, uri, "postgres", OrvCoordinateReferenceSystem("EPSG:3763"),
                                 options={"lowercaseFieldNames": True})
    assert err == I.NoError, message
    # Field names of the source are lower case already: mixed case ones prove the option below.
    assert columns(schema, "Moved Places")["the geom"] == "geometry(Point,3763)"
    assert primary_key(schema, "Moved Places") == ["fid"]
    x, y = schema.sql('SELECT ST_X("the geom"), ST_Y("the geom") FROM %s."Moved Places" WHERE name = %%s'
                      % schema.name, ("Lisbon",))[0]
    assert (x, y) == pytest.approx((-87503.4, -104538.9), abs=0.1)

    fields = OrvFields()
    fields.append(OrvField("MixedCase", QVariant.Int))
    imp = I(schema.uri("lower", key="id"), "postgres", fields, Orvo.WKBNoGeometry, None,
            options={"lowercaseFieldNames": True})
    assert imp.hasError() == I.NoError, imp.errorMessage()
    del imp
    assert set(columns(schema, "lower")) == {"id", "mixedcase"}


def value_features(fields, values):
    f = OrvFeature(fields, 1)
    f.setAttributes(values)
    f.setGeometry(OrvGeometry.fromWkt("POINT (1 2)"))
    return f


TYPES = [
    # field, value written, column type, value psycopg2 reads
    (OrvField("i", QVariant.Int), -2147483648, "integer", -2147483648),
    (OrvField("l", QVariant.LongLong), 2 ** 53 + 1, "bigint", 2 ** 53 + 1),
    (OrvField("d", QVariant.Double), -0.1, "double precision", -0.1),
    (OrvField("n", QVariant.Double, "", 12, 4), -1234.5678, "numeric(12,4)", decimal.Decimal("-1234.5678")),
    (OrvField("n", QVariant.Double, "", 20, 10), 0.00012, "numeric(20,10)", decimal.Decimal("0.00012")),
    (OrvField("n", QVariant.Double, "", 20, 2), 1.5e15, "numeric(20,2)", decimal.Decimal("1500000000000000")),
    (OrvField("n", QVariant.Double, "", 8, 3), 0.0, "numeric(8,3)", decimal.Decimal("0")),
    (OrvField("s", QVariant.String, "", 12), "é ñ 漢字 'x\"", "character varying(12)", "é ñ 漢字 'x\""),
    (OrvField("t", QVariant.String), "tab\tnew\nline \\", "text", "tab\tnew\nline \\"),
    (OrvField("b", QVariant.Bool), True, "boolean", True),
    (OrvField("day", QVariant.Date), QDate(1999, 12, 31), "date", datetime.date(1999, 12, 31)),
    (OrvField("tm", QVariant.Time), QTime(23, 59, 58, 250), "time without time zone", datetime.time(23, 59, 58, 250000)),
    (OrvField("ts", QVariant.DateTime), QDateTime(QDate(2026, 2, 28), QTime(6, 30)), "timestamp without time zone",
     datetime.datetime(2026, 2, 28, 6, 30)),
    (OrvField("raw", QVariant.ByteArray), QByteArray(b"\x00\xffab"), "bytea", b"\x00\xffab"),
]


@pytest.mark.parametrize("field, value, column_type, read", TYPES, ids=[t[2] + "-" + str(i) for i, t in enumerate(TYPES)])
def test_field_types_are_mapped_and_values_written_exactly(schema, field, value, column_type, read):
    fields = OrvFields()
    fields.append(field)
    imp = I(schema.uri("typed", key="id"), "postgres", fields, Orvo.WKBPoint, WGS84)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    assert imp.addFeature(value_features(fields, [value]))
    assert imp.addFeature(value_features(fields, [None]))
    del imp
    assert columns(schema, "typed")[field.name()] == column_type
    rows = schema.sql('SELECT %s FROM %s.typed ORDER BY id' % ('"%s"' % field.name(), schema.name))
    got = rows[0][0]
    assert (bytes(got) if isinstance(got, memoryview) else got) == read
    assert rows[1][0] is None


@pytest.mark.parametrize("wkb_type, wkt, column_type, text", [
    (Orvo.WKBMultiLineString25D, "MultiLineStringZ ((0 0 1, 1 1 2), (2 2 3, 3 3 4))", "geometry(MultiLineStringZ,4326)",
     "MULTILINESTRING Z ((0 0 1,1 1 2),(2 2 3,3 3 4))"),
    (Orvo.WKBPolygon, "Polygon ((0 0, 1 0, 1 1, 0 0))", "geometry(Polygon,4326)", "POLYGON((0 0,1 0,1 1,0 0))"),
    (Orvo.WKBUnknown, "LineString (0 0, 5 5)", "geometry(Geometry,4326)", "LINESTRING(0 0,5 5)"),
])
def test_geometry_types_and_null_geometries(schema, wkb_type, wkt, column_type, text):
    fields = OrvFields()
    imp = I(schema.uri("shapes", key="id"), "postgres", fields, wkb_type, WGS84)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    f = OrvFeature(fields, 1)
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    assert imp.addFeature(f)
    assert imp.addFeature(OrvFeature(fields, 2))
    del imp
    assert columns(schema, "shapes")["geom"] == column_type
    assert schema.sql("SELECT ST_AsText(geom), ST_SRID(geom) FROM %s.shapes ORDER BY id" % schema.name) == [
        (text, 4326), (None, None)]


def test_hostile_names_stay_names(schema):
    fields = OrvFields()
    fields.append(OrvField('x"); DROP TABLE canary; --', QVariant.String))
    schema.as_owner("CREATE TABLE %s.canary (a int)" % schema.name)
    table = 'we"ird; DROP TABLE canary'
    imp = I(schema.uri(table, geom='g"eom', key="id"), "postgres", fields, Orvo.WKBPoint, WGS84)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    f = value_features(fields, ["v"])
    assert imp.addFeature(f)
    del imp
    assert exists(schema, "canary")
    assert set(columns(schema, table)) == {"id", 'x"); DROP TABLE canary; --', 'g"eom'}
    assert schema.sql('SELECT * FROM %s.%s' % (schema.name, '"we""ird; DROP TABLE canary"'))[0][1] == "v"


def test_an_existing_table_is_kept_unless_overwrite(places, schema):
    schema.as_owner("CREATE TABLE %s.places (a int)" % schema.name)
    schema.sql("INSERT INTO %s.places VALUES (7)" % schema.name)
    err, message = I.importLayer(places, schema.uri("places", key="id"), "postgres", None)
    assert err == I.ErrCreateLayer and "exists" in message
    assert schema.sql("SELECT a FROM %s.places" % schema.name) == [(7,)]
    err, message = I.importLayer(places, schema.uri("places", key="id"), "postgres", None, options={"overwrite": True})
    assert err == I.NoError, message
    assert schema.sql("SELECT count(*) FROM %s.places" % schema.name) == [(6,)]


def code_fields():
    fields = OrvFields()
    fields.append(OrvField("code", QVariant.String, "", 3))
    return fields


def failing_import(schema, table, overwrite=False):
    """Two good features, then one the database refuses (too long for its column)."""
    fields = code_fields()
    imp = I(schema.uri(table, key="id"), "postgres", fields, Orvo.WKBPoint, WGS84, overwrite=overwrite)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    for value in ["abc", "def", "too long"]:
        imp.addFeature(value_features(fields, [value]))
    return imp


@pytest.mark.parametrize("where", ["flush", "index", "drop"])
def test_a_refused_feature_rolls_back_the_whole_import(schema, where):
    imp = failing_import(schema, "failing")
    if where == "flush":
        # The server learns of the bad row when the stream ends at the latest.
        imp.flushBuffer()
        imp.createSpatialIndex()
    elif where == "index":
        assert not imp.createSpatialIndex()
    if where != "drop":
        assert imp.hasError() == I.ErrFeatureWriteFailed
        assert "character varying(3)" in imp.errorMessage()
        assert imp.errorCount() == 3
        assert not imp.addFeature(value_features(code_fields(), ["ok"]))
    del imp
    assert not exists(schema, "failing")


def test_a_failed_overwrite_keeps_the_old_table(schema):
    schema.as_owner("CREATE TABLE %s.kept (a int)" % schema.name)
    schema.sql("INSERT INTO %s.kept VALUES (1), (2)" % schema.name)
    imp = failing_import(schema, "kept", overwrite=True)
    assert not imp.createSpatialIndex()
    del imp
    assert schema.sql("SELECT a FROM %s.kept ORDER BY a" % schema.name) == [(1,), (2,)]


def test_a_value_of_the_wrong_type_rolls_back(places, schema):
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))
    imp = I(schema.uri("wrong", key="id"), "postgres", fields, Orvo.WKBPoint, WGS84)
    assert imp.addFeature(value_features(fields, [5]))
    assert imp.addFeature(value_features(fields, ["five"]))
    assert not imp.flushBuffer()
    assert imp.hasError() == I.ErrFeatureWriteFailed and "five" in imp.errorMessage()
    del imp
    assert not exists(schema, "wrong")


def test_nothing_is_seen_before_the_importer_goes(schema):
    fields = OrvFields()
    imp = I(schema.uri("pending", key="id"), "postgres", fields, Orvo.WKBPoint, WGS84)
    f = OrvFeature(fields, 1)
    f.setGeometry(OrvGeometry.fromWkt("POINT (3 4)"))
    assert imp.addFeature(f) and imp.flushBuffer()
    assert not exists(schema, "pending")
    del imp
    assert schema.sql("SELECT id, ST_AsText(geom) FROM %s.pending" % schema.name) == [(1, "POINT(3 4)")]


@pytest.mark.parametrize("case, error", [
    ("unknown crs", I.ErrProjection),
    ("bad password", I.ErrConnectionFailed),
    ("no table", I.ErrCreateLayer),
    ("list field", I.ErrAttributeTypeUnsupported),
    ("field named as geometry", I.ErrAttributeCreationFailed),
])
def test_creation_errors(schema, case, error):
    fields = OrvFields()
    uri = schema.uri("t", key="id")
    crs = WGS84
    if case == "unknown crs":
        crs = OrvCoordinateReferenceSystem()
        crs.createFromProj4("+proj=ortho +lat_0=12.3 +lon_0=45.6 +ellps=WGS84")
    elif case == "bad password":
        uri = schema.uri("t", key="id", password="wrong")
    elif case == "no table":
        uri = schema.conninfo() + " sql="
    elif case == "list field":
        fields.append(OrvField("l", QVariant.StringList))
    else:
        fields.append(OrvField("geom", QVariant.Int))
    imp = I(uri, "postgres", fields, Orvo.WKBPoint, crs)
    assert imp.hasError() == error, imp.errorMessage()
    assert "orvo-test-pw" not in imp.errorMessage()
    assert not imp.addFeature(OrvFeature(fields, 1))
    del imp
    assert not exists(schema, "t")


def test_a_crs_the_database_has_no_srid_for_is_named(places, schema):
    crs = OrvCoordinateReferenceSystem()
    assert crs.createFromProj4("+proj=ortho +lat_0=10 +lon_0=20 +datum=WGS84 +units=m +no_defs")
    err, message = I.importLayer(places, schema.uri("odd", key="id"), "postgres", crs)
    assert err == I.ErrProjection and not exists(schema, "odd")
    named = crs.authid() or crs.description() or crs.toProj4()
    # The editing role may not add it to spatial_ref_sys, and the reason is given.
    assert named and named in message and "permission denied" in message, message
