"""Maps draw copies of renderers and symbol layers: a class written in Python
without a clone() of its own is copied as itself, or refused with a report,
never drawn as its library base."""
from PyQt5.QtGui import QColor

from orvo._core import OrvMarkerSymbolV2, OrvMessageLog, OrvSimpleMarkerSymbolLayerV2, OrvSingleSymbolRendererV2

from renderer_helpers import count_colour, marker, point_layer, render

RED = "#ff0000"


class Recoloured(OrvSimpleMarkerSymbolLayerV2):
    """Draws every marker red, whatever colour the base was given."""

    def renderPoint(self, point, context):
        context.renderContext().painter().fillRect(int(point.x()) - 3, int(point.y()) - 3, 6, 6, QColor(self.paint))


class SecondSubclass(Recoloured):
    pass


def test_symbol_layer_without_clone_is_copied_as_itself():
    layer = SecondSubclass(OrvSimpleMarkerSymbolLayerV2.Square, 4.0)
    layer.paint = RED
    copy = layer.clone()
    assert type(copy) is SecondSubclass and copy is not layer
    assert copy.paint == RED and copy.size() == 4.0
    # The map's copy still draws through the Python class.
    points = point_layer([(50, 50, "a", 1.0)])
    points.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([layer])))
    img, errors = render([points])
    assert errors == []
    assert count_colour(img, RED) == 36


def test_renderer_that_cannot_be_copied_is_reported_not_drawn_as_its_base(capsys):
    class Always(OrvSingleSymbolRendererV2):
        def symbolForFeature(self, feature, context):
            return self.green

    renderer = Always(marker("#0000ff", size="6"))
    renderer.green = marker("#00ff00", size="6")
    points = point_layer([(50, 50, "a", 1.0)])
    points.setRendererV2(renderer)
    logged = []
    log = OrvMessageLog.instance()
    log.messageReceived.connect(lambda message, *rest: logged.append(message))
    try:
        img, errors = render([points])
    finally:
        log.messageReceived.disconnect()
    # Nothing blue: the library's base would have drawn the blue symbol.
    assert count_colour(img, "#0000ff") == 0
    assert any("copied" in e for e in errors)
    assert any("Always derives from OrvSingleSymbolRendererV2 without a clone()" in m for m in logged)
    assert "NotImplementedError" in capsys.readouterr().err


def test_classes_with_their_own_clone_keep_it():
    class Own(OrvSimpleMarkerSymbolLayerV2):
        def clone(self):
            return OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerV2.Circle, 9.0)

    assert type(Own().clone()) is OrvSimpleMarkerSymbolLayerV2
    assert Own().clone().size() == 9.0
