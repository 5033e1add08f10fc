"""Real data in PostGIS, loaded as users load it (ogr2ogr and SQL), read,
edited and imported through the postgres provider, against psycopg2 and
PostGIS SQL on the same tables and OGR's PostgreSQL driver: declared and
settled geometry types, CRSs of any SRID, ISO WKB, a type asked of a column
of every kind, booleans' extremes, time zones, and multi-part imports."""
import datetime
import fcntl
import json
import os
import subprocess
import sys
import textwrap

import pyproj
import pytest
from osgeo import ogr

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvGeometry, OrvMapLayerRegistry, OrvMapRendererSequentialJob,
                        OrvMapSettings, OrvRectangle, OrvVectorLayer, OrvVectorLayerImport, OrvWKBTypes)

I = OrvVectorLayerImport
DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data")


def data(name):
    return os.path.join(DATA, name)


def pg_ogr_conn(schema, superuser=False):
    e = schema.env
    user, password = ("postgres", "") if superuser else (e["user"], e["password"])
    return "PG:dbname='%s' host='%s' port='%s' user='%s' password='%s'" % (e["db"], e["host"], e["port"], user, password)


def ogr2ogr(schema, source, table, *args, superuser=False):
    """Loads source as ogr2ogr does; as the superuser where it adds a spatial_ref_sys row (the table then
    handed to the editing role)."""
    subprocess.run(["ogr2ogr", "-f", "PostgreSQL", pg_ogr_conn(schema, superuser), source, "-nln", table,
                    "-lco", "SCHEMA=%s" % schema.name, "-lco", "GEOMETRY_NAME=geom", "-lco", "FID=id"] + list(args), check=True, capture_output=True)
    if superuser:
        schema.sql('ALTER TABLE %s."%s" OWNER TO %s' % (schema.name, table, schema.env["user"]))


def ogr_layer(schema, table, geom=None):
    """OGR's PostgreSQL driver's layer of schema.table (with its data source kept)."""
    ds = ogr.Open(pg_ogr_conn(schema) + " schemas=%s" % schema.name)
    assert ds is not None
    name = "%s.%s" % (schema.name, table) if geom is None else "%s.%s(%s)" % (schema.name, table, geom)
    layer = ds.GetLayerByName(table) or ds.GetLayerByName(name)
    assert layer is not None, name
    return ds, layer


def layer(schema, table, **kw):
    lyr = OrvVectorLayer(schema.uri(table, **kw), table, "postgres")
    assert lyr.isValid(), table
    return lyr


def painted(lyr, extent):
    """How many pixels the layer's default drawing paints over extent."""
    OrvMapLayerRegistry.instance().addMapLayers([lyr], False)
    try:
        ms = OrvMapSettings()
        ms.setDestinationCrs(lyr.crs())
        ms.setExtent(OrvRectangle(*extent))
        ms.setOutputSize(QSize(200, 200))
        ms.setBackgroundColor(QColor(255, 255, 255))
        ms.setLayers([lyr.id()])
        job = OrvMapRendererSequentialJob(ms)
        job.start()
        job.waitForFinished()
        image = job.renderedImage()
        return sum(image.pixel(x, y) & 0xFFFFFF != 0xFFFFFF for x in range(0, 200, 2) for y in range(0, 200, 2))
    finally:
        OrvMapLayerRegistry.instance().removeMapLayers([lyr.id()])


def superuser_uri(schema, table, **kw):
    return schema.uri(table, user="postgres", password="", **kw)


def column_type(schema, table, column="geom"):
    return schema.sql("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = %s::regclass "
                      "AND attname = %s", ('"%s"."%s"' % (schema.name, table), column))[0][0]


