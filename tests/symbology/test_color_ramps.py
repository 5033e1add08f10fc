"""Colour ramps: colours at stops and between them computed by hand, property
round trips through create() and the XML storage, and the Python class a
ramp gets back from the core."""
import math

import pytest
from PyQt5.QtGui import QColor, QLinearGradient
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCptCityColorRampV2, OrvGradientStop, OrvRandomColorsV2, OrvSymbolLayerV2Utils,
                        OrvVectorColorBrewerColorRampV2, OrvVectorColorRampV2, OrvVectorGradientColorRampV2,
                        OrvVectorRandomColorRampV2)


def rgba(c):
    return (c.red(), c.green(), c.blue(), c.alpha())


def lerp(a, b, t):
    return tuple(int(math.floor(x + (y - x) * t + 0.5)) for x, y in zip(a, b))


@pytest.fixture
def three_stop_ramp():
    # black -> red at 0.25 -> (0,0,255,128) at 0.75 -> white
    return OrvVectorGradientColorRampV2(QColor(0, 0, 0), QColor(255, 255, 255), False,
                                        [OrvGradientStop(0.75, QColor(0, 0, 255, 128)), OrvGradientStop(0.25, QColor(255, 0, 0))])


@pytest.mark.parametrize("value, expected", [
    (0.0, (0, 0, 0, 255)),
    (0.125, lerp((0, 0, 0, 255), (255, 0, 0, 255), 0.5)),
    (0.25, (255, 0, 0, 255)),
    (0.5, lerp((255, 0, 0, 255), (0, 0, 255, 128), 0.5)),
    (0.6, lerp((255, 0, 0, 255), (0, 0, 255, 128), 0.7)),
    (0.75, (0, 0, 255, 128)),
    (0.875, lerp((0, 0, 255, 128), (255, 255, 255, 255), 0.5)),
    (1.0, (255, 255, 255, 255)),
    (-3.0, (0, 0, 0, 255)),
    (7.0, (255, 255, 255, 255)),
])
def test_gradient_colours_at_and_between_stops(three_stop_ramp, value, expected):
    assert rgba(three_stop_ramp.color(value)) == expected


def test_gradient_stops_sorted_counted_and_positions(three_stop_ramp):
    r = three_stop_ramp
    assert [s.offset for s in r.stops()] == [0.25, 0.75]
    assert r.count() == 4
    assert [r.value(i) for i in range(-1, 5)] == [0.0, 0.0, 0.25, 0.75, 1.0, 1.0]
    assert not r.color(float("nan")).isValid()


@pytest.mark.parametrize("value, expected", [
    (0.0, (0, 0, 0, 255)), (0.2, (0, 0, 0, 255)), (0.25, (255, 0, 0, 255)), (0.74, (255, 0, 0, 255)),
    (0.75, (0, 0, 255, 128)), (0.99, (0, 0, 255, 128)), (1.0, (255, 255, 255, 255)),
])
def test_discrete_gradient_holds_the_colour_of_each_interval(three_stop_ramp, value, expected):
    three_stop_ramp.setDiscrete(True)
    assert rgba(three_stop_ramp.color(value)) == expected


def test_convert_to_discrete_takes_the_middle_of_each_interval(three_stop_ramp):
    continuous = [rgba(three_stop_ramp.color(x)) for x in (0.125, 0.5, 0.875)]
    three_stop_ramp.convertToDiscrete(True)
    assert three_stop_ramp.isDiscrete()
    assert [rgba(three_stop_ramp.color(x)) for x in (0.1, 0.3, 0.8)] == continuous


def test_defaults_and_inline_accessors():
    r = OrvVectorGradientColorRampV2()
    assert rgba(r.color1()) == (0, 0, 255, 255) and rgba(r.color2()) == (0, 255, 0, 255)
    assert not r.isDiscrete() and r.count() == 2 and r.type() == "gradient"
    r.setStops([OrvGradientStop(0.1 * i, QColor(i, i, i)) for i in (1, 2, 3)])
    assert r.count() == 5
    r.setDiscrete(True)
    assert r.isDiscrete() and len(r.stops()) == 3
    # stops() hands out copies
    r.stops()[0].offset = 0.9
    assert r.stops()[0].offset == pytest.approx(0.1)


def test_gradient_stop_equality():
    c = QColor(1, 2, 3)
    assert OrvGradientStop(0.5, c) == OrvGradientStop(0.5 + 2 ** -51, c)
    assert OrvGradientStop(0.0, c) == OrvGradientStop(2 ** -50, c)
    assert OrvGradientStop(0.0, c) != OrvGradientStop(-(2 ** -50), c)
    assert OrvGradientStop(0.5, c) != OrvGradientStop(0.5, QColor(1, 2, 4))
    assert not (OrvGradientStop(0.5, c) == 1) and OrvGradientStop(0.5, c) != 1
    s = OrvGradientStop(0.5, c)
    held = s.color
    s.color = QColor(9, 8, 7)
    assert rgba(held) == (9, 8, 7, 255)


