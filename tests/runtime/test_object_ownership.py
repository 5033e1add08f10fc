"""Objects that pass between Python and the native holders that keep them:
a child a getter handed out and its holder later deleted, objects made in
Python handed to a holder reached through a short-lived wrapper, objects
that Python factories make for the registries. Each case runs in a child
interpreter, so that a crash fails one case and not the run."""
import json

import pytest

PRELUDE = """
import gc, json
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QColor
from orvo._core import *

def probe(f):
    try:
        f()
        return "ok"
    except RuntimeError as e:
        return "deleted" if "has been deleted" in str(e) else "RuntimeError: %s" % e

def done(result):
    gc.collect()
    print(json.dumps(result))

def marker():
    return OrvMarkerSymbolV2.createSimple({})

def memory_layer():
    layer = OrvVectorLayer("Point?field=a:integer", "points", "memory")
    f = OrvFeature(layer.fields())
    f.setAttributes([1])
    f.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
    return layer, f
"""


def run(run_py, code):
    proc = run_py(PRELUDE + code, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    return json.loads(proc.stdout.strip().splitlines()[-1])


# A child kept in Python whose holder deletes it (a setter replaces it, a
# remover drops it, or the holder itself goes): the kept wrapper raises
# RuntimeError from then on instead of reading freed memory.
DELETED_CHILDREN = [
    ("renderer symbol replaced",
     "r = OrvSingleSymbolRendererV2(marker()); s = r.symbol()\n"
     "r.setSymbol(marker()); done(probe(lambda: s.color()))"),
    ("symbol layer deleted",
     "sym = marker(); l = sym.symbolLayer(0); sym.deleteSymbolLayer(0)\n"
     "done(probe(lambda: l.color()))"),
    ("symbol layer changed",
     "sym = marker(); l = sym.symbolLayer(0); sym.changeSymbolLayer(0, OrvSimpleMarkerSymbolLayerV2())\n"
     "done(probe(lambda: l.color()))"),
    ("sub-symbol replaced",
     "ml = OrvMarkerLineSymbolLayerV2(); sub = ml.subSymbol(); ml.setSubSymbol(marker())\n"
     "done(probe(lambda: sub.color()))"),
    ("sub-symbol outliving its symbol layer",
     "sub = OrvMarkerLineSymbolLayerV2().subSymbol(); gc.collect()\n"
     "done(probe(lambda: sub.color()))"),
    ("source symbol replaced",
     "r = OrvCategorizedSymbolRendererV2('a'); r.setSourceSymbol(marker()); s = r.sourceSymbol()\n"
     "r.setSourceSymbol(marker()); done(probe(lambda: s.color()))"),
    ("centre symbol replaced",
     "r = OrvPointDisplacementRenderer(); s = r.centerSymbol(); r.setCenterSymbol(marker())\n"
     "done(probe(lambda: s.color()))"),
    ("rule removed by index",
     "r = OrvRuleBasedRendererV2(marker()); root = r.rootRule(); rule = root.children()[0]\n"
     "root.removeChildAt(0); done(probe(lambda: rule.label()))"),
    ("rule removed",
     "r = OrvRuleBasedRendererV2(marker()); root = r.rootRule(); rule = root.children()[0]\n"
     "root.removeChild(rule); done(probe(lambda: rule.label()))"),
    ("root rule outliving its renderer",
     "root = OrvRuleBasedRendererV2(marker()).rootRule(); gc.collect()\n"
     "done(probe(lambda: root.children()))"),
    ("request filter expression replaced",
     "req = OrvFeatureRequest(); req.setFilterExpression('a = 1'); e = req.filterExpression()\n"
     "req.setFilterExpression('a = 2'); done(probe(lambda: e.expression()))"),
    ("layer renderer replaced",
     "layer, f = memory_layer(); r = layer.rendererV2(); layer.setRendererV2(OrvSingleSymbolRendererV2(marker()))\n"
     "done(probe(lambda: r.type()))"),
    ("layer renderer outliving its layer",
     "layer, f = memory_layer(); r = layer.rendererV2(); del layer, f; gc.collect()\n"
     "done(probe(lambda: r.type()))"),
    ("undo command rolled back",
     "layer, f = memory_layer(); layer.startEditing(); layer.addFeature(f)\n"
     "cmd = layer.undoStack().command(0); layer.rollBack(); done(probe(lambda: cmd.text()))"),
    ("labeling data-defined property removed",
     "s = OrvPalLayerSettings(); s.setDataDefinedProperty(OrvPalLayerSettings.Size, True, True, '2 * 3', '')\n"
     "dd = s.dataDefinedProperty(OrvPalLayerSettings.Size); s.removeDataDefinedProperty(OrvPalLayerSettings.Size)\n"
     "done(probe(lambda: dd.expressionString()))"),
]


@pytest.mark.parametrize("code", [c[1] for c in DELETED_CHILDREN], ids=[c[0] for c in DELETED_CHILDREN])
def test_a_kept_child_raises_once_its_holder_deleted_it(run_py, code):
    assert run(run_py, code) == "deleted"


def test_a_child_from_a_borrowing_getter_keeps_its_holder(run_py):
    # symbolLayer() and symbolLayers() hand out children that keep their
    # symbol alive: the holder cannot go first
    assert run(run_py, """
l = marker().symbolLayer(0); ls = marker().symbolLayers(); gc.collect()
done([probe(lambda: l.color()), probe(lambda: ls[0].color())])
""") == ["ok", "ok"]


def test_children_still_held_keep_working(run_py):
    # The watch must not detach what is alive: replacing one child leaves
    # the others and the new one usable, also through fresh wrappers.
    assert run(run_py, """
sym = marker(); sym.appendSymbolLayer(OrvSimpleMarkerSymbolLayerV2())
kept = sym.symbolLayer(1); sym.deleteSymbolLayer(0)
r = OrvSingleSymbolRendererV2(marker()); new = marker(); new.setColor(QColor(1, 2, 3)); r.setSymbol(new)
del new; gc.collect()
done([probe(lambda: kept.color()), sym.symbolLayer(0) is kept, r.symbol().color().getRgb()[:3]])
""") == ["ok", True, [1, 2, 3]]


# An object made in Python handed to a holder that Python reaches through a
# wrapper it drops at once: the object, with its Python half, lives as long
# as the holder keeps it.
HANDED_OVER = [
    ("form tab with its only reference dropped",
     "c = OrvEditFormConfig(); c.addTab(OrvAttributeEditorContainer('Main', None)); gc.collect()\n"
     "done([t.name() for t in c.tabs()])", ["Main"]),
    ("container child with its only reference dropped",
     "box = OrvAttributeEditorContainer('Main', None); box.addChildElement(OrvAttributeEditorField('a', 0, None))\n"
     "gc.collect(); done([e.name() for e in box.children()])", ["a"]),
    ("Python tab of a layer's form",
     "class Tab(OrvAttributeEditorContainer):\n    pass\n"
     "layer, f = memory_layer(); t = Tab('Main', None); t.tag = 7; layer.editFormConfig().addTab(t); del t; gc.collect()\n"
     "tab = layer.editFormConfig().tabs()[0]; done([type(tab).__name__, tab.tag])", ["Tab", 7]),
    ("Python symbol set on a layer's renderer",
     "class Sym(OrvMarkerSymbolV2):\n    pass\n"
     "layer, f = memory_layer(); s = Sym(); s.tag = 7; layer.rendererV2().setSymbol(s); del s; gc.collect()\n"
     "s = layer.rendererV2().symbol(); done([type(s).__name__, s.tag])", ["Sym", 7]),
    ("Python effect set on a layer's renderer",
     "class Fx(OrvDrawSourceEffect):\n    def type(self):\n        return 'fx'\n"
     "layer, f = memory_layer(); layer.rendererV2().setPaintEffect(Fx()); gc.collect()\n"
     "e = layer.rendererV2().paintEffect(); done([type(e).__name__, e.type()])", ["Fx", "fx"]),
    ("Python symbol layer added to a layer's symbol",
     "class Dot(OrvSimpleMarkerSymbolLayerV2):\n    def clone(self):\n        return Dot()\n"
     "layer, f = memory_layer(); layer.rendererV2().symbol().appendSymbolLayer(Dot()); gc.collect()\n"
     "done([type(l).__name__ for l in layer.rendererV2().symbol().clone().symbolLayers()])",
     ["OrvSimpleMarkerSymbolLayerV2", "Dot"]),
    ("Python renderer type registered through instance()",
     "from PyQt5.QtXml import QDomDocument\n"
     "class Meta(OrvRendererV2AbstractMetadata):\n    def createRenderer(self, element):\n"
     "        return OrvSingleSymbolRendererV2(marker())\n"
     "OrvRendererV2Registry.instance().addRenderer(Meta('pyrenderer', 'Python renderer')); gc.collect()\n"
     "doc = QDomDocument(); el = doc.createElement('renderer-v2'); el.setAttribute('type', 'pyrenderer')\n"
     "done(OrvFeatureRendererV2.load(el).type())", "singleSymbol"),
]


@pytest.mark.parametrize("code, expected", [c[1:] for c in HANDED_OVER], ids=[c[0] for c in HANDED_OVER])
def test_an_object_handed_to_a_holder_lives_with_it(run_py, code, expected):
    assert run(run_py, code) == expected


def test_python_resampler_set_through_a_short_lived_filter(run_py, tmp_path):
    from osgeo import gdal
    ds = gdal.GetDriverByName("GTiff").Create(str(tmp_path / "r.tif"), 4, 4, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
    ds.GetRasterBand(1).Fill(7)
    ds = None
    assert run(run_py, """
class Paint(OrvRasterResampler):
    def resample(self, src, dst):
        dst.fill(QColor(1, 2, 3))
    def type(self):
        return "paint"
    def clone(self):
        return Paint()

layer = OrvRasterLayer("r.tif", "r")
layer.resampleFilter().setZoomedInResampler(Paint())
gc.collect()
r = layer.resampleFilter().zoomedInResampler()
# the copy is made natively, through the Python clone()
done([type(r).__name__, layer.resampleFilter().clone().zoomedInResampler().type()])
""") == ["Paint", "paint"]


def test_registry_returns_the_effect_a_python_factory_made(run_py):
    assert run(run_py, """
from PyQt5.QtXml import QDomDocument

class Fx(OrvDrawSourceEffect):
    def type(self):
        return "pyfx"

class Meta(OrvPaintEffectAbstractMetadata):
    def createPaintEffect(self, props):
        e = Fx()
        e.props = dict(props)
        return e

registry = OrvPaintEffectRegistry.instance()
registry.addEffectType(Meta("pyfx", "Python effect"))
by_name = registry.createEffect("pyfx", {"a": "1"})
doc = QDomDocument()
el = doc.createElement("effect")
el.setAttribute("type", "pyfx")
by_element = registry.createEffect(el)
gc.collect()
done([[type(e).__name__, e.type(), e.props] for e in (by_name, by_element)]
     + [registry.createEffect("no such effect") is None])
""") == [["Fx", "pyfx", {"a": "1"}], ["Fx", "pyfx", {}], True]


# A Python override of a virtual whose native caller takes the object it
# returns (a clone) gives back an object that another holder has: two owners
# would delete it twice, so the result is refused, reported as a failing
# override is, and the caller gets none; the holder keeps its object.
OWNED_RESULTS = [
    ("renderer clone",
     "held = OrvInvertedPolygonRenderer(OrvSingleSymbolRendererV2(marker()))\n"
     "class Mine(OrvSingleSymbolRendererV2):\n"
     "    def clone(self):\n"
     "        return held.embeddedRenderer()\n"
     "copy = OrvInvertedPolygonRenderer.clone(OrvInvertedPolygonRenderer(Mine(marker())))\n"
     "gc.collect()\n"
     "done([copy.embeddedRenderer() is None, held.embeddedRenderer().type()])",
     [True, "singleSymbol"]),
    ("diagram clone",
     "other = OrvSingleCategoryDiagramRenderer(); other.setDiagram(OrvPieDiagram())\n"
     "class Mine(OrvPieDiagram):\n"
     "    def clone(self):\n"
     "        return other.diagram()\n"
     "r = OrvSingleCategoryDiagramRenderer(); r.setDiagram(Mine())\n"
     "copy = r.clone(); del r\n"
     "gc.collect()\n"
     "done([copy.diagram() is None, other.diagram().diagramName()])",
     [True, "Pie"]),
]


@pytest.mark.parametrize("code, expected", [c[1:] for c in OWNED_RESULTS], ids=[c[0] for c in OWNED_RESULTS])
def test_an_override_cannot_hand_over_an_object_another_holder_has(run_py, code, expected):
    proc = run_py(PRELUDE + code, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    assert json.loads(proc.stdout.strip().splitlines()[-1]) == expected
    assert "ValueError" in proc.stderr and "already belongs to another holder" in proc.stderr
