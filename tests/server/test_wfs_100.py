"""WFS 1.0.0 as its conformance suite and its clients check it, on data laid
out as the suite's (feature types in a UTM CRS: one whose only feature has
no geometry, one with no feature yet, others to update and delete) and New
York's census tracts (UTM 18N of no code, published as EPSG:32618):
capabilities, feature type schemas, GML 2 features, transaction responses and
exception reports valid against the OGC's WFS 1.0.0, Filter 1.0.0 and GML
2.1.2 schemas (offline copies under tests/data); feature ids that name no
feature, which select nothing (in 1.1.0 too); the geometry's property in every
filter operator; the boxes of types with no geometry to bound and of a layer
published in another CRS; filter geometries in WGS 84 on the tracts; and the
id of a feature a transaction inserts and deletes again. Read by OWSLib's
1.0.0 client and GDAL's WFS driver, checked against OGR's reading of the
files."""
import json
import os
import shutil
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

import pyproj
import pytest
from osgeo import gdal, ogr, osr

from serverpeers import OWS, REPO, Front, answering, exception_codes, feature_schema, schema_errors, write_project

WFS = "{http://www.opengis.net/wfs}"
GML = "{http://www.opengis.net/gml}"
OGC = "{http://www.opengis.net/ogc}"
XSD = "{http://www.w3.org/2001/XMLSchema}"
ORVO = "{http://www.orvo.org/gml}"
DATA = os.path.join(REPO, "tests", "data")
SUITE = "ogc/wfs/1.0.0-suite/"
CAPABILITIES = SUITE + "WFS-1.0.0/WFS-capabilities.xsd"
BASIC = SUITE + "WFS-1.0.0/WFS-basic.xsd"
TRANSACTION = SUITE + "WFS-1.0.0/WFS-transaction.xsd"
EXCEPTION = SUITE + "OGC-1.0.0/OGC-exception.xsd"
OWS_REPORT = "ogc/ows/1.0.0/owsExceptionReport.xsd"
URN_4326 = "urn:ogc:def:crs:EPSG::4326"
UTM = 32615
# The suite's kinds of feature type: (name, count, price, day, (lon, lat) or None) by fid.
ROWS = {
    "Nulls": {1: ("nothing", 1, 1.5, "2020-01-01", None)},
    "Inserts": {},
    "Updates": {1: ("first", 10, 2.5, "2021-05-06", (-93.2, 44.9)), 2: ("second", 20, None, "2021-05-07", (-92.1, 45.3))},
    "Deletes": {1: ("one", 1, 0.5, None, (-94.0, 46.0)), 2: ("two", 2, 1.0, "2019-02-03", (-93.0, 46.5)),
                3: ("three", None, 1.5, "2019-02-04", (-92.5, 44.0))},
    "Points": {1: ("here", 5, 9.0, "2018-01-01", (-93.7, 45.0)), 2: ("nowhere", 6, 8.0, "2018-01-02", None),
               3: ("there", 7, None, "2018-01-03", (-92.9, 45.8))},
}
TYPES = tuple(ROWS) + ("tracts",)


def make_data(folder):
    """The suite's types in a GeoPackage in UTM zone 15, and a copy of the tracts; {type: (source, path)}."""
    path = os.path.join(folder, "cite.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(UTM)
    to_utm = pyproj.Transformer.from_crs(4326, UTM, always_xy=True)
    for name, rows in ROWS.items():
        layer = ds.CreateLayer(name, srs, ogr.wkbPoint)
        for field, kind in (("name", ogr.OFTString), ("count", ogr.OFTInteger), ("price", ogr.OFTReal), ("day", ogr.OFTDate)):
            layer.CreateField(ogr.FieldDefn(field, kind))
        for fid, (label, count, price, day, where) in rows.items():
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetFID(fid)
            for field, value in (("name", label), ("count", count), ("price", price), ("day", day)):
                if value is not None:
                    feature.SetField(field, value)
            if where:
                feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % to_utm.transform(*where)))
            layer.CreateFeature(feature)
    ds = None
    for ext in ("shp", "shx", "dbf", "prj"):
        shutil.copy(os.path.join(DATA, "NY8_utm18." + ext), os.path.join(folder, "tracts." + ext))
    sources = {name: (path + "|layername=" + name, name) for name in ROWS}
    sources["tracts"] = (os.path.join(folder, "tracts.shp"), "tracts")
    write_project(folder, vectors=list(sources.values()))
    return {name: source for name, (source, _) in sources.items()}


