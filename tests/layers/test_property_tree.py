"""The project property tree: keys own their children, wrappers of children
that a key deleted raise instead of reading freed memory, a copied key has
children of its own, and any key name survives the XML."""
import pytest
from PyQt5.QtCore import QDate
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvProperty, OrvPropertyKey, OrvPropertyValue


def stale(obj):
    with pytest.raises(RuntimeError, match="deleted"):
        obj.isKey()
    return True


@pytest.mark.parametrize("replace", [
    lambda key: key.setValue("child", 2),
    lambda key: key.addKey("child"),
    lambda key: key.removeKey("child"),
    lambda key: key.clearKeys(),
    lambda key: key.clear(),
])
@pytest.mark.parametrize("make_child", [
    lambda key: key.addKey("child"),
    lambda key: key.setValue("child", 1),
])
def test_a_child_wrapper_raises_once_its_key_deleted_the_child(make_child, replace):
    key = OrvPropertyKey("root")
    child = make_child(key)
    grandchild = child.setValue("deeper", 1) if child.isKey() else None
    found = key.find("child")
    replace(key)
    assert stale(child) and stale(found)
    if grandchild is not None:
        assert stale(grandchild)


def test_children_wrappers_raise_when_their_python_owned_key_goes():
    key = OrvPropertyKey("root")
    child = key.addKey("a").addKey("b")
    del key
    assert stale(child)


def test_a_copied_key_owns_copies_of_the_children():
    source = OrvPropertyKey("root")
    source.addKey("sub").setValue("leaf", "original")
    copy = OrvPropertyKey(source)
    copy.find("sub")  # wrapped as OrvProperty: a key without its key methods
    copy_sub = copy.addKey("other")
    assert copy_sub.name() == "other"
    source_sub = source.find("sub")
    copy.removeKey("sub")
    # The source's child is untouched by what the copy deleted.
    assert source_sub.isKey() and source.count() == 1 and copy.count() == 1
    del source
    assert stale(source_sub)
    assert copy.find("other") is copy_sub and copy_sub.isKey()


def test_set_value_under_the_key_name_and_the_key_value():
    key = OrvPropertyKey(name="scale")
    assert key.isLeaf() and key.isEmpty() and key.value() is None
    node = key.setValue(1.5)
    assert key.find("scale") is node and node.isValue() and key.count() == 1
    assert key.value() == 1.5 and key.isLeaf()
    key.addKey("more")
    assert not key.isLeaf()
    assert key.find("missing") is None
    key.removeKey("missing")
    assert key.count() == 2


def test_entry_and_subkey_lists_come_back_in_the_result():
    key = OrvPropertyKey("k")
    key.setValue("v1", 1)
    key.setValue("v2", 2)
    key.addKey("s1")
    assert sorted(key.entryList([])) == ["v1", "v2"]
    assert key.subkeyList(["kept"]) == ["kept", "s1"]
    assert OrvPropertyValue(3).entryList(["a"], ["b"]) == (["a"], ["b"])


def test_defaults_and_abstract_base():
    assert OrvPropertyKey().name() == ""
    assert OrvPropertyValue().value() is None and OrvPropertyValue().count() == 0
    assert OrvPropertyValue(QDate(2020, 1, 2)).value() == QDate(2020, 1, 2)
    with pytest.raises(TypeError):
        OrvProperty()
    key = OrvPropertyKey()
    with pytest.raises(TypeError, match="abstract"):
        OrvProperty.isKey(key)


def test_clear_calls_a_python_clear_keys_override():
    calls = []

    class Watched(OrvPropertyKey):
        def clearKeys(self):
            calls.append(self.count())
            OrvPropertyKey.clearKeys(self)

    key = Watched("w")
    key.setValue("a", 1)
    key.clear()
    assert calls == [1] and key.name() == "" and key.count() == 0
    assert OrvPropertyKey.isKey(key) is True


def tree_from_xml(key):
    doc = QDomDocument()
    root = doc.createElement("properties")
    doc.appendChild(root)
    assert key.writeXML(key.name(), root, doc)
    text = doc.toString()
    back = QDomDocument()
    assert back.setContent(text)[0], text
    read = OrvPropertyKey()
    node = back.documentElement().firstChildElement()
    assert read.readXML(node), text
    return read, text


def flatten(key, prefix=""):
    out = {}
    for name in key.entryList([]):
        out[prefix + name] = key.find(name).value()
    for name in key.subkeyList([]):
        # Children read back are wrapped as the base class: go through a
        # copy made as a key.
        sub = OrvPropertyKey()
        doc = QDomDocument()
        root = doc.createElement("r")
        key.find(name).writeXML(name, root, doc)
        sub.readXML(root.firstChildElement())
        out.update(flatten(sub, prefix + name + "/"))
    return out


@pytest.mark.parametrize("name", ["plain", "with space", "1starts-with-digit", "a<b>&\"c\"", "ünïcode", "",
                                  "orvo-key", "xmlish", "Paths/Absolute"])
def test_any_entry_name_is_stored_safely_and_read_back(name):
    key = OrvPropertyKey("project")
    sub = key.addKey("group")
    sub.setValue(name, "value of " + name)
    sub.addKey(name + "!").setValue("inner", 7)
    read, text = tree_from_xml(key)
    assert flatten(read) == {"group/" + name: "value of " + name, "group/" + name + "!/inner": 7}


def test_values_keep_their_types_through_the_xml():
    key = OrvPropertyKey("p")
    values = {"int": 42, "double": 0.1 + 0.2, "neg": -0.0, "bool": True, "text": "a & b <c>",
              "list": ["x", "", "z"], "mixed": [1, "two", 3.5], "date": QDate(2024, 2, 29), "none": None}
    for name, value in values.items():
        key.setValue(name, value)
    read, _ = tree_from_xml(key)
    got = {name: read.find(name).value() for name in values}
    assert got == values
    assert all(type(got[n]) is type(values[n]) for n in values)


def test_a_python_property_class_is_called_by_the_tree():
    class Constant(OrvProperty):
        def dump(self, tabs=0):
            pass
        def isKey(self):
            return False
        def isValue(self):
            return True
        def isLeaf(self):
            return True
        def readXML(self, node):
            return True
        def writeXML(self, name, element, doc):
            element.setAttribute("seen", name)
            return True
        def value(self):
            return 99

    node = Constant()
    assert node.isKey() is False and node.value() == 99
    doc = QDomDocument()
    element = doc.createElement("e")
    assert node.writeXML("n", element, doc) and element.attribute("seen") == "n"
