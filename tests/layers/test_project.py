"""The project: entries of every type, layers, relations and presets saved
to a project file and read back in a fresh interpreter, checked against
hand-written expectations and against the file parsed with xml.etree;
paths relative and absolute; saves that fail keep the old file; files that
cannot be read leave the open project as it was."""
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

PRELUDE = """
import gc, json, os, sys
sys.path.insert(0, %r)
from PyQt5 import sip
from PyQt5.QtCore import QFileInfo
from orvo._core import *
import project_helpers as helpers
helpers.register()
project = OrvProject.instance()
registry = OrvMapLayerRegistry.instance()

def add_file_layer(path, name, colour="red"):
    layer = OrvPluginLayerRegistry.instance().createLayer(helpers.KIND, path)
    layer.setName(name)
    layer.colour = colour
    assert layer.isValid(), path
    assert registry.addMapLayer(layer) is layer
    return layer

def layers_state():
    return sorted([l.name(), l.source(), l.colour, l.extent().toString(6), type(l).__name__, l.id()]
                  for l in registry.mapLayers().values())
""" % HERE

# Entries of every type, with names and values that XML makes awkward.
ENTRIES = [
    ("writeEntry", "Scope", "/int", 42, "readNumEntry"),
    ("writeEntry", "Scope", "/negative", -2147483648, "readNumEntry"),
    ("writeEntryBool", "Scope", "/flags/on", True, "readBoolEntry"),
    ("writeEntryBool", "Scope", "/flags/off", False, "readBoolEntry"),
    ("writeEntryDouble", "Scope", "/tenth", 0.1, "readDoubleEntry"),
    ("writeEntryDouble", "Scope", "/tiny", 5e-324, "readDoubleEntry"),
    ("writeEntryDouble", "Scope", "/big", 1.7976931348623157e308, "readDoubleEntry"),
    ("writeEntry", "Scope", "/text", "a < b & \"c\" 'd' \u00e9\u4e2d", "readEntry"),
    ("writeEntry", "Scope", "/spaces", "  two  spaces  ", "readEntry"),
    ("writeEntry", "Scope", "/empty", "", "readEntry"),
    ("writeEntry", "Scope", "/list", ["x", "", "<y/>", "z z"], "readListEntry"),
    ("writeEntry", "Scope", "/emptylist", [], "readListEntry"),
    ("writeEntry", "Scope", "/1st key/a b", "odd names", "readEntry"),
    ("writeEntry", "Other scope", "/x:y/\u00fcber", "namespaced", "readEntry"),
]


def write_project(run_py, tmp_path, extra=""):
    """Builds a project with two file layers, entries, a relation and a preset
    and saves it in tmp_path/proj; returns what the writer saw."""
    data = tmp_path / "proj" / "data"
    data.mkdir(parents=True)
    return run_py(PRELUDE + """
helpers.write_points(%(a)r, [("a", 1.5, 2.25), ("b", 3.0, -4.0)])
helpers.write_points(%(b)r, [("c", 10.0, 20.0), ("d", 11.0, 21.5)], driver="GPKG")
roads = add_file_layer(%(a)r, "roads", "blue")
towns = add_file_layer(%(b)r, "towns")
roads.setCustomProperty("owner", "survey")
entries = %(entries)r
for write, scope, key, value, read in entries:
    assert getattr(project, write)(scope, key, value)
rel = OrvRelation()
rel.setRelationId("roads_towns")
rel.setRelationName("Roads of towns")
rel.setReferencingLayer(roads.id())
rel.setReferencedLayer(towns.id())
rel.addFieldPair("town", "name")
project.relationManager().addRelation(rel)
rec = OrvVisibilityPresetCollection.PresetRecord()
rec.mVisibleLayerIDs = [roads.id()]
rec.mPerLayerCurrentStyle = {roads.id(): ""}
project.visibilityPresetCollection().insert("only roads", rec)
project.setTitle("Survey <2024> & more")
%(extra)s
saved = []
project.projectSaved.connect(lambda: saved.append(True))
assert project.isDirty()
ok = project.write(QFileInfo(%(file)r))
print(json.dumps({"ok": ok, "error": project.error(), "saved": saved, "dirty": project.isDirty(),
                  "layers": layers_state(), "home": project.homePath(), "ids": [roads.id(), towns.id()]}))
""" % {"a": str(data / "roads.geojson"), "b": str(data / "towns.gpkg"), "entries": ENTRIES,
       "file": str(tmp_path / "proj" / "survey.orvp"), "extra": extra})


