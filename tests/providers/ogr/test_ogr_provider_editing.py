"""Editing through the ogr provider: every change read back with OGR; a
refused call changes nothing; capabilities say what GDAL allows."""
import os
import shutil
import stat

import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QVariant

from ogr_helpers import PLACES, make_places, ogr_rows, open_provider
from orvo._core import OrvFeature, OrvFeatureRequest, OrvField, OrvGeometry, OrvVectorDataProvider as P

EDIT_DRIVERS = ["GPKG", "ESRI Shapefile", "GeoJSON", "SQLite", "FlatGeobuf", "CSV"]


def layer_caps(path):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    layer = ds.GetLayer(0)
    layer.GetLayerDefn()  # some drivers find their id column only then
    return {name: bool(layer.TestCapability(cap)) for name, cap in [
        ("write", ogr.OLCSequentialWrite), ("delete", ogr.OLCDeleteFeature), ("random", ogr.OLCRandomWrite),
        ("field", ogr.OLCCreateField), ("delfield", ogr.OLCDeleteField), ("alter", ogr.OLCAlterFieldDefn)]} | {
        "transactions": bool(ds.TestCapability(ogr.ODsCTransactions))}


@pytest.mark.parametrize("driver", EDIT_DRIVERS)
def test_capabilities_follow_the_driver(tmp_path, driver):
    path = make_places(tmp_path, driver)
    caps = layer_caps(path)
    c = open_provider(path).capabilities()
    assert bool(c & P.AddFeatures) == caps["write"]
    assert bool(c & P.DeleteFeatures) == caps["delete"]
    assert bool(c & P.ChangeAttributeValues) == bool(c & P.ChangeGeometries) == caps["random"]
    assert bool(c & P.AddAttributes) == caps["field"]
    assert bool(c & P.DeleteAttributes) == caps["delfield"]
    assert bool(c & P.RenameAttributes) == caps["alter"]
    # Transactions shared by the layers of a file: GeoPackages and SQLite
    # databases (with GDAL's transactions).
    assert bool(c & P.TransactionSupport) == (caps["transactions"] and driver in ("GPKG", "SQLite"))
    assert c & P.SelectAtId


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile", "GeoJSON", "SQLite"])
def test_add_change_delete_features_read_back_by_ogr(tmp_path, driver):
    path = make_places(tmp_path, driver)
    p = open_provider(path)
    new = OrvFeature(p.fields(), 0)
    new.setAttributes(["Ñandú", None, 3.5])
    new.setGeometry(OrvGeometry.fromWkt("POINT (10 20)"))
    ok, added = p.addFeatures([new])
    assert ok, p.errors()
    fid = added[0].id()
    rows = ogr_rows(path)
    assert rows[fid][0]["name"] == "Ñandú" and rows[fid][0]["pop"] is None
    assert rows[fid][1] == "POINT (10 20)"
    first = min(rows)
    assert p.changeAttributeValues({first: {1: 123, 0: None}})
    assert p.changeGeometryValues({fid: OrvGeometry.fromWkt("POINT (11 21)")})
    rows = ogr_rows(path)
    assert rows[first][0]["pop"] == 123 and rows[first][0]["name"] in (None, "")
    assert rows[fid][1] == "POINT (11 21)"
    gone = rows[first][0]["name"]
    assert p.deleteFeatures([first])
    rows = ogr_rows(path)  # GeoJSON numbers its features anew when it is written
    assert gone not in [items["name"] for items, _ in rows.values()] and len(rows) == len(PLACES)
    assert p.featureCount() == len(PLACES)
    assert sorted(f.id() for f in p.getFeatures(OrvFeatureRequest())) == sorted(rows)


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile", "GeoJSON"])
def test_fields_are_added_renamed_and_deleted(tmp_path, driver):
    path = make_places(tmp_path, driver)
    p = open_provider(path)
    assert p.addAttributes([OrvField("extra", QVariant.Int), OrvField("note", QVariant.String, "String", 20)])
    assert [f.name() for f in p.fields()] == ["name", "pop", "ratio", "extra", "note"]
    assert p.changeAttributeValues({1: {3: 7, 4: "ok"}})
    if p.capabilities() & P.RenameAttributes:
        assert p.renameAttributes({4: "remark"})
    assert p.deleteAttributes([1])
    names = [f.name() for f in p.fields()]
    assert names[:3] == ["name", "ratio", "extra"]
    items = ogr_rows(path)[1][0]
    assert list(items) == names and items["extra"] == 7


