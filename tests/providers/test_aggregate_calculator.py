"""The aggregate calculator against Python's statistics module and numpy on
the same values: over fields and expressions, with filters, nulls, empty
layers, edits not yet committed, and bad input."""
import math
import statistics

import numpy as np
import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime

from orvo._core import (OrvAggregateCalculator, OrvExpressionContext, OrvExpressionContextScope, OrvFeature,
                        OrvGeometry, OrvVectorLayer)

Agg = OrvAggregateCalculator

URI = "Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer&field=ratio:double&field=day:date"
RNG = np.random.default_rng(7)
NAMES = ["ann", "bob", "cy", "", "dörte", "𝔘nicode", "bob", "eve", "ann", "bob"]


def make_rows(n=200):
    rows = []
    for i in range(n):
        name = NAMES[i % len(NAMES)] if i % 13 else None
        pop = int(RNG.integers(-50, 500)) if i % 7 else None
        ratio = float(RNG.normal(3.5, 2.0)) if i % 11 else None
        day = QDate(2020, 1, 1).addDays(int(RNG.integers(0, 900))) if i % 5 else None
        rows.append([name, pop, ratio, day])
    return rows


ROWS = make_rows()


def make_layer(rows=ROWS):
    layer = OrvVectorLayer(URI, "agg", "memory")
    feats = []
    for i, attrs in enumerate(rows):
        f = OrvFeature(layer.fields())
        f.setAttributes(list(attrs))
        f.setGeometry(OrvGeometry.fromWkt("POINT(%d %d)" % (i, i % 10)))
        feats.append(f)
    if feats:
        assert layer.dataProvider().addFeatures(feats)[0]
    return layer


@pytest.fixture(scope="module")
def layer():
    return make_layer()


