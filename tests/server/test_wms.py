"""WMS 1.1.1 and 1.3.0 of the server, checked against the render job's own
image, OWSLib and GDAL's WMS driver."""
import os
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter

from serverpeers import exception_code

WMS = "{http://www.opengis.net/wms}"
BASE = "SERVICE=WMS&MAP=project.orvp&"
# Lisbon to Porto and beyond: every place of the sample.
EXTENT = (-10.0, 36.5, -6.0, 42.5)


def get_map(server, extra, version="1.3.0"):
    if version == "1.3.0":
        box = "%s,%s,%s,%s" % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2])
        crs = "CRS=EPSG:4326"
    else:
        box = "%s,%s,%s,%s" % EXTENT
        crs = "SRS=EPSG:4326"
    query = BASE + "REQUEST=GetMap&VERSION=%s&%s&BBOX=%s&WIDTH=200&HEIGHT=300&%s" % (version, crs, box, extra)
    return server.handleRequest(query)


def image_of(body):
    image = QImage()
    assert image.loadFromData(body), body[:300]
    return image


def job_image(layer_ids, background=QColor("white")):
    """What the render job draws for the same request."""
    from orvo import _core

    settings = _core.OrvMapSettings()
    settings.setOutputSize(QSize(200, 300))
    crs = _core.OrvCoordinateReferenceSystem("EPSG:4326")
    settings.setDestinationCrs(crs)
    settings.setCrsTransformEnabled(True)
    settings.setMapUnits(crs.mapUnits())
    settings.setExtent(_core.OrvRectangle(*EXTENT))
    settings.setLayers(layer_ids)
    settings.setBackgroundColor(background)
    image = QImage(200, 300, QImage.Format_ARGB32_Premultiplied)
    image.fill(background)
    painter = QPainter(image)
    job = _core.OrvMapRendererCustomPainterJob(settings, painter)
    job.renderSynchronously()
    painter.end()
    return image


def same_pixels(a, b):
    a = a.convertToFormat(QImage.Format_ARGB32)
    b = b.convertToFormat(QImage.Format_ARGB32)
    return a.size() == b.size() and a == b


@pytest.fixture(scope="module")
def served_layers(server, project):
    """The layers the server made for the project (registered while it is cached)."""
    from orvo import _server

    parser = _server.OrvConfigCache.instance().serverConfiguration(project)
    ids = {parser.layerName(e): parser.layerId(e) for e in parser.projectLayerElements()}
    return {name: parser.mapLayerFromLayerId(i).id() for name, i in ids.items()}


@pytest.mark.parametrize("version", ["1.1.1", "1.3.0"])
def test_capabilities(server, version):
    headers, body = server.handleRequest(BASE + "REQUEST=GetCapabilities&VERSION=" + version)
    root = ET.fromstring(body)
    ns = WMS if version == "1.3.0" else ""
    assert root.get("version") == version
    layers = {l.find(ns + "Name").text: l for l in root.iter(ns + "Layer")}
    assert {"places", "dem"} <= set(layers)
    places = layers["places"]
    if version == "1.3.0":
        box = places.find(ns + "EX_GeographicBoundingBox")
        assert float(box.find(ns + "westBoundLongitude").text) == pytest.approx(-9.14, abs=0.01)
        bbox = [b for b in places.findall(ns + "BoundingBox") if b.get("CRS") == "EPSG:4326"][0]
        # EPSG:4326 in 1.3.0: latitude first.
        assert float(bbox.get("minx")) == pytest.approx(37.0, abs=0.1)
    else:
        box = places.find("LatLonBoundingBox")
        assert float(box.get("minx")) == pytest.approx(-9.14, abs=0.01)
    assert places.get("queryable") == "1"


def test_getmap_pixels_equal_the_render_jobs_image(server, served_layers):
    headers, body = get_map(server, "LAYERS=dem,places&STYLES=&FORMAT=image/png")
    assert headers.startswith(b"Content-Type: image/png")
    # LAYERS lists the bottom layer first; the map settings' first layer is on top.
    expected = job_image([served_layers["places"], served_layers["dem"]])
    assert same_pixels(image_of(body), expected)


