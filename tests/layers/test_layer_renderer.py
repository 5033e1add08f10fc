"""The per-layer renderer base that Python layer classes subclass."""
import pytest

from orvo._core import OrvFeedback, OrvMapLayerRenderer

from layer_helpers import ColourLayer


class Drawer(OrvMapLayerRenderer):
    def __init__(self, *args):
        super().__init__(*args)
        self.drawn = 0

    def render(self):
        self.drawn += 1
        return True


def test_renderer_keeps_the_layer_id_and_copies_it():
    renderer = Drawer("layer_1")
    assert (renderer.layerID(), renderer.errors(), renderer.feedback()) == ("layer_1", [], None)
    assert renderer.render() is True and renderer.drawn == 1
    copy = Drawer(renderer)
    assert copy.layerID() == "layer_1" and copy.errors() == []
    with pytest.raises(TypeError):
        OrvMapLayerRenderer("x")


def test_render_through_the_class_is_abstract_and_feedback_can_be_overridden():
    renderer = Drawer("id")
    with pytest.raises(TypeError, match="abstract"):
        OrvMapLayerRenderer.render(renderer)
    feedback = OrvFeedback()

    class WithFeedback(Drawer):
        def feedback(self):
            return feedback

    assert WithFeedback("id").feedback() is feedback


def test_objects_a_layer_owns_come_back_as_their_own_classes():
    layer = ColourLayer()
    # A QObject result is given the most specific class known for it.
    assert layer.undoStack().parent() is layer
    assert type(layer.styleManager()).__name__ == "OrvMapLayerStyleManager"


def test_a_layer_draws_itself_through_its_own_renderer(run_py):
    """The base draw() makes the layer's renderer and runs it: a square of a
    memory layer fills the pixels map-to-pixel puts it on, and nothing else."""
    out = run_py("""
import json
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from orvo._core import *
layer = OrvVectorLayer("Polygon?crs=EPSG:3857", "squares", "memory")
feature = OrvFeature()
feature.setGeometry(OrvGeometry.fromWkt("POLYGON((20 20, 60 20, 60 60, 20 60, 20 20))"))
layer.dataProvider().addFeatures([feature])
symbol = OrvFillSymbolV2.createSimple({"color": "255,0,0", "outline_style": "no"})
layer.setRendererV2(OrvSingleSymbolRendererV2(symbol))
settings = OrvMapSettings()
settings.setOutputSize(QSize(100, 100))
settings.setExtent(OrvRectangle(0, 0, 100, 100))
settings.setDestinationCrs(layer.crs())
image = QImage(100, 100, QImage.Format_ARGB32)
image.fill(QColor(255, 255, 255))
painter = QPainter(image)
context = OrvRenderContext.fromMapSettings(settings)
context.setPainter(painter)
drawn = OrvMapLayer.draw(layer, context)
OrvMapLayer.drawLabels(layer, context)
painter.end()
red = [(x, y) for y in range(100) for x in range(100) if QColor(image.pixel(x, y)).name() == "#ff0000"]
print(json.dumps([drawn, len(red), min(red), max(red), "draw" in OrvMapLayer.__dict__]))
""")
    # Map y 60..20 is pixel y 40..80; x 20..60 is pixel x 20..60.
    drawn, count, first, last, declared = out
    assert drawn and declared
    assert 1500 <= count <= 1700
    assert first[0] in (19, 20, 21) and first[1] in (39, 40, 41) and last[0] in (59, 60) and last[1] in (79, 80)