def halves(values):
    """Quartiles as the medians of the lower and upper halves."""
    s = sorted(values)
    n = len(s)
    if n == 1:
        return s[0], s[0]
    return statistics.median(s[:n // 2]), statistics.median(s[(n + 1) // 2:])


def smallest_of_ties(values, pick):
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1
    best = pick(counts.values())
    return min(v for v, c in counts.items() if c == best)


def oracle(agg, values, delimiter=""):
    present = [v for v in values if v is not None]
    table = {
        Agg.Count: lambda: len(present),
        Agg.CountDistinct: lambda: len(set(present)),
        Agg.CountMissing: lambda: len(values) - len(present),
        Agg.Min: lambda: min(present),
        Agg.Max: lambda: max(present),
        Agg.Sum: lambda: math.fsum(present),
        Agg.Mean: lambda: statistics.fmean(present),
        Agg.Median: lambda: statistics.median(present),
        Agg.StDev: lambda: float(np.std(np.array(present, dtype=float))),
        Agg.StDevSample: lambda: statistics.stdev(present),
        Agg.Range: lambda: max(present) - min(present),
        Agg.Minority: lambda: smallest_of_ties(present, min),
        Agg.Majority: lambda: smallest_of_ties(present, max),
        Agg.FirstQuartile: lambda: halves(present)[0],
        Agg.ThirdQuartile: lambda: halves(present)[1],
        Agg.InterQuartileRange: lambda: halves(present)[1] - halves(present)[0],
        Agg.StringMinimumLength: lambda: min(len(v) for v in present),
        Agg.StringMaximumLength: lambda: max(len(v) for v in present),
        Agg.StringConcatenate: lambda: delimiter.join(str(v) for v in present),
    }
    return table[agg]()


NUMERIC = [Agg.Count, Agg.CountDistinct, Agg.CountMissing, Agg.Min, Agg.Max, Agg.Sum, Agg.Mean, Agg.Median,
           Agg.StDev, Agg.StDevSample, Agg.Range, Agg.Minority, Agg.Majority, Agg.FirstQuartile,
           Agg.ThirdQuartile, Agg.InterQuartileRange]
TEXT = [Agg.Count, Agg.CountDistinct, Agg.CountMissing, Agg.Min, Agg.Max, Agg.Minority, Agg.Majority,
        Agg.StringMinimumLength, Agg.StringMaximumLength, Agg.StringConcatenate]


def column(i, rows=ROWS):
    return [r[i] for r in rows]


@pytest.mark.parametrize("agg", NUMERIC)
@pytest.mark.parametrize("field, index", [("pop", 1), ("ratio", 2)])
def test_numeric_aggregates_match_statistics(layer, agg, field, index):
    value, ok = layer.aggregate(agg, field)
    assert ok
    assert value == pytest.approx(oracle(agg, column(index)), rel=1e-12, abs=1e-12)


@pytest.mark.parametrize("agg", TEXT)
def test_text_aggregates_match_python(layer, agg):
    params = Agg.AggregateParameters()
    params.delimiter = " | "
    value, ok = layer.aggregate(agg, "name", parameters=params)
    assert ok
    assert value == oracle(agg, column(0), " | ")


@pytest.mark.parametrize("agg", [Agg.Sum, Agg.Mean, Agg.Median, Agg.StDev, Agg.FirstQuartile])
def test_numeric_only_aggregates_refuse_strings(layer, agg):
    value, ok = layer.aggregate(agg, "name")
    assert (value, ok) == (None, False)


def test_expression_filter_and_context(layer):
    calc = OrvAggregateCalculator(layer)
    calc.setFilter('"pop" > 100 AND "ratio" IS NOT NULL')
    values = [p * r + 1 for _, p, r, _ in ROWS if p is not None and p > 100 and r is not None]
    got, ok = calc.calculate(Agg.Mean, '"pop" * "ratio" + @offset', context=make_context(1))
    assert ok and got == pytest.approx(statistics.fmean(values), rel=1e-12)
    got, ok = calc.calculate(Agg.Count, "$x")
    assert (got, ok) == (len(values), True)
    # Group-less expressions over geometry.
    calc.setFilter("")
    got, ok = calc.calculate(Agg.Sum, "$x")
    assert (got, ok) == (sum(range(len(ROWS))), True)


def make_context(offset):
    ctx = OrvExpressionContext()
    scope = OrvExpressionContextScope("s")
    scope.setVariable("offset", offset)
    ctx.appendScope(scope)
    return ctx


def test_dates(layer):
    days = [d for d in column(3) if d is not None]
    lo, hi = min(days, key=lambda d: d.toJulianDay()), max(days, key=lambda d: d.toJulianDay())
    assert layer.aggregate(Agg.Min, "day") == (lo, True)
    assert layer.aggregate(Agg.Max, "day") == (hi, True)
    rng, ok = layer.aggregate(Agg.Range, "day")
    assert ok and rng.days() == pytest.approx(lo.daysTo(hi))
    assert layer.aggregate(Agg.CountDistinct, "day") == (len({d.toJulianDay() for d in days}), True)
    assert layer.aggregate(Agg.Mean, "day") == (None, False)


@pytest.mark.parametrize("what, filter_", [
    ("nosuchfield", ""),
    ('"pop" +', ""),
    ("pop", '"pop" >'),
    ("pop", '"nosuch" > 1'),
    ("", ""),
])
def test_bad_input_fails_without_error(layer, what, filter_):
    params = Agg.AggregateParameters()
    params.filter = filter_
    value, ok = layer.aggregate(Agg.Sum, what, parameters=params)
    assert ok is False and value is None


def test_empty_layer_and_no_layer():
    empty = make_layer([])
    assert empty.aggregate(Agg.Count, "pop") == (0, True)
    assert empty.aggregate(Agg.CountDistinct, "name") == (0, True)
    assert empty.aggregate(Agg.StringConcatenate, "name") == ("", True)
    assert empty.aggregate(Agg.Sum, "pop") == (0, True)
    assert empty.aggregate(Agg.Mean, "pop") == (None, True)
    assert empty.aggregate(Agg.Mean, "name") == (None, False)
    assert OrvAggregateCalculator(None).calculate(Agg.Count, "pop") == (None, False)


def test_uncommitted_edits_are_counted():
    layer = make_layer(ROWS[:20])
    pops = column(1, ROWS[:20])
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setAttributes(["new", 100000, 1.0, None])
    assert layer.addFeature(f)
    first = min((f for f in layer.getFeatures() if f.id() >= 0), key=lambda f: f.id())
    assert first.attributes()[1] == pops[0]
    assert layer.changeAttributeValue(first.id(), 1, None)
    expected = [None] + pops[1:] + [100000]
    assert layer.aggregate(Agg.Max, "pop") == (100000.0, True)
    assert layer.aggregate(Agg.CountMissing, "pop") == (expected.count(None), True)
    layer.rollBack()
    assert layer.aggregate(Agg.Max, "pop") == (max(p for p in pops if p is not None), True)


def test_names_and_records():
    assert Agg.stringToAggregate("q3") == (Agg.ThirdQuartile, True)
    assert Agg.stringToAggregate(" Count_Distinct ") == (Agg.CountDistinct, True)
    assert Agg.stringToAggregate("nonsense")[1] is False
    p = Agg.AggregateParameters()
    assert (p.filter, p.delimiter) == ("", "")
    p.delimiter = ";"
    assert Agg.AggregateParameters(p).delimiter == ";"
    calc = OrvAggregateCalculator(None)
    calc.setFilter("a > 1")
    calc.setDelimiter(",")
    copy = OrvAggregateCalculator(calc)
    assert (copy.filter(), copy.delimiter(), copy.layer()) == ("a > 1", ",", None)
    calc.setParameters(p)
    assert (calc.filter(), calc.delimiter()) == ("", ";")
    with pytest.raises(TypeError):
        calc.calculate(OrvGeometry, "x")
