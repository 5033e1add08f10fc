"""Symbols and marker layers: pixel sizes from size, unit and resolution
computed by hand, properties and XML round trips, SLD read back by
xml.etree and by us, Python layers and the layer registry."""
import gc
import math
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvFeature, OrvFillSymbolV2, OrvGeometry, OrvLineSymbolV2, OrvMapUnitScale, OrvMarkerSymbolLayerV2,
                        OrvMarkerSymbolV2, OrvRenderContext, OrvSimpleMarkerSymbolLayerBase, OrvSimpleMarkerSymbolLayerV2,
                        OrvSymbolLayerV2, OrvSymbolLayerV2AbstractMetadata, OrvSymbolLayerV2Registry, OrvSymbolLayerV2Utils,
                        OrvSymbolV2, OrvSymbolV2RenderContext, OrvVectorLayer, Orvo)

Shape = OrvSimpleMarkerSymbolLayerBase


def canvas(size=100):
    img = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    img.fill(0)
    return img


def context_for(painter, dpmm=4.0, mupp=0.5, size=100):
    ctx = OrvRenderContext()
    ctx.setPainter(painter)
    ctx.setScaleFactor(dpmm)
    m2p = ctx.mapToPixel()
    m2p.setParameters(mupp, size * mupp / 2, size * mupp / 2, size, size, 0)
    ctx.setMapToPixel(m2p)
    return ctx


def opaque_extent(img):
    xs, ys = [], []
    for y in range(img.height()):
        for x in range(img.width()):
            if QColor.fromRgba(img.pixel(x, y)).alpha() > 128:
                xs.append(x)
                ys.append(y)
    return (min(xs), max(xs), min(ys), max(ys)) if xs else None


def scale(min_scale=0.0, max_scale=0.0, min_mm=None, max_mm=None):
    sc = OrvMapUnitScale(min_scale, max_scale)
    if min_mm is not None:
        sc.minSizeMMEnabled, sc.minSizeMM = True, min_mm
    if max_mm is not None:
        sc.maxSizeMMEnabled, sc.maxSizeMM = True, max_mm
    return sc


# size 5 in each unit; pixel sizes by hand: mm * dots per mm, map units / map units per pixel
@pytest.mark.parametrize("unit, dpmm, mupp, map_scale, denominator, size_px", [
    (OrvSymbolV2.MM, 4.0, 0.5, None, 1.0, 20.0),
    (OrvSymbolV2.MM, 300 / 25.4, 0.5, None, 1.0, 5 * 300 / 25.4),
    (OrvSymbolV2.Pixel, 4.0, 0.5, None, 1.0, 5.0),
    (OrvSymbolV2.Pixel, 300 / 25.4, 0.5, None, 1.0, 5.0),
    (OrvSymbolV2.MapUnit, 4.0, 0.5, None, 1.0, 10.0),
    (OrvSymbolV2.MapUnit, 4.0, 0.25, None, 1.0, 20.0),
    # at most 2 mm = 8 px, at least 6 mm = 24 px
    (OrvSymbolV2.MapUnit, 4.0, 0.5, scale(max_mm=2), 1.0, 8.0),
    (OrvSymbolV2.MapUnit, 4.0, 0.5, scale(min_mm=6), 1.0, 24.0),
    # drawn at 1:2000, honoured down to 1:1000 only: looks as at 1:1000, twice the size
    (OrvSymbolV2.MapUnit, 4.0, 0.5, scale(min_scale=1 / 1000), 2000.0, 20.0),
    # within the range nothing changes
    (OrvSymbolV2.MapUnit, 4.0, 0.5, scale(min_scale=1 / 4000), 2000.0, 10.0),
])
def test_square_marker_pixel_size_in_each_unit(unit, dpmm, mupp, map_scale, denominator, size_px):
    layer = OrvSimpleMarkerSymbolLayerV2(Shape.Square, 5, 0, OrvSymbolV2.ScaleDiameter, QColor(0, 0, 255), QColor(0, 0, 0))
    layer.setOutlineStyle(0)  # Qt.NoPen
    layer.setSizeUnit(unit)
    if map_scale is not None:
        layer.setSizeMapUnitScale(map_scale)
    sym = OrvMarkerSymbolV2([layer])
    img = canvas()
    p = QPainter(img)
    ctx = context_for(p, dpmm=dpmm, mupp=mupp)
    ctx.setRendererScale(denominator)
    sym.startRender(ctx)
    sym.renderPoint(QPointF(50, 50), None, ctx)
    sym.stopRender(ctx)
    p.end()
    x0, x1, y0, y1 = opaque_extent(img)
    assert x1 - x0 + 1 == pytest.approx(size_px, abs=1)
    assert y1 - y0 + 1 == pytest.approx(size_px, abs=1)
    assert QColor(img.pixel(50, 50)).getRgb()[:3] == (0, 0, 255)
    half = size_px / 2
    assert x0 >= 50 - half - 1 and x1 <= 50 + half + 1
    assert y0 >= 50 - half - 1 and y1 <= 50 + half + 1


