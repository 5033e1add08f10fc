"""The process-wide layer registry, each case in a fresh interpreter: what
it owns it deletes on removal, handles of deleted layers raise instead of
reading freed memory, and a failed add leaves every layer with Python."""
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

PRELUDE = """
import gc, json, sys, warnings
sys.path.insert(0, %r)
from PyQt5 import sip
from orvo._core import OrvMapLayer, OrvMapLayerRegistry
from layer_helpers import ColourLayer
registry = OrvMapLayerRegistry.instance()

def deleted(obj):
    try:
        obj.objectName()
        return False
    except RuntimeError as e:
        assert "deleted" in str(e), e
        return True
""" % HERE


def run(run_py, body):
    return run_py(PRELUDE + body)


def test_the_registry_keeps_a_python_layer_with_its_class_and_deletes_it_on_removal(run_py):
    out = run(run_py, """
class Named(ColourLayer):
    reloaded = 0
    def reload(self):
        Named.reloaded += 1

layer = Named(OrvMapLayer.VectorLayer, "roads")
layer.colour = "kept in Python"
lid = layer.id()
stack = layer.undoStack()
assert registry.addMapLayer(layer, addToLegend=False) is layer
assert not sip.ispyowned(layer)
del layer
gc.collect()
again = registry.mapLayer(lid)
out = {"class": type(again).__name__, "colour": again.colour, "count": registry.count(),
       "byname": [l.id() for l in registry.mapLayersByName("roads")],
       "dict": {k: type(v).__name__ for k, v in registry.mapLayers().items()}}
registry.reloadAllLayers()
out["reloaded"] = Named.reloaded
registry.removeMapLayer(lid)
out.update(count_after=registry.count(), layer_deleted=deleted(again), stack_deleted=deleted(stack),
           lookup=registry.mapLayer(lid))
print(json.dumps(out))
""")
    lid_class = {"class": "Named", "colour": "kept in Python", "count": 1}
    assert {k: out[k] for k in lid_class} == lid_class
    assert len(out["byname"]) == 1 and list(out["dict"].values()) == ["Named"]
    assert out["reloaded"] == 1
    assert out["count_after"] == 0 and out["layer_deleted"] and out["stack_deleted"] and out["lookup"] is None


@pytest.mark.parametrize("bad", ["'not a layer'", "42", "object()"])
def test_a_bad_item_fails_add_map_layers_before_any_layer_changes_owner(run_py, bad):
    out = run(run_py, """
first, second = ColourLayer(), ColourLayer()
stacks = [first.undoStack(), second.undoStack()]
try:
    registry.addMapLayers([first, second, %s])
    raised = None
except TypeError as e:
    raised = str(e)
out = {"raised": raised, "count": registry.count(), "owned": [sip.ispyowned(first), sip.ispyowned(second)]}
# Still Python's: dropping them deletes them.
del first, second
gc.collect()
out["freed"] = [deleted(s) for s in stacks]
print(json.dumps(out))
""" % bad)
    assert "index 2" in out["raised"]
    assert out["count"] == 0 and out["owned"] == [True, True] and out["freed"] == [True, True]


def test_layers_the_registry_refuses_stay_with_python(run_py):
    out = run(run_py, """
good = ColourLayer(OrvMapLayer.VectorLayer, "good")
invalid = ColourLayer(OrvMapLayer.VectorLayer, "invalid")
invalid.setValid(False)
twin = ColourLayer(OrvMapLayer.VectorLayer, "twin")
from PyQt5.QtXml import QDomDocument
doc = QDomDocument(); e = doc.createElement("maplayer"); doc.appendChild(e)
good.writeLayerXML(e, doc)
twin.readLayerXML(e)          # same id as good
added = registry.addMapLayers([good, None, invalid, twin, good])
out = {"added": [l.name() for l in added], "count": registry.count(),
       "owned": {"good": sip.ispyowned(good), "invalid": sip.ispyowned(invalid), "twin": sip.ispyowned(twin)}}
out["single"] = [registry.addMapLayer(invalid) is None, registry.addMapLayer(None) is None]
stacks = [invalid.undoStack(), twin.undoStack()]
del invalid, twin
gc.collect()
out["freed"] = [deleted(s) for s in stacks]
print(json.dumps(out))
""")
    assert out["added"] == ["good"] and out["count"] == 1
    assert out["owned"] == {"good": False, "invalid": True, "twin": True}
    assert out["single"] == [True, True] and out["freed"] == [True, True]


