"""Edit form configuration and attribute editor element trees: ownership,
sub-class conversion, Python overrides the core library calls, and the XML
kept in the layer's XML and in a saved project."""
import gc
import json

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvAttributeEditorContainer, OrvAttributeEditorElement, OrvAttributeEditorField,
                        OrvAttributeEditorRelation, OrvEditFormConfig, OrvExpression, OrvOptionalExpression,
                        OrvRelation, OrvRelationManager, OrvVectorLayer)
from vectorutils import URI, memory_layer


def test_new_elements_start_with_their_documented_state():
    c = OrvAttributeEditorContainer("c", None)
    f = OrvAttributeEditorField("f", 2, None)
    r = OrvAttributeEditorRelation("r", "rel1", None)
    assert [e.type() for e in (c, f, r)] == [0, 1, 2]
    assert all(e.showLabel() for e in (c, f, r))
    assert c.isGroupBox() and c.columnCount() == 1 and c.children() == []
    assert f.idx() == 2
    assert r.showLinkButton() and r.showUnlinkButton()
    assert r.relation().id() == ""
    with pytest.raises(TypeError):
        OrvAttributeEditorElement()
    with pytest.raises(TypeError):
        OrvAttributeEditorContainer("no parent")


def test_relation_element_takes_the_relation_id():
    rel = OrvRelation()
    rel.setRelationId("roads_towns")
    r = OrvAttributeEditorRelation("r", rel, None)
    assert r.relation().id() == "roads_towns"
    doc = QDomDocument()
    assert r.toDomElement(doc).attribute("relation") == "roads_towns"
    # No manager, or a manager without the relation: not found.
    assert r.init(OrvRelationManager()) is False
    with pytest.raises(TypeError):
        r.init(None)


def test_tree_is_read_back_as_concrete_classes_and_same_objects():
    root = OrvAttributeEditorContainer("root", None)
    inner = OrvAttributeEditorContainer("inner", root)
    f1 = OrvAttributeEditorField("a", 0, root)
    f2 = OrvAttributeEditorField("b", 1, inner)
    rel = OrvAttributeEditorRelation("r", "x", inner)
    for parent, child in ((root, inner), (root, f1), (inner, f2), (inner, rel)):
        parent.addChildElement(child)
    assert root.children() == [inner, f1]
    assert [type(e) for e in root.children()] == [OrvAttributeEditorContainer, OrvAttributeEditorField]
    # Depth first, in child order.
    assert root.findElements(OrvAttributeEditorElement.AeTypeField) == [f2, f1]
    assert root.findElements(OrvAttributeEditorElement.AeTypeRelation) == [rel]
    with pytest.raises(TypeError):
        root.addChildElement(None)


def test_python_override_answers_the_core_library_and_class_call_gives_stored_flag():
    class Flat(OrvAttributeEditorContainer):
        def isGroupBox(self):
            return False

    c = Flat("flat", None)
    doc = QDomDocument()
    # toDomElement is the core library's: it asks the (overridden) flag.
    assert c.toDomElement(doc).attribute("groupBox") == "0"
    assert OrvAttributeEditorContainer.isGroupBox(c) is True
    holder = OrvAttributeEditorContainer("holder", None)
    holder.addChildElement(c)
    assert holder.children()[0] is c


def test_dropping_a_python_owned_container_deletes_its_children():
    root = OrvAttributeEditorContainer("root", None)
    child = OrvAttributeEditorField("a", 0, root)
    root.addChildElement(child)
    del root
    gc.collect()
    assert sip.isdeleted(child)


def test_form_takes_tabs_without_a_parent():
    cfg = OrvEditFormConfig()
    tab = OrvAttributeEditorContainer("t", None)
    other = OrvEditFormConfig()
    owned = OrvAttributeEditorContainer("o", other)
    cfg.addTab(tab)
    cfg.addTab(tab)
    cfg.addTab(owned)
    assert cfg.tabs() == [tab, tab, owned]
    assert tab.parent() is cfg and owned.parent() is other
    del other  # deletes owned: the form drops it
    assert cfg.tabs() == [tab, tab]
    cfg.clearTabs()
    assert cfg.tabs() == [] and tab.name() == "t"
    with pytest.raises(TypeError):
        cfg.addTab(None)


def test_records_copy_their_lists():
    fields = ["a", "b"]
    groups = [OrvEditFormConfig.GroupData("g", ["c"])]
    tab = OrvEditFormConfig.TabData("t", fields, groups)
    fields.append("z")
    groups.clear()
    assert tab.mName == "t" and tab.mFields == ["a", "b"]
    assert [(g.mName, g.mFields) for g in tab.mGroups] == [("g", ["c"])]
    with pytest.raises(TypeError):
        tab.mFields = None
    copy = OrvEditFormConfig.TabData(tab)
    tab.mFields = ["q"]
    assert copy.mFields == ["a", "b"]


def test_per_field_settings_follow_field_names():
    layer = memory_layer()
    cfg = layer.editFormConfig()
    cfg.setNotNull(1)
    cfg.setReadOnly(2)
    cfg.setLabelOnTop(0, True)
    cfg.setWidgetType(1, "Range")
    cfg.setWidgetConfig(1, {"Min": 0, "Max": 10})
    cfg.setExpression(1, "pop > 0")
    cfg.setExpressionDescription(1, "positive")
    assert [cfg.notNull(i) for i in range(3)] == [False, True, False]
    assert cfg.readOnly(2) and not layer.fieldEditable(2) and layer.fieldEditable(1)
    assert cfg.widgetType(1) == cfg.widgetType("pop") == "Range"
    assert cfg.widgetType(0) == "TextEdit"
    assert cfg.widgetConfig("pop") == {"Min": 0, "Max": 10}
    assert (cfg.expression(1), cfg.expressionDescription(1)) == ("pop > 0", "positive")
    assert cfg.removeWidgetConfig("pop") and not cfg.removeWidgetConfig("pop")
    cfg.setReadOnly(2, readOnly=False)
    layer.setFieldEditable(0, False)
    assert not cfg.readOnly(2) and cfg.readOnly(0)
    # Out-of-range indexes change nothing and read as unset.
    cfg.setReadOnly(99)
    assert cfg.readOnly(99) is False
    # The layer's older calls are views of the same configuration.
    layer.setFieldEditable(1, False)
    assert cfg.readOnly(1)


