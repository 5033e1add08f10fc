"""Settings of symbol layers that a script sets show in the drawing: each
case draws a feature through a symbol with the setting and with its default
(map (0, 0) at the middle of the image, two pixels a map unit, four pixels a
millimetre) and compares the pictures with numpy; some cases measure what
changed."""
import numpy
import pytest
from PyQt5.QtCore import QByteArray
from PyQt5.QtGui import QColor, QImage

from orvo._core import (OrvArrowSymbolLayer, OrvDataDefined, OrvEllipseSymbolLayerV2, OrvFillSymbolV2,
                        OrvFilledMarkerSymbolLayer, OrvGeometryGeneratorSymbolLayerV2, OrvGradientFillSymbolLayerV2,
                        OrvLinePatternFillSymbolLayer, OrvLineSymbolV2, OrvMarkerLineSymbolLayerV2, OrvMarkerSymbolV2,
                        OrvPointPatternFillSymbolLayer, OrvSVGFillSymbolLayer, OrvShapeburstFillSymbolLayerV2,
                        OrvSimpleFillSymbolLayerV2, OrvSimpleLineSymbolLayerV2, OrvSimpleMarkerSymbolLayerV2, OrvSymbolV2)

from marker_helpers import draw_feature, feature

POINT = "POINT(0 0)"
LINE = "LINESTRING(-18 0, 18 0)"
SQUARE = "POLYGON((-18 -18, 18 -18, 18 18, -18 18, -18 -18))"

# a 10 x 10 picture: its left half black, without colour parameters
HALF = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
        b'<rect x="0" y="0" width="5" height="10" fill="#000000" stroke="none"/></svg>')
TOP = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
       b'<rect x="0" y="0" width="10" height="5" fill="#000000" stroke="none"/></svg>')


def as_array(img):
    img = img.convertToFormat(QImage.Format_ARGB32)
    bits = img.constBits()
    bits.setsize(img.byteCount())
    return numpy.frombuffer(bytes(bits), numpy.uint8).reshape(img.height(), img.width(), 4).astype(int)


def picture(symbol, wkt):
    return as_array(draw_feature(symbol, feature(wkt)))


def ink(a):
    return a[:, :, 3] > 128


def box(a):
    """(width, height) of the ink."""
    ys, xs = numpy.nonzero(ink(a))
    return (xs.max() - xs.min() + 1, ys.max() - ys.min() + 1) if len(xs) else (0, 0)


def dd(layer, key, expression):
    layer.setDataDefinedProperty(key, OrvDataDefined(True, True, expression))
    return layer


def marker_of(layer):
    return OrvMarkerSymbolV2([layer])


def line_of(layer):
    return OrvLineSymbolV2([layer])


def fill_of(layer):
    return OrvFillSymbolV2([layer])


# ---- the layers, as a script makes them

def ellipse():
    layer = OrvEllipseSymbolLayerV2()
    layer.setSymbolName("rectangle")
    layer.setOutlineStyle(0)
    layer.setFillColor(QColor(0, 128, 0))
    return layer


def simple_marker():
    return OrvSimpleMarkerSymbolLayerV2("square", QColor(0, 0, 255), QColor(0, 0, 0), 6)


def filled_marker():
    layer = OrvFilledMarkerSymbolLayer(OrvSimpleMarkerSymbolLayerV2.Square, 6)
    layer.setSubSymbol(OrvFillSymbolV2.createSimple({"color": "0,0,255", "outline_style": "no"}))
    return layer


def simple_line():
    return OrvSimpleLineSymbolLayerV2(QColor(0, 0, 255), 1.0)


def arrow():
    layer = OrvArrowSymbolLayer()
    layer.setIsCurved(False)
    layer.setSubSymbol(OrvFillSymbolV2.createSimple({"color": "0,0,255", "outline_style": "no"}))
    return layer


def marker_line(placement=OrvMarkerLineSymbolLayerV2.Interval):
    layer = OrvMarkerLineSymbolLayerV2(False, 100)
    layer.setPlacement(placement)
    layer.setSubSymbol(OrvMarkerSymbolV2.createSimple({"name": "square", "color": "0,0,255", "size": "2", "outline_style": "no"}))
    return layer


def simple_fill():
    return OrvSimpleFillSymbolLayerV2(QColor(0, 0, 255), 1, QColor(0, 0, 0), 0)


def gradient():
    return OrvGradientFillSymbolLayerV2(QColor(0, 0, 255), QColor(255, 255, 255))


def shapeburst():
    return OrvShapeburstFillSymbolLayerV2(QColor(0, 0, 255), QColor(255, 255, 255), useWholeShape=True)


