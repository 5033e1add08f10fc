import json
import math
import os
import sys

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCoordinateReferenceSystem, OrvExpression, OrvFeature, OrvField, OrvFields, OrvGeometry,
                        OrvJSONExporter, OrvJSONUtils, OrvOgcUtils, OrvPoint, OrvRectangle)

sys.path.insert(0, os.path.dirname(__file__))
from xmltools import OGC, as_tree, element  # noqa: E402


def rect(r):
    return [r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()]


@pytest.mark.parametrize("xml, box", [
    ('<gml:Box xmlns:gml="http://www.opengis.net/gml"><gml:coordinates>3,4 1,2</gml:coordinates></gml:Box>', [1, 2, 3, 4]),
    ('<gml:Box xmlns:gml="http://www.opengis.net/gml"><gml:coordinates cs=";" ts="|" decimal=",">1,5;2|3;4,25</gml:coordinates></gml:Box>', [1.5, 2, 3, 4.25]),
    ('<gml:Box xmlns:gml="http://www.opengis.net/gml"><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord>'
     '<gml:coord><gml:X>3</gml:X><gml:Y>4</gml:Y></gml:coord></gml:Box>', [1, 2, 3, 4]),
])
def test_box_from_gml(xml, box):
    assert rect(OrvOgcUtils.rectangleFromGMLBox(element(xml))) == box


@pytest.mark.parametrize("xml, box", [
    ('<gml:Envelope xmlns:gml="http://www.opengis.net/gml"><gml:lowerCorner>1 2</gml:lowerCorner><gml:upperCorner>3 4</gml:upperCorner></gml:Envelope>', [1, 2, 3, 4]),
    ('<gml:Envelope xmlns:gml="http://www.opengis.net/gml" srsDimension="3"><gml:lowerCorner>1 2 9</gml:lowerCorner><gml:upperCorner>3 4 9</gml:upperCorner></gml:Envelope>', [1, 2, 3, 4]),
    ('<gml:Envelope xmlns:gml="http://www.opengis.net/gml"><gml:pos>1 2</gml:pos><gml:pos>3 4</gml:pos></gml:Envelope>', [1, 2, 3, 4]),
])
def test_envelope_from_gml(xml, box):
    assert rect(OrvOgcUtils.rectangleFromGMLEnvelope(element(xml))) == box


@pytest.mark.parametrize("xml", [
    '<gml:Box xmlns:gml="http://www.opengis.net/gml"><gml:coordinates>1,2 x,4</gml:coordinates></gml:Box>',
    '<gml:Box xmlns:gml="http://www.opengis.net/gml"><gml:coordinates>1,2</gml:coordinates></gml:Box>',
    '<gml:Envelope xmlns:gml="http://www.opengis.net/gml"><gml:lowerCorner>1 nan</gml:lowerCorner><gml:upperCorner>3 4</gml:upperCorner></gml:Envelope>',
    '<other/>',
])
def test_unreadable_boxes_give_a_null_rectangle(xml):
    e = element(xml)
    reader = OrvOgcUtils.rectangleFromGMLEnvelope if "Envelope" in xml else OrvOgcUtils.rectangleFromGMLBox
    assert reader(e).isNull()


def test_box_and_envelope_round_trip_with_precision():
    doc = QDomDocument()
    r = OrvRectangle(1.123456, 2, 3.5, 4)
    box = OrvOgcUtils.rectangleToGMLBox(r, doc, precision=3)
    assert as_tree(box) == ("Box", {}, [("coordinates", {"cs": ",", "ts": " "}, "1.123,2 3.5,4")])
    assert OrvOgcUtils.rectangleToGMLBox(r, doc, 2).firstChildElement().text() == "1.12,2 3.5,4"
    assert rect(OrvOgcUtils.rectangleFromGMLBox(OrvOgcUtils.rectangleToGMLBox(r, doc))) == [1.123456, 2, 3.5, 4]
    env = OrvOgcUtils.rectangleToGMLEnvelope(r, doc)
    assert rect(OrvOgcUtils.rectangleFromGMLEnvelope(env)) == [1.123456, 2, 3.5, 4]
    assert OrvOgcUtils.rectangleToGMLBox(None, doc).isNull()