@pytest.fixture(scope="module")
def cite_dir(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("wfs100"))
    make_data(folder)
    return folder


@pytest.fixture
def ask(server, cite_dir, project_dir):
    with answering(server, cite_dir, project_dir) as answer:
        yield answer


@pytest.fixture
def editable(server, tmp_path, project_dir):
    """The answer function on a project of its own (its data is written), and the sources by type."""
    sources = make_data(str(tmp_path))
    with answering(server, str(tmp_path), project_dir) as answer:
        yield answer, sources


@pytest.fixture(scope="module")
def cite_front(cite_dir):
    with Front(os.path.join(cite_dir, "project.orvp")) as front:
        yield front


def post(front, body):
    request = urllib.request.Request(front.url, data=body.encode(), method="POST", headers={"Content-Type": "text/xml"})
    with urllib.request.urlopen(request, timeout=60) as r:
        return r.read()


def source_layer(cite_dir, name):
    if name == "tracts":
        ds = ogr.Open(os.path.join(cite_dir, "tracts.shp"))
        return ds, ds.GetLayer(0)
    ds = ogr.Open(os.path.join(cite_dir, "cite.gpkg"))
    return ds, ds.GetLayerByName(name)


def fids_of(body):
    """The fids (numbers) of the features of a GML collection."""
    root = ET.fromstring(body)
    assert root.tag == WFS + "FeatureCollection", body[:400]
    return sorted(int((f.get("fid") or f.get(GML + "id")).split(".")[-1]) for m in root.iter(GML + "featureMember") for f in m)


def is_report(body):
    return exception_codes(ET.fromstring(body)) is not None


# Capabilities, schemas, features and exception reports against the schemas.

def test_capabilities_are_valid_and_list_only_the_formats_the_schema_names(ask):
    post_body = '<GetCapabilities xmlns="http://www.opengis.net/wfs" service="WFS" version="1.0.0"/>'
    for body in (ask("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetCapabilities"), ask("SERVICE=WFS", post_body)):
        assert schema_errors(body, CAPABILITIES) == []
        root = ET.fromstring(body)
        formats = root.find(WFS + "Capability/" + WFS + "Request/" + WFS + "GetFeature/" + WFS + "ResultFormat")
        assert [e.tag for e in formats] == [WFS + "GML2", WFS + "GML3"]
        assert {t.findtext(WFS + "Name") for t in root.iter(WFS + "FeatureType")} >= set(TYPES)
    # 1.1.0 names GeoJSON among its output formats, and both versions serve it.
    body = ask("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetCapabilities")
    assert schema_errors(body) == []
    assert "application/vnd.geo+json" in [e.text for e in ET.fromstring(body).iter(OWS + "Value")]
    for version in ("1.0.0", "1.1.0"):
        for name in ("GeoJSON", "application/json"):
            answer = json.loads(ask("SERVICE=WFS&REQUEST=GetFeature&TYPENAME=Updates&VERSION=%s&OUTPUTFORMAT=%s" % (version, name)))
            assert sorted(int(f["id"].split(".")[1]) for f in answer["features"]) == [1, 2]