def svg_fill():
    layer = OrvSVGFillSymbolLayer(QByteArray(HALF), 5)
    return layer


def line_pattern():
    layer = OrvLinePatternFillSymbolLayer()
    layer.setLineAngle(0)
    layer.setDistance(3)
    layer.setLineWidth(0.5)
    return layer


def point_pattern():
    layer = OrvPointPatternFillSymbolLayer()
    layer.setDistanceX(4)
    layer.setDistanceY(4)
    layer.setSubSymbol(OrvMarkerSymbolV2.createSimple({"name": "square", "color": "0,0,255", "size": "1.5", "outline_style": "no"}))
    return layer


def generator():
    layer = OrvGeometryGeneratorSymbolLayerV2.create({"geometryModifier": "$geometry", "SymbolType": "Fill"})
    layer.setSubSymbol(OrvFillSymbolV2.createSimple({"color": "0,0,255", "outline_style": "no"}))
    return layer


def with_symbol(make_symbol, make_layer, change):
    def build():
        symbol = make_symbol(make_layer())
        change(symbol)
        return symbol
    return build


def with_layer(make_symbol, make_layer, change):
    def build():
        layer = make_layer()
        change(layer)
        return make_symbol(layer)
    return build


def svg_file_path(tmp):
    path = tmp / "top.svg"
    path.write_bytes(TOP)
    return str(path)