def configure(layer):
    cfg = layer.editFormConfig()
    tab = OrvAttributeEditorContainer("Main", cfg)
    tab.setColumnCount(2)
    tab.setIsGroupBox(False)
    tab.setVisibilityExpression(OrvOptionalExpression(OrvExpression('"pop" > 3'), True))
    group = OrvAttributeEditorContainer("Group", tab)
    group.addChildElement(OrvAttributeEditorField("ratio", 2, group))
    tab.addChildElement(OrvAttributeEditorField("name", 0, tab))
    tab.addChildElement(group)
    rel = OrvAttributeEditorRelation("Rel", "r1", tab)
    rel.setShowUnlinkButton(False)
    tab.addChildElement(rel)
    cfg.addTab(tab)
    cfg.setLayout(OrvEditFormConfig.TabLayout)
    cfg.setSuppress(OrvEditFormConfig.SuppressOn)
    cfg.setInitFunction("my_init")
    cfg.setInitCode("def my_init(d, l, f):\n    return 'x < \"y\"'")
    cfg.setInitCodeSource(OrvEditFormConfig.CodeSourceDialog)
    cfg.setInitFilePath("/tmp/form.py")
    cfg.setReadOnly(1)
    cfg.setWidgetType(0, "ValueMap")
    cfg.setWidgetConfig(0, {"one": 1, "half": 0.5, "nested": {"list": ["a", 2]}, "flag": True})


def describe(layer):
    cfg = layer.editFormConfig()

    def tree(e):
        d = [type(e).__name__, e.name(), e.showLabel()]
        if isinstance(e, OrvAttributeEditorContainer):
            ve = e.visibilityExpression()
            d += [e.isGroupBox(), e.columnCount(), ve.enabled(), ve.data().expression(), [tree(c) for c in e.children()]]
        elif isinstance(e, OrvAttributeEditorField):
            d.append(e.idx())
        else:
            d += [e.relation().id() if e.relation().id() else None, e.showLinkButton(), e.showUnlinkButton()]
        return d

    return [[tree(t) for t in cfg.tabs()], int(cfg.layout()), int(cfg.suppress()), cfg.initFunction(), cfg.initCode(),
            int(cfg.initCodeSource()), cfg.initFilePath(), cfg.readOnly(1), cfg.widgetType(0), cfg.widgetConfig(0)]


def test_form_round_trips_through_layer_xml():
    layer = memory_layer()
    configure(layer)
    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    # Read from the text, as from a file.
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())[0]
    other = OrvVectorLayer(URI, "copy", "memory")
    assert other.readLayerXML(doc2.documentElement())
    assert describe(other) == describe(layer)
    # A value map keeps the types of its values.
    assert other.editFormConfig().widgetConfig(0) == {"one": 1, "half": 0.5, "nested": {"list": ["a", 2]}, "flag": True}


def test_element_from_dom_element_is_owned_by_the_given_parent():
    layer = memory_layer()
    configure(layer)
    doc = QDomDocument()
    tab = layer.editFormConfig().tabs()[0]
    xml = tab.toDomElement(doc)
    owner = QObject()
    e = layer.editFormConfig().attributeEditorElementFromDomElement(xml, owner)
    assert type(e) is OrvAttributeEditorContainer and e.parent() is owner
    assert [type(c) for c in e.children()] == [OrvAttributeEditorField, OrvAttributeEditorContainer, OrvAttributeEditorRelation]
    assert owner.children() == [e]
    bad = doc.createElement("somethingElse")
    assert layer.attributeEditorElementFromDomElement(bad, None) is None


def test_form_survives_a_saved_project(run_py, tmp_path):
    code = """
import json, sys
sys.path.insert(0, %(tests)r)
from osgeo import ogr
from PyQt5.QtCore import QFileInfo
from orvo._core import *
from test_edit_form_config import configure, describe
ds = ogr.GetDriverByName("GPKG").CreateDataSource(%(gpkg)r)
lyr = ds.CreateLayer("pts", geom_type=ogr.wkbPoint)
for name, kind in (("name", ogr.OFTString), ("pop", ogr.OFTInteger), ("ratio", ogr.OFTReal)):
    lyr.CreateField(ogr.FieldDefn(name, kind))
ds = None
layer = OrvVectorLayer(%(gpkg)r + "|layername=pts", "pts", "ogr")
assert layer.isValid()
configure(layer)
layer.actions().addAction(OrvAction.Generic, "show", 'echo [%% "name" %%]', True)
before = describe(layer)
OrvMapLayerRegistry.instance().addMapLayer(layer)
project = OrvProject.instance()
project.setFileName(%(project)r)
assert project.write()
project.clear()
assert project.read(QFileInfo(%(project)r))
layers = list(OrvMapLayerRegistry.instance().mapLayers().values())
after = describe(layers[0])
print(json.dumps([before == after, after[1], layers[0].actions().size(), layers[0].actions()[0].action()]))
""" % {"tests": str(__import__("pathlib").Path(__file__).parent), "gpkg": str(tmp_path / "d.gpkg"),
       "project": str(tmp_path / "p.orvp")}
    assert run_py(code) == [True, 1, 1, 'echo [% "name" %]']
