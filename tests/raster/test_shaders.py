"""Raster shaders: colour ramp items and shading (interpolated, discrete and
exact, with and without clip) against colours worked out by hand, the
pseudocolour classes, shader functions written in Python and reached from
the shader, and the XML round trip."""
import math

import numpy as np
import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvColorRampShader, OrvPseudoColorShader, OrvRasterShader, OrvRasterShaderFunction

Item = OrvColorRampShader.ColorRampItem


def lerp(a, b, t):
    return tuple(int(math.floor(x + (y - x) * t + 0.5)) for x, y in zip(a, b))


RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 128)


@pytest.fixture
def ramp():
    s = OrvColorRampShader(0.0, 100.0)
    # Given out of order: the shader looks items up by value.
    s.setColorRampItemList([Item(50.0, QColor(*GREEN), "mid"), Item(10.0, QColor(*RED), "low"),
                            Item(90.0, QColor(*BLUE), "high")])
    return s


def test_item_fields_and_ordering():
    empty = Item()
    assert (empty.label, empty.value, empty.color.isValid()) == ("", 0.0, False)
    item = Item(1.5, QColor(255, 0, 0))
    assert (item.value, item.color.name(), item.label) == (1.5, "#ff0000", "")
    assert Item(1.5, QColor(255, 0, 0), lbl="x").label == "x"
    item.value = 3
    assert item.value == 3.0
    with pytest.raises(TypeError):
        item.value = "three"
    assert item.value == 3.0
    # The colour attribute is the field itself.
    item.color.setBlue(7)
    assert item.color.blue() == 7
    a, b = Item(1.0, QColor()), Item(2.0, QColor())
    assert a < b and not (a >= b) and b >= a
    nan = Item(float("nan"), QColor())
    assert nan >= b and not (nan < b)
    with pytest.raises(TypeError):
        a < 3
    assert sorted([b, a])[0].value == 1.0


def test_items_are_copies_both_ways(ramp):
    items = ramp.colorRampItemList()
    assert [i.value for i in items] == [50.0, 10.0, 90.0]
    items[0].value = 999
    assert ramp.colorRampItemList()[0].value == 50.0
    with pytest.raises(TypeError):
        ramp.setColorRampItemList([Item(1.0, QColor()), None])
    with pytest.raises(TypeError):
        ramp.setColorRampItemList([1.0])
    assert len(ramp.colorRampItemList()) == 3


@pytest.mark.parametrize("kind, clip, value, expected", [
    # Interpolated: between stops, channel by channel, alpha included.
    ("INTERPOLATED", False, 10.0, RED),
    ("INTERPOLATED", False, 30.0, lerp(RED, GREEN, 0.5)),
    ("INTERPOLATED", False, 60.0, lerp(GREEN, BLUE, 0.25)),
    ("INTERPOLATED", False, 90.0, BLUE),
    ("INTERPOLATED", False, -5.0, RED),
    ("INTERPOLATED", False, 500.0, BLUE),
    ("INTERPOLATED", True, -5.0, None),
    ("INTERPOLATED", True, 500.0, None),
    ("INTERPOLATED", True, 10.0, RED),
    # Discrete: each item closes its class from above.
    ("DISCRETE", False, -100.0, RED),
    ("DISCRETE", False, 10.0, RED),
    ("DISCRETE", False, 10.5, GREEN),
    ("DISCRETE", False, 50.0, GREEN),
    ("DISCRETE", False, 89.0, BLUE),
    ("DISCRETE", False, 91.0, BLUE),
    ("DISCRETE", True, 91.0, None),
    ("DISCRETE", True, -100.0, RED),
    # Exact: item values only.
    ("EXACT", False, 50.0, GREEN),
    ("EXACT", False, 50.0 + 1e-12, GREEN),
    ("EXACT", False, 50.5, None),
    ("EXACT", False, float("nan"), None),
])
def test_shade(ramp, kind, clip, value, expected):
    ramp.setColorRampType(kind)
    ramp.setClip(clip)
    assert ramp.colorRampTypeAsQString() == kind
    ok, r, g, b, a = ramp.shade(value)
    if expected is None:
        assert not ok
    else:
        assert ok and (r, g, b, a) == expected


