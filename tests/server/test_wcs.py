"""WCS 1.0.0 of the server: coverages equal GDAL's own cut of the source."""
import os
import subprocess
import sys
import textwrap
import xml.etree.ElementTree as ET

import pytest

from serverpeers import exception_code

BASE = "SERVICE=WCS&VERSION=1.0.0&MAP=project.orvp&"
WCS = "{http://www.opengis.net/wcs}"


def gdal_cut(project, bounds, size, crs):
    from osgeo import gdal

    src = os.path.join(os.path.dirname(project), "dem.tif")
    ds = gdal.Warp("/vsimem/expected.tif", src, outputBounds=bounds, width=size[0], height=size[1], dstSRS=crs, resampleAlg="near")
    data = ds.ReadRaster()
    geo = ds.GetGeoTransform()
    ds = None
    gdal.Unlink("/vsimem/expected.tif")
    return data, geo


def read_tiff(body):
    from osgeo import gdal

    gdal.FileFromMemBuffer("/vsimem/served.tif", body)
    ds = gdal.Open("/vsimem/served.tif")
    result = ds.ReadRaster(), ds.GetGeoTransform(), (ds.RasterXSize, ds.RasterYSize)
    ds = None
    gdal.Unlink("/vsimem/served.tif")
    return result


def dem_box(project):
    from osgeo import gdal

    ds = gdal.Open(os.path.join(os.path.dirname(project), "dem.tif"))
    x0, dx, _, y0, _, dy = ds.GetGeoTransform()
    return x0, y0 + dy * ds.RasterYSize, x0 + dx * ds.RasterXSize, y0, ds.GetProjection()


def test_capabilities_and_description(server, project):
    root = ET.fromstring(server.handleRequest(BASE + "REQUEST=GetCapabilities")[1])
    names = [e.text for e in root.iter(WCS + "name")]
    assert "dem" in names and "places" not in names
    root = ET.fromstring(server.handleRequest(BASE + "REQUEST=DescribeCoverage&COVERAGE=dem")[1])
    offering = root.find(WCS + "CoverageOffering")
    assert offering.find(WCS + "name").text == "dem"
    assert exception_code(server.handleRequest(BASE + "REQUEST=DescribeCoverage&COVERAGE=places")[1]) == "CoverageNotDefined"


@pytest.mark.parametrize("fraction, size, crs", [
    ((0, 0, 1, 1), (50, 40), None),
    ((0.25, 0.25, 0.75, 0.6), (64, 33), None),
    ((0.1, 0.1, 0.9, 0.9), (40, 40), "EPSG:4326"),
])
def test_getcoverage_equals_gdals_cut(server, project, fraction, size, crs):
    xmin, ymin, xmax, ymax, wkt = dem_box(project)
    w, h = xmax - xmin, ymax - ymin
    box = (xmin + w * fraction[0], ymin + h * fraction[1], xmin + w * fraction[2], ymin + h * fraction[3])
    query = BASE + "REQUEST=GetCoverage&COVERAGE=dem&FORMAT=GeoTIFF&WIDTH=%d&HEIGHT=%d" % size
    if crs:
        from osgeo import osr

        src = osr.SpatialReference(wkt=wkt)
        dst = osr.SpatialReference()
        dst.ImportFromEPSG(4326)
        dst.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        ct = osr.CoordinateTransformation(src, dst)
        a = ct.TransformPoint(box[0], box[1])
        b = ct.TransformPoint(box[2], box[3])
        box = (a[0], a[1], b[0], b[1])
        query += "&CRS=EPSG:4326&RESPONSE_CRS=EPSG:4326"
    else:
        from osgeo import osr

        query += "&CRS=EPSG:%s" % osr.SpatialReference(wkt=wkt).GetAuthorityCode(None)
    query += "&BBOX=%r,%r,%r,%r" % box
    headers, body = server.handleRequest(query)
    assert headers.startswith(b"Content-Type: image/tiff"), body[:300]
    data, geo, served_size = read_tiff(body)
    expected, expected_geo = gdal_cut(project, box, size, crs or wkt)
    assert served_size == size
    assert geo == pytest.approx(expected_geo)
    assert data == expected


