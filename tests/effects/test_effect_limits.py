"""What keeps effects safe from absurd settings and failing Python
overrides: capped blur levels and reach, every kind typed as itself, and
copies that leave out what a Python clone() could not give."""
import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QImage, QPainter

from orvo._core import (OrvBlurEffect, OrvDropShadowEffect, OrvEffectStack, OrvInnerGlowEffect, OrvInnerShadowEffect,
                        OrvOuterGlowEffect, OrvPaintEffect, OrvPaintEffectRegistry, OrvRenderContext)

MAX_BLUR = 256
MAX_REACH = 1024


@pytest.mark.parametrize("kind", [OrvBlurEffect, OrvDropShadowEffect, OrvInnerShadowEffect, OrvOuterGlowEffect,
                                  OrvInnerGlowEffect])
def test_blur_level_is_capped_when_set_and_when_read(kind):
    e = kind()
    e.setBlurLevel(10 ** 9)
    assert e.blurLevel() == MAX_BLUR
    e.setBlurLevel(-3)
    assert e.blurLevel() == -3  # stored as passed below the cap
    made = kind.create({"blur_level": str(2 ** 31 - 1)})
    assert made.blurLevel() == MAX_BLUR
    e.readProperties({"blur_level": "100000"})
    assert e.blurLevel() == MAX_BLUR


class Shadow(OrvDropShadowEffect):
    def reach(self, context):
        return self.boundingRect(QRectF(0, 0, 10, 10), context)


class Glow(OrvOuterGlowEffect):
    def reach(self, context):
        return self.boundingRect(QRectF(0, 0, 10, 10), context)


@pytest.mark.parametrize("make", [
    lambda: (Shadow(), "setOffsetDistance"),
    lambda: (Glow(), "setSpread"),
])
@pytest.mark.parametrize("value", [1e9, -1e9, float("inf"), float("nan")])
def test_offset_and_spread_reach_no_farther_than_the_cap(make, value):
    effect, setter = make()
    getattr(effect, setter)(value)
    effect.setBlurLevel(10 ** 6)
    image = QImage(20, 20, QImage.Format_ARGB32_Premultiplied)
    painter = QPainter(image)
    context = OrvRenderContext()
    context.setPainter(painter)
    context.setScaleFactor(4.0)
    rect = effect.reach(context)
    painter.end()
    grow = MAX_REACH + 2 * MAX_BLUR
    assert rect.width() <= 10 + 2 * grow and rect.height() <= 10 + 2 * grow


def test_absurd_effects_draw_without_huge_images(run_py):
    """Drawn through a marker in a child process: absurd settings draw (the
    images stay within the capped reach) instead of failing or crashing."""
    out = run_py('''
        import json
        from PyQt5.QtGui import QGuiApplication
        app = QGuiApplication([])
        from orvo._core import OrvDropShadowEffect, OrvOuterGlowEffect, OrvInnerShadowEffect, OrvBlurEffect
        from effect_helpers import square_layer, draw
        drawn = []
        for kind, setter in ((OrvDropShadowEffect, "setOffsetDistance"), (OrvInnerShadowEffect, "setOffsetDistance"),
                             (OrvOuterGlowEffect, "setSpread"), (OrvBlurEffect, None)):
            e = kind()
            e.setBlurLevel(100000)
            if setter:
                getattr(e, setter)(2500.0)  # 10,000 pixels at 4 a millimetre
            layer = square_layer()
            layer.setPaintEffect(e)
            drawn.append(draw(layer).width())
        print(json.dumps(drawn))
    ''')
    assert out == [100, 100, 100, 100]


def test_inner_shadow_reaches_python_as_itself():
    made = OrvPaintEffectRegistry.instance().createEffect("innerShadow")
    assert type(made) is OrvInnerShadowEffect and made.type() == "innerShadow"
    stack = OrvEffectStack()
    stack.appendEffect(OrvInnerShadowEffect())
    copy = OrvEffectStack(stack)
    assert type(copy.effect(0)) is OrvInnerShadowEffect
    assert [type(e) for e in copy.clone().effectList()] == [OrvInnerShadowEffect]


class BadClone(OrvBlurEffect):
    def clone(self):
        return "not an effect"


class RaisingClone(OrvBlurEffect):
    def clone(self):
        raise RuntimeError("no copy")


def test_copies_leave_out_effects_whose_python_clone_fails(capsys):
    stack = OrvEffectStack()
    stack.appendEffect(BadClone())
    stack.appendEffect(OrvDropShadowEffect())
    stack.appendEffect(RaisingClone())
    copy = OrvEffectStack(stack)
    assert [e.type() for e in copy.effectList()] == ["dropShadow"]
    assert [e.type() for e in stack.clone().effectList()] == ["dropShadow"]
    assert OrvEffectStack(BadClone()).count() == 0
    err = capsys.readouterr().err
    assert "no copy" in err