def test_color_from_fill():
    fill = element('<Fill xmlns="http://www.opengis.net/sld"><CssParameter name="fill">#ff8000</CssParameter>'
                   '<CssParameter name="fill-opacity">0.5</CssParameter></Fill>')
    color = OrvOgcUtils.colorFromOgcFill(fill)
    assert (color.red(), color.green(), color.blue(), round(color.alphaF(), 2)) == (255, 128, 0, 0.5)
    assert not OrvOgcUtils.colorFromOgcFill(element("<Fill/>")).isValid()


def L(v):
    return ("Literal", {}, v)


def P(n):
    return ("PropertyName", {}, n)


@pytest.mark.parametrize("text, tree", [
    ("\"name\" = 'it''s <b>'", ("PropertyIsEqualTo", {}, [P("name"), L("it's <b>")])),
    ("pop > 3 AND pop <= 10.5", ("And", {}, [("PropertyIsGreaterThan", {}, [P("pop"), L("3")]),
                                              ("PropertyIsLessThanOrEqualTo", {}, [P("pop"), L("10.5")])])),
    ("NOT (a <> -2)", ("Not", {}, [("PropertyIsNotEqualTo", {}, [P("a"), L("-2")])])),
    ("a IS NULL OR b IS NOT NULL", ("Or", {}, [("PropertyIsNull", {}, [P("a")]),
                                               ("Not", {}, [("PropertyIsNull", {}, [P("b")])])])),
    ("name ILIKE 'a%'", ("PropertyIsLike", {"wildCard": "%", "singleChar": "_", "escapeChar": "\\", "matchCase": "false"},
                         [P("name"), L("a%")])),
    ("k IN (1, 2)", ("Or", {}, [("PropertyIsEqualTo", {}, [P("k"), L("1")]), ("PropertyIsEqualTo", {}, [P("k"), L("2")])])),
    ("k NOT IN ('x')", ("Not", {}, [("PropertyIsEqualTo", {}, [P("k"), L("x")])])),
    ("a + 1 >= upper(b)", ("PropertyIsGreaterThanOrEqualTo", {}, [("Add", {}, [P("a"), L("1")]),
                                                                  ("Function", {"name": "upper"}, [P("b")])])),
])
def test_expression_to_filter(text, tree):
    doc = QDomDocument()
    filt, error = OrvOgcUtils.expressionToOgcFilter(OrvExpression(text), doc)
    assert error == ""
    assert filt.namespaceURI() == OGC and filt.localName() == "Filter"
    assert as_tree(filt.firstChildElement()) == tree
    # the serialised document reads back the same
    doc.appendChild(filt)
    again = QDomDocument()
    assert again.setContent(doc.toString(), True)[0]
    assert as_tree(again.documentElement().firstChildElement()) == tree


@pytest.mark.parametrize("text, message", [
    ("a || b", "no OGC"),
    ("a = NULL", "NULL"),
    ("1 +", ""),
])
def test_expression_without_filter_reports_why(text, message):
    filt, error = OrvOgcUtils.expressionToOgcFilter(OrvExpression(text), QDomDocument())
    assert filt.isNull() and error and message in error


def test_expression_to_ogc_expression():
    doc = QDomDocument()
    e, msg = OrvOgcUtils.expressionToOgcExpression(OrvExpression("a * 2"), doc)
    assert msg is None and as_tree(e) == ("Mul", {}, [P("a"), L("2")])
    e, msg = OrvOgcUtils.expressionToOgcExpression(OrvExpression("a = 1"), doc, errorMessage="")
    assert e.isNull() and "no OGC expression" in msg


