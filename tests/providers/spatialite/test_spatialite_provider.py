"""The SpatiaLite provider against OGR's SQLite driver: databases made with
OGR are read back, edits are read back with OGR, filters go through the
R*Tree, and hostile names, values and filters change nothing else."""
import ctypes
import hashlib
import os
import random
import shutil
import sqlite3
import stat

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant
from shapely import wkt as shapely_wkt
from shapely.geometry import box

from orvo._core import (OrvDataSourceURI, OrvFeature, OrvFeatureRequest, OrvField, OrvGeometry,
                        OrvProviderRegistry, OrvRectangle, OrvVectorDataProvider, OrvVectorLayer, OrvWKBTypes, Orvo)

ogr.UseExceptions()

EDIT_CAPS = (OrvVectorDataProvider.AddFeatures | OrvVectorDataProvider.DeleteFeatures
             | OrvVectorDataProvider.ChangeAttributeValues | OrvVectorDataProvider.ChangeGeometries
             | OrvVectorDataProvider.AddAttributes | OrvVectorDataProvider.DeleteAttributes)


def uri(path, table, geom="", sql="", key=""):
    u = OrvDataSourceURI()
    u.setDatabase(str(path))
    u.setDataSource("", table, geom, sql, key)
    return u.uri()


def spatialite(path, table, geom="", sql="", key=""):
    return OrvProviderRegistry.instance().provider("spatialite", uri(path, table, geom, sql, key))


_EMPTY = []


def empty_spatialite_db(path):
    """A copy of one empty SpatiaLite database made by OGR (its metadata takes seconds to make)."""
    if not _EMPTY:
        import tempfile
        template = os.path.join(tempfile.mkdtemp(), "empty.sqlite")
        ogr.GetDriverByName("SQLite").CreateDataSource(template, options=["SPATIALITE=YES"]).FlushCache()
        _EMPTY.append(template)
    shutil.copyfile(_EMPTY[0], str(path))