# (id, geometry, the default symbol, the symbol with the setting)
CASES = [
    ("ellipse: symbol size", POINT, with_symbol(marker_of, ellipse, lambda s: None), with_symbol(marker_of, ellipse, lambda s: s.setSize(12))),
    ("ellipse: layer size", POINT, with_layer(marker_of, ellipse, lambda l: None), with_layer(marker_of, ellipse, lambda l: l.setSize(12))),
    ("ellipse: symbol data-defined size", POINT, with_symbol(marker_of, ellipse, lambda s: None),
     with_symbol(marker_of, ellipse, lambda s: s.setDataDefinedSize(OrvDataDefined(True, True, "12")))),
    ("ellipse: symbol data-defined angle", POINT, with_symbol(marker_of, ellipse, lambda s: None),
     with_symbol(marker_of, ellipse, lambda s: s.setDataDefinedAngle(OrvDataDefined(True, True, "90")))),
    ("ellipse: area scale method", POINT,
     with_symbol(marker_of, ellipse, lambda s: s.setDataDefinedSize(OrvDataDefined(True, True, "16"))),
     with_symbol(marker_of, ellipse, lambda s: (s.setDataDefinedSize(OrvDataDefined(True, True, "16")), s.setScaleMethod(OrvSymbolV2.ScaleArea)))),
    ("simple marker: data-defined outline_width", POINT, with_layer(marker_of, simple_marker, lambda l: None),
     with_layer(marker_of, simple_marker, lambda l: dd(l, "outline_width", "2"))),
    ("simple marker: data-defined name", POINT, with_layer(marker_of, simple_marker, lambda l: None),
     with_layer(marker_of, simple_marker, lambda l: dd(l, "name", "'triangle'"))),
    ("simple marker: data-defined outline_style", POINT, with_layer(marker_of, simple_marker, lambda l: l.setOutlineWidth(1)),
     with_layer(marker_of, simple_marker, lambda l: (l.setOutlineWidth(1), dd(l, "outline_style", "'no'")))),
    ("simple marker: data-defined anchor points", POINT, with_layer(marker_of, simple_marker, lambda l: None),
     with_layer(marker_of, simple_marker, lambda l: (dd(l, "horizontal_anchor_point", "0"), dd(l, "vertical_anchor_point", "0")))),
    ("filled marker: data-defined name", POINT, with_layer(marker_of, filled_marker, lambda l: None),
     with_layer(marker_of, filled_marker, lambda l: dd(l, "name", "'triangle'"))),
    ("simple line: data-defined line_style", LINE, with_layer(line_of, simple_line, lambda l: None),
     with_layer(line_of, simple_line, lambda l: dd(l, "line_style", "'dot'"))),
    ("arrow: layer output unit", LINE, with_layer(line_of, arrow, lambda l: None),
     with_layer(line_of, arrow, lambda l: l.setOutputUnit(OrvSymbolV2.MapUnit))),
    ("arrow: symbol output unit", LINE, with_symbol(line_of, arrow, lambda s: None),
     with_symbol(line_of, arrow, lambda s: s.setOutputUnit(OrvSymbolV2.MapUnit))),
    ("arrow: symbol width", LINE, with_symbol(line_of, arrow, lambda s: None), with_symbol(line_of, arrow, lambda s: s.setWidth(3))),
    ("arrow: symbol data-defined width", LINE, with_symbol(line_of, arrow, lambda s: None),
     with_symbol(line_of, arrow, lambda s: s.setDataDefinedWidth(OrvDataDefined(True, True, "3")))),
    ("arrow: data-defined head_type", LINE, with_layer(line_of, arrow, lambda l: None), with_layer(line_of, arrow, lambda l: dd(l, "head_type", "2"))),
    ("arrow: data-defined arrow_type", LINE, with_layer(line_of, arrow, lambda l: None), with_layer(line_of, arrow, lambda l: dd(l, "arrow_type", "1"))),
    ("arrow: data-defined offset", LINE, with_layer(line_of, arrow, lambda l: None), with_layer(line_of, arrow, lambda l: dd(l, "offset", "3"))),
    ("marker line: symbol data-defined width", LINE, with_symbol(line_of, marker_line, lambda s: None),
     with_symbol(line_of, marker_line, lambda s: s.setDataDefinedWidth(OrvDataDefined(True, True, "5")))),
    ("marker line: offset along line, first vertex", LINE, with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.FirstVertex), lambda l: None),
     with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.FirstVertex), lambda l: l.setOffsetAlongLine(3))),
    ("marker line: offset along line, last vertex", LINE, with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.LastVertex), lambda l: None),
     with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.LastVertex), lambda l: l.setOffsetAlongLine(3))),
    ("marker line: offset along line, central point", LINE, with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.CentralPoint), lambda l: None),
     with_layer(line_of, lambda: marker_line(OrvMarkerLineSymbolLayerV2.CentralPoint), lambda l: l.setOffsetAlongLine(3))),
    ("simple fill: data-defined fill_style", SQUARE, with_layer(fill_of, simple_fill, lambda l: None),
     with_layer(fill_of, simple_fill, lambda l: dd(l, "fill_style", "'cross'"))),
    ("gradient: data-defined gradient_type", SQUARE, with_layer(fill_of, gradient, lambda l: None),
     with_layer(fill_of, gradient, lambda l: dd(l, "gradient_type", "'radial'"))),
    ("gradient: data-defined coordinate_mode", SQUARE, with_layer(fill_of, gradient, lambda l: None),
     with_layer(fill_of, gradient, lambda l: dd(l, "coordinate_mode", "'viewport'"))),
    ("gradient: data-defined spread", SQUARE, with_layer(fill_of, gradient, lambda l: dd(l, "reference2_y", "0.5")),
     with_layer(fill_of, gradient, lambda l: (dd(l, "reference2_y", "0.5"), dd(l, "spread", "'reflect'")))),
    ("gradient: data-defined reference points", SQUARE, with_layer(fill_of, gradient, lambda l: None),
     with_layer(fill_of, gradient, lambda l: (dd(l, "reference1_x", "0"), dd(l, "reference1_y", "0"), dd(l, "reference2_x", "1")))),
    ("gradient: data-defined centroid reference", SQUARE, with_layer(fill_of, gradient, lambda l: None),
     with_layer(fill_of, gradient, lambda l: dd(l, "reference1_iscentroid", "1"))),
    ("gradient: data-defined offset", SQUARE, with_layer(fill_of, gradient, lambda l: None),
     with_layer(fill_of, gradient, lambda l: dd(l, "offset", "'3,3'"))),
    ("shapeburst: data-defined use_whole_shape", SQUARE, with_layer(fill_of, shapeburst, lambda l: l.setMaxDistance(1)),
     with_layer(fill_of, shapeburst, lambda l: (l.setMaxDistance(1), dd(l, "use_whole_shape", "0")))),
    ("shapeburst: data-defined offset", SQUARE, with_layer(fill_of, shapeburst, lambda l: None),
     with_layer(fill_of, shapeburst, lambda l: dd(l, "offset", "'3,3'"))),
    ("svg fill: symbol opacity", SQUARE, with_symbol(fill_of, svg_fill, lambda s: None), with_symbol(fill_of, svg_fill, lambda s: s.setAlpha(0.3))),
    ("svg fill: data-defined svgFile", SQUARE, with_layer(fill_of, svg_fill, lambda l: None),
     with_layer(fill_of, svg_fill, lambda l: dd(l, "svgFile", "'%s'" % svg_file_path(SVG_DIR)))),
    ("geometry generator: symbol opacity", SQUARE, with_symbol(fill_of, generator, lambda s: None),
     with_symbol(fill_of, generator, lambda s: s.setAlpha(0.3))),
    ("line pattern: data-defined linewidth", SQUARE, with_layer(fill_of, line_pattern, lambda l: None),
     with_layer(fill_of, line_pattern, lambda l: dd(l, "linewidth", "1.5"))),
    ("line pattern: data-defined color", SQUARE, with_layer(fill_of, line_pattern, lambda l: None),
     with_layer(fill_of, line_pattern, lambda l: dd(l, "color", "'#ff0000'"))),
    ("line pattern: data-defined offset", SQUARE, with_layer(fill_of, line_pattern, lambda l: None),
     with_layer(fill_of, line_pattern, lambda l: dd(l, "offset", "1.5"))),
    ("line pattern: fill angle", SQUARE, with_layer(fill_of, line_pattern, lambda l: None), with_layer(fill_of, line_pattern, lambda l: l.setAngle(45))),
    ("line pattern: symbol angle", SQUARE, with_symbol(fill_of, line_pattern, lambda s: None), with_symbol(fill_of, line_pattern, lambda s: s.setAngle(45))),
    ("point pattern: fill angle", SQUARE, with_layer(fill_of, point_pattern, lambda l: None), with_layer(fill_of, point_pattern, lambda l: l.setAngle(45))),
]


