"""Data-defined label properties: each, alone, draws the label exactly as the
static setting it stands for, and that setting changes the drawing (compared
pixel for pixel); values that cannot be used leave the static setting."""
import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QFont, QImage, QPainter

from orvo._core import OrvGeometry, OrvMapUnitScale, OrvPalLayerSettings, OrvPoint

from labeling_helpers import all_labels, make_layer, point, render, settings

P = OrvPalLayerSettings


def pixels(image):
    image = image.convertToFormat(QImage.Format_ARGB32)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes())
    return bytes(bits)


def font_with(**changes):
    def change(s):
        f = QFont(s.textFont)
        if "letter" in changes:
            f.setLetterSpacing(QFont.AbsoluteSpacing, changes["letter"])
        if "word" in changes:
            f.setWordSpacing(changes["word"])
        if "case" in changes:
            f.setCapitalization(changes["case"])
        s.textFont = f
    return change


def assign(**attrs):
    def change(s):
        for k, v in attrs.items():
            setattr(s, k, v)
    return change


def limited(mm):
    scale = OrvMapUnitScale()
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = mm
    return scale


SHAPE = dict(shapeDraw=True, shapeFillColor=QColor(0, 0, 255), shapeSize=QPointF(1.0, 1.0))
SHADOW = dict(shadowDraw=True, shadowColor=QColor(0, 160, 0), shadowRadius=0.0, shadowOffsetDist=1.0)
BUFFER = dict(bufferDraw=True, bufferSize=1.0, bufferColor=QColor(0, 0, 255))
LINE = [OrvPoint(50, 500), OrvPoint(950, 500)]

# (property, expression, static change it stands for, base settings, layer text, line geometry)
CASES = {
    "letter spacing": (P.FontLetterSpacing, "4", font_with(letter=4.0), {}, "abc", False),
    "word spacing": (P.FontWordSpacing, "12", font_with(word=12.0), {}, "a b", False),
    "font case": (P.FontCase, "'Upper'", font_with(case=QFont.AllUppercase), {}, "abc", False),
    "font blend mode": (P.FontBlendMode, "'Difference'", assign(blendMode=QPainter.CompositionMode_Difference), {}, "abc", False),
    "buffer blend mode": (P.BufferBlendMode, "'Difference'", assign(bufferBlendMode=QPainter.CompositionMode_Difference), BUFFER, "abc",
                          False),
    "shape transparency": (P.ShapeTransparency, "60", assign(shapeTransparency=60), SHAPE, "abc", False),
    "shape size x": (P.ShapeSizeX, "3", assign(shapeSize=QPointF(3.0, 1.0)), SHAPE, "abc", False),
    "shape size y": (P.ShapeSizeY, "3", assign(shapeSize=QPointF(1.0, 3.0)), SHAPE, "abc", False),
    "shape rotation": (P.ShapeRotation, "30", assign(shapeRotation=30.0), dict(SHAPE, shapeRotationType=P.RotationOffset), "abc", False),
    "shape offset": (P.ShapeOffset, "'3,2'", assign(shapeOffset=QPointF(3.0, 2.0)), SHAPE, "abc", False),
    "shape blend mode": (P.ShapeBlendMode, "'Difference'", assign(shapeBlendMode=QPainter.CompositionMode_Difference), SHAPE, "abc", False),
    "shadow radius": (P.ShadowRadius, "3", assign(shadowRadius=3.0), SHADOW, "abc", False),
    "shadow offset units": (P.ShadowOffsetUnits, "'MapUnit'", assign(shadowOffsetUnits=P.MapUnits), dict(SHADOW, shadowOffsetDist=20.0),
                            "abc", False),
    "shadow radius units": (P.ShadowRadiusUnits, "'MapUnit'", assign(shadowRadiusUnits=P.MapUnits), dict(SHADOW, shadowRadius=4.0), "abc",
                            False),
    "shadow blend mode": (P.ShadowBlendMode, "'Difference'", assign(shadowBlendMode=QPainter.CompositionMode_Difference), SHADOW, "abc",
                          False),
    "distance units": (P.DistanceUnits, "'MapUnit'", assign(distInMapUnits=True), dict(dist=40.0), "abc", False),
    "offset units": (P.OffsetUnits, "'MapUnit'", assign(labelOffsetInMapUnits=True),
                     dict(placement=P.OverPoint, labelOffsetInMapUnits=False, xOffset=40.0, yOffset=20.0), "abc", False),
    "offset rotation": (P.OffsetRotation, "30", assign(angleOffset=30.0), {}, "abc", False),
    "repeat distance": (P.RepeatDistance, "40", assign(repeatDistance=40.0), dict(placement=P.Line), "abc", True),
    # Values in map units keep the limits of their map unit scale.
    "distance within its scale limits": (P.LabelDistance, "200", assign(dist=200.0),
                                         dict(distInMapUnits=True, distMapUnitScale=limited(2.0)), "abc", False),
    "offset within its scale limits": (P.OffsetXY, "'200,0'", assign(xOffset=200.0, yOffset=0.0),
                                       dict(placement=P.OverPoint, labelOffsetInMapUnits=True, labelOffsetMapUnitScale=limited(2.0)),
                                       "abc", False),
}


def layer_for(text, line):
    if line:
        return make_layer("LineString", [OrvGeometry.fromPolyline(LINE)], values=[[text, 1.0]])
    return make_layer("Point", [point(400, 400)], values=[[text, 1.0]])


def draw(text, line, base, change=None, dd=None):
    s = settings(**base)
    if change:
        change(s)
    if dd:
        s.setDataDefinedProperty(dd[0], True, True, dd[1], "")
    vl = layer_for(text, line)
    s.writeToLayer(vl)
    image, results = render([vl])
    assert all_labels(results)
    return pixels(image)


@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_data_defined_property_draws_as_its_static_setting(case):
    prop, expression, change, base, text, line = CASES[case]
    plain = draw(text, line, base)
    static = draw(text, line, base, change=change)
    defined = draw(text, line, base, dd=(prop, expression))
    assert static != plain, "the static setting changes nothing: the case shows nothing"
    assert defined == static


@pytest.mark.parametrize("prop, expression", [
    (P.FontLetterSpacing, "'wide'"),
    (P.ShapeBlendMode, "'NoSuchMode'"),
    (P.DistanceUnits, "'furlongs'"),
    (P.ShapeOffset, "'1,2,3'"),
])
def test_unusable_values_keep_the_static_setting(prop, expression):
    base = dict(SHAPE, dist=2.0)
    assert draw("abc", False, base, dd=(prop, expression)) == draw("abc", False, base)


def test_values_differ_per_feature():
    vl = make_layer("Point", [point(200, 500), point(600, 500)], values=[["abc", 0.0], ["abc", 8.0]])
    s = settings()
    s.setDataDefinedProperty(P.FontLetterSpacing, True, True, '"v"', "")
    s.writeToLayer(vl)
    _, results = render([vl])
    widths = sorted(lab.width for lab in all_labels(results))
    assert len(widths) == 2 and widths[1] > widths[0] * 1.5
