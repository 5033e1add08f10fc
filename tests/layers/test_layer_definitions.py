"""Layer definitions: layers written with their sources relative to the
definition and loaded again (new ids, references following them), in
dependency order; layers loaded without the registry belong to Python."""
import json
import os
import shutil

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvLayerDefinition
from test_project import PRELUDE


def test_definition_file_round_trip_with_relative_paths(run_py, tmp_path):
    (tmp_path / "def" / "data").mkdir(parents=True)
    data = str(tmp_path / "def" / "data" / "p.geojson")
    orvl = str(tmp_path / "def" / "layers.orvl")
    got = run_py(PRELUDE + """
helpers.write_points(%(data)r, [("a", 0.0, 0.0), ("b", 1.0, 2.0)])
layer = add_file_layer(%(data)r, "points", "green")
doc = OrvMapLayer.asLayerDefinition([layer], relativeBasePath=%(base)r)
open(%(orvl)r, "w").write(doc.toString())
print(json.dumps([layer.id(), doc.documentElement().tagName()]))
""" % {"data": data, "orvl": orvl, "base": str(tmp_path / "def")})
    old_id = got[0]
    assert got[1] == "orvo-layer-definition"
    shutil.move(str(tmp_path / "def"), str(tmp_path / "moved"))
    got = run_py(PRELUDE + """
layers = OrvMapLayer.fromLayerDefinitionFile(%r)
twice = OrvMapLayer.fromLayerDefinitionFile(%r)
out = [[type(l).__name__, l.name(), l.source(), l.colour, l.isValid(), sip.ispyowned(l), l.id()] for l in layers + twice]
stack = layers[0].undoStack()
del layers
gc.collect()
try:
    stack.count()
    out.append("alive")
except RuntimeError:
    out.append("deleted with its layer")
print(json.dumps(out))
""" % (str(tmp_path / "moved" / "layers.orvl"), str(tmp_path / "moved" / "layers.orvl")))
    source = str(tmp_path / "moved" / "data" / "p.geojson")
    assert [g[:6] for g in got[:2]] == [["FileLayer", "points", source, "green", True, True]] * 2
    assert len({old_id, got[0][6], got[1][6]}) == 3
    assert got[2] == "deleted with its layer"


def test_definitions_into_the_registry_and_references_following_new_ids(run_py, tmp_path):
    data = str(tmp_path / "p.geojson")
    got = run_py(PRELUDE + """
helpers.write_points(%(data)r, [("a", 0.0, 0.0), ("b", 1.0, 2.0)])
a = add_file_layer(%(data)r, "a")
b = add_file_layer(%(data)r, "b")
doc = OrvMapLayer.asLayerDefinition([a, b])
# b depends on a: b comes after a whatever the order in the document.
layers = doc.documentElement().firstChildElement("maplayers")
eb = layers.lastChildElement("maplayer")
deps = doc.createElement("layerDependencies")
dep = doc.createElement("layer")
dep.setAttribute("id", a.id())
deps.appendChild(dep)
eb.appendChild(deps)
layers.insertBefore(eb, layers.firstChildElement("maplayer"))
loaded = OrvMapLayer.fromLayerDefinition(doc, addToRegistry=True)
out = [[l.name() for l in loaded], [sip.ispyowned(l) for l in loaded], registry.count()]
new_a = loaded[0].id()
ref = doc.documentElement().firstChildElement("maplayers").firstChildElement("maplayer").firstChildElement("layerDependencies").firstChildElement("layer").attribute("id")
out += [ref == new_a, new_a != a.id()]
from PyQt5.QtXml import QDomDocument
bad = QDomDocument()
bad.setContent("<html/>")
out += [OrvMapLayer.fromLayerDefinition(bad), OrvMapLayer.fromLayerDefinitionFile(%(missing)r)]
print(json.dumps(out))
""" % {"data": data, "missing": str(tmp_path / "none.orvl")})
    assert got == [["a", "b"], [False, False], 4, True, True, [], []]


def definition(layers):
    """A definition document: (id, [dependency ids]) per layer."""
    text = "<orvo-layer-definition><maplayers>"
    for lid, deps in layers:
        text += "<maplayer type='plugin'><id>%s</id><layerDependencies>%s</layerDependencies></maplayer>" % (
            lid, "".join("<layer id='%s'/>" % d for d in deps))
    doc = QDomDocument()
    assert doc.setContent(text + "</maplayers></orvo-layer-definition>")
    return doc


@pytest.mark.parametrize("layers, order, cycle, missing", [
    ([("a", []), ("b", ["a"]), ("c", ["b"])], ["a", "b", "c"], False, False),
    ([("c", ["b"]), ("b", ["a"]), ("a", [])], ["a", "b", "c"], False, False),
    ([("a", ["b"]), ("b", ["a"]), ("c", [])], ["c"], True, False),
    ([("a", ["x"]), ("b", ["a"]), ("c", [])], ["c"], False, True),
    ([("a", ["a"])], [], True, False),
    ([], [], False, False),
])
def test_dependency_sorter(layers, order, cycle, missing):
    sorter = OrvLayerDefinition.DependencySorter(definition(layers))
    assert sorter.sortedLayerIds() == order
    assert [n.firstChildElement("id").text() for n in sorter.sortedLayerNodes()] == order
    assert (sorter.hasCycle(), sorter.hasMissingDependency()) == (cycle, missing)
    copy = OrvLayerDefinition.DependencySorter(sorter)
    assert (copy.sortedLayerIds(), copy.hasCycle(), copy.hasMissingDependency()) == (order, cycle, missing)


@pytest.mark.parametrize("text", [b"", b"<orvo-layer-definition><maplayers>", b"\xff\xfe\x00", b"<a>" * 3000])
def test_unreadable_definition_files(tmp_path, text):
    path = tmp_path / "bad.orvl"
    path.write_bytes(text)
    from orvo._core import OrvMapLayer
    assert OrvMapLayer.fromLayerDefinitionFile(str(path)) == []
    sorter = OrvLayerDefinition.DependencySorter(str(path))
    assert (sorter.sortedLayerIds(), sorter.hasCycle()) == ([], False)