def test_circle_offset_angle_and_opacity():
    layer = OrvSimpleMarkerSymbolLayerV2(Shape.Circle, 4, 0, OrvSymbolV2.ScaleDiameter, QColor(255, 0, 0), QColor(0, 0, 0))
    layer.setOutlineStyle(0)
    layer.setOffset(QPointF(5, 0))  # 5 mm = 20 px to the right
    sym = OrvMarkerSymbolV2([layer])
    sym.setAlpha(0.5)
    img = canvas()
    p = QPainter(img)
    ctx = context_for(p)
    sym.startRender(ctx)
    sym.renderPoint(QPointF(40, 50), None, ctx)
    sym.stopRender(ctx)
    p.end()
    c = QColor.fromRgba(img.pixel(60, 50))
    assert c.alpha() == pytest.approx(128, abs=2)
    assert QColor.fromRgba(img.pixel(40, 50)).alpha() == 0
    x0, x1, _, _ = opaque_extent(img) or (0, 0, 0, 0)
    # a disc of 16 px around x = 60 (alpha 128 is not above the threshold)
    assert opaque_extent(img) is None or x0 >= 51


def test_every_shape_draws_inside_its_box():
    for shape in OrvSimpleMarkerSymbolLayerBase.availableShapes():
        layer = OrvSimpleMarkerSymbolLayerV2(shape, 20, 0, OrvSymbolV2.ScaleDiameter, QColor(0, 128, 0), QColor(0, 128, 0))
        layer.setSizeUnit(OrvSymbolV2.Pixel)
        layer.setOutlineWidth(1)
        layer.setOutlineWidthUnit(OrvSymbolV2.Pixel)
        sym = OrvMarkerSymbolV2([layer])
        img = canvas(60)
        p = QPainter(img)
        ctx = context_for(p)
        sym.startRender(ctx)
        sym.renderPoint(QPointF(30, 30), None, ctx)
        bounds = sym.bounds(QPointF(30, 30), ctx)
        sym.stopRender(ctx)
        p.end()
        ext = opaque_extent(img)
        assert ext is not None, OrvSimpleMarkerSymbolLayerBase.encodeShape(shape)
        x0, x1, y0, y1 = ext
        assert 19 <= x0 and x1 <= 41 and 19 <= y0 and y1 <= 41, OrvSimpleMarkerSymbolLayerBase.encodeShape(shape)
        assert bounds.width() <= 22 and bounds.height() <= 22


def test_shape_names():
    for shape in OrvSimpleMarkerSymbolLayerBase.availableShapes():
        name = OrvSimpleMarkerSymbolLayerBase.encodeShape(shape)
        assert OrvSimpleMarkerSymbolLayerBase.decodeShape(name) == (shape, True)
        assert OrvSimpleMarkerSymbolLayerBase.decodeShape(name.upper()) == (shape, True)
    assert OrvSimpleMarkerSymbolLayerBase.decodeShape("nonsense") == (Shape.Circle, False)
    assert not OrvSimpleMarkerSymbolLayerBase.shapeIsFilled(Shape.Cross)
    assert OrvSimpleMarkerSymbolLayerBase.shapeIsFilled(Shape.Star)


def test_layer_defaults_accessors_and_copies():
    l = OrvSimpleMarkerSymbolLayerV2()
    assert (l.shape(), l.size(), l.angle(), l.scaleMethod()) == (Shape.Circle, 2.0, 0.0, OrvSymbolV2.ScaleDiameter)
    assert l.color().getRgb() == (255, 0, 0, 255) and l.borderColor().getRgb() == (0, 0, 0, 255)
    assert l.layerType() == "SimpleMarker"
    l.setFillColor(QColor(1, 2, 3))
    assert l.color().getRgb()[:3] == (1, 2, 3)
    l.setOutlineColor(QColor(4, 5, 6))
    assert l.borderColor().getRgb()[:3] == (4, 5, 6)
    l.setDataDefinedProperty("size", "3 + 4")
    copy = l.clone()
    assert copy.properties() == l.properties()
    l.removeDataDefinedProperty("size")
    del l
    gc.collect()
    assert copy.hasDataDefinedProperty("size")  # the copy had its own
    assert OrvSimpleMarkerSymbolLayerV2(copy).properties() == copy.properties()


