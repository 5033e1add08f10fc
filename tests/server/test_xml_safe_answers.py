"""Text that XML 1.0 cannot hold (control characters, U+FFFE, U+FFFF) in
the data and in a project's title reaches XML answers as U+FFFD, so that
ElementTree, OWSLib and GDAL's WFS driver read the whole answer."""
import os
import xml.etree.ElementTree as ET

import pytest

from serverpeers import Front, write_project
from test_wms import EXTENT

ODD = "bad\x01\x0b\x1f\ufffename"
SAFE = "bad\ufffd\ufffd\ufffd\ufffdname"
TITLE = "Places\x02\x0c of\uffff Portugal"
SAFE_TITLE = "Places\ufffd\ufffd of\ufffd Portugal"
LISBON = 1


@pytest.fixture(scope="module")
def odd_projects(tmp_path_factory, qapp):
    """A folder of two projects: data/project.orvp, whose place LISBON is
    named ODD (set with osgeo.ogr), and titled/project.orvp, titled TITLE."""
    from osgeo import ogr

    folder = tmp_path_factory.mktemp("odd")
    write_project(str(folder / "data"))
    write_project(str(folder / "titled"), title=TITLE)
    ds = ogr.Open(str(folder / "data" / "places.gpkg"), 1)
    layer = ds.GetLayerByName("places")
    feature = layer.GetFeature(LISBON)
    feature.SetField("name", ODD)
    assert layer.SetFeature(feature) == 0
    ds = None
    return str(folder)


@pytest.fixture
def odd_server(server, odd_projects, project_dir):
    server.putenv("ORVO_SERVER_PROJECT_DIRS", odd_projects)
    yield server
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def lisbon_info(fmt):
    """GetFeatureInfo of fmt at LISBON's pixel on a 200 x 300 map of EXTENT."""
    i, j = int((-9.1393 - EXTENT[0]) / 0.02), int((EXTENT[3] - 38.7223) / 0.02)
    return ("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&CRS=EPSG:4326&BBOX=%s,%s,%s,%s&WIDTH=200&HEIGHT=300"
            "&LAYERS=places&QUERY_LAYERS=places&INFO_FORMAT=%s&I=%d&J=%d"
            % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2], fmt, i, j))


def member_names(root):
    return [e.text for e in root.iter() if e.tag.endswith("}name")]


def attribute_values(root):
    return [e.get("value") for e in root.iter("Attribute") if e.get("name") == "name"]


def texts(tag):
    return lambda root: [e.text for e in root.iter(tag)]


@pytest.mark.parametrize("query, found", [
    ("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetFeature&TYPENAME=places", member_names),
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=places", member_names),
    (lisbon_info("text/xml"), attribute_values),
    (lisbon_info("application/vnd.ogc.gml"), member_names),
    (lisbon_info("application/vnd.ogc.gml/3.1.1"), member_names),
])
def test_data_reaches_answers_as_the_replacement_character(odd_server, query, found):
    _, body = odd_server.handleRequest("MAP=data/project.orvp&" + query)
    assert SAFE in found(ET.fromstring(body)), body[:600]


@pytest.mark.parametrize("query, found", [
    ("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities", texts("{http://www.opengis.net/wms}Title")),
    ("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities", texts("Title")),
    ("SERVICE=WFS&VERSION=1.0.0&REQUEST=GetCapabilities", texts("{http://www.opengis.net/wfs}Title")),
    ("SERVICE=WFS&VERSION=1.1.0&REQUEST=GetCapabilities", texts("{http://www.opengis.net/ows}Title")),
    ("SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCapabilities", texts("{http://www.opengis.net/wcs}label")),
])
def test_a_title_reaches_capabilities_as_the_replacement_character(odd_server, query, found):
    _, body = odd_server.handleRequest("MAP=titled/project.orvp&" + query)
    assert SAFE_TITLE in found(ET.fromstring(body)), body[:600]


@pytest.mark.parametrize("service, version", [("WMS", "1.1.1"), ("WMS", "1.3.0"), ("WFS", "1.0.0"), ("WFS", "1.1.0")])
def test_owslib_reads_the_capabilities(odd_server, service, version):
    from owslib.wfs import WebFeatureService
    from owslib.wms import WebMapService

    _, body = odd_server.handleRequest("MAP=titled/project.orvp&SERVICE=%s&VERSION=%s&REQUEST=GetCapabilities" % (service, version))
    client = (WebMapService if service == "WMS" else WebFeatureService)("http://127.0.0.1:1/", version=version, xml=body)
    assert client.identification.title == SAFE_TITLE
    assert "places" in client.contents


@pytest.fixture(scope="module")
def odd_front(odd_projects):
    f = Front(os.path.join(odd_projects, "data", "project.orvp"))
    yield f
    f.stop()


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_gdal_reads_every_feature(odd_front, version):
    from osgeo import ogr

    ds = ogr.Open("WFS:" + odd_front.url + "?SERVICE=WFS&VERSION=" + version)
    assert ds is not None
    names = sorted(f.GetField("name") for f in ds.GetLayerByName("places"))
    assert names == sorted([SAFE, "Porto", "Coimbra", "Faro", "Braga", "Evora"])
