"""The shadow and glow kinds' own virtuals (exteriorShadow, shadeExterior)
called from Python: abstract in the bases, fixed in the concrete kinds
when reached through the class, and the argument rules of the protected
helpers and the registry."""
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvBlurEffect, OrvColorEffect, OrvDropShadowEffect, OrvGlowEffect, OrvInnerGlowEffect,
                        OrvInnerShadowEffect, OrvOuterGlowEffect, OrvPaintEffect, OrvPaintEffectRegistry,
                        OrvShadowEffect)

KINDS = [
    # abstract base, its accessor, the concrete kinds and what each answers
    (OrvShadowEffect, "exteriorShadow", OrvDropShadowEffect, True, OrvInnerShadowEffect, False),
    (OrvGlowEffect, "shadeExterior", OrvOuterGlowEffect, True, OrvInnerGlowEffect, False),
]


@pytest.mark.parametrize("base, name, outer, outer_value, inner, inner_value", KINDS)
def test_concrete_kinds_answer_their_side(base, name, outer, outer_value, inner, inner_value):
    assert getattr(outer(), name)() is outer_value
    assert getattr(inner(), name)() is inner_value
    # Each copy constructor takes only its own kind; a Python subclass of the
    # base copies either.
    with pytest.raises(TypeError):
        outer(inner())

    class Own(base):
        def type(self):
            return "own"
    assert Own(outer()) is not None and Own(inner()) is not None


@pytest.mark.parametrize("base, name, outer, outer_value, inner, inner_value", KINDS)
def test_python_subclass_without_the_accessor_answers_false(base, name, outer, outer_value, inner, inner_value):
    class Bare(base):
        pass
    bare = Bare()
    assert getattr(bare, name)() is False
    with pytest.raises(TypeError, match="abstract"):
        getattr(base, name)(bare)


@pytest.mark.parametrize("base, name, outer, outer_value, inner, inner_value", KINDS)
def test_through_the_class_runs_the_kinds_own_answer(base, name, outer, outer_value, inner, inner_value):
    class Flipped(outer):
        pass
    setattr(Flipped, name, lambda self: not outer_value)
    flipped = Flipped()
    assert getattr(flipped, name)() is (not outer_value)
    assert getattr(outer, name)(flipped) is outer_value


@pytest.mark.parametrize("kind", [OrvColorEffect, OrvBlurEffect, OrvDropShadowEffect, OrvOuterGlowEffect])
def test_xml_reading_never_reaches_a_map_reader_in_python(kind):
    seen = []

    class Reader(kind):
        def readProperties(self, props):
            seen.append(type(props))

    reader = Reader()
    doc = QDomDocument()
    elem = doc.createElement("effect")
    assert OrvPaintEffect.saveProperties(reader, doc, elem)
    # The element overload is the base's; a concrete kind takes maps only.
    assert OrvPaintEffect.readProperties(reader, elem) is True
    with pytest.raises(TypeError):
        kind().readProperties(elem)
    reader.readProperties({"enabled": "1"})
    assert seen == [dict, dict]


def test_protected_helpers_and_registry_arguments():
    blur = OrvBlurEffect()
    blur.fixQPictureDpi(None)
    with pytest.raises(TypeError):
        blur.drawSource(None)
    registry = OrvPaintEffectRegistry.instance()
    assert type(registry.createEffect("blur", properties={})) is OrvBlurEffect
    for call in (lambda: registry.createEffect("blur", None), lambda: registry.createEffect("blur", properties=None),
                 lambda: registry.createEffect(name="blur")):
        with pytest.raises(TypeError):
            call()
    # No class of its own is looked up for an inner shadow made by name.
    made = registry.createEffect("innerShadow")
    assert made.type() == "innerShadow"
