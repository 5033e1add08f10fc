"""The table of Python values by field kind written into PostGIS through
the provider's own writes, the edit buffer and changeAttributeValue, read
back with psycopg2: the value it stands for, or refused with an error
naming the field and the value's repr."""
import datetime

import pytest

from python_values import CASES, PATHS, assert_written, ident, write

from orvo._core import OrvVectorLayer

COLUMNS = dict(i="int4", j="int8", r="float8", s="text", d="date", t="timestamp", b="bytea")


def plain(value):
    """A column's value as osgeo.ogr gives the field's."""
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y/%m/%d %H:%M:%S")
    if isinstance(value, datetime.date):
        return value.strftime("%Y/%m/%d")
    if isinstance(value, memoryview):
        return bytes(value)
    return value


@pytest.mark.parametrize("how", PATHS)
@pytest.mark.parametrize("value, field, want", CASES, ids=["%s-%s" % (ident(v), f) for v, f, _ in CASES])
def test_a_value_is_written_as_what_it_stands_for_or_refused(schema, how, value, field, want):
    schema.as_owner("CREATE TABLE %s.v (id serial PRIMARY KEY, %s)"
                    % (schema.name, ", ".join("%s %s" % c for c in COLUMNS.items())))
    layer = OrvVectorLayer(schema.uri("v", geom=None, key="id"), "v", "postgres")
    ok, errors = write(layer, how, field, value)
    rows = [{c: plain(v) for c, v in zip(COLUMNS, row) if v is not None}
            for row in schema.sql("SELECT %s FROM %s.v" % (", ".join(COLUMNS), schema.name))]
    assert_written(ok, errors, rows, how, value, field, want)
