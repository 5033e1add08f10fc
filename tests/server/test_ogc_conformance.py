"""The services as the OGC standards have clients read them: WMS maps that
fill the image, WFS axis order of URN CRS names, filter geometries in their
own CRS, resultType=hits, the ids of inserted features, the layers
GetFeatureInfo may query, the form of exception reports and capabilities;
checked by hand computation, pyproj, osgeo.ogr, OWSLib and GDAL's drivers."""
import os
import re
import urllib.parse
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtGui import QImage

from serverpeers import Front, exception_code, schema_errors, write_project

WFS = "{http://www.opengis.net/wfs}"
GML = "{http://www.opengis.net/gml}"
OGC = "{http://www.opengis.net/ogc}"
OWS = "{http://www.opengis.net/ows}"
URN_4326 = "urn:ogc:def:crs:EPSG::4326"
# fid: (name, longitude, latitude)
POINTS = {1: ("paris", 2.0, 48.0), 2: ("rome", 12.5, 41.9)}


def to_crs(epsg, lon, lat):
    from pyproj import Transformer

    return Transformer.from_crs("EPSG:4326", "EPSG:%d" % epsg, always_xy=True).transform(lon, lat)


def make_points(path, name, epsg):
    """A GeoPackage layer of POINTS in EPSG:epsg."""
    from osgeo import ogr, osr

    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    layer = ds.CreateLayer(name, srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for fid, (label, lon, lat) in POINTS.items():
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetFID(fid)
        feature.SetField("name", label)
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % to_crs(epsg, lon, lat)))
        layer.CreateFeature(feature)
    ds = None


def make_project(folder):
    os.makedirs(folder, exist_ok=True)
    pts, merc = os.path.join(folder, "pts.gpkg"), os.path.join(folder, "merc.gpkg")
    make_points(pts, "pts", 4326)
    make_points(merc, "merc", 3857)
    return write_project(folder, vectors=[(pts + "|layername=pts", "pts"), (merc + "|layername=merc", "merc")],
                         entries=[("/WMS/CrsList", ["EPSG:4326", "EPSG:3857"])])


@pytest.fixture(scope="module")
def ogc_dir(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("ogc"))
    make_project(folder)
    return folder


@pytest.fixture
def ogc(server, ogc_dir, project_dir):
    """handleRequest of the in-process server on the points' project."""
    server.putenv("ORVO_SERVER_PROJECT_DIRS", ogc_dir)
    yield lambda query: server.handleRequest("MAP=project.orvp&" + query)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


@pytest.fixture
def editable(server, tmp_path, project_dir):
    """handleRequest on a project of its own (its data is written), and its folder."""
    folder = str(tmp_path)
    make_project(folder)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    yield (lambda query: server.handleRequest("MAP=project.orvp&" + query)), folder
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


@pytest.fixture(scope="module")
def ogc_front(ogc_dir):
    front = Front(os.path.join(ogc_dir, "project.orvp"))
    yield front
    front.stop()


def image_of(body):
    image = QImage()
    assert image.loadFromData(body), body[:300]
    return image


def ink_centre(image):
    """The centre of the pixels that are not white (the marker drawn)."""
    sx = sy = n = 0
    for y in range(image.height()):
        for x in range(image.width()):
            c = image.pixelColor(x, y)
            if c.alpha() > 0 and (c.red(), c.green(), c.blue()) != (255, 255, 255):
                sx, sy, n = sx + x + 0.5, sy + y + 0.5, n + 1
    assert n, "nothing drawn"
    return sx / n, sy / n


# WMS: the box fills WIDTH x HEIGHT exactly; paris (lon 2, lat 48) is where
# the box puts it on the image, whatever the shapes of box and image.
def map_cases():
    x0, y0 = to_crs(3857, 0, 40)
    x1, y1 = to_crs(3857, 10, 50)
    px, py = to_crs(3857, 2, 48)
    return [
        ("1.3.0", "CRS=EPSG:4326", "40,0,50,10", "pts", 200, 100, (40.0, 20.0)),
        ("1.3.0", "CRS=EPSG:4326", "40,0,50,10", "pts", 100, 300, (20.0, 60.0)),
        ("1.1.1", "SRS=EPSG:4326", "0,40,10,50", "pts", 200, 100, (40.0, 20.0)),
        ("1.3.0", "CRS=EPSG:3857", "%r,%r,%r,%r" % (x0, y0, x1, y1), "merc", 300, 100,
         ((px - x0) / (x1 - x0) * 300, (y1 - py) / (y1 - y0) * 100)),
        ("1.3.0", "CRS=EPSG:4326", "40,0,50,10", "pts", 100, 100, (20.0, 20.0)),
    ]


