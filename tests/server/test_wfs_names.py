"""Layers and fields whose names are no XML names are published under XML
names (blanks as '_', other characters as _xHHHH_), the same in every
answer and request; names that are XML names stay as they are, and two
names that would meet are told apart. GDAL's WFS driver, OWSLib and
ElementTree read the answers; the features equal what osgeo.ogr reads from
the source."""
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import Front, exception_code, write_project
from test_wfs import TRANSACTION
from test_wms import EXTENT

NS = "{http://www.orvo.org/gml}"
GML = "{http://www.opengis.net/gml}"
WFS = "{http://www.opengis.net/wfs}"
XSD = "{http://www.w3.org/2001/XMLSchema}"

# Field name in the source -> its XML name. "geometry" is the geometry's
# property, and "a_b" is an XML name: the fields called so otherwise give way.
FIELDS = {
    "a(b)": "a_x0028_b_x0029_",
    "2021 total": "_x0032_021_total",
    "x:y": "x_x003A_y",
    "naïve/é": "naïve_x002F_é",
    "a b": "a_x0020_b",
    "a_b": "a_b",
    "geometry": "geometry_2",
}
# Layer name in the project -> (its feature type, the table behind it). The
# layer "my places" comes first, and "my_places" keeps its name.
LAYERS = {
    "a(b)": ("a_x0028_b_x0029_", "odd"),
    "2021 total": ("_x0032_021_total", "odd"),
    "x:y": ("x_x003A_y", "odd"),
    "naïve/é": ("naïve_x002F_é", "odd"),
    "my places": ("my_x0020_places", "odd"),
    "my_places": ("my_places", "few"),
}