READ_BACK = PRELUDE + """
loaded, read = [], []
project.readProject.connect(lambda doc: read.append(doc.documentElement().tagName()))
project.loadingLayer.connect(lambda name: loaded.append(name))
ok = project.read(QFileInfo(%(file)r))
entries = %(entries)r
values = {scope + key: list(getattr(project, reader)(scope, key)) for _, scope, key, _, reader in entries}
rm = project.relationManager()
presets = project.visibilityPresetCollection()
print(json.dumps({"ok": ok, "error": project.error(), "layers": layers_state(), "values": values,
                  "title": project.title(), "dirty": project.isDirty(), "read": read, "loaded": sorted(loaded),
                  "relations": {k: [r.name(), r.referencingLayerId(), r.referencedLayerId(), r.fieldPairs(), r.isValid()]
                                for k, r in rm.relations().items()},
                  "presets": {n: [presets.presetVisibleLayers(n), presets.presetStyleOverrides(n)] for n in presets.presets()},
                  "owner": [l.customProperty("owner") for l in registry.mapLayersByName("roads")],
                  "home": project.homePath(), "subkeys": sorted(project.subkeyList("Scope", "/")),
                  "entrylist": sorted(project.entryList("Scope", "/flags"))}))
"""


def test_a_saved_project_reads_back_whole_in_a_fresh_interpreter(run_py, tmp_path):
    wrote = write_project(run_py, tmp_path)
    assert wrote["ok"] and wrote["error"] == "" and wrote["saved"] == [True] and not wrote["dirty"]
    roads_id, towns_id = wrote["ids"]

    # The data and the project move together to another folder.
    moved = tmp_path / "elsewhere"
    shutil.move(str(tmp_path / "proj"), str(moved))
    got = run_py(READ_BACK % {"file": str(moved / "survey.orvp"), "entries": ENTRIES})
    assert got["ok"] and got["error"] == ""
    assert got["title"] == "Survey <2024> & more" and not got["dirty"] and got["read"] == ["orvo-project"]
    assert got["loaded"] == ["roads", "towns"] and got["home"] == str(moved)
    assert got["layers"] == sorted([
        ["roads", str(moved / "data" / "roads.geojson"), "blue", "1.500000,-4.000000 : 3.000000,2.250000", "FileLayer", roads_id],
        ["towns", str(moved / "data" / "towns.gpkg"), "red", "10.000000,20.000000 : 11.000000,21.500000", "FileLayer", towns_id],
    ])
    for _, scope, key, value, _ in ENTRIES:
        assert got["values"][scope + key] == [value, True], key
    # The layers are plug-in layers: the relation, between vector layers, reads back invalid.
    assert got["relations"] == {"roads_towns": ["Roads of towns", roads_id, towns_id, {"town": "name"}, False]}
    assert got["presets"] == {"only roads": [[roads_id], {roads_id: ""}]}
    assert got["owner"] == ["survey"]
    assert got["subkeys"] == ["1st key", "flags"] and got["entrylist"] == ["off", "on"]


