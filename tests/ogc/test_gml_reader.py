import os
import sys

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from orvo._core import Orvo, OrvField, OrvFields, OrvGml, OrvRectangle

sys.path.insert(0, os.path.dirname(__file__))
from xmltools import write_gml  # noqa: E402

PLACES = {"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "Lisbon", "pop": 545796, "area": 100.05},
     "geometry": {"type": "Point", "coordinates": [-9.14, 38.72]}},
    {"type": "Feature", "properties": {"name": "Porto & <Co>", "pop": 231962, "area": None},
     "geometry": {"type": "Point", "coordinates": [-8.61, 41.15]}},
    {"type": "Feature", "properties": {"name": "Faro", "pop": None, "area": 202.57},
     "geometry": {"type": "Point", "coordinates": [-7.93, 37.02]}},
]}


@pytest.fixture(scope="module", params=["GML2", "GML3", "GML3.2"])
def written(request, tmp_path_factory):
    return write_gml(tmp_path_factory.mktemp("gmlread"), PLACES, request.param)


def ogr_rows(path):
    ds = ogr.Open(str(path))
    layer = ds.GetLayer(0)
    rows = [(f.GetField("name"), f.GetField("pop"), f.GetField("area")) for f in layer]
    extent = layer.GetExtent()  # (minx, maxx, miny, maxy)
    del layer, ds
    return rows, extent


def test_reader_matches_ogr(written, place_fields):
    gml = OrvGml("places", "geometryProperty", place_fields)
    extent = OrvRectangle()
    result, wkb_type = gml.getFeatures(written.read_bytes(), extent=extent)
    assert (result, wkb_type) == (0, Orvo.WKBPoint)
    rows, (minx, maxx, miny, maxy) = ogr_rows(written)
    features = gml.featuresMap()
    assert sorted(features) == [0, 1, 2]
    assert [tuple(features[i].attributes()) for i in sorted(features)] == rows
    # longitude first, whatever the axis order of the file
    assert [extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()] == pytest.approx([minx, miny, maxx, maxy])
    assert gml.crs().authid() == "EPSG:4326"
    assert sorted(gml.idsMap().values()) == ["places.0", "places.1", "places.2"]
    # geometries longitude first
    assert [features[i].geometry().asPoint().x() for i in sorted(features)] == pytest.approx([-9.14, -8.61, -7.93])


def test_feature_copies_and_reading_from_a_file(written, place_fields):
    gml = OrvGml("places", "", place_fields)
    result, _ = gml.getFeaturesUri(str(written))
    assert result == 0
    first = gml.featuresMap()[0]
    first.setAttribute(0, "changed")
    assert gml.featuresMap()[0].attribute("name") == "Lisbon"
    assert gml.featuresMap() is not gml.featuresMap()


def test_srs_dimension_and_lat_lon_order():
    data = b"""<fc xmlns:gml="http://www.opengis.net/gml" xmlns:x="urn:x"><gml:featureMember><x:t>
      <x:g><gml:LineString srsName="urn:ogc:def:crs:EPSG::4326" srsDimension="3">
        <gml:posList>10 1 100 20 2 200</gml:posList></gml:LineString></x:g><x:name xsi:nil="true"
        xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"/></x:t></gml:featureMember></fc>"""
    f = OrvFields()
    f.append(OrvField("name", QVariant.String))
    gml = OrvGml("t", "g", f)
    extent = OrvRectangle()
    result, wkb_type = gml.getFeatures(data, extent)
    assert (result, wkb_type) == (0, Orvo.WKBLineString25D)
    assert [extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()] == [1, 10, 2, 20]
    assert gml.featuresMap()[0].attribute("name") is None


def test_bad_data_is_reported(written, place_fields):
    gml = OrvGml("places", "", place_fields)
    assert gml.getFeatures(b"<fc><featureMember><places><name>x</name></places>")[0] == 1
    assert gml.featuresMap() == {} and gml.idsMap() == {}
    assert gml.getFeatures(b"")[0] == 1
    assert gml.getFeaturesUri(str(written) + ".missing")[0] == 1
    with pytest.raises(TypeError):
        OrvGml("a", "b", None)