@pytest.mark.parametrize("value, text", [
    ("plain", '"plain"'),
    ('quote " backslash \\ newline \n tag </script>', json.dumps('quote " backslash \\ newline \n tag </script>', ensure_ascii=False)),
    (42, "42"), (2.5, "2.5"), (True, "true"), (None, "null"), (float("nan"), "null"), (float("inf"), "null"),
    ([1, "a", None], '[1,"a",null]'), ({"k": [True]}, '{"k":[true]}'),
])
def test_encode_value_is_valid_json(value, text):
    got = OrvJSONUtils.encodeValue(value)
    assert got == text
    json.loads(got)


@pytest.fixture
def feature(place_fields):
    feat = OrvFeature(place_fields, 7)
    feat.setAttributes(['Porto "&" <Co>', 231962, None])
    return feat


def test_export_attributes_and_features(feature):
    assert json.loads(OrvJSONUtils.exportAttributes(feature)) == {"name": 'Porto "&" <Co>', "pop": 231962, "area": None}
    e = OrvJSONExporter()
    assert (e.precision(), e.includeGeometry(), e.includeAttributes(), e.includeRelated()) == (17, True, True, False)
    got = json.loads(e.exportFeature(feature))
    assert got == {"type": "Feature", "id": 7, "geometry": None,
                   "properties": {"name": 'Porto "&" <Co>', "pop": 231962, "area": None}}
    e.setAttributes([0, 1])
    e.setExcludedAttributes([1])
    attrs = e.attributes()
    attrs.append(5)
    assert e.attributes() == [0, 1] and e.excludedAttributes() == [1]
    got = json.loads(e.exportFeature(feature, extraProperties={"extra": [1, 2]}, id="f-7"))
    assert got["id"] == "f-7" and got["properties"] == {"name": 'Porto "&" <Co>', "extra": [1, 2]}
    e.setIncludeAttributes(False)
    assert json.loads(e.exportFeature(feature))["properties"] == {}
    collection = json.loads(OrvJSONExporter().exportFeatures([feature, feature]))
    assert collection["type"] == "FeatureCollection" and len(collection["features"]) == 2
    assert json.loads(OrvJSONExporter().exportFeatures([]))["features"] == []
    with pytest.raises(TypeError):
        e.exportFeatures([feature, None])
    e.setPrecision(-1)
    assert e.precision() == -1
    e.setSourceCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    assert e.sourceCrs().authid() == "EPSG:3857"


GEOJSON = json.dumps({"type": "FeatureCollection", "features": [
    {"type": "Feature", "id": 1, "properties": {"name": "a", "n": 1, "x": 1, "flag": True, "big": 5000000000}, "geometry": None},
    {"type": "Feature", "id": 2, "properties": {"name": "b", "n": 2, "x": 2.5, "flag": False, "big": None}, "geometry": None},
]})


def ogr_field_names(text):
    from osgeo import ogr
    ds = ogr.Open(text)
    defn = ds.GetLayer(0).GetLayerDefn()
    return [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]


def field_names(fields):
    return [fields.at(i).name() for i in range(fields.count())]


def test_fields_and_features_from_geojson():
    fields = OrvJSONUtils.stringToFields(GEOJSON, None)
    # properties come in the document's order
    assert [(fields.at(i).name(), fields.at(i).type()) for i in range(fields.count())] == [
        ("name", QVariant.String), ("n", QVariant.Int), ("x", QVariant.Double), ("flag", QVariant.Bool),
        ("big", QVariant.LongLong)]
    assert field_names(fields) == ogr_field_names(GEOJSON)
    features = OrvJSONUtils.stringToFeatureList(GEOJSON, fields, None)
    assert [f.id() for f in features] == [1, 2]
    assert features[0].attributes() == ["a", 1, 1.0, True, 5000000000]
    assert features[1].attribute("big") is None and features[1].attribute("x") == 2.5


def collection(*keys, ensure_ascii=True):
    return json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {k: 1 for k in ks}, "geometry": None} for ks in keys]}, ensure_ascii=ensure_ascii)


