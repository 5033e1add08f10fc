"""Reading through the ogr provider, checked against what OGR itself reads."""
import sqlite3

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QDate, QDateTime, QTime, Qt, QVariant

from ogr_helpers import PLACES, make_places, ogr_exceptions_off, ogr_rows, open_provider
from orvo._core import OrvFeatureRequest, OrvGeometry, Orvo, OrvRectangle

READ_DRIVERS = ["GPKG", "ESRI Shapefile", "GeoJSON", "CSV", "GML", "KML", "FlatGeobuf", "SQLite"]


def features(provider, request=None):
    return {f.id(): f for f in provider.getFeatures(request or OrvFeatureRequest())}


@pytest.mark.parametrize("driver", READ_DRIVERS)
def test_every_driver_reads_what_ogr_reads(tmp_path, driver):
    path = make_places(tmp_path, driver)
    p = open_provider(path)
    assert p.isValid(), p.error().message()
    assert p.storageType() == driver or (driver, p.storageType()) == ("KML", "LIBKML")
    expected = ogr_rows(path)
    assert p.featureCount() == len(expected) == len(PLACES)
    got = features(p)
    assert sorted(got) == sorted(expected)
    names = [f.name() for f in p.fields()]
    for fid, (items, wkt) in expected.items():
        f = got[fid]
        for name, value in items.items():
            mine = f[names.index(name)]
            if value is None or value == "":
                assert mine in (None, "")
            elif isinstance(value, float):
                assert float(mine) == pytest.approx(value)
            else:
                assert str(mine) == str(value)
        assert OrvGeometry.fromWkt(wkt).equals(f.geometry())
    if driver not in ("CSV",):
        assert p.crs().authid() == "EPSG:4326"
    e = p.extent()
    assert (e.xMinimum(), e.yMaximum()) == pytest.approx((-9.1393, 39.9))


def test_field_types_and_values_of_every_kind(tmp_path):
    path = str(tmp_path / "types.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("t", None, ogr.wkbNone)
    specs = [("i64", ogr.OFTInteger64, None), ("flag", ogr.OFTInteger, ogr.OFSTBoolean), ("day", ogr.OFTDate, None),
             ("at", ogr.OFTDateTime, None), ("blob", ogr.OFTBinary, None),
             ("txt", ogr.OFTString, None)]
    for name, kind, sub in specs:
        fd = ogr.FieldDefn(name, kind)
        if sub:
            fd.SetSubType(sub)
        layer.CreateField(fd)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField("i64", 2 ** 53 + 1)
    f.SetField("flag", 1)
    f.SetField("day", "2024/02/29")
    f.SetField("at", "2021/03/04 05:06:07.250+00")
    f.SetFieldBinaryFromHexString("blob", "00FF10")
    f.SetField("txt", "ação")
    layer.CreateFeature(f)
    layer.CreateFeature(ogr.Feature(layer.GetLayerDefn()))  # every value null
    ds = None
    p = open_provider(path)
    types = [fld.type() for fld in p.fields()]
    assert types == [QVariant.LongLong, QVariant.Bool, QVariant.Date, QVariant.DateTime, QVariant.ByteArray, QVariant.String]
    assert p.geometryType() == Orvo.WKBNoGeometry
    first, second = list(p.getFeatures(OrvFeatureRequest()))
    assert first.attributes()[:4] == [2 ** 53 + 1, True, QDate(2024, 2, 29),
                                      QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 250), Qt.UTC)]
    assert bytes(first["blob"]) == b"\x00\xff\x10" and first["txt"] == "ação"
    assert second.attributes() == [None] * 6


def test_geojson_lists_read_as_lists(tmp_path):
    path = tmp_path / "lists.geojson"
    path.write_text('{"type":"FeatureCollection","features":[{"type":"Feature","properties":'
                    '{"ints":[1,2,3],"reals":[1.5,2.5],"strs":["a","b"]},"geometry":null}]}')
    p = open_provider(str(path))
    f = next(iter(p.getFeatures(OrvFeatureRequest())))
    assert f["ints"] == [1, 2, 3] and f["reals"] == [1.5, 2.5] and f["strs"] == ["a", "b"]