def test_gradient_added_to_a_qt_gradient():
    r = OrvVectorGradientColorRampV2(QColor(255, 0, 0), QColor(0, 0, 255), False, [OrvGradientStop(0.5, QColor(0, 255, 0))])
    g = QLinearGradient(0, 0, 10, 0)
    r.addStopsToGradient(g, 0.5)
    stops = g.stops()
    assert [s[0] for s in stops] == [0.0, 0.5, 1.0]
    assert [s[1].alpha() for s in stops] == [128, 128, 128]
    r.addStopsToGradient(None)


PROPERTY_CASES = [
    OrvVectorGradientColorRampV2(QColor(1, 2, 3, 4), QColor(5, 6, 7), True, [OrvGradientStop(0.3, QColor(8, 9, 10))]),
    OrvVectorRandomColorRampV2(7, 10, 20, 30, 40, 50, 60),
    OrvVectorColorBrewerColorRampV2("Blues", 7),
    OrvCptCityColorRampV2("cb/seq/YlGn_", "07"),
]


@pytest.mark.parametrize("ramp", PROPERTY_CASES, ids=lambda r: r.type())
def test_properties_and_xml_round_trip(ramp):
    props = ramp.properties()
    again = type(ramp).create(props)
    assert type(again) is type(ramp)
    assert again.properties() == props
    doc = QDomDocument()
    elem = OrvSymbolLayerV2Utils.saveColorRamp("r", ramp, doc)
    doc.appendChild(elem)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    loaded = OrvSymbolLayerV2Utils.loadColorRamp(doc2.documentElement())
    assert type(loaded) is type(ramp) and loaded.properties() == props
    if ramp.type() != "random":
        assert [rgba(loaded.color(x / 10)) for x in range(11)] == [rgba(ramp.color(x / 10)) for x in range(11)]


@pytest.mark.parametrize("props", [
    {"color1": "nonsense", "color2": "1,2", "stops": "x;y:0.5;1,2,3,4:;;;", "discrete": "maybe"},
    {"stops": "0.5;300,-20,3,999"},
    {"stops": "nan;1,2,3:inf;4,5,6"},
])
def test_malformed_gradient_properties_take_defaults(props):
    r = OrvVectorGradientColorRampV2.create(props)
    assert rgba(r.color1()) == (0, 0, 255, 255)
    for s in r.stops():
        assert 0 <= s.offset <= 1 and s.color.isValid()


def test_unknown_ramp_type_in_xml_loads_nothing():
    doc = QDomDocument()
    assert doc.setContent('<colorramp type="spiral" name="x"><prop k="a" v="b"/></colorramp>')
    assert OrvSymbolLayerV2Utils.loadColorRamp(doc.documentElement()) is None


def test_random_ramp_draws_in_its_ranges():
    r = OrvVectorRandomColorRampV2()
    assert (r.count(), r.hueMin(), r.hueMax(), r.satMin(), r.satMax(), r.valMin(), r.valMax()) == (10, 0, 359, 100, 240, 200, 240)
    r.setCount(5)
    assert r.count() == 5
    r.setHueMin(100), r.setHueMax(120), r.setSatMin(50), r.setSatMax(60), r.setValMin(70), r.setValMax(80)
    r.updateColors()
    colours = [r.color(r.value(i)) for i in range(5)]
    for c in colours:
        assert 100 <= c.hue() <= 120 and 50 <= c.saturation() <= 60 and 70 <= c.value() <= 80
    # evenly spread hues: all different
    assert len({c.hue() for c in colours}) == 5
    drawn = OrvVectorRandomColorRampV2.randomColors(3, 10, 20)
    assert len(drawn) == 3 and all(10 <= c.hue() <= 20 for c in drawn)
    assert OrvVectorRandomColorRampV2.randomColors(0) == [] and OrvVectorRandomColorRampV2.randomColors(-5) == []


def test_random_colours_for_a_class_count():
    r = OrvRandomColorsV2()
    assert r.count() == -1 and r.color(0.5).isValid()
    r.setTotalColorCount(4)
    assert r.count() == 4
    picked = [rgba(r.color(r.value(i))) for i in range(4)]
    assert len(set(picked)) == 4 and picked == [rgba(r.color(r.value(i))) for i in range(4)]


def test_python_ramp_and_subclass_convertor():
    class Half(OrvVectorColorRampV2):
        def count(self):
            return 2

        def color(self, v):
            return QColor(0, 0, 0) if v < 0.5 else QColor(255, 255, 255)

        def type(self):
            return "Gradient "

    h = Half()
    assert type(h) is Half and h.type() == "Gradient "
    for ramp in PROPERTY_CASES:
        assert type(ramp.clone()) is type(ramp)
        assert type(OrvSymbolLayerV2Utils.loadColorRamp(_saved(ramp))) is type(ramp)
    with pytest.raises(TypeError):
        OrvVectorColorRampV2()


def _saved(ramp):
    doc = QDomDocument()
    elem = OrvSymbolLayerV2Utils.saveColorRamp("r", ramp, doc)
    doc.appendChild(elem)
    return doc.documentElement()
