"""Symbol layers and renderers draw through their paint effects: pixel checks
against where a shadow, a blur, a colour change, a transform or a glow must
put colour for a 20-pixel red square at the middle of the image."""
import pytest
from PyQt5.QtGui import QColor, QPainter

from orvo._core import (OrvBlurEffect, OrvColorEffect, OrvDrawSourceEffect, OrvDropShadowEffect, OrvEffectStack,
                        OrvImageOperation, OrvInnerGlowEffect, OrvInnerShadowEffect, OrvOuterGlowEffect,
                        OrvPaintEffect, OrvSingleSymbolRendererV2, OrvSymbolV2, OrvTransformEffect)

from effect_helpers import columns_with, draw, is_colour, rgba, square_layer

RED = "#ff0000"
BLUE = "#0000ff"


def red(c):
    return c[3] > 200 and c[0] > 200 and c[1] < 60 and c[2] < 60


def inked(c):
    return c[3] > 0


def test_without_an_effect_the_square_is_drawn_as_it_is():
    layer = square_layer()
    assert layer.paintEffect() is None
    img = draw(layer)
    assert columns_with(img, 50, red) == list(range(40, 60))


@pytest.mark.parametrize("enabled", [True, False])
def test_draw_source_effect_leaves_the_drawing_unchanged(enabled):
    layer = square_layer()
    effect = OrvDrawSourceEffect()
    effect.setEnabled(enabled)
    layer.setPaintEffect(effect)
    assert columns_with(draw(layer), 50, red) == list(range(40, 60))


def test_draw_source_transparency_halves_the_alpha():
    layer = square_layer()
    effect = OrvDrawSourceEffect()
    effect.setTransparency(0.5)
    layer.setPaintEffect(effect)
    r, g, b, a = rgba(draw(layer), 50, 50)
    assert a == pytest.approx(128, abs=3)
    assert columns_with(draw(layer), 50, inked) == list(range(40, 60))


def shadow(cls, angle, distance, colour=BLUE, blur=0):
    s = cls()
    s.setOffsetAngle(angle)
    s.setOffsetDistance(distance)
    s.setOffsetUnit(OrvSymbolV2.Pixel)
    s.setColor(QColor(colour))
    s.setBlurLevel(blur)
    s.setBlendMode(QPainter.CompositionMode_SourceOver)
    return s


@pytest.mark.parametrize("angle, dx, dy", [(90, 6, 0), (180, 0, 6), (270, -6, 0), (0, 0, -6)])
def test_drop_shadow_falls_at_its_bearing_and_distance(angle, dx, dy):
    # A stack: the shadow under the source.
    stack = OrvEffectStack()
    stack.appendEffect(shadow(OrvDropShadowEffect, angle, 6))
    stack.appendEffect(OrvDrawSourceEffect())
    layer = square_layer()
    layer.setPaintEffect(stack)
    img = draw(layer)
    # The square itself is untouched.
    assert is_colour(img, 50, 50, RED)
    assert is_colour(img, 40, 40, RED) and is_colour(img, 59, 59, RED)
    # Shadow pixels: the square moved by (dx, dy), where the square is not.
    expected = {(x + dx, y + dy) for x in range(40, 60) for y in range(40, 60)} - {(x, y) for x in range(40, 60) for y in range(40, 60)}
    blue = {(x, y) for y in range(100) for x in range(100) if is_colour(img, x, y, BLUE)}
    assert blue == expected


def test_drop_shadow_alone_draws_only_the_shadow():
    layer = square_layer()
    layer.setPaintEffect(shadow(OrvDropShadowEffect, 135, 5))
    img = draw(layer)
    # Moved 5 px along the bearing 135 (right and down): 3.5 px each way.
    assert not is_colour(img, 41, 41, RED) and not is_colour(img, 41, 41, BLUE)
    assert is_colour(img, 50, 50, BLUE)
    assert is_colour(img, 62, 62, BLUE)


def test_inner_shadow_darkens_only_inside_the_square():
    stack = OrvEffectStack()
    stack.appendEffect(OrvDrawSourceEffect())
    stack.appendEffect(shadow(OrvInnerShadowEffect, 90, 5))
    layer = square_layer()
    layer.setPaintEffect(stack)
    img = draw(layer)
    # The strip along the left edge (the cut-out moved right) is shadow.
    assert is_colour(img, 41, 50, BLUE)
    assert is_colour(img, 50, 50, RED)
    # Nothing outside the square.
    assert columns_with(img, 50, inked) == list(range(40, 60))