def multi_layer_gpkg(tmp_path):
    path = str(tmp_path / "multi.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    for name, kind, wkts in [("roads", ogr.wkbLineString, ["LINESTRING (0 0, 1 1)", "LINESTRING (1 1, 2 0)"]),
                             ("zones", ogr.wkbPolygon, ["POLYGON ((0 0, 1 0, 1 1, 0 0))"]),
                             ("notes", ogr.wkbNone, [])]:
        layer = ds.CreateLayer(name, None, kind)
        for wkt in wkts:
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(f)
    ds = None
    return path


def test_sub_layers_are_listed_and_chosen_by_name_or_index(tmp_path):
    path = multi_layer_gpkg(tmp_path)
    p = open_provider(path)
    assert p.subLayerCount() == 3
    assert p.subLayers() == ["0:roads:2:LineString", "1:zones:1:Polygon", "2:notes:0:NoGeometry"]
    zones = open_provider(path + "|layername=zones")
    assert zones.featureCount() == 1 and zones.geometryType() == Orvo.WKBPolygon
    roads = open_provider(path + "|layerid=0")
    assert roads.featureCount() == 2 and roads.geometryType() == Orvo.WKBLineString
    assert open_provider(path + "|layerid=2").geometryType() == Orvo.WKBNoGeometry


@pytest.mark.parametrize("suffix", ["|layername=nosuch", "|layerid=7", "|layerid=x"])
def test_missing_layers_give_an_invalid_provider_with_a_reason(tmp_path, suffix):
    p = open_provider(multi_layer_gpkg(tmp_path) + suffix)
    assert not p.isValid()
    assert "no layer" in p.error().message()
    assert p.featureCount() == -1 and list(p.getFeatures(OrvFeatureRequest())) == []


def test_geometry_type_picks_one_kind_of_a_mixed_layer(tmp_path):
    path = tmp_path / "mixed.geojson"
    path.write_text('{"type":"FeatureCollection","features":['
                    '{"type":"Feature","properties":{"k":1},"geometry":{"type":"Point","coordinates":[0,0]}},'
                    '{"type":"Feature","properties":{"k":2},"geometry":{"type":"MultiPoint","coordinates":[[1,1]]}},'
                    '{"type":"Feature","properties":{"k":3},"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]}')
    points = open_provider(str(path) + "|geometrytype=Point")
    assert points.geometryType() == Orvo.WKBPoint
    assert sorted(f["k"] for f in points.getFeatures(OrvFeatureRequest())) == [1, 2]
    assert points.featureCount() == 2
    lines = open_provider(str(path) + "|geometrytype=LineString")
    assert [f["k"] for f in lines.getFeatures(OrvFeatureRequest())] == [3]


def spread_points(tmp_path, driver="GPKG"):
    rows = [("p%d" % i, i, i / 10.0, "POINT (%d %d)" % (i % 20, i // 20)) for i in range(400)]
    return make_places(tmp_path, driver, rows=rows)


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile", "FlatGeobuf"])
def test_rectangle_requests_match_ogr_spatial_filter(tmp_path, driver):
    path = spread_points(tmp_path, driver)
    p = open_provider(path)
    rect = OrvRectangle(2.5, 3.5, 7.2, 9.9)
    got = sorted(f["pop"] for f in p.getFeatures(OrvFeatureRequest(rect)))
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    layer.SetSpatialFilterRect(2.5, 3.5, 7.2, 9.9)
    assert got == sorted(f.GetField("pop") for f in layer) and len(got) == 5 * 6
    # Without geometries in the result the rectangle still finds the same features.
    request = OrvFeatureRequest(rect).setFlags(OrvFeatureRequest.NoGeometry)
    bare = list(p.getFeatures(request))
    assert sorted(f["pop"] for f in bare) == got
    assert all(f.geometry() is None or f.geometry().isEmpty() for f in bare)


def test_id_requests_with_and_without_a_subset(tmp_path):
    path = spread_points(tmp_path)
    p = open_provider(path)
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest(5))] == [5]
    assert list(p.getFeatures(OrvFeatureRequest(9999))) == []
    ids = [f.id() for f in p.getFeatures(OrvFeatureRequest().setFilterFids([3, 1, 400, 1234]))]
    assert ids == [1, 3, 400]
    assert p.setSubsetString('"pop" >= 100')
    # fids 1 and 3 hold pop 0 and 2: outside the subset.
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest().setFilterFids([1, 3, 150]))] == [150]
    assert list(p.getFeatures(OrvFeatureRequest(3))) == []


