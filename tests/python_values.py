"""The table of Python values by field kind that the tests of every
provider's writes share: what osgeo.ogr reads back of each value written
into a field of each kind, or REFUSED."""
import datetime
import decimal

import numpy
from osgeo import ogr

from orvo._core import OrvFeature


class Text(str):
    pass


FIELDS = [("i", ogr.OFTInteger), ("j", ogr.OFTInteger64), ("r", ogr.OFTReal), ("s", ogr.OFTString),
          ("d", ogr.OFTDate), ("t", ogr.OFTDateTime), ("b", ogr.OFTBinary)]
REFUSED = "refused"
NAN = float("nan")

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
    (memoryview(b"ab\x00"), dict(b=b"ab\x00", s=REFUSED, i=REFUSED)),
    (2 ** 63, dict(j=REFUSED, i=REFUSED, s="9223372036854775808")),
    (2 ** 64 - 1, dict(j=REFUSED)),
    (2 ** 31, dict(i=REFUSED, j=2 ** 31)),
    (datetime.date(2020, 1, 2), dict(d="2020/01/02", t="2020/01/02 00:00:00", i=REFUSED, r=REFUSED, b=REFUSED)),
    (datetime.datetime(2020, 1, 2, 3, 4, 5), dict(t="2020/01/02 03:04:05", d="2020/01/02", j=REFUSED)),
    # Integers past 2**53 keep every digit, from text and Decimal too (a fraction rounded to the nearest, halves away from 0).
    (2 ** 53 + 1, dict(j=2 ** 53 + 1, r=float(2 ** 53))),
    (numpy.int64(2 ** 53 + 1), dict(j=2 ** 53 + 1)),
    (numpy.uint64(2 ** 63 - 1), dict(j=2 ** 63 - 1)),
    ("9007199254740993", dict(j=9007199254740993, r=9007199254740992.0, s="9007199254740993")),
    (Text("-9007199254740993"), dict(j=-9007199254740993)),
    (numpy.str_("9223372036854775807"), dict(j=9223372036854775807)),
    ("-9223372036854775808", dict(j=-9223372036854775808)),
    (" 9007199254740993.5 ", dict(j=9007199254740994, i=REFUSED)),
    ("9.007199254740993e15", dict(j=9007199254740993)),
    ("12.5", dict(i=13, j=13)),
    ("9223372036854775808", dict(j=REFUSED)),
    ("1e400", dict(j=REFUSED)),
    (decimal.Decimal("9007199254740993"), dict(j=9007199254740993, r=9007199254740992.0)),
    (decimal.Decimal("9007199254740993.25"), dict(j=9007199254740993)),
    (decimal.Decimal("-9007199254740993.5"), dict(j=-9007199254740994)),
    (decimal.Decimal("9223372036854775807"), dict(j=9223372036854775807)),
    (decimal.Decimal("9223372036854775808"), dict(j=REFUSED)),
    (decimal.Decimal("-2.5"), dict(i=-3, j=-3, r=-2.5)),
    (9007199254740993.0, dict(j=9007199254740992)),
    # Values that stand for no value of these fields.
    (numpy.array([1, 2]), dict(s=REFUSED, i=REFUSED, r=REFUSED, b=REFUSED)),
    (numpy.datetime64("2020-01-02"), dict(s=REFUSED, d=REFUSED, t=REFUSED, i=REFUSED)),
    (numpy.timedelta64(1, "D"), dict(s=REFUSED, r=REFUSED, i=REFUSED)),
    (1j, dict(s=REFUSED, r=REFUSED)),
    (decimal.Decimal("sNaN"), dict(s=REFUSED, r=REFUSED)),
    (NAN, dict(i=REFUSED, j=REFUSED)),
    (numpy.float64("nan"), dict(i=REFUSED, j=REFUSED)),
    (decimal.Decimal("NaN"), dict(i=REFUSED, j=REFUSED)),
    (float("inf"), dict(i=REFUSED, j=REFUSED)),
    (decimal.Decimal("1e400"), dict(j=REFUSED)),
    (datetime.time(3, 4, 5), dict(d=REFUSED, t=REFUSED, i=REFUSED)),
    # numpy's arrays of no dimension and booleans stand for their one value.
    (numpy.array(2.5), dict(r=2.5, s="2.5")),
    (numpy.array(5), dict(i=5, j=5)),
    (numpy.bool_(True), dict(s="true")),
    (True, dict(s="true")),
]
CASES = [(v, f, want) for v, table in VALUES for f, want in table.items()]


def ident(value):
    """The test id of a value (a view's repr holds its address)."""
    return "memoryview(%r)" % bytes(value) if isinstance(value, memoryview) else repr(value)


def shown(value):
    """The repr a refusal names: a Decimal's is its number's (past 2**53 the
    whole number nearest to it, where 64 bits hold that), a view's its bytes'."""
    if isinstance(value, decimal.Decimal) and not value.is_snan():
        whole = value.to_integral_value(decimal.ROUND_HALF_UP) if value.is_finite() else None
        if whole is not None and 2 ** 53 <= abs(value) and -2 ** 63 <= whole < 2 ** 64:
            return repr(int(whole))
        return repr(float(value))
    return repr(bytes(value)) if isinstance(value, memoryview) else repr(value)


PATHS = ["provider", "edit buffer", "change"]


def write(layer, how, field, value):
    """(succeeded, the errors said) of writing value into field along how."""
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


def assert_written(ok, errors, rows, how, value, field, want):
    """That the write (ok, errors) left rows ({field: value} as osgeo.ogr reads them) as want says."""
    if want == REFUSED:
        assert not ok and rows == [], (errors, rows)
        if how == "provider":
            assert any("field %s: %s " % (field, shown(value)) in e for e in errors), errors
    else:
        assert ok, errors
        assert rows[-1].get(field) == want, rows
