"""WFS 1.1.0 answers as the OGC's schemas and clients read them:
capabilities, feature type schemas, GML 3 features and exception reports
valid against the OGC schemas (offline copies under tests/data), the
service's provider, the geometry type every feature fits, and the
exceptions of requests that lack SERVICE, REQUEST or a version offered."""
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import OWS, REPO, Front, answering, exception_codes, feature_schema, schema_errors, write_project

WFS = "{http://www.opengis.net/wfs}"
GML = "{http://www.opengis.net/gml}"
XSD = "{http://www.w3.org/2001/XMLSchema}"
DATA = os.path.join(REPO, "tests", "data")
REPORT = "ogc/ows/1.0.0/owsExceptionReport.xsd"
CONTACT = [("/WMS/ContactOrganization", "Lake Survey"), ("/WMS/ContactPerson", "Ana Lima"),
           ("/WMS/ContactMail", "ana@example.org")]
# Feature types: the sample places (points of a GeoPackage), Natural
# Earth's countries and North Carolina's counties (Shapefile polygons, some
# of several parts).
TYPES = ("places", "countries", "counties")


@pytest.fixture(scope="module")
def wfs_dir(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("wfs_schemas"))
    write_project(folder, entries=CONTACT, vectors=[(os.path.join(DATA, "naturalearth_lowres.shp"), "countries"),
                                                    (os.path.join(DATA, "nc.shp"), "counties")])
    return folder


@pytest.fixture
def ask(server, wfs_dir, project_dir):
    with answering(server, wfs_dir, project_dir) as answer:
        yield answer


@pytest.fixture(scope="module")
def wfs_front(wfs_dir):
    with Front(os.path.join(wfs_dir, "project.orvp")) as front:
        yield front


def test_capabilities_are_valid_and_name_the_provider(ask):
    """Of the key-value and the XML request alike; the provider and its
    contact come from the service contact settings."""
    post = ('<GetCapabilities xmlns="http://www.opengis.net/wfs" service="WFS">'
            '<ows:AcceptVersions xmlns:ows="http://www.opengis.net/ows"><ows:Version>1.1.0</ows:Version>'
            '</ows:AcceptVersions></GetCapabilities>')
    for body in (ask("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetCapabilities"), ask("SERVICE=WFS", post)):
        assert schema_errors(body) == []
        root = ET.fromstring(body)
        assert root.get("version") == "1.1.0"
        provider = root.find(OWS + "ServiceProvider")
        assert provider.findtext(OWS + "ProviderName") == "Lake Survey"
        assert provider.findtext(OWS + "ServiceContact/" + OWS + "IndividualName") == "Ana Lima"
        assert provider.findtext(".//" + OWS + "ElectronicMailAddress") == "ana@example.org"
        operands = [e.text for e in root.iter("{http://www.opengis.net/ogc}GeometryOperand")]
        assert operands and not any("Multi" in o for o in operands)


def test_capabilities_without_contact_settings_name_a_provider(server, project_dir):
    """The provider is what the capabilities must have: the project's title names it."""
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)
    _, body = server.handleRequest("MAP=project.orvp&SERVICE=WFS&VERSION=1.1.0&REQUEST=GetCapabilities")
    assert schema_errors(body) == []
    provider = ET.fromstring(body).find(OWS + "ServiceProvider")
    assert provider.findtext(OWS + "ProviderName") == "Places of Portugal"


def test_owslib_reads_the_provider(wfs_front):
    from owslib.wfs import WebFeatureService

    wfs = WebFeatureService(wfs_front.url, version="1.1.0")
    assert wfs.provider.name == "Lake Survey"
    assert (wfs.provider.contact.name, wfs.provider.contact.email) == ("Ana Lima", "ana@example.org")
    assert {name.split(":")[-1] for name in wfs.contents} >= set(TYPES)


@pytest.mark.parametrize("typename", TYPES)
def test_schemas_and_gml3_features_are_valid(ask, typename):
    """Each type's schema is a valid schema of GML 3 features, and the
    features GetFeature writes (GET and POST) are valid against it and WFS 1.1.0."""
    described = ask("SERVICE=WFS&VERSION=1.1.0&REQUEST=DescribeFeatureType&TYPENAME=" + typename)
    types = feature_schema(described)
    get = ask("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=" + typename)
    post = ask("SERVICE=WFS", ('<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.1.0">'
                               '<wfs:Query typeName="%s"/></wfs:GetFeature>' % typename))
    hits = ask("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&RESULTTYPE=hits&TYPENAME=" + typename)
    for body in (get, post, hits):
        assert ET.fromstring(body).tag == WFS + "FeatureCollection" and schema_errors(body, types) == []
    assert len(ET.fromstring(get).findall(GML + "featureMember")) == int(ET.fromstring(hits).get("numberOfFeatures")) > 0