def test_the_project_file_is_plain_xml_with_relative_paths(run_py, tmp_path):
    wrote = write_project(run_py, tmp_path)
    roads_id, towns_id = wrote["ids"]
    root = ET.parse(str(tmp_path / "proj" / "survey.orvp")).getroot()
    assert root.tag == "orvo-project" and root.get("version") == "0.1.0"
    assert root.find("title").text == "Survey <2024> & more"
    layers = {m.find("id").text: m for m in root.find("projectlayers").findall("maplayer")}
    assert set(layers) == {roads_id, towns_id}
    assert layers[roads_id].get("type") == "plugin" and layers[roads_id].get("name") == "ogrfile"
    assert layers[roads_id].find("datasource").text == "./data/roads.geojson"
    assert layers[towns_id].find("datasource").text == "./data/towns.gpkg"
    assert layers[roads_id].find("colour").text == "blue"
    assert [float(layers[roads_id].find("extent/" + k).text) for k in ("xmin", "ymin", "xmax", "ymax")] == [1.5, -4.0, 3.0, 2.25]

    props = root.find("properties")
    scope = props.find("Scope")
    assert scope.find("int").attrib == {"type": "int"} and scope.find("int").text == "42"
    assert float(scope.find("tiny").text) == 5e-324 and float(scope.find("tenth").text) == 0.1
    assert [v.text or "" for v in scope.find("list").findall("value")] == ["x", "", "<y/>", "z z"]
    assert scope.find("text").text == "a < b & \"c\" 'd' \u00e9\u4e2d"
    # Names that are not XML names are kept in an attribute.
    odd = [e for e in scope if e.get("name") == "1st key"]
    assert len(odd) == 1 and odd[0].find("*").get("name") == "a b"

    rel = root.find("relations/relation")
    assert rel.attrib == {"id": "roads_towns", "name": "Roads of towns", "referencingLayer": roads_id,
                          "referencedLayer": towns_id}
    assert rel.find("fieldRef").attrib == {"referencingField": "town", "referencedField": "name"}
    preset = root.find("visibility-presets/visibility-preset")
    assert preset.get("name") == "only roads" and [l.get("id") for l in preset.findall("layer")] == [roads_id]


def test_absolute_paths_when_the_project_asks_for_them(run_py, tmp_path):
    write_project(run_py, tmp_path, extra='project.writeEntryBool("Paths", "/Absolute", True)')
    root = ET.parse(str(tmp_path / "proj" / "survey.orvp")).getroot()
    sources = sorted(m.find("datasource").text for m in root.iter("maplayer"))
    assert sources == [str(tmp_path / "proj" / "data" / "roads.geojson"), str(tmp_path / "proj" / "data" / "towns.gpkg")]


@pytest.mark.parametrize("path, base, absolute, written, read", [
    ("/d/p/data/a.shp", "", False, "./data/a.shp", "/d/p/data/a.shp"),
    ("/d/p/data/a.gpkg|layername=roads", "", False, "./data/a.gpkg|layername=roads", "/d/p/data/a.gpkg|layername=roads"),
    ("/d/other/a.shp", "", False, "../other/a.shp", "/d/other/a.shp"),
    ("/d/p/a.shp", "/d/x", False, "../p/a.shp", "/d/p/a.shp"),
    ("/d/p/data/a.shp", "", True, "/d/p/data/a.shp", "/d/p/data/a.shp"),
    ("dbname='gis' host=localhost table=\"t\"", "", False, "dbname='gis' host=localhost table=\"t\"", "dbname='gis' host=localhost table=\"t\""),
    ("http://example.com/a.json", "", False, "http://example.com/a.json", "http://example.com/a.json"),
])
def test_paths_written_relative_to_the_project_and_read_back(run_py, path, base, absolute, written, read):
    got = run_py(PRELUDE + """
project.setFileName("/d/p/project.orvp")
project.writeEntryBool("Paths", "/Absolute", %r)
w = project.writePath(%r, relativeBasePath=%r)
print(json.dumps([w, project.readPath(w, %r)]))
""" % (absolute, path, base, base))
    assert got == [written, read]


