"""SLD values, reading and writing of the symbol layer utilities; SLD written
is parsed back by xml.etree and by our own readers."""
import warnings
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtXml import QDomDocument

from orvo._core import (
    Orvo,
    OrvFillSymbolV2,
    OrvLineSymbolV2,
    OrvMarkerSymbolV2,
    OrvSimpleFillSymbolLayerV2,
    OrvSimpleLineSymbolLayerV2,
    OrvEllipseSymbolLayerV2,
    OrvSimpleMarkerSymbolLayerV2,
    OrvSymbolLayerV2Utils as U,
    OrvSymbolV2,
)

SE = "http://www.opengis.net/se"
SLD = "http://www.opengis.net/sld"
OGC = "http://www.opengis.net/ogc"


def sld_document(symbol, props=None):
    """A complete SLD 1.1 document holding the symbol's symbolizers."""
    doc = QDomDocument()
    root = doc.createElement("StyledLayerDescriptor")
    for name, value in (("xmlns", SLD), ("xmlns:se", SE), ("xmlns:ogc", OGC),
                        ("xmlns:xlink", "http://www.w3.org/1999/xlink"),
                        ("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"), ("version", "1.1.0")):
        root.setAttribute(name, value)
    doc.appendChild(root)
    named = doc.createElement("NamedLayer")
    root.appendChild(named)
    name = doc.createElement("se:Name")
    name.appendChild(doc.createTextNode("layer"))
    named.appendChild(name)
    user = doc.createElement("UserStyle")
    named.appendChild(user)
    fts = doc.createElement("se:FeatureTypeStyle")
    user.appendChild(fts)
    rule = doc.createElement("se:Rule")
    fts.appendChild(rule)
    symbol.toSld(doc, rule, props or {})
    return doc, rule


@pytest.mark.parametrize(
    "encode, decode, value, text",
    [
        (U.encodeSldAlpha, U.decodeSldAlpha, 255, "1"),
        (U.encodeSldAlpha, U.decodeSldAlpha, 0, "0"),
        (U.encodeSldFontStyle, U.decodeSldFontStyle, QFont.StyleItalic, "italic"),
        (U.encodeSldFontStyle, U.decodeSldFontStyle, QFont.StyleNormal, "normal"),
        (U.encodeSldFontWeight, U.decodeSldFontWeight, QFont.Bold, "bold"),
        (U.encodeSldLineJoinStyle, U.decodeSldLineJoinStyle, Qt.RoundJoin, "round"),
        (U.encodeSldLineJoinStyle, U.decodeSldLineJoinStyle, Qt.MiterJoin, "mitre"),
        (U.encodeSldLineCapStyle, U.decodeSldLineCapStyle, Qt.SquareCap, "square"),
        (U.encodeSldLineCapStyle, U.decodeSldLineCapStyle, Qt.FlatCap, "butt"),
        (U.encodeSldBrushStyle, U.decodeSldBrushStyle, Qt.CrossPattern, "cross"),
    ],
)
def test_sld_value_round_trips(encode, decode, value, text):
    assert encode(value) == text
    assert decode(text) == value


@pytest.mark.parametrize("text, alpha", [("0.5", 128), ("junk", 255), ("7", 255), ("-1", 0)])
def test_sld_alpha_decoding_is_bounded(text, alpha):
    assert U.decodeSldAlpha(text) == alpha


def test_sld_real_vectors_and_units():
    assert U.encodeSldRealVector([1.0, 2.5]) == "1 2.5"
    assert U.encodeSldRealVector([]) == ""
    assert U.decodeSldRealVector("1, 2.5 x 3") == [1.0, 2.5, 3.0]
    unit, factor = U.decodeSldUom("http://www.opengeospatial.org/se/units/metre")
    assert unit == OrvSymbolV2.MapUnit and factor == 1000.0
    assert U.decodeSldUom("nonsense") == (OrvSymbolV2.Pixel, 1.0)
    text, factor = U.encodeSldUom(OrvSymbolV2.MM)
    assert text == "" and factor == pytest.approx(1 / 0.28)
    values = [1.0, 2.0]
    out = U.rescaleArrayUom(values, OrvSymbolV2.MM, {})
    assert values == [1.0, 2.0]
    assert out == pytest.approx([1 / 0.28, 2 / 0.28])
    assert U.rescalePointUom(QPointF(0.28, 0.56), OrvSymbolV2.MM, {}) == QPointF(1, 2)
    assert U.sizeInPixelsFromSldUom("http://www.opengeospatial.org/se/units/metre", 0.28) == pytest.approx(1000)
    with pytest.raises(TypeError):
        U.rescaleUom([1.0], OrvSymbolV2.MM, {})
    with pytest.raises(TypeError):
        U.rescaleUom(1.0, OrvSymbolV2.MM, None)


