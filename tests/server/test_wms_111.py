"""WMS 1.1.1 as its DTDs and its clients read it: the exception reports of
every operation in 1.1.1's own form (application/vnd.ogc.se_xml, no
namespace, valid against WMS_exception_1_1_1.dtd) while 1.3.0 keeps its
form; capabilities valid against WMS_MS_Capabilities.dtd, printing
included; GetFeatureInfo's GML valid against the schema its
xsi:schemaLocation names. Checked with lxml's DTD and schema validation,
OWSLib's 1.1.1 client and GDAL's WMS driver. (The tests' server checks
every 1.1.1 answer of every test against the DTDs too: conftest.py.)"""
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import dtd_errors, feature_schema, schema_errors, write_project

OGC = "{http://www.opengis.net/ogc}"
GML = "{http://www.opengis.net/gml}"
XSI = "{http://www.w3.org/2001/XMLSchema-instance}"
DATA = os.path.join(os.path.dirname(__file__), "..", "data")
SE_XML = "application/vnd.ogc.se_xml"

# A request of each operation that fails, and the code it fails with.
FAILING = {
    "GetCapabilities": ("MAP=nosuch.orvp", "InvalidParameterValue"),
    "GetMap": ("LAYERS=NonExistant&STYLES=&SRS=EPSG:4326&CRS=EPSG:4326&BBOX=-10,36.5,-6,42.5&WIDTH=20&HEIGHT=30&FORMAT=image/png",
               "LayerNotDefined"),
    "GetFeatureInfo": ("LAYERS=places&QUERY_LAYERS=NonExistant&STYLES=&SRS=EPSG:4326&CRS=EPSG:4326&BBOX=-10,36.5,-6,42.5"
                       "&WIDTH=20&HEIGHT=30&INFO_FORMAT=text/xml&X=1&Y=1&I=1&J=1", "LayerNotDefined"),
    "DescribeLayer": ("LAYERS=NonExistant", "LayerNotDefined"),
    "GetLegendGraphic": ("LAYER=NonExistant&FORMAT=image/png", "LayerNotDefined"),
    "GetStyles": ("LAYERS=NonExistant", "LayerNotDefined"),
    "GetPrint": ("TEMPLATE=NonExistant&FORMAT=pdf", "InvalidParameterValue"),
    "NoSuchOperation": ("", "OperationNotSupported"),
}

# The ways a request is answered in 1.1.1: asked for, negotiated down, or by the older parameter.
AS_111 = ["VERSION=1.1.1", "VERSION=1.1.1&EXCEPTIONS=application/vnd.ogc.se_xml", "VERSION=1.1.0", "VERSION=1.0.0", "WMTVER=1.1.1"]


def content_type(headers):
    lines = [line for line in headers.decode().split("\r\n") if line.lower().startswith("content-type:")]
    assert len(lines) == 1, headers
    return lines[0].split(":", 1)[1].strip()


def operations(server, version, project="project.orvp"):
    """The operations the capabilities of version list (printing among the
    vendor's capabilities in 1.1.1), without a prefix."""
    _, body = server.handleRequest("SERVICE=WMS&MAP=%s&REQUEST=GetCapabilities&VERSION=%s" % (project, version))
    ns = "{http://www.opengis.net/wms}" if version == "1.3.0" else ""
    capability = ET.fromstring(body).find(ns + "Capability")
    found = [e.tag.split("}")[-1] for e in capability.find(ns + "Request")]
    vendor = capability.find("VendorSpecificCapabilities")
    if vendor is not None:
        found += [e.tag for e in vendor if e.find("DCPType") is not None]
    return found


def test_every_listed_operation_has_a_failing_case(server, printed):
    listed = {op for version in ("1.1.1", "1.3.0") for project in ("project.orvp", printed) for op in operations(server, version, project)}
    assert "GetPrint" in listed
    assert listed <= set(FAILING), listed - set(FAILING)


@pytest.mark.parametrize("version", AS_111)
@pytest.mark.parametrize("operation", sorted(FAILING))
def test_111_exceptions_take_the_form_of_its_dtd(server, operation, version):
    query, code = FAILING[operation]
    headers, body = server.handleRequest("SERVICE=WMS&MAP=project.orvp&REQUEST=%s&%s&%s" % (operation, version, query))
    # OWSLib's 1.1.1 client compares the whole type.
    assert content_type(headers) == SE_XML, (headers, body[:300])
    assert dtd_errors(body) == []
    root = ET.fromstring(body)
    assert (root.tag, root.get("version")) == ("ServiceExceptionReport", "1.1.1")
    # As the suite reads it: /ServiceExceptionReport/ServiceException, no namespace.
    exception = root.find("ServiceException")
    assert exception.get("code") == code and exception.text.strip()