@pytest.mark.parametrize("version, crs, box, layer, width, height, where", map_cases())
def test_getmap_maps_the_box_exactly_onto_the_image(ogc, version, crs, box, layer, width, height, where):
    headers, body = ogc("SERVICE=WMS&VERSION=%s&REQUEST=GetMap&%s&BBOX=%s&WIDTH=%d&HEIGHT=%d&LAYERS=%s&STYLES=&FORMAT=image/png"
                        % (version, crs, box, width, height, layer))
    image = image_of(body)
    assert (image.width(), image.height()) == (width, height)
    assert ink_centre(image) == pytest.approx(where, abs=1.0)
    # GetFeatureInfo finds it at the same pixel of the same map.
    i, j = (int(v) for v in where)
    names = ("I", "J") if version == "1.3.0" else ("X", "Y")
    _, info = ogc("SERVICE=WMS&VERSION=%s&REQUEST=GetFeatureInfo&%s&BBOX=%s&WIDTH=%d&HEIGHT=%d&LAYERS=%s&QUERY_LAYERS=%s"
                  "&INFO_FORMAT=text/xml&%s=%d&%s=%d&FI_POINT_TOLERANCE=2" % (version, crs, box, width, height, layer, layer,
                                                                            names[0], i, names[1], j))
    assert b'"paris"' in info or b">paris<" in info, info


def test_map_settings_keep_square_pixels_for_scripts():
    from PyQt5.QtCore import QSize
    from orvo import _core

    settings = _core.OrvMapSettings()
    settings.setOutputSize(QSize(200, 100))
    settings.setExtent(_core.OrvRectangle(0, 40, 10, 50))
    # The extent grows across the side with room to spare.
    visible = settings.visibleExtent()
    assert (visible.xMinimum(), visible.xMaximum()) == pytest.approx((-5, 15))
    assert settings.mapUnitsPerPixel() == pytest.approx(0.1)


@pytest.mark.parametrize("query_layers, code", [("pts", "LayerNotDefined"), ("nosuch", "LayerNotDefined")])
def test_getfeatureinfo_refuses_layers_not_drawn(ogc, query_layers, code):
    _, body = ogc("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&CRS=EPSG:4326&BBOX=40,0,50,10&WIDTH=200&HEIGHT=100"
                  "&LAYERS=places&QUERY_LAYERS=%s&INFO_FORMAT=text/xml&I=40&J=20" % query_layers)
    assert exception_code(body) == code


def positions(body):
    """{fid: (srsName, [numbers of gml:pos or gml:coordinates])} of a GML collection."""
    root = ET.fromstring(body)
    found = {}
    for member in root.iter(GML + "featureMember"):
        feature = list(member)[0]
        fid = feature.get(GML + "id") or feature.get("fid")
        point = next(feature.iter(GML + "Point"))
        pos = point.find(GML + "pos")
        text = pos.text if pos is not None else point.find(GML + "coordinates").text.replace(",", " ")
        found[int(fid.split(".")[1])] = (point.get("srsName"), [float(v) for v in text.split()])
    return found


@pytest.mark.parametrize("layer, srsname, version, name_written, latitude_first", [
    ("pts", URN_4326, "1.1.0", URN_4326, True),
    ("merc", URN_4326, "1.1.0", URN_4326, True),
    ("pts", "EPSG:4326", "1.1.0", "EPSG:4326", False),
    ("pts", "urn:ogc:def:crs:EPSG::3857", "1.1.0", "urn:ogc:def:crs:EPSG::3857", False),
    ("pts", URN_4326, "1.0.0", URN_4326, True),
    ("pts", "", "1.1.0", "EPSG:4326", False),
    # The older form of the URN, without the version field.
    ("pts", "urn:x-ogc:def:crs:EPSG:4326", "1.1.0", "urn:x-ogc:def:crs:EPSG:4326", True),
    ("merc", "urn:x-ogc:def:crs:EPSG:3857", "1.1.0", "urn:x-ogc:def:crs:EPSG:3857", False),
])
def test_getfeature_writes_the_axis_order_of_its_srsname(ogc, layer, srsname, version, name_written, latitude_first):
    query = "SERVICE=WFS&VERSION=%s&REQUEST=GetFeature&TYPENAME=%s" % (version, layer)
    if srsname:
        query += "&SRSNAME=" + srsname
    _, body = ogc(query)
    got = positions(body)
    epsg = 3857 if "3857" in srsname else 4326
    for fid, (_, lon, lat) in POINTS.items():
        name, numbers = got[fid]
        assert name == name_written
        x, y = to_crs(epsg, lon, lat)
        assert numbers == pytest.approx([y, x] if latitude_first else [x, y], abs=1e-6)


