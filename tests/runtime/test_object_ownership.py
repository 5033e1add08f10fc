"""Objects that pass between Python and the native holders that keep them:
a child a getter handed out and its holder later deleted, objects made in
Python handed to a holder reached through a short-lived wrapper, objects
that Python factories make for the registries. Each case runs in a child
interpreter, so that a crash fails one case and not the run."""
import json
import textwrap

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
# RuntimeError from then on instead of reading freed memory. The children
# come from native code and from Python (handed to the holder); each case
# runs 100 times with freed memory overwritten at once, so a read of it shows.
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
     "root.removeChildAt(0); done(probe(lambda: rule.symbol()))"),
    ("rule removed",
     "r = OrvRuleBasedRendererV2(marker()); root = r.rootRule(); rule = root.children()[0]\n"
     "root.removeChild(rule); done(probe(lambda: rule.symbol()))"),
    ("Python rule removed by index",
     "r = OrvRuleBasedRendererV2(marker()); root = r.rootRule(); rule = Rule(marker(), filterExp='a = 1')\n"
     "root.appendChild(rule); root.removeChildAt(1); done(probe(lambda: rule.symbol()))"),
    ("Python rule removed",
     "root = Rule(None); rule = Rule(marker()); root.insertChild(0, rule)\n"
     "root.removeChild(rule); done(probe(lambda: rule.symbol()))"),
    ("Python rule of a removed parent",
     "root = Rule(None); parent = Rule(None); rule = Rule(marker()); parent.appendChild(rule); root.appendChild(parent)\n"
     "root.removeChild(parent); done([probe(lambda: parent.children()), probe(lambda: rule.symbol())])"),
    ("root rule outliving its renderer",
     "r = OrvRuleBasedRendererV2(marker()); root = r.rootRule(); del r; gc.collect()\n"
     "done(probe(lambda: root.children()))"),
    ("Python root rule outliving its renderer",
     "root = Rule(None); root.appendChild(Rule(marker())); r = OrvRuleBasedRendererV2(root); del r; gc.collect()\n"
     "done(probe(lambda: root.children()))"),
    ("Python contrast enhancement outliving its renderer",
     "ce = OrvContrastEnhancement(); r = OrvMultiBandColorRenderer(None, 1, 2, 3, ce); del r; gc.collect()\n"
     "done(probe(lambda: ce.minimumValue()))"),
    ("Python raster shader outliving its renderer",
     "sh = OrvRasterShader(); r = OrvSingleBandPseudoColorRenderer(None, 1, sh); del r; gc.collect()\n"
     "done(probe(lambda: sh.minimumValue()))"),
    ("renderer type removed from the registry",
     "reg = OrvRendererV2Registry.instance(); names = reg.renderersList()\n"
     "if names:\n"
     "    meta = reg.rendererMetadata(names[0]); reg.removeRenderer(names[0]); done(probe(lambda: meta.visibleName()))"),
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
    ("edit command rolled back",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); layer.rollBack(); done(probe(lambda: cmd.text()))"),
    ("edit command committed",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); layer.commitChanges(); done(probe(lambda: cmd.text()))"),
    ("command of an edit command rolled back",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0).child(0); layer.rollBack(); done(probe(lambda: cmd.text()))"),
    ("undone edit command dropped by the next edit",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); layer.undoStack().undo()\n"
     "layer.beginEditCommand('again'); layer.addFeature(f); layer.endEditCommand(); done(probe(lambda: cmd.text()))"),
    ("undone edit command dropped by a Python macro",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); layer.undoStack().undo()\n"
     "layer.undoStack().beginMacro('m'); done(probe(lambda: cmd.text()))"),
    ("edit command outliving its layer",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); del layer; gc.collect(); done(probe(lambda: cmd.text()))"),
    ("layout command cleared",
     "c = composition(); item = OrvComposerShape(0, 0, 10, 10, c); c.addComposerShape(item); item.beginCommand('move')\n"
     "item.setItemPosition(5, 5); item.endCommand(); cmd = c.undoStack().command(0); c.undoStack().clear()\n"
     "done(probe(lambda: cmd.text()))"),
    ("layout command outliving its layout",
     "c = composition(); item = OrvComposerShape(0, 0, 10, 10, c); c.addComposerShape(item); item.beginCommand('move')\n"
     "item.setItemPosition(5, 5); item.endCommand(); cmd = c.undoStack().command(0); del item, c; gc.collect()\n"
     "done(probe(lambda: cmd.text()))"),
    ("layer tree node removed",
     "root = OrvLayerTreeGroup(); g = root.addGroup('g'); sub = g.addGroup('sub'); root.removeChildNode(g)\n"
     "done([probe(lambda: g.name()), probe(lambda: sub.name())])"),
    ("layer tree children removed",
     "root = OrvLayerTreeGroup(); g = root.addGroup('g'); root.removeAllChildren(); done(probe(lambda: g.name()))"),
    ("layout item removed",
     "c = composition(); item = OrvComposerShape(0, 0, 10, 10, c); c.addComposerShape(item); item.setId('s'); del item\n"
     "item = c.getComposerItemById('s'); c.removeComposerItem(item, False); app.sendPostedEvents(None, QEvent.DeferredDelete)\n"
     "done(probe(lambda: item.id()))"),
    ("map grid removed",
     "c = composition(); m = OrvComposerMap(c, 0, 0, 50, 50); grid = m.grid(); m.grids().removeGrid(grid.id())\n"
     "done(probe(lambda: grid.name()))"),
    ("map overview removed",
     "c = composition(); m = OrvComposerMap(c, 0, 0, 50, 50); ov = m.overview(); m.overviews().removeOverview(ov.id())\n"
     "done(probe(lambda: ov.name()))"),
    ("map grid outliving its layout",
     "c = composition(); m = OrvComposerMap(c, 0, 0, 50, 50); grid = m.grid(); del m, c; gc.collect()\n"
     "done(probe(lambda: grid.name()))"),
    ("legend item of a layer removed from the registry",
     "layer, f = memory_layer(); reg = OrvMapLayerRegistry.instance(); reg.addMapLayer(layer); model = OrvLegendModel()\n"
     "model.setLayerSet([layer.id()]); model.setAutoUpdate(True); item = model.item(0); child = item.child(0)\n"
     "reg.removeMapLayer(layer.id()); done([probe(lambda: item.text()), probe(lambda: child.text())])"),
    ("labeling data-defined property removed",
     "s = OrvPalLayerSettings(); s.setDataDefinedProperty(OrvPalLayerSettings.Size, True, True, '2 * 3', '')\n"
     "dd = s.dataDefinedProperty(OrvPalLayerSettings.Size); s.removeDataDefinedProperty(OrvPalLayerSettings.Size)\n"
     "done(probe(lambda: dd.expressionString()))"),
]

