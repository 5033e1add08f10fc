"""A paint effect written in Python keeps its settings through a project, as
a symbol layer written in Python does: the registry hands the effect type's
factory and the effect the properties it wrote, as a dict, as it hands the
library's own effects their map. A stack keeps its effects."""
import gc

import pytest
from PyQt5.QtCore import QFileInfo

from orvo._core import (OrvBlurEffect, OrvEffectStack, OrvMapLayerRegistry, OrvMarkerSymbolLayerV2,
                        OrvMarkerSymbolV2, OrvPaintEffect, OrvPaintEffectAbstractMetadata, OrvPaintEffectRegistry,
                        OrvProject, OrvSimpleMarkerSymbolLayerV2, OrvSingleSymbolRendererV2,
                        OrvSymbolLayerV2AbstractMetadata, OrvSymbolLayerV2Registry, OrvSymbolV2, OrvVectorLayer)


class Tint(OrvPaintEffect):
    """Draws the source in one colour (its one setting)."""
    def __init__(self, color="#000000"):
        super().__init__()
        self.color = color

    def type(self):
        return "pyProjectTint"

    def clone(self):
        return Tint(self.color)

    def properties(self):
        return {"color": self.color}

    def readProperties(self, props: dict):
        # As help() shows it: the properties as a dict.
        self.color = props.get("color", "#000000")

    def draw(self, context):
        pass


class TintMetadata(OrvPaintEffectAbstractMetadata):
    factory_props = []

    def createPaintEffect(self, props):
        TintMetadata.factory_props.append(dict(props))
        return Tint()


class Dot(OrvMarkerSymbolLayerV2):
    """A marker of one size, written in Python."""
    def __init__(self, props=None):
        super().__init__()
        self.size_px = (props or {}).get("size_px", "1")

    def layerType(self):
        return "PyProjectDot"

    def properties(self):
        return {"size_px": self.size_px}

    def clone(self):
        return Dot(self.properties())

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        pass


class DotMetadata(OrvSymbolLayerV2AbstractMetadata):
    def __init__(self):
        super().__init__("PyProjectDot", "Python dot", OrvSymbolV2.Marker)

    def createSymbolLayer(self, props):
        return Dot(props)


@pytest.fixture(scope="module", autouse=True)
def types():
    assert OrvPaintEffectRegistry.instance().addEffectType(TintMetadata("pyProjectTint", "Python tint"))
    assert OrvSymbolLayerV2Registry.instance().addSymbolLayerType(DotMetadata())


@pytest.fixture(autouse=True)
def cleared_project():
    project, registry = OrvProject.instance(), OrvMapLayerRegistry.instance()
    project.clear()
    registry.removeAllMapLayers()
    yield
    project.clear()
    registry.removeAllMapLayers()


def saved_and_read(tmp_path, layer):
    """The symbol layers of the layer's symbol once saved in a project and read back."""
    project, registry = OrvProject.instance(), OrvMapLayerRegistry.instance()
    registry.addMapLayer(layer)
    assert project.write(QFileInfo(str(tmp_path / "effects.orvp"))), project.error()
    project.clear()
    registry.removeAllMapLayers()
    gc.collect()
    assert project.read(QFileInfo(str(tmp_path / "effects.orvp"))), project.error()
    (read,) = registry.mapLayers().values()
    symbol = read.rendererV2().symbol()
    return [symbol.symbolLayer(i) for i in range(symbol.symbolLayerCount())]


def test_a_python_effect_keeps_its_settings_beside_a_python_symbol_layer(tmp_path):
    dot = Dot({"size_px": "7"})
    dot.setPaintEffect(Tint("#ff0000"))
    simple = OrvSimpleMarkerSymbolLayerV2()
    simple.setPaintEffect(Tint("#00ff00"))
    stack = OrvEffectStack()
    stack.appendEffect(Tint("#0000ff"))
    blur = OrvBlurEffect()
    blur.setBlurLevel(6)
    stack.appendEffect(blur)
    third = OrvSimpleMarkerSymbolLayerV2()
    third.setPaintEffect(stack)
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string", "countries", "memory")
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([dot, simple, third])))
    del TintMetadata.factory_props[:]
    dot_read, simple_read, third_read = saved_and_read(tmp_path, layer)
    # The symbol layer written in Python keeps its property, as ever.
    assert isinstance(dot_read, Dot) and dot_read.size_px == "7"
    # And the effects written in Python keep theirs, on either kind of symbol layer and in a stack.
    assert isinstance(dot_read.paintEffect(), Tint) and dot_read.paintEffect().color == "#ff0000"
    assert isinstance(simple_read.paintEffect(), Tint) and simple_read.paintEffect().color == "#00ff00"
    effects = third_read.paintEffect().effectList()
    assert [type(e) for e in effects] == [Tint, OrvBlurEffect]
    assert effects[0].color == "#0000ff" and effects[1].blurLevel() == 6
    # The type's factory was handed them too, as the library's own effects' factories are.
    assert {p.get("color") for p in TintMetadata.factory_props} == {"#ff0000", "#00ff00", "#0000ff"}
