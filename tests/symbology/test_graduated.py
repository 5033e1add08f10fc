"""Graduated renderer: class breaks of every method against numpy and hand
computation, classes drawn in their colours, label formats, ranges and
hostile input."""
import random

import numpy as np
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvFeatureRendererV2, OrvGraduatedSymbolRendererV2, OrvRendererRangeV2,
                        OrvRendererRangeV2LabelFormat, OrvVectorGradientColorRampV2)

from renderer_helpers import colour_at, marker, point_layer, render

G = OrvGraduatedSymbolRendererV2


def value_layer(values):
    return point_layer([(i % 100, i // 100, "x", v) for i, v in enumerate(values)])


def breaks_of(values, mode, classes):
    layer = value_layer(values)
    r = G.createRenderer(layer, "v", classes, mode, marker("#ff0000"), None)
    return [(rg.lowerValue(), rg.upperValue()) for rg in r.ranges()]


def jenks_reference(values, k):
    """The Fisher-Jenks dynamic programme, by hand."""
    values = sorted(values)
    n = len(values)
    cost = [[float("inf")] * (k + 1) for _ in range(n + 1)]
    first = [[0] * (k + 1) for _ in range(n + 1)]
    cost[0][0] = 0.0
    prefix = np.concatenate([[0], np.cumsum(values)])
    prefix2 = np.concatenate([[0], np.cumsum(np.square(values))])

    def ssd(i, j):  # values[i:j]
        w = j - i
        s = prefix[j] - prefix[i]
        return prefix2[j] - prefix2[i] - s * s / w
    for j in range(1, k + 1):
        for end in range(1, n + 1):
            for start in range(j - 1, end):
                c = cost[start][j - 1] + ssd(start, end)
                if c < cost[end][j] - 1e-12:
                    cost[end][j], first[end][j] = c, start
    uppers, end = [], n
    for j in range(k, 0, -1):
        uppers.append(values[end - 1])
        end = first[end][j]
    return sorted(uppers)


def test_equal_interval_and_quantile_against_numpy():
    rng = random.Random(7)
    values = [rng.uniform(10, 90) for _ in range(200)]
    got = breaks_of(values, G.EqualInterval, 4)
    lo, hi = min(values), max(values)
    expected = np.linspace(lo, hi, 5)
    assert [u for _, u in got] == pytest.approx(list(expected[1:]))
    assert got[0][0] == pytest.approx(lo)
    got = breaks_of(values, G.Quantile, 5)
    assert [u for _, u in got] == pytest.approx(list(np.quantile(values, [0.2, 0.4, 0.6, 0.8, 1.0])))


def test_jenks_finds_the_natural_groups():
    rng = random.Random(3)
    groups = [(1, 5), (20, 26), (50, 53), (90, 99)]
    values = [rng.uniform(a, b) for a, b in groups for _ in range(15)]
    got = breaks_of(values, G.Jenks, 4)
    uppers = [u for _, u in got]
    assert uppers == pytest.approx(jenks_reference(values, 4))
    for (a, b), upper in zip(groups, uppers):
        assert a <= upper <= b
    more = [rng.gauss(0, 1) for _ in range(80)]
    assert [u for _, u in breaks_of(more, G.Jenks, 5)] == pytest.approx(jenks_reference(more, 5))


def test_pretty_and_standard_deviation_by_hand():
    values = [0, 13, 27, 41, 58, 72, 86, 100]
    assert [u for _, u in breaks_of(values, G.Pretty, 5)] == pytest.approx([20, 40, 60, 80, 100])
    assert [u for _, u in breaks_of([0.3, 7.9], G.Pretty, 4)] == pytest.approx([2, 4, 6, 7.9])
    values = [2, 4, 4, 4, 5, 5, 7, 9]  # mean 5, population standard deviation 2
    got = breaks_of(values, G.StdDev, 4)
    uppers = [u for _, u in got]
    # Pretty breaks of (-1.5, 2) deviations: -1, 0, 1, 2, that is 3, 5, 7, 9.
    assert uppers == pytest.approx([3, 5, 7, 9])
    assert "Std Dev" in G.createRenderer(value_layer(values), "v", 4, G.StdDev, marker("red"), None).ranges()[1].label()


def test_classes_drawn_in_ramp_colours():
    layer = point_layer([(20, 50, "a", 1.0), (50, 50, "b", 5.0), (80, 50, "c", 9.0)])
    ramp = OrvVectorGradientColorRampV2.create({"color1": "255,0,0,255", "color2": "0,0,255,255"})
    r = G.createRenderer(layer, "v", 2, G.EqualInterval, marker("#000000"), ramp)
    assert [(rg.lowerValue(), rg.upperValue()) for rg in r.ranges()] == [(1, 5), (5, 9)]
    layer.setRendererV2(r)
    img, errors = render([layer])
    assert errors == []
    # 5 is the upper end of the first class: drawn red like 1.
    assert [colour_at(img, x, 50) for x in (20, 50, 80)] == ["#ff0000", "#ff0000", "#0000ff"]


def test_graduated_on_text_and_nulls_draws_only_numbers():
    layer = point_layer([(20, 50, "a", 1.0), (50, 50, "b", None), (80, 50, "12", 3.0)])
    r = G("cls", [OrvRendererRangeV2(0, 100, marker("#00ff00"), "all")])
    layer.setRendererV2(r)
    img, errors = render([layer])
    assert errors == []
    assert [colour_at(img, x, 50) for x in (20, 50, 80)] == ["#ffffff", "#ffffff", "#00ff00"]
    assert G.createRenderer(layer, "cls", 3, G.Jenks, marker("red"), None).ranges()[0].lowerValue() == 12


def test_range_editing_checks_indexes_and_copies():
    r = G("v", [OrvRendererRangeV2(0, 10, marker("red"), "a"), OrvRendererRangeV2(10, 20, marker("blue"), "b")])
    assert r.capabilities() == 11 and r.legendClassificationAttribute() == "v"
    for bad in (-1, 2):
        assert not r.updateRangeLabel(bad, "x") and not r.updateRangeUpperValue(bad, 1)
        assert not r.updateRangeLowerValue(bad, 1) and not r.updateRangeRenderState(bad, False)
        assert not r.updateRangeSymbol(bad, marker("red"))
        assert not r.deleteClass(bad)
        r.moveClass(bad, 0)
    copy = r.ranges()[0]
    copy.setLabel("changed")
    assert r.ranges()[0].label() == "a"
    assert not r.rangesOverlap() and not r.rangesHaveGaps()
    r.updateRangeLowerValue(1, 12)
    assert r.rangesHaveGaps()
    r.updateRangeLowerValue(1, 8)
    assert r.rangesOverlap()
    r.setMode(G.Quantile)
    assert r.mode() == G.Quantile and len(r.ranges()) == 2
    assert r.symbolForValue(5).color().name() == "#ff0000" and r.symbolForValue(50) is None
    assert r.legendKeyForValue(15) == "1"


def test_classes_are_added_under_the_three_names():
    r = G("v", [])
    r.addClass(marker("red"))
    r.addClassLowerUpper(20, 30)
    given = OrvRendererRangeV2(30, 40, marker("blue"), "given")
    r.addClassRange(given)
    assert [(x.lowerValue(), x.upperValue()) for x in r.ranges()[1:]] == [(20, 30), (30, 40)]
    given.setLabel("changed")
    assert r.ranges()[2].label() == "given" and given.label() == "changed"
    with pytest.raises(TypeError):
        r.addClass(1, 2)


def test_label_format():
    f = OrvRendererRangeV2LabelFormat("%1 to %2")
    assert (f.precision(), f.trimTrailingZeroes()) == (4, False)
    assert f.labelForLowerUpper(1, 2.5) == "1.0000 to 2.5000"
    f.setTrimTrailingZeroes(True)
    assert f.labelForLowerUpper(1, 2.5) == "1 to 2.5"
    f.setPrecision(-2)
    assert f.formatNumber(12345) == "12300"
    copy = OrvRendererRangeV2LabelFormat(f)
    assert copy == f and not (copy != f)
    copy.setFormat("x")
    assert copy != f and f.format() == "%1 to %2"
    assert (f == 3) is False and (f != None) is True
    # The limits are the process's: written through any label format, every one sees them.
    old = f.MinPrecision
    try:
        f.MinPrecision = -1
        g = OrvRendererRangeV2LabelFormat("%1", precision=-5)
        assert g.precision() == -1 and g.MinPrecision == -1
        with pytest.raises(TypeError):
            f.MinPrecision = "x"
        assert OrvRendererRangeV2LabelFormat.MinPrecision == -1
    finally:
        f.MinPrecision = old


@pytest.mark.parametrize("name", ["MinPrecision", "MaxPrecision"])
@pytest.mark.parametrize("value, error", [(-2 ** 31, ValueError), (2 ** 31 - 1, ValueError), (-21, ValueError),
                                          (21, ValueError), (2 ** 80, OverflowError), (1.5, TypeError)])
def test_precision_bounds_outside_a_sane_range_are_refused(name, value, error):
    f = OrvRendererRangeV2LabelFormat("%1")
    old = getattr(f, name)
    with pytest.raises(error):
        setattr(f, name, value)
    assert getattr(OrvRendererRangeV2LabelFormat, name) == old


def test_the_widest_precisions_give_short_labels():
    f = OrvRendererRangeV2LabelFormat("%1")
    old = f.MinPrecision, f.MaxPrecision
    try:
        f.MinPrecision, f.MaxPrecision = -20, 20
        f.setPrecision(-2 ** 31)
        assert f.precision() == -20
        assert f.formatNumber(3e25) == "300000" + "0" * 20
        f.setPrecision(2 ** 31 - 1)
        assert f.precision() == 20 and len(f.formatNumber(1.5)) == 22
    finally:
        f.MinPrecision, f.MaxPrecision = old


def test_xml_round_trip():
    layer = value_layer([1, 2, 3, 10, 20, 30])
    r = G.createRenderer(layer, "v", 3, G.Jenks, marker("#ff0000"), None,
                         legendFormat=OrvRendererRangeV2LabelFormat("%1..%2", 1))
    doc = QDomDocument()
    doc.appendChild(r.save(doc))
    text = doc.toString()
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    assert isinstance(loaded, G)
    assert loaded.mode() == G.Jenks and loaded.labelFormat().format() == "%1..%2"
    assert [(x.lowerValue(), x.upperValue(), x.label()) for x in loaded.ranges()] == \
        [(x.lowerValue(), x.upperValue(), x.label()) for x in r.ranges()]
    doc2 = QDomDocument()
    doc2.appendChild(loaded.save(doc2))
    assert doc2.toString() == text


def test_symbol_sizes_survive_xml_and_size_the_classes_a_later_update_makes():
    layer = value_layer([1, 2, 3, 10, 20, 30])
    r = G.createRenderer(layer, "v", 3, G.EqualInterval, marker("#ff0000"), None)
    r.setGraduatedMethod(G.GraduatedSize)
    r.setSymbolSizes(2, 9)
    doc = QDomDocument()
    doc.appendChild(r.save(doc))
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    assert (loaded.minSymbolSize(), loaded.maxSymbolSize()) == (2, 9)
    assert [rg.symbol().size() for rg in loaded.ranges()] == [2, 5.5, 9]
    loaded.updateClasses(layer, G.EqualInterval, 4)
    assert [round(rg.symbol().size(), 9) for rg in loaded.ranges()] == [2, round(2 + 7 / 3, 9), round(2 + 14 / 3, 9), 9]