# Keys of each feature, in the document's order, and the fields they give.
@pytest.mark.parametrize("keys, order", [
    ([["name", "count", "ratio"]], ["name", "count", "ratio"]),
    ([["z", "y", "x"], ["z", "y", "x"]], ["z", "y", "x"]),
    ([["a", "c"], ["b", "a", "d"]], ["b", "a", "c", "d"]),            # a new key goes before the one it precedes
    ([["a", "c", "b"], ["a", "x", "b"]], ["a", "c", "x", "b"]),
    ([["a", "b"], ["b", "x", "a"]], ["a", "b", "x"]),                 # the first feature's order wins
    ([["b"], ["a"]], ["a", "b"]),                                     # nothing orders them: by name
    ([["a", "b"], ["x"], ["y", "x"]], ["a", "b", "y", "x"]),
    ([["\u00e9t\u00e9", "a\"b", "c/d", "\U0001F600"]], ["\u00e9t\u00e9", "a\"b", "c/d", "\U0001F600"]),
])
def test_field_order_follows_the_document_as_ogr_does(keys, order):
    for ensure_ascii in (True, False):  # keys written escaped and as they are
        text = collection(*keys, ensure_ascii=ensure_ascii)
        assert field_names(OrvJSONUtils.stringToFields(text, None)) == order == ogr_field_names(text)


def test_field_order_of_many_documents_agrees_with_ogr():
    import random
    pool = ["a", "b", "B", "name", "Name", "\u00e9", "z1", "z10", "z2", "\U0001F600", "\uff21", "a b", "x/y", "_"]
    for seed in range(300):
        r = random.Random(seed)
        keys = r.sample(pool, r.randint(1, 9))
        text = collection(*(r.sample(keys, r.randint(1, len(keys))) for _ in range(r.randint(1, 6))))
        assert field_names(OrvJSONUtils.stringToFields(text, None)) == ogr_field_names(text), text


@pytest.mark.parametrize("text, order", [
    # a single feature
    ('{"type": "Feature", "properties": {"b": 1, "a": 2}, "geometry": null}', ["b", "a"]),
    # nested objects and keys of other objects do not count
    ('{"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},'
     ' "properties": {"q": {"z": 1, "a": {"properties": {"k": 1}}}, "p": [{"y": 1}], "o": "{\\"x\\": [1]}"}}]}', ["q", "p", "o"]),
    # a repeated key counts once, where it first stands
    ('{"type": "Feature", "properties": {"b": 1, "a": 2, "b": 3}, "geometry": null}', ["b", "a"]),
    # array elements that are not features
    ('{"type": "FeatureCollection", "features": [1, "x", null, {"type": "Feature", "properties": {"d": 1, "c": 1}}]}', ["d", "c"]),
])
def test_field_order_ignores_what_is_not_a_property(text, order):
    assert field_names(OrvJSONUtils.stringToFields(text, None)) == order


def test_array_object_and_large_integer_values_are_kept():
    text = json.dumps({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": None, "properties": {
        "tags": ["a", "b"], "meta": {"k": [1, 2], "s": "x"}, "big": 2 ** 62 + 1, "small": -(2 ** 31), "real": 0.1}}]})
    fields = OrvJSONUtils.stringToFields(text, None)
    assert [(fields.at(i).name(), fields.at(i).type()) for i in range(fields.count())] == [
        ("tags", QVariant.String), ("meta", QVariant.String), ("big", QVariant.LongLong), ("small", QVariant.Int),
        ("real", QVariant.Double)]
    [feature] = OrvJSONUtils.stringToFeatureList(text, fields, None)
    tags, meta, big, small, real = feature.attributes()
    assert json.loads(tags) == ["a", "b"] and json.loads(meta) == {"k": [1, 2], "s": "x"}
    assert (big, small, real) == (2 ** 62 + 1, -(2 ** 31), 0.1)


@pytest.mark.parametrize("text", ["{not json", "[1, 2]", '{"type": "Point"}', ""])
def test_bad_geojson_gives_nothing(text):
    assert OrvJSONUtils.stringToFields(text, None).count() == 0
    assert OrvJSONUtils.stringToFeatureList(text, OrvFields(), None) == []