@pytest.fixture
def srs_rows(pg, pg_env):
    """Taken by a test that adds spatial_ref_sys rows: rows numbered from the greatest one are added one
    test at a time (the lock lives beside the test server's socket), and removed after it."""
    with open(os.path.join(pg_env["host"], "spatial_ref_sys.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with pg.cursor() as cur:
            cur.execute("SELECT max(srid) FROM spatial_ref_sys WHERE srid BETWEEN 900914 AND 998999")
            before = cur.fetchone()[0] or 900913
        try:
            yield
        finally:
            with pg.cursor() as cur:
                cur.execute("DELETE FROM spatial_ref_sys WHERE srid > %s AND srid <= 998999", (before,))
            fcntl.flock(lock, fcntl.LOCK_UN)


def same_crs(ours, theirs_wkt):
    return pyproj.CRS.from_wkt(ours.toWkt()).equals(pyproj.CRS.from_wkt(theirs_wkt), ignore_axis_order=True)


# Declared types of every dimension and kind, and generic columns settled by their rows.
TYPED = [
    ("CURVEPOLYGON", "CURVEPOLYGON(CIRCULARSTRING(0 0, 1 1, 2 0, 1 -1, 0 0))", ogr.wkbCurvePolygon),
    ("MULTICURVE", "MULTICURVE((0 0, 5 5), CIRCULARSTRING(4 0, 4 4, 8 4))", ogr.wkbMultiCurve),
    ("POINTM", "POINT M (1 2 3)", ogr.wkbPointM),
    ("LINESTRINGZM", "LINESTRING ZM (0 0 1 2, 1 1 3 4)", ogr.wkbLineStringZM),
    ("MULTIPOLYGONZ", "MULTIPOLYGON Z (((0 0 1, 1 0 1, 1 1 1, 0 0 1)))", ogr.wkbMultiPolygon25D),
]


@pytest.mark.parametrize("declared, wkt, ogr_type", TYPED, ids=[t[0] for t in TYPED])
@pytest.mark.parametrize("generic", [False, True], ids=["declared", "generic"])
def test_typed_columns_read_drawn_and_imported_of_their_kind(schema, declared, wkt, ogr_type, generic):
    decl = "geometry" if generic else "geometry(%s,4326)" % declared
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, geom %s)" % (schema.name, decl))
    schema.sql("INSERT INTO %s.t (geom) VALUES (ST_GeomFromText(%%s, 4326)), (ST_GeomFromText(%%s, 4326))"
               % schema.name, (wkt, wkt))
    ours = layer(schema, "t")
    ds, theirs = ogr_layer(schema, "t")
    if not generic:
        assert theirs.GetGeomType() == ogr_type
    # The old type names the kind drawn; the import shows the whole type kept.
    expected_old = {ogr.wkbCurvePolygon: 3, ogr.wkbMultiCurve: 5, ogr.wkbPointM: 1,
                    ogr.wkbLineStringZM: 0x80000002 - (1 << 32), ogr.wkbMultiPolygon25D: 0x80000006 - (1 << 32)}
    assert ours.wkbType() == expected_old[ogr_type]
    assert ours.rendererV2() is not None
    assert painted(layer(schema, "t"), (-1, -2, 9, 8)) > 0
    assert ours.crs().authid() == "EPSG:4326"
    err, message = I.importLayer(ours, schema.uri("copy", key="id"), "postgres", None)
    assert err == I.NoError, message
    kind = {"CURVEPOLYGON": "CurvePolygon", "MULTICURVE": "MultiCurve", "POINTM": "PointM",
            "LINESTRINGZM": "LineStringZM", "MULTIPOLYGONZ": "MultiPolygonZ"}[declared]
    assert column_type(schema, "copy") == "geometry(%s,4326)" % kind
    assert schema.sql("SELECT encode(ST_AsBinary(geom), 'hex') FROM %s.copy ORDER BY id" % schema.name) == \
        schema.sql("SELECT encode(ST_AsBinary(geom), 'hex') FROM %s.t ORDER BY id" % schema.name)


@pytest.mark.parametrize("rows, old_type", [
    (("POINT(1 2)", "LINESTRING(0 0, 1 1)"), 0),  # of no one kind
    (("POINT(1 2)", "MULTIPOINT(1 2, 2 1)"), 4),  # MultiPoint
    (("LINESTRING(0 0, 1 1)", "LINESTRING Z (0 1 1, 1 2 2)"), 0x80000002 - (1 << 32)),  # LineString25D
])
def test_a_generic_column_takes_its_rows_kind_and_draws_each(schema, rows, old_type):
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, geom geometry)" % schema.name)
    for wkt in rows:
        schema.sql("INSERT INTO %s.t (geom) VALUES (ST_GeomFromText(%%s, 4326))" % schema.name, (wkt,))
    ours = layer(schema, "t")
    assert ours.wkbType() == old_type and ours.featureCount() == 2
    assert painted(layer(schema, "t"), (-1, -1, 3, 3)) > 0