@pytest.mark.parametrize("operation", sorted(FAILING))
def test_130_exceptions_keep_their_form(server, operation):
    query, code = FAILING[operation]
    headers, body = server.handleRequest("SERVICE=WMS&MAP=project.orvp&REQUEST=%s&VERSION=1.3.0&%s" % (operation, query))
    assert content_type(headers) == "text/xml; charset=utf-8"
    root = ET.fromstring(body)
    assert (root.tag, root.get("version")) == (OGC + "ServiceExceptionReport", "1.3.0")
    assert root.find(OGC + "ServiceException").get("code") == code
    assert b"<!DOCTYPE" not in body


def test_111_report_of_a_missing_parameter_names_it_in_its_message(server):
    """The DTD has no locator: the message says which parameter is missing."""
    headers, body = server.handleRequest("SERVICE=WMS&MAP=project.orvp&VERSION=1.1.1")
    assert dtd_errors(body) == []
    exception = ET.fromstring(body).find("ServiceException")
    assert exception.get("code") == "MissingParameterValue" and exception.get("locator") is None
    assert "REQUEST" in exception.text


def test_111_clients_see_the_exceptions(front, project):
    from osgeo import gdal
    from owslib.util import ServiceException
    from owslib.wms import WebMapService

    wms = WebMapService(front.url, version="1.1.1")
    with pytest.raises(ServiceException, match="NonExistant"):
        wms.getmap(layers=["NonExistant"], srs="EPSG:4326", bbox=(-10, 36.5, -6, 42.5), size=(20, 30), format="image/png", styles=[""])
    with pytest.raises(ServiceException, match="NonExistant"):
        wms.getfeatureinfo(layers=["places"], query_layers=["NonExistant"], srs="EPSG:4326", bbox=(-10, 36.5, -6, 42.5),
                           size=(20, 30), format="image/png", info_format="text/xml", xy=(1, 1), styles=[""])
    # GDAL's driver reports the exception's code and text.
    gdal.UseExceptions()
    ds = gdal.Open("WMS:" + front.url + "?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=NonExistant&SRS=EPSG:4326"
                   "&BBOX=-10,36.5,-6,42.5&FORMAT=image/png")
    band = ds.GetRasterBand(1)
    with pytest.raises(RuntimeError, match="LayerNotDefined"):
        band.GetOverview(band.GetOverviewCount() - 1).ReadRaster()


@pytest.fixture(scope="module")
def printed(project_dir):
    """The MAP= of a project with a print layout."""
    from test_wms_print import add_layouts, red_box

    add_layouts(write_project(os.path.join(project_dir, "wms111-printed")), [("Red box", red_box)])
    return "wms111-printed/project.orvp"


def test_111_capabilities_with_printing_follow_the_dtd(server, printed, tmp_path):
    from osgeo import gdal
    from owslib.wms import WebMapService

    _, body = server.handleRequest("SERVICE=WMS&MAP=%s&REQUEST=GetCapabilities&VERSION=1.1.1" % printed)
    assert dtd_errors(body) == []
    root = ET.fromstring(body)
    assert root.get("{http://www.w3.org/2000/xmlns/}xlink") is None and b"<WMT_MS_Capabilities xmlns:xlink" not in body
    vendor = root.find("Capability/VendorSpecificCapabilities")
    assert vendor.find("GetPrint/DCPType/HTTP/Get/OnlineResource") is not None
    assert [t.get("name") for t in vendor.iter("ComposerTemplate")] == ["Red box"]
    # Clients read the document whole, its own subset and all.
    wms = WebMapService("http://127.0.0.1:1/", version="1.1.1", xml=body)
    assert "places" in wms.contents and "GetMap" in [op.name for op in wms.operations]
    path = tmp_path / "capabilities.xml"
    path.write_bytes(body)
    gdal.UseExceptions()
    names = [v for k, v in gdal.Open(str(path)).GetMetadata("SUBDATASETS").items() if k.endswith("_DESC")]
    assert "places" in " ".join(names)