def test_dirty_state_file_name_and_home_path_signals(run_py, tmp_path):
    got = run_py(PRELUDE + """
seen = []
for name in ("fileNameChanged", "homePathChanged", "projectSaved"):
    getattr(project, name).connect(lambda name=name: seen.append(name))
out = [project.isDirty(), project.homePath(), project.fileName()]
project.setFileName(%r)
out += [project.isDirty(), project.homePath(), seen[:]]
project.setDirty(False)
project.writeEntry("A", "/b", 1)
out.append(project.isDirty())
project.setDirty(b=False)
project.setTitle("t")
out.append(project.isDirty())
assert project.write()
out += [project.isDirty(), seen[-1]]
project.setDirty()
out.append(project.isDirty())
project.clear()
out += [project.isDirty(), project.fileName(), project.title(), project.readNumEntry("A", "/b")]
print(json.dumps(out))
""" % str(tmp_path / "p.orvp"))
    assert got == [False, "", "", True, str(tmp_path), ["fileNameChanged", "homePathChanged"], True, True,
                   False, "projectSaved", True, False, "", "", [0, False]]


def test_entry_defaults_overloads_and_removal(run_py):
    got = run_py(PRELUDE + """
out = [project.readNumEntry("S", "/missing"), project.readNumEntry("S", "/missing", 7),
       project.readNumEntry("S", "/missing", **{"def": 9}), project.readEntry("S", "/missing"),
       project.readListEntry("S", "/missing", ["d"]), project.readBoolEntry("S", "/missing", True),
       project.readDoubleEntry("S", "/missing", 2.5)]
try:
    project.readNumEntry("S", "/missing", def_=1)
    out.append("accepted def_")
except TypeError:
    out.append("TypeError")
project.writeEntry("S", "/k/text", "12")
project.writeEntry("S", "/k/word", "twelve")
out += [project.readNumEntry("S", "/k/text"), project.readNumEntry("S", "/k/word"), project.readBoolEntry("S", "/k/word")]
# A value replaced by a key, and a key by a value.
project.writeEntry("S", "/k/text/deeper", 1)
out += [project.readEntry("S", "/k/text"), project.readNumEntry("S", "/k/text/deeper")]
project.writeEntry("S", "/k", "flat")
out += [project.readNumEntry("S", "/k/text/deeper"), project.readEntry("S", "/k")]
out += [project.removeEntry("S", "/k"), project.readEntry("S", "/k"), project.removeEntry("S", "/nothing"),
        project.writeEntry("", "/k", 1), project.writeEntry("S", "/", 1)]
print(json.dumps(out))
""")
    assert got == [[0, False], [7, False], [9, False], ["", False], [["d"], False], [True, False], [2.5, False],
                   "TypeError", [12, True], [0, False], [False, False], ["", False], [1, True],
                   [0, False], ["flat", True], True, ["", False], True, False, False]


def test_a_huge_and_a_deep_property_tree_round_trip(run_py, tmp_path):
    got = run_py(PRELUDE + """
for i in range(20000):
    project.writeEntry("Big", "/group%%d/key%%d" %% (i %% 100, i), i)
deep = "/" + "/".join("level%%d" %% i for i in range(400))
project.writeEntry("Deep", deep, "bottom")
assert project.write(QFileInfo(%(f)r)), project.error()
project.clear()
assert project.readNumEntry("Big", "/group1/key1") == (0, False)
assert project.read(QFileInfo(%(f)r)), project.error()
print(json.dumps([project.readNumEntry("Big", "/group99/key19999"), len(project.subkeyList("Big", "/")),
                  len(project.entryList("Big", "/group7")), project.readEntry("Deep", deep)]))
""" % {"f": str(tmp_path / "big.orvp")})
    assert got == [[19999, True], 100, 200, ["bottom", True]]


def test_a_failed_save_keeps_the_old_file_and_says_why(run_py, tmp_path):
    target = tmp_path / "kept.orvp"
    (tmp_path / "a_file").write_text("not a folder")
    got = run_py(PRELUDE + """
project.setTitle("first")
assert project.write(QFileInfo(%(target)r))
old = open(%(target)r, "rb").read()
project.setTitle("second")
out = []
for path in (%(missing)r, %(under_file)r, %(folder)r):
    ok = project.write(QFileInfo(path))
    out.append([ok, bool(project.error()), project.isDirty(), os.path.exists(path) and os.path.isfile(path)])
out.append(open(%(target)r, "rb").read() == old)
out.append(sorted(os.listdir(%(dir)r)))
print(json.dumps(out))
""" % {"target": str(target), "missing": str(tmp_path / "no" / "such" / "p.orvp"),
       "under_file": str(tmp_path / "a_file" / "p.orvp"), "folder": str(tmp_path), "dir": str(tmp_path)})
    assert got[:3] == [[False, True, True, False]] * 3
    assert got[3] is True
    # No temporary file is left behind.
    assert got[4] == ["a_file", "home", "kept.orvp"]


