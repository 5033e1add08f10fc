"""Features read through the ogr provider and transformed one by one with a
coordinate transform land where pyproj puts OGR's coordinates of the same
file, vertex for vertex, for every simple kind of geometry and a table of
reference system pairs (datum shifts, projections both ways, a PROJ string)."""
import numpy
import pytest
from osgeo import ogr

from ogr_helpers import open_provider
from orvo._core import OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvFeatureRequest

pyproj = pytest.importorskip("pyproj")

LCC = "+proj=lcc +lat_1=43.5 +lat_2=62 +lat_0=30 +lon_0=10 +x_0=0 +y_0=0 +ellps=intl +units=m +no_defs"

# source, destination, a point of the source's area and the size of a shape there
PAIRS = [
    ("EPSG:4326", "EPSG:3857", (-122.4, 37.8), 2.0),
    ("EPSG:4326", "EPSG:32633", (15.0, 52.0), 1.0),
    ("EPSG:4326", "EPSG:2180", (21.0, 52.2), 1.0),
    ("EPSG:4326", "EPSG:27700", (-1.5, 52.5), 0.5),
    ("EPSG:27700", "EPSG:4326", (530000.0, 180000.0), 20000.0),
    ("EPSG:3857", "EPSG:4326", (1113194.9, 6446275.8), 50000.0),
    ("EPSG:4258", "EPSG:3035", (10.0, 50.0), 1.0),
    ("EPSG:2056", "EPSG:4326", (2600000.0, 1200000.0), 10000.0),
    ("EPSG:4326", "PROJ4:" + LCC, (10.0, 50.0), 3.0),
]


def shapes(x, y, d):
    """Points, lines and polygons (one with a hole), their multi forms and a
    line of many vertices around (x, y)."""
    def ring(x0, y0, s):
        return "(%r %r,%r %r,%r %r,%r %r,%r %r)" % (x0, y0, x0 + s, y0, x0 + s, y0 + s, x0, y0 + s, x0, y0)
    return [
        "POINT (%r %r)" % (x, y),
        "POINT Z (%r %r 120.5)" % (x + d / 7, y - d / 9),
        "LINESTRING (%r %r,%r %r,%r %r)" % (x, y, x + d, y + d / 3, x + d / 2, y - d),
        "POLYGON (%s,%s)" % (ring(x, y, d), ring(x + d / 4, y + d / 4, d / 4)),
        "MULTIPOINT ((%r %r),(%r %r))" % (x - d, y, x, y + d),
        "MULTILINESTRING ((%r %r,%r %r),(%r %r,%r %r))" % (x, y, x - d, y - d, x + d, y, x, y - d / 2),
        "MULTIPOLYGON ((%s),(%s))" % (ring(x - 2 * d, y, d / 2), ring(x + 2 * d, y - d, d / 3)),
        # long enough for the transform to let other threads run meanwhile
        "LINESTRING (%s)" % ",".join("%r %r" % (x + d * i / 300, y + d * (i % 7) / 9) for i in range(300)),
    ]


def vertices(g):
    """The vertices of an OGR geometry, part after part, as rows x, y, z."""
    if g.GetGeometryCount():
        return numpy.vstack([vertices(g.GetGeometryRef(i)) for i in range(g.GetGeometryCount())])
    return numpy.array([g.GetPoint(i) for i in range(g.GetPointCount())])


def peer_transformer(src, dst):
    def crs(text):
        return text[len("PROJ4:"):] if text.startswith("PROJ4:") else text
    return pyproj.Transformer.from_crs(crs(src), crs(dst), always_xy=True)


@pytest.mark.parametrize("src, dst, origin, size", PAIRS)
def test_features_transformed_while_read_agree_with_pyproj(tmp_path, src, dst, origin, size):
    path = str(tmp_path / "shapes.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("shapes", None, ogr.wkbUnknown)
    for wkt in shapes(origin[0], origin[1], size):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None

    # What pyproj makes of OGR's coordinates; z is not transformed.
    transformer = peer_transformer(src, dst)
    expected = {}
    ds = ogr.Open(path)
    for f in ds.GetLayer(0):
        points = vertices(f.GetGeometryRef())
        ex, ey = transformer.transform(points[:, 0], points[:, 1])
        expected[f.GetFID()] = (numpy.column_stack([ex, ey]), points[:, 2], f.GetGeometryRef().Is3D())
    ds = None

    transform = OrvCoordinateTransform(OrvCoordinateReferenceSystem(src), OrvCoordinateReferenceSystem(dst))
    assert transform.isInitialised() and not transform.isShortCircuited()
    provider = open_provider(path)
    seen = set()
    for f in provider.getFeatures(OrvFeatureRequest()):
        g = f.geometry()
        assert g.transform(transform) == 0
        got = ogr.CreateGeometryFromWkb(bytes(g.asWkb()))
        want_xy, z, has_z = expected[f.id()]
        points = vertices(got)
        assert numpy.abs(points[:, :2] - want_xy).max() <= 1e-9, g.exportToWkt()
        assert got.Is3D() == has_z and (points[:, 2] == z).all()
        seen.add(f.id())
    assert seen == set(expected)
