"""Paint effect objects: settings, property maps and XML, the registry, the
stack's ownership rules, Python subclasses, and the paint effects that
symbol layers and renderers hold."""
import gc

import pytest
from PyQt5.QtGui import QColor, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvBlurEffect, OrvColorEffect, OrvDrawSourceEffect, OrvDropShadowEffect, OrvEffectStack,
                        OrvFeatureRendererV2, OrvGlowEffect, OrvImageOperation, OrvInnerGlowEffect,
                        OrvInnerShadowEffect, OrvMapUnitScale, OrvOuterGlowEffect, OrvPaintEffect,
                        OrvPaintEffectAbstractMetadata, OrvPaintEffectRegistry, OrvShadowEffect,
                        OrvSingleSymbolRendererV2, OrvSymbolLayerV2Utils, OrvSymbolV2, OrvTransformEffect,
                        OrvVectorGradientColorRampV2, OrvMarkerSymbolV2)

from effect_helpers import square_layer


def configured():
    """One effect of each kind with settings away from the defaults."""
    blur = OrvBlurEffect()
    blur.setBlurLevel(7)
    blur.setBlurMethod(OrvBlurEffect.GaussianBlur)
    blur.setTransparency(0.25)
    blur.setBlendMode(QPainter.CompositionMode_Multiply)
    source = OrvDrawSourceEffect()
    source.setTransparency(0.5)
    source.setBlendMode(QPainter.CompositionMode_Screen)
    source.setEnabled(False)
    t = OrvTransformEffect()
    for name, value in [("TranslateX", 3.5), ("TranslateY", -2.0), ("ScaleX", 1.5), ("ScaleY", 0.5), ("Rotation", 45.0),
                        ("ShearX", 0.1), ("ShearY", 0.2), ("ReflectX", True), ("ReflectY", True)]:
        getattr(t, "set" + name)(value)
    t.setTranslateUnit(OrvSymbolV2.Pixel)
    colour = OrvColorEffect()
    colour.setBrightness(40)
    colour.setContrast(-30)
    colour.setSaturation(0.4)
    colour.setGrayscaleMode(OrvImageOperation.GrayscaleAverage)
    colour.setColorizeOn(True)
    colour.setColorizeColor(QColor(10, 200, 30))
    colour.setColorizeStrength(60)
    colour.setDrawMode(OrvPaintEffect.Render)
    drop = OrvDropShadowEffect()
    drop.setBlurLevel(4)
    drop.setOffsetAngle(200)
    drop.setOffsetDistance(3.25)
    drop.setOffsetUnit(OrvSymbolV2.MapUnit)
    drop.setColor(QColor(1, 2, 3))
    drop.setTransparency(0.3)
    inner = OrvInnerShadowEffect()
    inner.setColor(QColor(200, 100, 0))
    outer = OrvOuterGlowEffect()
    outer.setSpread(4.5)
    outer.setColorType(OrvGlowEffect.ColorRamp)
    outer.setRamp(OrvVectorGradientColorRampV2(QColor(255, 0, 0), QColor(0, 0, 255)))
    outer.setColor(QColor(9, 8, 7))
    innerglow = OrvInnerGlowEffect()
    innerglow.setBlurLevel(9)
    stack = OrvEffectStack()
    stack.appendEffect(OrvBlurEffect(blur))
    stack.appendEffect(OrvDrawSourceEffect())
    return [blur, source, t, colour, drop, inner, outer, innerglow, stack]


TYPES = {"blur": OrvBlurEffect, "drawSource": OrvDrawSourceEffect, "transform": OrvTransformEffect, "color": OrvColorEffect,
         "dropShadow": OrvDropShadowEffect, "innerShadow": OrvInnerShadowEffect, "outerGlow": OrvOuterGlowEffect,
         "innerGlow": OrvInnerGlowEffect, "effectStack": OrvEffectStack}


@pytest.mark.parametrize("effect", configured(), ids=lambda e: e.type())
def test_properties_round_trip_through_create_and_clone(effect):
    props = effect.properties()
    made = OrvPaintEffectRegistry.instance().createEffect(effect.type(), props)
    assert made.type() == effect.type()
    assert made.properties() == props
    assert type(made) is TYPES[effect.type()]
    copy = effect.clone()
    assert copy is not effect and copy.properties() == props
    assert copy.enabled() == effect.enabled() and copy.drawMode() == effect.drawMode()


