"""Python line and fill layers drawn by native symbols: their methods are
called back, the bases' own implementations stay reachable, a missing or
failing method is reported and drawing carries on."""
import gc
import warnings

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QPainter, QPolygonF

from orvo._core import (OrvDataDefined, OrvFillSymbolLayerV2, OrvFillSymbolV2, OrvLineSymbolLayerV2, OrvLineSymbolV2,
                        OrvSimpleFillSymbolLayerV2, OrvSimpleLineSymbolLayerV2, OrvSymbolLayerV2, OrvSymbolV2)

from linefill_helpers import draw_fill, draw_layer, draw_line, poly, rect, rgba


class PyLine(OrvLineSymbolLayerV2):
    def __init__(self, *args):
        super().__init__(*args)
        self.calls = []

    def layerType(self):
        return "PyLine"

    def startRender(self, context):
        self.calls.append("start")

    def stopRender(self, context):
        self.calls.append("stop")

    def clone(self):
        return PyLine()

    def properties(self):
        return {"kind": "py"}

    def renderPolyline(self, points, context):
        self.calls.append(("line", [(p.x(), p.y()) for p in points]))
        p = context.renderContext().painter()
        p.setPen(QColor(0, 0, 255))
        p.drawPolyline(points)


class PyFill(OrvFillSymbolLayerV2):
    def __init__(self, *args):
        super().__init__(*args)
        self.rings = "unset"

    def layerType(self):
        return "PyFill"

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def clone(self):
        return PyFill()

    def properties(self):
        return {}

    def renderPolygon(self, points, rings, context):
        self.rings = rings
        p = context.renderContext().painter()
        p.setBrush(QColor(255, 0, 0))
        p.setPen(Qt.NoPen)
        self._renderPolygon(p, points, rings, context)


def test_python_line_layer_is_drawn_through_its_methods():
    layer = PyLine()
    sym = OrvLineSymbolV2([layer])
    gc.collect()
    img = draw_line(sym, poly((10, 50), (90, 50)))
    assert layer.calls[0] == "start" and layer.calls[-1] == "stop"
    assert layer.calls[1] == ("line", [(10.0, 50.0), (90.0, 50.0)])
    assert rgba(img, 50, 50)[:3] == (0, 0, 255)
    # the native clone of the symbol calls the Python clone
    assert sym.clone().symbolLayer(0).layerType() == "PyLine"
    layer.setWidth(2.5)
    assert layer.width() == 2.5 and sym.width() == 2.5


def test_polygon_outline_of_a_python_line_goes_through_the_base():
    layer = PyLine()
    hole = rect(40, 40, 60, 60)
    draw_layer(layer, lambda l, sc: l.renderPolygonOutline(rect(10, 10, 90, 90), [hole], sc))
    lines = [c for c in layer.calls if c[0] == "line"]
    assert len(lines) == 2 and lines[1][1][0] == (40.0, 40.0)
    layer.calls.clear()
    draw_layer(layer, lambda l, sc: l.renderPolygonOutline(rect(10, 10, 90, 90), None, sc))
    assert len([c for c in layer.calls if c[0] == "line"]) == 1


def test_python_fill_layer_gets_its_rings():
    layer = PyFill()
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(10, 10, 90, 90), [rect(40, 40, 60, 60)])
    assert [[(p.x(), p.y()) for p in r] for r in layer.rings][0][0] == (40.0, 40.0)
    assert rgba(img, 20, 20)[:3] == (255, 0, 0) and rgba(img, 50, 50)[3] == 0
    draw_fill(sym, rect(10, 10, 90, 90), None)
    assert layer.rings is None


def test_missing_method_is_reported_once_and_nothing_is_drawn(capsys):
    class NoDraw(OrvLineSymbolLayerV2):
        def layerType(self):
            return "NoDraw"

        def startRender(self, context):
            pass

        def stopRender(self, context):
            pass

        def clone(self):
            return NoDraw()

        def properties(self):
            return {}

    sym = OrvLineSymbolV2([NoDraw()])
    img = draw_line(sym, poly((10, 50), (90, 50)))
    first = capsys.readouterr().err
    assert "renderPolyline" in first
    assert rgba(img, 50, 50)[3] == 0
    draw_line(sym, poly((10, 50), (90, 50)))
    assert "renderPolyline" not in capsys.readouterr().err


def test_failing_override_gives_the_default(capsys):
    class Broken(PyLine):
        def outputUnit(self):
            return "millimetres"

        def renderPolyline(self, points, context):
            raise ValueError("boom")

    layer = Broken()
    sym = OrvLineSymbolV2([layer])
    draw_line(sym, poly((10, 50), (90, 50)))
    err = capsys.readouterr().err
    assert "boom" in err
    # the symbol reads the layer's unit natively: a wrong type gives MM
    assert sym.outputUnit() == OrvSymbolV2.MM
    assert "outputUnit" in capsys.readouterr().err