def test_shade_matches_numpy_interp():
    s = OrvColorRampShader()
    stops = [(-3.5, (10, 200, 30, 255)), (0.0, (250, 10, 90, 200)), (12.25, (0, 0, 0, 0))]
    s.setColorRampItemList([Item(v, QColor(*c)) for v, c in stops])
    xs = [v for v, _ in stops]
    for value in np.linspace(-3.5, 12.25, 57):
        got = s.shade(float(value))
        want = [int(math.floor(np.interp(value, xs, [c[k] for _, c in stops]) + 0.5)) for k in range(4)]
        assert got[0] and list(got[1:]) == pytest.approx(want, abs=1)


def test_ramp_type_setters_and_plain_state(ramp):
    ramp.setColorRampType(OrvColorRampShader.EXACT)
    assert ramp.colorRampType() == OrvColorRampShader.EXACT
    ramp.setColorRampType("discrete")
    assert ramp.colorRampType() == OrvColorRampShader.DISCRETE
    ramp.setColorRampType("no such type")
    assert ramp.colorRampType() == OrvColorRampShader.INTERPOLATED
    ramp.setMaximumColorCacheSize(1000)
    assert ramp.maximumColorCacheSize() == 0
    ramp.setClip(True)
    assert ramp.clip()
    # Four values: passed through by the function base.
    assert ramp.shade(1.0, 2.0, 300.0, 4.4) == (True, 1, 2, 255, 4)
    with pytest.raises(TypeError):
        ramp.shade(1.0, 2.0, 3.0)


def test_copy_and_legend(ramp):
    ramp.setColorRampType(OrvColorRampShader.DISCRETE)
    ramp.setClip(True)
    copy = OrvColorRampShader(ramp)
    assert copy.colorRampType() == OrvColorRampShader.DISCRETE and copy.clip()
    assert [(i.value, i.label) for i in copy.colorRampItemList()] == [(50.0, "mid"), (10.0, "low"), (90.0, "high")]
    ramp.setColorRampItemList([])
    assert len(copy.colorRampItemList()) == 3
    given = []
    legend = copy.legendSymbologyItems(given)
    assert given == []
    assert [(label, c.name()) for label, c in legend] == [("mid", "#00ff00"), ("low", "#ff0000"), ("high", "#0000ff")]
    unlabelled = OrvColorRampShader()
    unlabelled.setColorRampItemList([Item(2.5, QColor("red"))])
    assert unlabelled.legendSymbologyItems([])[0][0] == "2.5"
    # Entries already in the list are kept ahead of the shader's.
    assert [t for t, _ in unlabelled.legendSymbologyItems([("a", QColor())])] == ["a", "2.5"]


def test_pseudocolor_classes():
    s = OrvPseudoColorShader()
    assert (s.minimumValue(), s.maximumValue()) == (0.0, 255.0)
    assert (s.classBreakMin1(), s.classBreakMax1(), s.classBreakMin2(), s.classBreakMax2(), s.classBreakMin3()) == \
        (0.0, 85.0, 85.0, 170.0, 170.0)
    s.setMinimumValue(30.0)
    s.setMaximumValue(90.0)
    assert (s.classBreakMin1(), s.classBreakMax1(), s.classBreakMax2(), s.minimumMaximumRange()) == (30.0, 50.0, 70.0, 60.0)
    # blue -> cyan, cyan -> yellow through green, yellow -> red
    assert s.shade(30.0) == (True, 0, 0, 255)
    assert s.shade(40.0) == (True, 0, 128, 255)
    assert s.shade(60.0) == (True, 128, 255, 128)
    assert s.shade(80.0) == (True, 255, 128, 0)
    assert s.shade(90.0) == (True, 255, 0, 0)
    assert s.shade(29.0)[0] is False and s.shade(91.0)[0] is False
    assert s.shade(1.0, 2.0, 3.0) == (True, 1, 2, 3)
    with pytest.raises(TypeError):
        s.shade(1.0, 2.0, 3.0, 4.0)
    # The base class's own five-output form stays reachable through the base.
    assert OrvRasterShaderFunction.shade(s, 60.0) == (True, 128, 128, 128, 255)
    copy = OrvPseudoColorShader(s)
    assert (copy.classBreakMin2(), copy.classBreakMax2(), copy.minimumValue(), copy.maximumValue()) == \
        (50.0, 70.0, 30.0, 90.0)


def test_pseudocolor_through_raster_shader():
    shader = OrvRasterShader(0.0, 30.0)
    shader.setRasterShaderFunction(OrvPseudoColorShader(0.0, 30.0))
    assert shader.shade(15.0) == (True, 128, 255, 128, 255)
    assert shader.shade(31.0)[0] is False


