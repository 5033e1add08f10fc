"""Inputs for the ogr provider's tests, made with osgeo.ogr (the oracle),
and the provider opened through the registry."""
import contextlib

from osgeo import gdal, ogr, osr

from orvo._core import OrvProviderRegistry

gdal.UseExceptions()

PLACES = [
    # name, pop, ratio, wkt
    ("Lisboa", 545796, 0.5, "POINT (-9.1393 38.7223)"),
    ("Évora “x” 'q'", None, 1.25, "POINT (-7.9135 38.5714)"),
    ("北京", 21540000, None, "POINT (116.4 39.9)"),
    ("x'; DROP TABLE places; --", 7, 2.0, "POINT (0 0)"),
]

EXTENSIONS = {"GPKG": "gpkg", "ESRI Shapefile": "shp", "GeoJSON": "geojson", "CSV": "csv", "GML": "gml",
              "KML": "kml", "FlatGeobuf": "fgb", "SQLite": "sqlite"}


def make_places(directory, driver="GPKG", name="places", rows=PLACES, epsg=4326, layer_options=None):
    """A file of one point layer 'places' with fields name, pop, ratio."""
    path = str(directory / ("%s.%s" % (name, EXTENSIONS[driver])))
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    options = list(layer_options or [])
    if driver == "CSV":
        options.append("GEOMETRY=AS_WKT")
    layer = ds.CreateLayer(name, srs, ogr.wkbPoint, options=options)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("pop", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("ratio", ogr.OFTReal))
    for row in rows:
        f = ogr.Feature(layer.GetLayerDefn())
        for i, v in enumerate(row[:3]):
            if v is not None:
                f.SetField(i, v)
        f.SetGeometry(ogr.CreateGeometryFromWkt(row[3]))
        layer.CreateFeature(f)
    ds = None
    return path


def open_provider(uri):
    return OrvProviderRegistry.instance().provider("ogr", uri)


def ogr_rows(path, layer=0):
    """{fid: (items, iso wkt)} as OGR reads them."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    lyr = ds.GetLayer(layer) if isinstance(layer, int) else ds.GetLayerByName(layer)
    out = {}
    for f in lyr:
        g = f.GetGeometryRef()
        out[f.GetFID()] = (f.items(), g.ExportToIsoWkt() if g else None)
    return out


@contextlib.contextmanager
def ogr_exceptions_off():
    """OGR's calls without exceptions. The bindings keep one stack of error
    handlers for both modules and only let the top one go: when another test
    module of this process turned OGR's exceptions on before GDAL's, GDAL's
    must go first and come back last."""
    if not ogr.GetUseExceptions():
        yield
        return
    gdal_on_top = False
    try:
        ogr.DontUseExceptions()
    except RuntimeError:
        gdal_on_top = True
        gdal.DontUseExceptions()
        ogr.DontUseExceptions()
    try:
        yield
    finally:
        ogr.UseExceptions()
        if gdal_on_top:
            gdal.UseExceptions()