def test_abstract_methods_through_the_class():
    layer = PyLine()
    with pytest.raises(TypeError):
        OrvLineSymbolLayerV2.renderPolyline(layer, poly((0, 0), (1, 1)), None)
    with pytest.raises(TypeError):
        OrvLineSymbolLayerV2()
    with pytest.raises(TypeError):
        OrvFillSymbolLayerV2()
    simple = OrvSimpleLineSymbolLayerV2()

    def call_abstract(l, sc):
        with pytest.raises(TypeError, match="abstract"):
            OrvLineSymbolLayerV2.renderPolyline(simple, poly((0, 0), (5, 5)), sc)

    draw_layer(simple, call_abstract)


def test_base_method_through_the_class_does_not_recurse():
    class Wide(PyLine):
        def setWidth(self, w):
            self.calls.append(("setWidth", w))
            OrvLineSymbolLayerV2.setWidth(self, w * 2)

    layer = Wide()
    sym = OrvLineSymbolV2([layer])
    sym.setWidth(1.5)  # the native symbol calls the Python setWidth
    assert ("setWidth", 1.5) in layer.calls and layer.width() == 3.0


def test_simple_line_subclass_falls_back_and_overrides():
    class Thick(OrvSimpleLineSymbolLayerV2):
        def width(self):
            return 9.0

    layer = Thick()
    assert layer.width() == 9.0 and OrvSimpleLineSymbolLayerV2.width(layer) == 0.26
    sym = OrvLineSymbolV2([layer])
    assert sym.width() == 9.0  # the native symbol reaches the override
    assert type(sym.symbolLayer(0)) is Thick


def test_constructor_forms_of_the_bases():
    assert not PyLine().isLocked() and PyLine(True).isLocked()
    locked = PyFill(True)
    assert locked.isLocked()
    src = OrvSimpleLineSymbolLayerV2(QColor(1, 2, 3), 1.75)
    src.setOffset(-3.0), src.setWidthUnit(OrvSymbolV2.Pixel), src.setLocked(True)
    copy = PyLine(src)
    assert (copy.width(), copy.offset(), copy.widthUnit(), copy.isLocked()) == (1.75, -3.0, OrvSymbolV2.Pixel, True)
    assert copy.color().getRgb()[:3] == (1, 2, 3)
    fsrc = OrvSimpleFillSymbolLayerV2()
    fsrc.setAngle(30.5)
    assert PyFill(fsrc).angle() == 30.5


def test_python_fill_defaults_of_the_base():
    layer = PyFill()
    assert layer.outputUnit() == OrvSymbolV2.Mixed and layer.estimateMaxBleed() == 0.0
    layer.setOutputUnit(OrvSymbolV2.Pixel)
    assert layer.outputUnit() == OrvSymbolV2.Mixed
    assert PyLine().outputUnit() == OrvSymbolV2.MM


def test_protected_data_defined_helpers():
    layer = OrvSimpleLineSymbolLayerV2()
    layer.setDataDefinedProperty("width", OrvDataDefined(True, True, "1 + 1"))
    d = {"keep": "me"}
    saved = layer.saveDataDefinedProperties(d)
    assert d == {"keep": "me"}
    assert saved["keep"] == "me" and any(k.startswith("width") for k in saved)
    other = OrvSimpleLineSymbolLayerV2()
    layer.copyDataDefinedProperties(other)
    assert other.getDataDefinedProperty("width").expressionString() == "1 + 1"
    assert other.getDataDefinedProperty("width") is not layer.getDataDefinedProperty("width")
    layer.copyDataDefinedProperties(None)
    layer.copyPaintEffect(None)
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        layer.prepareExpressions(None)
        e = layer.expression("width")
    assert any(issubclass(x.category, DeprecationWarning) for x in w)
    assert e is not None and e.expression() == "1 + 1"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            layer.expression("width")
        with pytest.raises(DeprecationWarning):
            layer.prepareExpressions(None, scale=2.0)


def test_python_set_data_defined_receives_both_forms():
    seen = []

    class Rec(PyLine):
        def setDataDefinedProperty(self, name, value):
            seen.append((name, type(value).__name__))

    layer = Rec()
    sym = OrvLineSymbolV2([layer])
    sym.setDataDefinedWidth(OrvDataDefined(True, True, "2"))
    assert ("width", "OrvDataDefined") in seen