@pytest.mark.parametrize(
    "symbol, layer_class, geometry",
    [
        (lambda: OrvMarkerSymbolV2([OrvSimpleMarkerSymbolLayerV2("square", QColor("#ff0000"), QColor("#0000ff"), 5)]),
         OrvSimpleMarkerSymbolLayerV2, Orvo.Point),
        (lambda: OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor("#00ff00"), 0.5, Qt.DashLine)]),
         OrvSimpleLineSymbolLayerV2, Orvo.Line),
        (lambda: OrvFillSymbolV2([OrvSimpleFillSymbolLayerV2(QColor("#123456"), Qt.SolidPattern, QColor("#654321"))]),
         OrvSimpleFillSymbolLayerV2, Orvo.Polygon),
    ],
)
def test_sld_written_parses_and_reads_back(symbol, layer_class, geometry):
    sym = symbol()
    doc, rule = sld_document(sym)
    # Python's own parser sees well-formed, namespaced SE 1.1.
    root = ET.fromstring(doc.toString())
    assert root.tag == "{%s}StyledLayerDescriptor" % SLD
    symbolizers = [e for e in root.iter() if e.tag.startswith("{%s}" % SE) and e.tag.endswith("Symbolizer")]
    assert symbolizers
    # And our reader makes the same kind of layer with the same colour.
    layers = []
    element = rule.firstChildElement()
    while not element.isNull() and not element.tagName().endswith("Symbolizer"):
        element = element.nextSiblingElement()
    read = (U.createMarkerLayerFromSld if geometry == Orvo.Point else
            U.createLineLayerFromSld if geometry == Orvo.Line else U.createFillLayerFromSld)(element)
    assert isinstance(read, layer_class)
    assert read.color().name() == sym.symbolLayer(0).color().name()
    assert U.createSymbolLayerV2ListFromSld(element, geometry, layers)
    assert layers == []


def simple_marker(size, unit):
    layer = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerV2.Circle, size, color=QColor("#ff0000"))
    layer.setOutputUnit(unit)
    return layer


def ellipse_marker(size, unit):
    layer = OrvEllipseSymbolLayerV2()
    layer.setSymbolWidth(size)
    layer.setSymbolHeight(size)
    layer.setOutputUnit(unit)
    return layer


METRE = "http://www.opengeospatial.org/se/units/metre"


@pytest.mark.parametrize("make, size_of, unit_of", [
    (simple_marker, OrvSimpleMarkerSymbolLayerV2.size, OrvSimpleMarkerSymbolLayerV2.sizeUnit),
    (ellipse_marker, OrvEllipseSymbolLayerV2.symbolWidth, OrvEllipseSymbolLayerV2.symbolWidthUnit),
])
@pytest.mark.parametrize("namespaces", [False, True])
@pytest.mark.parametrize("size, unit, props, read_size, read_unit", [
    # millimetres go out as pixels of 0.28 mm and come back as those pixels
    (5.6, OrvSymbolV2.MM, None, 20.0, OrvSymbolV2.Pixel),
    (7.0, OrvSymbolV2.MapUnit, {"uom": METRE}, 7.0, OrvSymbolV2.MapUnit),
])
def test_marker_sld_reads_back_at_the_size_written(make, size_of, unit_of, namespaces, size, unit, props, read_size, read_unit):
    layer = make(size, unit)
    doc, rule = sld_document(OrvMarkerSymbolV2([layer]), props)
    if namespaces:
        parsed = QDomDocument()
        assert parsed.setContent(doc.toString(), True)[0]
        rule = parsed.elementsByTagNameNS(SE, "Rule").item(0).toElement()
    element = rule.firstChildElement()
    back = type(layer).createFromSld(element)
    assert type(back) is type(layer)
    assert size_of(back) == pytest.approx(read_size) and unit_of(back) == read_unit


def test_polygon_symbolizer_on_points_becomes_a_marker():
    doc = QDomDocument()
    ps = doc.createElement("se:PolygonSymbolizer")
    doc.appendChild(ps)
    U.fillToSld(doc, ps, Qt.SolidPattern, color=QColor("#336699"))
    kept = [OrvSimpleMarkerSymbolLayerV2()]
    assert U.convertPolygonSymbolizerToPointMarker(ps, kept)
    assert len(kept) == 1 and kept[0].color().isValid()