@pytest.mark.parametrize("query, code", [
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=100000&HEIGHT=10", "InvalidParameterValue"),
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=0&HEIGHT=10", "InvalidParameterValue"),
    ("COVERAGE=dem&BBOX=0,0,1,1&RESX=0.0000001&RESY=0.0000001", "InvalidParameterValue"),
    ("COVERAGE=dem&BBOX=1,0,0,1&WIDTH=10&HEIGHT=10", "InvalidParameterValue"),
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=10&HEIGHT=10&FORMAT=PNG", "InvalidFormat"),
    ("COVERAGE=places&BBOX=0,0,1,1&WIDTH=10&HEIGHT=10", "CoverageNotDefined"),
    ("COVERAGE=dem&WIDTH=10&HEIGHT=10", "MissingParameterValue"),
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=10&HEIGHT=10&INTERPOLATION=bilinear", "InvalidParameterValue"),
])
def test_getcoverage_errors(server, query, code):
    query += "&CRS=EPSG:4326"
    assert exception_code(server.handleRequest(BASE + "REQUEST=GetCoverage&" + query)[1]) == code


@pytest.mark.parametrize("query, code", [
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=10&HEIGHT=10", "MissingParameterValue"),
    ("COVERAGE=dem&BBOX=0,0,1,1&WIDTH=10&HEIGHT=10&CRS=EPSG:4326&INTERPOLATION=nearest%20neighbor", None),
])
def test_getcoverage_needs_its_crs_and_an_offered_interpolation(server, query, code):
    headers, body = server.handleRequest(BASE + "REQUEST=GetCoverage&" + query)
    if code:
        assert exception_code(body) == code
    else:
        assert headers.startswith(b"Content-Type: image/tiff"), body[:300]


def test_lonlatenvelope_names_crs84(server):
    for request in ("GetCapabilities", "DescribeCoverage&COVERAGE=dem"):
        root = ET.fromstring(server.handleRequest(BASE + "REQUEST=" + request)[1])
        envelopes = list(root.iter(WCS + "lonLatEnvelope"))
        assert envelopes and all(e.get("srsName") == "urn:ogc:def:crs:OGC:1.3:CRS84" for e in envelopes)


def test_owslib_and_gdal_read_the_coverage(front, project):
    from osgeo import gdal
    from owslib.wcs import WebCoverageService

    wcs = WebCoverageService(front.url, version="1.0.0")
    assert "dem" in wcs.contents
    xmin, ymin, xmax, ymax, wkt = dem_box(project)
    from osgeo import osr
    epsg = osr.SpatialReference(wkt=wkt).GetAuthorityCode(None)
    response = wcs.getCoverage(identifier="dem", bbox=(xmin, ymin, xmax, ymax), crs="EPSG:%s" % epsg, format="GeoTIFF", width=30, height=20)
    data, _, size = read_tiff(response.read())
    assert size == (30, 20)
    assert data == gdal_cut(project, (xmin, ymin, xmax, ymax), (30, 20), wkt)[0]
    ds = gdal.Open("WCS:" + front.url + "?SERVICE=WCS&VERSION=1.0.0&COVERAGE=dem")
    assert ds is not None and ds.RasterCount == 1


def test_gdals_wcs_driver_places_the_coverage_on_its_source(front, project, tmp_path):
    from osgeo import gdal

    source = gdal.Open(os.path.join(os.path.dirname(project), "dem.tif"))
    served = gdal.OpenEx("WCS:" + front.url + "?SERVICE=WCS&VERSION=1.0.0&COVERAGE=dem",
                         open_options=["CACHE=%s" % tmp_path])
    assert (served.RasterXSize, served.RasterYSize) == (source.RasterXSize, source.RasterYSize)
    assert served.GetGeoTransform() == pytest.approx(source.GetGeoTransform())
    assert served.ReadRaster() == source.ReadRaster()


def test_cells_outside_a_coverage_without_nodata_declare_none(server, project_dir, tmp_path):
    """A source without a nodata value: the coverage declares none either
    (a value it holds would read as no data), and the cells of the box outside
    the source are gdalwarp's, 0."""
    from osgeo import gdal, osr

    folder = str(tmp_path)
    gdal.Translate(os.path.join(folder, "dem.tif"), os.path.join(os.path.dirname(__file__), "..", "..", "data", "dem.tif"),
                   noData="none")
    from serverpeers import write_project

    write_project(folder)
    source = gdal.Open(os.path.join(folder, "dem.tif"))
    assert source.GetRasterBand(1).GetNoDataValue() is None
    west, dx, _, north, _, dy = source.GetGeoTransform()
    width, height = dx * source.RasterXSize, -dy * source.RasterYSize
    epsg = osr.SpatialReference(wkt=source.GetProjection()).GetAuthorityCode(None)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    try:
        # The right half of the box lies east of the coverage.
        box = (west + width / 2, north - height / 2, west + width * 1.5, north)
        query = BASE + "REQUEST=GetCoverage&COVERAGE=dem&FORMAT=GeoTIFF&CRS=EPSG:%s&WIDTH=10&HEIGHT=10&BBOX=%r,%r,%r,%r" % ((epsg,) + box)
        headers, body = server.handleRequest(query)
        assert headers.startswith(b"Content-Type: image/tiff"), body[:300]
        gdal.FileFromMemBuffer("/vsimem/outside.tif", body)
        served = gdal.Open("/vsimem/outside.tif")
        band = served.GetRasterBand(1)
        assert band.GetNoDataValue() is None
        cells = band.ReadAsArray()
        assert (cells[:, 5:] == 0).all()
        assert (cells[:, :5] > -1000).all()
        served = None
        gdal.Unlink("/vsimem/outside.tif")
    finally:
        server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