def source_rows(folder, table):
    """The rows of table as osgeo.ogr reads them: {fid: {field: value, "xy": (x, y)}}."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "odd.gpkg"))
    rows = {}
    for f in ds.GetLayerByName(table):
        g = f.GetGeometryRef()
        rows[f.GetFID()] = dict({name: f.GetField(name) for name in FIELDS}, xy=(g.GetX(), g.GetY()))
    return rows


def write_source(folder):
    """odd.gpkg: the sample places with the fields FIELDS (table "odd"), and
    its first two places with other values (table "few")."""
    from osgeo import ogr, osr

    source = ogr.Open(os.path.join(folder, "places.gpkg"))
    places = source.GetLayerByName("places")
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(os.path.join(folder, "odd.gpkg"))
    for table, count, scale in (("odd", None, 1), ("few", 2, 7)):
        layer = ds.CreateLayer(table, srs, ogr.wkbPoint)
        for name, kind in zip(FIELDS, (ogr.OFTString, ogr.OFTInteger, ogr.OFTReal, ogr.OFTString,
                                       ogr.OFTInteger, ogr.OFTInteger, ogr.OFTString)):
            assert layer.CreateField(ogr.FieldDefn(name, kind)) == 0
        places.ResetReading()
        for i, p in enumerate(places):
            if count is not None and i >= count:
                break
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField("a(b)", p.GetField("name"))
            f.SetField("2021 total", (p.GetField("population") or 0) * scale)
            f.SetField("x:y", p.GetGeometryRef().GetX())
            f.SetField("naïve/é", p.GetField("name").upper())
            f.SetField("a b", 10 * (i + 1) * scale)
            f.SetField("a_b", 100 * (i + 1) * scale)
            f.SetField("geometry", "g%d" % i)
            f.SetGeometry(p.GetGeometryRef().Clone())
            assert layer.CreateFeature(f) == 0
    ds = None


def write_named(folder):
    """A project in folder with the layers LAYERS (published for WFS and open
    to transactions) besides the places."""
    write_project(folder)
    write_source(folder)
    source = os.path.join(folder, "odd.gpkg") + "|layername=%s"
    write_project(folder, vectors=[(source % table, name) for name, (_, table) in LAYERS.items()])
    return folder


@pytest.fixture(scope="module")
def named(tmp_path_factory, qapp):
    return write_named(str(tmp_path_factory.mktemp("names")))


@pytest.fixture
def names_server(server, named, project_dir):
    server.putenv("ORVO_SERVER_PROJECT_DIRS", named)
    yield server
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def ask(server, query):
    return server.handleRequest("SERVICE=WFS&MAP=project.orvp&" + query)[1]


def members(body):
    """The features of a GML feature collection: [(type, fid, {property: text})]."""
    root = ET.fromstring(body)
    found = []
    for member in root.iter(GML + "featureMember"):
        (feature,) = list(member)
        fid = feature.get("fid") or feature.get(GML + "id")
        props = {c.tag[len(NS):]: c.text for c in feature if c.tag != NS + "geometry"}
        if "x_x003A_y" in props:
            props["x_x003A_y"] = float(props["x_x003A_y"])
        found.append((feature.tag[len(NS):], fid, props))
    return found


def expected(rows):
    """rows as GML gives them: {fid: {XML name: text}}, the real number as a float."""
    def text(v):
        return v if isinstance(v, float) else str(v)
    return {fid: {FIELDS[k]: text(v) for k, v in row.items() if k != "xy"} for fid, row in rows.items()}


def test_capabilities_and_schemas_name_the_types_and_properties(names_server):
    for version in ("1.0.0", "1.1.0"):
        root = ET.fromstring(ask(names_server, "REQUEST=GetCapabilities&VERSION=" + version))
        names = [t.findtext(WFS + "Name") for t in root.iter(WFS + "FeatureType")]
        assert names == ["places"] + [t for t, _ in LAYERS.values()]
    schema = ET.fromstring(ask(names_server, "REQUEST=DescribeFeatureType&VERSION=1.0.0"))
    elements = [e.get("name") for e in schema.iter(XSD + "element")]
    types = [t for t, _ in LAYERS.values()]
    assert elements == ["places", "geometry", "name", "population"] + [
        n for t in types for n in [t, "geometry"] + list(FIELDS.values())]
    one = ET.fromstring(ask(names_server, "REQUEST=DescribeFeatureType&VERSION=1.1.0&TYPENAME=orvo:x_x003A_y"))
    assert [e.get("name") for e in one.iter(XSD + "element")][:2] == ["x_x003A_y", "geometry"]


@pytest.mark.parametrize("layer", list(LAYERS))
@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_getfeature_gml_holds_the_source(names_server, named, layer, version):
    type_name, table = LAYERS[layer]
    got = members(ask(names_server, "REQUEST=GetFeature&VERSION=%s&TYPENAME=%s" % (version, urllib.parse.quote(type_name))))
    assert {t for t, _, _ in got} == {type_name}
    assert {int(fid.rsplit(".", 1)[1]): props for _, fid, props in got} == expected(source_rows(named, table))
    assert all(fid.rsplit(".", 1)[0] == type_name for _, fid, _ in got)


@pytest.mark.parametrize("query, fids, properties", [
    # A type and a property by XML name, prefixed or not.
    ("TYPENAME=orvo:a_x0028_b_x0029_&PROPERTYNAME=orvo:_x0032_021_total", None, {"_x0032_021_total"}),
    ("TYPENAME=a_x0028_b_x0029_&PROPERTYNAME=a_b,a_x0020_b", None, {"a_b", "a_x0020_b"}),
    ("TYPENAME=a_x0028_b_x0029_&PROPERTYNAME=geometry_2", None, {"geometry_2"}),
    ("FEATUREID=x_x003A_y.2,x_x003A_y.3", {2, 3}, None),
    ("FEATUREID=orvo:naïve_x002F_é.1", {1}, None),
    ("TYPENAME=my_places", {1, 2}, None),
    ("TYPENAME=my_x0020_places&FEATUREID=my_places.1", set(), None),
    ("TYPENAME=a_x0028_b_x0029_&SORTBY=a_x0020_b D&MAXFEATURES=1", {6}, None),
    ("TYPENAME=a_x0028_b_x0029_&FILTER=" + urllib.parse.quote(
        '<Filter xmlns="http://www.opengis.net/ogc"><PropertyIsEqualTo><PropertyName>orvo:a_b</PropertyName>'
        '<Literal>300</Literal></PropertyIsEqualTo></Filter>'), {3}, None),
])
def test_lookups_by_xml_name(names_server, named, query, fids, properties):
    got = members(ask(names_server, "REQUEST=GetFeature&VERSION=1.1.0&" + query))
    if fids is not None:
        assert {int(fid.rsplit(".", 1)[1]) for _, fid, _ in got} == fids
    if properties is not None:
        assert got and all(set(props) == properties for _, _, props in got)


@pytest.mark.parametrize("query", [
    "TYPENAME=a(b)&PROPERTYNAME=nosuch", "TYPENAME=y", "TYPENAME=my_places&PROPERTYNAME=x:y_z",
])
def test_names_that_reach_nothing_are_refused(names_server, query):
    assert exception_code(ask(names_server, "REQUEST=GetFeature&VERSION=1.1.0&" + query)) == "InvalidParameterValue"


@pytest.mark.parametrize("fmt", ["application/vnd.ogc.gml", "application/vnd.ogc.gml/3.1.1"])
def test_feature_info_gml_names(names_server, named, fmt):
    i, j = int((-9.1393 - EXTENT[0]) / 0.02), int((EXTENT[3] - 38.7223) / 0.02)
    body = names_server.handleRequest(
        "MAP=project.orvp&SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&CRS=EPSG:4326&BBOX=%s,%s,%s,%s"
        "&WIDTH=200&HEIGHT=300&LAYERS=%s&QUERY_LAYERS=%s&INFO_FORMAT=%s&I=%d&J=%d"
        % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2], urllib.parse.quote("a(b),x:y"), urllib.parse.quote("a(b),x:y"), fmt, i, j))[1]
    got = members(body)
    rows = expected(source_rows(named, "odd"))
    lisbon = [fid for fid, row in rows.items() if row["a_x0028_b_x0029_"] == "Lisbon"]
    assert sorted((t, fid, props) for t, fid, props in got) == sorted(
        (t, "%s.%d" % (t, fid), rows[fid]) for t in ("a_x0028_b_x0029_", "x_x003A_y") for fid in lisbon)


def test_describelayer_names_the_feature_types(names_server):
    body = names_server.handleRequest("MAP=project.orvp&SERVICE=WMS&REQUEST=DescribeLayer&VERSION=1.3.0&LAYERS="
                                      + urllib.parse.quote(",".join(LAYERS)))[1]
    root = ET.fromstring(body)
    assert [e.text for e in root.iter() if e.tag.endswith("FeatureTypeName")] == [t for t, _ in LAYERS.values()]


def update(type_name, prop, value, fid):
    return ('<wfs:Update typeName="%s"><wfs:Property><wfs:Name>%s</wfs:Name><wfs:Value>%s</wfs:Value></wfs:Property>'
            '<ogc:Filter><ogc:FeatureId fid="%s"/></ogc:Filter></wfs:Update>' % (type_name, prop, value, fid))


def post(server, actions):
    return server.handleRequest("SERVICE=WFS&MAP=project.orvp&REQUEST=Transaction&VERSION=1.0.0&"
                                + urllib.parse.urlencode({"REQUEST_BODY": TRANSACTION % actions}))[1]


@pytest.fixture
def editable(tmp_path, server, project_dir):
    write_named(str(tmp_path))
    server.putenv("ORVO_SERVER_PROJECT_DIRS", str(tmp_path))
    yield str(tmp_path)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


@pytest.mark.parametrize("actions, table, fid, changes", [
    (update("orvo:a_x0028_b_x0029_", "orvo:_x0032_021_total", "77", "a_x0028_b_x0029_.2"), "odd", 2, {"2021 total": 77}),
    (update("naïve_x002F_é", "a_b", "5", "naïve_x002F_é.3"), "odd", 3, {"a_b": 5}),
    (update("naïve_x002F_é", "a_x0020_b", "6", "naïve_x002F_é.3"), "odd", 3, {"a b": 6}),
    (update("x_x003A_y", "geometry_2", "G", "x_x003A_y.1"), "odd", 1, {"geometry": "G"}),
    (update("my_places", "a_b", "9", "my_places.1"), "few", 1, {"a_b": 9}),
    ('<wfs:Update typeName="my_x0020_places"><wfs:Property><wfs:Name>x_x003A_y</wfs:Name><wfs:Value>1.5</wfs:Value>'
     '</wfs:Property><ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>a_x0020_b</ogc:PropertyName>'
     '<ogc:Literal>40</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></wfs:Update>', "odd", 4, {"x:y": 1.5}),
])
def test_transactions_write_the_named_field(names_server, editable, actions, table, fid, changes):
    before = {t: source_rows(editable, t) for t in ("odd", "few")}
    body = post(names_server, actions)
    assert b"<SUCCESS/>" in body, body
    after = {t: source_rows(editable, t) for t in ("odd", "few")}
    before[table][fid].update(changes)
    assert after == before


def test_transaction_inserts_and_deletes_by_xml_names(names_server, editable):
    before = source_rows(editable, "odd")
    insert = ('<wfs:Insert><orvo:x_x003A_y><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'
              '</orvo:geometry><orvo:a_x0028_b_x0029_>Tomar</orvo:a_x0028_b_x0029_><orvo:a_x0020_b>1</orvo:a_x0020_b>'
              '<orvo:a_b>2</orvo:a_b><orvo:geometry_2>g</orvo:geometry_2></orvo:x_x003A_y></wfs:Insert>')
    delete = '<wfs:Delete typeName="orvo:_x0032_021_total"><ogc:Filter><ogc:FeatureId fid="_x0032_021_total.1"/></ogc:Filter></wfs:Delete>'
    body = post(names_server, insert + delete)
    assert b"<SUCCESS/>" in body, body
    after = source_rows(editable, "odd")
    (new,) = set(after) - set(before)
    assert set(before) - set(after) == {1}
    assert after[new] == dict({k: None for k in FIELDS}, **{"a(b)": "Tomar", "a b": 1, "a_b": 2, "geometry": "g"}, xy=(-8.0, 39.0))


@pytest.mark.parametrize("actions", [
    # An id of another type, and the geometry's property given a field's value.
    update("x_x003A_y", "a_b", "1", "a_x0028_b_x0029_.1"),
    update("my_places", "a_b", "1", "my_x0020_places.1"),
    update("x_x003A_y", "y", "1", "x_x003A_y.1"),
])
def test_transactions_naming_the_wrong_type_write_nothing(names_server, editable, actions):
    before = {t: source_rows(editable, t) for t in ("odd", "few")}
    assert exception_code(post(names_server, actions)) == "InvalidParameterValue"
    assert {t: source_rows(editable, t) for t in ("odd", "few")} == before


@pytest.fixture(scope="module")
def names_front(named):
    f = Front(os.path.join(named, "project.orvp"))
    yield f
    f.stop()


def test_gdal_reads_the_layers(names_front, named):
    from osgeo import ogr

    ds = ogr.Open("WFS:" + names_front.url + "?SERVICE=WFS&VERSION=1.0.0")
    assert ds is not None
    assert sorted(ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())) == sorted(
        ["places"] + [t for t, _ in LAYERS.values()])
    for type_name, table in LAYERS.values():
        layer = ds.GetLayerByName(type_name)
        rows = source_rows(named, table)
        got = []
        for f in layer:
            g = f.GetGeometryRef()
            got.append(tuple(f.GetField(FIELDS[k]) for k in FIELDS) + (g.GetX(), g.GetY()))
        assert sorted(got) == pytest.approx(sorted(tuple(r[k] for k in FIELDS) + r["xy"] for r in rows.values()))


def test_owslib_reads_the_layers(names_front, named):
    from owslib.wfs import WebFeatureService

    for version in ("1.0.0", "1.1.0"):
        wfs = WebFeatureService(names_front.url, version=version)
        assert set(wfs.contents) == {"places"} | {t for t, _ in LAYERS.values()}
        for type_name, table in LAYERS.values():
            got = members(wfs.getfeature(typename=[type_name]).read())
            assert {int(fid.rsplit(".", 1)[1]): props for _, fid, props in got} == expected(source_rows(named, table))


def test_a_short_name_is_the_type_of_the_feature_ids(tmp_path, names_server, project_dir):
    """A layer published under its short name takes ids of that type in
    transactions, as its GML gives them."""
    from orvo import _core

    folder = str(tmp_path)
    write_project(folder)
    write_source(folder)

    def build(project, places, dem):
        layer = _core.OrvVectorLayer(os.path.join(folder, "odd.gpkg") + "|layername=odd", "Long name", "ogr")
        layer.setShortName("short")
        _core.OrvMapLayerRegistry.instance().addMapLayers([layer], False)
        for key in ("Layers", "Update", "Delete"):
            project.writeEntry("Server", "/WFS/" + key, [layer.id()])
        return [layer]

    write_project(folder, build=build)
    names_server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    fids = [fid for _, fid, _ in members(ask(names_server, "REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=short&PROPERTYNAME=a_b"))]
    assert "short.2" in fids
    body = post(names_server, '<wfs:Delete typeName="short"><ogc:Filter><ogc:FeatureId fid="short.2"/></ogc:Filter></wfs:Delete>')
    assert b"<SUCCESS/>" in body, body
    assert 2 not in source_rows(folder, "odd")
