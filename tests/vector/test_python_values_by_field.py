"""Python values of every kind (numpy numbers, arrays, dates and booleans,
Decimal, complex numbers, str subclasses, bytes and views of them, integers
past 64 bits, NaN and infinity, dates and times) written through every
provider that writes (and each OGR driver of a table below), along the
provider's own writes, the edit buffer and changeAttributeValue: the value
it stands for, as osgeo.ogr reads the file back, or refused with an error
naming the field and the value's repr, never another value reported as
success. The same values as expression variables and attributes compare
and join as the values they stand for."""
import datetime
import decimal
import os

import numpy
import pytest
from osgeo import ogr

from python_values import CASES, FIELDS, PATHS, Text, assert_written, ident, write

from orvo._core import (OrvDataSourceURI, OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeature,
                        OrvFields, OrvField, OrvProviderRegistry, OrvVectorLayer)
from PyQt5.QtCore import QByteArray, QDate, QDateTime, QVariant



# Every provider that writes, with the OGR drivers written through the
# ogr provider; each keeps the fields of the table it holds.
TARGETS = {
    "GPKG": "ijrsdtb",
    "SQLite": "ijrsdtb",
    "ESRI Shapefile": "ijrsd",
    # SQLite's integers are of 64 bits: its INTEGER column takes 2**31, which osgeo.ogr reads as of 32.
    "spatialite": "jrsb",
    "memory": "ijrsdt",
}
# The providers that write no values, and why.
READ_ONLY = {"delimitedtext": "text files are read only", "gdal": "rasters", "virtual": "queries of other layers"}
PROVIDER = {"GPKG": "ogr", "SQLite": "ogr", "ESRI Shapefile": "ogr", "spatialite": "spatialite", "memory": "memory"}
MEMORY_TYPES = dict(i="integer", j="long", r="double", s="string", d="date", t="datetime")


def test_every_provider_that_writes_is_a_target_of_the_table():
    providers = set(OrvProviderRegistry.instance().providerList())
    # PostGIS, which needs its server, takes the same table in its own tests.
    assert providers == set(PROVIDER.values()) | set(READ_ONLY) | {"postgres"}


def make_target(folder, target):
    """A layer of the target with one field of each kind it holds; (layer, path or None)."""
    names = TARGETS[target]
    if target == "memory":
        uri = "None?" + "&".join("field=%s:%s" % (n, MEMORY_TYPES[n]) for n in names)
        return OrvVectorLayer(uri, "v", "memory"), None
    driver = "SQLite" if target == "spatialite" else target
    ext = {"GPKG": "gpkg", "SQLite": "sqlite", "ESRI Shapefile": "shp"}[driver]
    path = os.path.join(str(folder), "values." + ext)
    ds = ogr.GetDriverByName(driver).CreateDataSource(
        path, options=["SPATIALITE=YES"] if target == "spatialite" else [])
    # OGR's SQLite driver makes a table once it has a geometry column or a row.
    geom = ogr.wkbNone if driver == "GPKG" else ogr.wkbPoint
    layer = ds.CreateLayer("v", geom_type=geom)
    for name, kind in FIELDS:
        if name in names:
            layer.CreateField(ogr.FieldDefn(name, kind))
    ds = None
    if target == "spatialite":
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "v", "GEOMETRY")
        return OrvVectorLayer(uri.uri(), "v", "spatialite"), path
    return OrvVectorLayer(path if driver == "ESRI Shapefile" else path + "|layername=v", "v", "ogr"), path


def plain(value):
    """A value read through the provider, as osgeo.ogr gives it."""
    if isinstance(value, QDate):
        return value.toString("yyyy/MM/dd")
    if isinstance(value, QDateTime):
        return value.toString("yyyy/MM/dd hh:mm:ss")
    if isinstance(value, QByteArray):
        return bytes(value)
    return value


def read_back(layer, path):
    if path is None:
        names = [field.name() for field in layer.fields()]
        return [{k: plain(v) for k, v in zip(names, f.attributes()) if v is not None}
                for f in layer.dataProvider().getFeatures()]
    ds = ogr.Open(path)
    rows = []
    for f in ds.GetLayer(0):
        row = {}
        for name, kind in FIELDS:
            if f.GetFieldIndex(name) >= 0 and f.IsFieldSetAndNotNull(name):
                row[name] = bytes(f.GetFieldAsBinary(name)) if kind == ogr.OFTBinary else f.GetField(name)
        rows.append(row)
    return rows




