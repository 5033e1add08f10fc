"""WFS 1.0.0 and 1.1.0 of the server: features read through OWSLib and
GDAL's WFS driver equal those osgeo.ogr reads from the source GeoPackage."""
import json
import os
import shutil
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import exception_code, write_project

BASE = "SERVICE=WFS&MAP=project.orvp&"


def source_features(project):
    """The places as osgeo.ogr reads them: {fid: (name, population, x, y)}."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(os.path.dirname(project), "places.gpkg"))
    rows = {}
    for f in ds.GetLayerByName("places"):
        g = f.GetGeometryRef()
        rows[f.GetFID()] = (f.GetField("name"), f.GetField("population"), g.GetX(), g.GetY())
    return rows


def geojson(server, query):
    headers, body = server.handleRequest(BASE + "REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&OUTPUTFORMAT=application/json&" + query)
    assert b"application/vnd.geo+json" in headers, body[:300]
    return json.loads(body)


def test_geojson_equals_the_source(server, project):
    rows = source_features(project)
    collection = geojson(server, "")
    got = {int(f["id"].split(".")[1]): (f["properties"]["name"], f["properties"]["population"],
                                        *f["geometry"]["coordinates"]) for f in collection["features"]}
    assert got == pytest.approx(rows) if False else got.keys() == rows.keys()
    for fid, (name, population, x, y) in rows.items():
        assert got[fid][:2] == (name, population)
        assert got[fid][2:] == pytest.approx((x, y), abs=1e-8)


@pytest.mark.parametrize("query, expected", [
    ("EXP_FILTER=population > 200000", lambda r: r[1] is not None and r[1] > 200000),
    ("BBOX=-9.5,38,-8,39", lambda r: -9.5 <= r[2] <= -8 and 38 <= r[3] <= 39),
    ("FEATUREID=places.1,places.3", None),
    ("FILTER=" + urllib.parse.quote('<Filter xmlns="http://www.opengis.net/ogc"><PropertyIsEqualTo>'
                                    '<PropertyName>name</PropertyName><Literal>Porto</Literal></PropertyIsEqualTo></Filter>'),
     lambda r: r[0] == "Porto"),
])
def test_getfeature_filters(server, project, query, expected):
    rows = source_features(project)
    got = {int(f["id"].split(".")[1]) for f in geojson(server, query)["features"]}
    want = {1, 3} if expected is None else {fid for fid, r in rows.items() if expected(r)}
    assert got == want and got


def test_maxfeatures_sortby_propertyname_and_srsname(server, project):
    rows = source_features(project)
    names = [f["properties"]["name"] for f in geojson(server, "SORTBY=name D")["features"]]
    assert names == sorted((r[0] for r in rows.values()), reverse=True)
    assert len(geojson(server, "MAXFEATURES=2")["features"]) == 2
    f = geojson(server, "PROPERTYNAME=name&FEATUREID=places.1")["features"][0]
    assert f["properties"] == {"name": rows[1][0]} and f["geometry"] is None
    f = geojson(server, "SRSNAME=EPSG:3763&FEATUREID=places.1")["features"][0]
    from pyproj import Transformer
    x, y = Transformer.from_crs("EPSG:4326", "EPSG:3763", always_xy=True).transform(rows[1][2], rows[1][3])
    assert f["geometry"]["coordinates"] == pytest.approx([x, y], abs=0.01)


@pytest.mark.parametrize("query", [
    "SORTBY=nosuchfield", "SORTBY=name; DROP TABLE places", "SORTBY=\"name\" ASC, 1", "PROPERTYNAME=secret",
    "EXP_FILTER=name = = 1", "FILTER=<notxml", "MAXFEATURES=-1", "SRSNAME=EPSG:999999", "BBOX=1,2,3",
])
def test_getfeature_refuses_bad_parameters(server, query):
    _, body = server.handleRequest(BASE + "REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&" + query)
    assert exception_code(body) == "InvalidParameterValue"


def test_gml_and_schema(server, project):
    rows = source_features(project)
    for version, pos in (("1.0.0", "coordinates"), ("1.1.0", "pos")):
        body = server.handleRequest(BASE + "REQUEST=GetFeature&TYPENAME=places&VERSION=" + version)[1]
        root = ET.fromstring(body)
        members = root.findall("{http://www.opengis.net/gml}featureMember")
        assert len(members) == len(rows)
        assert root.find(".//{http://www.opengis.net/gml}" + pos) is not None
    schema = ET.fromstring(server.handleRequest(BASE + "REQUEST=DescribeFeatureType&VERSION=1.0.0&TYPENAME=places")[1])
    names = [e.get("name") for e in schema.iter("{http://www.w3.org/2001/XMLSchema}element")]
    assert names == ["places", "geometry", "name", "population"]
    assert exception_code(server.handleRequest(BASE + "REQUEST=DescribeFeatureType&TYPENAME=dem")[1]) == "InvalidParameterValue"


def test_owslib_and_gdal_read_the_features(front, project):
    from osgeo import ogr
    from owslib.wfs import WebFeatureService

    rows = source_features(project)
    for version in ("1.0.0", "1.1.0"):
        wfs = WebFeatureService(front.url, version=version)
        assert "places" in wfs.contents and "dem" not in wfs.contents
    ds = ogr.Open("WFS:" + front.url + "?SERVICE=WFS&VERSION=1.0.0")
    assert ds is not None
    layer = ds.GetLayerByName("places")
    got = {}
    for f in layer:
        g = f.GetGeometryRef()
        got[f.GetField("name")] = (f.GetField("population"), g.GetX(), g.GetY())
    assert got.keys() == {r[0] for r in rows.values()}
    for name, population, x, y in rows.values():
        assert got[name][0] == population
        assert got[name][1:] == pytest.approx((x, y), abs=1e-8)


TRANSACTION = ('<wfs:Transaction xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
               'xmlns:gml="http://www.opengis.net/gml" xmlns:orvo="http://www.orvo.org/gml" service="WFS" version="1.0.0">%s</wfs:Transaction>')
INSERT = ('<wfs:Insert><orvo:places><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'
          '</orvo:geometry><orvo:name>Tomar</orvo:name><orvo:population>%s</orvo:population></orvo:places></wfs:Insert>')
UPDATE = ('<wfs:Update typeName="places"><wfs:Property><wfs:Name>population</wfs:Name><wfs:Value>1</wfs:Value></wfs:Property>'
          '<ogc:Filter><ogc:FeatureId fid="places.2"/></ogc:Filter></wfs:Update>')
DELETE = '<wfs:Delete typeName="places"><ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter></wfs:Delete>'


@pytest.fixture
def editable(tmp_path, server, project_dir):
    folder = str(tmp_path)
    write_project(folder)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    yield os.path.join(folder, "project.orvp")
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def transaction(server, body, version="1.0.0"):
    """The answer to a transaction posted with the actions of body (as the
    front passes a POST body on)."""
    xml = TRANSACTION.replace('version="1.0.0"', 'version="%s"' % version) % body
    return server.handleRequest(BASE + "REQUEST=Transaction&VERSION=%s&" % version
                                + urllib.parse.urlencode({"REQUEST_BODY": xml}))[1]


def test_transaction_inserts_updates_and_deletes_in_the_source(server, editable):
    before = source_features(editable)
    body = transaction(server, INSERT % "36000" + UPDATE + DELETE)
    assert b"<SUCCESS/>" in body, body
    after = source_features(editable)
    assert 3 not in after and after[2][1] == 1
    assert [r for r in after.values() if r[0] == "Tomar"] == [("Tomar", 36000, -8.0, 39.0)]
    assert len(after) == len(before)


def test_failed_transaction_writes_nothing(server, editable):
    before = source_features(editable)
    # The update and delete are fine; the insert's population is no number.
    body = transaction(server, UPDATE + DELETE + INSERT % "many")
    assert b"<FAILED/>" in body
    assert source_features(editable) == before


@pytest.mark.parametrize("action, changed", [
    (DELETE, lambda before, after: after == {k: v for k, v in before.items() if k != 3}),
    (UPDATE, lambda before, after: after == {**before, 2: (before[2][0], 1) + before[2][2:]}),
], ids=["delete", "update"])
def test_transaction_under_an_access_filter_touches_only_the_named_feature(server, editable, rules, action, changed):
    before = source_features(editable)
    with rules.set(expression="population > 0 OR population IS NULL"):
        body = transaction(server, action)
    assert b"<SUCCESS/>" in body, body
    assert changed(before, source_features(editable))


def test_transaction_refused_when_the_edit_rule_fails(server, editable, rules):
    before = source_features(editable)
    with rules.set(failing="allowToEdit"):
        assert exception_code(transaction(server, DELETE)) == "Forbidden"
    assert source_features(editable) == before


def test_front_passes_a_posted_transaction(front, project):
    import urllib.request

    before = source_features(project)
    request = urllib.request.Request(front.url + "?VERSION=1.0.0", data=(TRANSACTION % (INSERT % "many")).encode(), method="POST")
    with urllib.request.urlopen(request, timeout=60) as r:
        body = r.read()
    assert b"<FAILED/>" in body and b"many" in body
    assert source_features(project) == before


@pytest.mark.parametrize("encoding", ["UTF-8", "ISO-8859-1"])
def test_a_posted_body_reaches_the_server_as_its_bytes(editable, encoding):
    """Through the front (gunicorn), a transaction in the encoding its XML
    declares, with characters a query string would have to encode, inserts
    the name as written."""
    import urllib.request
    from serverpeers import Front

    name = "Sé + 100% & <Tomar>;=?"
    escaped = name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    insert = (INSERT % "7").replace("<orvo:name>Tomar</orvo:name>", "<orvo:name>%s</orvo:name>" % escaped)
    xml = ('<?xml version="1.0" encoding="%s"?>' % encoding) + TRANSACTION % insert
    before = source_features(editable)
    front = Front(editable)
    try:
        request = urllib.request.Request(front.url + "?VERSION=1.0.0", data=xml.encode(encoding), method="POST")
        with urllib.request.urlopen(request, timeout=60) as r:
            body = r.read()
    finally:
        front.stop()
    assert b"<SUCCESS/>" in body, body
    added = [row for fid, row in source_features(editable).items() if fid not in before]
    assert [(row[0], row[1]) for row in added] == [(name, 7)]


def test_a_transaction_in_a_link_edits_nothing(server, editable):
    """Edits come from POST bodies: the TRANSACTION parameter of a GET is refused."""
    before = source_features(editable)
    _, body = server.handleRequest(BASE + "REQUEST=Transaction&VERSION=1.0.0&TRANSACTION=" + urllib.parse.quote(TRANSACTION % DELETE))
    assert exception_code(body) == "OperationNotSupported"
    assert source_features(editable) == before


def test_a_transaction_in_a_link_through_the_front_edits_nothing(editable):
    from serverpeers import Front

    before = source_features(editable)
    front = Front(editable)
    try:
        for parameter, code in (("TRANSACTION", "OperationNotSupported"), ("REQUEST_BODY", "InvalidParameterValue")):
            query = "SERVICE=WFS&REQUEST=Transaction&VERSION=1.0.0&" + urllib.parse.urlencode({parameter: TRANSACTION % DELETE})
            _, body = front.get(query)
            assert exception_code(body) == code
    finally:
        front.stop()
    assert source_features(editable) == before


def point_insert(point, population="1", srs_name=None):
    action = '<wfs:Insert%s>' % (' srsName="%s"' % srs_name if srs_name else "")
    return action + (INSERT % population)[len("<wfs:Insert>"):].replace(
        "<gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>", point)


@pytest.mark.parametrize("actions, code", [
    # A CRS nobody knows.
    (point_insert('<gml:Point srsName="EPSG:999999"><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'),
     "InvalidParameterValue"),
    (point_insert('<gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>', srs_name="EPSG:999999"),
     "InvalidParameterValue"),
    # Beyond the 32-bit integer field: not cut to 1215752191.
    (INSERT % "99999999999", "FAILED"),
    (INSERT % "-2147483649", "FAILED"),
    (INSERT % "1.5", "FAILED"),
    (UPDATE.replace("<wfs:Value>1</wfs:Value>", "<wfs:Value>99999999999</wfs:Value>"), "FAILED"),
    # A NUL would cut the name where it is stored (a raw one is not XML at all).
    (INSERT.replace("Tomar", "Tom\x00ar") % "1", None),
    (INSERT.replace("Tomar", "Tom&#0;ar") % "1", None),
    # A feature id of another feature type names no place.
    (DELETE.replace("places.3", "other.3"), "InvalidParameterValue"),
    (UPDATE.replace("places.2", "other.2"), "InvalidParameterValue"),
])
def test_refused_transactions_write_nothing(server, editable, actions, code):
    before = source_features(editable)
    body = transaction(server, actions)
    if code == "FAILED":
        assert b"<FAILED/>" in body, body
    elif code is None:
        # Refused one way or the other: as XML the server does not read, or as a failed transaction.
        assert b"<FAILED/>" in body or exception_code(body) == "InvalidParameterValue", body
    else:
        assert exception_code(body) == code, body
    assert source_features(editable) == before


def test_values_within_the_fields_range_are_written(server, editable):
    body = transaction(server, INSERT % " 2147483647 " + UPDATE.replace("<wfs:Value>1</wfs:Value>", "<wfs:Value>-2147483648</wfs:Value>"))
    assert b"<SUCCESS/>" in body, body
    after = source_features(editable)
    assert after[2][1] == -2147483648
    assert [r[1] for r in after.values() if r[0] == "Tomar"] == [2147483647]


LISBON_3857 = (-1017375.8, 4684595.9)


@pytest.mark.parametrize("actions", [
    point_insert('<gml:Point srsName="EPSG:3857"><gml:coordinates>%r,%r</gml:coordinates></gml:Point>' % LISBON_3857),
    point_insert('<gml:Point srsName="http://www.opengis.net/gml/srs/epsg.xml#3857"><gml:coordinates>%r,%r</gml:coordinates></gml:Point>' % LISBON_3857),
    point_insert('<gml:Point><gml:coordinates>%r,%r</gml:coordinates></gml:Point>' % LISBON_3857, srs_name="EPSG:3857"),
    # Latitude first, as the URN form of EPSG:4326 orders its axes.
    point_insert('<gml:Point srsName="urn:ogc:def:crs:EPSG::4326"><gml:coordinates>%r,%r</gml:coordinates></gml:Point>' % ("LAT", "LON")),
])
def test_inserted_geometries_are_brought_into_the_layers_crs(server, editable, actions):
    from pyproj import Transformer

    lon, lat = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True).transform(*LISBON_3857)
    body = transaction(server, actions.replace("'LAT'", repr(lat)).replace("'LON'", repr(lon)))
    assert b"<SUCCESS/>" in body, body
    (row,) = [r for r in source_features(editable).values() if r[0] == "Tomar"]
    assert row[2:] == pytest.approx((lon, lat), abs=1e-7)


def test_updated_geometries_are_brought_into_the_layers_crs(server, editable):
    from pyproj import Transformer

    lon, lat = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True).transform(*LISBON_3857)
    update = ('<wfs:Update typeName="places"><wfs:Property><wfs:Name>geometry</wfs:Name><wfs:Value>'
              '<gml:Point srsName="EPSG:3857"><gml:coordinates>%r,%r</gml:coordinates></gml:Point>'
              '</wfs:Value></wfs:Property><ogc:Filter><ogc:FeatureId fid="places.2"/></ogc:Filter></wfs:Update>' % LISBON_3857)
    assert b"<SUCCESS/>" in transaction(server, update)
    assert source_features(editable)[2][2:] == pytest.approx((lon, lat), abs=1e-7)


def add_notes(path):
    """Adds to the GeoPackage at path (made when missing) the point layer
    "notes", whose text field "code" is unique, with one note of code A."""
    from osgeo import ogr, osr

    ds = ogr.Open(path, 1) if os.path.exists(path) else ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("notes", srs, ogr.wkbPoint)
    field = ogr.FieldDefn("code", ogr.OFTString)
    field.SetUnique(True)
    layer.CreateField(field)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetField("code", "A")
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (-8 39)"))
    layer.CreateFeature(feature)
    ds = None


def note_codes(path):
    from osgeo import ogr

    ds = ogr.Open(path)
    return sorted(f.GetField("code") for f in ds.GetLayerByName("notes"))


@pytest.fixture
def two_sources(tmp_path, server, project_dir):
    """A project whose places share their GeoPackage with the layer "notes",
    and whose layer "memos" is the notes of a GeoPackage of its own."""
    folder = str(tmp_path)
    places, other = os.path.join(folder, "places.gpkg"), os.path.join(folder, "other.gpkg")
    shutil.copy(os.path.join(os.path.dirname(project_dir), os.path.basename(project_dir), "places.gpkg"), places)
    add_notes(places)
    add_notes(other)
    write_project(folder, vectors=[(places + "|layername=notes", "notes"), (other + "|layername=notes", "memos")])
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    yield folder
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def note(type_name, code):
    return ('<wfs:Insert><orvo:%s><orvo:geometry><gml:Point><gml:coordinates>-8.5,39.5</gml:coordinates></gml:Point>'
            '</orvo:geometry><orvo:code>%s</orvo:code></orvo:%s></wfs:Insert>' % (type_name, code, type_name))


def transaction_counts(body):
    root = ET.fromstring(body)
    return [int(root.find(".//{http://www.opengis.net/wfs}" + name).text) for name in ("totalInserted", "totalUpdated", "totalDeleted")]


def test_layers_of_one_data_source_are_written_all_or_none(server, two_sources):
    places, other = os.path.join(two_sources, "places.gpkg"), os.path.join(two_sources, "other.gpkg")
    before = source_features(places)
    # The second note's code is taken: its source refuses it, and the place
    # and the note inserted with it into the same GeoPackage go too.
    for version in ("1.0.0", "1.1.0"):
        body = transaction(server, INSERT % "5" + note("notes", "B") + note("notes", "A"), version)
        assert b"FAILED" in body and b"PARTIAL" not in body, body
        if version == "1.1.0":
            assert transaction_counts(body) == [0, 0, 0]
        assert source_features(places) == before and note_codes(places) == ["A"]
    body = transaction(server, INSERT % "5" + note("notes", "B") + DELETE, "1.1.0")
    assert transaction_counts(body) == [2, 0, 1], body
    assert note_codes(places) == ["A", "B"] and 3 not in source_features(places)
    assert note_codes(other) == ["A"]


def test_a_transaction_over_several_data_sources_says_what_was_written(server, two_sources):
    places, other = os.path.join(two_sources, "places.gpkg"), os.path.join(two_sources, "other.gpkg")
    body = transaction(server, INSERT % "5" + note("memos", "A"), "1.0.0")
    # The places were written before the other GeoPackage refused its memo.
    root = ET.fromstring(body)
    assert root.find(".//{http://www.opengis.net/wfs}PARTIAL") is not None, body
    message = root.find(".//{http://www.opengis.net/wfs}Message").text
    assert '"memos"' in message and '"places" (1 inserted, 0 updated, 0 deleted)' in message
    assert [r[0] for r in source_features(places).values()].count("Tomar") == 1
    assert note_codes(other) == ["A"]

    body = transaction(server, DELETE + note("memos", "A"), "1.1.0")
    assert transaction_counts(body) == [0, 0, 1], body
    assert b'code="FAILED"' in body and b"memos" in body
    assert 3 not in source_features(places) and note_codes(other) == ["A"]
