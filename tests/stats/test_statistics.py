import math
import statistics

import numpy
import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime

from orvo._core import (OrvDateTimeStatisticalSummary as DS, OrvException, OrvHistogram, OrvStatisticalSummary as S,
                        OrvStringStatisticalSummary as SS)


def halves_quartiles(values):
    v = sorted(values)
    n = len(v)
    if n == 1:
        return v[0], v[0]
    return statistics.median(v[:n // 2]), statistics.median(v[(n + 1) // 2:])


@pytest.mark.parametrize("values", [
    [4.0, 1.0, 3.0, 2.0],
    [10, 2, 38, 23, 38, 23, 21],
    [-5.5, 0.0, 1e6, 3.25, 3.25, -5.5, 7, 7, 7],
    [42.0],
])
def test_numeric_summary_matches_python_statistics(values):
    s = S()
    s.calculate(values)
    assert s.count() == len(values)
    assert s.sum() == pytest.approx(math.fsum(values))
    assert s.mean() == pytest.approx(statistics.mean(values))
    assert s.median() == pytest.approx(statistics.median(values))
    assert s.stDev() == pytest.approx(statistics.pstdev(values))
    assert s.min() == min(values) and s.max() == max(values)
    assert s.range() == pytest.approx(max(values) - min(values))
    assert s.variety() == len(set(values))
    assert s.majority() == min(statistics.multimode(values))
    q1, q3 = halves_quartiles(values)
    assert (s.firstQuartile(), s.thirdQuartile()) == (pytest.approx(q1), pytest.approx(q3))
    assert s.interQuartileRange() == pytest.approx(q3 - q1)
    assert s.statistic(S.Mean) == s.mean() and s.statistic(S.Variety) == s.variety()
    if len(values) > 1:
        s2 = S(S.StDevSample)
        s2.calculate(values)
        assert s2.sampleStDev() == pytest.approx(statistics.stdev(values))


def test_values_one_by_one_and_missing_values():
    s = S()
    for v in (1, "2.5", None, "abc", 4):
        s.addVariant(v)
    s.addValue(2.5)
    s.finalize()
    assert (s.count(), s.countMissing()) == (4, 2)
    assert s.minority() == 1 and s.majority() == 2.5
    assert s.statistic(S.CountMissing) == 2


def test_empty_summary_gives_nan_ranges():
    s = S()
    s.calculate([])
    assert s.count() == 0 and s.sum() == 0
    assert math.isnan(s.range()) and math.isnan(s.interQuartileRange()) and math.isnan(s.mean())


def test_copies_and_selection_are_independent():
    s = S(stats=S.Mean)
    s.calculate([1, 2, 3])
    t = S(s)
    t.addValue(4)
    t.addValue(5)
    assert (s.count(), s.variety()) == (3, 3)
    s.setStatistics(S.Sum)
    assert int(s.statistics()) == 2 and s.count() == 3 and s.sum() == 6
    assert S.displayName(S.Mean) == "Mean"

    class Mine(S):
        def finalize(self):
            raise AssertionError("never called by the core")
    m = Mine()
    m.calculate([1.0, 3.0])
    assert m.mean() == 2.0 and isinstance(Mine(m), Mine)


@pytest.mark.parametrize("expr, value, kind", [
    (lambda: S.Count | S.Sum, 3, S.Statistics),
    (lambda: S.Count ^ S.Sum, 3, int),
    (lambda: S.Count & S.Sum, 0, int),
    (lambda: S.Count | 2, 3, int),
    (lambda: S.Statistics(), 0, S.Statistics),
    (lambda: ~S.Statistics(), -1, S.Statistics),
    (lambda: S.Statistics(S.CountMissing) & S.Sum, 2, S.Statistics),
    (lambda: S.Statistics(S.All) & S.StDevSample, 0, S.Statistics),
    (lambda: S.Mean ^ S.Statistics(S.Count), 5, S.Statistics),
    (lambda: S.Statistics(5), 5, S.Statistics),
    (lambda: SS.Min | SS.MaximumLength, 72, SS.Statistics),
    (lambda: DS.Range | DS.Statistics(DS.Min), 40, DS.Statistics),
])
def test_flag_operators(expr, value, kind):
    got = expr()
    assert type(got) is kind
    assert int(got) == value


def test_flag_members_values_and_conversions():
    assert int(S.All) == 65503 and int(SS.All) == 31 and int(DS.All) == 63
    assert int(S.CountMissing) == 32770 and int(SS.MinimumLength) == 32
    assert (S.Statistics(3) == 3) is False
    assert S.Statistics(1) == S.Count
    f = S.Statistics()
    g = f
    f |= S.Mean
    assert int(g) == 4
    f = f | S.Count
    assert int(g) == 4 and int(f) == 5
    with pytest.raises(TypeError):
        f &= None
    s = S()
    for bad in (5, SS.Min, None, SS.Statistics(1)):
        with pytest.raises(TypeError):
            s.setStatistics(bad)
    for bad in (4, None):
        with pytest.raises(TypeError):
            S(bad)
    with pytest.raises(TypeError):
        SS(stats=S.Count)
    assert int(S(S.Count | S.Max).statistics()) == 129


def test_string_summary():
    s = SS()
    assert int(s.statistics()) == 31
    s.calculateFromVariants(["pear", "apple", None, "fig", "apple", ""])
    assert (s.count(), s.countDistinct(), s.countMissing()) == (5, 4, 1)
    assert (s.min(), s.max(), s.minLength(), s.maxLength()) == ("", "pear", 0, 5)
    assert sorted(s.distinctValues()) == ["", "apple", "fig", "pear"]
    assert s.statistic(SS.Max) == "pear" and s.statistic(SS.CountDistinct) == 4
    copy = SS(s)
    copy.addString("zebra")
    assert s.count() == 5 and "zebra" not in s.distinctValues()
    s.reset()
    assert s.count() == 0 and s.distinctValues() == []
    assert SS(stats=SS.MinimumLength)
    assert SS.displayName(SS.Max) == "Maximum"


def test_date_time_summary():
    s = DS()
    early = QDateTime(QDate(2020, 1, 1), QTime(8, 0))
    late = QDateTime(QDate(2021, 6, 15), QTime(12, 30))
    s.calculate([late, None, QDate(2020, 5, 1), early, "2020-03-01T00:00:00", "nonsense", early])
    assert (s.count(), s.countDistinct(), s.countMissing()) == (5, 4, 2)
    assert s.min() == early and s.max() == late
    assert QDateTime(QDate(2020, 5, 1), QTime(0, 0)) in s.distinctValues()
    assert s.range().seconds() == early.secsTo(late) and s.range().isValid()
    assert s.statistic(DS.Range).seconds() == early.secsTo(late)
    assert not DS().range().isValid()
    assert int(s.statistics()) == 63


@pytest.mark.parametrize("values, bins", [
    ([1, 2, 2, 3, 3, 3, 4, 4, 5, 10], 3),
    ([0.5, 0.25, 0.75, 1.0, 0.0], 4),
    (list(numpy.random.default_rng(7).normal(size=500)), 17),
])
def test_histogram_matches_numpy(values, bins):
    h = OrvHistogram()
    assert h.setValues(values) is None
    counts, edges = numpy.histogram(values, bins=bins)
    assert h.binEdges(bins) == pytest.approx(list(edges))
    assert h.counts(bins) == list(counts)
    q1, q3 = halves_quartiles(values)
    width = 2 * (q3 - q1) * len(values) ** (-1 / 3)
    assert h.optimalBinWidth() == pytest.approx(width)
    assert h.optimalNumberBins() == math.ceil((max(values) - min(values)) / width)


def test_histogram_edges_copy_and_bad_input():
    h = OrvHistogram()
    assert h.binEdges(3) == [0, 0, 0, 0] and h.counts(3) == [0, 0, 0]
    assert h.counts(2) is not h.counts(2)
    h.setValues([1, 2, 3])
    c = OrvHistogram(h)
    c.setValues([100, 200])
    assert h.binEdges(2) == [1, 2, 3]
    assert h.binEdges(0) == [] and h.counts(-1) == []
    with pytest.raises(TypeError):
        h.setValues(None)
    with pytest.raises(TypeError):
        h.binEdges("3")


@pytest.mark.parametrize("bins", [2**31 - 1, 10**7 + 1])
def test_histogram_refuses_absurd_bin_counts(bins):
    # They allocated gigabytes before failing with an unknown error.
    h = OrvHistogram()
    h.setValues([1, 2, 3])
    for call in (h.binEdges, h.counts):
        with pytest.raises(OrvException, match="at most 10000000 bins"):
            call(bins)
    assert len(h.counts(1000)) == 1000


def test_optimal_number_of_bins_is_one_counts_accepts():
    h = OrvHistogram()
    h.setValues([0, 1, 2, 3, 4, 5, 6, 7, 1e300])  # a narrow optimal width over a huge range
    assert h.optimalNumberBins() == 10**7


def _memory_layer(values):
    from orvo._core import OrvFeature, OrvVectorLayer
    layer = OrvVectorLayer("None?field=v:double&field=name:string", "values", "memory")
    features = []
    for v in values:
        f = OrvFeature(layer.fields())
        f.setAttributes([v, "x"])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


@pytest.mark.parametrize("source, expected", [
    ("v", [1.0, 2.5, 4.0, 4.0, 10.0]),
    ("v * 2 + 1", [3.0, 6.0, 9.0, 9.0, 21.0]),
])
def test_histogram_of_a_layer_field_or_expression_matches_numpy(source, expected):
    # A null value is left out.
    layer = _memory_layer([4.0, None, 1.0, 10.0, 2.5, 4.0])
    h = OrvHistogram()
    assert h.setValues(layer, source) is True
    counts, edges = numpy.histogram(expected, bins=4)
    assert h.binEdges(4) == pytest.approx(list(edges)) and h.counts(4) == list(counts)


def test_histogram_of_a_layer_that_gives_no_values_keeps_its_own():
    layer = _memory_layer([1.0, 2.0])
    h = OrvHistogram()
    h.setValues([5, 6, 7])
    assert h.setValues(None, "v") is False
    assert h.setValues(layer, "no_such_field +") is False
    assert h.binEdges(2) == [5, 6, 7]