def test_expression_requests_see_every_attribute_and_subsets_null_the_others(tmp_path):
    path = spread_points(tmp_path)
    p = open_provider(path)
    request = OrvFeatureRequest().setFilterExpression("pop = 42").setSubsetOfAttributes([0])
    [f] = list(p.getFeatures(request))
    assert f["name"] == "p42"
    plain = OrvFeatureRequest().setSubsetOfAttributes([1]).setFlags(OrvFeatureRequest.Flags(OrvFeatureRequest.NoGeometry) | OrvFeatureRequest.SubsetOfAttributes)
    f = next(iter(p.getFeatures(plain)))
    assert f.attributes() == [None, 0, None] and f.geometry() is None


def test_iterators_run_side_by_side_and_rewind(tmp_path):
    p = open_provider(spread_points(tmp_path))
    a = p.getFeatures(OrvFeatureRequest())
    b = p.getFeatures(OrvFeatureRequest())
    first = [next(a).id() for _ in range(3)]
    assert [next(b).id() for _ in range(3)] == first
    assert next(a).id() == 4
    assert a.rewind() and next(a).id() == first[0]
    assert a.close() and list(a) == []
    source = p.featureSource()
    del p
    assert len(list(source.getFeatures(OrvFeatureRequest()))) == 400


def test_subset_strings_filter_counts_extent_and_uri(tmp_path):
    path = make_places(tmp_path)
    p = open_provider(path + "|subset=pop > 1000")
    assert p.isValid() and p.subsetString() == "pop > 1000"
    assert p.featureCount() == 2
    assert p.setSubsetString("ratio < 1 OR ratio IS NULL")
    assert sorted(f["name"] for f in p.getFeatures(OrvFeatureRequest())) == ["Lisboa", "北京"]
    assert p.dataSourceUri().endswith("|subset=ratio < 1 OR ratio IS NULL")
    assert p.setSubsetString("")
    assert p.featureCount() == 4