def get_features(request, layer, filter_xml, version="1.1.0"):
    _, body = request("SERVICE=WFS&VERSION=%s&REQUEST=GetFeature&TYPENAME=%s&OUTPUTFORMAT=GML3&FILTER=%s"
                      % (version, layer, urllib.parse.quote(filter_xml)))
    return sorted(positions(body))


def envelope(srs, lower, upper):
    return ('<Filter xmlns="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml"><BBOX><PropertyName>geometry</PropertyName>'
            '<gml:Envelope srsName="%s"><gml:lowerCorner>%r %r</gml:lowerCorner><gml:upperCorner>%r %r</gml:upperCorner></gml:Envelope>'
            '</BBOX></Filter>' % ((srs,) + tuple(lower) + tuple(upper)))


def polygon(srs, corners):
    ring = " ".join("%r %r" % c for c in corners + corners[:1])
    return ('<Filter xmlns="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml"><Intersects><PropertyName>geometry</PropertyName>'
            '<gml:Polygon srsName="%s"><gml:exterior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior>'
            '</gml:Polygon></Intersects></Filter>' % (srs, ring))


def filter_cases():
    # A box around paris only: lon 1..3, lat 47..49.
    lo, hi = to_crs(3857, 1, 47), to_crs(3857, 3, 49)
    square = [to_crs(3857, 1, 47), to_crs(3857, 3, 47), to_crs(3857, 3, 49), to_crs(3857, 1, 49)]
    return [
        ("pts", envelope("EPSG:3857", lo, hi)),
        ("pts", envelope("urn:ogc:def:crs:EPSG::3857", lo, hi)),
        ("merc", envelope(URN_4326, (47, 1), (49, 3))),
        ("merc", envelope("EPSG:4326", (1, 47), (3, 49))),
        ("pts", envelope(URN_4326, (47, 1), (49, 3))),
        ("pts", polygon("EPSG:3857", square)),
        ("merc", polygon(URN_4326, [(47, 1), (47, 3), (49, 3), (49, 1)])),
        ("merc", envelope("", lo, hi)),
    ]


@pytest.mark.parametrize("layer, filter_xml", filter_cases())
def test_filter_geometries_are_read_in_their_srsname(ogc, layer, filter_xml):
    assert get_features(ogc, layer, filter_xml) == [1]


def test_filter_geometry_in_an_unknown_crs_is_refused(ogc):
    _, body = ogc("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=pts&FILTER="
                  + urllib.parse.quote(envelope("EPSG:999999", (0, 0), (1, 1))))
    assert exception_code(body) == "InvalidParameterValue"


def collection_count(body):
    root = ET.fromstring(body)
    assert root.tag == WFS + "FeatureCollection", body[:300]
    return root.get("numberOfFeatures"), len(root.findall(GML + "featureMember"))


@pytest.mark.parametrize("extra, expected", [
    ("RESULTTYPE=hits", ("2", 0)),
    ("resultType=hits&MAXFEATURES=1", ("1", 0)),
    ("RESULTTYPE=hits&OUTPUTFORMAT=application/json", ("2", 0)),
    ("RESULTTYPE=results", ("2", 2)),
    ("", ("2", 2)),
    ("MAXFEATURES=1&OUTPUTFORMAT=GML2", ("1", 1)),
    ("RESULTTYPE=hits&FEATUREID=pts.2", ("1", 0)),
])
def test_resulttype_hits_counts_and_every_110_collection_says_how_many(ogc, extra, expected):
    _, body = ogc("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=pts&" + extra)
    assert collection_count(body) == expected
    assert ET.fromstring(body).get("timeStamp")


def test_wfs_100_collections_carry_no_110_count(ogc):
    _, body = ogc("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=pts")
    assert collection_count(body) == (None, 2)


def test_resulttype_of_another_value_is_refused(ogc):
    _, body = ogc("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=pts&RESULTTYPE=all")
    assert exception_code(body) == "InvalidParameterValue"


