"""What the core lends Python (a feature, a geometry, a context handed to an
override by reference, and the views a getter hands out of its holder) lives
as long as the core keeps it: a wrapper Python keeps longer reads as deleted
(RuntimeError), never freed memory. Run in child interpreters with freed
memory overwritten (MALLOC_PERTURB_). The family is every class the virtual
handlers of both modules hand an override as it is (by reference or
pointer, not a copy): each is a lent value, a QObject (guarded), a class
whose instances are watched, or has a reason here."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

PRELUDE = r'''
import json
from PyQt5 import sip
from PyQt5.QtCore import QSize
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import *

def points_layer(n=3):
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=n:integer", "p", "memory")
    features = []
    for i in range(n):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("Point (%d %d)" % (i, i)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    return layer

def render(layer):
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    ms = OrvMapSettings()
    ms.setExtent(OrvRectangle(-1, -1, 3, 3))
    ms.setOutputSize(QSize(40, 40))
    ms.setLayers([layer.id()])
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    OrvMapLayerRegistry.instance().removeMapLayers([layer.id()])

def read(readers):
    """Each kept object read: its value, or the error reading it raised."""
    out = {}
    for name, reader in readers.items():
        try:
            out[name] = repr(reader())
        except RuntimeError as e:
            out[name] = "RuntimeError" if "has been deleted" in str(e) else "RuntimeError: %s" % e
    return out
'''

RENDERER = PRELUDE + r'''
kept, during, started = [], [], []
class Keeper(OrvFeatureRendererV2):
    def __init__(self):
        super().__init__("keeper")
        self.sym = OrvMarkerSymbolV2.createSimple({})
    def startRender(self, context, fields):
        self.context, self.fields = context, fields
        started.append(context)
    def symbolForFeature2(self, feature, context):
        # What startRender kept is alive while the render runs.
        during.append((self.context.rendererScale() > 0, self.fields.count()))
        kept.append((feature, feature.geometry(), feature.fields(), context))
        return self.sym
    def stopRender(self, context):
        pass
    def usedAttributes(self):
        return []
    def clone(self):
        return Keeper()
    def symbols2(self, context):
        return [self.sym]
layer = points_layer()
renderer = Keeper()
layer.setRendererV2(renderer)
render(layer)
feature, geometry, fields, context = kept[0]
print(json.dumps({"during": during == [(True, 1)] * 3, "count": len(kept), **read({
    "feature": feature.id, "geometry": geometry.exportToWkt, "fields": fields.count, "context": context.rendererScale,
    "started context": started[0].rendererScale})}))
'''

SYMBOL_LAYER = PRELUDE + r'''
kept = []
class Dot(OrvMarkerSymbolLayerV2):
    def layerType(self):
        return "PyKeptDot"
    def properties(self):
        return {}
    def clone(self):
        return Dot()
    def startRender(self, context):
        pass
    def stopRender(self, context):
        pass
    def renderPoint(self, point, context):
        kept.append((context, context.renderContext(), context.feature()))
layer = points_layer()
layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([Dot()])))
render(layer)
context, render_context, feature = kept[0]
print(json.dumps({"count": len(kept), **read({
    "symbol context": context.outputUnit, "render context": render_context.rendererScale,
    "feature": lambda: feature.id() if feature is not None else None})}))
'''

EXPRESSION_FUNCTION = PRELUDE + r'''
kept = []
class Keep(OrvExpression.Function):
    def __init__(self):
        super().__init__("py_keep", 1, "Custom", "Keeps its context.")
    def funcV2(self, values, context, parent):
        kept.append((context, context.feature() if context else None))
        return True
function = Keep()
OrvExpression.registerFunction(function)
layer = points_layer()
request = OrvFeatureRequest().setFilterExpression("py_keep(\"n\")")
ids = [f.id() for f in layer.getFeatures(request)]
context, feature = kept[0]
print(json.dumps({"count": len(ids), **read({
    "context": lambda: context.variable("layer_name"),
    "feature": lambda: feature.id() if feature is not None else None})}))
'''

DELETED_HOLDER = PRELUDE + r'''
layer = points_layer()
f = next(layer.getFeatures())
views = {"geometry": f.geometry(), "constGeometry": f.constGeometry(), "fields": f.fields()}
sip.delete(f)
print(json.dumps(read({
    "geometry": views["geometry"].exportToWkt, "constGeometry": views["constGeometry"].exportToWkt,
    "fields": views["fields"].count, "field": lambda: views["fields"].at(0).name()})))
'''

# Either the value as the core lent it, or deleted: never freed memory. What
# a loop of the render kept reads as deleted once the render ended.
EXPECTED = {
    "renderer": {"during": True, "count": 3, "feature": "RuntimeError", "geometry": "RuntimeError",
                 "fields": "RuntimeError", "context": "RuntimeError", "started context": "RuntimeError"},
    "symbol layer": {"count": 3, "symbol context": "RuntimeError", "render context": "RuntimeError",
                     "feature": "RuntimeError"},
    # The context's feature is a copy of its own.
    "expression function": {"count": 3, "context": "RuntimeError", "feature": "1"},
    "deleted holder": {"geometry": "RuntimeError", "constGeometry": "RuntimeError", "fields": "RuntimeError",
                       "field": "RuntimeError"},
}
SCRIPTS = {"renderer": RENDERER, "symbol layer": SYMBOL_LAYER, "expression function": EXPRESSION_FUNCTION,
           "deleted holder": DELETED_HOLDER}


@pytest.mark.parametrize("case", sorted(SCRIPTS))
def test_what_python_keeps_past_its_object_reads_as_deleted(run_py, case):
    got = run_py(SCRIPTS[case], env={"MALLOC_PERTURB_": "165"})
    assert got == EXPECTED[case]


def test_a_lent_value_python_lets_go_leaves_the_value_unmarked(run_py):
    # Wrappers made and dropped in a loop (a feature source read in Python,
    # geometries of its features) cost nothing when their values go later.
    got = run_py(PRELUDE + r'''
import gc
layer = points_layer(200)
areas = [f.geometry().exportToWkt() for f in layer.getFeatures()]
kept = []
class Keeper(OrvFeatureRendererV2):
    def __init__(self):
        super().__init__("keeper2")
        self.sym = OrvMarkerSymbolV2.createSimple({})
    def symbolForFeature2(self, feature, context):
        feature.geometry().exportToWkt()
        return self.sym
    def startRender(self, context, fields):
        pass
    def stopRender(self, context):
        pass
    def usedAttributes(self):
        return []
    def clone(self):
        return Keeper()
    def symbols2(self, context):
        return [self.sym]
layer.setRendererV2(Keeper())
render(layer)
gc.collect()
print(json.dumps(len(areas)))
''', env={"MALLOC_PERTURB_": "165"})
    assert got == 200


# The classes handed to overrides as they are that are neither lent values,
# QObjects nor watched, and why nothing more is needed.
OTHERS = {
    "OrvAccessControlFilter": "made in Python and handed to the server, which keeps its Python object",
    "OrvServerFilter": "made in Python and handed to the server, which keeps its Python object",
    "OrvExpression_Visitor": "the visitor a Python caller made and handed in itself",
    "OrvSQLStatement_Visitor": "the visitor a Python caller made and handed in itself",
    "OrvAttributeEditorElement": "handed to a container's addChildElement, which owns it and keeps its Python object",
    "OrvStyleV2": "the default style, which lives as long as the application",
    "OrvLabelingEngineInterface": "handed only to the server's project parsers, which the server makes itself",
}


def handed_classes(build_dir):
    """The classes of this project the virtual handlers hand as they are."""
    found = set()
    for module in ("_core", "_server"):
        folder = pathlib.Path(build_dir) / "sip" / module / "build" / module
        for path in folder.glob("sip%s*.cpp" % module):
            for call in re.findall(r"sipCall(?:Procedure)?Method\([^;]*", path.read_text()):
                # Not the copies made for the call ("new T(a0)").
                found.update(re.findall(r", (?:&?a\d+|const_cast< [^>]*>\(&?a\d+\)), sipType_(Orv\w+), SIP_NULLPTR", call))
    return found


def registered(pattern):
    names = set()
    for path in (ROOT / "core").rglob("*.sip"):
        names.update(re.findall(pattern, path.read_text()))
    return names


def test_every_class_handed_to_overrides_is_covered(build_dir):
    from PyQt5.QtCore import QObject
    import orvo._core as core
    import orvo._server as server

    lent = registered(r"orvoWatchLentValues<\w+(?:::\w+)*>\( sipType_(\w+) \)")
    watched = registered(r"orvoWatchWrappedInstances\( sipType_(\w+) \)")

    def cls(name):
        """The class of this project of the name ("Outer_Inner" for a nested one); None for a PyQt class."""
        obj = core if hasattr(core, name.split("_")[0]) else server if hasattr(server, name.split("_")[0]) else None
        for part in name.split("_") if obj else ():
            obj = getattr(obj, part)
        return obj

    def covered(name):
        c = cls(name)
        return (name in lent or name in OTHERS or issubclass(c, QObject)
                or any(cls(w) is not None and issubclass(c, cls(w)) for w in watched | lent))

    handed = handed_classes(build_dir)
    assert {"OrvFeature", "OrvRenderContext", "OrvSymbolV2RenderContext"} <= handed
    assert sorted(n for n in handed if not covered(n)) == []
    # Every lent value's class derives from the base whose destructor reports it.
    headers = "".join(p.read_text() for p in (ROOT / "core").rglob("*.h"))
    derived = set(re.findall(r"(?:class|struct) (?:ORVO_CORE_EXPORT )?(\w+) : public OrvWatchedValue", headers))
    assert derived == {name.split("_")[-1] for name in lent}
    assert set(OTHERS) <= handed, "a reason for a class no handler hands over"