def make_db(path, table="places", n=200, index=True, triangles=False, seed=1, fields=None):
    """A SpatiaLite database made by OGR (points, or triangles), with a canary table beside it."""
    rng = random.Random(seed)
    empty_spatialite_db(path)
    ds = ogr.Open(str(path), update=1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(table, srs, ogr.wkbPolygon if triangles else ogr.wkbPoint,
                           options=["GEOMETRY_NAME=geom", "FID=ogc_fid", "LAUNDER=NO", "SPATIAL_INDEX=%s" % ("YES" if index else "NO")])
    fields = fields or [("name", ogr.OFTString), ("pop", ogr.OFTInteger), ("ratio", ogr.OFTReal)]
    for name, kind in fields:
        layer.CreateField(ogr.FieldDefn(name, kind))
    layer.StartTransaction()
    for i in range(n):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(0, ["n%d" % i, "é ñ 漢字", "it's \"quoted\"", "'; DROP TABLE canary; --"][i % 4])
        if i % 5:
            f.SetField(1, rng.randint(0, 1000))
        f.SetField(2, rng.uniform(-1, 1))
        x, y = rng.uniform(0, 100), rng.uniform(0, 50)
        if triangles:
            # A box can meet the triangle's bounding box and miss the triangle.
            wkt = "POLYGON ((%r %r, %r %r, %r %r, %r %r))" % (x, y, x + 3, y, x, y + 3, x, y)
        else:
            wkt = "POINT (%r %r)" % (x, y)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds.ExecuteSQL("CREATE TABLE canary (a INTEGER)")
    ds.ExecuteSQL("INSERT INTO canary VALUES (42)")
    ds = None
    return path


def ogr_rows(path, table):
    ds = ogr.Open(str(path))
    layer = ds.GetLayerByName(table)
    out = {}
    for f in layer:
        g = f.GetGeometryRef()
        out[f.GetFID()] = ([f.GetField(i) for i in range(f.GetFieldCount())], g.ExportToWkt() if g else None)
    return out


def rows(p, request=None):
    out = {}
    for f in p.getFeatures(request or OrvFeatureRequest()):
        g = f.geometry()
        out[f.id()] = (f.attributes(), g.exportToWkt() if g else None)
    return out


def canary_alive(path):
    with sqlite3.connect(str(path)) as db:
        return db.execute("SELECT a FROM canary").fetchall() == [(42,)]


@pytest.fixture
def db(tmp_path):
    return make_db(tmp_path / "db.sqlite")


def test_reads_what_ogr_wrote(db):
    p = spatialite(db, "places", "geom")
    assert p.isValid(), p.errors()
    assert p.geometryType() == Orvo.WKBPoint and p.crs().authid() == "EPSG:4326"
    names = [f.name() for f in p.fields().toList()]
    assert names == ["ogc_fid", "name", "pop", "ratio"]
    assert [f.type() for f in p.fields().toList()] == [QVariant.LongLong, QVariant.String, QVariant.LongLong, QVariant.Double]
    assert p.pkAttributeIndexes() == [0]
    expected = ogr_rows(db, "places")
    got = rows(p)
    assert p.featureCount() == len(expected) == len(got)
    for fid, (attrs, wkt) in expected.items():
        assert got[fid][0][1:] == attrs  # nulls, non-ASCII text, quotes as OGR reads them
        assert shapely_wkt.loads(got[fid][1]).equals_exact(shapely_wkt.loads(wkt), 1e-9)
    e = p.extent()
    xs = [shapely_wkt.loads(w).x for _, w in expected.values()]
    assert (e.xMinimum(), e.xMaximum()) == pytest.approx((min(xs), max(xs)), abs=1e-12)


def test_geometry_column_is_found_when_not_named(db):
    p = spatialite(db, "places")
    assert p.isValid() and p.geometryType() == Orvo.WKBPoint


@pytest.mark.parametrize("index", [True, False])
@pytest.mark.parametrize("exact", [False, True])
def test_rectangle_requests_against_brute_force(tmp_path, index, exact):
    path = make_db(tmp_path / "r.sqlite", n=300, index=index, triangles=exact)
    p = spatialite(path, "places")
    truth = {fid: shapely_wkt.loads(w) for fid, (_, w) in rows(p).items()}
    rng = random.Random(3)
    for _ in range(25):
        x, y = rng.uniform(-5, 95), rng.uniform(-5, 45)
        rect = box(x, y, x + rng.uniform(0.5, 15), y + rng.uniform(0.5, 15))
        request = OrvFeatureRequest(OrvRectangle(*rect.bounds))
        if exact:
            request.setFlags(OrvFeatureRequest.ExactIntersect)
        got = sorted(f.id() for f in p.getFeatures(request))
        want = sorted(fid for fid, g in truth.items() if (g.intersects(rect) if exact else box(*g.bounds).intersects(rect)))
        assert got == want


def test_subset_string_and_id_requests(db):
    p = spatialite(db, "places", "geom", sql="pop > 500")
    expected = {fid: v for fid, v in ogr_rows(db, "places").items() if v[0][1] is not None and v[0][1] > 500}
    assert p.isValid() and p.subsetString() == "pop > 500"
    assert p.featureCount() == len(expected)
    assert sorted(rows(p)) == sorted(expected)
    some = sorted(expected)[:3]
    assert sorted(f.id() for f in p.getFeatures(OrvFeatureRequest().setFilterFids(some + [100000]))) == some
    outside = next(fid for fid in ogr_rows(db, "places") if fid not in expected)
    assert list(p.getFeatures(OrvFeatureRequest(outside))) == []
    assert not p.setSubsetString("pop >") and p.subsetString() == "pop > 500"
    assert p.setSubsetString("") and p.featureCount() == 200


def test_edits_are_read_back_by_ogr(db):
    p = spatialite(db, "places", "geom")
    assert p.capabilities() & EDIT_CAPS == EDIT_CAPS
    f = OrvFeature(p.fields())
    f.setAttributes([None, "añadido", 7, 0.5])
    f.setGeometry(OrvGeometry.fromWkt("POINT (1.5 2.5)"))
    g = OrvFeature(p.fields())
    g.setAttributes([None, None, None, None])
    ok, added = p.addFeatures([f, g])
    assert ok, p.errors()
    new_ids = [a.id() for a in added]
    assert new_ids == [201, 202] and added[0].attributes()[0] == 201
    assert p.changeAttributeValues({1: {1: "changed", 2: None}, 2: {3: 9.25}})
    assert p.changeGeometryValues({3: OrvGeometry.fromWkt("POINT (-1 -2)"), 4: OrvGeometry()})
    assert p.deleteFeatures([5, 6])
    after = ogr_rows(db, "places")
    assert after[201] == (["añadido", 7, 0.5], "POINT (1.5 2.5)")
    assert after[202] == ([None, None, None], None)
    assert after[1][0][:2] == ["changed", None] and after[2][0][2] == 9.25
    assert after[3][1] == "POINT (-1 -2)" and after[4][1] is None
    assert 5 not in after and 6 not in after and len(after) == 200
    assert p.featureCount() == 200

    assert p.addAttributes([OrvField("extra", QVariant.Int), OrvField("when", QVariant.Date)])
    assert [x.name() for x in p.fields().toList()][-2:] == ["extra", "when"]
    assert p.changeAttributeValues({7: {4: 12}})
    assert p.renameAttributes({4: "renamed"})
    assert p.deleteAttributes([3])
    ds = ogr.Open(str(db))
    layer = ds.GetLayerByName("places")
    defn = layer.GetLayerDefn()
    assert [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())] == ["name", "pop", "renamed", "when"]
    assert layer.GetFeature(7).GetField("renamed") == 12