def test_a_save_into_a_read_only_folder_fails_and_keeps_the_old_file(tmp_path, build_reachable_by_others):
    folder = tmp_path / "ro"
    folder.mkdir()
    (folder / "p.orvp").write_text("<old/>")
    folder.chmod(0o555)
    tmp_path.chmod(0o755)
    code = """
import sys
sys.path.insert(0, %r)
from PyQt5.QtCore import QFileInfo
from orvo._core import OrvProject
p = OrvProject.instance()
p.setTitle("new")
print(p.write(QFileInfo(%r)), bool(p.error()))
""" % (os.environ["ORVO_BUILD_DIR"] + "/python", str(folder / "p.orvp"))
    kwargs = {}
    if os.getuid() == 0:
        # Root writes into read-only folders: the child runs as nobody.
        if not build_reachable_by_others:
            pytest.skip("the build is not readable by another user")
        kwargs = {"user": 65534, "group": 65534, "extra_groups": []}
    env = dict(os.environ, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "c"), XDG_DATA_HOME=str(tmp_path / "d"),
               XDG_RUNTIME_DIR=str(tmp_path), QT_QPA_PLATFORM="offscreen")
    try:
        proc = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60, **kwargs)
    except PermissionError:
        pytest.skip("cannot start a child as another user")
    if proc.returncode != 0 and "Permission denied" in proc.stderr:
        pytest.skip("the build is not readable by another user")
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split() == ["False", "True"]
    assert (folder / "p.orvp").read_text() == "<old/>" and os.listdir(str(folder)) == ["p.orvp"]


