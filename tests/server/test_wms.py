"""WMS 1.1.1 and 1.3.0 of the server, checked against the render job's own
image, OWSLib and GDAL's WMS driver."""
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
    ("image/png", b"image/png", lambda img: img.format() in (QImage.Format_ARGB32, QImage.Format_RGB32)),
    ("image/png;%20mode=8bit", b"image/png", lambda img: img.format() == QImage.Format_Indexed8),
    ("image/jpeg", b"image/jpeg", lambda img: img.width() == 200),
])
def test_output_formats(server, fmt, content_type, check):
    headers, body = get_map(server, "LAYERS=dem,places&FORMAT=" + fmt)
    assert content_type in headers
    image = image_of(body)
    assert image.size() == QSize(200, 300) and check(image)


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
    ("LAYERS=places&STYLES=fancy", "StyleNotDefined"),
    ("LAYERS=places&FILTER=places:\"name\" = = 'x'", "InvalidParameterValue"),
    ("LAYERS=places&OPACITIES=300", "InvalidParameterValue"),
    ("LAYERS=places&SELECTION=places:a", "InvalidParameterValue"),
    ("LAYERS=places&BGCOLOR=nocolour", "InvalidParameterValue"),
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