def test_blur_spreads_colour_beyond_the_shape():
    layer = square_layer()
    blur = OrvBlurEffect()
    blur.setBlurLevel(6)
    layer.setPaintEffect(blur)
    img = draw(layer)
    ink = columns_with(img, 50, inked)
    assert min(ink) < 38 and max(ink) > 61
    # The middle stays red and opaque; the edge is half covered.
    assert is_colour(img, 50, 50, RED)
    assert 40 < rgba(img, 40, 50)[3] < 220


def test_gaussian_blur_spreads_colour_too():
    layer = square_layer()
    blur = OrvBlurEffect()
    blur.setBlurLevel(6)
    blur.setBlurMethod(OrvBlurEffect.GaussianBlur)
    layer.setPaintEffect(blur)
    ink = columns_with(draw(layer), 50, inked)
    assert min(ink) < 39 and max(ink) > 60


def test_colour_effect_turns_the_square_grey_by_luminosity():
    layer = square_layer()
    colour = OrvColorEffect()
    colour.setGrayscaleMode(OrvImageOperation.GrayscaleLuminosity)
    layer.setPaintEffect(colour)
    r, g, b, a = rgba(draw(layer), 50, 50)
    assert a == 255
    assert r == g == b
    assert r == pytest.approx(0.21 * 255, abs=2)


def test_colour_effect_colorizes_towards_a_colour():
    layer = square_layer()
    colour = OrvColorEffect()
    colour.setColorizeOn(True)
    colour.setColorizeColor(QColor(0, 0, 255))
    colour.setColorizeStrength(100)
    layer.setPaintEffect(colour)
    r, g, b, a = rgba(draw(layer), 50, 50)
    assert b > r and b > g


@pytest.mark.parametrize("tx, ty", [(10, 0), (0, -8), (-12, 5)])
def test_transform_moves_the_square(tx, ty):
    layer = square_layer()
    t = OrvTransformEffect()
    t.setTranslateUnit(OrvSymbolV2.Pixel)
    t.setTranslateX(tx)
    t.setTranslateY(ty)
    layer.setPaintEffect(t)
    img = draw(layer)
    reds = {(x, y) for y in range(100) for x in range(100) if red(rgba(img, x, y))}
    assert reds == {(x + tx, y + ty) for x in range(40, 60) for y in range(40, 60)}


def test_transform_scales_about_the_centre():
    layer = square_layer()
    t = OrvTransformEffect()
    t.setScaleX(2.0)
    layer.setPaintEffect(t)
    img = draw(layer)
    assert columns_with(img, 50, red) == list(range(30, 70))
    assert [y for y in range(100) if red(rgba(img, 50, y))] == list(range(40, 60))


def test_outer_glow_surrounds_the_square_and_fades():
    layer = square_layer()
    glow = OrvOuterGlowEffect()
    glow.setColor(QColor(BLUE))
    glow.setSpread(8)
    glow.setSpreadUnit(OrvSymbolV2.Pixel)
    glow.setBlurLevel(0)
    glow.setTransparency(0)
    stack = OrvEffectStack()
    stack.appendEffect(glow)
    stack.appendEffect(OrvDrawSourceEffect())
    layer.setPaintEffect(stack)
    img = draw(layer)
    assert is_colour(img, 50, 50, RED)
    # Just outside: blue and fairly opaque; near the end of the spread: faint; beyond: nothing.
    near = rgba(img, 61, 50)
    far = rgba(img, 66, 50)
    assert near[2] > 100 and near[0] < 30 and near[3] > 150
    assert 0 < far[3] < near[3]
    assert rgba(img, 70, 50)[3] == 0


def test_inner_glow_stays_inside():
    layer = square_layer()
    glow = OrvInnerGlowEffect()
    glow.setColor(QColor(BLUE))
    glow.setSpread(5)
    glow.setSpreadUnit(OrvSymbolV2.Pixel)
    glow.setBlurLevel(0)
    glow.setTransparency(0)
    stack = OrvEffectStack()
    stack.appendEffect(OrvDrawSourceEffect())
    stack.appendEffect(glow)
    layer.setPaintEffect(stack)
    img = draw(layer)
    assert columns_with(img, 50, inked) == list(range(40, 60))
    edge, middle = rgba(img, 40, 50), rgba(img, 50, 50)
    assert edge[2] > 100
    assert is_colour(img, 50, 50, RED)