@pytest.mark.parametrize("props", [
    {},
    {"name": "star", "color": "1,2,3,255", "size": "7.5", "size_unit": "Pixel", "angle": "30", "offset": "1,2"},
    {"name": "bogus", "color": "red?", "size": "huge", "angle": "nan", "offset": "a,b", "joinstyle": "x",
     "outline_width": "-3", "horizontal_anchor_point": "9", "size_map_unit_scale": "1,2,3"},
])
def test_properties_round_trip_and_malformed_values(props):
    layer = OrvSimpleMarkerSymbolLayerV2.create(props)
    assert isinstance(layer, OrvSimpleMarkerSymbolLayerV2)
    again = OrvSimpleMarkerSymbolLayerV2.create(layer.properties())
    assert again.properties() == layer.properties()
    assert math.isfinite(layer.size()) and math.isfinite(layer.angle()) and layer.outlineWidth() >= 0


def test_symbol_xml_round_trip_and_hostile_xml():
    sym = OrvMarkerSymbolV2([OrvSimpleMarkerSymbolLayerV2(Shape.Diamond), OrvSimpleMarkerSymbolLayerV2(Shape.Cross2, 5)])
    sym.setAlpha(0.25)
    doc = QDomDocument()
    doc.appendChild(OrvSymbolLayerV2Utils.saveSymbol("s", sym, doc))
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)[0]
    loaded = OrvSymbolLayerV2Utils.loadSymbol(doc2.documentElement())
    assert isinstance(loaded, OrvMarkerSymbolV2) and loaded.alpha() == 0.25
    assert [l.properties() for l in loaded.symbolLayers()] == [l.properties() for l in sym.symbolLayers()]
    for bad in ['<symbol type="marker"><layer class="NoSuchLayer"><prop k="a" v="b"/></layer></symbol>',
                '<symbol type="spiral"><layer class="SimpleMarker"/></symbol>',
                '<symbol type="marker"/>', '<symbol type="marker" alpha="nan"><layer class="SimpleMarker"/></symbol>']:
        d = QDomDocument()
        assert d.setContent(bad)[0]
        s = OrvSymbolLayerV2Utils.loadSymbol(d.documentElement())
        assert s is None or 0 <= s.alpha() <= 1
    d = QDomDocument()
    assert not d.setContent('<symbol type="marker"><layer class="SimpleMarker"><prop k="a"')[0]


def test_sld_written_is_valid_and_read_back():
    layer = OrvSimpleMarkerSymbolLayerV2(Shape.Star, 3, 45, OrvSymbolV2.ScaleDiameter, QColor(10, 20, 30), QColor(40, 50, 60))
    layer.setOutlineWidth(0.56)
    layer.setOffset(QPointF(0.28, 0.56))
    sym = OrvMarkerSymbolV2([layer])
    doc = QDomDocument()
    root = doc.createElement("StyledLayerDescriptor")
    root.setAttribute("xmlns", "http://www.opengis.net/sld")
    root.setAttribute("xmlns:se", "http://www.opengis.net/se")
    root.setAttribute("version", "1.1.0")
    doc.appendChild(root)
    rule = doc.createElement("se:Rule")
    root.appendChild(rule)
    sym.toSld(doc, rule, {})
    text = doc.toString()
    tree = ET.fromstring(text)
    se = "{http://www.opengis.net/se}"
    graphic = tree.find(f"{se}Rule/{se}PointSymbolizer/{se}Graphic")
    assert graphic is not None
    assert graphic.find(f"{se}Mark/{se}WellKnownName").text == "star"
    fill = {p.get("name"): p.text for p in graphic.find(f"{se}Mark/{se}Fill")}
    assert fill == {"fill": "#0a141e"}
    stroke = {p.get("name"): p.text for p in graphic.find(f"{se}Mark/{se}Stroke")}
    assert stroke["stroke"] == "#28323c" and float(stroke["stroke-width"]) == pytest.approx(2)
    assert float(graphic.find(f"{se}Size").text) == pytest.approx(3 / 0.28)
    assert float(graphic.find(f"{se}Rotation").text) == 45
    assert float(graphic.find(f"{se}Displacement/{se}DisplacementX").text) == pytest.approx(1)

    parsed = QDomDocument()
    assert parsed.setContent(text, True)[0]
    symbolizer = parsed.documentElement().firstChildElement().firstChildElement()
    back = OrvSymbolLayerV2Utils.createMarkerLayerFromSld(symbolizer)
    assert isinstance(back, OrvSimpleMarkerSymbolLayerV2)
    assert back.shape() == Shape.Star and back.color().name() == "#0a141e" and back.angle() == 45