# ISO WKB, byte for byte as ST_AsBinary gives it.
WKB = ["POINT Z (1 2 3)", "LINESTRING Z (0 0 1, 1 1 2)", "POINT M (1 2 3)", "POLYGON ZM ((0 0 1 2, 1 0 1 2, 1 1 1 2, 0 0 1 2))",
       "MULTIPOINT Z ((1 2 3), (4 5 6))", "GEOMETRYCOLLECTION Z (POINT Z (1 2 3))", "POINT (1 2)"]


@pytest.mark.parametrize("geography", [False, True], ids=["geometry", "geography"])
def test_geometries_come_as_iso_wkb(schema, geography):
    kind = "geography" if geography else "geometry"
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, geom %s)" % (schema.name, kind))
    for wkt in WKB:
        schema.sql("INSERT INTO %s.t (geom) VALUES (ST_GeomFromText(%%s, 4326)::%s)" % (schema.name, kind), (wkt,))
    expected = dict(schema.sql("SELECT id, encode(ST_AsBinary(geom::geometry), 'hex') FROM %s.t" % schema.name))
    got = {f.id(): bytes(f.geometry().asWkb()).hex() for f in layer(schema, "t").getFeatures()}
    assert got == expected
    assert got[1].startswith("01e9030000")  # 1001: a point with Z


def srs_wkt_of_prj(name):
    with open(data(name)) as f:
        return f.read()


def test_crs_of_every_srid_read_from_spatial_ref_sys(schema, srs_rows):
    # 1. What ogr2ogr stores for a .prj without a code: a row of its own.
    ogr2ogr(schema, data("olinda1.shp"), "olinda", superuser=True)
    ds, theirs = ogr_layer(schema, "olinda")
    ours = layer(schema, "olinda")
    assert ours.crs().isValid() and ours.crs().authid() == ""
    assert same_crs(ours.crs(), theirs.GetSpatialRef().ExportToWkt())
    # 2. No authority at all; 3. another authority's code.
    schema.sql("INSERT INTO spatial_ref_sys (srid, srtext, proj4text) VALUES (990001, %s, '')",
               (pyproj.CRS("+proj=ortho +lat_0=10 +lon_0=20 +datum=WGS84 +units=m").to_wkt("WKT1_GDAL"),))
    for table, s in (("custom", 990001), ("esri", 102003)):
        schema.as_owner("CREATE TABLE %s.%s (id serial PRIMARY KEY, geom geometry(Point, %d))" % (schema.name, table, s))
        schema.sql("INSERT INTO %s.%s (geom) VALUES (ST_SetSRID(ST_Point(1000, 2000), %d))" % (schema.name, table, s))
        ours = layer(schema, table)
        ds2, theirs = ogr_layer(schema, table)
        assert ours.crs().isValid(), table
        assert same_crs(ours.crs(), theirs.GetSpatialRef().ExportToWkt()), table
    assert layer(schema, "esri").crs().authid() == "ESRI:102003"
    # 4. A column of SRID 0 whose rows share one.
    schema.as_owner("CREATE TABLE %s.zero (id serial PRIMARY KEY, geom geometry(Point))" % schema.name)
    schema.sql("INSERT INTO %s.zero (geom) VALUES ('SRID=4326;POINT(1 2)'), ('SRID=4326;POINT(3 4)')" % schema.name)
    ours = layer(schema, "zero")
    assert ours.crs().authid() == "EPSG:4326"
    # The box filter is in the rows' SRID.
    assert [f.geometry().exportToWkt() for f in ours.getFeatures(OrvFeatureRequest(OrvRectangle(0, 0, 2, 3)))] == ["Point (1 2)"]


@pytest.mark.parametrize("proj4text, authid", [
    ("+proj=utm +zone=36 +ellps=GRS80 +units=m +no_defs", ""),
    ("+proj=longlat +ellps=GRS80 +no_defs", ""),
    ("+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs", "EPSG:32633"),
])
def test_an_srid_of_proj_text_alone_takes_a_code_only_with_its_datum(schema, srs_rows, proj4text, authid):
    srid = schema.sql("SELECT max(srid) + 1 FROM spatial_ref_sys WHERE srid BETWEEN 900914 AND 998999")[0][0] or 990100
    schema.sql("INSERT INTO spatial_ref_sys (srid, auth_name, auth_srid, srtext, proj4text) VALUES (%s, NULL, NULL, NULL, %s)",
               (srid, proj4text))
    schema.as_owner("CREATE TABLE %s.bare (id serial PRIMARY KEY, geom geometry(Point, %d))" % (schema.name, srid))
    schema.sql("INSERT INTO %s.bare (geom) VALUES (ST_SetSRID(ST_Point(500000, 10), %d))" % (schema.name, srid))
    crs = layer(schema, "bare").crs()
    assert crs.isValid() and crs.authid() == authid
    assert pyproj.CRS.from_wkt(crs.toWkt()).equals(pyproj.CRS(proj4text), ignore_axis_order=True)


