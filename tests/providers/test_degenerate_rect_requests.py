"""A rectangle of no width or no height is a line or a point, and a request
with it finds what it touches: polygons it crosses or lies inside, through
every vector provider of the registry and through the layer over its edit
buffer (features added there included), with ExactIntersect and without.
The answer is shapely's on the same geometries, and OGR's own spatial
filter finds the same ones in the same files; Natural Earth's countries
are asked along a meridian segment across Russia."""
import csv
import os

import pytest
import shapely.geometry
import shapely.wkt
from every_provider import memory_layer, virtual_over

from orvo._core import (OrvDataSourceURI, OrvFeature, OrvFeatureRequest, OrvGeometry, OrvProviderRegistry,
                        OrvRectangle, OrvVectorLayer)

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data")

SHAPES = {
    # A triangle that the meridian x=4 crosses, with points inside it.
    1: "POLYGON ((0 0, 10 0, 5 20, 0 0))",
    2: "POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))",
    # Its box meets the segment x=4, -1..30; the triangle itself stays above y=30 there.
    3: "POLYGON ((0 35, 10 35, 10 25, 0 35))",
}
# Added in the edit buffer: a thin square that the line y=5 crosses and the point (40, 5) is on.
ADDED = (100, "POLYGON ((35 4, 45 4, 45 6, 35 6, 35 4))")
RECTS = [(4, -1, 4, 30), (2, 2, 2, 2), (-1, 5, 50, 5), (4, 31, 4, 40), (25, 25, 25, 25), (40, 5, 40, 5),
         (10, 0, 10, 0), (-5, -5, -5, 50)]
KINDS = ["memory", "memory-index", "ogr-gpkg", "ogr-shp", "ogr-geojson", "delimitedtext", "spatialite", "virtual"]
FILES = {"gpkg": "GPKG", "shp": "ESRI Shapefile", "geojson": "GeoJSON"}
# Providers that read no features; postgres has its twin in postgres/.
NOT_HERE = {"gdal", "postgres"}


def rect_shape(rect):
    """The rectangle as what it is: a point, a line or a box."""
    x0, y0, x1, y1 = rect
    if x0 == x1 and y0 == y1:
        return shapely.geometry.Point(x0, y0)
    if x0 == x1 or y0 == y1:
        return shapely.geometry.LineString([(x0, y0), (x1, y1)])
    return shapely.geometry.box(*rect)


def touched(shapes, rect):
    return sorted(n for n, wkt in shapes.items() if shapely.wkt.loads(wkt).intersects(rect_shape(rect)))


def boxes_met(shapes, rect):
    return sorted(n for n, wkt in shapes.items() if shapely.geometry.box(*shapely.wkt.loads(wkt).bounds).intersects(rect_shape(rect)))


def write_ogr(path, driver, rows, options=()):
    from osgeo import ogr, osr
    ds = ogr.GetDriverByName(driver).CreateDataSource(path, options=list(options))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("shapes", srs, ogr.wkbPolygon, options=["GEOMETRY_NAME=geom"] if driver == "SQLite" else [])
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    for n, wkt in rows.items():
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("n", n)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None


def ogr_finds(path, rect, field="n"):
    from osgeo import gdal
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    layer.SetSpatialFilterRect(*rect)
    return sorted(f.GetField(field) for f in layer)


def make_layer(kind, folder):
    """The layer of SHAPES through kind, and the file OGR can read, if any."""
    path = None
    if kind.startswith("memory") or kind == "virtual":
        index = "&index=yes" if kind == "memory-index" else ""
        layer = memory_layer("Polygon?crs=EPSG:4326&field=n:integer" + index, "shapes",
                             [((n,), OrvGeometry.fromWkt(wkt)) for n, wkt in SHAPES.items()])
        if kind == "virtual":
            layer = virtual_over(layer, "shapes")
    elif kind.startswith("ogr-"):
        ext = kind[4:]
        path = os.path.join(folder, "shapes." + ext)
        write_ogr(path, FILES[ext], SHAPES)
        layer = OrvVectorLayer(path, "shapes", "ogr")
    elif kind == "spatialite":
        path = os.path.join(folder, "shapes.sqlite")
        write_ogr(path, "SQLite", SHAPES, ["SPATIALITE=YES"])
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "shapes", "geom")
        layer = OrvVectorLayer(uri.uri(), "shapes", "spatialite")
    elif kind == "delimitedtext":
        csv_path = os.path.join(folder, "shapes.csv")
        with open(csv_path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["n", "wkt"])
            w.writerows(SHAPES.items())
        layer = OrvVectorLayer("file://%s?type=csv&wktField=wkt&crs=EPSG:4326" % csv_path, "shapes", "delimitedtext")
    else:
        raise ValueError(kind)
    assert layer.isValid(), kind
    return layer, path


