"""Geometries read through the ogr provider are byte for byte what OGR gives
as ISO WKB, for every kind and dimension: the simple kinds are copied from
OGR's coordinates, the others go through WKB, and both must agree."""
import pytest
from osgeo import gdal, ogr, osr

from ogr_helpers import open_provider
from orvo._core import OrvFeatureRequest

gdal.UseExceptions()

WKTS = [
    "POINT (1 2)",
    "POINT Z (1 2 3)",
    "POINT M (1 2 4)",
    "POINT ZM (1 2 3 4)",
    "POINT EMPTY",
    "LINESTRING (0 0,1 1,2 0)",
    "LINESTRING ZM (0 0 1 2,1 1 3 4)",
    "LINESTRING EMPTY",
    "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2),(6 6,8 6,8 8,6 6))",
    "POLYGON Z ((0 0 5,10 0 6,10 10 7,0 0 5))",
    "POLYGON M ((0 0 5,10 0 6,10 10 7,0 0 5))",
    "POLYGON EMPTY",
    "MULTIPOINT ((1 2),(3 4))",
    "MULTIPOINT Z ((1 2 3),(4 5 6))",
    "MULTILINESTRING M ((0 0 1,1 1 2),(2 2 3,3 3 4))",
    "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.2 5.1,5.8 5.1,5.8 5.7,5.2 5.1)))",
    "MULTIPOLYGON ZM (((0 0 1 2,1 0 1 2,1 1 1 2,0 0 1 2)))",
    "MULTIPOLYGON EMPTY",
    "MULTIPOINT (EMPTY,(1 2))",
    "CIRCULARSTRING (0 0,1 1,2 0)",
    "COMPOUNDCURVE ((0 0,1 0),CIRCULARSTRING (1 0,2 1,3 0))",
    "CURVEPOLYGON (CIRCULARSTRING (0 0,2 0,2 2,0 2,0 0))",
    "MULTISURFACE (CURVEPOLYGON (CIRCULARSTRING (0 0,2 0,2 2,0 2,0 0)))",
    "GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))",
]


@pytest.fixture(scope="module")
def shapes(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("geoms") / "shapes.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    layer = ds.CreateLayer("shapes", srs, ogr.wkbUnknown)
    layer.CreateField(ogr.FieldDefn("wkt", ogr.OFTString))
    for wkt in WKTS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(0, wkt)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None
    expected = {}
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        expected[f.GetField(0)] = bytes(g.ExportToIsoWkb(ogr.wkbNDR)) if g is not None else None
    got = {}
    provider = open_provider(path)
    assert provider.isValid(), provider.error().message()
    for f in provider.getFeatures(OrvFeatureRequest()):
        g = f.geometry()
        got[f["wkt"]] = bytes(g.asWkb()) if g is not None and not g.isEmpty() else None
    return expected, got


@pytest.mark.parametrize("wkt", WKTS)
def test_geometries_read_as_ogr_writes_them_in_iso_wkb(shapes, wkt):
    expected, got = shapes
    assert got[wkt] == expected[wkt]