def test_a_refused_value_in_a_transaction_changes_nothing(tmp_path):
    path = make_places(tmp_path, "GPKG")
    before = ogr_rows(path)
    p = open_provider(path)
    assert not p.changeAttributeValues({1: {1: 5}, 2: {1: "not a number"}})
    assert "not a number" in p.errors()[-1]
    good = OrvFeature(p.fields(), 0)
    good.setAttributes(["fine", 1, 1.0])
    bad = OrvFeature(p.fields(), 0)
    bad.setAttributes(["bad", 2 ** 40, 1.0])  # too large for a 32-bit field
    ok, _ = p.addFeatures([good, bad])
    assert not ok
    assert not p.deleteFeatures([1, 9999])
    assert not p.changeAttributeValues({9999: {0: "x"}})
    assert not p.deleteAttributes([42])
    assert ogr_rows(path) == before


def test_a_refused_value_without_transactions_changes_nothing_either(tmp_path):
    path = make_places(tmp_path, "ESRI Shapefile")
    before = ogr_rows(path)
    p = open_provider(path)
    assert not p.capabilities() & P.TransactionSupport
    assert not p.changeAttributeValues({0: {1: 5}, 1: {1: "x"}})
    assert ogr_rows(path) == before


def readonly_sources(tmp_path):
    path = make_places(tmp_path, "ESRI Shapefile")
    zipped = str(tmp_path / "places.zip")
    shutil.make_archive(str(tmp_path / "places"), "zip", str(tmp_path), ".")
    return ["/vsizip/" + zipped + "/places.shp"]


def test_read_only_sources_refuse_every_edit_and_change_nothing(tmp_path):
    gpkg = make_places(tmp_path, "GPKG", name="ro")
    os.chmod(gpkg, stat.S_IRUSR | stat.S_IRGRP)
    uris = readonly_sources(tmp_path)
    if not os.access(gpkg, os.W_OK):
        uris.append(gpkg)
    for uri in uris:
        p = open_provider(uri)
        assert p.isValid()
        assert not p.capabilities() & P.EditingCapabilities
        f = OrvFeature(p.fields(), 0)
        f.setAttributes(["x", 1, 1.0])
        assert not p.addFeatures([f])[0]
        assert not p.changeAttributeValues({0: {0: "x"}})
        assert not p.deleteFeatures([0, 1])
        assert not p.addAttributes([OrvField("z", QVariant.Int)])
        assert not p.createSpatialIndex()
        assert "read-only" in p.errors()[-1]
        assert p.featureCount() == len(PLACES)


def test_spatial_index_of_a_shapefile_is_written(tmp_path):
    path = make_places(tmp_path, "ESRI Shapefile")
    p = open_provider(path)
    assert p.createSpatialIndex()
    assert os.path.exists(str(tmp_path / "places.qix"))
    assert p.createAttributeIndex(1)
    assert open_provider(make_places(tmp_path, "GPKG")).createSpatialIndex()


