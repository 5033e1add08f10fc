"""A polar stereographic CRS (EPSG:3031, Antarctic) has its easting first,
though the easting points north at the pole: WMS 1.3.0 takes its BBOX, and
WFS 1.1.0 writes and reads its URN-named coordinates, easting first, as
OWSLib and GDAL's WMS, WFS and GML drivers send and read them. Checked
against GDAL's rasterisation and OGR's reading of the source layers."""
import os
import xml.etree.ElementTree as ET

import pytest
from osgeo import gdal, ogr, osr

from serverpeers import Front, write_project

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
URN = "urn:ogc:def:crs:EPSG::3031"
# West Antarctica and the peninsula, easting first: 300 x 200 pixels of 10 km.
BOX = (-3.0e6, 0.0, 0.0, 2.0e6)
SIZE = (300, 200)
# Points in EPSG:3031 (easting, northing): "west" lies in BOX, "east" in BOX
# with its axes swapped, "pole" in neither.
POINTS = {"west": (-2.0e6, 1.0e6), "east": (1.0e6, -2.0e6), "pole": (1.0e5, -1.0e5)}


def polar():
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3031)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


@pytest.fixture(scope="module")
def served(tmp_path_factory, qapp):
    folder = tmp_path_factory.mktemp("polar")
    antarctica = str(folder / "antarctica.gpkg")
    gdal.VectorTranslate(antarctica, os.path.join(DATA, "naturalearth_lowres.shp"),
                         options=["-t_srs", "EPSG:3031", "-where", "name = 'Antarctica'", "-nln", "antarctica",
                                  "-nlt", "MULTIPOLYGON"])
    stations = str(folder / "stations.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(stations)
    layer = ds.CreateLayer("stations", polar(), ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for name, (x, y) in POINTS.items():
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    ds = None
    project = write_project(str(folder), vectors=[(antarctica, "antarctica"), (stations, "stations")],
                            entries=[("SpatialRefSys", "/ProjectCrs", "EPSG:3031"),
                                     ("/WMS/CrsList", ["EPSG:3031", "EPSG:4326"])])
    front = Front(project)
    yield front, antarctica
    front.stop()


def reference_mask(antarctica):
    """Antarctica rasterised by GDAL on the pixels of BOX: True where it lies."""
    target = gdal.GetDriverByName("MEM").Create("", SIZE[0], SIZE[1], 1, gdal.GDT_Byte)
    target.SetGeoTransform((BOX[0], (BOX[2] - BOX[0]) / SIZE[0], 0, BOX[3], 0, -(BOX[3] - BOX[1]) / SIZE[1]))
    target.SetProjection(polar().ExportToWkt())
    assert gdal.Rasterize(target, antarctica, burnValues=[1], layers=["antarctica"])
    return target.GetRasterBand(1).ReadAsArray() > 0


def drawn(dataset):
    """Where a transparent map has something drawn (its alpha band)."""
    alpha = dataset.GetRasterBand(dataset.RasterCount).ReadAsArray()
    return alpha > 0


def assert_same_land(got, want):
    assert got.shape == want.shape
    # Both hold land and sea, and agree but for the outline's pixels.
    assert 0.1 < want.mean() < 0.9
    assert (got != want).mean() < 0.03, (got.mean(), want.mean(), (got != want).mean())


def test_owslib_getmap_130_in_the_polar_crs_draws_the_box_as_gdal_rasterises_it(served):
    from owslib.wms import WebMapService

    front, antarctica = served
    wms = WebMapService(front.url, version="1.3.0")
    assert "EPSG:3031" in wms.contents["antarctica"].crsOptions
    image = wms.getmap(layers=["antarctica"], srs="EPSG:3031", bbox=BOX, size=SIZE, format="image/png",
                       transparent=True)
    path = "/vsimem/polar-owslib.png"
    gdal.FileFromMemBuffer(path, image.read())
    try:
        assert_same_land(drawn(gdal.Open(path)), reference_mask(antarctica))
    finally:
        gdal.Unlink(path)


def test_gdals_wms_driver_reads_the_130_map_in_the_polar_crs(served):
    front, antarctica = served
    url = (front.url + "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=antarctica&CRS=EPSG:3031"
           "&BBOX=%r,%r,%r,%r&FORMAT=image/png&TRANSPARENT=TRUE" % BOX)
    source = gdal.Open("WMS:" + url)
    assert source is not None
    x0, dx, _, y1, _, dy = source.GetGeoTransform()
    # GDAL reads the 1.3.0 box of EPSG:3031 easting first.
    assert (x0, y1) == pytest.approx((BOX[0], BOX[3]))
    assert (x0 + dx * source.RasterXSize, y1 + dy * source.RasterYSize) == pytest.approx((BOX[2], BOX[1]))
    image = gdal.Translate("", source, format="MEM", width=SIZE[0], height=SIZE[1])
    assert_same_land(drawn(image), reference_mask(antarctica))


def read_by_gdal(body, name):
    """The stations of a GML answer as GDAL's GML driver reads them: name -> (x, y)."""
    path = "/vsimem/%s.gml" % name
    gdal.FileFromMemBuffer(path, body)
    try:
        ds = ogr.Open(path)
        assert ds is not None, body[:300]
        layer = ds.GetLayer(0)
        return {f.GetField("name"): (f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()) for f in layer}
    finally:
        for made in (path, path[:-4] + ".gfs"):
            if gdal.VSIStatL(made) is not None:
                gdal.Unlink(made)


def test_owslib_getfeature_110_box_and_coordinates_in_the_polar_urn(served):
    from owslib.wfs import WebFeatureService

    front, _ = served
    wfs = WebFeatureService(front.url, version="1.1.0")
    answer = wfs.getfeature(typename=["stations"], srsname=URN, bbox=BOX + (URN,))
    body = answer.read()
    body = body if isinstance(body, bytes) else body.encode()
    # The box is easting first: the west station, not the east one.
    got = read_by_gdal(body, "owslib-box")
    assert sorted(got) == ["west"]
    assert got["west"] == pytest.approx(POINTS["west"])
    # Every station written easting first, as GDAL's GML driver reads a URN of EPSG:3031.
    everything = wfs.getfeature(typename=["stations"], srsname=URN).read()
    everything = everything if isinstance(everything, bytes) else everything.encode()
    assert URN in everything.decode()
    got = read_by_gdal(everything, "owslib-all")
    assert got == {name: pytest.approx(xy) for name, xy in POINTS.items()}
    pos = {m.find(".//{*}name").text: [float(v) for v in m.find(".//{http://www.opengis.net/gml}pos").text.split()]
           for m in ET.fromstring(everything).iter() if m.tag.endswith("}stations")}
    assert pos == {name: pytest.approx(list(xy)) for name, xy in POINTS.items()}


def test_gdals_wfs_driver_reads_the_polar_stations_where_they_are(served):
    front, _ = served
    ds = ogr.Open("WFS:" + front.url + "?SERVICE=WFS&VERSION=1.1.0")
    assert ds is not None
    layer = ds.GetLayerByName("stations")
    srs = layer.GetSpatialRef()
    assert srs is not None and srs.GetAuthorityCode(None) == "3031"
    got = {f.GetField("name"): (f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()) for f in layer}
    assert got == {name: pytest.approx(xy) for name, xy in POINTS.items()}
    layer.SetSpatialFilterRect(*BOX)
    assert sorted(f.GetField("name") for f in layer) == ["west"]
