"""Visibility presets: records compared as sets, copies in and out of the
collection, layers leaving with the registry, styles renamed with their
layers, and the presets' XML."""
import json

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
