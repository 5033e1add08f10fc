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


class Slotted(OrvSimpleMarkerSymbolLayerV2):
    """State in slots only: the copy takes them as copy.copy() does."""
    __slots__ = ("paint",)

    def renderPoint(self, point, context):
        context.renderContext().painter().fillRect(int(point.x()) - 3, int(point.y()) - 3, 6, 6, QColor(self.paint))


def test_a_class_with_slots_and_no_clone_is_copied_with_its_slots():
    import copy

    layer = Slotted(OrvSimpleMarkerSymbolLayerV2.Square, 4.0)
    layer.paint = RED
    assert layer.clone().paint == RED == copy.copy(Holder(RED)).paint
    points = point_layer([(x, 50, "a", 1.0) for x in range(5, 100, 10)])
    points.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([layer])))
    img, errors = render([points])
    assert errors == []
    assert count_colour(img, RED) == 36 * 10


class Holder:
    __slots__ = ("paint",)

    def __init__(self, paint):
        self.paint = paint


class Recorder:
    """A mixin that records the classes made with it, as a registry does."""
    made = []

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        Recorder.made.append(cls.__name__)


def test_a_mixins_init_subclass_runs_wherever_it_stands_as_with_qobject():
    from PyQt5.QtCore import QObject

    Recorder.made.clear()
    type("AfterQObject", (QObject, Recorder), {})
    type("AfterRenderer", (OrvSingleSymbolRendererV2, Recorder), {})
    type("AfterSymbolLayer", (OrvSimpleMarkerSymbolLayerV2, Recorder), {})
    type("BeforeRenderer", (Recorder, OrvSingleSymbolRendererV2), {})
    assert Recorder.made == ["AfterQObject", "AfterRenderer", "AfterSymbolLayer", "BeforeRenderer"]


class Cloning:
    """A mixin that gives clone(), as a mixin gives Qt's event()."""

    def clone(self):
        copy = type(self)(marker(RED, size="6"))
        copy.cloned = True
        return copy


def test_a_clone_from_a_mixin_after_the_base_is_used_as_qt_uses_a_mixins_event():
    from PyQt5.QtCore import QCoreApplication, QEvent, QObject
    from PyQt5.QtWidgets import QApplication

    app = QApplication.instance() or QApplication([])  # noqa: F841 - events need one

    class Events:
        def event(self, e):
            self.seen = e.type()
            return True

    class Obj(QObject, Events):
        pass

    o = Obj()
    QCoreApplication.sendEvent(o, QEvent(QEvent.User))
    assert o.seen == QEvent.User

    class Renderer(OrvSingleSymbolRendererV2, Cloning):
        pass

    # (Read from Python, Renderer.clone is the base's, as Obj.event is QObject's:
    # the library, as Qt, calls the mixin's.)
    renderer = Renderer(marker("#0000ff", size="6"))
    points = point_layer([(50, 50, "a", 1.0)])
    points.setRendererV2(renderer)
    img, errors = render([points])
    assert errors == [] and count_colour(img, RED) > 0 and count_colour(img, "#0000ff") == 0