def ogr_extent(path, where):
    """(xmin, ymin, xmax, ymax) of the features OGR lets through where, as OGR works it out feature by feature."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    lyr = ds.GetLayer(0)
    lyr.SetAttributeFilter(where)
    envs = [f.GetGeometryRef().GetEnvelope() for f in lyr]
    return (min(e[0] for e in envs), min(e[2] for e in envs), max(e[1] for e in envs), max(e[3] for e in envs))


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile", "GeoJSON"])
@pytest.mark.parametrize("subset", ["pop > 1000", "ratio >= 1"])
def test_extent_honours_the_subset(tmp_path, driver, subset):
    # GeoPackages and shapefiles keep the extent of the whole layer.
    path = make_places(tmp_path, driver)
    p = open_provider(path + "|subset=" + subset)
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == pytest.approx(ogr_extent(path, subset))
    assert p.setSubsetString("")
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == pytest.approx((-9.1393, 0, 116.4, 39.9))
    assert p.setSubsetString("pop < 0")
    assert p.extent().isEmpty()


@pytest.mark.parametrize("driver", ["GPKG", "SQLite"])
def test_a_subset_is_checked_on_the_table_not_by_reading_its_first_row(tmp_path, driver):
    # OGR cannot read the first row's geometry, and reads the layer with the filter all the same.
    path = make_places(tmp_path, driver, layer_options=["SPATIAL_INDEX=NO"] if driver == "GPKG" else [])
    with sqlite3.connect(path) as c:
        table = "places"
        column = c.execute("SELECT column_name FROM gpkg_geometry_columns" if driver == "GPKG"
                           else "SELECT f_geometry_column FROM geometry_columns").fetchone()[0]
        # A GeoPackage header (for a GeoPackage) and a point cut short.
        c.execute('UPDATE %s SET "%s" = ? WHERE rowid = 1' % (table, column),
                  (b"GP\x00\x01\x00\x00\x00\x00\x01\x01\x00" if driver == "GPKG" else b"\x01\x01\x00",))
    subset = "pop > -100 OR pop IS NULL"
    with ogr_exceptions_off():
        gdal.PushErrorHandler("CPLQuietErrorHandler")
        ds = gdal.OpenEx(path, gdal.OF_VECTOR)
        layer = ds.GetLayer(0)
        layer.SetAttributeFilter(subset)
        expected = [(f.GetFID(), f.GetField("name"), f.GetGeometryRef() is not None) for f in layer]
        gdal.PopErrorHandler()
        ds = None
    assert expected[0][2] is False and len(expected) == 4

    def read(p):
        return [(f.id(), f["name"], f.geometry() is not None) for f in p.getFeatures(OrvFeatureRequest())]

    opened = open_provider(path + "|subset=" + subset)
    assert opened.isValid(), opened.error().message()
    assert read(opened) == expected
    p = open_provider(path)
    assert p.setSubsetString(subset) and read(p) == expected
    # A clause that does not stand is refused as before, with SQLite's reason.
    for wrong, why in [("no_such_field = 1", "no such column: no_such_field"), ("pop >", "incomplete input"),
                       ("no_such_function(pop)", "no such function: no_such_function")]:
        assert not p.setSubsetString(wrong)
        assert p.errors()[-1] == "Invalid subset string %s: %s" % (wrong, why)
        assert not open_provider(path + "|subset=" + wrong).isValid()
    assert p.subsetString() == subset


HOSTILE_SUBSETS = [
    "1=1; DROP TABLE places; --",
    "name = 'x'; DROP TABLE places; --'",
    "pop > 0 -- comment",
    "pop > 0 /* comment */",
    "pop > 0) OR (1=1",
    "name = 'unterminated",
    "pop >",
    "no_such_field = 1",
    "name = 'a' UNION SELECT * FROM gpkg_contents",
]


@pytest.mark.parametrize("subset", HOSTILE_SUBSETS)
def test_hostile_subsets_are_refused_and_run_nothing(tmp_path, subset):
    path = make_places(tmp_path)
    p = open_provider(path)
    assert not p.setSubsetString(subset)
    assert p.subsetString() == "" and p.featureCount() == 4
    assert not open_provider(path + "|subset=" + subset).isValid()
    del p
    ds = ogr.Open(path)
    assert ds.GetLayerByName("places").GetFeatureCount() == 4
    assert ds.GetLayerCount() == 1


def test_quoted_values_and_field_names_stay_values_and_names(tmp_path):
    path = str(tmp_path / "q.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("q", None, ogr.wkbNone)
    layer.CreateField(ogr.FieldDefn('we"ird', ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("it's", ogr.OFTInteger))
    for text, n in [("x'; DROP TABLE q; --", 1), ("plain", 2)]:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(0, text)
        f.SetField(1, n)
        layer.CreateFeature(f)
    ds = None
    p = open_provider(path)
    assert [f.name() for f in p.fields()] == ['we"ird', "it's"]
    assert p.setSubsetString('"we""ird" = \'x\'\'; DROP TABLE q; --\'')
    assert [f["it's"] for f in p.getFeatures(OrvFeatureRequest())] == [1]
    assert p.setSubsetString('"it\'s" = 2')
    assert [f['we"ird'] for f in p.getFeatures(OrvFeatureRequest())] == ["plain"]
    assert p.createAttributeIndex(0) and p.createAttributeIndex(1)
    ds = ogr.Open(path)
    assert ds.GetLayerByName("q").GetFeatureCount() == 2


def test_the_shipped_sample_geopackage_holds_the_sample_places():
    import csv
    import os
    root = os.path.join(os.path.dirname(__file__), "..", "..", "..", "data")
    with open(os.path.join(root, "places.csv"), newline="", encoding="utf-8") as f:
        rows = {r["name"]: r for r in csv.DictReader(f)}
    p = open_provider(os.path.join(root, "places.gpkg") + "|layername=places")
    assert p.isValid() and p.crs().authid() == "EPSG:4326"
    got = {f["name"]: f for f in p.getFeatures(OrvFeatureRequest())}
    assert set(got) == set(rows)
    for name, row in rows.items():
        assert got[name]["population"] == (int(row["population"]) if row["population"] else None)
        point = got[name].geometry().asPoint()
        assert (point.x(), point.y()) == (float(row["lon"]), float(row["lat"]))
    assert open_provider(os.path.join(root, "places.gpkg") + "|layername=region").featureCount() == 1
