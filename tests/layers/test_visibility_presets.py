"""Visibility presets: records compared as sets, copies in and out of the
collection, layers leaving with the registry, styles renamed with their
layers, checked legend nodes recorded and applied, and the presets' XML."""
import json
import os
import xml.etree.ElementTree as ET

import pytest

from orvo._core import OrvVisibilityPresetCollection
from test_project import PRELUDE

Record = OrvVisibilityPresetCollection.PresetRecord


def record(ids, styles=None):
    r = Record()
    r.mVisibleLayerIDs = ids
    r.mPerLayerCurrentStyle = styles or {}
    return r


@pytest.mark.parametrize("a, b, equal", [
    (record(["a", "b"]), record(["b", "a"]), True),
    (record(["a", "b", "a"]), record(["b", "a"]), True),
    (record(["a"]), record(["a", "b"]), False),
    (record(["a"], {"a": "s1"}), record(["a"], {"a": "s1"}), True),
    (record(["a"], {"a": "s1"}), record(["a"], {"a": "s2"}), False),
    (record([]), Record(), True),
])
def test_records_compare_their_layers_as_sets(a, b, equal):
    assert (a == b, a != b, b == a) == (equal, not equal, equal)


def test_record_attributes_and_other_operands():
    r = record(["a"], {"a": "s"})
    assert (r == 1, r != 1) == (False, True)
    assert r.mPerLayerCurrentStyle == {"a": "s"} and r.mVisibleLayerIDs == ["a"]
    first = r.mPerLayerCurrentStyle
    r.mPerLayerCurrentStyle = {"b": "t"}
    assert r.mPerLayerCurrentStyle == {"b": "t"} and first == {"a": "s"}
    with pytest.raises(TypeError):
        r.mPerLayerCurrentStyle = None
    assert Record(r) == r


def test_collection_keeps_copies():
    c = OrvVisibilityPresetCollection()
    seen = []
    c.presetsChanged.connect(lambda: seen.append(1))
    r = record(["a"], {"a": "s"})
    c.insert("p", r)
    r.mVisibleLayerIDs = ["changed"]
    assert c.presetVisibleLayers("p") == ["a"] and c.presetStyleOverrides("p") == {"a": "s"}
    state = c.presetState("p")
    state.mVisibleLayerIDs = ["x"]
    assert c.presetState("p").mVisibleLayerIDs == ["a"]
    assert c.presetState("none") == Record() and c.presetVisibleLayers("none") == []
    c.update("none", r)
    assert c.presets() == ["p"] and c.hasPreset("p") and not c.hasPreset("none")
    c.update("p", r)
    assert c.presetVisibleLayers("p") == ["changed"]
    c.removePreset("p")
    c.removePreset("p")
    assert c.presets() == [] and len(seen) == 3


def test_presets_follow_layers_and_their_styles(run_py, tmp_path):
    got = run_py(PRELUDE + """
helpers.write_points(%r, [("a", 0.0, 0.0), ("b", 1.0, 1.0)])
a = add_file_layer(%r, "a")
b = add_file_layer(%r, "b")
sm = a.styleManager()
sm.addStyleFromLayer("winter")
c = project.visibilityPresetCollection()
r = OrvVisibilityPresetCollection.PresetRecord()
r.mVisibleLayerIDs = [a.id(), b.id()]
r.mPerLayerCurrentStyle = {a.id(): "winter"}
c.insert("both", r)
out = [sm.renameStyle("winter", "snow"), c.presetStyleOverrides("both") == {a.id(): "snow"}]
c.applyPresetCheckedLegendNodesToLayer("both", a.id())
out.append(sm.currentStyle())
registry.removeMapLayer(b.id())
out.append(c.presetVisibleLayers("both") == [a.id()])
print(json.dumps(out))
""" % ((str(tmp_path / "p.geojson"),) * 3))
    assert got == [True, True, "snow", True]


def test_presets_xml_round_trip():
    from PyQt5.QtXml import QDomDocument
    c = OrvVisibilityPresetCollection()
    c.insert("one", record(["a", "b"], {"a": "s", "hidden": "t"}))
    c.insert("empty <name> & more", Record())
    doc = QDomDocument()
    doc.appendChild(doc.createElement("orvo-project"))
    c.writeXML(doc)
    again = OrvVisibilityPresetCollection()
    again.readXML(doc)
    assert again.presets() == sorted(["one", "empty <name> & more"])
    assert again.presetState("one") == c.presetState("one")
    assert again.presetStyleOverrides("one") == {"a": "s", "hidden": "t"}


CHECKED_NODES = PRELUDE + """
sys.path.insert(0, os.path.join(%(here)r, "..", "layertree"))
from osgeo import ogr
import legend_helpers as lh

path = %(data)r
ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
l = ds.CreateLayer("kinds", geom_type=ogr.wkbPoint)
l.CreateField(ogr.FieldDefn("cls", ogr.OFTString))
for i, cls in enumerate("abc"):
    f = ogr.Feature(l.GetLayerDefn())
    f.SetField("cls", cls)
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%%d 0)" %% i))
    l.CreateFeature(f)
ds = None

def categorized(layer):
    cats = [OrvRendererCategoryV2(v, lh.marker(c), v) for v, c in (("a", "red"), ("b", "green"), ("c", "blue"))]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    return layer

def checked(layer):
    r = layer.rendererV2()
    return [r.legendSymbolItemChecked(item.ruleKey()) for item in r.legendSymbolItemsV2()]

def set_checked(layer, states):
    r = layer.rendererV2()
    for item, state in zip(r.legendSymbolItemsV2(), states):
        r.checkLegendSymbolItem(item.ruleKey(), state)

presets = project.visibilityPresetCollection()
root = project.layerTreeRoot()
"""