def test_python_marker_layer_in_a_symbol():
    class Dot(OrvMarkerSymbolLayerV2):
        def layerType(self):
            return "PyDot"

        def properties(self):
            return {"k": "v"}

        def clone(self):
            return Dot()

        def stopRender(self, context):
            pass

        def renderPoint(self, point, context):
            p = context.renderContext().painter()
            p.fillRect(int(point.x()) - 2, int(point.y()) - 2, 5, 5, QColor(7, 8, 9))

    sym = OrvMarkerSymbolV2([Dot()])
    gc.collect()
    assert type(sym.symbolLayer(0)).__name__ == "Dot"
    img = sym.asImage(QSize(20, 20))
    assert QColor(img.pixel(10, 10)).getRgb()[:3] == (7, 8, 9)
    clone = sym.clone()
    assert clone.symbolLayer(0).layerType() == "PyDot"
    doc = QDomDocument()
    el = doc.createElement("se:Rule")
    Dot().toSld(doc, el, {})
    assert "PyDot" in doc.toString() or el.childNodes().count() >= 1


def test_layer_ownership_in_symbols():
    sym = OrvMarkerSymbolV2()
    layer = OrvSimpleMarkerSymbolLayerV2()
    assert sym.appendSymbolLayer(layer)
    del layer
    gc.collect()
    assert sym.symbolLayer(0).layerType() == "SimpleMarker"
    taken = sym.takeSymbolLayer(0)
    assert sym.symbolLayerCount() == 0 and taken.layerType() == "SimpleMarker"
    assert sym.takeSymbolLayer(5) is None
    line = OrvLineSymbolV2()
    assert not line.appendSymbolLayer(OrvSimpleMarkerSymbolLayerV2())  # a marker layer in a line symbol
    assert line.symbolLayerCount() == 0
    assert OrvSymbolV2.defaultSymbol(Orvo.Point).symbolLayerCount() == 1
    with pytest.raises(TypeError):
        OrvSymbolV2(OrvSymbolV2.Marker, [])


def test_registry_and_python_metadata():
    reg = OrvSymbolLayerV2Registry.instance()
    assert "SimpleMarker" in reg.symbolLayersForType(OrvSymbolV2.Marker)
    assert isinstance(reg.createSymbolLayer("SimpleMarker"), OrvSimpleMarkerSymbolLayerV2)
    assert reg.createSymbolLayer("NoSuchLayer", {"a": "b"}) is None

    class Dot(OrvMarkerSymbolLayerV2):
        def layerType(self):
            return "PyDot2"

        def properties(self):
            return {}

        def clone(self):
            return Dot()

        def stopRender(self, c):
            pass

        def renderPoint(self, pt, c):
            pass

    class Meta(OrvSymbolLayerV2AbstractMetadata):
        def __init__(self):
            super().__init__("PyDot2", "Python dot", OrvSymbolV2.Marker)

        def createSymbolLayer(self, props):
            return Dot()

    own = OrvSymbolLayerV2Registry()
    meta = Meta()
    assert own.addSymbolLayerType(meta)
    del meta
    gc.collect()
    made = own.createSymbolLayer("PyDot2")
    assert made is not None and made.layerType() == "PyDot2"
    refused = Meta()
    assert not own.addSymbolLayerType(refused)
    assert refused.name() == "PyDot2"  # still the caller's, still alive