def inserts_body(version, inserts):
    """A transaction of Inserts of points, (handle or None, names) each."""
    actions = "".join(
        '<wfs:Insert%s>%s</wfs:Insert>' % (' handle="%s"' % handle if handle else "", "".join(
            '<orvo:pts><orvo:geometry><gml:Point srsName="EPSG:4326"><gml:coordinates>5,45</gml:coordinates></gml:Point>'
            '</orvo:geometry><orvo:name>%s</orvo:name></orvo:pts>' % n for n in names))
        for handle, names in inserts)
    return ('<wfs:Transaction service="WFS" version="%s" xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" '
            'xmlns:ogc="http://www.opengis.net/ogc" xmlns:orvo="http://www.orvo.org/orvo">%s</wfs:Transaction>' % (version, actions))


def insert_body(version, names, handle="first"):
    return inserts_body(version, [(handle, names)])


def source_names(folder):
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "pts.gpkg"))
    return {f.GetFID(): f.GetField("name") for f in ds.GetLayerByName("pts")}


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_transaction_answers_the_ids_of_inserted_features(editable, version):
    request, folder = editable
    body = insert_body(version, ["lyon", "lille"])
    _, answer = request("SERVICE=WFS&REQUEST=Transaction&VERSION=%s&REQUEST_BODY=%s" % (version, urllib.parse.quote(body)))
    root = ET.fromstring(answer)
    if version == "1.0.0":
        assert root.tag == WFS + "WFS_TransactionResponse"
        results = root.findall(WFS + "InsertResult")
        assert [r.get("handle") for r in results] == ["first"]
        ids = [e.get("fid") for e in results[0].findall(OGC + "FeatureId")]
    else:
        assert root.tag == WFS + "TransactionResponse"
        features = root.findall(WFS + "InsertResults/" + WFS + "Feature")
        assert {f.get("handle") for f in features} == {"first"}
        ids = [f.find(OGC + "FeatureId").get("fid") for f in features]
    names = source_names(folder)
    assert [names[int(fid.split(".")[1])] for fid in ids] == ["lyon", "lille"], answer
    assert all(fid.startswith("pts.") for fid in ids)


def test_wfs_100_reports_every_insert_in_its_order(editable):
    request, folder = editable
    # Handles repeated and missing: each Insert has its own result.
    inserts = [("first", ["lyon", "lille"]), (None, ["nice"]), (None, ["metz", "caen"]), ("first", ["brest"])]
    body = inserts_body("1.0.0", inserts)
    _, answer = request("SERVICE=WFS&REQUEST=Transaction&VERSION=1.0.0&REQUEST_BODY=" + urllib.parse.quote(body))
    root = ET.fromstring(answer)
    assert root.find(WFS + "TransactionResult/" + WFS + "Status/" + WFS + "SUCCESS") is not None, answer
    results = root.findall(WFS + "InsertResult")
    assert [r.get("handle") for r in results] == [handle for handle, _ in inserts]
    names = source_names(folder)
    assert [[names[int(e.get("fid").split(".")[1])] for e in r.findall(OGC + "FeatureId")] for r in results] == \
        [names_ for _, names_ in inserts]


