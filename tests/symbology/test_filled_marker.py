"""Filled markers: a shape painted by a fill sub-symbol, sized in every
unit, the sub-symbol owned by the layer and duplicated by copies."""
import gc

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvFillSymbolV2, OrvFilledMarkerSymbolLayer, OrvLineSymbolV2, OrvMarkerSymbolV2,
                        OrvSimpleMarkerSymbolLayerBase, OrvSymbolLayerV2Registry, OrvSymbolLayerV2Utils, OrvSymbolV2)

from marker_helpers import draw, extent, near, rgba

Shape = OrvSimpleMarkerSymbolLayerBase


def green_fill(outline=False):
    props = {"color": "0,160,0,255", "style": "solid"}
    props.update({"outline_color": "0,0,200,255", "outline_width": "1", "outline_style": "solid"} if outline
                 else {"outline_style": "no"})
    return OrvFillSymbolV2.createSimple(props)


def filled(shape=Shape.Square, size=10, unit=OrvSymbolV2.MM, fill=None):
    layer = OrvFilledMarkerSymbolLayer(shape, size)
    layer.setSizeUnit(unit)
    layer.setSubSymbol(fill or green_fill())
    return layer


def test_defaults_keywords_and_refused_calls():
    layer = OrvFilledMarkerSymbolLayer()
    assert (layer.shape(), layer.size(), layer.angle(), layer.scaleMethod()) == \
        (Shape.Circle, 2.0, 0.0, OrvSymbolV2.ScaleDiameter)
    star = OrvFilledMarkerSymbolLayer(shape=Shape.Star)
    assert (star.shape(), star.size(), star.angle()) == (Shape.Star, 2.0, 0.0)
    assert layer.layerType() == "FilledMarker" and isinstance(layer.subSymbol(), OrvFillSymbolV2)
    with pytest.raises(TypeError):
        OrvFilledMarkerSymbolLayer(layer)  # no copy constructor: clone() copies
    for args in ((), (1, 2), (None,)):
        with pytest.raises(TypeError):
            layer.draw(*args)


# 10 units wide; 4 px a mm, 0.5 map units a pixel
@pytest.mark.parametrize("unit, side_px", [(OrvSymbolV2.MM, 40), (OrvSymbolV2.Pixel, 10), (OrvSymbolV2.MapUnit, 20)])
def test_square_is_painted_by_the_fill_in_its_size_box(unit, side_px):
    img, bounds = draw(filled(Shape.Square, 10, unit))
    w, h, cx, cy = extent(img)
    assert w == pytest.approx(side_px, abs=1) and h == pytest.approx(side_px, abs=1)
    assert (cx, cy) == (pytest.approx(50, abs=1), pytest.approx(50, abs=1))
    assert near(rgba(img, 50, 50), (0, 160, 0), tol=2)
    assert bounds.width() == pytest.approx(side_px, abs=0.01) and bounds.height() == pytest.approx(side_px, abs=0.01)


@pytest.mark.parametrize("shape", [Shape.Circle, Shape.Triangle, Shape.Star, Shape.Diamond, Shape.Hexagon,
                                   Shape.SemiCircle, Shape.QuarterCircle, Shape.CrossFill])
def test_filled_shapes_stay_in_their_box(shape):
    img, _ = draw(filled(shape, 8))
    w, h, _, _ = extent(img)
    assert 0 < w <= 33 and 0 < h <= 33
    green = extent(img, lambda c: near(c, (0, 160, 0), 2) and c[3] == 255)
    assert green is not None


@pytest.mark.parametrize("shape", [Shape.Cross, Shape.Cross2, Shape.Line, Shape.ArrowHead])
def test_shapes_without_an_inside_draw_nothing(shape):
    img, _ = draw(filled(shape, 8))
    assert extent(img) is None


def test_outline_of_the_fill_and_rotation():
    layer = filled(Shape.Square, 10, fill=green_fill(outline=True))
    img, bounds = draw(layer)
    # a 1 mm outline (4 px), half outside the 40 px square
    w, h, _, _ = extent(img)
    assert w == pytest.approx(44, abs=1) and bounds.width() >= 44 - 0.5
    assert near(rgba(img, 50, 50), (0, 160, 0), 2) and near(rgba(img, 50, 30), (0, 0, 200), 2)
    turned = filled(Shape.HalfSquare, 10)  # left half of the square: 20 x 40 px
    turned.setAngle(90)
    w, h, _, _ = extent(draw(turned)[0])
    assert (w, h) == (pytest.approx(40, abs=1), pytest.approx(20, abs=1))