def found(source, rect, flags=None):
    request = OrvFeatureRequest(OrvRectangle(*rect))
    if flags is not None:
        request.setFlags(flags)
    return sorted(f.attribute("n") for f in source.getFeatures(request))


def check(source, shapes, rect):
    """Exactly what the rectangle touches with ExactIntersect; without it, at
    least that and at most what the features' boxes meet."""
    exact = touched(shapes, rect)
    assert found(source, rect, OrvFeatureRequest.ExactIntersect) == exact, (source, rect)
    loose = found(source, rect)
    assert set(exact) <= set(loose) <= set(boxes_met(shapes, rect)), (source, rect, loose)
    assert found(source, rect, OrvFeatureRequest.NoGeometry) == loose, (source, rect)


def check_degenerate_rects(layer, path=None):
    for rect in RECTS:
        if path is not None:
            # OGR finds what shapely says the line or point touches.
            assert set(touched(SHAPES, rect)) <= set(ogr_finds(path, rect)), rect
        for source in (layer.dataProvider(), layer.dataProvider().featureSource(), layer):
            check(source, SHAPES, rect)
    if not layer.dataProvider().capabilities() & layer.dataProvider().AddFeatures:
        return
    # Through the edit buffer: a feature added there, and one moved.
    assert layer.startEditing()
    n, wkt = ADDED
    f = OrvFeature(layer.fields())
    f["n"] = n
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    assert layer.addFeature(f)
    ids = {g.attribute("n"): g.id() for g in layer.getFeatures()}
    moved = "POLYGON ((3 -10, 5 -10, 5 -5, 3 -5, 3 -10))"
    assert layer.changeGeometry(ids[2], OrvGeometry.fromWkt(moved))
    edited = dict(SHAPES)
    edited[n] = wkt
    edited[2] = moved
    for rect in RECTS:
        check(layer, edited, rect)
    layer.rollBack()


@pytest.mark.parametrize("kind", KINDS)
def test_a_line_or_point_rectangle_finds_what_it_touches(tmp_path, kind):
    layer, path = make_layer(kind, str(tmp_path))
    check_degenerate_rects(layer, path)


def test_every_vector_provider_is_asked():
    assert set(OrvProviderRegistry.instance().providerList()) - NOT_HERE == {k.split("-")[0] for k in KINDS}


@pytest.mark.parametrize("ext", ["shp", "gpkg"])
def test_a_meridian_segment_across_russia_finds_it(tmp_path, ext):
    from osgeo import gdal
    path = os.path.join(DATA, "naturalearth_lowres.shp")
    if ext == "gpkg":
        path = gdal.VectorTranslate(str(tmp_path / "countries.gpkg"), path, format="GPKG") and str(tmp_path / "countries.gpkg")
    layer = OrvVectorLayer(path, "countries", "ogr")
    assert layer.isValid()
    rect = (90, 55, 90, 65)
    segment = rect_shape(rect)
    want = sorted(f.attribute("name") for f in layer.getFeatures()
                  if shapely.wkt.loads(f.geometry().exportToWkt()).intersects(segment))
    assert want == ["Russia"]
    assert ogr_finds(path, rect, "name") == want
    for flags in (None, OrvFeatureRequest.ExactIntersect):
        request = OrvFeatureRequest(OrvRectangle(*rect))
        if flags is not None:
            request.setFlags(flags)
        assert sorted(f.attribute("name") for f in layer.getFeatures(request)) == want