SVG_DIR = None


@pytest.fixture(autouse=True, scope="module")
def svg_dir(tmp_path_factory):
    global SVG_DIR
    SVG_DIR = tmp_path_factory.mktemp("svg")
    yield


@pytest.mark.parametrize("wkt, default, changed", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_each_setting_changes_the_drawing(wkt, default, changed):
    a, b = picture(default(), wkt), picture(changed(), wkt)
    assert ink(a).sum() > 0
    assert (a != b).any(axis=2).sum() > 10


def test_the_ellipse_scales_with_the_marker_size():
    base = box(picture(marker_of(ellipse()), POINT))
    assert base == pytest.approx((16, 12), abs=1)  # 4 x 3 mm
    symbol = marker_of(ellipse())
    symbol.setSize(12)
    assert box(picture(symbol, POINT)) == pytest.approx((48, 36), abs=1)
    sized = marker_of(ellipse())
    sized.setDataDefinedSize(OrvDataDefined(True, True, "8"))
    assert box(picture(sized, POINT)) == pytest.approx((32, 24), abs=1)
    sized.setScaleMethod(OrvSymbolV2.ScaleArea)  # sqrt(8) mm across
    assert box(picture(sized, POINT))[0] == pytest.approx(4 * 8 ** 0.5, abs=1)
    turned = marker_of(ellipse())
    turned.setDataDefinedAngle(OrvDataDefined(True, True, "90"))
    assert box(picture(turned, POINT)) == pytest.approx((12, 16), abs=1)


def test_the_arrow_draws_its_width_in_its_unit():
    def height(change):
        symbol = line_of(arrow())
        change(symbol)
        return box(picture(symbol, LINE))[1]
    plain = height(lambda s: None)  # 1 mm shaft, 1.5 mm head thickness each side: 4 mm
    assert plain == pytest.approx(16, abs=2)
    assert height(lambda s: s.setWidth(3)) == pytest.approx(24, abs=2)
    # In map units: 1 + 2 * 1.5 units = 8 px.
    assert height(lambda s: s.setOutputUnit(OrvSymbolV2.MapUnit)) == pytest.approx(8, abs=2)


def test_a_line_pattern_fill_rebuilt_from_its_properties_draws_the_same():
    layer = line_pattern()
    layer.setOutputUnit(OrvSymbolV2.MapUnit)
    copy = OrvLinePatternFillSymbolLayer.create(layer.properties())
    assert copy.lineWidthUnit() == OrvSymbolV2.MapUnit
    assert (picture(fill_of(layer), SQUARE) == picture(fill_of(copy), SQUARE)).all()


@pytest.mark.parametrize("placement, moved", [
    (OrvMarkerLineSymbolLayerV2.FirstVertex, 12),    # 3 mm forward from the start
    (OrvMarkerLineSymbolLayerV2.LastVertex, -12),    # 3 mm back from the end
    (OrvMarkerLineSymbolLayerV2.CentralPoint, 12),   # 3 mm forward from the middle
])
def test_the_offset_along_the_line_moves_first_last_and_central_markers(placement, moved):
    def centre(offset):
        layer = marker_line(placement)
        layer.setOffsetAlongLine(offset)
        ys, xs = numpy.nonzero(ink(picture(line_of(layer), LINE)))
        return xs.mean()
    assert centre(3) - centre(0) == pytest.approx(moved, abs=1)