@pytest.mark.parametrize("typename", TYPES)
def test_schemas_are_gml2_and_the_features_follow_them(server, cite_dir, project_dir, typename):
    """DescribeFeatureType answers a GML 2 schema named as such; the GML 2
    features of GetFeature (GET and POST) are valid against it and WFS 1.0.0."""
    with answering(server, cite_dir, project_dir) as ask:
        headers, described = server.handleRequest("MAP=project.orvp&SERVICE=WFS&VERSION=1.0.0&REQUEST=DescribeFeatureType&TYPENAME="
                                                  + typename)
        assert b"subtype=gml/2.1.2" in headers and b"gml/3.1.1" not in headers
        assert ET.fromstring(described).find(XSD + "import").get("schemaLocation").endswith("/gml/2.1.2/feature.xsd")
        # Named by XMLSCHEMA, 1.0.0's schema language, alike.
        assert ask("SERVICE=WFS&VERSION=1.0.0&REQUEST=DescribeFeatureType&OUTPUTFORMAT=XMLSCHEMA&TYPENAME=" + typename) == described
        types = feature_schema(described, BASIC)
        get = ask("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=" + typename)
        posted = ask("SERVICE=WFS", '<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.0.0">'
                                    '<wfs:Query typeName="%s"/></wfs:GetFeature>' % typename)
        for body in (get, posted):
            assert schema_errors(body, types) == []
        _, source = source_layer(cite_dir, typename)
        assert len(fids_of(get)) == source.GetFeatureCount()


@pytest.mark.parametrize("version, gml", [("1.0.0", "2.1.2"), ("1.1.0", "3.1.1")])
def test_getfeature_points_at_the_schema_of_the_gml_it_writes(ask, version, gml):
    """A collection in the other version's GML names the schema in that GML."""
    other = {"2.1.2": "GML3", "3.1.1": "GML2"}[gml]
    for output, subtype in (("", gml), (other, "3.1.1" if other == "GML3" else "2.1.2")):
        body = ask("SERVICE=WFS&REQUEST=GetFeature&TYPENAME=Updates&VERSION=%s&OUTPUTFORMAT=%s" % (version, output))
        location = ET.fromstring(body).get("{http://www.w3.org/2001/XMLSchema-instance}schemaLocation").split()
        describe = next(url for url in location if "DescribeFeatureType" in url)
        query = urllib.parse.urlsplit(describe).query
        import_ = ET.fromstring(ask(query)).find(XSD + "import").get("schemaLocation")
        assert ("/gml/%s/" % subtype) in import_, (output, describe)


@pytest.mark.parametrize("version, report", [("1.0.0", EXCEPTION), ("1.1.0", OWS_REPORT)])
def test_describefeaturetype_refuses_a_format_not_offered(ask, version, report):
    """GET and POST alike; the version's own format is served."""
    posted = ('<wfs:DescribeFeatureType xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="%s" outputFormat="%%s">'
              '<wfs:TypeName>Updates</wfs:TypeName></wfs:DescribeFeatureType>' % version)
    own = {"1.0.0": "XMLSCHEMA", "1.1.0": "text/xml; subtype=gml/3.1.1"}[version]
    for name, refused in (("DUMMYFORMAT", True), (own, False)):
        got = ask("SERVICE=WFS&VERSION=%s&REQUEST=DescribeFeatureType&TYPENAME=Updates&OUTPUTFORMAT=%s" % (version, urllib.parse.quote(name)))
        for body in (got, ask("SERVICE=WFS", posted % name)):
            if refused:
                assert schema_errors(body, report) == []
                assert exception_codes(ET.fromstring(body)) == ["InvalidParameterValue"]
            else:
                assert ET.fromstring(body).tag == XSD + "schema"


@pytest.mark.parametrize("query", [
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=NoSuchType",
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=DescribeFeatureType&TYPENAME=NoSuchType",
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=Updates&FILTER=" + urllib.parse.quote("<Filter"),
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=Updates&OUTPUTFORMAT=DUMMYFORMAT",
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=NoSuchOperation",
    "SERVICE=WFS&VERSION=1.0.0",
])
def test_exception_reports_are_valid(ask, query):
    body = ask(query)
    assert schema_errors(body, EXCEPTION) == []
    assert exception_codes(ET.fromstring(body))


# Feature ids that name no feature select nothing, in both versions.

def transaction(version, actions):
    return ('<wfs:Transaction service="WFS" version="%s" xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
            'xmlns:gml="http://www.opengis.net/gml" xmlns:orvo="http://www.orvo.org/gml">%s</wfs:Transaction>' % (version, actions))