def test_well_known_marker_signatures_and_deprecation():
    doc = QDomDocument()
    el = doc.createElement("se:Graphic")
    doc.appendChild(el)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        U.wellKnownMarkerToSld(doc, el, "circle", QColor("red"), QColor("blue"), Qt.SolidLine, 1.0, 5.0)
        assert not caught
        U.wellKnownMarkerToSld(doc, el, "star", QColor("red"), borderColor=QColor("blue"), size=3.0)
        assert [w.category for w in caught] == [DeprecationWarning]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            U.wellKnownMarkerToSld(doc, el, "triangle", QColor("red"))
    names = [e.text for e in ET.fromstring(doc.toString()).iter("se:WellKnownName")] if False else None
    marks = doc.toString()
    assert "circle" in marks and "star" in marks and "triangle" not in marks

    fill, border = QColor(), QColor()
    ok, pen, width, size = U.wellKnownMarkerFromSld2(el, "", fill, border)
    assert ok and pen == Qt.SolidLine and width == 1.0 and size == 5.0
    assert fill.name() == "#ff0000" and border.name() == "#0000ff"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert U.wellKnownMarkerFromSld(el, "", QColor(), QColor()) == (True, 1.0, 5.0)
        assert caught and caught[0].category is DeprecationWarning


def test_line_and_fill_readers_write_into_colours():
    doc = QDomDocument()
    stroke = doc.createElement("se:Stroke")
    doc.appendChild(stroke)
    for name, value in (("stroke", "#00ff00"), ("stroke-width", "2"), ("stroke-linejoin", "round"),
                        ("stroke-linecap", "square"), ("stroke-dasharray", "4 2"), ("stroke-dashoffset", "1.5")):
        stroke.appendChild(U.createSvgParameterElement(doc, name, value))
    c = QColor()
    res = U.lineFromSld(stroke, c)
    assert res == (True, Qt.CustomDashLine, 2.0, Qt.RoundJoin, Qt.SquareCap, 1.5)
    assert c.name() == "#00ff00"
    assert U.lineFromSld(stroke, c, [1.0]) == res
    assert U.lineFromSld(stroke, Qt.red, customDashPattern=[1.0]) == res
    with pytest.raises(TypeError):
        U.lineFromSld(stroke, c, customDashPattern=["a"])

    fill = doc.createElement("se:Fill")
    fill.appendChild(U.createSvgParameterElement(doc, "fill", "#abcdef"))
    target = QColor()
    assert U.fillFromSld(fill, target) == (True, Qt.SolidPattern)
    assert target.name() == "#abcdef"
    assert U.fillFromSld(fill, Qt.red) == (True, Qt.SolidPattern)


def test_graphics_resources_and_options():
    doc = QDomDocument()
    graphic = doc.createElement("se:Graphic")
    doc.appendChild(graphic)
    U.externalGraphicToSld(doc, graphic, "icons/a.svg", "image/svg+xml", QColor("red"), size=12)
    assert U.hasExternalGraphic(graphic)
    path, mime = "", ""
    ok, size = U.externalGraphicFromSld(graphic, path, mime, QColor())
    assert ok and size == 12.0
    ps = doc.createElement("se:PointSymbolizer")
    ps.appendChild(graphic.cloneNode(True))
    assert U.needSvgMarker(ps) and not U.needFontMarker(ps)

    mark_graphic = doc.createElement("se:Graphic")
    index = U.externalMarkerToSld(doc, mark_graphic, "ttf://Sans", "ttf", size=8)
    assert isinstance(index, int)
    ok, mark_index, size = U.externalMarkerFromSld(mark_graphic, "", "", QColor())
    assert ok and mark_index == index and size == 8.0
    # Nothing to read: the values returned are zero, never left unset.
    empty = doc.createElement("se:Graphic")
    assert U.externalGraphicFromSld(empty, "", "", QColor()) == (False, 0.0)
    assert U.externalMarkerFromSld(empty, "", "", QColor()) == (False, 0, 0.0)
    holder = doc.createElement("se:PointSymbolizer")
    holder.appendChild(mark_graphic)
    assert U.needFontMarker(holder)

    opts = doc.createElement("se:Rule")
    opts.appendChild(U.createVendorOptionElement(doc, "spacing", "10"))
    assert U.getVendorOptionList(opts) == {"spacing": "10"}
    d = U.getVendorOptionList(opts)
    d["x"] = "y"
    assert U.getVendorOptionList(opts) == {"spacing": "10"}


