"""Vector field markers: a vector read from two attributes of each feature
(cartesian, polar or height), scaled, drawn with a line sub-symbol in the
distance unit; properties, copies and ownership."""
import gc
import math

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvLineSymbolV2, OrvMapUnitScale, OrvMarkerSymbolV2, OrvSymbolLayerV2Registry,
                        OrvSymbolLayerV2Utils, OrvSymbolV2, OrvVectorFieldSymbolLayer)

from marker_helpers import draw, extent, feature, near, pixels

V = OrvVectorFieldSymbolLayer
RED_LINE = {"line_color": "255,0,0,255", "line_width": "0.25", "capstyle": "flat"}


def field_layer(kind=V.Cartesian, unit=OrvSymbolV2.MM, scale=1.0, orientation=V.ClockwiseFromNorth, angles=V.Degrees):
    layer = V()
    layer.setXAttribute("vx")
    layer.setYAttribute("vy")
    layer.setVectorFieldType(kind)
    layer.setDistanceUnit(unit)
    layer.setScale(scale)
    layer.setAngleOrientation(orientation)
    layer.setAngleUnits(angles)
    layer.setSubSymbol(OrvLineSymbolV2.createSimple(RED_LINE))
    return layer


def tip(img):
    """The end of the drawn line farthest from the start at (50, 50)."""
    pts = pixels(img, lambda c: c[3] > 128)
    return max(pts, key=lambda p: (p[0] - 50) ** 2 + (p[1] - 50) ** 2)


def test_enumerations_defaults_and_plain_accessors():
    assert (V.Cartesian, V.Polar, V.Height) == (0, 1, 2)
    assert (V.ClockwiseFromNorth, V.CounterclockwiseFromEast, V.Degrees, V.Radians) == (0, 1, 0, 1)
    layer = V()
    assert layer.layerType() == "VectorField" and isinstance(layer.subSymbol(), OrvLineSymbolV2)
    assert (layer.xAttribute(), layer.yAttribute(), layer.scale(), layer.vectorFieldType()) == ("", "", 1.0, V.Cartesian)
    for value in (-2.5, 0.0):
        layer.setScale(value)
        assert layer.scale() == value
    layer.setScale(float("nan"))
    assert math.isnan(layer.scale())
    layer.setXAttribute("no such field")
    assert layer.xAttribute() == "no such field"
    scale = OrvMapUnitScale(0.001, 0.1)
    layer.setDistanceMapUnitScale(scale)
    assert layer.distanceMapUnitScale() == scale
    with pytest.raises(TypeError):
        V(None)


# (kind, orientation, angle units, vx, vy, scale, unit) -> tip offset in pixels (x right, y down); 4 px a mm, 0.5 mu a px
CASES = [
    (V.Cartesian, V.ClockwiseFromNorth, V.Degrees, 10, 0, 1, OrvSymbolV2.MM, (40, 0)),
    (V.Cartesian, V.ClockwiseFromNorth, V.Degrees, 3, 4, 2, OrvSymbolV2.MM, (24, -32)),
    (V.Cartesian, V.ClockwiseFromNorth, V.Degrees, -10, -10, 1, OrvSymbolV2.MapUnit, (-20, 20)),
    (V.Cartesian, V.ClockwiseFromNorth, V.Degrees, 20, 0, 1, OrvSymbolV2.Pixel, (20, 0)),
    (V.Polar, V.ClockwiseFromNorth, V.Degrees, 10, 0, 1, OrvSymbolV2.MM, (0, -40)),
    (V.Polar, V.ClockwiseFromNorth, V.Degrees, 10, 90, 1, OrvSymbolV2.MM, (40, 0)),
    (V.Polar, V.CounterclockwiseFromEast, V.Degrees, 10, 90, 1, OrvSymbolV2.MM, (0, -40)),
    (V.Polar, V.CounterclockwiseFromEast, V.Radians, 10, math.pi, 1, OrvSymbolV2.MM, (-40, 0)),
    (V.Polar, V.ClockwiseFromNorth, V.Radians, 5, math.pi / 4, 1, OrvSymbolV2.MM, (14.142, -14.142)),
    (V.Height, V.ClockwiseFromNorth, V.Degrees, 99, 5, 1, OrvSymbolV2.MM, (0, -20)),
]


@pytest.mark.parametrize("kind, orientation, angles, vx, vy, scale, unit, offset", CASES)
def test_vector_drawn_from_the_point(kind, orientation, angles, vx, vy, scale, unit, offset):
    layer = field_layer(kind, unit, scale, orientation, angles)
    img, bounds = draw(layer, feature(vx=float(vx), vy=float(vy)), antialias=False)
    x, y = tip(img)
    assert x - 50 == pytest.approx(offset[0], abs=1.5) and y - 50 == pytest.approx(offset[1], abs=1.5)
    assert near(img.pixelColor(x, y).getRgb(), (255, 0, 0), 2)
    assert bounds.width() == pytest.approx(abs(offset[0]), abs=2) and bounds.height() == pytest.approx(abs(offset[1]), abs=2)