def id_filter(version, fids):
    if version == "1.0.0":
        ids = "".join('<ogc:FeatureId fid="%s"/>' % f for f in fids)
    else:
        ids = "".join('<ogc:GmlObjectId gml:id="%s"/>' % f for f in fids)
    return "<ogc:Filter>%s</ogc:Filter>" % ids


def transaction_status(version, answer):
    root = ET.fromstring(answer)
    if version == "1.0.0":
        assert schema_errors(answer, TRANSACTION) == []
        status = root.find(WFS + "TransactionResult/" + WFS + "Status")
        return [e.tag.replace(WFS, "") for e in status], {}
    assert schema_errors(answer) == []
    summary = {e.tag.replace(WFS, ""): int(e.text) for e in root.find(WFS + "TransactionSummary")}
    failed = root.find(WFS + "TransactionResults")
    return (["FAILED"] if failed is not None else ["SUCCESS"]), summary


def source_rows(sources, name):
    ds = ogr.Open(sources[name].split("|")[0])
    layer = ds.GetLayerByName(name)
    return {f.GetFID(): f.GetField("name") for f in layer}


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_transaction_ids_that_name_no_feature_select_nothing(editable, version):
    """The suite's update-3: an Update of an id that exists and ids that
    name no feature (not of the type.id form, or of no feature of the type)
    changes the one that exists; a Delete of such ids deletes nothing, and
    succeeds. (An id of another type is refused, as a mistake of the edit.)"""
    ask, sources = editable
    update = ('<wfs:Update typeName="Updates"><wfs:Property><wfs:Name>name</wfs:Name><wfs:Value>changed</wfs:Value></wfs:Property>'
              '%s</wfs:Update>' % id_filter(version, ["Updates.1", "NONEXISTINGFEATUREID", "Updates.99", "Updates.x"]))
    status, summary = transaction_status(version, ask("SERVICE=WFS", transaction(version, update)))
    assert status == ["SUCCESS"] and summary.get("totalUpdated", 1) == 1
    assert source_rows(sources, "Updates") == {1: "changed", 2: "second"}
    delete = '<wfs:Delete typeName="Deletes">%s</wfs:Delete>' % id_filter(version, ["DUMMYFEATUREID", "Deletes.99", ".3"])
    status, summary = transaction_status(version, ask("SERVICE=WFS", transaction(version, delete)))
    assert status == ["SUCCESS"] and summary.get("totalDeleted", 0) == 0
    assert source_rows(sources, "Deletes") == {1: "one", 2: "two", 3: "three"}
    delete = '<wfs:Delete typeName="Deletes">%s</wfs:Delete>' % id_filter(version, ["DUMMYFEATUREID", "Deletes.2"])
    status, summary = transaction_status(version, ask("SERVICE=WFS", transaction(version, delete)))
    assert status == ["SUCCESS"] and summary.get("totalDeleted", 1) == 1
    assert source_rows(sources, "Deletes") == {1: "one", 3: "three"}


def ogc_id_filter(fids, version):
    ids = "".join('<FeatureId fid="%s"/>' % f for f in fids) if version == "1.0.0" else "".join(
        '<GmlObjectId xmlns:gml="http://www.opengis.net/gml" gml:id="%s"/>' % f for f in fids)
    return "FILTER=" + urllib.parse.quote('<Filter xmlns="http://www.opengis.net/ogc">%s</Filter>' % ids)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