def test_symbol_layer_metadata_widgets_and_copies():
    from PyQt5.QtWidgets import QApplication, QLabel
    app = QApplication.instance() or QApplication([])
    assert isinstance(app, QApplication)

    class Plain(OrvSymbolLayerV2AbstractMetadata):
        def createSymbolLayer(self, props):
            return None

    class WithWidget(Plain):
        def createSymbolLayerWidget(self, layer):
            return QLabel("dot of %s" % (layer.name() if layer else "nothing"))

    plain = Plain("PlainDot", "Plain dot", OrvSymbolV2.Marker)
    assert plain.createSymbolLayerWidget(None) is None
    assert OrvSymbolLayerV2AbstractMetadata.createSymbolLayerWidget(plain, None) is None
    copy = WithWidget(plain)                       # the copy constructor
    assert (copy.name(), copy.visibleName(), copy.type()) == ("PlainDot", "Plain dot", OrvSymbolV2.Marker)
    widget = copy.createSymbolLayerWidget(OrvVectorLayer("Point", "places", "memory"))
    assert widget.text() == "dot of places"
    native = OrvSymbolLayerV2Registry.instance().symbolLayerMetadata("SimpleMarker")
    assert native.createSymbolLayerWidget(None) is None
    with pytest.raises(TypeError):
        WithWidget(None)


def test_symbol_render_context_state():
    ctx = OrvRenderContext()
    sc = OrvSymbolV2RenderContext(ctx, OrvSymbolV2.MM)
    assert (sc.alpha(), sc.selected(), sc.renderHints(), sc.feature(), sc.fields()) == (1.0, False, 0, None, None)
    sc.setAlpha(0.25), sc.setSelected(True), sc.setRenderHints(2), sc.setGeometryPartCount(3), sc.setGeometryPartNum(2)
    assert (sc.alpha(), sc.selected(), sc.renderHints(), sc.geometryPartCount(), sc.geometryPartNum()) == (0.25, True, 2, 3, 2)
    sc.setOutputUnit(OrvSymbolV2.Pixel)
    assert sc.outputUnit() == OrvSymbolV2.Pixel
    ctx.setScaleFactor(4)
    sc.setOutputUnit(OrvSymbolV2.MM)
    assert sc.outputPixelSize(2) == 8


def test_get_point_refuses_none():
    with pytest.raises(TypeError):
        OrvSymbolV2._getPoint(OrvRenderContext(), None)


def test_render_feature_draws_its_geometry():
    sym = OrvMarkerSymbolV2([OrvSimpleMarkerSymbolLayerV2(Shape.Square, 4, 0, OrvSymbolV2.ScaleDiameter, QColor(0, 0, 255))])
    sym.symbolLayer(0).setSizeUnit(OrvSymbolV2.Pixel)
    f = OrvFeature()
    f.setGeometry(OrvGeometry.fromWkt("MultiPoint((10 10), (20 30))"))
    img = canvas(50)
    p = QPainter(img)
    ctx = context_for(p, mupp=1.0, size=50)
    sym.startRender(ctx)
    sym.renderFeature(f, ctx)
    sym.stopRender(ctx)
    p.end()
    # map y grows up, pixel rows down: (10,10) -> (10,40), (20,30) -> (20,20)
    assert QColor(img.pixel(10, 40)).getRgb()[:3] == (0, 0, 255)
    assert QColor(img.pixel(20, 20)).getRgb()[:3] == (0, 0, 255)
    assert QColor.fromRgba(img.pixel(30, 30)).alpha() == 0


def simple(shape=Shape.Square, size=4):
    return OrvSimpleMarkerSymbolLayerV2(shape, size)


def test_layer_in_two_symbols_is_copied_not_shared():
    layer = simple()
    a = OrvMarkerSymbolV2([layer])
    b = OrvMarkerSymbolV2([layer])  # a has it already: b gets a copy
    assert b.symbolLayer(0) is not a.symbolLayer(0)
    c = OrvMarkerSymbolV2()
    assert c.appendSymbolLayer(a.symbolLayer(0))
    assert c.symbolLayer(0) is not a.symbolLayer(0)
    # a layer appended to its own symbol again is a copy as well
    assert a.appendSymbolLayer(a.symbolLayer(0)) and a.symbolLayerCount() == 2
    del a, layer
    gc.collect()
    assert b.symbolLayer(0).size() == 4 and c.symbolLayer(0).size() == 4


@pytest.mark.parametrize("make", [
    lambda: OrvMarkerSymbolV2([simple()]),
    lambda: OrvMarkerSymbolV2.createSimple({"name": "square", "size": "4"}),
    lambda: OrvSymbolV2.defaultSymbol(Orvo.Point),
])
def test_borrowed_layers_outlive_their_symbol_variable(make):
    sym = make()
    one = sym.symbolLayer(0)
    every = sym.symbolLayers()
    del sym
    gc.collect()
    # the layers keep their symbol alive, so they still have an object behind them
    assert one.layerType() == "SimpleMarker" and every[0].size() == one.size()
    assert one.clone().layerType() == "SimpleMarker"


