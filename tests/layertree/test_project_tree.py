"""The project's layer tree: kept in step with the layer registry, saved and
read with the project, groups embedded from other project files, layer
definitions of tree nodes and visibility presets taken from a tree. Each
case runs in its own interpreter (one project per process)."""
import os

PRELUDE = """
import gc, json, os, sys
from PyQt5.QtCore import QFileInfo
from PyQt5.QtXml import QDomDocument
from osgeo import ogr
from orvo._core import *
project = OrvProject.instance()
registry = OrvMapLayerRegistry.instance()
root = project.layerTreeRoot()

def write_points(path, points):
    ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
    lyr = ds.CreateLayer("points", geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for name, x, y in points:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        lyr.CreateFeature(f)
    ds = None
    return path

def file_layer(path, name, add=True):
    write_points(path, [(name, 1.0, 2.0)])
    layer = OrvVectorLayer(path, name, "ogr")
    assert layer.isValid(), path
    if add:
        assert registry.addMapLayer(layer) is layer
    return layer

def shape(group):
    out = []
    for node in group.children():
        if isinstance(node, OrvLayerTreeGroup):
            out.append([node.name(), int(node.isVisible()), shape(node)])
        else:
            out.append([node.layerName(), int(node.isVisible()), node.layer() is not None])
    return out
"""


def test_tree_follows_the_registry_and_takes_layers_out_with_its_nodes(run_py, tmp_path):
    got = run_py(PRELUDE + """
a = file_layer(%(a)r, "a")
b = file_layer(%(b)r, "b")
out = [shape(root), project.layerTreeRegistryBridge() is not None,
       project.layerTreeRoot() is root]
node = root.findLayer(a.id())
root.removeChildNode(node)
gc.collect()
out.append([sorted(l.name() for l in registry.mapLayers().values()), shape(root)])
registry.removeMapLayer(b.id())
out.append(shape(root))
print(json.dumps(out))
""" % {"a": str(tmp_path / "a.geojson"), "b": str(tmp_path / "b.geojson")})
    assert got[0] == [["a", 2, True], ["b", 2, True]]
    assert got[1] and got[2]
    assert got[3] == [["b"], [["b", 2, True]]]
    assert got[4] == []


def test_project_saves_and_reads_its_tree(run_py, tmp_path):
    proj = str(tmp_path / "p.orvp")
    got = run_py(PRELUDE + """
a = file_layer(%(a)r, "a")
b = file_layer(%(b)r, "b")
c = file_layer(%(c)r, "c")
group = root.insertGroup(0, "roads & <rails>")
sub = group.addGroup("inner")
for layer, parent in ((a, group), (b, sub)):
    node = root.findLayer(layer.id())
    clone = node.clone()
    parent.addChildNode(clone)
    root.takeChild(node)
sub.findLayer(b.id()).setVisible(0)
group.setCustomProperty("note", "kept")
root.setCustomProperty("root-note", 7)
before = shape(root)
ids = [a.id(), b.id(), c.id()]
assert project.write(QFileInfo(%(proj)r)), project.error()
project.clear()
cleared = [shape(root), len(registry.mapLayers())]
assert project.read(QFileInfo(%(proj)r)), project.error()
after = shape(root)
g = root.findGroup("roads & <rails>")
print(json.dumps([before, after, cleared, g.customProperty("note"),
                  str(root.customProperty("root-note")),
                  [root.findLayer(i).layer().id() == i for i in ids]]))
""" % {"a": str(tmp_path / "a.geojson"), "b": str(tmp_path / "b.geojson"),
       "c": str(tmp_path / "c.geojson"), "proj": proj})
    before, after, cleared, note, root_note, attached = got
    assert before == [["roads & <rails>", 1, [["inner", 0, [["b", 0, True]]], ["a", 2, True]]],
                      ["c", 2, True]]
    assert after == before
    assert cleared == [[], 0]
    assert note == "kept" and root_note == "7"
    assert attached == [True, True, True]


def test_project_file_without_tree_puts_layers_under_root_in_file_order(run_py, tmp_path):
    proj = str(tmp_path / "p.orvp")
    got = run_py(PRELUDE + """
for name in ("z", "m", "a"):
    file_layer(os.path.join(%(dir)r, name + ".geojson"), name)
assert project.write(QFileInfo(%(proj)r)), project.error()
text = open(%(proj)r).read()
start = text.index("<layer-tree-group")
end = text.index("</layer-tree-group>") + len("</layer-tree-group>")
order = [l.split('"')[0] for l in text.split("<layername>")[1:]]
open(%(proj)r, "w").write(text[:start] + text[end:])
project.clear()
assert project.read(QFileInfo(%(proj)r)), project.error()
print(json.dumps([order, [n.layerName() for n in root.children()]]))
""" % {"dir": str(tmp_path), "proj": proj})
    order, tree = got
    assert [name.split("<")[0] for name in order] == tree
    assert sorted(tree) == ["a", "m", "z"]


