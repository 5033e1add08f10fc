"""Expression filters of the ogr provider, part of which go to the driver as
attribute filters: every request must give exactly the features that the
expression itself accepts, NULLs, quotes and subset strings included."""
import pytest
from osgeo import ogr
from shapely import wkt
from shapely.geometry import box

from ogr_helpers import PLACES, make_places, open_provider
from orvo._core import OrvFeatureRequest

ROWS = PLACES + [
    ("Porto", 231800, None, "POINT (-8.61 41.15)"),
    (None, 0, -1.5, "POINT (1 1)"),
    ("lisboa", 100, 0.5, "POINT (2 2)"),
    ("50% off", 3, 1.0, "POINT (3 3)"),
]

EXPRESSIONS = [
    '"pop" > 100',
    '"pop" <> 7',
    'NOT ("pop" = 7)',
    '"pop" IS NULL',
    '"pop" IS NOT NULL',
    'NULL IS "ratio"',
    '"ratio" >= 1.25',
    '"ratio" = 2',
    '"pop" = 21540000.0',
    '545796 <= "pop"',
    '"name" = \'Lisboa\'',
    '"name" <> \'Lisboa\'',
    '"name" IN (\'Lisboa\', \'北京\')',
    '"pop" NOT IN (7, 545796)',
    '"name" = \'x\'\'; DROP TABLE places; --\'',
    '"name" = \'Évora “x” \'\'q\'\'\'',
    '"pop" > 100 AND "name" LIKE \'L%\'',
    'upper("name") = \'LISBOA\' AND "pop" > 0',
    '"pop" = 7 OR "ratio" IS NULL',
    'NOT ("ratio" < 1)',
    '("pop" > 0 OR "name" IS NULL) AND NOT ("name" IN (\'Porto\'))',
    '"name" > \'M\'',
    '"name" LIKE \'l%\'',
    '"name" LIKE \'50\\% off\'',
    '"name" ILIKE \'L_SBOA\'',
    'NOT ("name" LIKE \'L%\')',
    '"name" NOT LIKE \'%o\' AND "pop" >= 0',
    'NOT ("name" NOT ILIKE \'por%\')',
    '"pop" = \'7\'',
    '"nosuch" = 1 AND "pop" > 0',
]


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile", "GeoJSON"])
def test_filtered_requests_give_what_the_expression_accepts(tmp_path, driver, accepted_ids):
    path = make_places(tmp_path, driver=driver, rows=ROWS)
    for subset in ("", '"pop" > 5'):
        p = open_provider(path + ("|subset=" + subset if subset else ""))
        assert p.isValid()
        for text in EXPRESSIONS:
            request = OrvFeatureRequest().setFilterExpression(text)
            got = {f.id() for f in p.getFeatures(request)}
            assert got == accepted_ids(p, text), (driver, subset, text)


GEOMETRY_FILTERS = [
    # expression, what it says of (point, pop)
    ("$x < 0", lambda p, pop: p.x < 0),
    ("x($geometry) > 1 AND \"pop\" > 0", lambda p, pop: p.x > 1 and pop is not None and pop > 0),
    ("intersects($geometry, geom_from_wkt('POLYGON((-10 38, -8 38, -8 42, -10 42, -10 38))'))",
     lambda p, pop: box(-10, 38, -8, 42).intersects(p)),
    ("\"pop\" > 100", lambda p, pop: pop is not None and pop > 100),
]


@pytest.mark.parametrize("driver", ["GPKG", "ESRI Shapefile"])
@pytest.mark.parametrize("text, accepts", GEOMETRY_FILTERS, ids=[t for t, _ in GEOMETRY_FILTERS])
def test_requests_without_geometry_still_filter_on_it(tmp_path, driver, text, accepts):
    path = make_places(tmp_path, driver=driver, rows=ROWS)
    ds = ogr.Open(path)
    wanted = {f.GetFID() for f in ds.GetLayer(0) if accepts(wkt.loads(f.GetGeometryRef().ExportToWkt()), f.GetField("pop"))}
    ds = None
    p = open_provider(path)
    request = OrvFeatureRequest().setFilterExpression(text).setFlags(OrvFeatureRequest.NoGeometry)
    assert {f.id() for f in p.getFeatures(request)} == wanted