def test_axis_order_of_130_and_111_give_the_same_map(server):
    a = image_of(get_map(server, "LAYERS=places&FORMAT=image/png", "1.3.0")[1])
    b = image_of(get_map(server, "LAYERS=places&FORMAT=image/png", "1.1.1")[1])
    assert same_pixels(a, b)
    assert a.pixelColor(0, 0) == QColor("white")


@pytest.mark.parametrize("fmt, content_type, check", [
    # A PNG map is RGBA, as Qt writes the drawn image; a palette only where 8 bits are asked for.
    ("image/png", b"image/png", lambda img, body: img.format() == QImage.Format_ARGB32 and body[24:26] == b"\x08\x06"),
    ("image/png;%20mode=8bit", b"image/png",
     lambda img, body: img.format() == QImage.Format_Indexed8 and body[24:26] == b"\x08\x03"),
    ("image/jpeg", b"image/jpeg", lambda img, body: img.width() == 200),
])
def test_output_formats(server, fmt, content_type, check):
    headers, body = get_map(server, "LAYERS=dem,places&FORMAT=" + fmt)
    assert content_type in headers
    image = image_of(body)
    assert image.size() == QSize(200, 300) and check(image, body)


def test_transparent_and_bgcolor(server):
    clear = image_of(get_map(server, "LAYERS=places&FORMAT=image/png&TRANSPARENT=TRUE")[1])
    assert clear.pixelColor(0, 0).alpha() == 0
    red = image_of(get_map(server, "LAYERS=places&FORMAT=image/png&BGCOLOR=0xFF0000")[1])
    assert red.pixelColor(0, 0) == QColor(255, 0, 0)


def count_drawn(image):
    white = QColor("white")
    return sum(1 for x in range(0, image.width()) for y in range(0, image.height()) if image.pixelColor(x, y) != white)


def test_filter_selection_and_opacity_change_what_is_drawn(server):
    plain = image_of(get_map(server, "LAYERS=places&FORMAT=image/png")[1])
    filtered = image_of(get_map(server, "LAYERS=places&FORMAT=image/png&FILTER=places:\"name\" = 'Lisbon'")[1])
    assert 0 < count_drawn(filtered) < count_drawn(plain)
    selected = image_of(get_map(server, "LAYERS=places&FORMAT=image/png&SELECTION=places:1,2")[1])
    assert not same_pixels(selected, plain)
    faint = image_of(get_map(server, "LAYERS=places&FORMAT=image/png&OPACITIES=64")[1])
    assert not same_pixels(faint, plain)
    # The request's changes do not stay with the layer.
    assert same_pixels(image_of(get_map(server, "LAYERS=places&FORMAT=image/png")[1]), plain)


@pytest.mark.parametrize("extra, code", [
    ("LAYERS=nothing&FORMAT=image/png", "LayerNotDefined"),
    ("LAYERS=places&FORMAT=image/gif", "InvalidFormat"),
    ("LAYERS=places&STYLES=fancy&FORMAT=image/png", "StyleNotDefined"),
    ("LAYERS=places&FILTER=places:\"name\" = = 'x'&FORMAT=image/png", "InvalidParameterValue"),
    ("LAYERS=places&OPACITIES=300&FORMAT=image/png", "InvalidParameterValue"),
    ("LAYERS=places&SELECTION=places:a&FORMAT=image/png", "InvalidParameterValue"),
    ("LAYERS=places&BGCOLOR=nocolour&FORMAT=image/png", "InvalidParameterValue"),
])
def test_getmap_errors(server, extra, code):
    assert exception_code(get_map(server, extra)[1]) == code