def test_shader_function_base():
    f = OrvRasterShaderFunction(theMaximumValue=100.0)
    assert (f.minimumValue(), f.maximumValue(), f.minimumMaximumRange()) == (0.0, 100.0, 100.0)
    assert f.shade(50.0) == (True, 128, 128, 128, 255)
    assert f.shade(-1.0) == (True, 0, 0, 0, 255)
    assert f.shade(float("nan"))[0] is False
    copy = OrvRasterShaderFunction(f)
    assert (copy.minimumValue(), copy.maximumValue(), copy.minimumMaximumRange()) == (0.0, 100.0, 100.0)
    with pytest.raises(TypeError):
        OrvRasterShaderFunction(None)
    assert f.legendSymbologyItems([]) == []


class StepFunction(OrvRasterShaderFunction):
    def __init__(self):
        super().__init__(0.0, 1.0)
        self.seen = []

    def shade(self, *values):
        self.seen.append(values)
        if len(values) == 1:
            return (values[0] > 0, 10, 20, 30, 255)
        return OrvRasterShaderFunction.shade(self, *values)


class BrokenFunction(OrvRasterShaderFunction):
    def shade(self, value):
        return "not a tuple"


def test_python_function_reached_from_shader(capsys):
    shader = OrvRasterShader()
    assert shader.rasterShaderFunction() is None
    assert shader.shade(1.0)[0] is False
    f = StepFunction()
    shader.setRasterShaderFunction(f)
    assert shader.shade(5.0) == (True, 10, 20, 30, 255)
    assert shader.shade(-5.0) == (False, 10, 20, 30, 255)
    assert f.seen == [(5.0,), (-5.0,)]
    assert shader.rasterShaderFunction() is f
    del f
    assert shader.shade(5.0)[0] is True

    shader.setRasterShaderFunction(BrokenFunction())
    assert shader.shade(1.0)[0] is False
    assert "shade" in capsys.readouterr().err


def test_shader_ownership_and_replacement():
    shader = OrvRasterShader(0.0, 10.0)
    ramp = OrvColorRampShader()
    shader.setRasterShaderFunction(ramp)
    held = shader.rasterShaderFunction()
    assert isinstance(held, OrvColorRampShader) and held is ramp
    # Handing the shader's function to a second shader would give it two
    # owners, and a ramp shader cannot be copied as one.
    other = OrvRasterShader()
    with pytest.raises(ValueError):
        other.setRasterShaderFunction(ramp)
    # Replaced while Python holds it: it goes back to Python, still usable.
    shader.setRasterShaderFunction(OrvPseudoColorShader())
    assert isinstance(shader.rasterShaderFunction(), OrvPseudoColorShader)
    ramp.setColorRampItemList([Item(1.0, QColor("red"))])
    assert ramp.shade(1.0)[0]
    other.setRasterShaderFunction(ramp)
    assert other.rasterShaderFunction() is ramp
    shader.setRasterShaderFunction(None)
    assert shader.rasterShaderFunction() is None
    # A function of the shader outlives the dropped wrapper of its shader.
    f = other.rasterShaderFunction()
    del other
    assert f.shade(1.0)[0]


def test_xml_round_trip(ramp):
    ramp.setColorRampType(OrvColorRampShader.DISCRETE)
    ramp.setClip(True)
    shader = OrvRasterShader(-1.0, 120.0)
    shader.setRasterShaderFunction(ramp)
    doc = QDomDocument()
    root = doc.createElement("renderer")
    doc.appendChild(root)
    shader.writeXML(doc, root)
    text = doc.toString()
    back = QDomDocument()
    assert back.setContent(text)[0]
    restored = OrvRasterShader()
    restored.readXML(back.documentElement())
    assert (restored.minimumValue(), restored.maximumValue()) == (-1.0, 120.0)
    f = restored.rasterShaderFunction()
    assert isinstance(f, OrvColorRampShader)
    assert (f.colorRampType(), f.clip(), f.minimumValue(), f.maximumValue()) == (OrvColorRampShader.DISCRETE, True, 0.0, 100.0)
    assert [(i.value, i.color.name(), i.color.alpha(), i.label) for i in f.colorRampItemList()] == \
        [(50.0, "#00ff00", 255, "mid"), (10.0, "#ff0000", 255, "low"), (90.0, "#0000ff", 128, "high")]
    for v in (-3.0, 10.0, 33.0, 70.0, 90.0, 95.0):
        assert f.shade(v) == ramp.shade(v)
