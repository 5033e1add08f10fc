"""Stored values at the edges reach every output as valid documents: a
geometry that is empty, has a coordinate that is not finite or cannot be
projected is written as none (the feature itself is kept), and 64-bit
integers are written exactly. Read back with Python's json, lxml and OGR."""
import json
import math
import os
import re
import urllib.parse

import pytest
from lxml import etree

from serverpeers import write_project

GML = "{http://www.opengis.net/gml}"
BIG = {"fine": 9007199254740993, "empty": 2 ** 63 - 1, "infinite": -(2 ** 63), "north": 1}


def write_edges(folder):
    """edges.gpkg: points (name, big) and lines, each with rows whose
    geometry is fine, empty, not finite or past the poles."""
    from osgeo import ogr, osr

    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(os.path.join(folder, "edges.gpkg"))

    def point(x, y):
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(x, y)
        return g

    def line(*xy):
        g = ogr.Geometry(ogr.wkbLineString)
        for x, y in xy:
            g.AddPoint_2D(x, y)
        return g

    rows = {
        "points": [("fine", point(-8, 39)), ("empty", ogr.Geometry(ogr.wkbPoint)),
                   ("infinite", point(math.inf, 0)), ("north", point(0, 100))],
        "lines": [("fine", line((-8, 39), (-7, 40))), ("empty", ogr.Geometry(ogr.wkbLineString)),
                  ("infinite", line((-8, 39), (math.nan, 40))), ("north", line((0, 0), (0, 100)))],
    }
    for table, features in rows.items():
        layer = ds.CreateLayer(table, srs, ogr.wkbPoint if table == "points" else ogr.wkbLineString)
        assert layer.CreateField(ogr.FieldDefn("name", ogr.OFTString)) == 0
        assert layer.CreateField(ogr.FieldDefn("big", ogr.OFTInteger64)) == 0
        for name, geometry in features:
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField("name", name)
            f.SetField("big", BIG[name])
            f.SetGeometry(geometry)
            assert layer.CreateFeature(f) == 0
    ds = None


@pytest.fixture(scope="module")
def edges(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("edges"))
    write_project(folder)
    write_edges(folder)
    source = os.path.join(folder, "edges.gpkg") + "|layername=%s"
    write_project(folder, vectors=[(source % "points", "points"), (source % "lines", "lines")])
    return folder


@pytest.fixture
def edge_server(server, edges, project_dir):
    server.putenv("ORVO_SERVER_PROJECT_DIRS", edges)
    yield server
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def get_feature(server, typename, version, output, srsname):
    query = "SERVICE=WFS&MAP=project.orvp&REQUEST=GetFeature&TYPENAME=%s&VERSION=%s" % (typename, version)
    if output:
        query += "&OUTPUTFORMAT=" + output
    if srsname:
        query += "&SRSNAME=" + srsname
    return server.handleRequest(query)


def strict_json(body):
    """The document as JSON proper: NaN and Infinity refused, integers exact."""
    def refuse(constant):
        raise ValueError("not JSON: %s" % constant)
    return json.loads(body, parse_constant=refuse)


# Which rows keep a geometry: projecting to web Mercator fails past the poles.
WITH_GEOMETRY = {None: {"fine", "north"}, "EPSG:3857": {"fine"}}


@pytest.mark.parametrize("typename", ["points", "lines"])
@pytest.mark.parametrize("srsname", [None, "EPSG:3857"])
def test_geojson_is_json_with_every_feature(edge_server, typename, srsname):
    from osgeo import gdal, ogr

    headers, body = get_feature(edge_server, typename, "1.1.0", "application/json", srsname)
    assert b"application/vnd.geo+json" in headers, body[:300]
    features = strict_json(body)["features"]
    assert sorted(f["properties"]["name"] for f in features) == sorted(BIG)
    kept = {f["properties"]["name"] for f in features if f["geometry"] is not None}
    assert kept == WITH_GEOMETRY[srsname]
    for f in features:
        assert f["properties"]["big"] == BIG[f["properties"]["name"]]
    # OGR's GeoJSON driver reads it whole.
    path = "/vsimem/edges-%s.json" % typename
    gdal.FileFromMemBuffer(path, body)
    try:
        ds = ogr.Open(path)
        assert ds is not None and ds.GetLayer(0).GetFeatureCount() == 4
        ds = None
    finally:
        gdal.Unlink(path)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
@pytest.mark.parametrize("typename", ["points", "lines"])
@pytest.mark.parametrize("srsname", [None, "EPSG:3857"])
def test_gml_holds_only_finite_numbers_and_every_feature(edge_server, version, typename, srsname):
    _, body = get_feature(edge_server, typename, version, None, srsname)
    root = etree.fromstring(body)
    members = root.findall(GML + "featureMember")
    names = {}
    for m in members:
        feature = m[0]
        names[feature.findtext("{*}name")] = feature
    assert sorted(names) == sorted(BIG)
    for name, feature in names.items():
        assert int(feature.findtext("{*}big")) == BIG[name]
        geometry = feature.find("{*}geometry")
        assert (geometry is not None) == (name in WITH_GEOMETRY[srsname]), (name, etree.tostring(feature))
        if geometry is not None:
            for e in geometry.iter(GML + "coordinates", GML + "pos", GML + "posList"):
                for number in re.split(r"[\s,]+", e.text.strip()):
                    assert math.isfinite(float(number)), e.text


def test_feature_info_writes_no_numbers_that_are_not_finite(edge_server):
    # The line with a vertex that is not a number still has a box around its
    # other vertices: asked for there, it is found, and shown without its geometry.
    base = ("SERVICE=WMS&MAP=project.orvp&REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326&BBOX=38,-9,41,-6"
            "&WIDTH=300&HEIGHT=300&LAYERS=lines&QUERY_LAYERS=lines&FEATURE_COUNT=10&WITH_GEOMETRY=true&I=100&J=200")
    for info_format in ("text/plain", "text/xml", "application/vnd.ogc.gml", "application/vnd.ogc.gml/3.1.1"):
        headers, body = edge_server.handleRequest(base + "&INFO_FORMAT=" + urllib.parse.quote(info_format))
        assert b"ServiceException" not in body, body[:300]
        assert b"infinite" in body and b"fine" in body, body[:600]
        assert not re.search(rb"\b(nan|inf|NaN|Infinity)\b", body), body[:600]


def test_json_encoding_of_integers_is_exact():
    from orvo._core import OrvJSONUtils

    assert OrvJSONUtils.encodeValue(2 ** 63 - 1) == "9223372036854775807"
    assert OrvJSONUtils.encodeValue(-(2 ** 63)) == "-9223372036854775808"
    assert OrvJSONUtils.encodeValue(9007199254740993) == "9007199254740993"
    assert json.loads(OrvJSONUtils.encodeValue([9007199254740993, "a", None, 1.5])) == [9007199254740993, "a", None, 1.5]
    assert json.loads(OrvJSONUtils.encodeValue({"k": 2 ** 62 + 1, "l": [True]})) == {"k": 2 ** 62 + 1, "l": [True]}
    assert OrvJSONUtils.encodeValue(float("nan")) == "null"