def test_embedded_group_loads_its_layers_from_the_other_project(run_py, tmp_path):
    other = str(tmp_path / "other" / "other.orvp")
    os.makedirs(os.path.dirname(other))
    ids = run_py(PRELUDE + """
a = file_layer(%(a)r, "a")
b = file_layer(%(b)r, "b")
c = file_layer(%(c)r, "outside")
group = root.addGroup("G")
for layer in (a, b):
    node = root.findLayer(layer.id())
    group.addChildNode(node.clone())
    root.takeChild(node)
assert project.write(QFileInfo(%(other)r)), project.error()
print(json.dumps([a.id(), b.id(), c.id()]))
""" % {"a": str(tmp_path / "other" / "a.geojson"), "b": str(tmp_path / "other" / "b.geojson"),
       "c": str(tmp_path / "other" / "c.geojson"), "other": other})
    proj = str(tmp_path / "mine.orvp")
    got = run_py(PRELUDE + """
ids = %(ids)r
missing = [project.createEmbeddedGroup("nope", %(other)r, []) is None,
           project.createEmbeddedGroup("G", %(nofile)r, []) is None]
group = project.createEmbeddedGroup("G", %(other)r, [ids[1]])
root.addChildNode(group)
out = [missing, shape(root), group.customProperty("embedded"),
       sorted(l.name() for l in registry.mapLayers().values()),
       [project.layerIsEmbedded(i) for i in ids]]
assert project.write(QFileInfo(%(proj)r)), project.error()
project.clear()
assert project.read(QFileInfo(%(proj)r)), project.error()
out.append([project.layerIsEmbedded(i) for i in ids])
out.append(shape(root))
print(json.dumps(out))
""" % {"ids": ids, "other": other, "nofile": str(tmp_path / "none.orvp"), "proj": proj})
    missing, tree, embedded, names, embedded_from, embedded_after, tree_after = got
    assert missing == [True, True]
    assert tree == [["G", 1, [["a", 2, True], ["b", 0, True]]]]
    assert str(embedded) == "1"
    assert names == ["a", "b"]
    assert embedded_from == [other, other, ""]
    assert embedded_after == embedded_from
    assert tree_after == tree


def test_layer_definition_of_tree_nodes(run_py, tmp_path):
    orvl = str(tmp_path / "defs" / "set.orvl")
    os.makedirs(os.path.dirname(orvl))
    got = run_py(PRELUDE + """
a = file_layer(%(a)r, "a")
b = file_layer(%(b)r, "b")
group = root.addGroup("G")
for layer in (a, b):
    node = root.findLayer(layer.id())
    group.addChildNode(node.clone())
    root.takeChild(node)
group.findLayer(b.id()).setVisible(0)
ok, msg = OrvLayerDefinition.exportLayerDefinition(%(orvl)r, [group])
assert ok, msg
doc = QDomDocument()
ok_doc, msg_doc = OrvLayerDefinition.exportLayerDefinition(doc, [group], "")
not_empty = OrvLayerDefinition.exportLayerDefinition(doc, [group], "")
target = root.addGroup("loaded")
ok2, msg2 = OrvLayerDefinition.loadLayerDefinition(%(orvl)r, target)
loaded_ids = [n.layerId() for n in target.findLayers()]
bad = OrvLayerDefinition.loadLayerDefinition(%(missing)r, target)
loose = OrvLayerDefinition.loadLayerDefinition(%(orvl)r, None)
print(json.dumps([ok_doc, doc.documentElement().tagName(), not_empty[0], bool(not_empty[1]),
                  ok2, msg2, shape(target),
                  len(set(loaded_ids) & {a.id(), b.id()}), all(registry.mapLayer(i) for i in loaded_ids),
                  bad[0], bool(bad[1]), loose[0], len(registry.mapLayers()),
                  [n.layerName() for n in root.children() if isinstance(n, OrvLayerTreeLayer)]]))
""" % {"a": str(tmp_path / "a.geojson"), "b": str(tmp_path / "b.geojson"), "orvl": orvl,
       "missing": str(tmp_path / "missing.orvl")})
    (ok_doc, tag, not_empty_ok, not_empty_msg, ok2, msg2, tree, shared, registered,
     bad_ok, bad_msg, loose_ok, count, loose_nodes) = got
    assert ok_doc and tag == "orvo-layer-definition"
    assert not not_empty_ok and not_empty_msg
    assert ok2 and msg2 == ""
    assert tree == [["G", 1, [["a", 2, True], ["b", 0, True]]]]
    assert shared == 0 and registered
    assert not bad_ok and bad_msg
    # Without a group the layers go where new layers go: under the root.
    assert loose_ok and count == 6 and sorted(loose_nodes) == ["a", "b"]


def test_visible_layers_of_a_tree_go_into_a_preset(run_py, tmp_path):
    got = run_py(PRELUDE + """
a = file_layer(%(a)r, "a")
b = file_layer(%(b)r, "b")
c = file_layer(%(c)r, "c")
a.styleManager().addStyleFromLayer("bold")
a.styleManager().setCurrentStyle("bold")
group = root.addGroup("G")
node = root.findLayer(c.id())
group.addChildNode(node.clone())
root.takeChild(node)
root.findLayer(b.id()).setVisible(0)
rec = OrvVisibilityPresetCollection.PresetRecord()
OrvVisibilityPresetCollection.addVisibleLayersToPreset(root, rec)
first = [sorted(rec.mVisibleLayerIDs) == sorted([a.id(), c.id()]), rec.mPerLayerCurrentStyle.get(a.id())]
group.setVisible(0)
rec2 = OrvVisibilityPresetCollection.PresetRecord()
OrvVisibilityPresetCollection.addVisibleLayersToPreset(root, rec2)
OrvVisibilityPresetCollection.addVisibleLayersToPreset(None, rec2)
print(json.dumps([first, rec2.mVisibleLayerIDs == [a.id()]]))
""" % {"a": str(tmp_path / "a.geojson"), "b": str(tmp_path / "b.geojson"), "c": str(tmp_path / "c.geojson")})
    assert got == [[True, "bold"], True]