def test_a_failing_edit_changes_nothing(db):
    p = spatialite(db, "places", "geom")
    before = ogr_rows(db, "places")
    good = OrvFeature(p.fields())
    good.setAttributes([None, "ok", 1, 1.0])
    good.setGeometry(OrvGeometry.fromWkt("POINT (1 1)"))
    bad_value = OrvFeature(p.fields())
    bad_value.setAttributes([None, "bad", "not a number", 1.0])
    wrong_type = OrvFeature(p.fields())
    wrong_type.setAttributes([None, "line", 1, 1.0])
    wrong_type.setGeometry(OrvGeometry.fromWkt("LINESTRING (0 0, 1 1)"))
    for batch in ([good, bad_value], [good, wrong_type]):
        ok, _ = p.addFeatures(batch)
        assert not ok and p.errors()
    assert not p.changeAttributeValues({1: {1: "fine"}, 2: {2: "not a number"}})
    assert not p.changeAttributeValues({1: {1: "fine"}, 2: {99: 1}})
    assert not p.changeGeometryValues({1: OrvGeometry.fromWkt("POINT (0 0)"), 2: OrvGeometry.fromWkt("LINESTRING (0 0, 1 1)")})
    assert not p.addAttributes([OrvField("fresh", QVariant.Int), OrvField("name", QVariant.String)])
    assert not p.deleteAttributes([0])  # the primary key
    assert ogr_rows(db, "places") == before
    assert [f.name() for f in p.fields().toList()] == ["ogc_fid", "name", "pop", "ratio"]


def test_a_commit_failing_at_its_additions_changes_nothing(db):
    # The values, deletions and the new column go in first; the additions
    # are refused: the commit must take them all back.
    with sqlite3.connect(str(db)) as con:
        con.execute("CREATE TRIGGER no_insert BEFORE INSERT ON places BEGIN SELECT RAISE(ABORT, 'no new places'); END")
    before = ogr_rows(db, "places")
    layer = OrvVectorLayer(uri(db, "places", "geom"), "places", "spatialite")
    assert layer.isValid() and layer.startEditing()
    changed, deleted = sorted(before)[:2]
    assert layer.changeAttributeValue(changed, 1, "changed")
    assert layer.deleteFeature(deleted)
    assert layer.addAttribute(OrvField("note", QVariant.String, "text"))
    f = OrvFeature(layer.fields())
    f.setAttributes([None, "new", 1, 1.0, "n"])
    f.setGeometry(OrvGeometry.fromWkt("POINT (1 1)"))
    assert layer.addFeature(f)
    assert not layer.commitChanges()
    assert any("no new places" in e for e in layer.commitErrors()), layer.commitErrors()
    assert not any("taken back" in e for e in layer.commitErrors()), layer.commitErrors()
    assert ogr_rows(db, "places") == before
    buf = layer.editBuffer()
    assert buf.changedAttributeValues() == {changed: {1: "changed"}} and buf.deletedFeatureIds() == [deleted]
    assert len(buf.addedFeatures()) == 1 and [a.name() for a in buf.addedAttributes()] == ["note"]
    assert [a.name() for a in layer.dataProvider().fields().toList()] == ["ogc_fid", "name", "pop", "ratio"]
    assert [a.name() for a in layer.fields().toList()] == ["ogc_fid", "name", "pop", "ratio", "note"]
    assert canary_alive(db)