@pytest.mark.parametrize("query, expected", [
    ("FEATUREID=Updates.1,NONEXISTINGFEATUREID", [1]),
    ("TYPENAME=Updates&FEATUREID=DUMMYFEATUREID", []),
    ("TYPENAME=Updates&FEATUREID=Updates.2,Deletes.1,Updates.x", [2]),
    ("FEATUREID=NONEXISTINGFEATUREID", []),
    ("TYPENAME=Updates&" + ogc_id_filter(["Updates.2", "NONEXISTINGFEATUREID"], "1.0.0"), [2]),
    # An id of another type names no feature of this one (it read the feature of the same number).
    ("TYPENAME=Updates&" + ogc_id_filter(["Deletes.1"], "1.0.0"), []),
    ("TYPENAME=Updates&" + ogc_id_filter(["Updates.1", "DUMMYFEATUREID"], "1.1.0"), [1]),
])
def test_getfeature_ids_that_name_no_feature_select_nothing(ask, version, query, expected):
    body = ask("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&%s" % (version, query))
    assert fids_of(body) == expected
    if version == "1.0.0" and "TYPENAME" in query:
        described = ask("SERVICE=WFS&VERSION=1.0.0&REQUEST=DescribeFeatureType&TYPENAME=Updates")
        assert schema_errors(body, feature_schema(described, BASIC)) == []


# The geometry's property in every filter operator.

def comparison_elements(capabilities, version):
    """The comparison operators' elements the filter capabilities offer."""
    simple = ["PropertyIsEqualTo", "PropertyIsNotEqualTo", "PropertyIsLessThan", "PropertyIsGreaterThan",
              "PropertyIsLessThanOrEqualTo", "PropertyIsGreaterThanOrEqualTo"]
    caps = ET.fromstring(capabilities).find(OGC + "Filter_Capabilities")
    if version == "1.0.0":
        names = [e.tag.replace(OGC, "") for e in caps.find(".//" + OGC + "Comparison_Operators")]
    else:
        names = [e.text for e in caps.iter(OGC + "ComparisonOperator")]
    elements = {"Simple_Comparisons": simple, "LessThan": simple[2:3], "GreaterThan": simple[3:4], "LessThanEqualTo": simple[4:5],
                "GreaterThanEqualTo": simple[5:6], "EqualTo": simple[:1], "NotEqualTo": simple[1:2], "Like": ["PropertyIsLike"],
                "Between": ["PropertyIsBetween"], "NullCheck": ["PropertyIsNull"]}
    found = [element for name in names for element in elements[name]]
    assert len(found) == len(set(found)) >= 9, names
    return found


# A value of each type a schema declares, and a pair of bounds.
LITERALS = {
    "string": ("e", "a", "z"), "int": ("5", "1", "9"), "long": ("5", "1", "9"), "double": ("5.5", "1", "9"),
    "date": ("2020-01-01", "2000-01-01", "2030-01-01"),
    "geometry": ('<gml:Point xmlns:gml="http://www.opengis.net/gml"><gml:coordinates>500000,5000000</gml:coordinates></gml:Point>',) * 3,
}


def comparison(element, prop, xsd_type):
    name = "<PropertyName>%s</PropertyName>" % prop
    value, low, high = LITERALS["geometry" if xsd_type.startswith("gml:") else xsd_type]
    if element == "PropertyIsNull":
        return "<%s>%s</%s>" % (element, name, element)
    if element == "PropertyIsLike":
        return '<PropertyIsLike wildCard="*" singleChar="." escape="!">%s<Literal>*e*</Literal></PropertyIsLike>' % name
    if element == "PropertyIsBetween":
        return ("<PropertyIsBetween>%s<LowerBoundary><Literal>%s</Literal></LowerBoundary>"
                "<UpperBoundary><Literal>%s</Literal></UpperBoundary></PropertyIsBetween>" % (name, low, high))
    return "<%s>%s<Literal>%s</Literal></%s>" % (element, name, value, element)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_every_declared_property_takes_every_operator(ask, cite_dir, version):
    """Each property the schema declares, the geometry's among them, in each
    comparison the filter capabilities offer is answered with features;
    PropertyIsNull selects those OGR reads without it (the Nulls feature,
    for the geometry's)."""
    elements = comparison_elements(ask("SERVICE=WFS&REQUEST=GetCapabilities&VERSION=" + version), version)
    for typename in ("Nulls", "Points", "Updates"):
        schema = ET.fromstring(ask("SERVICE=WFS&REQUEST=DescribeFeatureType&VERSION=%s&TYPENAME=%s" % (version, typename)))
        properties = {e.get("name"): e.get("type") for e in schema.find(XSD + "complexType").iter(XSD + "element")}
        assert "geometry" in properties and len(properties) == 5
        _, source = source_layer(cite_dir, typename)
        for prop, xsd_type in properties.items():
            for element in elements:
                query = ("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&TYPENAME=%s&FILTER=%s"
                         % (version, typename, urllib.parse.quote('<Filter xmlns="http://www.opengis.net/ogc">%s</Filter>'
                                                                  % comparison(element, prop, xsd_type))))
                body = ask(query)
                assert not is_report(body), (typename, prop, element, body[:400])
                if element == "PropertyIsNull":
                    nulls = sorted(f.GetFID() for f in source if (f.GetGeometryRef() is None if prop == "geometry"
                                                                  else not f.IsFieldSetAndNotNull(prop)))
                    assert fids_of(body) == nulls, (typename, prop)
    # As the suite asks it: the one feature of Nulls, by the name the schema gives.
    body = ask("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&TYPENAME=Nulls&FILTER=%s" % (version, urllib.parse.quote(
        '<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc" xmlns:orvo="http://www.orvo.org/gml"><ogc:PropertyIsNull>'
        '<ogc:PropertyName>orvo:geometry</ogc:PropertyName></ogc:PropertyIsNull></ogc:Filter>')))
    assert fids_of(body) == [1]