@pytest.mark.parametrize("effect", configured(), ids=lambda e: e.type())
def test_xml_round_trip(effect):
    doc = QDomDocument()
    parent = doc.createElement("layer")
    doc.appendChild(parent)
    assert effect.saveProperties(doc, parent)
    element = parent.firstChildElement("effect")
    assert element.attribute("type") == effect.type()
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)[0]
    made = OrvPaintEffectRegistry.instance().createEffect(doc2.documentElement().firstChildElement("effect"))
    assert made.type() == effect.type() and made.properties() == effect.properties()
    if isinstance(effect, OrvEffectStack):
        assert [e.type() for e in made.effectList()] == [e.type() for e in effect.effectList()]
        assert [e.properties() for e in made.effectList()] == [e.properties() for e in effect.effectList()]


def test_registry_knows_every_effect_type():
    registry = OrvPaintEffectRegistry.instance()
    assert set(registry.effects()) >= set(TYPES)
    for name in TYPES:
        assert registry.effectMetadata(name).name() == name
        assert registry.effectMetadata(name).visibleName()
    assert registry.effectMetadata("nothing") is None
    assert registry.createEffect("nothing") is None
    assert registry.createEffect("blur", properties={}).type() == "blur"
    with pytest.raises(TypeError):
        registry.createEffect(name="blur")
    with pytest.raises(TypeError):
        registry.createEffect("blur", None)


@pytest.mark.parametrize("props", [{"blur_level": "x", "blur_method": "9", "transparency": "nan", "blend_mode": "-4"},
                                   {"enabled": "", "draw_mode": "77"}])
def test_malformed_properties_keep_defaults(props):
    blur = OrvBlurEffect.create(props)
    default = OrvBlurEffect()
    assert blur.blurLevel() == default.blurLevel()
    assert blur.blurMethod() == default.blurMethod()
    assert blur.transparency() == default.transparency()
    assert blur.blendMode() == default.blendMode()
    assert blur.drawMode() == default.drawMode()


def test_malformed_xml_gives_no_effect():
    doc = QDomDocument()
    assert doc.setContent('<effect type="no-such-effect"><prop k="x" v="1"/></effect>')[0]
    assert OrvPaintEffectRegistry.instance().createEffect(doc.documentElement()) is None
    doc.setContent('<effect type="effectStack"><effect type="blur"><prop k="blur_level" v="3"/></effect><effect type="bogus"/></effect>')
    stack = OrvPaintEffectRegistry.instance().createEffect(doc.documentElement())
    assert stack.count() == 1 and stack.effect(0).blurLevel() == 3


def test_default_stack():
    stack = OrvPaintEffectRegistry.defaultStack()
    assert isinstance(stack, OrvEffectStack)
    assert OrvPaintEffectRegistry.isDefaultStack(stack)
    assert not OrvPaintEffectRegistry.isDefaultStack(None)
    assert not OrvPaintEffectRegistry.isDefaultStack(OrvBlurEffect())
    stack.effect(0).setEnabled(True)
    assert not OrvPaintEffectRegistry.isDefaultStack(stack)


def test_colour_effect_clamps_brightness_and_contrast():
    c = OrvColorEffect()
    for value, expected in [(300, 255), (-300, -255), (255, 255), (-255, -255)]:
        c.setBrightness(value)
        assert c.brightness() == expected
    for value, expected in [(150, 100), (-101, -100), (-100, -100)]:
        c.setContrast(value)
        assert c.contrast() == expected
    c.setSaturation(3.5)
    c.setColorizeStrength(1000)
    assert c.saturation() == 3.5 and c.colorizeStrength() == 1000
    colour = c.colorizeColor()
    colour.setRed(1)
    assert c.colorizeColor() != colour
    with pytest.raises(TypeError):
        c.setColorizeColor(None)


def test_getters_return_copies():
    t = OrvTransformEffect()
    scale = t.translateMapUnitScale()
    scale.minScale = 123
    assert t.translateMapUnitScale().minScale != 123
    with pytest.raises(TypeError):
        t.setTranslateMapUnitScale(None)
    s = OrvDropShadowEffect()
    s.setBlurLevel(-3)
    s.setTransparency(1.5)
    assert (s.blurLevel(), s.transparency()) == (-3, 1.5)


def test_copy_constructors_copy_every_setting():
    for effect in configured():
        cls = type(effect)
        if cls in (OrvEffectStack,):
            copy = cls(effect)
        else:
            copy = cls(effect)
        assert copy.properties() == effect.properties()
    with pytest.raises(TypeError):
        OrvDropShadowEffect(OrvInnerShadowEffect())


def test_stack_from_a_single_effect_and_from_a_stack():
    blur = OrvBlurEffect()
    blur.setBlurLevel(2)
    one = OrvEffectStack(blur)
    assert one.count() == 1 and one.effect(0).blurLevel() == 2 and one.effect(0) is not blur
    two = OrvEffectStack(one)
    assert two.count() == 1