def test_read_only_file_reports_failure_and_changes_nothing(db):
    os.chmod(db, stat.S_IRUSR | stat.S_IRGRP)
    try:
        before = hashlib.sha256(db.read_bytes()).hexdigest()
        p = spatialite(db, "places", "geom")
        assert p.isValid()
        assert not p.capabilities() & EDIT_CAPS
        f = OrvFeature(p.fields())
        assert p.addFeatures([f])[0] is False
        assert not p.deleteFeatures([1])
        assert not p.changeAttributeValues({1: {1: "x"}})
        assert not p.addAttributes([OrvField("x", QVariant.Int)])
        assert not p.createSpatialIndex()
        assert "read-only" in " ".join(p.errors())
        assert hashlib.sha256(db.read_bytes()).hexdigest() == before
    finally:
        os.chmod(db, stat.S_IRUSR | stat.S_IWUSR)


def test_spatial_index_created_on_request(tmp_path):
    path = make_db(tmp_path / "noindex.sqlite", index=False)
    p = spatialite(path, "places", "geom")
    assert p.capabilities() & OrvVectorDataProvider.CreateSpatialIndex
    want = sorted(f.id() for f in p.getFeatures(OrvFeatureRequest(OrvRectangle(10, 10, 40, 30))))
    assert p.createSpatialIndex(), p.errors()
    assert not p.capabilities() & OrvVectorDataProvider.CreateSpatialIndex
    with sqlite3.connect(str(path)) as con:
        assert con.execute("SELECT spatial_index_enabled FROM geometry_columns").fetchone() == (1,)
        assert con.execute("SELECT count(*) FROM idx_places_geom").fetchone() == (200,)
    assert sorted(f.id() for f in p.getFeatures(OrvFeatureRequest(OrvRectangle(10, 10, 40, 30)))) == want
    assert p.createAttributeIndex(2)


# SpatiaLite refuses quotes in the names of geometry tables; other tables and fields may hold them.
HOSTILE_TABLE = "weird); DROP TABLE canary; --"
HOSTILE = "we\"ird 'name'; DROP TABLE canary; --"


def test_hostile_table_and_field_names(tmp_path):
    path = make_db(tmp_path / "h.sqlite", table=HOSTILE_TABLE, n=20,
                   fields=[(HOSTILE, ogr.OFTString), ("po\"p", ogr.OFTInteger), ("r'", ogr.OFTReal)])
    p = spatialite(path, HOSTILE_TABLE, "geom")
    assert p.isValid(), p.errors()
    assert [f.name() for f in p.fields().toList()] == ["ogc_fid", HOSTILE, "po\"p", "r'"]
    assert len(rows(p)) == 20
    f = OrvFeature(p.fields())
    f.setAttributes([None, "'); DROP TABLE canary; --", 1, 2.0])
    assert p.addFeatures([f])[0]
    assert p.changeAttributeValues({1: {1: "x\"); DROP TABLE canary; --"}})
    assert p.renameAttributes({2: "new\"name'; --"})
    assert p.addAttributes([OrvField("a\"); DROP TABLE canary; --", QVariant.String)])
    assert p.deleteAttributes([3])
    assert p.createAttributeIndex(1)
    assert p.deleteFeatures([2])
    assert canary_alive(path)
    got = ogr_rows(path, HOSTILE_TABLE)
    assert got[21][0][0] == "'); DROP TABLE canary; --" and got[1][0][0] == "x\"); DROP TABLE canary; --"

    with sqlite3.connect(str(path)) as con:
        con.execute('CREATE TABLE "%s" (id INTEGER PRIMARY KEY, "%s" TEXT)' % (HOSTILE.replace('"', '""'), HOSTILE.replace('"', '""')))
        con.execute('INSERT INTO "%s" VALUES (7, ?)' % HOSTILE.replace('"', '""'), (HOSTILE,))
    t = spatialite(path, HOSTILE)
    assert t.isValid(), t.errors()
    assert t.geometryType() == Orvo.WKBNoGeometry and rows(t) == {7: ([7, HOSTILE], None)}
    assert t.changeAttributeValues({7: {1: "changed"}}) and t.deleteFeatures([7])
    assert canary_alive(path)