# The boxes of the feature types.

def type_boxes(body, version):
    """{type: (minx, miny, maxx, maxy) or None}, and each type's SRS."""
    boxes, crs = {}, {}
    for t in ET.fromstring(body).iter(WFS + "FeatureType"):
        name = t.findtext(WFS + "Name")
        if version == "1.0.0":
            b = t.find(WFS + "LatLongBoundingBox")
            boxes[name] = None if b is None else tuple(float(b.get(k)) for k in ("minx", "miny", "maxx", "maxy"))
            crs[name] = t.findtext(WFS + "SRS")
        else:
            b = t.find(OWS + "WGS84BoundingBox")
            boxes[name] = None if b is None else tuple(float(v) for k in ("LowerCorner", "UpperCorner")
                                                       for v in b.findtext(OWS + k).split())
            crs[name] = t.findtext(WFS + "DefaultSRS")
    return boxes, crs


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_every_box_holds_its_features_and_no_box_holds_none(ask, cite_dir, version):
    """A type with no geometry to bound (Nulls, Inserts) has no box; every
    other box (in the type's CRS in 1.0.0, in WGS 84 in 1.1.0) holds each of
    its features as OGR transforms them."""
    body = ask("SERVICE=WFS&REQUEST=GetCapabilities&VERSION=" + version)
    assert schema_errors(body, CAPABILITIES if version == "1.0.0" else "ogc/wfs/1.1.0/wfs.xsd") == []
    boxes, crs = type_boxes(body, version)
    assert boxes["Nulls"] is None and boxes["Inserts"] is None
    assert crs["tracts"] == "EPSG:32618" and crs["Nulls"] == "EPSG:%d" % UTM
    for name in ("Updates", "Deletes", "Points", "tracts"):
        box = boxes[name]
        _, layer = source_layer(cite_dir, name)
        srs = layer.GetSpatialRef()
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        target = osr.SpatialReference()
        target.SetFromUserInput(crs[name] if version == "1.0.0" else "EPSG:4326")
        target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        transform = osr.CoordinateTransformation(srs, target)
        held = 0
        for feature in layer:
            g = feature.GetGeometryRef()
            if g is None:
                continue
            g = g.Clone()
            assert g.Transform(transform) == 0
            x0, x1, y0, y1 = g.GetEnvelope()
            slack = 1e-9 * max(box[2] - box[0], box[3] - box[1], 1)
            assert box[0] - slack <= x0 and box[1] - slack <= y0 and x1 <= box[2] + slack and y1 <= box[3] + slack, (name, box)
            held += 1
        assert held == sum(1 for f in layer if f.GetGeometryRef() is not None) > 0