def test_a_crs_without_a_code_is_imported_as_a_row_of_its_own(schema, srs_rows):
    src = OrvVectorLayer(data("olinda1.shp"), "olinda", "ogr")
    assert src.crs().authid() == ""
    err, message = I.importLayer(src, superuser_uri(schema, "olinda", key="id"), "postgres", None)
    assert err == I.NoError, message
    schema.sql("ALTER TABLE %s.olinda OWNER TO %s" % (schema.name, schema.env["user"]))
    srid = schema.sql("SELECT srid FROM geometry_columns WHERE f_table_schema = %s AND f_table_name = 'olinda'",
                      (schema.name,))[0][0]
    assert srid >= 900914 and srid != 3823
    ds, theirs = ogr_layer(schema, "olinda")
    assert same_crs(src.crs(), theirs.GetSpatialRef().ExportToWkt())
    assert pyproj.CRS.from_wkt(theirs.GetSpatialRef().ExportToWkt()).equals(pyproj.CRS.from_wkt(srs_wkt_of_prj("olinda1.prj")))
    # A second import of the same CRS takes the same row.
    err, message = I.importLayer(src, superuser_uri(schema, "again", key="id"), "postgres", None)
    assert err == I.NoError, message
    assert schema.sql("SELECT srid FROM geometry_columns WHERE f_table_schema = %s AND f_table_name = 'again'",
                      (schema.name,))[0][0] == srid
    assert layer(schema, "olinda").crs() == src.crs()


def test_a_type_asked_of_a_mixed_column_takes_its_kind(schema):
    ogr2ogr(schema, data("naturalearth_cities.shp"), "mixed", "-nlt", "GEOMETRY")
    # Of every kind and dimension, and of no declared SRID.
    schema.as_owner("ALTER TABLE %s.mixed ALTER COLUMN geom TYPE geometry" % schema.name)
    schema.sql("INSERT INTO {0}.mixed (geom) SELECT ST_Multi(ST_Buffer(geom, 1)) FROM {0}.mixed LIMIT 5; "
               "INSERT INTO {0}.mixed (geom) VALUES ('SRID=4326;LINESTRING Z (0 0 1, 1 1 2)'), "
               "('SRID=4326;MULTIPOINT(1 2, 3 4)'), "
               "('SRID=4326;GEOMETRYCOLLECTION(POINT(1 2), LINESTRING(0 0, 1 1))'), "
               "('SRID=4326;GEOMETRYCOLLECTION(POLYGON((0 0, 1 0, 1 1, 0 0)))'), "
               "('SRID=4326;CIRCULARSTRING(0 0, 1 1, 2 0)'), "
               "('SRID=4326;COMPOUNDCURVE((0 0, 1 0), CIRCULARSTRING(1 0, 2 1, 3 0))'), "
               "('SRID=4326;MULTICURVE((5 5, 6 6))'), "
               "('SRID=4326;CURVEPOLYGON(CIRCULARSTRING(0 0, 2 0, 0 0))')".format(schema.name))
    # Each kind the rows are of, as PostGIS names it.
    kinds = {r[0] for r in schema.sql("SELECT DISTINCT GeometryType(geom) FROM %s.mixed" % schema.name)}
    assert "GEOMETRYCOLLECTION" in kinds
    key = schema.sql("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                     "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = %s::regclass AND i.indisprimary",
                     ('%s.mixed' % schema.name,))[0][0]
    for kind, names in (("Point", ("ST_Point", "ST_MultiPoint")), ("MultiPolygon", ("ST_Polygon", "ST_MultiPolygon")),
                        ("LineString", ("ST_LineString", "ST_MultiLineString")),
                        ("GeometryCollection", ("ST_GeometryCollection",)),
                        ("CircularString", ("ST_CircularString", "ST_MultiCurve")),
                        ("CompoundCurve", ("ST_CompoundCurve", "ST_MultiCurve")),
                        ("CurvePolygon", ("ST_CurvePolygon", "ST_MultiSurface"))):
        expected = sorted(r[0] for r in schema.sql("SELECT %s FROM %s.mixed WHERE ST_GeometryType(geom) IN %%s"
                                                   % (key, schema.name), (names,)))
        assert expected, kind
        ours = layer(schema, "mixed", type=kind, srid=4326)
        assert ours.featureCount() == len(expected), kind
        assert sorted(f.id() for f in ours.getFeatures()) == expected, kind
        assert ours.extent().width() > 0
    # Every kind of the rows holds them, as PostGIS names it.
    for kind in kinds:
        rows = {r[0] for r in schema.sql("SELECT %s FROM %s.mixed WHERE GeometryType(geom) = %%s" % (key, schema.name),
                                         (kind,))}
        ours = {f.id() for f in layer(schema, "mixed", type=kind, srid=4326).getFeatures()}
        assert rows <= ours, kind
    points = layer(schema, "mixed", type="Point", srid=4326)
    line = OrvFeature(points.fields())
    line.setGeometry(OrvGeometry.fromWkt("LineString (0 0, 1 1)"))
    ok, _ = points.dataProvider().addFeatures([line])
    assert not ok
    assert "does not belong" in points.dataProvider().errors()[-1]
    point = OrvFeature(points.fields())
    point.setGeometry(OrvGeometry.fromWkt("Point (7 8)"))
    ok, added = points.dataProvider().addFeatures([point])
    assert ok
    assert schema.sql("SELECT count(*) FROM %s.mixed WHERE ST_Equals(geom, 'SRID=4326;POINT(7 8)')" % schema.name) == [(1,)]


