"""An iterator that has given its last feature stays ended, as Python's
iterator protocol asks (and as osgeo.ogr's GetNextFeature() keeps answering
None): every next() after the end raises StopIteration again, through the
provider and through the layer, until rewind() starts the read again (of
an iterator that did not close at its end). Each
provider is stepped past its end, the ogr provider on each of its paths: read
straight from a GeoPackage table or a shapefile, with rows of the table that
are read through OGR, and through OGR alone."""
import itertools
import os

import pytest
from osgeo import ogr, osr

from every_provider import KINDS, ROWS, make_layer
from orvo._core import OrvFeatureRequest, OrvProviderRegistry, OrvRectangle, OrvVectorLayer

ogr.UseExceptions()

# The cases of the ogr provider: how the request is read.
OGR_CASES = ["gpkg", "gpkg-rect", "gpkg-ogr-rows", "gpkg-subset", "gpkg-fids", "shp", "shp-rect", "geojson"]
# Providers that read no features: raster providers.
NOT_VECTOR = {"gdal"}


def _ogr_file(folder, driver, name, wkts):
    path = os.path.join(folder, name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbUnknown if driver == "GPKG" else ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    for n, wkt in enumerate(wkts, 1):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("n", n)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None
    return path


def _ogr_case(case, folder):
    """(layer, request) of an ogr provider's case."""
    points = ["POINT (%r %r)" % (x, y) for _, _, x, y in ROWS]
    request = OrvFeatureRequest()
    if case.endswith("-rect"):
        request = OrvFeatureRequest(OrvRectangle(0, 0, 3, 3))
    elif case.endswith("-fids"):
        request = OrvFeatureRequest().setFilterFids([1, 2, 3])
    if case.startswith("gpkg"):
        # Curves are read through OGR, the first and the last row among them.
        wkts = points if case != "gpkg-ogr-rows" else (
            ["CIRCULARSTRING (0 0,1 1,2 0)"] + points[1:-1] + ["CIRCULARSTRING (5 5,6 6,7 5)"])
        uri = _ogr_file(folder, "GPKG", "pts.gpkg", wkts) + "|layername=pts"
        if case == "gpkg-subset":
            uri += "|subset=n > 3"
    elif case.startswith("shp"):
        uri = _ogr_file(folder, "ESRI Shapefile", "pts.shp", points)
    else:
        uri = _ogr_file(folder, "GeoJSON", "pts.geojson", points)
    layer = OrvVectorLayer(uri, "pts", "ogr")
    assert layer.isValid(), case
    return layer, request


def steps_past_the_end(layer, request):
    for source in (layer.dataProvider(), layer):
        it = source.getFeatures(request)
        first = [f.id() for f in it]
        assert first
        for _ in range(3):
            with pytest.raises(StopIteration):
                next(it)
        # Grouping reads to the end once.
        assert sum(1 for _ in itertools.groupby(it)) == 0
        # Iterators that close at their end (the layer's, some providers')
        # cannot be rewound; the others read again from the first feature.
        if not it.rewind():
            assert it.isClosed()
            continue
        assert [f.id() for f in it] == first
        with pytest.raises(StopIteration):
            next(it)


@pytest.mark.parametrize("case", OGR_CASES)
def test_ogr_iterators_stay_ended(tmp_path, case):
    steps_past_the_end(*_ogr_case(case, str(tmp_path)))


@pytest.mark.parametrize("kind", [k for k in KINDS if k != "ogr"])
def test_iterators_of_other_providers_stay_ended(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    for request in (OrvFeatureRequest(), OrvFeatureRequest(OrvRectangle(0, 0, 3, 3))):
        steps_past_the_end(layer, request)


def test_every_vector_provider_is_stepped_past_its_end():
    # The postgres provider's case is in postgres/test_postgres_iterator_end.py.
    covered = set(KINDS) | {"postgres"}
    assert set(OrvProviderRegistry.instance().providerList()) - NOT_VECTOR == covered
