import os
import sys

import pytest
from osgeo import ogr

from orvo._core import OrvGmlFeatureClass, OrvGmlSchema

sys.path.insert(0, os.path.dirname(__file__))
from xmltools import write_gml  # noqa: E402

FEATURES = {"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"name": "Lisbon", "pop": 545796, "area": 100.05, "big": 5000000000,
                                       "founded": "1147-10-25"},
     "geometry": {"type": "Point", "coordinates": [-9.14, 38.72]}},
    {"type": "Feature", "properties": {"name": "Porto & <Co>", "pop": 231962, "area": 41.42, "big": 1, "founded": None},
     "geometry": {"type": "Point", "coordinates": [-8.61, 41.15]}},
]}

CATEGORY = {ogr.OFTInteger: "int", ogr.OFTInteger64: "int", ogr.OFTReal: "real", ogr.OFTString: "string",
            ogr.OFTDate: "date", ogr.OFTDateTime: "datetime"}


def category(field):
    return {2: "int", 4: "int", 6: "real", 10: "string", 14: "date", 16: "datetime"}[int(field.type())]


@pytest.fixture(scope="module", params=["GML2", "GML3", "GML3.2"])
def written(request, tmp_path_factory):
    return write_gml(tmp_path_factory.mktemp("gml"), FEATURES, request.param)


def ogr_fields(path):
    ds = ogr.Open(str(path))
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    result = layer.GetName(), [(defn.GetFieldDefn(i).GetName(), CATEGORY[defn.GetFieldDefn(i).GetType()])
                               for i in range(defn.GetFieldCount())
                               if defn.GetFieldDefn(i).GetName() not in ("fid", "gml_id")]
    del layer, ds
    return result


def test_schema_from_xsd_matches_ogr(written):
    schema = OrvGmlSchema()
    assert schema.parseXSD(written.with_suffix(".xsd").read_bytes())
    name, fields = ogr_fields(written)
    assert schema.typeNames() == [name]
    ours = [(f.name(), category(f)) for f in schema.fields(name)]
    assert ours == fields
    assert schema.geometryAttributes(name) == ["geometryProperty"]
    assert schema.error().isEmpty()


def test_schema_guessed_from_data(written):
    schema = OrvGmlSchema()
    assert schema.guessSchema(written.read_bytes())
    name, fields = ogr_fields(written)
    assert schema.typeNames() == [name]
    ours = [(f.name(), category(f)) for f in schema.fields(name)]
    # without a schema a date is text
    assert ours == [(n, "string" if c == "date" else c) for n, c in fields]
    assert schema.fields(name)[[n for n, _ in fields].index("big")].type() == 4  # 64-bit integers
    assert schema.geometryAttributes(name) == ["geometryProperty"]


@pytest.mark.parametrize("method, data, text", [
    ("parseXSD", b"<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><unclosed>", "Cannot parse the schema"),
    ("parseXSD", b"<root/>", "no XML schema"),
    ("guessSchema", b"<fc><featureMember><a><b>1</b></a></featureMember>", "Cannot read the GML data"),
])
def test_bad_documents_are_reported(method, data, text):
    schema = OrvGmlSchema()
    assert getattr(schema, method)(data) is False
    assert text in schema.error().summary()
    assert schema.typeNames() == []


def test_feature_class_values():
    fc = OrvGmlFeatureClass("roads", "/a/b")
    assert fc.path() == "/a/b" and fc.fields() == [] and fc.geometryAttributes() == []
    assert fc.fieldIndex("x") == -1
    copy = OrvGmlFeatureClass(fc)
    assert copy.path() == "/a/b"
    fields = copy.fields()
    fields.append(None)
    assert copy.fields() == []
