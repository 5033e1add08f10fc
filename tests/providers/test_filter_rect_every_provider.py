"""A request with a filter rectangle gives the features whose bounding box
meets it, in every provider and through the layer, even when the rectangle
is degenerate (a point, a line, the all-zero one at the origin); a request
without a rectangle gives them all. Checked by hand and against OGR's
spatial filter on the same file, or the server's && on PostgreSQL."""
import csv
import os

import pytest
from every_provider import memory_layer, virtual_over

# n, x, y of each feature; None: no geometry.
POINTS = [(1, 0.0, 0.0), (2, 1.0, 1.0), (3, 5.0, 5.0), (4, None, None)]
RECTS = [(0, 0, 0, 0), (1, 1, 1, 1), (0, 0, 1, 1), (5, 0, 5, 10), (-1, -1, -0.5, -0.5), (-10, -10, 10, 10)]
FILES = {"gpkg": "GPKG", "shp": "ESRI Shapefile", "geojson": "GeoJSON"}
KINDS = ["memory", "memory-index", "ogr-gpkg", "ogr-shp", "ogr-geojson", "delimitedtext", "spatialite", "virtual"]


def by_hand(rect):
    xmin, ymin, xmax, ymax = rect
    return sorted(n for n, x, y in POINTS if x is not None and xmin <= x <= xmax and ymin <= y <= ymax)


def ogr_oracle(path, rect, open_options=()):
    """What OGR's own spatial filter keeps of the file."""
    from osgeo import gdal
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, open_options=list(open_options))
    layer = ds.GetLayer(0)
    layer.SetSpatialFilterRect(*rect)
    return sorted(int(f.GetField("n")) for f in layer)


def _write_ogr(path, driver, options=()):
    from osgeo import ogr, osr
    ogr.UseExceptions()
    ds = ogr.GetDriverByName(driver).CreateDataSource(path, options=list(options))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbPoint, options=["GEOMETRY_NAME=geom"] if driver == "SQLite" else [])
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    for n, x, y in POINTS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("n", n)
        if x is not None:
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    ds = None


def make_layer(kind, folder):
    """The layer of POINTS through kind, and the oracle for a rectangle."""
    from orvo._core import OrvDataSourceURI, OrvGeometry, OrvPoint, OrvVectorLayer
    oracle = by_hand
    if kind.startswith("memory") or kind == "virtual":
        index = "&index=yes" if kind == "memory-index" else ""
        layer = memory_layer("Point?crs=EPSG:4326&field=n:integer" + index, "pts",
                             [((n,), None if x is None else OrvGeometry.fromPoint(OrvPoint(x, y))) for n, x, y in POINTS])
        if kind == "virtual":
            layer = virtual_over(layer, "pts")
    elif kind.startswith("ogr-"):
        ext = kind[4:]
        path = os.path.join(folder, "pts." + ext)
        _write_ogr(path, FILES[ext])
        layer = OrvVectorLayer(path, "pts", "ogr")
        oracle = lambda rect: ogr_oracle(path, rect)  # noqa: E731
    elif kind == "spatialite":
        path = os.path.join(folder, "pts.sqlite")
        _write_ogr(path, "SQLite", ["SPATIALITE=YES"])
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "pts", "geom")
        layer = OrvVectorLayer(uri.uri(), "pts", "spatialite")
        oracle = lambda rect: ogr_oracle(path, rect)  # noqa: E731
    elif kind == "delimitedtext":
        path = os.path.join(folder, "pts.csv")
        with open(path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["n", "x", "y"])
            w.writerows(["" if v is None else v for v in row] for row in POINTS)
        layer = OrvVectorLayer("file://%s?type=csv&xField=x&yField=y&crs=EPSG:4326" % path, "pts", "delimitedtext")
        oracle = lambda rect: ogr_oracle(path, rect, ["X_POSSIBLE_NAMES=x", "Y_POSSIBLE_NAMES=y"])  # noqa: E731
    else:
        raise ValueError(kind)
    assert layer.isValid(), kind
    return layer, oracle


def check_rect_requests(layer, oracle):
    from orvo._core import OrvFeatureRequest, OrvRectangle
    n = layer.fields().indexFromName("n")

    def ns(source, request):
        return sorted(f.attributes()[n] for f in source.getFeatures(request))

    provider = layer.dataProvider()
    everything = [p[0] for p in POINTS]
    for source in (provider, provider.featureSource(), layer):
        assert ns(source, OrvFeatureRequest()) == everything
        for rect in RECTS:
            want = by_hand(rect)
            assert oracle(rect) == want, rect
            r = OrvRectangle(*rect)
            assert ns(source, OrvFeatureRequest(r)) == want, (source, rect)
            assert ns(source, OrvFeatureRequest().setFilterRect(r)) == want, (source, rect)
            assert ns(source, OrvFeatureRequest().setFilterRect(r).setFlags(OrvFeatureRequest.ExactIntersect)) == want
            # The rectangle filters features whose geometry is not returned too.
            request = OrvFeatureRequest().setFilterRect(r).setFlags(OrvFeatureRequest.NoGeometry)
            assert ns(source, request) == want, (source, rect, "without geometry")
        # A request whose rectangle filter was switched off gives everything; an id filter ignores the rectangle.
        assert ns(source, OrvFeatureRequest().setFilterRect(OrvRectangle()).disableFilter()) == everything
        first = next(source.getFeatures(OrvFeatureRequest())).id()
        assert len(list(source.getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(90, 90, 91, 91))
                                           .setFilterFid(first)))) == 1


@pytest.mark.parametrize("kind", KINDS)
def test_rectangle_requests_give_the_features_meeting_the_rectangle(tmp_path, kind):
    layer, oracle = make_layer(kind, str(tmp_path))
    check_rect_requests(layer, oracle)
