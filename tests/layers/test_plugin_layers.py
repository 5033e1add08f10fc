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


DRAWN = PRELUDE + """
from PyQt5.QtCore import QPointF, QRectF, QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPixmap
from PyQt5.QtWidgets import QApplication
app = QApplication([])

class Squares(OrvPluginLayer):
    \"\"\"Fills its rectangles (map units) in their colours through draw().\"\"\"
    def __init__(self, squares=(), fail=None):
        super().__init__("squares", "squares")
        self.squares, self.fail = list(squares), fail
        self.setCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
        self.setValid(True)
    def draw(self, context):
        if self.fail:
            raise RuntimeError(self.fail)
        painter, m2p = context.painter(), context.mapToPixel()
        painter.setPen(Qt.NoPen)
        for (xmin, ymin, xmax, ymax), colour in self.squares:
            a = m2p.transform(OrvPoint(xmin, ymax))
            b = m2p.transform(OrvPoint(xmax, ymin))
            painter.fillRect(QRectF(QPointF(a.x(), a.y()), QPointF(b.x(), b.y())), QColor(colour))
        return True
    def legendSymbologyItems(self, size):
        items = []
        for _, colour in self.squares:
            pix = QPixmap(size)
            pix.fill(QColor(colour))
            items.append((colour + " square", pix))
        return items
    def readSymbology(self, node, message):
        return True, ""
    def writeSymbology(self, node, doc, message):
        return True, ""

class SquaresType(OrvPluginLayerType):
    def createLayer(self, uri=None):
        return Squares([((10, 10, 30, 40), "#ff0000"), ((60, 50, 90, 55), "#0000ff")])

OrvPluginLayerRegistry.instance().addPluginLayerType(SquaresType("squares"))

def settings(ids):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))
    ms.setOutputSize(QSize(100, 100))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers(ids)
    return ms

def counts(image):
    out = {}
    for y in range(image.height()):
        for x in range(image.width()):
            rgb = QColor(image.pixel(x, y)).name()
            out[rgb] = out.get(rgb, 0) + 1
    return out

def bbox(image, colour):
    pts = [(x, y) for y in range(image.height()) for x in range(image.width())
           if QColor(image.pixel(x, y)).name() == colour]
    return [min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)]

def render(job_class, ids):
    job = job_class(settings(ids))
    job.start()
    job.waitForFinished()
    return job.renderedImage(), [(e.layerID, e.message) for e in job.errors()]
"""


def test_a_python_plugin_layer_draws_in_the_render_jobs(run_py):
    proc = run_py(DRAWN + """
layer = OrvPluginLayerRegistry.instance().createLayer("squares")
registry.addMapLayer(layer)
out = {}
for name, cls in (("sequential", OrvMapRendererSequentialJob), ("parallel", OrvMapRendererParallelJob)):
    image, errors = render(cls, [layer.id()])
    out[name] = [counts(image), bbox(image, "#ff0000"), bbox(image, "#0000ff"), errors]
# Its own renderer, asked from Python, draws through the same draw().
image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
image.fill(QColor(255, 255, 255))
painter = QPainter(image)
ctx = OrvRenderContext.fromMapSettings(settings([layer.id()]))
ctx.setPainter(painter)
renderer = layer.createMapRenderer(ctx)
out["own"] = [type(renderer).__name__, renderer.layerID() == layer.id(), renderer.render()]
painter.end()
out["own"].append(counts(image).get("#ff0000"))
# A layer whose draw() raises, and one without draw(), draw nothing and are
# reported as layers that failed; the others are drawn.
class Bare(OrvPluginLayer):
    def readSymbology(self, node, message):
        return True, ""
    def writeSymbology(self, node, doc, message):
        return True, ""
bare = Bare("squares", "bare")
bare.setValid(True)
failing = Squares([((0, 0, 100, 100), "#00ff00")], fail="cannot draw")
registry.addMapLayers([bare, failing])
for name, cls in (("sequential", OrvMapRendererSequentialJob), ("parallel", OrvMapRendererParallelJob)):
    image, errors = render(cls, [failing.id(), bare.id(), layer.id()])
    out["mixed " + name] = [counts(image), sorted(e[0] for e in errors) == sorted([bare.id(), failing.id()])]
print(json.dumps(out))
""", raw=True)
    assert proc.returncode == 0, proc.stderr
    got = json.loads(proc.stdout.splitlines()[-1])
    # Map (x, y) is pixel (x, 100 - y): the red square covers columns 10-29
    # and rows 60-89 (600 pixels), the blue one columns 60-89, rows 45-49.
    expected = [{"#ff0000": 600, "#0000ff": 150, "#ffffff": 10000 - 750}, [10, 60, 29, 89], [60, 45, 89, 49], []]
    assert got["sequential"] == expected and got["parallel"] == expected
    assert got["own"] == ["OrvMapLayerRenderer", True, True, 600]
    for name in ("mixed sequential", "mixed parallel"):
        assert got[name] == [{"#ff0000": 600, "#0000ff": 150, "#ffffff": 10000 - 750}, True], name
    assert proc.stderr.count("cannot draw") == 2


def test_a_python_plugin_layers_legend_in_the_layer_tree_model(run_py):
    got = run_py(DRAWN + """
layer = OrvPluginLayerRegistry.instance().createLayer("squares")
registry.addMapLayer(layer)
model = OrvLayerTreeModel(project.layerTreeRoot())
node = project.layerTreeRoot().findLayer(layer.id())
nodes = model.layerLegendNodes(node)
out = [[n.data(Qt.DisplayRole) for n in nodes], [type(n).__name__ for n in nodes]]
icon = nodes[0].data(Qt.DecorationRole)
img = icon.pixmap(16, 16).toImage()
out.append(QColor(img.pixel(8, 8)).name())
print(json.dumps(out))
""")
    assert got == [["#ff0000 square", "#0000ff square"], ["OrvSimpleLegendNode"] * 2, "#ff0000"]