def test_owslib_reads_the_boxes_and_gdal_every_type(cite_front, cite_dir):
    """OWSLib's 1.0.0 client reads each box in its type's CRS: the tracts
    lie at longitudes -76.75 to -75.24, latitudes 41.99 to 43.43, as OGR
    transforms their extent; GDAL's driver reads every type as the files
    hold it, its extent holding its features."""
    from owslib.wfs import WebFeatureService

    _, tracts = source_layer(cite_dir, "tracts")
    srs = tracts.GetSpatialRef()
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    west, east, south, north = tracts.GetExtent()
    geographic = osr.CoordinateTransformation(srs, wgs84).TransformBounds(west, south, east, north, 21)
    assert geographic == pytest.approx((-76.75, 41.99, -75.24, 43.43), abs=0.005)

    wfs = WebFeatureService(cite_front.url, version="1.0.0")
    contents = {name.split(":")[-1]: wfs.contents[name] for name in wfs.contents}
    assert set(TYPES) <= set(contents)
    # OWSLib transforms the two corners of the box in the type's CRS.
    box = contents["tracts"].boundingBox
    assert box[4].getcode() == "EPSG:32618" and box[:4] == pytest.approx((west, south, east, north), abs=1.0)
    assert contents["tracts"].boundingBoxWGS84 == pytest.approx(geographic, abs=0.05)
    assert contents["Nulls"].boundingBoxWGS84 is None and contents["Inserts"].boundingBoxWGS84 is None
    assert contents["Updates"].boundingBoxWGS84 == pytest.approx((-93.2, 44.9, -92.1, 45.3), abs=1e-6)
    wfs = WebFeatureService(cite_front.url, version="1.1.0")
    contents = {name.split(":")[-1]: wfs.contents[name] for name in wfs.contents}
    assert contents["tracts"].boundingBoxWGS84 == pytest.approx(geographic, abs=1e-4)
    assert contents["Nulls"].boundingBoxWGS84 is None

    gdal.UseExceptions()
    for version in ("1.0.0", "1.1.0"):
        ds = gdal.OpenEx("WFS:" + cite_front.url + "?VERSION=" + version, gdal.OF_VECTOR)
        for name in TYPES:
            layer = ds.GetLayerByName(name) or ds.GetLayerByName("orvo:" + name)
            _, source = source_layer(cite_dir, name)
            assert layer.GetFeatureCount() == source.GetFeatureCount(), (version, name)
            got = {f.GetFID(): f for f in layer}
            assert len(got) == source.GetFeatureCount()
            with_geometry = [f for f in got.values() if f.GetGeometryRef() is not None]
            assert len(with_geometry) == sum(1 for f in source if f.GetGeometryRef() is not None), (version, name)
            if with_geometry:
                x0, x1, y0, y1 = layer.GetExtent()
                for f in with_geometry:
                    e = f.GetGeometryRef().GetEnvelope()
                    assert x0 - 1e-3 <= e[0] and e[1] <= x1 + 1e-3 and y0 - 1e-3 <= e[2] and e[3] <= y1 + 1e-3, (version, name)
        ds = None


# Filter geometries in WGS 84 on the tracts, published in another CRS than theirs.

def tracts_in(cite_dir, west, south, east, north):
    """The fids of the tracts OGR finds intersecting the box of WGS 84 as the layer's CRS bounds it."""
    _, layer = source_layer(cite_dir, "tracts")
    crs = pyproj.CRS(layer.GetSpatialRef().ExportToWkt())
    x0, y0, x1, y1 = pyproj.Transformer.from_crs(4326, crs, always_xy=True).transform_bounds(west, south, east, north, densify_pts=21)
    layer.SetSpatialFilterRect(x0, y0, x1, y1)
    box = ogr.CreateGeometryFromWkt("POLYGON ((%r %r, %r %r, %r %r, %r %r, %r %r))" % (x0, y0, x1, y0, x1, y1, x0, y1, x0, y0))
    return sorted(f.GetFID() for f in layer if f.GetGeometryRef().Intersects(box))


