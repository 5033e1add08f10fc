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