def test_presets_record_and_apply_checked_legend_nodes_through_the_project_file(run_py, tmp_path):
    setup = CHECKED_NODES % {"here": os.path.dirname(os.path.abspath(__file__)), "data": str(tmp_path / "kinds.geojson")}
    wrote = run_py(setup + """
kinds = categorized(OrvVectorLayer(path, "kinds", "ogr"))
mem = categorized(lh.point_layer("mem"))
for layer in (kinds, mem):
    assert layer.isValid()
    registry.addMapLayer(layer)
set_checked(kinds, [True, False, True])
rec = OrvVisibilityPresetCollection.PresetRecord()
OrvVisibilityPresetCollection.addVisibleLayersToPreset(root, rec)
presets.insert("no b", rec)
set_checked(kinds, [False, False, False])
set_checked(mem, [False, True, False])
rec = OrvVisibilityPresetCollection.PresetRecord()
OrvVisibilityPresetCollection.addVisibleLayersToPreset(root, rec)
presets.insert("nothing", rec)
out = {"ids": [kinds.id(), mem.id()]}
# Applying a preset gives each layer the nodes it recorded; a layer that had
# every node checked gets them all back.
presets.applyPresetCheckedLegendNodesToLayer("no b", kinds.id())
presets.applyPresetCheckedLegendNodesToLayer("no b", mem.id())
out["no b"] = [checked(kinds), checked(mem)]
presets.applyPresetCheckedLegendNodesToLayer("nothing", kinds.id())
presets.applyPresetCheckedLegendNodesToLayer("nothing", mem.id())
out["nothing"] = [checked(kinds), checked(mem)]
# Unknown presets and layers change nothing.
presets.applyPresetCheckedLegendNodesToLayer("none", kinds.id())
presets.applyPresetCheckedLegendNodesToLayer("no b", "no such layer")
out["unchanged"] = [checked(kinds), checked(mem)]
out["ok"] = project.write(QFileInfo(%(file)r))
print(json.dumps(out))
""" % {"file": str(tmp_path / "p.orvp")})
    kinds_id, mem_id = wrote["ids"]
    assert wrote["ok"]
    assert wrote["no b"] == [[True, False, True], [True, True, True]]
    assert wrote["nothing"] == [[False, False, False], [False, True, False]]
    assert wrote["unchanged"] == wrote["nothing"]

    # The file keeps, per preset, the checked node keys of the layers that had some unchecked.
    root = ET.parse(str(tmp_path / "p.orvp")).getroot()
    kept = {}
    for preset in root.findall("visibility-presets/visibility-preset"):
        kept[preset.get("name")] = {c.get("id"): sorted(n.get("id") for n in c.findall("checked-legend-node"))
                                    for c in preset.findall("checked-legend-nodes")}
    assert kept == {"no b": {kinds_id: ["0", "2"]}, "nothing": {kinds_id: [], mem_id: ["1"]}}

    got = run_py(setup + """
ok = project.read(QFileInfo(%(file)r))
kinds = registry.mapLayer(%(kinds)r)
out = [ok, project.error()]
set_checked(kinds, [True, True, True])
presets.applyPresetCheckedLegendNodesToLayer("no b", kinds.id())
out.append(checked(kinds))
presets.applyPresetCheckedLegendNodesToLayer("nothing", kinds.id())
out.append(checked(kinds))
print(json.dumps(out))
""" % {"file": str(tmp_path / "p.orvp"), "kinds": kinds_id})
    assert got == [True, "", [True, False, True], [False, False, False]]


def test_a_python_legend_with_checkable_nodes_is_recorded_and_applied(run_py, tmp_path):
    got = run_py(CHECKED_NODES % {"here": os.path.dirname(os.path.abspath(__file__)), "data": str(tmp_path / "k.geojson")} + """
from PyQt5.QtCore import Qt
state = {"x": Qt.Checked, "y": Qt.Unchecked, "z": Qt.Checked}

class Node(OrvLayerTreeModelLegendNode):
    def __init__(self, nodeLayer, key):
        super().__init__(nodeLayer)
        self.key = key
    def flags(self):
        return Qt.ItemIsEnabled | Qt.ItemIsUserCheckable
    def data(self, role):
        if role == Qt.CheckStateRole:
            return state[self.key]
        if role == OrvLayerTreeModelLegendNode.RuleKeyRole:
            return self.key
        if role == Qt.DisplayRole:
            return self.key
        return None
    def setData(self, value, role):
        state[self.key] = value
        return True

class Legend(OrvMapLayerLegend):
    def createLayerTreeModelLegendNodes(self, nodeLayer):
        return [Node(nodeLayer, k) for k in sorted(state)]

layer = lh.point_layer("py")
layer.setLegend(Legend())
registry.addMapLayer(layer)
rec = OrvVisibilityPresetCollection.PresetRecord()
OrvVisibilityPresetCollection.addVisibleLayersToPreset(root, rec)
presets.insert("p", rec)
state.update(x=Qt.Unchecked, y=Qt.Checked, z=Qt.Unchecked)
presets.applyPresetCheckedLegendNodesToLayer("p", layer.id())
print(json.dumps([state[k] == Qt.Checked for k in "xyz"]))
""")
    assert got == [True, False, True]
