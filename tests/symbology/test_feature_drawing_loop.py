"""The vector layer's drawing loop: features arrive in the provider's order
whatever the size of the layer, a Python filter function works while the
caller holds the interpreter, and a layer that relies on the painter's
state sees it as the layer began, whatever simple fills drew before."""
import time

import pytest
from PyQt5.QtCore import QPointF, QSize
from PyQt5.QtGui import QColor, QPolygonF

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvDataDefined, OrvFeature, OrvFillSymbolLayerV2, OrvFillSymbolV2,
                        OrvGeometry, OrvLineSymbolV2, OrvMapLayerRegistry, OrvMapRendererSequentialJob, OrvMapSettings, OrvRectangle,
                        OrvRendererCategoryV2, OrvSingleSymbolRendererV2, OrvVectorLayer)

from polygon_helpers import fill, polygon_layer, square
from renderer_helpers import colour_at, render


def squares(rows):
    """A memory polygon layer; rows are ((x0, y0, x1, y1), cls)."""
    return polygon_layer([(square(*box), cls) for box, cls in rows], fields="field=cls:integer")


def test_features_are_drawn_in_order_across_many_batches():
    # 3,000 copies of one square, each in one of three colours: the last one
    # drawn is the one seen, so any reordering or lost feature shows.
    rows = [((10, 10, 90, 90), i % 3) for i in range(3000)] + [((10, 10, 90, 90), 1)]
    layer = squares(rows)
    colours = ["#ff0000", "#00ff00", "#0000ff"]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2(i, fill(c), str(i))
                                                               for i, c in enumerate(colours)]))
    image, errors = render([layer])
    assert errors == []
    assert colour_at(image, 50, 50) == "#00ff00"
    rows[-1] = ((10, 10, 90, 90), 2)
    layer2 = squares(rows)
    layer2.setRendererV2(layer.rendererV2().clone())
    assert colour_at(render([layer2])[0], 50, 50) == "#0000ff"


class BrushlessFill(OrvFillSymbolLayerV2):
    """Draws its outline with the painter's brush as it finds it."""

    def layerType(self):
        return "BrushlessFill"

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def clone(self):
        return BrushlessFill()

    def properties(self):
        return {}

    def renderPolygon(self, points, rings, context):
        p = context.renderContext().painter()
        p.setPen(QColor(0, 0, 0))
        p.drawPolygon(QPolygonF([QPointF(pt) for pt in points]))


def test_simple_fills_leave_no_brush_to_the_layers_after_them():
    # Red squares (simple fill) alternate with squares whose layer draws
    # with whatever brush the painter has: that is none, as the layer began.
    rows = []
    for i in range(40):
        x = 10 + (i % 8) * 10
        y = 10 + (i // 8) * 10
        rows.append(((x, y, x + 8, y + 8), i % 2))
    layer = squares(rows)
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", [
        OrvRendererCategoryV2(0, fill("#ff0000"), "simple"),
        OrvRendererCategoryV2(1, OrvFillSymbolV2([BrushlessFill()]), "python")]))
    image, errors = render([layer])
    assert errors == []
    for i, ((x0, y0, x1, y1), cls) in enumerate(rows):
        centre = colour_at(image, int((x0 + x1) / 2), 100 - int((y0 + y1) / 2))
        assert centre == ("#ff0000" if cls == 0 else "#ffffff"), (i, centre)


RULE_FILTER_WITH_PYTHON = r"""
import json
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtWidgets import QApplication
from orvo._core import *

app = QApplication([])

class Even(OrvExpression.Function):
    def __init__(self):
        super().__init__("py_even", 1, "Custom", "Whether a number is even.")
    def funcV2(self, values, context, parent):
        return int(values[0]) % 2 == 0

even = Even()
assert OrvExpression.registerFunction(even)
layer = OrvVectorLayer("Polygon?crs=EPSG:3857&field=cls:integer", "squares", "memory")
features = []
for i in range(2000):
    x, y = i % 50, i // 50
    f = OrvFeature(layer.fields())
    f.setGeometry(OrvGeometry.fromWkt("POLYGON((%d %d,%d %d,%d %d,%d %d,%d %d))" % (x, y, x + 1, y, x + 1, y + 1, x, y + 1, x, y)))
    f.setAttributes([i])
    features.append(f)
layer.dataProvider().addFeatures(features)
layer.updateExtents()
root = OrvRuleBasedRendererV2.Rule(None)
root.appendChild(OrvRuleBasedRendererV2.Rule(OrvFillSymbolV2.createSimple({"color": "255,0,0", "outline_style": "no"}),
                                             0, 0, "py_even(\"cls\")"))
layer.setRendererV2(OrvRuleBasedRendererV2(root))
OrvMapLayerRegistry.instance().addMapLayer(layer, False)
ms = OrvMapSettings()
ms.setOutputSize(QSize(50, 40))
ms.setExtent(OrvRectangle(0, 0, 50, 40))
ms.setLayers([layer.id()])
image = QImage(50, 40, QImage.Format_ARGB32)
image.fill(QColor(255, 255, 255))
painter = QPainter(image)
ctx = OrvRenderContext.fromMapSettings(ms)
ctx.setPainter(painter)
# Called here, the renderer runs with this thread holding the interpreter.
ok = layer.createMapRenderer(ctx).render()
painter.end()
red = [i for i in range(2000) if QColor(image.pixel(i % 50, 39 - i // 50)).name() == "#ff0000"]
print(json.dumps([ok, red == list(range(0, 2000, 2))]))
"""