def test_capabilities_of_a_table_without_geometry(tmp_path, server, project_dir):
    """A type without geometry has no reference system and no box, and the
    clients read it beside the others."""
    from osgeo import ogr
    from owslib.wfs import WebFeatureService

    path = str(tmp_path / "notes.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("notes", None, ogr.wkbNone)
    layer.CreateField(ogr.FieldDefn("text", ogr.OFTString))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetField("text", "a note")
    layer.CreateFeature(feature)
    ds = None
    write_project(str(tmp_path), vectors=[(path + "|layername=notes", "notes")])
    server.putenv("ORVO_SERVER_PROJECT_DIRS", str(tmp_path))
    try:
        for version, srs, box in (("1.0.0", "SRS", "LatLongBoundingBox"), ("1.1.0", "DefaultSRS", OWS + "WGS84BoundingBox")):
            _, body = server.handleRequest("MAP=project.orvp&SERVICE=WFS&REQUEST=GetCapabilities&VERSION=" + version)
            types = {t.find(WFS + "Name").text: t for t in ET.fromstring(body).iter(WFS + "FeatureType")}
            notes, places = types["notes"], types["places"]
            assert notes.find(WFS + srs) is None and places.find(WFS + srs) is not None
            assert notes.find(box if box.startswith("{") else WFS + box) is None
            assert places.find(box if box.startswith("{") else WFS + box) is not None
            if version == "1.1.0":
                assert notes.find(WFS + "NoSRS") is not None
            assert b"1.797" not in body
            wfs = WebFeatureService("http://127.0.0.1:1/", version=version, xml=body)
            contents = {name.split(":")[-1]: wfs.contents[name] for name in wfs.contents}
            assert {"notes", "places"} <= set(contents)
            assert not contents["notes"].crsOptions
    finally:
        server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def test_transaction_takes_the_version_of_its_body(editable):
    request, folder = editable
    body = insert_body("1.0.0", ["lyon"])
    # No VERSION in the URL: the body's 1.0.0 is answered.
    _, answer = request("SERVICE=WFS&REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body))
    assert ET.fromstring(answer).tag == WFS + "WFS_TransactionResponse", answer


def test_filter_of_an_update_is_read_in_its_srsname(editable):
    request, folder = editable
    lo, hi = to_crs(3857, 1, 47), to_crs(3857, 3, 49)
    body = ('<wfs:Transaction service="WFS" version="1.1.0" xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" '
            'xmlns:ogc="http://www.opengis.net/ogc"><wfs:Update typeName="pts"><wfs:Property><wfs:Name>name</wfs:Name>'
            '<wfs:Value>PARIS</wfs:Value></wfs:Property>%s</wfs:Update></wfs:Transaction>'
            % envelope("EPSG:3857", lo, hi).replace("<Filter ", "<ogc:Filter ").replace("</Filter>", "</ogc:Filter>")
            .replace('xmlns="http://www.opengis.net/ogc"', "").replace("<BBOX>", "<ogc:BBOX>").replace("</BBOX>", "</ogc:BBOX>")
            .replace("PropertyName>", "ogc:PropertyName>").replace("</ogc:PropertyName", "</ogc:PropertyName"))
    _, answer = request("SERVICE=WFS&REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body))
    assert ET.fromstring(answer).find(".//" + WFS + "totalUpdated").text == "1", answer
    assert source_names(folder) == {1: "PARIS", 2: "rome"}


def post(front, body):
    import urllib.request

    with urllib.request.urlopen(urllib.request.Request(front.url, data=body.encode(), method="POST",
                                                       headers={"Content-Type": "text/xml"}), timeout=60) as r:
        return r.read()


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_a_posted_getfeature_is_served(ogc_front, version):
    body = ('<wfs:GetFeature service="WFS" version="%s" resultType="results" xmlns:wfs="http://www.opengis.net/wfs" '
            'xmlns:ogc="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml"><wfs:Query typeName="pts">'
            '<ogc:PropertyName>name</ogc:PropertyName><ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName>'
            '<ogc:Literal>rome</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></wfs:Query></wfs:GetFeature>' % version)
    answer = post(ogc_front, body)
    root = ET.fromstring(answer)
    assert root.tag == WFS + "FeatureCollection", answer[:300]
    members = root.findall(GML + "featureMember")
    assert len(members) == 1 and b"rome" in answer and b"paris" not in answer
    assert root.get("numberOfFeatures") == ("1" if version == "1.1.0" else None)


def test_a_posted_hits_query_counts(ogc_front):
    body = ('<GetFeature xmlns="http://www.opengis.net/wfs" service="WFS" version="1.1.0" resultType="hits">'
            '<Query typeName="merc"/></GetFeature>')
    assert collection_count(post(ogc_front, body)) == ("2", 0)


@pytest.mark.parametrize("version, tag, spatial, comparison", [
    ("1.0.0", "Spatial_Operators", "Intersect", "Simple_Comparisons"),
    ("1.1.0", "SpatialOperators", "Intersects", "EqualTo"),
])
def test_filter_capabilities_list_what_is_evaluated(ogc, version, tag, spatial, comparison):
    _, body = ogc("SERVICE=WFS&REQUEST=GetCapabilities&VERSION=" + version)
    caps = ET.fromstring(body).find(OGC + "Filter_Capabilities")
    operators = caps.find(OGC + "Spatial_Capabilities/" + OGC + tag)
    if version == "1.0.0":
        names = {e.tag.replace(OGC, "") for e in operators}
        comparisons = {e.tag.replace(OGC, "") for e in caps.find(".//" + OGC + "Comparison_Operators")}
        assert caps.find(".//" + OGC + "Logical_Operators") is not None
    else:
        names = {e.get("name") for e in operators}
        comparisons = {e.text for e in caps.iter(OGC + "ComparisonOperator")}
        assert caps.find(".//" + OGC + "LogicalOperators") is not None
        assert caps.find(".//" + OGC + "Logical_Operators") is None
    assert {"BBOX", spatial, "Within", "DWithin"} <= names
    assert comparison in comparisons


@pytest.mark.parametrize("query, tag, version", [
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=nosuch", OWS + "ExceptionReport", "1.0.0"),
    ("SERVICE=WFS&REQUEST=GetFeature&TYPENAME=nosuch", OWS + "ExceptionReport", "1.0.0"),
    ("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=nosuch", OGC + "ServiceExceptionReport", "1.2.0"),
    ("SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=nosuch", OGC + "ServiceExceptionReport", "1.2.0"),
    ("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=nosuch", OGC + "ServiceExceptionReport", "1.3.0"),
    # WMS 1.1.1's report has no namespace (its DTD's form).
    ("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=nosuch", "ServiceExceptionReport", "1.1.1"),
])
def test_exception_reports_take_the_form_of_their_service(ogc, query, tag, version):
    _, body = ogc(query)
    root = ET.fromstring(body)
    assert (root.tag, root.get("version")) == (tag, version)
    assert exception_code(body)


@pytest.mark.parametrize("query, tag, schema", [
    # The WFS 1.1.0 suite's GetFeature tc6: SERVICE and REQUEST misspelled.
    ("SERVIC=WFS&REQUES=GetFeature&version=1.1.0&typename=pts", OWS + "ExceptionReport", "ogc/ows/1.0.0/owsExceptionReport.xsd"),
    ("VERSION=1.1.0&FEATUREID=pts.1", OWS + "ExceptionReport", "ogc/ows/1.0.0/owsExceptionReport.xsd"),
    ("REQUEST=GetCapabilities&VERSION=1.1.0&TYPENAME=pts", OWS + "ExceptionReport", "ogc/ows/1.0.0/owsExceptionReport.xsd"),
    ("VERSION=1.0.0&TYPENAME=pts&MAXFEATURES=1", OGC + "ServiceExceptionReport", "ogc/wfs/1.0.0-suite/OGC-1.0.0/OGC-exception.xsd"),
])
def test_a_request_in_the_feature_services_version_and_parameters_is_reported_by_it(ogc, query, tag, schema):
    _, body = ogc(query)
    root = ET.fromstring(body)
    assert root.tag == tag, body
    assert schema_errors(body, schema) == []
    exception = root.find(OWS + "Exception") if tag == OWS + "ExceptionReport" else root.find(OGC + "ServiceException")
    assert (exception.get("exceptionCode") or exception.get("code"), exception.get("locator")) == ("MissingParameterValue", "service")


@pytest.mark.parametrize("query", [
    # A version alone is the map service's, which negotiates it.
    "REQUEST=GetMap&VERSION=1.1.0&LAYERS=nosuch",
    "REQUEST=GetMap&VERSION=1.0.0&LAYERS=nosuch&FORMAT=image/png",
])
def test_a_request_in_a_version_both_services_know_stays_the_map_services(ogc, query):
    _, body = ogc(query)
    root = ET.fromstring(body)
    assert (root.tag, root.get("version")) == ("ServiceExceptionReport", "1.1.1"), body


@pytest.mark.parametrize("asked, answered", [
    ("1.0.0", "1.1.1"), ("1.1.0", "1.1.1"), ("1.1.1", "1.1.1"), ("1.2.0", "1.1.1"), ("1.3.0", "1.3.0"), ("2.0.0", "1.3.0"),
])
def test_wms_version_negotiation(ogc, asked, answered):
    _, body = ogc("SERVICE=WMS&REQUEST=GetCapabilities&VERSION=" + asked)
    assert ET.fromstring(body).get("version") == answered


def test_clients_read_the_services(qapp, tmp_path):
    """OWSLib and GDAL's drivers as the clients: a pixel where the standard
    puts it, features, counts and inserted ids round-tripped."""
    from osgeo import gdal, ogr
    from owslib.wcs import WebCoverageService
    from owslib.wfs import WebFeatureService
    from owslib.wms import WebMapService

    folder = str(tmp_path)
    front = Front(make_project(folder))
    try:
        wms = WebMapService(front.url, version="1.3.0")
        assert {"pts", "merc"} <= set(wms.contents)
        # OWSLib takes the box longitude first and asks in the axis order of 1.3.0.
        image = image_of(wms.getmap(layers=["pts"], srs="EPSG:4326", bbox=(0, 40, 10, 50), size=(200, 100),
                                    format="image/png", styles=[""]).read())
        assert ink_centre(image) == pytest.approx((40, 20), abs=1.0)
        wms = WebMapService(front.url, version="1.1.1")
        image = image_of(wms.getmap(layers=["pts"], srs="EPSG:4326", bbox=(0, 40, 10, 50), size=(100, 300),
                                    format="image/png", styles=[""]).read())
        assert ink_centre(image) == pytest.approx((20, 60), abs=1.0)
        info = wms.getfeatureinfo(layers=["pts"], srs="EPSG:4326", bbox=(0, 40, 10, 50), size=(100, 300), format="image/png",
                                  query_layers=["pts"], info_format="text/xml", xy=(20, 60), styles=[""]).read()
        assert b"paris" in info

        wcs = WebCoverageService(front.url, version="1.0.0")
        assert wcs.contents["dem"].boundingBoxWGS84 is not None

        for version in ("1.0.0", "1.1.0"):
            wfs = WebFeatureService(front.url, version=version)
            assert {"pts", "merc"} <= {name.split(":")[-1] for name in wfs.contents}
            got = positions(wfs.getfeature(typename=["pts"], srsname=URN_4326).read())
            assert got[1] == (URN_4326, pytest.approx([48.0, 2.0]))

        # GDAL's WFS driver counts and inserts; the id it is answered is the one the source holds.
        gdal.UseExceptions()
        count = 2
        for version, name in (("1.1.0", "brest"), ("1.0.0", "nantes")):
            ds = gdal.OpenEx("WFS:" + front.url + "?VERSION=" + version, gdal.OF_VECTOR | gdal.OF_UPDATE)
            layer = ds.GetLayerByName("pts") or ds.GetLayerByName("orvo:pts")
            assert layer.GetFeatureCount() == count
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("name", name)
            feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (-4.5 48.4)"))
            assert layer.CreateFeature(feature) == 0
            fid = feature.GetFID()
            ds = None
            assert source_names(folder).get(fid) == name
            count += 1
    finally:
        front.stop()


def test_getstyles_writes_each_style_as_sld(ogc):
    _, body = ogc("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetStyles&LAYERS=pts")
    root = ET.fromstring(body)
    styles = [e for e in root.iter() if e.tag.endswith("UserStyle")]
    assert styles
    for style in styles:
        feature_styles = [e for e in style if e.tag in ("se:FeatureTypeStyle", "{http://www.opengis.net/se}FeatureTypeStyle")]
        assert feature_styles and any(r.tag.endswith("Rule") for r in feature_styles[0]), body


def test_describelayer_of_each_version(ogc):
    _, body = ogc("SERVICE=WMS&VERSION=1.3.0&REQUEST=DescribeLayer&LAYERS=dem,pts")
    assert b"se:CoverageName" in body and b"CoverageTypeName" not in body and b"se:FeatureTypeName" in body
    _, body = ogc("SERVICE=WMS&VERSION=1.1.1&REQUEST=DescribeLayer&LAYERS=pts,dem")
    root = ET.fromstring(body)
    assert (root.tag, root.get("version")) == ("WMS_DescribeLayerResponse", "1.1.1")
    pts, dem = root.findall("LayerDescription")
    assert (pts.get("name"), pts.get("owsType"), pts.find("Query").get("typeName")) == ("pts", "WFS", "pts")
    assert pts.get("wfs") == pts.get("owsURL") and pts.get("owsURL").startswith("http")
    assert (dem.get("name"), dem.get("owsType"), dem.find("Query").get("typeName")) == ("dem", "WCS", "dem")


def test_wms_111_capabilities_follow_their_dtd(ogc):
    for _ in range(2):  # made, then from the cache
        headers, body = ogc("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities")
        assert b"Content-Type: application/vnd.ogc.wms_xml" in headers
        assert re.search(rb"<!DOCTYPE WMT_MS_Capabilities SYSTEM ['\"]http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd['\"]>", body)
        assert body.startswith(b"<?xml")
        request = ET.fromstring(body).find("Capability/Request")
        names = [e.tag for e in request]
        assert names.index("DescribeLayer") < names.index("GetLegendGraphic")
        assert b"e+" not in body.replace(b"Title", b"")


@pytest.mark.parametrize("query, code", [
    ("VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&BBOX=40,0,50,10&WIDTH=20&HEIGHT=10&LAYERS=pts&STYLES=", "MissingParameterValue"),
    ("REQUEST=GetMap&CRS=EPSG:4326&BBOX=40,0,50,10&WIDTH=20&HEIGHT=10&LAYERS=pts&STYLES=&FORMAT=image/png", "MissingParameterValue"),
    ("VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&BBOX=40,0,50,10&WIDTH=20&HEIGHT=10&LAYERS=pts,merc&STYLES=default"
     "&FORMAT=image/png", "StyleNotDefined"),
    ("VERSION=1.3.0&REQUEST=GetLegendGraphic&LAYER=pts&STYLE=nosuch&FORMAT=image/png", "StyleNotDefined"),
])
def test_wms_requests_refused_as_the_standard_says(ogc, query, code):
    _, body = ogc("SERVICE=WMS&" + query)
    assert exception_code(body) == code


def test_getmap_styles_one_for_each_layer_draws(ogc):
    headers, body = ogc("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&BBOX=40,0,50,10&WIDTH=20&HEIGHT=10"
                        "&LAYERS=pts,merc&STYLES=,&FORMAT=image/png")
    assert headers.startswith(b"Content-Type: image/png"), body[:300]


def test_wfs_100_gml2_collection_is_bounded(ogc):
    _, body = ogc("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=pts&OUTPUTFORMAT=GML2")
    root = ET.fromstring(body)
    box = root.find(GML + "boundedBy/" + GML + "Box")
    assert list(root)[0].tag == GML + "boundedBy"
    corners = [[float(v) for v in pair.split(",")] for pair in box.find(GML + "coordinates").text.split()]
    lons, lats = [p[1] for p in POINTS.values()], [p[2] for p in POINTS.values()]
    assert corners[0] + corners[1] == pytest.approx([min(lons), min(lats), max(lons), max(lats)])
    _, body = ogc("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=pts&OUTPUTFORMAT=GML2&FEATUREID=pts.99")
    assert ET.fromstring(body).find(GML + "boundedBy/" + GML + "null") is not None


def test_png_8bit_palette_is_chosen_from_the_image(ogc):
    query = "SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&BBOX=%s&WIDTH=256&HEIGHT=256&LAYERS=dem&STYLES=&FORMAT=%s"
    from osgeo import gdal

    ds = gdal.Open(os.path.join(os.path.dirname(__file__), "..", "..", "data", "dem.tif"))
    west, dx, _, north, _, dy = ds.GetGeoTransform()
    east, south = west + dx * ds.RasterXSize, north + dy * ds.RasterYSize
    from pyproj import Transformer

    to_geo = Transformer.from_crs(ds.GetProjection(), "EPSG:4326", always_xy=True)
    (lon0, lat0), (lon1, lat1) = to_geo.transform(west, south), to_geo.transform(east, north)
    box = "%r,%r,%r,%r" % (lat0, lon0, lat1, lon1)
    full = image_of(ogc(query % (box, "image/png"))[1]).convertToFormat(QImage.Format_ARGB32)
    eight = image_of(ogc(query % (box, "image/png;%20mode=8bit"))[1])
    assert eight.format() == QImage.Format_Indexed8
    eight = eight.convertToFormat(QImage.Format_ARGB32)
    colours_full = {full.pixel(x, y) for x in range(256) for y in range(256)}
    colours_eight = {eight.pixel(x, y) for x in range(256) for y in range(256)}
    assert len(colours_eight) >= min(len(colours_full), 200)
    error = sum(abs(full.pixelColor(x, y).red() - eight.pixelColor(x, y).red()) + abs(full.pixelColor(x, y).green() - eight.pixelColor(x, y).green())
                + abs(full.pixelColor(x, y).blue() - eight.pixelColor(x, y).blue()) for x in range(0, 256, 2) for y in range(0, 256, 2))
    assert error / (128 * 128 * 3) < 3


@pytest.mark.parametrize("version", ["1.1.1", "1.3.0"])
def test_legendurl_gives_the_size_of_the_legend_image(ogc, version):
    ns = "{http://www.opengis.net/wms}" if version == "1.3.0" else ""
    _, body = ogc("SERVICE=WMS&REQUEST=GetCapabilities&VERSION=" + version)
    layers = {l.findtext(ns + "Name"): l for l in ET.fromstring(body).iter(ns + "Layer")}
    for name in ("pts", "dem"):
        legend = layers[name].find(ns + "Style/" + ns + "LegendURL")
        href = legend.find(ns + "OnlineResource").get("{http://www.w3.org/1999/xlink}href")
        image = image_of(ogc(href.split("?", 1)[1])[1])
        assert (int(legend.get("width")), int(legend.get("height"))) == (image.width(), image.height())