def test_dtd_check_finds_a_root_declaring_xlink(server):
    """The check the server's answers pass finds the fault it guards against."""
    _, body = server.handleRequest("SERVICE=WMS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.1.1")
    wrong = body.replace(b"<WMT_MS_Capabilities ", b'<WMT_MS_Capabilities xmlns:xlink="http://www.w3.org/1999/xlink" ', 1)
    assert any("xmlns:xlink" in e for e in dtd_errors(wrong))


# GetFeatureInfo as GML: the schemas it names validate it.
@pytest.fixture(scope="module")
def counties(server, project_dir):
    """Answers of the in-process server on a project of the North Carolina
    counties (a Shapefile of polygons in NAD27) and the sample places."""
    write_project(os.path.join(project_dir, "wms111-counties"), vectors=[(os.path.join(DATA, "nc.shp"), "counties")])
    return lambda query: server.handleRequest("MAP=wms111-counties/project.orvp&" + query)[1]


def named_schema(ask, body, wfs_version):
    """The schema the GML answer body names: its namespace and the query of
    the DescribeFeatureType it points at, answered, with WFS around it."""
    namespace, url = ET.fromstring(body).get(XSI + "schemaLocation").split()
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(url).query)
    assert {k: v for k, v in query.items() if k != "MAP"} == {
        "SERVICE": ["WFS"], "VERSION": [wfs_version], "REQUEST": ["DescribeFeatureType"], "TYPENAME": query["TYPENAME"]}
    described = ask(urllib.parse.urlsplit(url).query.split("&", 1)[1])
    assert ET.fromstring(described).get("targetNamespace") == namespace
    wfs = "ogc/wfs/1.0.0-suite/WFS-1.0.0/WFS-basic.xsd" if wfs_version == "1.0.0" else "ogc/wfs/1.1.0/wfs.xsd"
    return feature_schema(described, wfs), query["TYPENAME"][0].split(",")


@pytest.mark.parametrize("version", ["1.1.1", "1.3.0"])
@pytest.mark.parametrize("info_format, wfs_version", [("application/vnd.ogc.gml", "1.0.0"), ("application/vnd.ogc.gml/3.1.1", "1.1.0")])
def test_getfeatureinfo_gml_names_the_schema_that_validates_it(counties, version, info_format, wfs_version):
    # Around Raleigh (Wake county) and its neighbours: polygons of a Shapefile, in NAD27.
    box, size = (-79.5, 35.0, -78.0, 36.5), (150, 150)
    query = ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=%s&LAYERS=counties,places&QUERY_LAYERS=counties,places&STYLES=,"
             "&WIDTH=%d&HEIGHT=%d&INFO_FORMAT=%s&FEATURE_COUNT=5&FI_POINT_TOLERANCE=20" % (version, size[0], size[1], info_format))
    if version == "1.1.1":
        query += "&SRS=EPSG:4326&BBOX=%r,%r,%r,%r&X=75&Y=75" % box
    else:
        query += "&CRS=EPSG:4326&BBOX=%r,%r,%r,%r&I=75&J=75" % (box[1], box[0], box[3], box[2])
    body = counties(query)
    features = ET.fromstring(body).findall(GML + "featureMember")
    assert len(features) >= 2, body[:600]
    schema, types = named_schema(counties, body, wfs_version)
    # Only the types the answer holds; none without features (places: far away).
    assert types == ["counties"]
    assert schema_errors(body, schema) == []
    # A county of several parts is a multi polygon, as its type declares.
    geometries = [list(f.find("{http://www.orvo.org/gml}counties/{http://www.orvo.org/gml}geometry"))[0].tag for f in features]
    assert all(tag.replace(GML, "").startswith("Multi") for tag in geometries), geometries


def test_owslib_reads_getfeatureinfo_gml(front, project):
    from owslib.wms import WebMapService

    from test_wms import lisbon_pixel

    i, j, fid = lisbon_pixel(project)
    wms = WebMapService(front.url, version="1.1.1")
    body = wms.getfeatureinfo(layers=["places"], srs="EPSG:4326", bbox=(-10.0, 36.5, -6.0, 42.5), size=(200, 300),
                              format="image/png", query_layers=["places"], info_format="application/vnd.ogc.gml", xy=(i, j)).read()
    root = ET.fromstring(body)
    assert root.find(GML + "featureMember/{http://www.orvo.org/gml}places").get("fid") == "places.%d" % fid
    assert "DescribeFeatureType" in root.get(XSI + "schemaLocation")
