"""Python values of every kind (numpy numbers, Decimal, str subclasses,
bytes, integers past 64 bits, dates) written into a GeoPackage through the
provider, the edit buffer and changeAttributeValue: the value it stands for,
as osgeo.ogr reads the file back, or refused with an error naming the field
and the value's repr, never another value reported as success. The same
values as expression variables and attributes compare and join as the
values they stand for."""
import datetime
import decimal
import os

import numpy
import pytest
from osgeo import ogr

from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeature, OrvFields,
                        OrvField, OrvVectorLayer)
from PyQt5.QtCore import QVariant


class Text(str):
    pass


FIELDS = [("i", ogr.OFTInteger), ("j", ogr.OFTInteger64), ("r", ogr.OFTReal), ("s", ogr.OFTString),
          ("d", ogr.OFTDate), ("t", ogr.OFTDateTime), ("b", ogr.OFTBinary)]
REFUSED = "refused"

# value: {field: what osgeo.ogr reads back, or REFUSED}
VALUES = [
    (numpy.int64(5), dict(i=5, j=5, r=5.0, s="5", d=REFUSED, t=REFUSED, b=REFUSED)),
    (numpy.int32(-7), dict(i=-7, j=-7, r=-7.0, s="-7")),
    (numpy.float64(4.0), dict(i=4, j=4, r=4.0, d=REFUSED, b=REFUSED)),
    (numpy.float64(2.5), dict(r=2.5, s="2.5", d=REFUSED)),
    (numpy.float32(2.5), dict(r=2.5)),
    (decimal.Decimal("2.5"), dict(r=2.5, s="2.5", t=REFUSED)),
    (numpy.str_("abc"), dict(s="abc", i=REFUSED, r=REFUSED, d=REFUSED, b=REFUSED)),
    (Text("Ünal"), dict(s="Ünal", j=REFUSED)),
    (b"a\x00b", dict(b=b"a\x00b", s=REFUSED, i=REFUSED, r=REFUSED, d=REFUSED)),
    (2 ** 63, dict(j=REFUSED, i=REFUSED, s="9223372036854775808")),
    (2 ** 64 - 1, dict(j=REFUSED)),
    (2 ** 31, dict(i=REFUSED, j=2 ** 31)),
    (datetime.date(2020, 1, 2), dict(d="2020/01/02", t="2020/01/02 00:00:00", i=REFUSED, r=REFUSED, b=REFUSED)),
    (datetime.datetime(2020, 1, 2, 3, 4, 5), dict(t="2020/01/02 03:04:05", d="2020/01/02", j=REFUSED)),
]
CASES = [(v, f, want) for v, table in VALUES for f, want in table.items()]
PATHS = ["provider", "edit buffer", "change"]


@pytest.fixture
def table(tmp_path):
    path = str(tmp_path / "values.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("v", geom_type=ogr.wkbNone)
    for name, kind in FIELDS:
        layer.CreateField(ogr.FieldDefn(name, kind))
    ds = None
    return path


def read_back(path):
    ds = ogr.Open(path)
    rows = []
    for f in ds.GetLayer(0):
        row = {}
        for name, kind in FIELDS:
            if f.IsFieldSetAndNotNull(name):
                row[name] = bytes(f.GetFieldAsBinary(name)) if kind == ogr.OFTBinary else f.GetField(name)
        rows.append(row)
    return rows


def write(path, how, field, value):
    """(succeeded, the errors said) of writing value into field along how."""
    layer = OrvVectorLayer(path + "|layername=v", "v", "ogr")
    assert layer.isValid()
    index = layer.fields().indexFromName(field)
    if how == "provider":
        f = OrvFeature(layer.fields())
        f.setAttribute(index, value)
        ok = layer.dataProvider().addFeatures([f])[0]
        return ok, layer.dataProvider().errors()
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    if how == "edit buffer":
        f.setAttribute(index, value)
        added = layer.addFeature(f)
    else:
        added = layer.addFeature(f) and layer.changeAttributeValue(f.id(), index, value)
    ok = added and layer.commitChanges()
    errors = layer.commitErrors() + [added and "" or "refused by the edit buffer"]
    layer.rollBack()
    return ok, errors


@pytest.mark.parametrize("how", PATHS)
@pytest.mark.parametrize("value, field, want", CASES, ids=["%r-%s" % (v, f) for v, f, _ in CASES])
def test_a_value_is_written_as_what_it_stands_for_or_refused(table, how, value, field, want):
    ok, errors = write(table, how, field, value)
    rows = read_back(table)
    if want == REFUSED:
        assert not ok and rows == []
        if how == "provider":
            # The repr of what it stands for: a Decimal's is its number's.
            shown = repr(float(value)) if isinstance(value, decimal.Decimal) else repr(value)
            assert any("field %s: %s " % (field, shown) in e for e in errors), errors
    else:
        assert ok, errors
        got = rows[-1].get(field)
        assert got == want, rows


def test_a_refusal_names_the_field_and_the_values_repr(table):
    ok, errors = write(table, "provider", "j", 2 ** 63)
    assert not ok and "field j: 9223372036854775808 is not a 64-bit integer" in errors[-1]
    ok, errors = write(table, "provider", "s", b"\x00ab'")
    assert not ok and "field s: b'\\x00ab\\''" in errors[-1]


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