ROUNDS = """
from PyQt5.QtCore import QEvent
from PyQt5.QtWidgets import QApplication
app = QApplication.instance() or QApplication([])
Rule = OrvRuleBasedRendererV2.Rule
seen = []
def done(result):
    seen.append(json.dumps(result))
def composition():
    return OrvComposition(OrvMapSettings())
def case():
%s
for _ in range(100):
    case()
    gc.collect()
print(json.dumps(sorted(set(seen))))
"""


def run_rounds(run_py, code):
    proc = run_py(PRELUDE + ROUNDS % textwrap.indent(code, "    "), env={"MALLOC_PERTURB_": "165"}, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    return [json.loads(r) for r in json.loads(proc.stdout.strip().splitlines()[-1])]


@pytest.mark.parametrize("code", [c[1] for c in DELETED_CHILDREN], ids=[c[0] for c in DELETED_CHILDREN])
def test_a_kept_child_raises_once_its_holder_deleted_it(run_py, code):
    results = run_rounds(run_py, code)
    assert results in (["deleted"], [["deleted", "deleted"]])


# A child taken back from its holder, or kept by another one, stays intact.
KEPT_CHILDREN = [
    ("rule taken back",
     "root = Rule(None); rule = Rule(marker()); root.appendChild(rule); taken = root.takeChild(rule); del root\n"
     "gc.collect(); done([taken is rule, probe(lambda: rule.symbol())])", [True, "ok"]),
    ("rule taken back by index",
     "r = OrvRuleBasedRendererV2(marker()); rule = r.rootRule().children()[0]; taken = r.rootRule().takeChildAt(0)\n"
     "del r; gc.collect(); done([taken is rule, probe(lambda: rule.symbol())])", [True, "ok"]),
    ("Python contrast enhancement replaced",
     "ce = OrvContrastEnhancement(); r = OrvSingleBandGrayRenderer(None, 1); r.setContrastEnhancement(ce)\n"
     "r.setContrastEnhancement(OrvContrastEnhancement()); del r; gc.collect()\n"
     "done([probe(lambda: ce.minimumValue()), ce.minimumValue()])", ["ok", 0.0]),
    ("edit command still on the stack",
     "layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add'); layer.addFeature(f)\n"
     "layer.endEditCommand(); cmd = layer.undoStack().command(0); layer.undoStack().undo(); layer.undoStack().redo()\n"
     "done([probe(lambda: cmd.text()), cmd.text()])", ["ok", "add"]),
]


@pytest.mark.parametrize("code, expected", [c[1:] for c in KEPT_CHILDREN], ids=[c[0] for c in KEPT_CHILDREN])
def test_a_child_its_holder_still_has_or_gave_back_stays_intact(run_py, code, expected):
    assert run_rounds(run_py, code) == [expected]


# A slot of an edit's signal that ends the edit command running (or the
# editing itself) while the command's edit is being done.
REENTRANT_EDIT_COMMANDS = [
    ("destroyed", "layer.destroyEditCommand()", [True, 0, 0, 0]),
    ("ended", "layer.endEditCommand()", [True, 1, 1, 0]),
    ("committed", "layer.commitChanges()", [True, 1, 0, 1]),
    ("rolled back", "layer.rollBack()", [True, 0, 0, 0]),
    ("rolled back keeping the buffer", "layer.rollBack(False)", [True, 0, 0, 0]),
    ("destroyed by a later edit's signal",
     "(layer.attributeValueChanged.connect(lambda *a: layer.destroyEditCommand()), layer.changeAttributeValue(fid, 0, 5))",
     [True, 0, 0, 0]),
]


@pytest.mark.parametrize("slot, expected", [c[1:] for c in REENTRANT_EDIT_COMMANDS],
                         ids=[c[0] for c in REENTRANT_EDIT_COMMANDS])
def test_an_edit_command_ended_from_its_own_edit(run_py, slot, expected):
    code = ("layer, f = memory_layer(); layer.startEditing(); layer.beginEditCommand('add')\n"
            "layer.featureAdded.connect(lambda fid: %s)\n"
            "ok = layer.addFeature(f); count = layer.featureCount(); steps = layer.undoStack().count()\n"
            "layer.undoStack().undo(); layer.endEditCommand()\n"
            "done([ok, count, steps, layer.featureCount()])" % slot)
    assert run_rounds(run_py, code) == [expected]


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