FAR_BOX = textwrap.dedent("""
    import sys
    from PyQt5.QtWidgets import QApplication
    app = QApplication([])
    from orvo import _server
    server = _server.OrvServer()
    server.putenv("ORVO_SERVER_PROJECT_DIRS", sys.argv[1])
    body = server.handleRequest(sys.argv[2])[1]
    sys.stdout.buffer.write(body)
""")


@pytest.mark.parametrize("box, crs, answered", [
    ("-1e20,-1e20,1e20,1e20", "EPSG:3857", "InvalidParameterValue"),
    ("-1e16,-1e16,1e16,1e16", "EPSG:3857", "InvalidParameterValue"),
    ("-1e20,-1e20,1e20,1e20", "EPSG:3763", "InvalidParameterValue"),
    # Past the area of use, yet near it: a coverage.
    ("-3e7,-3e7,3e7,3e7", "EPSG:3857", None),
    ("-200,-100,200,100", "EPSG:4326", None),
])
def test_a_box_far_outside_its_crs_is_answered(project, box, crs, answered):
    """The warper would spend minutes on such a box: the request (in a child
    interpreter, so that a hang fails this test alone) is answered."""
    query = BASE + "REQUEST=GetCoverage&COVERAGE=dem&FORMAT=GeoTIFF&WIDTH=10&HEIGHT=10&CRS=%s&BBOX=%s" % (crs, box)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([sys.executable, "-c", FAR_BOX, os.path.dirname(project), query],
                          capture_output=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr[-2000:]
    if answered:
        assert exception_code(done.stdout) == answered
    else:
        _, _, size = read_tiff(done.stdout)
        assert size == (10, 10)


def test_a_coverage_whose_crs_has_no_code_names_crss_it_is_served_in(tmp_path, qapp):
    """A public grid put in the UTM CRS of NY8_utm18.prj (an unknown datum:
    no code): every CRS element of its description names a CRS a
    GetCoverage answers in, and OWSLib reads them."""
    from osgeo import gdal
    from owslib.wcs import WebCoverageService
    from serverpeers import Front, write_project

    data = os.path.join(os.path.dirname(__file__), "..", "data")
    folder = str(tmp_path)
    wkt = open(os.path.join(data, "NY8_utm18.prj")).read()
    gdal.Translate(os.path.join(folder, "dem.tif"), os.path.join(data, "elev.tif"), outputSRS=wkt,
                   outputBounds=[400000, 4700000, 400600, 4699400])
    project = write_project(folder, entries=[("/WMS/CrsList", ["EPSG:4326", "EPSG:32618"])])
    front = Front(project)
    try:
        root = ET.fromstring(front.get("SERVICE=WCS&VERSION=1.0.0&REQUEST=DescribeCoverage&COVERAGE=dem")[1])
        named = [e.text for tag in ("requestResponseCRSs", "nativeCRSs") for e in root.iter(WCS + tag)]
        named += [e.get("srsName") for e in root.iter("{http://www.opengis.net/gml}Envelope")]
        assert named and all(named), named
        wcs = WebCoverageService(front.url, version="1.0.0")
        coverage = wcs.contents["dem"]
        crss = [c.getcode() for c in coverage.supportedCRS]
        assert set(crss) == {"EPSG:4326", "EPSG:32618"}
        for crs in crss:
            box = coverage.boundingBoxWGS84 if crs == "EPSG:4326" else (400000, 4699400, 400600, 4700000)
            response = wcs.getCoverage(identifier="dem", bbox=box, crs=crs, format="GeoTIFF", width=6, height=6)
            cells, geo, size = read_tiff(response.read())
            assert size == (6, 6)
    finally:
        front.stop()