def test_a_python_filter_function_works_while_the_caller_holds_the_interpreter(run_py):
    # The features are read on another thread, which calls the Python
    # function: a caller that kept the interpreter while waiting would hang.
    assert run_py(RULE_FILTER_WITH_PYTHON) == [True, True]


def test_cancelling_a_large_layer_midway_stops_reading_too():
    layer = squares([((i % 300, i // 300, i % 300 + 1, i // 300 + 1), i % 3) for i in range(60000)])
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2(i, fill(c), str(i))
                                                               for i, c in enumerate(["#ff0000", "#00ff00", "#0000ff"])]))
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(300, 200))
    ms.setExtent(OrvRectangle(0, 0, 300, 200))
    ms.setLayers([layer.id()])
    for delay in (0.0, 0.01, 0.05):
        job = OrvMapRendererSequentialJob(ms)
        t0 = time.monotonic()
        job.start()
        time.sleep(delay)
        job.cancel()
        assert time.monotonic() - t0 < 5 and not job.isActive()


def parts_layer(kind, wkts):
    layer = OrvVectorLayer("%s?crs=EPSG:3857" % kind, "parts", "memory")
    features = []
    for wkt in wkts:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


# A part across the view, one just right of it (a wide pen reaches in), one far off.
POLYGON_PARTS = ["((20 20, 80 30, 60 90, 20 20))", "((103 40, 130 40, 130 60, 103 40))",
                 "((900 900, 950 900, 950 950, 900 900))"]
LINE_PARTS = ["(10 10, 90 80, 40 95)", "(104 0, 104 100)", "(-500 -500, -400 -450)"]


@pytest.mark.parametrize("kind, props", [
    ("fill", {"color": "200,120,40", "outline_color": "20,20,120", "outline_width": "1", "outline_width_unit": "Pixel"}),
    ("fill", {"color": "200,120,40,128", "outline_color": "20,20,120", "outline_width": "10", "outline_width_unit": "Pixel",
              "joinstyle": "miter"}),
    ("fill", {"color": "200,120,40", "outline_style": "no", "offset": "6,0", "offset_unit": "Pixel"}),
    ("fill", {"color": "200,120,40", "outline_color": "20,20,120", "outline_style": "dash", "outline_width": "3"}),
    ("line", {"color": "20,20,120", "width": "1", "width_unit": "Pixel"}),
    ("line", {"color": "20,20,120", "width": "9", "width_unit": "Pixel", "capstyle": "square"}),
])
def test_parts_that_cannot_reach_the_image_change_nothing_when_left_out(kind, props):
    """Parts whose drawing cannot reach the image are left out of it (where
    the symbol's layers draw only their points): the image is the one drawn
    with every part, as a symbol with a data-defined width draws it."""
    if kind == "fill":
        wkt, symbol, width = "MultiPolygon(%s)" % ", ".join(POLYGON_PARTS), OrvFillSymbolV2.createSimple(props), "width_border"
        value = lambda layer: layer.borderWidth()  # noqa: E731
    else:
        wkt, symbol, width = "MultiLineString(%s)" % ", ".join(LINE_PARTS), OrvLineSymbolV2.createSimple(props), "width"
        value = lambda layer: layer.width()  # noqa: E731
    kind_name = wkt.split("(")[0]
    skipping, drawing_all = parts_layer(kind_name, [wkt]), parts_layer(kind_name, [wkt])
    every_part = symbol.clone()
    layer = every_part.symbolLayer(0)
    layer.setDataDefinedProperty(width, OrvDataDefined(True, True, repr(value(layer))))
    skipping.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    drawing_all.setRendererV2(OrvSingleSymbolRendererV2(every_part))
    image, errors = render([skipping])
    expected, expected_errors = render([drawing_all])
    assert errors == expected_errors == []
    assert image == expected
    if props.get("outline_width") == "10" or props.get("width") == "9":
        # the part right of the image reaches in (its corner at 103 40)
        assert colour_at(image, 99, 60 if kind == "fill" else 50) != "#ffffff"