def test_extremes_of_a_boolean_column_and_a_failed_query_reported(schema):
    schema.as_owner("CREATE TABLE %s.b (id serial PRIMARY KEY, v boolean, w boolean, n int)" % schema.name)
    schema.sql("INSERT INTO %s.b (v, w, n) VALUES (true, true, 1), (false, true, 2), (NULL, NULL, 3)" % schema.name)
    ours = OrvVectorLayer('%s table="%s"."b" sql=' % (schema.conninfo(), schema.name), "b", "postgres")
    assert ours.isValid()
    oracle = schema.sql("SELECT bool_and(v), bool_or(v), bool_and(w), bool_or(w) FROM %s.b" % schema.name)[0]
    v, w, n = (ours.fields().indexFromName(x) for x in "vwn")
    assert (ours.minimumValue(v), ours.maximumValue(v), ours.minimumValue(w), ours.maximumValue(w)) == oracle
    assert oracle == (False, True, True, True)
    # A query the server refuses is an error, not a value.
    schema.sql("ALTER TABLE %s.b RENAME COLUMN n TO m" % schema.name)
    provider = ours.dataProvider()
    before = len(provider.errors())
    assert provider.minimumValue(n) is None
    assert len(provider.errors()) == before + 1 and "minimum" in provider.errors()[-1]


TZ_CHILD = textwrap.dedent("""
    import sys
    from PyQt5.QtWidgets import QApplication
    app = QApplication([])
    from PyQt5.QtCore import QDate, QDateTime, QTime, Qt
    from orvo._core import OrvFeature, OrvVectorLayer
    uri = sys.argv[1]
    layer = OrvVectorLayer(uri, "t", "postgres")
    assert layer.isValid()
    p = layer.dataProvider()
    fields = layer.fields()
    local = QDateTime(QDate(2020, 1, 1), QTime(23, 45), Qt.LocalTime)
    f = OrvFeature(fields)
    f.setAttribute(fields.indexFromName("tz"), local)
    f.setAttribute(fields.indexFromName("plain"), local)
    ok, added = p.addFeatures([f])
    assert ok, p.errors()
    fid = added[0].id()
    later = QDateTime(QDate(2020, 7, 1), QTime(6, 30), Qt.LocalTime)
    assert p.changeAttributeValues({fid: {fields.indexFromName("tz"): later}})
    # Read back and written again unchanged.
    g = next(layer.getFeatures())
    assert p.changeAttributeValues({g.id(): {fields.indexFromName("plain"): g["plain"]}})
""")