def test_exporter_writes_the_geometry_in_wgs84(feature):
    from orvo._core import OrvGeometry
    feature.setGeometry(OrvGeometry.fromWkt("Point (-9.14 38.72)"))
    e = OrvJSONExporter(precision=3)
    assert json.loads(e.exportFeature(feature))["geometry"] == {"type": "Point", "coordinates": [-9.14, 38.72]}
    mercator = OrvFeature(feature)
    mercator.setGeometry(OrvGeometry.fromWkt("Point (-1017459.6 4680224.7)"))
    e.setSourceCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    lon, lat = json.loads(e.exportFeature(mercator))["geometry"]["coordinates"]
    assert (lon, lat) == (pytest.approx(-9.14, abs=0.01), pytest.approx(38.72, abs=0.02))
    e.setIncludeGeometry(False)
    assert json.loads(e.exportFeature(feature))["geometry"] is None


@pytest.mark.parametrize("geometry", [
    {"type": "Point", "coordinates": [1.5, -2]},
    {"type": "Point", "coordinates": [1, 2, 3]},
    {"type": "LineString", "coordinates": [[0, 0], [1, 1], [2, 0.25]]},
    {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0]], [[1, 1], [2, 1], [2, 2], [1, 1]]]},
    {"type": "MultiPoint", "coordinates": [[0, 0], [1, 1]]},
    {"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]},
    {"type": "MultiPolygon", "coordinates": [[[[0, 0], [4, 0], [4, 4], [0, 0]]], [[[5, 5], [6, 5], [6, 6], [5, 5]]]]},
    {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]},
                                                  {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]},
])
def test_features_from_geojson_carry_their_geometry(geometry):
    from osgeo import ogr
    text = json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "id": 5, "properties": {"n": 1}, "geometry": geometry}]})
    [feature] = OrvJSONUtils.stringToFeatureList(text, OrvJSONUtils.stringToFields(text, None), None)
    expected = ogr.CreateGeometryFromJson(json.dumps(geometry))
    assert bytes(feature.geometry().asWkb()) == bytes(expected.ExportToIsoWkb())
    assert feature.attribute("n") == 1


@pytest.mark.parametrize("geometry", [
    None, "POINT(1 2)", {"type": "Pointy", "coordinates": [1, 2]}, {"type": "Point", "coordinates": "x"},
    {"type": "Polygon", "coordinates": [[[0, 0], [1]]]},
])
def test_missing_or_unreadable_geojson_geometry_keeps_the_feature(geometry):
    from orvo._core import OrvMessageLog
    text = json.dumps({"type": "Feature", "id": 3, "properties": {"n": 2}, "geometry": geometry})
    log = OrvMessageLog.instance()
    messages = []
    log.messageReceived.connect(lambda *a: messages.append(a[0]))
    try:
        [feature] = OrvJSONUtils.stringToFeatureList(text, OrvJSONUtils.stringToFields(text, None), None)
    finally:
        log.messageReceived.disconnect()
    assert feature.id() == 3 and feature.attribute("n") == 2
    assert feature.geometry() is None
    # a geometry that is there but cannot be read is reported
    assert [m for m in messages if "geometry of feature 3" in m] == ([] if geometry is None else messages)
    assert len(messages) == (0 if geometry is None else 1)