@pytest.mark.parametrize("attributes", [{}, {"vx": 1.0}, {"vx": "east", "vy": "north"}, {"vx": None, "vy": 3.0},
                                        {"vx": float("inf"), "vy": 1.0}])
def test_features_without_a_vector_draw_nothing(attributes):
    img, _ = draw(field_layer(), feature(**attributes))
    assert not pixels(img, lambda c: c[3] > 0)


def test_used_attributes_and_properties_round_trip():
    layer = field_layer(V.Polar, OrvSymbolV2.MapUnit, 2.5, V.CounterclockwiseFromEast, V.Radians)
    assert set(layer.usedAttributes()) == {"vx", "vy"}
    height = field_layer(V.Height)
    assert set(height.usedAttributes()) == {"vy"}
    props = layer.properties()
    again = V.create(props)
    assert type(again) is V and sip.ispyowned(again) and again.properties() == props
    assert (again.xAttribute(), again.yAttribute(), again.scale(), again.distanceUnit()) == ("vx", "vy", 2.5, OrvSymbolV2.MapUnit)
    assert (again.vectorFieldType(), again.angleOrientation(), again.angleUnits()) == (V.Polar, V.CounterclockwiseFromEast, V.Radians)
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("VectorField", props)
    assert type(made) is V and made.properties() == props
    bad = V.create({"vector_field_type": "7", "angle_orientation": "-1", "angle_units": "x", "scale": "nan"})
    assert (bad.vectorFieldType(), bad.angleOrientation(), bad.angleUnits(), bad.scale()) == \
        (V.Cartesian, V.ClockwiseFromNorth, V.Degrees, 1.0)
    doc = QDomDocument()
    assert V.createFromSld(doc.createElement("PointSymbolizer")) is None


def test_sub_symbol_ownership_and_copies():
    layer = field_layer()
    line = OrvLineSymbolV2.createSimple({"line_color": "0,0,255,255"})
    assert layer.setSubSymbol(line) and not sip.ispyowned(line)
    del line
    gc.collect()
    assert layer.subSymbol().color().getRgb()[:3] == (0, 0, 255) and layer.color().getRgb()[:3] == (0, 0, 255)
    assert not layer.setSubSymbol(OrvMarkerSymbolV2())
    assert not layer.setSubSymbol(None)
    assert layer.subSymbol() is not None
    copy = V(layer)
    clone = layer.clone()
    assert type(clone) is V and sip.ispyowned(clone)
    assert copy.subSymbol() is not layer.subSymbol() and clone.subSymbol() is not layer.subSymbol()
    layer.setColor(QColor(0, 255, 0))
    del layer
    gc.collect()
    assert copy.subSymbol().color().getRgb()[:3] == (0, 0, 255) and clone.subSymbol().color().getRgb()[:3] == (0, 0, 255)
    img, _ = draw(copy, feature(vx=5.0, vy=0.0))
    assert tip(img)[0] - 50 == pytest.approx(20, abs=1.5)


def test_symbol_xml_keeps_the_line():
    symbol = OrvMarkerSymbolV2([field_layer(V.Height)])
    doc = QDomDocument()
    back = OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc))
    layer = back.symbolLayer(0)
    assert type(layer) is V and layer.vectorFieldType() == V.Height
    assert layer.subSymbol().color().getRgb()[:3] == (255, 0, 0)


def test_map_render_job_draws_each_feature_vector():
    from orvo._core import OrvSingleSymbolRendererV2
    from renderer_helpers import point_layer, render

    layer = point_layer([(20, 20, 30.0, 0.0), (50, 80, 0.0, -20.0)], fields="field=vx:double&field=vy:double")
    field = field_layer(unit=OrvSymbolV2.MapUnit)
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([field])))
    img, errors = render([layer])
    assert not errors
    red = pixels(img, lambda c: c[0] > 200 and c[1] < 200)  # antialiased red over white
    # one map unit a pixel, y up: (20, 80) to (50, 80) on screen, and (50, 20) down to (50, 40)
    east = [p for p in red if abs(p[1] - 80) <= 1]
    south = [p for p in red if abs(p[0] - 50) <= 1 and p[1] < 60]
    assert min(x for x, _ in east) == pytest.approx(20, abs=1) and max(x for x, _ in east) == pytest.approx(50, abs=1)
    assert min(y for _, y in south) == pytest.approx(20, abs=1) and max(y for _, y in south) == pytest.approx(40, abs=1)