def test_a_project_of_memory_and_ogr_layers_reads_back_in_a_fresh_interpreter(run_py, tmp_path):
    from osgeo import ogr, osr
    data = tmp_path / "proj" / "data"
    data.mkdir(parents=True)
    gpkg = str(data / "towns.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(gpkg)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3035)
    lyr = ds.CreateLayer("towns", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for code, name, x, y in ((1, "Zürich", 4200000.5, 2600000.25), (2, "Genève", 4100000.0, 2500000.0)):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("code", code)
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        lyr.CreateFeature(f)
    ds = None
    project_file = str(tmp_path / "proj" / "vector.orvp")

    wrote = run_py(PRELUDE + """
towns = OrvVectorLayer(%(gpkg)r + "|layername=towns", "towns", "ogr")
notes = OrvVectorLayer("Point?crs=EPSG:4326&field=town:integer&field=text:string(30)", "notes", "memory")
assert towns.isValid() and notes.isValid()
f = OrvFeature(notes.fields())
f.setAttributes([1, "kept only in memory"])
assert notes.dataProvider().addFeatures([f])[0]
registry.addMapLayers([towns, notes])
towns.setCustomProperty("survey", 2024)
rel = OrvRelation()
rel.setRelationId("notes_towns")
rel.setRelationName("Notes of towns")
rel.setReferencingLayer(notes.id())
rel.setReferencedLayer(towns.id())
rel.addFieldPair("town", "code")
assert rel.isValid()
project.relationManager().addRelation(rel)
rec = OrvVisibilityPresetCollection.PresetRecord()
rec.mVisibleLayerIDs = [towns.id()]
project.visibilityPresetCollection().insert("towns only", rec)
assert project.write(QFileInfo(%(file)r)), project.error()
print(json.dumps([towns.id(), notes.id()]))
""" % {"gpkg": gpkg, "file": project_file})
    towns_id, notes_id = wrote

    got = run_py(PRELUDE + """
assert project.read(QFileInfo(%(file)r)), project.error()
towns, notes = registry.mapLayer(%(t)r), registry.mapLayer(%(n)r)
out = {}
for l in (towns, notes):
    out[l.name()] = [type(l).__name__, l.providerType(), l.isValid(), l.crs().authid(),
                     [f.name() for f in l.fields()], l.featureCount()]
out["towns"].append(sorted([f.attribute("code"), f.attribute("name"), f.constGeometry().exportToWkt(2)]
                           for f in towns.getFeatures()))
out["survey"] = towns.customProperty("survey")
rel = project.relationManager().relation("notes_towns")
out["relation"] = [rel.isValid(), rel.name(), rel.referencingLayer() is notes, rel.referencedLayer() is towns,
                   rel.fieldPairs()]
# The relation works on the layers read back: a new note references Zürich.
f = OrvFeature(notes.fields())
f.setAttributes([1, "after reading"])
notes.dataProvider().addFeatures([f])
zurich = next(t for t in towns.getFeatures() if t.attribute("code") == 1)
out["related"] = [g.attribute("text") for g in rel.getRelatedFeatures(zurich)]
out["presets"] = project.visibilityPresetCollection().presetVisibleLayers("towns only")
print(json.dumps(out))
""" % {"file": project_file, "t": towns_id, "n": notes_id})
    # Memory layers keep their fields and CRS, not their features.
    assert got["notes"] == ["OrvVectorLayer", "memory", True, "EPSG:4326", ["town", "text"], 0]
    assert got["towns"][:6] == ["OrvVectorLayer", "ogr", True, "EPSG:3035", ["code", "name"], 2]
    assert got["towns"][6] == [[1, "Zürich", "Point (4200000.5 2600000.25)"], [2, "Genève", "Point (4100000 2500000)"]]
    assert got["survey"] == 2024
    assert got["relation"] == [True, "Notes of towns", True, True, {"town": "code"}]
    assert got["related"] == ["after reading"]
    assert got["presets"] == [towns_id]


def test_project_variables_are_saved_with_the_project(run_py, tmp_path):
    """Variables set for the project travel in its file: gone after clear(),
    back after read(), and an expression sees them through the project scope."""
    path = str(tmp_path / "vars.orvp")
    out = run_py(PRELUDE + """
OrvExpressionContextUtils.setProjectVariables({"region": "north <coast> & \\u00e9", "zone": "7"})
project.setFileName(%r)
assert project.write()

def evaluate(text):
    context = OrvExpressionContext()
    context.appendScope(OrvExpressionContextUtils.projectScope())
    return OrvExpression(text).evaluate(context)

project.clear()
cleared = evaluate("@region")
assert project.read(QFileInfo(%r))
print(json.dumps([cleared, evaluate("@region || '/' || @zone")]))
""" % (path, path))
    assert out == [None, "north <coast> & \u00e9/7"]
    root = ET.parse(path).getroot()
    assert {v.get("name"): v.text for v in root.find("variables")} == {"region": "north <coast> & \u00e9", "zone": "7"}


def test_non_identifiable_layers_given_as_layers_or_as_ids(run_py):
    got = run_py(PRELUDE + """
a, b = OrvVectorLayer("Point", "a", "memory"), OrvVectorLayer("Point", "b", "memory")
registry.addMapLayers([a, b])
out = []
project.setNonIdentifiableLayers(["id1", "id2"])
out.append(project.nonIdentifiableLayers())
project.setNonIdentifiableLayers(l for l in (b, a))
out.append(sorted(project.nonIdentifiableLayers()) == sorted([a.id(), b.id()]))
project.setNonIdentifiableLayers([])
out.append(project.nonIdentifiableLayers())
for bad in ("id1", ["id1", a], [3], None):
    try:
        project.setNonIdentifiableLayers(bad)
        out.append("accepted")
    except TypeError:
        out.append("TypeError")
out.append(project.nonIdentifiableLayers())
print(json.dumps(out))
""")
    assert got == [["id1", "id2"], True, [], "TypeError", "TypeError", "TypeError", "TypeError", []]
