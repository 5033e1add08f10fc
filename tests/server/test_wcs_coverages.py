"""WCS 1.0.0 on rasters of the kinds its clients serve: a 6-band scene in
EPSG:31985, a land-cover grid in an Albers CRS with no code and no declared
no-data (its class 0 a real class), a Float32 elevation model that declares
its no-data. Each answer is valid against the OGC's WCS 1.0.0 schemas; each
coverage is described in its own CRS and grid as GDAL reads the file; every
GetCoverage's cells are gdal.Warp's of the same box, size and bands."""
import os
import xml.etree.ElementTree as ET

import numpy
import pytest
from osgeo import gdal, osr

from serverpeers import exception_code, schema_errors, write_project

WCS = "{http://www.opengis.net/wcs}"
GML = "{http://www.opengis.net/gml}"
# A land-cover Albers on GRS80 whose datum names no authority.
ALBERS_WKT = ('PROJCS["Albers land cover",GEOGCS["unnamed",DATUM["unnamed",SPHEROID["GRS 1980",6378137,298.257222101]],'
              'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Albers_Conic_Equal_Area"],'
              'PARAMETER["latitude_of_center",23],PARAMETER["longitude_of_center",-96],PARAMETER["standard_parallel_1",29.5],'
              'PARAMETER["standard_parallel_2",45.5],PARAMETER["false_easting",0],PARAMETER["false_northing",0],UNIT["metre",1]]')


def make(path, width, height, bands, dtype, crs, origin, cell, values, nodata=None):
    ds = gdal.GetDriverByName("GTiff").Create(path, width, height, bands, dtype)
    ds.SetGeoTransform((origin[0], cell, 0, origin[1], 0, -cell))
    srs = osr.SpatialReference()
    srs.SetFromUserInput(crs)
    ds.SetProjection(srs.ExportToWkt())
    for b in range(bands):
        band = ds.GetRasterBand(b + 1)
        band.WriteArray(values(b))
        if nodata is not None:
            band.SetNoDataValue(nodata)
    ds = None
    return path


@pytest.fixture(scope="module")
def wcs(tmp_path_factory, server, project_dir):
    from orvo import _core

    folder = str(tmp_path_factory.mktemp("coverages"))
    rng = numpy.random.default_rng(7)
    files = {
        "scene": make(os.path.join(folder, "scene.tif"), 60, 50, 6, gdal.GDT_UInt16, "EPSG:31985", (285000, 9120000), 30,
                      lambda b: rng.integers(0, 20000, (50, 60)) + b),
        "landcover": make(os.path.join(folder, "landcover.tif"), 84, 46, 1, gdal.GDT_Byte, ALBERS_WKT, (1200000, 1500000), 3000,
                          lambda b: (numpy.arange(84 * 46).reshape(46, 84) % 9).astype(numpy.uint8)),
        "elevation": make(os.path.join(folder, "elevation.tif"), 40, 30, 1, gdal.GDT_Float32, "EPSG:4326", (-9.5, 42.0), 0.1,
                          lambda b: numpy.where(numpy.arange(1200).reshape(30, 40) % 13 == 0, -9999,
                                                numpy.arange(1200).reshape(30, 40) * 1.5), nodata=-9999),
    }

    def build(project, places, dem):
        layers = [_core.OrvRasterLayer(path, name) for name, path in files.items()]
        assert all(l.isValid() for l in layers)
        _core.OrvMapLayerRegistry.instance().addMapLayers(layers, False)
        project.writeEntry("Server", "/WCS/Layers", [l.id() for l in layers])
        return layers

    write_project(folder, build=build, entries=[("SpatialRefSys", "/ProjectCrs", "EPSG:4326")])

    def ask(query):
        # The server's settings are the process's: the other modules' folders are put back.
        server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
        try:
            return server.handleRequest("SERVICE=WCS&VERSION=1.0.0&MAP=project.orvp&" + query)
        finally:
            server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)

    return ask, files


def header(headers, name):
    for line in headers.decode().splitlines():
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()


def described(ask, name):
    headers, body = ask("REQUEST=DescribeCoverage&COVERAGE=" + name)
    return body, ET.fromstring(body).find(WCS + "CoverageOffering")


def native_code(path):
    ds = gdal.Open(path)
    srs = ds.GetSpatialRef()
    if srs.GetAuthorityCode(None):
        return "EPSG:" + srs.GetAuthorityCode(None)
    matches = [m for m, c in srs.FindMatches() if c >= 50 and m.GetAuthorityName(None) == "EPSG"]
    return "EPSG:" + matches[0].GetAuthorityCode(None)


def test_capabilities_and_descriptions_are_valid(wcs):
    ask, files = wcs
    headers, body = ask("REQUEST=GetCapabilities")
    assert schema_errors(body, "ogc/wcs/1.0.0/wcsCapabilities.xsd") == []
    for envelope in ET.fromstring(body).iter(WCS + "lonLatEnvelope"):
        assert envelope.get("srsName") == "urn:ogc:def:crs:OGC:1.3:CRS84"
    for name in files:
        body, offering = described(ask, name)
        assert schema_errors(body, "ogc/wcs/1.0.0/describeCoverage.xsd") == [], name