def test_shapefile_polygons_are_declared_and_written_as_multi_surfaces(ask):
    """Fiji is of three parts: every country is declared and written as the
    multi type (a single polygon as a collection of one), in both versions."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(DATA, "naturalearth_lowres.shp"))
    source = ds.GetLayer()
    parts = {f.GetFID(): f.GetGeometryRef().GetGeometryCount() if f.GetGeometryRef().GetGeometryType() == ogr.wkbMultiPolygon else 1
             for f in source}
    assert parts[0] == 3 and 1 in parts.values()
    for version, declared, written, member in (("1.1.0", "gml:MultiSurfacePropertyType", "MultiSurface", "surfaceMember"),
                                               ("1.0.0", "gml:MultiPolygonPropertyType", "MultiPolygon", "polygonMember")):
        schema = ET.fromstring(ask("SERVICE=WFS&REQUEST=DescribeFeatureType&TYPENAME=countries&VERSION=" + version))
        geometry = [e for e in schema.iter(XSD + "element") if e.get("name") == "geometry"]
        assert [e.get("type") for e in geometry] == [declared]
        features = ET.fromstring(ask("SERVICE=WFS&REQUEST=GetFeature&TYPENAME=countries&VERSION=" + version))
        got = {}
        for f in features.iter("{http://www.orvo.org/gml}countries"):
            g = f.find("{http://www.orvo.org/gml}geometry")[0]
            assert g.tag == GML + written
            got[int((f.get(GML + "id") or f.get("fid")).split(".")[1])] = len(g.findall(GML + member))
        assert got == parts


def test_gdal_reads_fiji_as_three_polygons(wfs_front):
    from osgeo import gdal, ogr

    gdal.UseExceptions()
    for version in ("1.1.0", "1.0.0"):
        ds = gdal.OpenEx("WFS:" + wfs_front.url + "?VERSION=" + version, gdal.OF_VECTOR)
        layer = ds.GetLayerByName("countries") or ds.GetLayerByName("orvo:countries")
        assert ogr.GT_Flatten(layer.GetGeomType()) in (ogr.wkbMultiPolygon, ogr.wkbMultiSurface)
        layer.SetAttributeFilter("name = 'Fiji'")
        feature = layer.GetNextFeature()
        fiji = feature.GetGeometryRef()
        assert fiji.GetGeometryName() in ("MULTIPOLYGON", "MULTISURFACE") and fiji.GetGeometryCount() == 3, version
        assert all(fiji.GetGeometryRef(i).GetGeometryName() == "POLYGON" for i in range(3))
        ds = None


@pytest.mark.parametrize("query, code, locator", [
    # A WFS operation without SERVICE is the feature service's; GetCapabilities without it stays the map service's.
    ("REQUEST=GetFeature&TYPENAME=countries", "MissingParameterValue", "service"),
    ("REQUEST=DescribeFeatureType&VERSION=1.1.0", "MissingParameterValue", "service"),
    ("REQUEST=Transaction", "MissingParameterValue", "service"),
    ("SERVICE=WFS&VERSION=1.1.0", "MissingParameterValue", "request"),
    ("SERVICE=WFS&REQUEST=GetCapabilities&ACCEPTVERSIONS=2006.10.25", "VersionNegotiationFailed", None),
    ("SERVICE=WFS&REQUEST=GetCapabilities&VERSION=1.1.0&ACCEPTVERSIONS=0.0.1,3.0", "VersionNegotiationFailed", None),
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=nosuchtype", "InvalidParameterValue", None),
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=countries&FILTER=" + urllib.parse.quote("<Filter"),
     "InvalidParameterValue", None),
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=NoSuchOperation", "OperationNotSupported", None),
])
def test_exception_reports(ask, query, code, locator):
    body = ask(query)
    assert schema_errors(body, REPORT) == []
    root = ET.fromstring(body)
    assert exception_codes(root) == [code]
    assert root.find(OWS + "Exception").get("locator") == locator


@pytest.mark.parametrize("query, root, version", [
    ("REQUEST=GetCapabilities", "WMS_Capabilities", "1.3.0"),
    ("SERVICE=WFS&REQUEST=GetCapabilities&ACCEPTVERSIONS=2.0.0,1.0.0,1.1.0", "WFS_Capabilities", "1.0.0"),
    ("SERVICE=WFS&REQUEST=GetCapabilities&ACCEPTVERSIONS=1.1.0,1.0.0", "WFS_Capabilities", "1.1.0"),
])
def test_capabilities_of_the_version_accepted(ask, query, root, version):
    """The first version AcceptVersions lists that the service offers."""
    got = ET.fromstring(ask(query))
    assert (got.tag.split("}")[-1], got.get("version")) == (root, version)


# WMS 1.1.1's report has no locator (its DTD's form): test_wms_111.py.
@pytest.mark.parametrize("query", ["SERVICE=WMS&VERSION=1.3.0", "SERVICE=WFS&VERSION=1.0.0", "SERVICE=WCS"])
def test_service_exception_reports_name_the_missing_parameter(ask, query):
    exception = ET.fromstring(ask(query)).find("{http://www.opengis.net/ogc}ServiceException")
    assert (exception.get("code"), exception.get("locator")) == ("MissingParameterValue", "request")