HOSTILE_FILES = {
    "truncated.gpkg": lambda good: good["gpkg"][: len(good["gpkg"]) // 3],
    "zeros.gpkg": lambda good: b"\0" * 8192,
    "header.gpkg": lambda good: good["gpkg"][:100] + os.urandom(4000),
    "garbage.gpkg": lambda good: os.urandom(10000),
    "truncated.shp": lambda good: good["shp"][:150],
    "truncated.geojson": lambda good: good["geojson"][: len(good["geojson"]) // 2],
    "nested.geojson": lambda good: b'{"type":"FeatureCollection","features":[' + b"[" * 100000,
    "badgeom.geojson": lambda good: b'{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},'
                                    b'"geometry":{"type":"Polygon","coordinates":[[[0,0],[1]]]}}]}',
    "empty.gpkg": lambda good: b"",
}


def test_hostile_files_give_invalid_providers_or_what_they_can_read(tmp_path, run_cases):
    good_dir = tmp_path / "good"
    good_dir.mkdir()
    good = {}
    for driver, ext in [("GPKG", "gpkg"), ("ESRI Shapefile", "shp"), ("GeoJSON", "geojson")]:
        good[ext] = open(make_places(good_dir, driver), "rb").read()
    bad = tmp_path / "bad"
    bad.mkdir()
    cases = []
    for name, make in HOSTILE_FILES.items():
        path = bad / name
        path.write_bytes(make(good))
        if name.endswith(".shp"):
            for ext in ("shx", "dbf"):
                shutil.copy(str(good_dir / ("places." + ext)), str(bad / ("truncated." + ext)))
        cases.append("read(%r)" % str(path))
    cases.append("read(%r)" % str(tmp_path / "missing.gpkg"))
    cases.append("read(%r)" % str(tmp_path))
    prelude = """
        def read(uri):
            p = OrvProviderRegistry.instance().provider("ogr", uri)
            if not p.isValid():
                return "invalid: " + p.error().message()
            n = sum(1 for _ in p.getFeatures(OrvFeatureRequest()))
            return "valid %d %d" % (n, p.featureCount())
    """
    results = run_cases(cases, prelude)
    for case, result in results.items():
        assert not result.startswith(("crashed", "hung", "raised")), (case, result)
    assert "Cannot open" in results["read(%r)" % str(tmp_path / "missing.gpkg")]
    assert "invalid" in results["read(%r)" % str(bad / "garbage.gpkg")]


def rtree_rows(path):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    sql = ds.ExecuteSQL("SELECT id, minx, maxx, miny, maxy FROM rtree_places_geom ORDER BY id")
    rows = [tuple(f.GetField(i) for i in range(5)) for f in sql]
    ds.ReleaseResultSet(sql)
    return rows


@pytest.mark.parametrize("changes", [
    # numbers and text: written column by column
    {1: {"name": "Zürich 'q' \"x\"; --", "pop": None}, 2: {"pop": 12, "big": 2 ** 40}, 3: {"ratio": 2.5, "pop": "17"},
     4: {"name": None, "ratio": -0.0}},
    # a date among them: the whole row goes through OGR
    {2: {"pop": 3, "day": "2024-05-01"}, 4: {"name": "ok"}},
])
def test_gpkg_value_changes_match_ogr_and_keep_geometry_and_index(tmp_path, changes):
    ours = make_places(tmp_path, "GPKG")
    ds = ogr.Open(ours, 1)
    ds.GetLayer(0).CreateField(ogr.FieldDefn("big", ogr.OFTInteger64))
    ds.GetLayer(0).CreateField(ogr.FieldDefn("day", ogr.OFTDate))
    ds = None
    theirs = str(tmp_path / "theirs.gpkg")
    shutil.copy(ours, theirs)
    index_before = rtree_rows(ours)

    p = open_provider(ours)
    names = [f.name() for f in p.fields().toList()]
    assert p.changeAttributeValues({fid: {names.index(k): v for k, v in values.items()} for fid, values in changes.items()})

    ds = ogr.Open(theirs, 1)
    layer = ds.GetLayer(0)
    for fid, values in changes.items():
        f = layer.GetFeature(fid)
        for k, v in values.items():
            if v is None:
                f.SetFieldNull(k)
            else:
                f.SetField(k, v)
        layer.SetFeature(f)
    ds = None

    got = ogr_rows(ours)
    assert got == ogr_rows(theirs)
    assert got[1][0]["name"] == "Zürich 'q' \"x\"; --" or "day" in changes[2]
    assert rtree_rows(ours) == index_before


def test_gpkg_value_change_of_a_missing_feature_writes_nothing(tmp_path):
    path = make_places(tmp_path, "GPKG")
    before = ogr_rows(path)
    p = open_provider(path)
    assert not p.changeAttributeValues({1: {1: 5}, 2: {0: "x"}, 9999: {1: 6}})
    assert "9999" in p.errors()[-1]
    assert ogr_rows(path) == before
    assert p.changeAttributeValues({3: {1: 6}})
    assert ogr_rows(path)[3][0]["pop"] == 6