@pytest.mark.parametrize("name", ["scene", "landcover", "elevation"])
def test_a_coverage_is_described_in_its_own_crs_and_grid(wcs, name):
    ask, files = wcs
    body, offering = described(ask, name)
    code = native_code(files[name])
    assert offering.find(WCS + "supportedCRSs").findtext(WCS + "nativeCRSs") == code
    grid = offering.find(".//" + GML + "RectifiedGrid")
    assert grid.get("srsName") == code
    assert offering.find(".//" + GML + "Envelope").get("srsName") == code
    ds = gdal.Open(files[name])
    x0, dx, _, y0, _, dy = ds.GetGeoTransform()
    assert grid.find(".//" + GML + "high").text.split() == [str(ds.RasterXSize - 1), str(ds.RasterYSize - 1)]
    origin = [float(v) for v in grid.find(GML + "origin").findtext(GML + "pos").split()]
    assert origin == pytest.approx([x0 + dx / 2, y0 + dy / 2], abs=1e-9 * max(abs(x0), abs(y0), 1))
    offsets = [float(v) for e in grid.findall(GML + "offsetVector") for v in e.text.split()]
    assert offsets == pytest.approx([dx, 0, 0, dy])


def warped(path, crs, box, size, bands=None):
    source = gdal.Translate("/vsimem/bands.vrt", path, format="VRT", bandList=bands) if bands else path
    options = ["-of", "GTiff", "-r", "near", "-t_srs", crs, "-te", *map(str, box), "-ts", *map(str, size)]
    ds = gdal.Warp("/vsimem/expected.tif", source, options=options)
    out = ds.ReadAsArray(), [ds.GetRasterBand(i + 1).GetNoDataValue() for i in range(ds.RasterCount)]
    ds = None
    gdal.Unlink("/vsimem/expected.tif")
    return out


def served(body):
    gdal.FileFromMemBuffer("/vsimem/served.tif", body)
    ds = gdal.Open("/vsimem/served.tif")
    out = ds.ReadAsArray(), [ds.GetRasterBand(i + 1).GetNoDataValue() for i in range(ds.RasterCount)]
    ds = None
    gdal.Unlink("/vsimem/served.tif")
    return out


@pytest.mark.parametrize("name, crs, box, size, bands", [
    ("scene", "EPSG:31985", (285300, 9118800, 286500, 9119700), (40, 30), None),
    ("scene", "EPSG:31985", (285300, 9118800, 286500, 9119700), (40, 30), [1]),
    ("scene", "EPSG:31985", (285300, 9118800, 286500, 9119700), (40, 30), [2, 5]),
    ("scene", "EPSG:4326", (-37.0, -7.95, -36.99, -7.94), (20, 20), [6, 3]),
    # Partly outside the grid, which declares no no-data.
    ("landcover", "native", (1100000, 1400000, 1350000, 1520000), (50, 24), None),
    ("landcover", "EPSG:4326", (-85.0, 33.0, -82.0, 36.0), (60, 60), None),
    # Partly outside the elevation model, which declares its no-data.
    ("elevation", "EPSG:4326", (-10.0, 39.0, -8.0, 41.0), (40, 40), None),
    ("elevation", "EPSG:3857", (-1050000, 4750000, -950000, 5000000), (25, 50), [1]),
])
def test_each_coverage_is_what_gdal_warp_gives(wcs, name, crs, box, size, bands):
    ask, files = wcs
    if crs == "native":
        crs = native_code(files[name])
    query = "REQUEST=GetCoverage&COVERAGE=%s&CRS=%s&BBOX=%s&WIDTH=%d&HEIGHT=%d&FORMAT=GeoTIFF" % (
        name, crs, ",".join(map(str, box)), size[0], size[1])
    if bands:
        query += "&BANDS=" + ",".join(map(str, bands))
    headers, body = ask(query)
    assert header(headers, "Content-Type") == "image/tiff", body[:300]
    cells, nodata = served(body)
    want_cells, want_nodata = warped(files[name], crs, box, size, bands)
    assert cells.shape == want_cells.shape
    assert numpy.array_equal(cells, want_cells)
    assert nodata == want_nodata


@pytest.mark.parametrize("bands", ["WCS_PARAMETER_VALUE_INVALID", "0", "7", "1,x", "2,,3"])
def test_bands_the_axis_does_not_hold_are_refused(wcs, bands):
    ask, files = wcs
    headers, body = ask("REQUEST=GetCoverage&COVERAGE=scene&CRS=EPSG:31985&BBOX=285300,9118800,286500,9119700"
                        "&WIDTH=4&HEIGHT=3&FORMAT=GeoTIFF&BANDS=" + bands)
    assert exception_code(body) == "InvalidParameterValue"
    assert header(headers, "Content-Type").split(";")[0] == "application/vnd.ogc.se_xml"
    assert schema_errors(body, "ogc/wcs/1.0.0/OGC-exception.xsd") == []


def test_exceptions_are_sent_as_the_capabilities_advertise(wcs):
    ask, files = wcs
    headers, body = ask("REQUEST=GetCoverage&COVERAGE=nothing&CRS=EPSG:4326&BBOX=0,0,1,1&WIDTH=2&HEIGHT=2&FORMAT=GeoTIFF")
    assert exception_code(body) == "CoverageNotDefined"
    advertised = ET.fromstring(ask("REQUEST=GetCapabilities")[1]).find(".//" + WCS + "Exception").findtext(WCS + "Format")
    assert header(headers, "Content-Type").split(";")[0] == advertised == "application/vnd.ogc.se_xml"
    assert schema_errors(body, "ogc/wcs/1.0.0/OGC-exception.xsd") == []