def bbox_filter(version, srs, west, south, east, north):
    latitude_first = srs.startswith("urn:")
    (a, b), (c, d) = ((south, west), (north, east)) if latitude_first else ((west, south), (east, north))
    if version == "1.0.0":
        box = '<gml:Box srsName="%s"><gml:coordinates>%r,%r %r,%r</gml:coordinates></gml:Box>' % (srs, a, b, c, d)
    else:
        box = ('<gml:Envelope srsName="%s"><gml:lowerCorner>%r %r</gml:lowerCorner><gml:upperCorner>%r %r</gml:upperCorner>'
               '</gml:Envelope>' % (srs, a, b, c, d))
    return ('<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml"><ogc:BBOX>'
            '<ogc:PropertyName>geometry</ogc:PropertyName>%s</ogc:BBOX></ogc:Filter>' % box)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
@pytest.mark.parametrize("srs", ["EPSG:4326", URN_4326])
def test_bbox_filter_in_wgs84_on_the_tracts(ask, cite_front, cite_dir, version, srs):
    west, south, east, north = -76.2, 42.3, -75.8, 42.7
    expected = tracts_in(cite_dir, west, south, east, north)
    assert 0 < len(expected) < 281
    filter_xml = bbox_filter(version, srs, west, south, east, north)
    got = ask("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&TYPENAME=tracts&FILTER=%s" % (version, urllib.parse.quote(filter_xml)))
    posted = post(cite_front, '<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="%s">'
                              '<wfs:Query typeName="tracts">%s</wfs:Query></wfs:GetFeature>' % (version, filter_xml))
    for body in (got, posted):
        assert fids_of(body) == expected
    # The same box in the CRS the tracts are published in, naming none.
    utm = pyproj.Transformer.from_crs(4326, 32618, always_xy=True).transform_bounds(west, south, east, north, densify_pts=21)
    plain = bbox_filter(version, "", *utm).replace(' srsName=""', "")
    assert fids_of(ask("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&TYPENAME=tracts&FILTER=%s"
                       % (version, urllib.parse.quote(plain)))) == expected


# A feature inserted and deleted again by one transaction.

def insert(name, handle):
    return ('<wfs:Insert handle="%s"><orvo:Inserts><orvo:geometry><gml:Point srsName="EPSG:4326"><gml:coordinates>-93,45'
            '</gml:coordinates></gml:Point></orvo:geometry><orvo:name>%s</orvo:name></orvo:Inserts></wfs:Insert>' % (handle, name))


def delete_named(name):
    return ('<wfs:Delete typeName="Inserts"><ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName>'
            '<ogc:Literal>%s</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></wfs:Delete>' % name)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_an_insert_deleted_by_its_own_transaction_is_answered(editable, version):
    """tc4.1: each feature inserted has its id in the response, deleted
    later or not; an id that names no feature for the one deleted, the
    source's id for the others."""
    ask, sources = editable
    body = transaction(version, insert("gone", "a") + insert("kept", "b") + delete_named("gone"))
    answer = ask("SERVICE=WFS", body)
    status, summary = transaction_status(version, answer)
    assert status == ["SUCCESS"]
    root = ET.fromstring(answer)
    if version == "1.1.0":
        assert summary == {"totalInserted": 2, "totalUpdated": 0, "totalDeleted": 1}
        features = root.findall(WFS + "InsertResults/" + WFS + "Feature")
        assert [f.get("handle") for f in features] == ["a", "b"]
        ids = [f.find(OGC + "FeatureId").get("fid") for f in features]
    else:
        results = root.findall(WFS + "InsertResult")
        assert [r.get("handle") for r in results] == ["a", "b"]
        ids = [e.get("fid") for r in results for e in r.findall(OGC + "FeatureId")]
    rows = source_rows(sources, "Inserts")
    assert list(rows.values()) == ["kept"]
    assert ids[1] == "Inserts.%d" % list(rows)[0]
    assert ids[0].startswith("Inserts.") and ids[0] != ids[1]
    # The id of the one deleted names no feature.
    assert fids_of(ask("SERVICE=WFS&REQUEST=GetFeature&VERSION=%s&FEATUREID=%s" % (version, ids[0]))) == []