def test_stack_owns_what_it_is_given():
    stack = OrvEffectStack()
    blur = OrvBlurEffect()
    blur.setBlurLevel(4)
    stack.appendEffect(blur)
    del blur
    gc.collect()
    assert stack.effect(0).blurLevel() == 4
    assert stack.effect(0) is stack.effect(0)
    assert stack.effect(5) is None
    # An effect that another stack holds goes to a second stack as a copy.
    other = OrvEffectStack()
    other.appendEffect(stack.effect(0))
    assert other.effect(0) is not stack.effect(0) and other.effect(0).blurLevel() == 4
    # Insert and change: refused at a bad index, and the effect stays usable.
    spare = OrvDrawSourceEffect()
    assert not stack.insertEffect(7, spare)
    assert spare.type() == "drawSource"
    assert stack.insertEffect(0, spare)
    assert [e.type() for e in stack.effectList()] == ["drawSource", "blur"]
    old = stack.effect(1)
    assert stack.changeEffect(1, OrvColorEffect())
    assert old.blurLevel() == 4  # the replaced effect passed to its Python object
    assert [e.type() for e in stack.effectList()] == ["drawSource", "color"]
    taken = stack.takeEffect(0)
    assert taken.type() == "drawSource" and stack.count() == 1
    assert stack.takeEffect(3) is None


def test_stack_keeps_effects_alive_for_their_python_objects():
    stack = OrvEffectStack()
    stack.appendEffect(OrvBlurEffect())
    effects = stack.effectList()
    del stack
    gc.collect()
    assert effects[0].type() == "blur"


def test_abstract_classes_refuse_direct_instances():
    for cls in (OrvPaintEffect, OrvShadowEffect, OrvGlowEffect):
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(TypeError):
        OrvPaintEffectAbstractMetadata("x", "X")


def test_python_metadata_registers_an_effect_type():
    class Meta(OrvPaintEffectAbstractMetadata):
        def createPaintEffect(self, props):
            b = OrvBlurEffect()
            b.setBlurLevel(int(props.get("level", "1")))
            return b

    registry = OrvPaintEffectRegistry()
    meta = Meta("pyBlur", "Python blur")
    assert registry.addEffectType(meta)
    assert not registry.addEffectType(Meta("pyBlur", "again"))
    assert registry.effectMetadata("pyBlur") is meta
    assert meta.createWidget() is None
    effect = registry.createEffect("pyBlur", {"level": "6"})
    assert isinstance(effect, OrvBlurEffect) and effect.blurLevel() == 6


def test_python_metadata_without_a_factory_gives_none():
    class Meta(OrvPaintEffectAbstractMetadata):
        pass

    registry = OrvPaintEffectRegistry()
    assert registry.addEffectType(Meta("empty", "Empty"))
    assert registry.createEffect("empty") is None


class Plain(OrvPaintEffect):
    def type(self):
        return "plain"

    def clone(self):
        c = Plain()
        c.setEnabled(self.enabled())
        return c

    def properties(self):
        return {"a": "b"}

    def readProperties(self, props):
        self.read = props

    def draw(self, context):
        pass


def test_python_effect_is_copied_and_stored_through_its_overrides():
    e = Plain()
    e.setEnabled(False)
    layer = square_layer()
    layer.setPaintEffect(e)
    copy = layer.clone()
    assert copy.paintEffect() is not e
    assert copy.paintEffect().type() == "plain" and not copy.paintEffect().enabled()
    doc = QDomDocument()
    parent = doc.createElement("p")
    assert e.saveProperties(doc, parent)
    assert parent.firstChildElement("effect").attribute("type") == "plain"


def test_python_effect_without_clone_gives_none():
    class NoClone(OrvPaintEffect):
        pass

    assert NoClone().clone() is None
    assert NoClone().type() == ""


def test_symbol_layer_owns_its_effect():
    layer = square_layer()
    blur = OrvBlurEffect()
    blur.setBlurLevel(3)
    layer.setPaintEffect(blur)
    del blur
    gc.collect()
    assert layer.paintEffect().blurLevel() == 3
    assert type(layer.paintEffect()) is OrvBlurEffect
    # Copies have an effect of their own.
    copy = layer.clone()
    assert copy.paintEffect() is not layer.paintEffect()
    copy.paintEffect().setBlurLevel(9)
    assert layer.paintEffect().blurLevel() == 3
    # An effect another layer holds is copied; None removes the effect.
    copy.setPaintEffect(layer.paintEffect())
    assert copy.paintEffect() is not layer.paintEffect() and copy.paintEffect().blurLevel() == 3
    held = layer.paintEffect()
    layer.setPaintEffect(None)
    assert layer.paintEffect() is None
    assert held.blurLevel() == 3  # the replaced effect passed to its Python object


