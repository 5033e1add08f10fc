"""Old-style symbology read into the current renderers; pen and brush style names."""
import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtXml import QDomDocument

from orvo._core import (
    Orvo,
    OrvCategorizedSymbolRendererV2,
    OrvFillSymbolV2,
    OrvGraduatedSymbolRendererV2,
    OrvLineSymbolV2,
    OrvMarkerSymbolV2,
    OrvSingleSymbolRendererV2,
    OrvSymbologyV2Conversion as C,
    OrvVectorLayer,
)


def symbol(lower="", upper="", label="", fill=(255, 0, 0), outline=(0, 0, 255), style="DashLine", width="0.5",
           pattern="SolidPattern", point="hard:square", size="10"):
    return """<symbol><lowervalue>%s</lowervalue><uppervalue>%s</uppervalue><label>%s</label>
      <pointsymbol>%s</pointsymbol><pointsize>%s</pointsize><pointsizeunits>pixels</pointsizeunits>
      <outlinecolor red="%d" green="%d" blue="%d"/><outlinestyle>%s</outlinestyle><outlinewidth>%s</outlinewidth>
      <fillcolor red="%d" green="%d" blue="%d"/><fillpattern>%s</fillpattern></symbol>""" % (
        lower, upper, label, point, size, *outline, style, width, *fill, pattern)


def layer_node(body):
    doc = QDomDocument()
    ok = doc.setContent("<maplayer>%s</maplayer>" % body)[0]
    assert ok
    return doc, doc.documentElement()


@pytest.mark.parametrize("geometry, symbol_class", [(Orvo.Point, OrvMarkerSymbolV2), (Orvo.Line, OrvLineSymbolV2),
                                                    (Orvo.Polygon, OrvFillSymbolV2)])
def test_single_symbol(geometry, symbol_class):
    doc, node = layer_node("<singlesymbol>%s</singlesymbol>" % symbol())
    r = C.readOldRenderer(node, geometry)
    assert isinstance(r, OrvSingleSymbolRendererV2)
    s = r.symbol()
    assert isinstance(s, symbol_class)
    layer = s.symbolLayer(0)
    if geometry == Orvo.Line:
        assert layer.color().name() == "#0000ff" and layer.penStyle() == Qt.DashLine
        assert layer.width() == pytest.approx(0.5)
    else:
        assert layer.color().name() == "#ff0000"
    if geometry == Orvo.Point:
        assert s.size() == pytest.approx(2.8)


def test_graduated_and_unique_values():
    doc, node = layer_node("<graduatedsymbol><mode>Quantile</mode><classificationfield>pop</classificationfield>%s%s%s"
                           "</graduatedsymbol>" % (symbol("0", "10", "low"), symbol("10", "20"), symbol("x", "y")))
    r = C.readOldRenderer(node, Orvo.Polygon)
    assert isinstance(r, OrvGraduatedSymbolRendererV2)
    assert r.classAttribute() == "pop"
    assert [(g.lowerValue(), g.upperValue(), g.label()) for g in r.ranges()] == [(0, 10, "low"), (10, 20, "10 - 20")]
    assert r.mode() == OrvGraduatedSymbolRendererV2.Quantile

    doc, node = layer_node("<uniquevalue><classificationattribute>kind</classificationattribute>%s%s</uniquevalue>"
                           % (symbol("road"), symbol("rail", label="Railway")))
    r = C.readOldRenderer(node, Orvo.Line)
    assert isinstance(r, OrvCategorizedSymbolRendererV2)
    assert r.classAttribute() == "kind"
    assert [(c.value(), c.label()) for c in r.categories()] == [("road", "road"), ("rail", "Railway")]


def test_continuous_becomes_graduated_gradient():
    doc, node = layer_node("<continuoussymbol><classificationattribute>v</classificationattribute>"
                           "<lowestsymbol>%s</lowestsymbol><highestsymbol>%s</highestsymbol></continuoussymbol>"
                           % (symbol("0", fill=(0, 0, 0)), symbol("100", fill=(255, 255, 255))))
    r = C.readOldRenderer(node, Orvo.Polygon)
    ranges = r.ranges()
    assert len(ranges) == 5 and ranges[0].lowerValue() == 0 and ranges[-1].upperValue() == 100
    assert ranges[0].symbol().color().name() == "#000000"
    assert ranges[-1].symbol().color().name() == "#ffffff"


@pytest.mark.parametrize("body, geometry", [
    ("", Orvo.Point),
    ("<singlesymbol/>", Orvo.Point),
    ("<singlesymbol>%s</singlesymbol>" % symbol(), Orvo.UnknownGeometry),
    ("<continuoussymbol><lowestsymbol/></continuoussymbol>", Orvo.Polygon),
])
def test_nothing_readable_gives_none(body, geometry):
    doc, node = layer_node(body)
    assert C.readOldRenderer(node, geometry) is None


def test_malformed_values_take_defaults():
    doc, node = layer_node("<singlesymbol><symbol><pointsize>nan</pointsize><outlinestyle>Wavy</outlinestyle>"
                           "<fillcolor red='x'/></symbol></singlesymbol>")
    r = C.readOldRenderer(node, Orvo.Polygon)
    assert r.symbol().symbolLayer(0).borderStyle() == Qt.SolidLine


def test_renderer_passes_to_a_layer():
    doc, node = layer_node("<singlesymbol>%s</singlesymbol>" % symbol())
    r = C.readOldRenderer(node, Orvo.Point)
    layer = OrvVectorLayer("Point?crs=EPSG:4326", "p", "memory")
    layer.setRendererV2(r)
    del r
    assert isinstance(layer.rendererV2(), OrvSingleSymbolRendererV2)


@pytest.mark.parametrize("style", [Qt.NoPen, Qt.SolidLine, Qt.DashLine, Qt.DotLine, Qt.DashDotLine, Qt.DashDotDotLine])
def test_pen_style_names(style):
    back = C.qString2PenStyle(C.penStyle2QString(style))
    assert back == style and isinstance(back, Qt.PenStyle)


@pytest.mark.parametrize("style", [Qt.NoBrush, Qt.SolidPattern, Qt.Dense4Pattern, Qt.CrossPattern, Qt.DiagCrossPattern])
def test_brush_style_names(style):
    back = C.qString2BrushStyle(C.brushStyle2QString(style))
    assert back == style and isinstance(back, Qt.BrushStyle)


def test_unknown_names():
    assert C.qString2PenStyle("nothing") == Qt.SolidLine
    assert C.qString2BrushStyle("nothing") == Qt.SolidPattern
    assert C.penStyle2QString(Qt.DashLine) == "DashLine"
    assert isinstance(C(), C) and isinstance(C(C()), C)