@pytest.mark.parametrize("subset", [
    "name = ''; DROP TABLE canary; --'",
    "1); DROP TABLE canary; --",
    "1) --",
    "name = 'x' /*",
    "DropGeoTable('canary') = 1",
    "(SELECT count(*) FROM canary) > 0 AND CreateSpatialIndex('canary', 'a') IS NULL",
    "ExportSHP('places', 'geom', '%s', 'UTF-8') > 0",
    "load_extension('mod_spatialite') IS NULL",
    "(SELECT 1 FROM pragma_table_info('canary')) = 1",
])
def test_hostile_subset_strings_change_nothing(db, tmp_path, subset):
    before = hashlib.sha256(db.read_bytes()).hexdigest()
    subset = subset.replace("%s", str(tmp_path / "out"))
    p = spatialite(db, "places", "geom", sql=subset)
    if p.isValid():
        list(p.getFeatures(OrvFeatureRequest()))
    q = spatialite(db, "places", "geom")
    q.setSubsetString(subset)
    list(q.getFeatures(OrvFeatureRequest()))
    q.extent()
    assert canary_alive(db)
    assert hashlib.sha256(db.read_bytes()).hexdigest() == before
    assert not any(name.startswith("out") for name in os.listdir(tmp_path))


@pytest.mark.parametrize("value", ["'; DROP TABLE canary; --", "\" OR 1=1 --", "x'); DELETE FROM places; --"])
def test_filter_values_are_data(db, value):
    p = spatialite(db, "places", "geom")
    ok, added = p.addFeatures([OrvFeature(p.fields())])
    fid = added[0].id()
    assert p.changeAttributeValues({fid: {1: value}})
    assert [f.attributes()[1] for f in p.getFeatures(OrvFeatureRequest(fid))] == [value]
    expression = OrvFeatureRequest().setFilterExpression("name = '%s'" % value.replace("'", "''"))
    assert [f.id() for f in p.getFeatures(expression)] == sorted(
        k for k, v in ogr_rows(db, "places").items() if v[0][0] == value)
    assert canary_alive(db) and p.featureCount() == 201


def test_sources_that_cannot_be_opened(tmp_path, db):
    (tmp_path / "not_a_db.sqlite").write_bytes(b"this is not a database" * 100)
    cases = [
        uri(tmp_path / "missing.sqlite", "places"),
        uri(tmp_path / "not_a_db.sqlite", "places"),
        uri(db, "no_such_table"),
        uri(db, "places", "no_such_column"),
        uri(db, "places", "geom", key="no_such_key"),
        uri(db, "places", "geom", sql="no_such_column > 1"),
        "dbname='' table=\"places\"",
        "",
    ]
    for text in cases:
        p = OrvProviderRegistry.instance().provider("spatialite", text)
        assert not p.isValid() and p.errors(), text
    assert not (tmp_path / "missing.sqlite").exists()


def test_views_need_a_key_and_are_read_only(db):
    with sqlite3.connect(str(db)) as con:
        con.execute("CREATE VIEW big AS SELECT ogc_fid AS id, name, pop FROM places WHERE pop > 900")
    assert not spatialite(db, "big").isValid()
    p = spatialite(db, "big", key="id")
    assert p.isValid(), p.errors()
    assert p.geometryType() == Orvo.WKBNoGeometry
    assert sorted(rows(p)) == sorted(k for k, v in ogr_rows(db, "places").items() if v[0][1] and v[0][1] > 900)
    assert not p.capabilities() & EDIT_CAPS and not p.deleteFeatures([1])


def create_empty_layer(text, fields, wkb_type, crs="EPSG:4326", overwrite=False):
    lib = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libcreate_empty_layer.so"))
    error = ctypes.create_string_buffer(1000)
    mapping = (ctypes.c_int * 16)()
    rc = lib.orvtest_create_empty_layer(b"spatialite", text.encode(), fields.encode(), int(wkb_type), crs.encode(),
                                        int(overwrite), error, 1000, mapping)
    return rc, error.value.decode(), list(mapping)[:len([f for f in fields.split(",") if f])]