def test_sub_symbol_is_owned_by_the_layer():
    layer = filled()
    fill = OrvFillSymbolV2.createSimple({"color": "1,2,3,255"})
    assert layer.setSubSymbol(fill)
    assert not sip.ispyowned(fill)
    del fill
    gc.collect()
    assert layer.subSymbol().color().getRgb()[:3] == (1, 2, 3) and layer.color().getRgb()[:3] == (1, 2, 3)
    assert layer.subSymbol() is layer.subSymbol()
    line = OrvLineSymbolV2()
    assert not layer.setSubSymbol(line)  # only fill symbols; the refused one is the layer's to delete
    assert not sip.ispyowned(line)
    assert not layer.setSubSymbol(None)
    assert layer.subSymbol().color().getRgb()[:3] == (1, 2, 3)
    layer.setColor(QColor(9, 8, 7))
    assert layer.subSymbol().color().getRgb()[:3] == (9, 8, 7)


def test_copies_have_their_own_sub_symbol_and_data_defined_properties():
    layer = filled()
    layer.setDataDefinedProperty("size", OrvDataDefined(True, True, "3 + 4"))
    copy = layer.clone()
    assert type(copy) is OrvFilledMarkerSymbolLayer and sip.ispyowned(copy)
    assert copy.subSymbol() is not layer.subSymbol()
    layer.subSymbol().setColor(QColor(255, 0, 0))
    layer.removeDataDefinedProperty("size")
    del layer
    gc.collect()
    assert copy.subSymbol().color().getRgb()[:3] == (0, 160, 0)
    assert copy.getDataDefinedProperty("size").expressionString() == "3 + 4"
    img, _ = draw(copy)  # 7 mm from the data-defined size
    assert extent(img)[0] == pytest.approx(28, abs=1)


PROPS = [
    {},
    {"name": "star", "size": "6.5", "angle": "45", "size_unit": "Pixel", "offset": "1,2", "offset_unit": "MapUnit",
     "scale_method": "area", "horizontal_anchor_point": "0", "vertical_anchor_point": "2"},
    {"name": "hexagon", "size_map_unit_scale": "0,0,0,0,0,0", "offset_map_unit_scale": "0,0,0,0,0,0"},
]


@pytest.mark.parametrize("props", PROPS)
def test_properties_round_trip_and_registry(props):
    layer = OrvFilledMarkerSymbolLayer.create(props)
    assert type(layer) is OrvFilledMarkerSymbolLayer and sip.ispyowned(layer)
    written = layer.properties()
    assert OrvFilledMarkerSymbolLayer.create(written).properties() == written
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("FilledMarker", written)
    assert type(made) is OrvFilledMarkerSymbolLayer and made.properties() == written
    if props.get("name") == "star":
        assert (layer.shape(), layer.size(), layer.angle(), layer.sizeUnit(), layer.offsetUnit(), layer.scaleMethod()) == \
            (Shape.Star, 6.5, 45.0, OrvSymbolV2.Pixel, OrvSymbolV2.MapUnit, OrvSymbolV2.ScaleArea)
        assert (layer.offset().x(), layer.offset().y()) == (1.0, 2.0)
        assert (layer.horizontalAnchorPoint(), layer.verticalAnchorPoint()) == (0, 2)


@pytest.mark.parametrize("props, expected", [
    ({"size": "big", "angle": "nan"}, (2.0, 0.0)),
    ({"size": "-3", "angle": "12"}, (0.0, 12.0)),
    ({"name": "no-such-shape"}, (2.0, 0.0)),
])
def test_malformed_properties_take_defaults(props, expected):
    layer = OrvFilledMarkerSymbolLayer.create(props)
    assert (layer.size(), layer.angle()) == expected and layer.shape() in OrvSimpleMarkerSymbolLayerBase.availableShapes()


def test_symbol_xml_keeps_the_fill():
    symbol = OrvMarkerSymbolV2([filled(Shape.Pentagon, 7)])
    doc = QDomDocument()
    back = OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc))
    layer = back.symbolLayer(0)
    assert type(layer) is OrvFilledMarkerSymbolLayer and layer.shape() == Shape.Pentagon and layer.size() == 7
    assert layer.subSymbol().color().getRgb()[:3] == (0, 160, 0)


def test_python_subclass_keeps_the_core_type_and_clone():
    class Mine(OrvFilledMarkerSymbolLayer):
        def renderPoint(self, point, context):
            OrvFilledMarkerSymbolLayer.renderPoint(self, point, context)

    mine = Mine(Shape.Square, 10)
    mine.setSubSymbol(green_fill())
    assert mine.layerType() == "FilledMarker"
    # The class offers no copy constructor: a copy cannot keep the Python
    # class, and is refused rather than made as the library's base.
    with pytest.raises(NotImplementedError, match="Mine derives from OrvFilledMarkerSymbolLayer"):
        mine.clone()
    img, _ = draw(mine)
    assert extent(img)[0] == pytest.approx(40, abs=1)
