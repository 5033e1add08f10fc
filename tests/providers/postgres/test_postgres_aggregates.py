"""Aggregates that the postgres provider computes in SQL give what Python
computes from the same rows read with psycopg2, with awkward identifiers, a
subset string, nulls and text; the rest fall back to reading the values."""
import math
import random
import statistics

import pytest

from orvo._core import OrvAggregateCalculator as Agg, OrvTransaction, OrvVectorLayer

TEXTS = ["n1", "é ñ 漢字", "it's \"quoted\"", "'; DROP TABLE canary; --", "", "𝔘", "B", "a"]
COLUMNS = [("name", "text"), ('we"ird col', "int4"), ("big", "int8"), ("ratio", "float8"),
           ("money", "numeric(12,3)"), ("single", "float4"), ("code", "char(30)"), ("label", "varchar(30)")]


def q(name):
    return '"%s"' % name.replace('"', '""')


@pytest.fixture
def table(schema):
    cols = ", ".join("%s %s" % (q(n), t) for n, t in COLUMNS)
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, %s)" % (schema.name, cols))
    schema.as_owner("CREATE TABLE %s.canary (a int)" % schema.name)
    rng = random.Random(5)
    rows = []
    for i in range(200):
        rows.append((
            TEXTS[i % len(TEXTS)] if i % 7 else None,
            rng.randint(-1000, 100000) if i % 5 else None,
            rng.randint(-2 ** 40, 2 ** 40) if i % 4 else None,
            rng.uniform(-1, 1) if i % 3 else None,
            round(rng.uniform(-500, 500), 3) if i % 6 else None,
            rng.uniform(-1, 1) if i % 2 else None,
            TEXTS[i % 3] if i % 9 else None,
            TEXTS[(i * 5) % len(TEXTS)] if i % 8 else None,
        ))
    marks = ", ".join(["%s"] * len(COLUMNS))
    for r in rows:
        schema.sql("INSERT INTO %s.t (%s) VALUES (%s)" % (schema.name, ", ".join(q(n) for n, _ in COLUMNS), marks), r)
    return schema


def oracle(schema, column, where=""):
    """The column's values as psycopg2 reads them."""
    rows = schema.sql("SELECT %s FROM %s.t %s" % (q(column), schema.name, where))
    return [r[0] for r in rows]


def expected(agg, values, kind):
    present = [v for v in values if v is not None]
    if agg == Agg.Count:
        return len(present)
    if agg == Agg.CountMissing:
        return len(values) - len(present)
    if kind == "text":
        return {Agg.CountDistinct: lambda: len(set(present)),
                Agg.StringMinimumLength: lambda: min(len(s) for s in present),
                Agg.StringMaximumLength: lambda: max(len(s) for s in present)}[agg]()
    numbers = [float(v) for v in present]
    return {Agg.CountDistinct: lambda: len(set(numbers)),
            Agg.Min: lambda: min(numbers),
            Agg.Max: lambda: max(numbers),
            Agg.Range: lambda: max(numbers) - min(numbers),
            Agg.Sum: lambda: float(sum(present)),
            Agg.Mean: lambda: statistics.fmean(present)}[agg]()


COUNTS = [Agg.Count, Agg.CountDistinct, Agg.CountMissing]
PUSHED = {
    "name": ("text", COUNTS + [Agg.StringMinimumLength, Agg.StringMaximumLength]),
    "label": ("text", COUNTS + [Agg.StringMinimumLength, Agg.StringMaximumLength]),
    'we"ird col': ("number", COUNTS + [Agg.Min, Agg.Max, Agg.Range, Agg.Sum, Agg.Mean]),
    "big": ("number", COUNTS + [Agg.Min, Agg.Max, Agg.Range, Agg.Sum, Agg.Mean]),
    "ratio": ("number", COUNTS + [Agg.Min, Agg.Max, Agg.Range]),
    "money": ("number", COUNTS + [Agg.Min, Agg.Max, Agg.Range]),
    # Read as text that the server rounds differently, or padded: only counted there.
    "single": ("number", [Agg.Count, Agg.CountMissing]),
    "code": ("text", [Agg.Count, Agg.CountMissing]),
}