def test_create_empty_layer(tmp_path):
    path = tmp_path / "new.sqlite"
    rc, error, mapping = create_empty_layer(uri(path, "towns", "geom"), "name:s,pop:i,big:l,ratio:d,day:D",
                                            Orvo.WKBMultiPolygon)
    assert rc == 0, error
    assert mapping == [1, 2, 3, 4, 5]  # after the key column
    ds = ogr.Open(str(path))
    layer = ds.GetLayerByName("towns")
    assert layer.GetGeomType() == ogr.wkbMultiPolygon and layer.GetSpatialRef().GetAuthorityCode(None) == "4326"
    defn = layer.GetLayerDefn()
    assert [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName()) for i in range(defn.GetFieldCount())] == [
        ("name", "String"), ("pop", "Integer"), ("big", "Integer64"), ("ratio", "Real"), ("day", "Date")]
    ds = None
    p = spatialite(path, "towns", "geom")
    assert p.isValid() and p.capabilities() & EDIT_CAPS == EDIT_CAPS
    f = OrvFeature(p.fields())
    f.setAttributes([None, "x", 1, 2**40, 0.5, None])
    f.setGeometry(OrvGeometry.fromWkt("POLYGON ((0 0, 1 0, 1 1, 0 0))"))  # made multi on the way in
    assert p.addFeatures([f])[0], p.errors()
    assert ogr_rows(path, "towns")[1] == (["x", 1, 2**40, 0.5, None], "MULTIPOLYGON (((0 0,1 0,1 1,0 0)))")

    rc, error, _ = create_empty_layer(uri(path, "towns", "geom"), "a:s", Orvo.WKBPoint)
    assert rc != 0 and "exists" in error and len(ogr_rows(path, "towns")) == 1
    rc, error, _ = create_empty_layer(uri(path, "towns", "geom"), "a:s", Orvo.WKBPoint, overwrite=True)
    assert rc == 0, error
    assert spatialite(path, "towns").geometryType() == Orvo.WKBPoint and ogr_rows(path, "towns") == {}


def test_create_empty_layer_failures_leave_no_file(tmp_path):
    path = tmp_path / "new.sqlite"
    for target, fields in [(path, "geom:s"), (tmp_path / "no_such_dir" / "x.sqlite", "a:s")]:
        rc, error, _ = create_empty_layer(uri(target, "t", "geom"), fields, Orvo.WKBPoint)
        assert rc != 0 and error
        assert not target.exists()
    rc, error, _ = create_empty_layer(uri(path, "t; DROP TABLE x; --", "geom"), "pk:i,v'\"; --:s", Orvo.WKBNoGeometry, "")
    assert rc == 0, error
    p = spatialite(path, "t; DROP TABLE x; --")
    assert [f.name() for f in p.fields().toList()] == ["pk", "v'\"; --"] and p.pkAttributeIndexes() == [0]


def test_values_read_as_sqlite_stored_them(tmp_path):
    # An INTEGER column keeps a REAL that is not a whole number (or too large
    # for 64 bits) as it came, and a column declared POINT that is no
    # registered geometry holds blobs: each reads as sqlite3 reads it.
    path = tmp_path / "values.sqlite"
    empty_spatialite_db(path)
    blob = bytes(range(40))
    with sqlite3.connect(str(path)) as db:
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, pt POINT)")
        db.executemany("INSERT INTO t (v, pt) VALUES (?, ?)", [(2.7, blob), (-0.5, None), (1e19, None), (5, None)])
    want = sqlite3.connect(str(path)).execute("SELECT id, v, pt FROM t ORDER BY id").fetchall()
    p = spatialite(path, "t")
    assert p.isValid()
    assert p.fields().field("pt").type() == QVariant.ByteArray
    got = [(f.id(), f["v"], f["pt"]) for f in p.getFeatures(OrvFeatureRequest())]
    assert got == [(i, v, None if pt is None else bytes(pt)) for i, v, pt in want]
    assert [type(v) for _, v, _ in got] == [float, float, float, int]


def test_a_text_key_is_refused_and_edits_of_missing_ids_fail(tmp_path):
    path = tmp_path / "keys.sqlite"
    empty_spatialite_db(path)
    with sqlite3.connect(str(path)) as db:
        db.execute("CREATE TABLE t (code TEXT PRIMARY KEY, v INTEGER)")
        db.executemany("INSERT INTO t VALUES (?, ?)", [("A1", 1), ("B2", 2), ("7", 3)])
    rows = lambda: sqlite3.connect(str(path)).execute("SELECT code, v FROM t ORDER BY code").fetchall()
    before = rows()
    # Text codes would all read as the id 0 (or 7), and edits through them reach nothing.
    keyed = spatialite(path, "t", key="code")
    assert not keyed.isValid()
    assert any("code" in e and "integer" in e for e in keyed.errors())
    p = spatialite(path, "t")
    ids = sorted(f.id() for f in p.getFeatures(OrvFeatureRequest()))
    assert len(ids) == 3
    missing = max(ids) + 100
    assert not p.changeAttributeValues({missing: {1: 555}})
    assert not p.deleteFeatures([missing])
    # Some ids found, one missing: nothing is done.
    assert not p.deleteFeatures([ids[0], missing])
    assert rows() == before
    assert p.deleteFeatures([ids[0]])
    assert len(rows()) == 2