@pytest.mark.parametrize("query, code", [
    ("CRS=EPSG:4326&BBOX=36,-10,43,-6&WIDTH=5000&HEIGHT=10", "InvalidParameterValue"),
    ("CRS=EPSG:4326&BBOX=36,-10,43,-6&WIDTH=100000000&HEIGHT=100000000", "InvalidParameterValue"),
    ("CRS=EPSG:4326&BBOX=36,-10,43,-6&WIDTH=-1&HEIGHT=10", "InvalidParameterValue"),
    ("CRS=EPSG:4326&BBOX=36,-10,43&WIDTH=10&HEIGHT=10", "InvalidParameterValue"),
    ("CRS=EPSG:4326&BBOX=43,-10,36,-6&WIDTH=10&HEIGHT=10", "InvalidParameterValue"),
    ("CRS=EPSG:4326&BBOX=nan,-10,43,-6&WIDTH=10&HEIGHT=10", "InvalidParameterValue"),
    ("CRS=EPSG:2154&BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10", "InvalidCRS"),
    ("BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10", "MissingParameterValue"),
])
def test_sizes_boxes_and_crs_are_checked(server, query, code):
    body = server.handleRequest(BASE + "REQUEST=GetMap&VERSION=1.3.0&LAYERS=places&FORMAT=image/png&" + query)[1]
    assert exception_code(body) == code


def test_getstyles_and_describelayer(server):
    body = server.handleRequest(BASE + "REQUEST=GetStyles&VERSION=1.3.0&LAYERS=places")[1]
    root = ET.fromstring(body)
    assert root.tag.endswith("StyledLayerDescriptor")
    assert "default" in body.decode()
    body = server.handleRequest(BASE + "REQUEST=DescribeLayer&VERSION=1.3.0&LAYERS=places,dem")[1]
    text = body.decode()
    assert "<owsType>wfs</owsType>" in text and "<owsType>wcs</owsType>" in text
    assert exception_code(server.handleRequest(BASE + "REQUEST=DescribeLayer&LAYERS=nothing")[1]) == "LayerNotDefined"


def test_gdal_wms_driver_reads_the_map(front):
    from osgeo import gdal

    url = (front.url + "?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=places&SRS=EPSG:4326"
           "&BBOX=-10,36.5,-6,42.5&FORMAT=image/png")
    ds = gdal.Open("WMS:" + url)
    assert ds is not None
    band = ds.GetRasterBand(1)
    overview = band.GetOverview(band.GetOverviewCount() - 1) if band.GetOverviewCount() else band
    data = overview.ReadRaster()
    assert data is not None and len(set(data)) > 1


def feature_info(server, fmt, i, j, extra=""):
    """GetFeatureInfo at pixel (i, j) of the 200 x 300 map of EXTENT."""
    box = "%s,%s,%s,%s" % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2])
    return server.handleRequest(BASE + "REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326&BBOX=%s&WIDTH=200&HEIGHT=300"
                                "&LAYERS=places&QUERY_LAYERS=places&INFO_FORMAT=%s&I=%d&J=%d%s" % (box, fmt, i, j, extra))