def as_target_keeps(target, field, want):
    """What the target keeps of want: a shapefile's 64-bit integer of 19
    digits widens its dBase field, which OGR then reads as a real (as it does
    for osgeo.ogr's own SetField)."""
    if target == "ESRI Shapefile" and field == "j" and isinstance(want, int) and abs(want) >= 10 ** 18:
        return float(want)
    return want


# Each case on each target that holds its field.
TARGET_CASES = [(t, v, f, as_target_keeps(t, f, want)) for t in TARGETS for v, f, want in CASES if f in TARGETS[t]]


@pytest.mark.parametrize("how", PATHS)
@pytest.mark.parametrize("target, value, field, want", TARGET_CASES,
                         ids=["%s-%s-%s" % (t, ident(v), f) for t, v, f, _ in TARGET_CASES])
def test_a_value_is_written_as_what_it_stands_for_or_refused(tmp_path, target, how, value, field, want):
    layer, path = make_target(tmp_path, target)
    ok, errors = write(layer, how, field, value)
    assert_written(ok, errors, read_back(layer, path), how, value, field, want)


def test_a_refusal_names_the_field_and_the_values_repr(tmp_path):
    layer, path = make_target(tmp_path, "GPKG")
    ok, errors = write(layer, "provider", "j", 2 ** 63)
    assert not ok and "field j: 9223372036854775808 is not a 64-bit integer" in errors[-1]
    ok, errors = write(layer, "provider", "s", b"\x00ab'")
    assert not ok and "field s: b'\\x00ab\\'' is not text" in errors[-1]
    ok, errors = write(layer, "provider", "s", numpy.array([1, 2]))
    assert not ok and "field s: array([1, 2]) is not text" in errors[-1]
    ok, errors = write(layer, "provider", "d", datetime.time(3, 4, 5))
    assert not ok and "field d: datetime.time(3, 4, 5) is not a date" in errors[-1]


@pytest.mark.parametrize("value, expression, want", [
    (numpy.int64(5), "@v = 5", True),
    (numpy.uint8(200), "@v + 1", 201),
    (decimal.Decimal("2.5"), "@v = 2.5", True),
    (numpy.float32(0.5), "@v * 4", 2.0),
    (numpy.str_("abc"), "@v || 'x'", "abcx"),
    (Text("abc"), "to_string(@v)", "abc"),
    (datetime.date(2020, 1, 2), "year(@v)", 2020),
    (numpy.bool_(True), "if(@v, 'y', 'n')", "y"),
])
def test_expressions_see_the_value_a_variable_or_attribute_stands_for(value, expression, want):
    scope = OrvExpressionContextScope()
    scope.setVariable("v", value)
    context = OrvExpressionContext()
    context.appendScope(scope)
    e = OrvExpression(expression)
    assert e.evaluate(context) == want and not e.hasEvalError(), e.evalErrorString()
    # The same value as an attribute.
    fields = OrvFields()
    fields.append(OrvField("a", QVariant.String))
    f = OrvFeature(fields)
    f.setAttribute(0, value)
    context.setFeature(f)
    e = OrvExpression(expression.replace("@v", '"a"'))
    assert e.evaluate(context) == want, e.evalErrorString()


@pytest.mark.parametrize("value", ["9007199254740993", "9223372036854775807", "-9223372036854775808",
                                   decimal.Decimal("9007199254740993"), Text("9007199254740995")])
def test_integers_past_2_53_are_kept_as_osgeo_ogr_keeps_them(tmp_path, value):
    """osgeo.ogr's SetField of the same text into the same field keeps every
    digit, and so does every path of ours."""
    layer, path = make_target(tmp_path, "GPKG")
    ds = ogr.Open(path, update=1)
    oracle = ds.GetLayer(0)
    f = ogr.Feature(oracle.GetLayerDefn())
    f.SetField("j", str(value))
    oracle.CreateFeature(f)
    ds = None
    for how in PATHS:
        ok, errors = write(layer, how, "j", value)
        assert ok, errors
    assert [row["j"] for row in read_back(layer, path)] == [int(value)] * (1 + len(PATHS))