def test_a_local_time_written_to_timestamptz_is_the_instant_it_names(schema):
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, tz timestamptz, plain timestamp)" % schema.name)
    env = dict(os.environ, TZ="Asia/Kathmandu", QT_QPA_PLATFORM="offscreen")
    run = subprocess.run([sys.executable, "-c", TZ_CHILD, '%s table="%s"."t" sql=' % (schema.conninfo(), schema.name)],
                         env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    rows = schema.sql("SELECT tz AT TIME ZONE 'UTC', plain FROM %s.t" % schema.name)
    # Kathmandu is 5:45 ahead of UTC all year.
    assert rows == [(datetime.datetime(2020, 7, 1, 0, 45), datetime.datetime(2020, 1, 1, 23, 45))]


def test_the_import_keeps_timestamptz(schema):
    schema.as_owner("CREATE TABLE %s.src (id serial PRIMARY KEY, at timestamptz, plain timestamp, "
                    "geom geometry(Point, 4326))" % schema.name)
    schema.sql("INSERT INTO %s.src (at, plain, geom) VALUES ('2021-03-04 05:06:07.5+05:45', '1890-01-02 03:04:05', "
               "'SRID=4326;POINT(1 2)'), (NULL, NULL, NULL)" % schema.name)
    src = layer(schema, "src", key="id")
    err, message = I.importLayer(src, schema.uri("copy", key="id"), "postgres", None)
    assert err == I.NoError, message
    assert column_type(schema, "copy", "at") == "timestamp with time zone"
    assert column_type(schema, "copy", "plain") == "timestamp without time zone"
    assert schema.sql("SELECT at, plain FROM %s.copy ORDER BY id" % schema.name) == \
        schema.sql("SELECT at, plain FROM %s.src ORDER BY id" % schema.name)


# Natural Earth's countries hold populations wider than the N(24,15) their DBF declares: the column
# is made of doubles, as ogr2ogr's with PRECISION=NO, where numeric(24,15) refused the import whole.
@pytest.mark.parametrize("name, multi, attributes", [("naturalearth_lowres", "MultiPolygon", True),
                                                     ("nc", "MultiPolygon", True), ("NY8_utm18", "MultiPolygon", True)])
def test_a_shapefile_of_parts_is_imported_into_a_multi_column(schema, srs_rows, name, multi, attributes):
    src = OrvVectorLayer(data(name + ".shp"), name, "ogr")
    err, message = I.importLayer(src, superuser_uri(schema, "ours", key="id"), "postgres", None,
                                 skipAttributeCreation=not attributes)
    assert err == I.NoError, message
    if name == "naturalearth_lowres":
        assert column_type(schema, "ours", "pop_est") == "double precision"
        ds = ogr.Open(data(name + ".shp"))
        want = sorted(f.GetField("pop_est") for f in ds.GetLayer(0))
        assert sorted(r[0] for r in schema.sql("SELECT pop_est FROM %s.ours" % schema.name)) == want
        assert max(want) >= 1e9
    assert column_type(schema, "ours").startswith("geometry(%s," % multi)
    ogr2ogr(schema, data(name + ".shp"), "theirs", "-nlt", "PROMOTE_TO_MULTI", "-lco", "PRECISION=NO", superuser=True)
    assert schema.sql("SELECT count(*), count(*) FILTER (WHERE ST_Equals(o.geom, t.geom)) FROM {0}.ours o "
                      "JOIN {0}.theirs t USING (id)".format(schema.name)) == [(src.featureCount(),) * 2]
    assert schema.sql("SELECT count(*) FROM {0}.ours WHERE GeometryType(geom) <> %s".format(schema.name),
                      (multi.upper(),)) == [(0,)]


# Polygons of one part and of several, in a layer settled as MultiPolygon: Natural Earth's
# countries as GeoJSON (as ogr2ogr writes them from the Shapefile) and as TopoJSON.
TOPOJSON = {"type": "Topology", "objects": {"countries": {"type": "GeometryCollection", "geometries": [
    {"type": "Polygon", "arcs": [[0]], "properties": {"name": "one"}},
    {"type": "MultiPolygon", "arcs": [[[1]], [[2]]], "properties": {"name": "two"}},
    {"type": "Polygon", "arcs": [[3]], "properties": {"name": "three"}}]}},
    "arcs": [[[0, 0], [1, 0], [1, 1], [0, 0]], [[2, 2], [3, 2], [3, 3], [2, 2]], [[4, 4], [5, 4], [5, 5], [4, 4]],
             [[6, 6], [7, 6], [7, 7], [6, 6]]]}


@pytest.mark.parametrize("kind", ["GeoJSON", "TopoJSON"])
def test_single_and_multi_polygons_are_imported_multi_as_ogr2ogr_promotes_them(schema, srs_rows, tmp_path, kind):
    if kind == "GeoJSON":
        source = str(tmp_path / "countries.geojson")
        subprocess.run(["ogr2ogr", "-f", "GeoJSON", source, data("naturalearth_lowres.shp")], check=True)
        uri = source
    else:
        source = str(tmp_path / "countries.topojson")
        with open(source, "w") as out:
            json.dump(TOPOJSON, out)
        uri = source + "|layername=countries"
    src = OrvVectorLayer(uri, "countries", "ogr")
    assert src.isValid() and src.wkbType() == OrvWKBTypes.MultiPolygon
    kinds = {f.geometry().wkbType() for f in src.getFeatures()}
    assert kinds == {OrvWKBTypes.Polygon, OrvWKBTypes.MultiPolygon}
    err, message = I.importLayer(src, superuser_uri(schema, "ours", key="fid"), "postgres", None)
    assert err == I.NoError, message
    assert column_type(schema, "ours").startswith("geometry(MultiPolygon")
    ogr2ogr(schema, source, "theirs", "-nlt", "PROMOTE_TO_MULTI", "-lco", "PRECISION=NO", superuser=True)
    theirs = schema.sql("SELECT name, ST_AsBinary(geom) FROM %s.theirs ORDER BY name" % schema.name)
    ours = schema.sql("SELECT name, ST_AsBinary(geom) FROM %s.ours ORDER BY name" % schema.name)
    assert len(ours) == src.featureCount() == len(theirs)
    assert [(n, bytes(g)) for n, g in ours] == [(n, bytes(g)) for n, g in theirs]
    assert schema.sql("SELECT count(*) FROM %s.ours WHERE GeometryType(geom) <> 'MULTIPOLYGON'" % schema.name) == [(0,)]


# Surfaces of polygons in every dimension, and a collection holding them.
SURFACES = ["TIN Z (((0 0 0, 0 0 1, 0 1 0, 0 0 0)), ((0 0 0, 0 1 0, 1 1 0, 0 0 0)))", "TIN M (((0 0 4, 0 1 5, 1 1 6, 0 0 4)))",
            "TRIANGLE ZM ((0 0 1 5, 0 1 2 6, 1 1 3 7, 0 0 1 5))", "TRIANGLE ((0 0, 0 1, 1 1, 0 0))",
            "POLYHEDRALSURFACE Z (((0 0 0, 0 1 0, 1 1 0, 1 0 0, 0 0 0)), ((0 0 0, 0 1 0, 0 1 1, 0 0 0)))",
            "GEOMETRYCOLLECTION (TRIANGLE ((0 0, 0 1, 1 1, 0 0)), POINT (1 2))"]


@pytest.mark.parametrize("declared, rows", [("geometry", SURFACES), ("geometry(TINZ,4326)", SURFACES[:1] * 2)],
                         ids=["generic", "tin-z"])
def test_tins_and_triangles_read_as_the_ogr_provider_reads_them(schema, declared, rows):
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, geom %s)" % (schema.name, declared))
    for wkt in rows:
        schema.sql("INSERT INTO %s.t (geom) VALUES (ST_GeomFromText(%%s, 4326))" % schema.name, (wkt,))
    theirs = OrvVectorLayer(pg_ogr_conn(schema) + " schemas=%s|layername=t" % schema.name, "t", "ogr")
    assert theirs.isValid() and theirs.featureCount() == len(rows)

    def geometries(lyr):
        features = list(lyr.getFeatures())
        return {f.id(): bytes(f.geometry().asWkb()).hex() if f.geometry() is not None else None for f in features}

    ours = layer(schema, "t")
    expected, got = geometries(theirs), geometries(ours)
    types = ours.wkbType(), theirs.wkbType()
    del ours, theirs  # their reads end before the schema is dropped, whatever is asserted
    assert len(expected) == len(rows) and all(expected.values())
    assert got == expected
    if declared != "geometry":
        assert types == (0x80000006 - (1 << 32),) * 2  # MultiPolygon25D