def test_signals_on_adding_and_removing(run_py):
    out = run(run_py, """
seen = []
registry.layerWasAdded.connect(lambda l: seen.append(("wasAdded", l.name())))
registry.layersAdded.connect(lambda ls: seen.append(("added", [l.name() for l in ls])))
registry.legendLayersAdded.connect(lambda ls: seen.append(("legend", [l.name() for l in ls])))
registry.layersWillBeRemoved['QStringList'].connect(lambda ids: seen.append(("willRemove", len(ids))))
registry.layerWillBeRemoved[OrvMapLayer].connect(lambda l: seen.append(("willRemoveLayer", l.name())))
registry.layerRemoved.connect(lambda i: seen.append(("removed", i.split("_")[0])))
registry.layersRemoved.connect(lambda ids: seen.append(("allRemoved", len(ids))))
registry.removeAll.connect(lambda: seen.append(("removeAll",)))
a, b, c = (ColourLayer(OrvMapLayer.VectorLayer, n) for n in "abc")
registry.addMapLayers([a, b])
registry.addMapLayer(c, False)
out = {"add": seen[:]}
del seen[:]
registry.removeMapLayers([a, b])
out["remove"] = seen[:]
del seen[:]
registry.removeAllMapLayers()
out["all"] = seen[:]
print(json.dumps(out))
""")
    assert out["add"] == [["wasAdded", "a"], ["wasAdded", "b"], ["added", ["a", "b"]], ["legend", ["a", "b"]],
                          ["wasAdded", "c"], ["added", ["c"]]]
    assert out["remove"] == [["willRemove", 2], ["willRemoveLayer", "a"], ["removed", "a"],
                             ["willRemoveLayer", "b"], ["removed", "b"], ["allRemoved", 2]]
    assert out["all"] == [["removeAll"], ["willRemove", 1], ["willRemoveLayer", "c"], ["removed", "c"],
                          ["allRemoved", 1]]


def test_remove_overloads_and_unknown_layers(run_py):
    out = run(run_py, """
layers = [ColourLayer(OrvMapLayer.VectorLayer, n) for n in "abcd"]
registry.addMapLayers(layers)
stranger = ColourLayer()
registry.removeMapLayers([])
registry.removeMapLayers(["no such id"])
registry.removeMapLayers([stranger, None])
registry.removeMapLayer(stranger)
registry.removeMapLayer(None)
out = {"untouched": registry.count()}
registry.removeMapLayers([layers[0].id(), layers[0].id()])
registry.removeMapLayers([layers[1]])
registry.removeMapLayer(layers[2])
out["left"] = [l.name() for l in registry.mapLayers().values()]
out["deleted"] = [deleted(l) for l in layers] + [deleted(stranger)]
try:
    registry.removeMapLayer(layers[0])
    out["stale"] = "accepted"
except RuntimeError as e:
    out["stale"] = "raised"
print(json.dumps(out))
""")
    assert out["untouched"] == 4 and out["left"] == ["d"]
    assert out["deleted"] == [True, True, True, False, False]
    assert out["stale"] == "raised"


def test_python_surface_of_the_registry(run_py):
    out = run(run_py, """
out = {}
out["same"] = OrvMapLayerRegistry.instance() is registry
for name, call in [("construct", lambda: OrvMapLayerRegistry()),
                   ("keyword layer", lambda: registry.addMapLayer(layer=ColourLayer())),
                   ("none list", lambda: registry.addMapLayers(None)),
                   ("string list", lambda: registry.addMapLayers("abc"))]:
    try:
        call()
        out[name] = "accepted"
    except TypeError:
        out[name] = "TypeError"
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    out["clear"] = registry.clearAllLayerCaches()
    out["warned"] = [w.category.__name__ for w in caught]
out["empty"] = [registry.addMapLayers([]), registry.mapLayersByName("x"), registry.mapLayers()]
print(json.dumps(out))
""")
    assert out == {"same": True, "construct": "TypeError", "keyword layer": "TypeError",
                   "none list": "TypeError", "string list": "TypeError", "clear": None,
                   "warned": ["DeprecationWarning"], "empty": [[], [], {}]}