def test_exporter_with_a_layer_takes_its_crs_and_related_features(run_py):
    got = run_py("""
import json
from osgeo import osr
from orvo._core import *
registry = OrvMapLayerRegistry.instance()
towns = OrvVectorLayer("Point?crs=EPSG:3857&field=id:integer&field=name:string", "towns", "memory")
roads = OrvVectorLayer("None?field=town:integer&field=road:string", "roads", "memory")
def add(layer, rows, wkt=None):
    fs = []
    for row in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes(list(row))
        if wkt:
            f.setGeometry(OrvGeometry.fromWkt(wkt))
        fs.append(f)
    assert layer.dataProvider().addFeatures(fs)[0]
add(towns, [(1, "Porto")], "Point (-1017459.6 4680224.7)")
add(roads, [(1, "A1"), (2, "elsewhere"), (1, "N13 \\"old\\"")])
registry.addMapLayers([towns, roads])
rel = OrvRelation()
rel.setRelationId("roads_of_towns")
rel.setRelationName("roads")
rel.setReferencingLayer(roads.id())
rel.setReferencedLayer(towns.id())
rel.addFieldPair("town", "id")
assert rel.isValid()
OrvProject.instance().relationManager().addRelation(rel)

e = OrvJSONExporter(vectorLayer=towns, precision=6)
out = {"layer": e.vectorLayer() is towns, "crs": e.sourceCrs().authid()}
town = next(towns.getFeatures())
out["plain"] = json.loads(e.exportFeature(town))
e.setIncludeRelated(True)
out["related"] = json.loads(e.exportFeature(town))["properties"]
src, dst = osr.SpatialReference(), osr.SpatialReference()
src.ImportFromEPSG(3857); dst.ImportFromEPSG(4326)
dst.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
out["osr"] = list(osr.CoordinateTransformation(src, dst).TransformPoint(-1017459.6, 4680224.7)[:2])
registry.removeMapLayer(towns.id())
out["after removal"] = [e.vectorLayer() is None, json.loads(e.exportFeature(town))["properties"]["name"]]
e.setVectorLayer(None)
out["none"] = e.vectorLayer() is None
print(json.dumps(out))
""")
    assert got["layer"] and got["crs"] == "EPSG:3857" and got["none"]
    assert got["plain"]["properties"] == {"id": 1, "name": "Porto"}
    assert got["plain"]["geometry"]["coordinates"] == pytest.approx(got["osr"], abs=1e-6)
    assert got["related"] == {"id": 1, "name": "Porto", "roads": [{"town": 1, "road": "A1"}, {"town": 1, "road": 'N13 "old"'}]}
    # A deleted layer is no layer: nothing related, the rest as before.
    assert got["after removal"] == [True, "Porto"]


def strict_json(text):
    """The document as a strict reader takes it: NaN and Infinity refused."""
    def refuse(token):
        raise ValueError("not a JSON number: " + token)
    return json.loads(text, parse_constant=refuse)


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("make", [
    lambda: OrvGeometry.fromPoint(OrvPoint(NAN, 38.7)),
    lambda: OrvGeometry.fromPoint(OrvPoint(-9.1, INF)),
    lambda: OrvGeometry.fromPolyline([OrvPoint(0, 0), OrvPoint(-INF, 1)]),
    lambda: OrvGeometry.fromPolygon([[OrvPoint(0, 0), OrvPoint(4, 0), OrvPoint(4, NAN), OrvPoint(0, 0)]]),
    lambda: OrvGeometry.fromMultiPoint([OrvPoint(1, 2), OrvPoint(NAN, NAN)]),
], ids=["nan x", "inf y", "line", "polygon", "multipoint"])
def test_exporter_writes_non_finite_coordinates_as_no_geometry(feature, make):
    from osgeo import ogr
    ogr.UseExceptions()
    bad = OrvFeature(feature)
    bad.setGeometry(make())
    bad.setAttributes(["nowhere", 1, NAN])
    good = OrvFeature(feature)
    good.setFeatureId(8)
    good.setGeometry(OrvGeometry.fromPoint(OrvPoint(-9.14, 38.72)))
    good.setAttributes(["Porto", 2, INF])
    e = OrvJSONExporter(precision=3)
    assert strict_json(e.exportFeature(bad)) == {"type": "Feature", "id": 7, "geometry": None,
                                                "properties": {"name": "nowhere", "pop": 1, "area": None}}
    text = e.exportFeatures([bad, good])
    assert [f["geometry"] for f in strict_json(text)["features"]] == [None, {"type": "Point", "coordinates": [-9.14, 38.72]}]
    # OGR's GeoJSON reader takes the whole collection: the feature stays, without a geometry.
    ds = ogr.Open(text)
    layer = ds.GetLayer(0)
    read = [(f.GetField("name"), f.GetField("area"), f.GetGeometryRef() and f.GetGeometryRef().ExportToWkt()) for f in layer]
    assert read == [("nowhere", None, None), ("Porto", None, "POINT (-9.14 38.72)")]
