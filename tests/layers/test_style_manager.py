"""Named styles of a layer: switching applies them to the layer, styles are
values, and a manager outlives its layer safely."""
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvMapLayerStyle, OrvMapLayerStyleManager

from layer_helpers import ColourLayer


def test_switching_styles_applies_them_and_keeps_the_current_look():
    layer = ColourLayer()
    manager = layer.styleManager()
    assert manager.layer() is layer
    assert (manager.styles(), manager.currentStyle()) == ([""], "")

    layer.colour = "red"
    assert manager.addStyleFromLayer("red")
    layer.colour = "blue"
    assert manager.addStyleFromLayer("blue")
    assert not manager.addStyleFromLayer("blue")
    changed = []
    manager.currentStyleChanged.connect(changed.append)

    assert manager.setCurrentStyle("red") and layer.colour == "red"
    layer.colour = "red, edited"
    assert manager.setCurrentStyle("blue") and layer.colour == "blue"
    # Leaving a style keeps what the layer showed under it.
    assert manager.setCurrentStyle("red") and layer.colour == "red, edited"
    assert changed == ["red", "blue", "red"]
    assert not manager.setCurrentStyle("missing")


def test_rename_and_remove_keep_a_current_style():
    layer = ColourLayer()
    manager = layer.styleManager()
    layer.colour = "a"
    manager.addStyleFromLayer("a")
    assert manager.setCurrentStyle("a")
    renamed, removed = [], []
    manager.styleRenamed.connect(lambda old, new: renamed.append((old, new)))
    manager.styleRemoved.connect(removed.append)
    assert manager.renameStyle("a", "b") and manager.currentStyle() == "b"
    assert not manager.renameStyle("b", "")
    assert manager.removeStyle("b")
    assert manager.styles() == [""] and manager.currentStyle() == ""
    assert not manager.removeStyle("")
    assert (renamed, removed) == ([("a", "b")], ["b"])


def test_styles_are_values():
    layer = ColourLayer()
    manager = layer.styleManager()
    manager.addStyleFromLayer("s")
    first, second = manager.style("s"), manager.style("s")
    assert first is not second and first.xmlData() == second.xmlData() and first.isValid()
    copy = OrvMapLayerStyle(first)
    copy.clear()
    assert not copy.isValid() and first.xmlData() == second.xmlData() != ""
    assert manager.addStyle("t", copy)
    copy2 = OrvMapLayerStyle(first.xmlData())
    assert copy2.xmlData() == first.xmlData()


def test_override_style_is_undone_by_restore():
    layer = ColourLayer()
    manager = layer.styleManager()
    layer.colour = "night"
    manager.addStyleFromLayer("night")
    layer.colour = "day"
    assert manager.setOverrideStyle("night") and layer.colour == "night"
    assert not manager.setCurrentStyle("night")
    assert manager.restoreOverrideStyle() and layer.colour == "day"
    assert not manager.restoreOverrideStyle()
    assert not manager.setOverrideStyle("no such style")


def test_manager_xml_round_trip_through_the_layer_xml():
    layer = ColourLayer()
    manager = layer.styleManager()
    layer.colour = "green"
    manager.addStyleFromLayer("green")
    layer.colour = "red"
    manager.setCurrentStyle("green")
    layer.colour = "green, edited"
    doc = QDomDocument()
    element = doc.createElement("maplayer")
    doc.appendChild(element)
    layer.writeLayerXML(element, doc)

    other = ColourLayer()
    assert other.readLayerXML(element)
    om = other.styleManager()
    assert (sorted(om.styles()), om.currentStyle()) == (["", "green"], "green")
    assert other.colour == "green, edited"
    assert om.setCurrentStyle("") and other.colour == "red"
    assert om.setCurrentStyle("green") and other.colour == "green, edited"


def test_style_xml_fills_the_element_given():
    layer = ColourLayer()
    style = OrvMapLayerStyle()
    style.readFromLayer(layer)
    doc = QDomDocument()
    element = doc.createElement("s")
    assert style.writeXml(element) is None
    assert element.firstChildElement().tagName() == "orvo"
    back = OrvMapLayerStyle()
    back.readXml(element)
    target = ColourLayer()
    target.colour = "other"
    back.writeToLayer(target)
    assert target.colour == "red"
    back.readFromLayer(None)
    back.writeToLayer(None)
    with pytest.raises(TypeError):
        style.writeXml(None)


def test_layer_of_a_manager_is_none_once_the_layer_is_deleted(run_py):
    result = run_py("""
        import json, sys
        sys.path.insert(0, %r)
        from orvo._core import OrvMapLayerRegistry, OrvMapLayerStyleManager
        from layer_helpers import ColourLayer

        layer = ColourLayer()
        own = OrvMapLayerStyleManager(layer)
        kept = layer.styleManager()
        registry = OrvMapLayerRegistry.instance()
        registry.addMapLayer(layer)
        before = own.layer() is layer
        registry.removeMapLayer(layer.id())
        out = {"before": before, "after": own.layer() is None}
        try:
            kept.styles()
            out["kept"] = "usable"
        except RuntimeError as e:
            out["kept"] = "deleted" if "deleted" in str(e) else str(e)
        out["own_styles"] = own.styles()
        out["add"] = own.addStyleFromLayer("x")
        print(json.dumps(out))
    """ % __import__("os").path.dirname(__file__))
    assert result == {"before": True, "after": True, "kept": "deleted", "own_styles": [""], "add": False}
