"""Project files that cannot be read (truncated, not XML, foreign, nested
too deeply) fail with a reason and leave the open project as it was; layers
of unknown kinds and layers whose data is missing go to the bad-layer
handler while the rest load."""
import json
import os

import pytest

from test_project import PRELUDE, write_project

STATE = """
def state():
    return [project.title(), project.fileName(), sorted(l.name() for l in registry.mapLayers().values()),
            project.readEntry("Keep", "/me"), sorted(project.relationManager().relations()),
            project.visibilityPresetCollection().presets()]
"""

OPEN_PROJECT = STATE + """
helpers.write_points(%(data)r, [("a", 0.0, 0.0), ("b", 1.0, 1.0)])
keep = add_file_layer(%(data)r, "kept layer")
project.setTitle("open project")
project.writeEntry("Keep", "/me", "yes")
rel = OrvRelation()
rel.setRelationId("r")
rel.setReferencingLayer(keep.id())
rel.setReferencedLayer(keep.id())
rel.addFieldPair("a", "b")
project.relationManager().addRelation(rel)
project.visibilityPresetCollection().insert("p", OrvVisibilityPresetCollection.PresetRecord())
project.setFileName(%(name)r)
before = state()
"""


def test_unreadable_files_fail_cleanly_and_leave_the_open_project(run_py, tmp_path):
    write_project(run_py, tmp_path)
    good = (tmp_path / "proj" / "survey.orvp").read_bytes()
    bad = tmp_path / "bad"
    bad.mkdir()
    files = {}
    for tenth in range(10):
        files["cut%d" % tenth] = good[:len(good) * tenth // 10]
    files["not xml"] = b"\x00\x01 this is no XML at all \xff\xfe"
    files["foreign"] = b"<?xml version='1.0'?><html><body>hello</body></html>"
    files["unclosed"] = good.replace(b"</orvo-project>", b"")
    files["deep"] = (b"<orvo-project version='0.1.0'><properties>" + b"<k>" * 5000 + b"</k>" * 5000
                     + b"</properties></orvo-project>")
    files["entity bomb"] = (b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaaaaaaaa">'
                            + b''.join(b'<!ENTITY %s "%s">' % (chr(98 + i).encode(), (b"&" + chr(97 + i).encode() + b";") * 10)
                                       for i in range(8))
                            + b']><orvo-project version="0.1.0"><title>&i;</title></orvo-project>')
    for name, text in files.items():
        (bad / (name.replace(" ", "_") + ".orvp")).write_bytes(text)
    got = run_py(PRELUDE + OPEN_PROJECT % {"data": str(tmp_path / "d.geojson"), "name": str(tmp_path / "open.orvp")} + """
out = {}
for name in sorted(os.listdir(%(bad)r)):
    ok = project.read(QFileInfo(os.path.join(%(bad)r, name)))
    out[name] = [ok, project.error() != "", state() == before]
out["missing file"] = [project.read(QFileInfo(%(bad)r + "/none.orvp")), project.error() != "", state() == before]
print(json.dumps(out))
""" % {"bad": str(bad)})
    assert len(got) == len(files) + 1
    for name, result in got.items():
        assert result == [False, True, True], name


def test_bad_layers_go_to_the_handler_and_the_others_load(run_py, tmp_path):
    wrote = write_project(run_py, tmp_path)
    proj = tmp_path / "proj"
    # The towns file goes missing; one layer of an unknown kind and one of an
    # unregistered plug-in kind are added to the file.
    os.remove(str(proj / "data" / "towns.gpkg"))
    text = (proj / "survey.orvp").read_text()
    text = text.replace("</projectlayers>", """
<maplayer type="hologram"><id>holo</id><layername>holo</layername><datasource>x</datasource></maplayer>
<maplayer type="plugin" name="nosuchkind"><id>nk</id><layername>nk</layername></maplayer>
</projectlayers>""")
    (proj / "survey.orvp").write_text(text)
    got = run_py(PRELUDE + """
class Handler(OrvProjectBadLayerHandler):
    def handleBadLayers(self, nodes, doc):
        Handler.seen = [[n.toElement().firstChildElement("layername").text(), n.toElement().attribute("type")]
                        for n in nodes] + [doc.documentElement().tagName()]
project.setBadLayerHandler(Handler())
gc.collect()
progress = []
project.layerLoaded.connect(lambda i, n: progress.append([i, n]))
ok = project.read(QFileInfo(%r))
print(json.dumps({"ok": ok, "error": project.error(), "seen": Handler.seen, "progress": progress,
                  "layers": [l.name() for l in registry.mapLayers().values()],
                  "relations": list(project.relationManager().relations())}))
""" % str(proj / "survey.orvp"))
    assert got["ok"] is True
    assert sorted(got["seen"][:-1]) == [["holo", "hologram"], ["nk", "plugin"], ["towns", "plugin"]]
    assert got["seen"][-1] == "orvo-project"
    assert got["layers"] == ["roads"]
    assert got["progress"] == [[1, 4], [2, 4], [3, 4], [4, 4]]
    assert "3 of 4 layers" in got["error"] and "hologram" in got["error"]
    # The relation to the missing layer is read, and invalid.
    assert got["relations"] == ["roads_towns"]


def test_handlers_that_fail_or_lack_the_method_are_reported_and_reading_goes_on(run_py, tmp_path):
    write_project(run_py, tmp_path)
    proj = tmp_path / "proj"
    os.remove(str(proj / "data" / "roads.geojson"))
    proc = run_py(PRELUDE + """
class Raising(OrvProjectBadLayerHandler):
    def handleBadLayers(self, nodes, doc):
        raise ValueError("handler failed")
class Missing(OrvProjectBadLayerHandler):
    pass
class Wrong(OrvProjectBadLayerHandler):
    def handleBadLayers(self, nodes, doc):
        return 5
out = []
for handler in (Raising(), Missing(), Wrong(), OrvProjectBadLayerDefaultHandler(), None):
    project.setBadLayerHandler(handler)
    out.append([project.read(QFileInfo(%r)), sorted(l.name() for l in registry.mapLayers().values())])
print(json.dumps(out))
""" % str(proj / "survey.orvp"), raw=True)
    assert proc.returncode == 0, proc.stderr
    assert json.loads(proc.stdout.splitlines()[-1]) == [[True, ["towns"]]] * 5
    assert "ValueError: handler failed" in proc.stderr
    assert "handleBadLayers" in proc.stderr


def test_bad_layer_handler_classes(run_py):
    got = run_py(PRELUDE + """
from PyQt5.QtXml import QDomDocument
out = []
for call in (lambda: OrvProjectBadLayerHandler(),
             lambda: OrvProjectBadLayerHandler.handleBadLayers(OrvProjectBadLayerDefaultHandler(), [], QDomDocument()),
             lambda: OrvProjectBadLayerDefaultHandler().handleBadLayers(None, QDomDocument()),
             lambda: OrvProjectBadLayerDefaultHandler().handleBadLayers([1], QDomDocument()),
             lambda: OrvProjectBadLayerDefaultHandler().handleBadLayers([], QDomDocument()),
             lambda: project.setBadLayerHandler(None)):
    try:
        out.append(repr(call()))
    except Exception as e:
        out.append(type(e).__name__ + (" abstract" if "abstract" in str(e) else ""))
print(json.dumps(out))
""")
    assert got == ["TypeError abstract", "TypeError abstract", "TypeError", "TypeError", "None", "None"]


def test_reading_one_layer_element(run_py, tmp_path):
    wrote = write_project(run_py, tmp_path)
    got = run_py(PRELUDE + """
from PyQt5.QtXml import QDomDocument
doc = QDomDocument()
doc.setContent(open(%r).read())
project.setFileName(%r)
layers = doc.documentElement().firstChildElement("projectlayers").elementsByTagName("maplayer")
out = [project.read(layers.at(0)), project.read(layers.at(0)), project.error() != "", registry.count()]
bogus = doc.createElement("nothing")
out += [project.read(bogus), project.error() != ""]
print(json.dumps(out))
""" % (str(tmp_path / "proj" / "survey.orvp"), str(tmp_path / "proj" / "survey.orvp")))
    # The same layer twice: its id is taken the second time.
    assert got == [True, False, True, 1, False, True]