def test_effect_outlives_its_layer_through_its_python_object():
    layer = square_layer()
    layer.setPaintEffect(OrvColorEffect())
    effect = layer.paintEffect()
    del layer
    gc.collect()
    assert effect.type() == "color"


def test_symbol_xml_keeps_the_layer_effect():
    layer = square_layer()
    stack = OrvEffectStack()
    shadow = OrvDropShadowEffect()
    shadow.setOffsetDistance(7.5)
    stack.appendEffect(shadow)
    stack.appendEffect(OrvDrawSourceEffect())
    layer.setPaintEffect(stack)
    symbol = OrvMarkerSymbolV2([layer])
    doc = QDomDocument()
    element = OrvSymbolLayerV2Utils.saveSymbol("s", symbol, doc)
    loaded = OrvSymbolLayerV2Utils.loadSymbol(element)
    effect = loaded.symbolLayer(0).paintEffect()
    assert isinstance(effect, OrvEffectStack)
    assert [e.type() for e in effect.effectList()] == ["dropShadow", "drawSource"]
    assert effect.effect(0).offsetDistance() == 7.5
    # A layer without an effect stays without one.
    plain = OrvMarkerSymbolV2([square_layer()])
    assert OrvSymbolLayerV2Utils.loadSymbol(OrvSymbolLayerV2Utils.saveSymbol("p", plain, doc)).symbolLayer(0).paintEffect() is None


def test_renderer_owns_saves_and_copies_its_effect():
    renderer = OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({}))
    assert renderer.paintEffect() is None
    t = OrvTransformEffect()
    t.setRotation(30.0)
    renderer.setPaintEffect(t)
    del t
    gc.collect()
    assert renderer.paintEffect().rotation() == 30.0
    copy = renderer.clone()
    assert copy.paintEffect() is not renderer.paintEffect() and copy.paintEffect().rotation() == 30.0
    doc = QDomDocument()
    element = renderer.save(doc)
    loaded = OrvFeatureRendererV2.load(element)
    assert isinstance(loaded.paintEffect(), OrvTransformEffect) and loaded.paintEffect().rotation() == 30.0
    renderer.setPaintEffect(None)
    assert renderer.paintEffect() is None
    assert OrvFeatureRendererV2.load(renderer.save(doc)).paintEffect() is None


def test_glow_ramp_belongs_to_the_effect():
    glow = OrvOuterGlowEffect()
    assert glow.ramp() is None
    ramp = OrvVectorGradientColorRampV2(QColor(255, 0, 0), QColor(0, 0, 255))
    glow.setRamp(ramp)
    del ramp
    gc.collect()
    assert glow.ramp().color1() == QColor(255, 0, 0)
    copy = OrvOuterGlowEffect(glow)
    assert copy.ramp() is not glow.ramp()
    kept = glow.ramp()
    glow.setRamp(None)
    assert glow.ramp() is None
    assert kept.color2() == QColor(0, 0, 255)
    glow.setColorType(OrvGlowEffect.ColorRamp)
    assert glow.colorType() == OrvGlowEffect.ColorRamp
    assert OrvOuterGlowEffect().shadeExterior() is True


LAYER_TYPES = ["SimpleMarker", "SimpleLine", "SimpleFill", "MarkerLine", "ArrowLine", "CentroidFill", "GradientFill",
               "ShapeburstFill", "LinePatternFill", "PointPatternFill", "SVGFill", "RasterFill", "EllipseMarker",
               "FilledMarker", "FontMarker", "SvgMarker", "VectorField", "GeometryGenerator"]


@pytest.mark.parametrize("name", LAYER_TYPES)
def test_every_layer_copy_has_its_own_effect(name):
    from orvo._core import OrvSymbolLayerV2Registry
    meta = OrvSymbolLayerV2Registry.instance().symbolLayerMetadata(name)
    if meta is None:
        pytest.skip("no %s layers here" % name)
    layer = meta.createSymbolLayer({})
    blur = OrvBlurEffect()
    blur.setBlurLevel(5)
    layer.setPaintEffect(blur)
    copy = layer.clone()
    assert copy.paintEffect() is not None and copy.paintEffect() is not layer.paintEffect()
    assert copy.paintEffect().blurLevel() == 5
    copy.paintEffect().setBlurLevel(1)
    assert layer.paintEffect().blurLevel() == 5
    del layer
    gc.collect()
    assert copy.paintEffect().blurLevel() == 1