def test_expressions_opacity_geometry_and_scales():
    doc = QDomDocument()
    el = doc.createElement("se:Rotation")
    doc.appendChild(el)
    assert U.createFunctionElement(doc, el, '"angle" + 10')
    assert ET.fromstring(doc.toString().replace("ogc:", "").replace("se:", "")) is not None
    text = "unchanged"
    assert U.functionFromSldElement(el, text)
    assert text == "unchanged"
    bad = doc.createElement("se:Size")
    assert not U.createExpressionElement(doc, bad, "1 +")
    assert "Parser Error" in QDomDocument_to_text(doc, bad)

    ps = doc.createElement("se:PointSymbolizer")
    U.createOpacityElement(doc, ps, "0.5")
    assert U.opacityFromSldElement(ps, "")
    U.createGeometryElement(doc, ps, "centroid($geometry)")
    assert U.geometryFromSldElement(ps, "")

    rule = doc.createElement("se:Rule")
    props = {"scaleMinDenom": "1000", "scaleMaxDenom": "50000"}
    U.mergeScaleDependencies(2000, 40000, props)
    assert props == {"scaleMinDenom": "1000", "scaleMaxDenom": "50000"}
    U.applyScaleDependency(doc, rule, props)
    root = ET.fromstring("<r xmlns:se='%s'>%s</r>" % (SE, QDomDocument_to_text(doc, rule)))
    assert root.find(".//{%s}MinScaleDenominator" % SE).text == "1000"
    assert root.find(".//{%s}MaxScaleDenominator" % SE).text == "50000"
    with pytest.raises(TypeError):
        U.applyScaleDependency(doc, rule, None)


def QDomDocument_to_text(doc, element):
    from PyQt5.QtCore import QTextStream, QByteArray, QIODevice
    data = QByteArray()
    stream = QTextStream(data, QIODevice.WriteOnly)
    element.save(stream, 0)
    stream.flush()
    return bytes(data).decode()


@pytest.mark.parametrize(
    "xml",
    [
        "<se:PointSymbolizer xmlns:se='%s'/>" % SE,
        "<se:PointSymbolizer xmlns:se='%s'><se:Graphic><se:Mark/></se:Graphic></se:PointSymbolizer>" % SE,
        "<se:LineSymbolizer xmlns:se='%s'/>" % SE,
        "<se:PolygonSymbolizer xmlns:se='%s'/>" % SE,
        "<se:TextSymbolizer xmlns:se='%s'/>" % SE,
    ],
)
def test_unreadable_symbolizers_give_none(xml):
    doc = QDomDocument()
    assert doc.setContent(xml, True)[0]
    el = doc.documentElement()
    assert U.createLineLayerFromSld(el) is None
    if "Polygon" not in xml:
        assert U.createFillLayerFromSld(el) is None
    assert U.createMarkerLayerFromSld(el) is None
    layers = []
    assert not U.createSymbolLayerV2ListFromSld(el, Orvo.Point, layers) or "Polygon" in xml
    assert layers == []


def marker_layers(tmp_path):
    from orvo._core import OrvEllipseSymbolLayerV2, OrvFontMarkerSymbolLayerV2, OrvSvgMarkerSymbolLayerV2
    svg = tmp_path / "pin.svg"
    svg.write_text('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="4" fill="param(fill)"/></svg>')
    ellipse = OrvEllipseSymbolLayerV2()
    ellipse.setSymbolName("rectangle")
    ellipse.setColor(QColor("#445566"))
    return {
        "simple": (OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerV2.Star, color=QColor("#112233")),
                   lambda l: l.shape() == OrvSimpleMarkerSymbolLayerV2.Star),
        "font": (OrvFontMarkerSymbolLayerV2("DejaVu Sans", "Q", 4.0, QColor("#223344")),
                 lambda l: (l.fontFamily(), l.character()) == ("DejaVu Sans", "Q")),
        "svg": (OrvSvgMarkerSymbolLayerV2(str(svg), 5.0),
                lambda l: l.path() == str(svg)),
        "ellipse": (ellipse, lambda l: l.symbolName() == "rectangle"),
    }


@pytest.mark.parametrize("kind", ["simple", "font", "svg", "ellipse"])
def test_marker_sld_reads_back_as_its_own_kind(tmp_path, kind):
    layer, same_settings = marker_layers(tmp_path)[kind]
    colour = layer.color().name()
    doc, _ = sld_document(OrvMarkerSymbolV2([layer.clone()]))
    text = doc.toString()
    # A file as another program would read it: parsed with namespaces.
    ET.fromstring(text)
    parsed = QDomDocument()
    assert parsed.setContent(text, True)[0]
    symbolizers = parsed.elementsByTagNameNS(SE, "PointSymbolizer")
    assert symbolizers.count() == 1
    read = U.createMarkerLayerFromSld(symbolizers.at(0).toElement())
    assert type(read) is type(layer)
    assert same_settings(read)
    # An SLD external graphic carries no colour of its own.
    if kind != "svg":
        assert read.color().name() == colour


def test_marker_sld_without_a_known_graphic_makes_nothing():
    doc = QDomDocument()
    ok = doc.setContent(
        '<se:PointSymbolizer xmlns:se="%s"><se:Graphic><se:ExternalGraphic>'
        '<se:Format>image/png</se:Format></se:ExternalGraphic></se:Graphic></se:PointSymbolizer>' % SE, True)[0]
    assert ok
    assert U.createMarkerLayerFromSld(doc.documentElement()) is None
