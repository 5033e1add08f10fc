"""Plug-in layers made by Python types through the registry: one wrapper
per layer, types kept by the registry, overrides reached from the core and
failures reported with the default result."""
import json

from test_project import PRELUDE


def test_registry_keeps_types_and_gives_the_pythons_layer_back(run_py, tmp_path):
    got = run_py(PRELUDE + """
reg = OrvPluginLayerRegistry.instance()
class Kind(OrvPluginLayerType):
    made = []
    def createLayer(self, uri=None):
        layer = helpers.FileLayer()
        layer.made_with = uri
        Kind.made.append(1)
        return layer
t = Kind("kind")
out = [reg.addPluginLayerType(t), t.name()]
dup = Kind("kind")
out += [reg.addPluginLayerType(dup), sip.ispyowned(dup), sip.ispyowned(t)]
tid = id(t)
del t
gc.collect()
out += [id(reg.pluginLayerType("kind")) == tid, reg.pluginLayerType("none"), "kind" in reg.pluginLayerTypes()]
layer = reg.createLayer("kind", uri="u")
out += [type(layer).__name__, layer.made_with, sip.ispyowned(layer), layer.pluginLayerType()]
plain = reg.createLayer("kind")
out += [plain.made_with, reg.createLayer("none")]
try:
    reg.addPluginLayerType(None)
except TypeError:
    out.append("TypeError")
try:
    reg.createLayer(typeName="kind")
except TypeError:
    out.append("TypeError")
# The base type makes no layers.
base = OrvPluginLayerType("base")
out += [base.createLayer(), base.createLayer("x"), base.showLayerProperties(None), OrvPluginLayerType(base).name()]
print(json.dumps(out))
""")
    assert got == [True, "kind", False, True, False, True, None, True, "FileLayer", "u", True, "ogrfile",
                   None, None, "TypeError", "TypeError", None, None, False, "base"]


def test_removing_a_type_removes_its_layers_from_the_layer_registry(run_py, tmp_path):
    got = run_py(PRELUDE + """
helpers.write_points(%r, [("a", 0.0, 0.0), ("b", 1.0, 1.0)])
layer = add_file_layer(%r, "one")
reg = OrvPluginLayerRegistry.instance()
out = [registry.count(), reg.removePluginLayerType(helpers.KIND), registry.count(), reg.removePluginLayerType(helpers.KIND)]
try:
    layer.name()
    out.append("alive")
except RuntimeError:
    out.append("deleted")
print(json.dumps(out))
""" % (str(tmp_path / "a.geojson"), str(tmp_path / "a.geojson")))
    assert got == [1, True, 0, False, "deleted"]


def test_plugin_layer_class_and_its_defaults(run_py):
    proc = run_py(PRELUDE + """
from PyQt5.QtCore import QSize
from PyQt5.QtXml import QDomDocument
out = []
try:
    OrvPluginLayer("k")
except TypeError:
    out.append("abstract")
class Bare(OrvPluginLayer):
    pass
b = Bare("k", layerName="bare")
out += [b.name(), b.pluginLayerType(), b.type() == OrvMapLayer.PluginLayer, b.legendSymbologyItems(QSize(16, 16))]
doc = QDomDocument()
e = doc.createElement("maplayer")
# The core asks for the missing symbology methods: reported once, False each time.
out += [b.writeLayerXML(e, doc), b.writeLayerXML(e, doc)]
out.append(list(b.readSld(e, "")))
b.setSource("/some/where")
b.setExtent(OrvRectangle(1, 2, 3, 4))
out += [b.source(), b.extent().toString(1)]
try:
    OrvPluginLayer.setSource(OrvMapLayerRegistry.instance(), "x")
except TypeError:
    out.append("TypeError")
print(json.dumps(out))
""", raw=True)
    assert proc.returncode == 0, proc.stderr
    got = json.loads(proc.stdout.splitlines()[-1])
    assert got == ["abstract", "bare", "k", True, [], False, False, [False, "Layer type 2 not supported"],
                   "/some/where", "1.0,2.0 : 3.0,4.0", "TypeError"]
    assert proc.stderr.count("writeSymbology") == 1


def test_a_type_whose_create_layer_fails_gives_no_layer(run_py):
    proc = run_py(PRELUDE + """
reg = OrvPluginLayerRegistry.instance()
class Raising(OrvPluginLayerType):
    def createLayer(self, uri=None):
        raise RuntimeError("cannot make it")
class WrongClass(OrvPluginLayerType):
    def createLayer(self, uri=None):
        return 42
for cls, name in ((Raising, "r"), (WrongClass, "w")):
    reg.addPluginLayerType(cls(name))
print(json.dumps([reg.createLayer(n) for n in ("r", "w")]))
""", raw=True)
    assert proc.returncode == 0, proc.stderr
    assert json.loads(proc.stdout.splitlines()[-1]) == [None, None]
    assert "cannot make it" in proc.stderr