def same(got, want):
    if isinstance(want, float):
        return got == pytest.approx(want, rel=1e-12, abs=1e-12)
    return got == want


@pytest.mark.parametrize("field", list(PUSHED))
def test_sql_answers_equal_python_and_read_values(table, field):
    layer = OrvVectorLayer(table.uri("t", geom=None), "t", "postgres")
    assert layer.isValid()
    provider = layer.dataProvider()
    index = layer.fields().indexFromName(field)
    kind, pushed = PUSHED[field]
    values = oracle(table, field)
    for agg in range(19):
        sql_value, sql_ok = provider.aggregate(agg, index, Agg.AggregateParameters(), None)
        assert sql_ok == (agg in pushed), agg
        got = layer.aggregate(agg, field)
        # A quoted name is an expression: its values are read one by one.
        read = layer.aggregate(agg, q(field))
        assert got[1] == read[1], agg
        assert same(got[0], read[0]) if isinstance(read[0], float) else got == read, agg
        if sql_ok:
            assert same(sql_value, expected(agg, values, kind)), (agg, sql_value)
            assert same(sql_value, read[0]), agg


def test_subset_filter_and_hostile_subset(table):
    s = table
    layer = OrvVectorLayer(s.uri("t", geom=None, sql='"ratio" > 0'), "t", "postgres")
    assert layer.isValid()
    provider = layer.dataProvider()
    index = layer.fields().indexFromName('we"ird col')
    value, ok = provider.aggregate(Agg.Sum, index, Agg.AggregateParameters(), None)
    assert ok and value == float(sum(v for v in oracle(s, 'we"ird col', 'WHERE "ratio" > 0') if v is not None))
    # A filter expression is not SQL: the values are read.
    params = Agg.AggregateParameters()
    params.filter = '"name" = \'n1\''
    assert provider.aggregate(Agg.Count, index, params, None)[1] is False
    want = sum(1 for n, v in s.sql('SELECT name, %s FROM %s.t WHERE "ratio" > 0' % (q('we"ird col'), s.name))
               if n == "n1" and v is not None)
    assert layer.aggregate(Agg.Count, 'we"ird col', parameters=params) == (want, True)
    # A subset that would be a second statement is refused before it runs.
    assert not layer.setSubsetString("1=1; DROP TABLE %s.canary; --" % s.name)
    assert provider.aggregate(Agg.Count, index, Agg.AggregateParameters(), None)[0] == \
        sum(1 for v in oracle(s, 'we"ird col', 'WHERE "ratio" > 0') if v is not None)
    assert s.sql("SELECT count(*) FROM %s.canary" % s.name) == [(0,)]


def test_empty_table_and_transaction_rows(table):
    s = table
    layer = OrvVectorLayer(s.uri("t", geom=None, sql="false"), "t", "postgres")
    provider = layer.dataProvider()
    index = layer.fields().indexFromName("big")
    assert provider.aggregate(Agg.Sum, index, Agg.AggregateParameters(), None) == (0.0, True)
    assert provider.aggregate(Agg.Mean, index, Agg.AggregateParameters(), None) == (None, True)
    assert provider.aggregate(Agg.Min, index, Agg.AggregateParameters(), None) == (None, True)
    assert provider.aggregate(Agg.Count, index, Agg.AggregateParameters(), None) == (0, True)

    # Inside a transaction the aggregate counts its uncommitted rows.
    whole = OrvVectorLayer(s.uri("t", geom=None), "w", "postgres")
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.addLayer(whole) and t.begin()[0]
    before = len(oracle(s, "big"))
    assert t.executeSql("INSERT INTO %s.t (big) VALUES (NULL)" % s.name)[0]
    missing = whole.dataProvider().aggregate(Agg.CountMissing, whole.fields().indexFromName("big"),
                                             Agg.AggregateParameters(), None)
    assert missing == (sum(1 for v in oracle(s, "big") if v is None) + 1, True)
    assert t.rollback()[0]
    assert len(oracle(s, "big")) == before
    assert not math.isnan(provider.aggregate(Agg.Count, index, Agg.AggregateParameters(), None)[0])