def test_taken_deleted_and_refused_layers():
    from PyQt5 import sip
    sym = OrvMarkerSymbolV2([simple(size=1), simple(size=2), simple(size=3)])
    taken = sym.takeSymbolLayer(0)
    assert sip.ispyowned(taken) and sym.symbolLayerCount() == 2
    del sym
    gc.collect()
    assert taken.size() == 1  # deleting the symbol left the taken layer alone

    sym = OrvMarkerSymbolV2()
    held = simple(size=5)
    assert sym.appendSymbolLayer(held) and not sip.ispyowned(held)
    assert sym.deleteSymbolLayer(0)
    with pytest.raises(RuntimeError):
        held.size()  # its object is gone and Python is told so
    assert not sym.deleteSymbolLayer(0)

    line = OrvLineSymbolV2()
    refused = simple()
    assert not line.appendSymbolLayer(refused)
    assert not line.insertSymbolLayer(0, refused)
    assert sip.ispyowned(refused)  # still the caller's
    assert not sym.insertSymbolLayer(7, refused) and sip.ispyowned(refused)
    assert sym.insertSymbolLayer(0, refused) and not sip.ispyowned(refused)

    replacement = simple(size=9)
    old = sym.symbolLayer(0)
    assert sym.changeSymbolLayer(0, replacement)
    assert sym.symbolLayer(0).size() == 9
    with pytest.raises(RuntimeError):
        old.size()
    assert not sym.appendSymbolLayer(None)
    with pytest.raises(TypeError):
        OrvMarkerSymbolV2(None)
    with pytest.raises(TypeError):
        OrvMarkerSymbolV2([simple(), "not a layer"])


def test_clones_are_independent():
    sym = OrvMarkerSymbolV2([simple(size=3)])
    sym.setAlpha(0.5)
    copy = sym.clone()
    assert isinstance(copy, OrvMarkerSymbolV2) and copy.alpha() == 0.5
    assert copy.symbolLayer(0) is not sym.symbolLayer(0)
    clones = sym.cloneLayers()
    assert [type(l) for l in clones] == [type(l) for l in sym.symbolLayers()]
    assert OrvMarkerSymbolV2(clones).symbolLayerCount() == 1
    del sym
    gc.collect()
    assert copy.symbolLayer(0).size() == 3
    copy.symbolLayer(0).setSize(8)
    assert copy.size() == 8


@pytest.mark.parametrize("make", [OrvSimpleMarkerSymbolLayerV2, lambda: OrvSimpleMarkerSymbolLayerV2.create({"name": "triangle"})],
                         ids=["python", "core"])
def test_deprecated_shape_preparers(make):
    import warnings
    from PyQt5.QtGui import QPolygonF
    layer = make()
    layer.setShape(Shape.Triangle)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        # The layer's own shape for a null name; a name picks another.
        assert layer.prepareShape() is True
        assert layer.preparePath() is False  # a polygon shape has no path of its own
        assert layer.preparePath(name="circle") is True
        polygon = QPolygonF()
        assert layer.prepareShape("square", polygon) is True
        # The very polygon passed receives the outline (a closed square of side 2).
        assert [(p.x(), p.y()) for p in polygon][:4] == [(-1, -1), (1, -1), (1, 1), (-1, 1)]
        assert layer.prepareShape("cross", polygon) is False and polygon.isEmpty()
    assert len(caught) == 5 and all(w.category is DeprecationWarning for w in caught)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            layer.prepareShape("square", QPolygonF())
    assert layer.shape() == Shape.Triangle


def test_constructor_defaults_are_named():
    doc = OrvSimpleMarkerSymbolLayerV2.__doc__
    for name in ("DEFAULT_SIMPLEMARKER_COLOR", "DEFAULT_SIMPLEMARKER_BORDERCOLOR", "DEFAULT_SIMPLEMARKER_SIZE",
                 "DEFAULT_SIMPLEMARKER_ANGLE", "DEFAULT_SCALE_METHOD", "DEFAULT_SIMPLEMARKER_JOINSTYLE"):
        assert name in doc
    # And they are the values the layer is made with.
    l = OrvSimpleMarkerSymbolLayerV2(borderColor=QColor("#010203"))
    assert (l.color().getRgb(), l.borderColor().getRgb()[:3], l.size(), l.angle()) == ((255, 0, 0, 255), (1, 2, 3), 2.0, 0.0)
    assert (l.scaleMethod(), int(l.penJoinStyle())) == (OrvSymbolV2.ScaleDiameter, 64)
