"""Custom properties: a copy is independent of its source, and values come
back from XML with their types; a prefix limits what a read replaces."""
import pytest
from PyQt5.QtCore import QDate, QVariant
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvObjectCustomProperties

from layer_helpers import ColourLayer


def round_trip(props, target=None, prefix=None):
    doc = QDomDocument()
    root = doc.createElement("layer")
    doc.appendChild(root)
    props.writeXml(root, doc)
    text = doc.toString()
    back = QDomDocument()
    assert back.setContent(text)[0]
    target = target if target is not None else OrvObjectCustomProperties()
    if prefix is None:
        target.readXml(back.documentElement())
    else:
        target.readXml(back.documentElement(), keyStartsWith=prefix)
    return target


@pytest.mark.parametrize("value", [
    7, -2 ** 40, 0.1 + 0.2, -0.0, 1e300, True, False, "text with <markup> & \"quotes\"", "",
    ["a", "b", ""], QDate(2024, 2, 29), [1, "x", 2.5],
])
def test_values_come_back_from_xml_with_their_type(value):
    props = OrvObjectCustomProperties()
    props.setValue("key", value)
    back = round_trip(props).value("key")
    assert type(back) is type(value) and back == value


def test_a_null_value_reads_back_as_none():
    props = OrvObjectCustomProperties()
    props.setValue("nothing", None)
    assert round_trip(props).value("nothing", "default") is None
    assert "nothing" in round_trip(props).keys()


def test_a_copy_is_independent_of_its_source():
    source = OrvObjectCustomProperties()
    source.setValue("a", 1)
    copy = OrvObjectCustomProperties(source)
    copy.setValue("a", 2)
    copy.setValue("b", 3)
    source.remove("a")
    assert (source.keys(), copy.value("a"), copy.keys()) == ([], 2, ["a", "b"])


def test_value_default_by_keyword_and_a_fresh_variant_each_call():
    props = OrvObjectCustomProperties()
    props.setValue("list", ["x"])
    assert props.value("missing") is None
    assert props.value("missing", defaultValue=5) == 5
    got = props.value("list")
    got.append("y")
    assert props.value("list") == ["x"]
    with pytest.raises(TypeError):
        props.value(key="list")


def test_a_prefix_replaces_only_the_keys_that_start_with_it():
    stored = OrvObjectCustomProperties()
    stored.setValue("plugin/a", "new")
    stored.setValue("other", "from file")
    target = OrvObjectCustomProperties()
    target.setValue("plugin/a", "old")
    target.setValue("plugin/b", "old, not in the file")
    target.setValue("other", "kept")
    round_trip(stored, target, prefix="plugin/")
    assert {k: target.value(k) for k in target.keys()} == {"plugin/a": "new", "other": "kept"}

    # Without a prefix everything is replaced by what was read.
    round_trip(stored, target)
    assert {k: target.value(k) for k in target.keys()} == {"plugin/a": "new", "other": "from file"}


def test_writing_twice_keeps_one_element():
    props = OrvObjectCustomProperties()
    props.setValue("a", 1)
    doc = QDomDocument()
    root = doc.createElement("r")
    props.writeXml(root, doc)
    props.setValue("b", 2)
    props.writeXml(root, doc)
    assert root.elementsByTagName("customproperties").count() == 1
    assert root.elementsByTagName("property").count() == 2


@pytest.mark.parametrize("call", [
    lambda p: p.readXml(None),
    lambda p: p.writeXml(None, QDomDocument()),
    lambda p: p.writeXml(QDomDocument().createElement("x"), None),
    lambda p: OrvObjectCustomProperties(None),
])
def test_none_for_a_node_document_or_source_is_refused(call):
    with pytest.raises(TypeError):
        call(OrvObjectCustomProperties())


def test_layer_custom_properties_survive_the_layer_xml():
    layer = ColourLayer()
    layer.setCustomProperty("labeling/size", 8.25)
    layer.setCustomProperty("tags", ["a", "b"])
    layer.setCustomProperty("gone", 1)
    layer.removeCustomProperty("gone")
    doc = QDomDocument()
    element = doc.createElement("maplayer")
    doc.appendChild(element)
    assert layer.writeLayerXML(element, doc)
    other = ColourLayer()
    assert other.readLayerXML(element)
    assert other.customProperty("labeling/size") == 8.25
    assert other.customProperty("tags") == ["a", "b"]
    assert other.customProperty("gone") is None
    assert other.customProperty("gone", defaultValue="d") == "d"