def test_disabled_effects_in_a_stack_are_skipped():
    stack = OrvEffectStack()
    s = shadow(OrvDropShadowEffect, 90, 6)
    s.setEnabled(False)
    stack.appendEffect(s)
    stack.appendEffect(OrvDrawSourceEffect())
    layer = square_layer()
    layer.setPaintEffect(stack)
    img = draw(layer)
    assert not any(is_colour(img, x, 50, BLUE) for x in range(100))
    assert columns_with(img, 50, red) == list(range(40, 60))


def test_modifier_effect_changes_the_source_of_the_next_without_being_drawn():
    # A transform as a modifier moves what the draw-source effect after it draws.
    t = OrvTransformEffect()
    t.setTranslateUnit(OrvSymbolV2.Pixel)
    t.setTranslateX(10)
    t.setDrawMode(OrvPaintEffect.Modifier)
    stack = OrvEffectStack()
    stack.appendEffect(t)
    stack.appendEffect(OrvDrawSourceEffect())
    layer = square_layer()
    layer.setPaintEffect(stack)
    assert columns_with(draw(layer), 50, red) == list(range(50, 70))


class GreenFrame(OrvPaintEffect):
    """Draws the source and a green frame around the painter's whole image."""

    def __init__(self):
        super().__init__()
        self.calls = []

    def type(self):
        return "greenFrame"

    def clone(self):
        return GreenFrame()

    def properties(self):
        return {"frame": "1"}

    def readProperties(self, props):
        self.calls.append(("read", props))

    def draw(self, context):
        self.calls.append("draw")
        painter = context.painter()
        self.drawSource(painter)
        painter.fillRect(0, 0, 100, 5, QColor(0, 255, 0))


def test_python_effect_is_called_back_from_native_drawing():
    layer = square_layer()
    effect = GreenFrame()
    layer.setPaintEffect(effect)
    img = draw(layer)
    assert effect.calls == ["draw"]
    assert is_colour(img, 10, 2, "#00ff00")
    assert is_colour(img, 50, 50, RED)


def test_python_effect_inside_a_native_stack():
    stack = OrvEffectStack()
    effect = GreenFrame()
    stack.appendEffect(effect)
    layer = square_layer()
    layer.setPaintEffect(stack)
    img = draw(layer)
    assert "draw" in effect.calls
    assert is_colour(img, 10, 2, "#00ff00") and is_colour(img, 50, 50, RED)


def test_renderer_effect_takes_the_whole_layer():
    import renderer_helpers as rh
    layer = rh.point_layer([(20, 50, "a", 1.0), (70, 50, "b", 2.0)])
    renderer = OrvSingleSymbolRendererV2(rh.marker("#ff0000", size="3"))
    t = OrvTransformEffect()
    t.setTranslateUnit(OrvSymbolV2.Pixel)
    t.setTranslateY(20)
    renderer.setPaintEffect(t)
    layer.setRendererV2(renderer)
    img, errors = rh.render([layer])
    assert not errors
    # Points at y = 50 (map, y up) are at row 50; moved 20 rows down.
    assert rh.colour_at(img, 20, 70) == "#ff0000" and rh.colour_at(img, 70, 70) == "#ff0000"
    assert rh.colour_at(img, 20, 50) == "#ffffff"


def test_renderer_without_effect_draws_in_place():
    import renderer_helpers as rh
    layer = rh.point_layer([(20, 50, "a", 1.0)])
    layer.setRendererV2(OrvSingleSymbolRendererV2(rh.marker("#ff0000", size="3")))
    img, _ = rh.render([layer])
    assert rh.colour_at(img, 20, 50) == "#ff0000"


def test_python_overrides_of_begin_end_and_bounds_are_used_by_native_drawing():
    calls = []

    class TightBlur(OrvBlurEffect):
        def begin(self, context):
            calls.append("begin")
            OrvBlurEffect.begin(self, context)

        def end(self, context):
            calls.append("end")
            OrvBlurEffect.end(self, context)

        def boundingRect(self, rect, context):
            calls.append("bounds")
            return rect

    layer = square_layer()
    blur = TightBlur()
    blur.setBlurLevel(6)
    layer.setPaintEffect(blur)
    img = draw(layer)
    # The bounds are asked for while end() renders what begin() captured.
    assert calls[:2] == ["begin", "end"] and "bounds" in calls[2:]
    # The blur is cut at the bounds the override gave (the source's, a pixel around).
    ink = columns_with(img, 50, inked)
    assert min(ink) >= 39 and max(ink) <= 60