def lisbon_pixel(project):
    """Lisbon's pixel on the map, from the source read with osgeo.ogr."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(os.path.dirname(project), "places.gpkg"))
    for f in ds.GetLayerByName("places"):
        if f.GetField("name") == "Lisbon":
            x, y = f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()
            return int((x - EXTENT[0]) / 0.02), int((EXTENT[3] - y) / 0.02), f.GetFID()


@pytest.mark.parametrize("fmt", ["text/xml", "text/plain", "text/html", "application/vnd.ogc.gml", "application/vnd.ogc.gml/3.1.1"])
def test_getfeatureinfo_finds_the_feature_at_the_point(server, project, fmt):
    i, j, fid = lisbon_pixel(project)
    headers, body = feature_info(server, fmt, i, j)
    text = body.decode()
    assert "Lisbon" in text and "Porto" not in text, text
    # Answered in the format asked for.
    content_type = [line for line in headers.decode().splitlines() if line.lower().startswith("content-type:")]
    assert [line.split(":", 1)[1].split(";")[0].strip() for line in content_type] == [fmt]
    if fmt == "text/xml":
        root = ET.fromstring(body)
        feature = root.find("Layer").find("Feature")
        assert feature.get("id") == str(fid)
    if fmt.startswith("application/vnd.ogc.gml"):
        gml = "{http://www.opengis.net/gml}"
        assert ET.fromstring(body).find(".//" + gml + ("coordinates" if fmt.endswith("gml") else "pos")) is not None
    # Far from any place: nothing.
    assert "Lisbon" not in feature_info(server, fmt, 199, 0)[1].decode()


@pytest.mark.parametrize("fmt", ["application/vnd.ogc.gml", "application/vnd.ogc.gml/3.1.1"])
def test_getfeatureinfo_gml_shares_the_feature_services_namespace(server, project, fmt):
    i, j, _ = lisbon_pixel(project)
    info = ET.fromstring(feature_info(server, fmt, i, j)[1])
    wfs = "SERVICE=WFS&VERSION=1.0.0&MAP=project.orvp&TYPENAME=places&"
    schema = ET.fromstring(server.handleRequest(wfs + "REQUEST=DescribeFeatureType")[1])
    features = ET.fromstring(server.handleRequest(wfs + "REQUEST=GetFeature&MAXFEATURES=1")[1])
    member = "{http://www.opengis.net/gml}featureMember"
    places = "{%s}places" % schema.get("targetNamespace")
    assert [e.tag for e in info.find(member)] == [e.tag for e in features.find(member)] == [places]


def test_getfeatureinfo_count_tolerance_and_errors(server, project):
    i, j, _ = lisbon_pixel(project)
    # A wide tolerance finds more, up to FEATURE_COUNT.
    root = ET.fromstring(feature_info(server, "text/xml", i, j, "&FI_POINT_TOLERANCE=100&FEATURE_COUNT=2")[1])
    assert len(root.find("Layer").findall("Feature")) == 2
    root = ET.fromstring(feature_info(server, "text/xml", i + 8, j, "&FI_POINT_TOLERANCE=0")[1])
    assert root.find("Layer").findall("Feature") == []
    assert exception_code(feature_info(server, "text/xml", 500, 5)[1]) == "InvalidPoint"
    assert exception_code(feature_info(server, "image/gif", i, j)[1]) == "InvalidFormat"
    assert exception_code(feature_info(server, "text/xml", i, j, "&FEATURE_COUNT=x")[1]) == "InvalidParameterValue"
    body = server.handleRequest(BASE + "REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326&BBOX=36,-10,43,-6"
                                "&WIDTH=10&HEIGHT=10&LAYERS=dem&QUERY_LAYERS=dem&I=1&J=1")[1]
    assert exception_code(body) == "LayerNotQueryable"


@pytest.mark.parametrize("fmt", ["image/png", "image/jpeg"])
def test_getlegendgraphic_draws_the_layers_legend(server, fmt):
    headers, body = server.handleRequest(BASE + "REQUEST=GetLegendGraphic&VERSION=1.3.0&LAYER=places&FORMAT=" + fmt)
    assert fmt.encode() in headers
    image = image_of(body)
    assert image.width() > 10 and image.height() > 5
    assert count_drawn(image) > 0
    assert exception_code(server.handleRequest(BASE + "REQUEST=GetLegendGraphic&LAYER=nothing&FORMAT=image/png")[1]) == "LayerNotDefined"


def test_owslib_reads_capabilities_map_and_feature_info(front, project):
    from owslib.wms import WebMapService

    for version in ("1.1.1", "1.3.0"):
        wms = WebMapService(front.url, version=version)
        layer = wms["places"]
        assert "EPSG:4326" in layer.crsOptions
        assert layer.boundingBoxWGS84[0] == pytest.approx(-9.14, abs=0.01)
        assert "image/png" in wms.getOperationByName("GetMap").formatOptions
    wms = WebMapService(front.url, version="1.1.1")
    i, j, _ = lisbon_pixel(project)
    info = wms.getfeatureinfo(layers=["places"], srs="EPSG:4326", bbox=(-10.0, 36.5, -6.0, 42.5), size=(200, 300),
                              format="image/png", query_layers=["places"], info_format="text/plain", xy=(i, j))
    assert "Lisbon" in info.read().decode()
