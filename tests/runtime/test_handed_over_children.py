"""Every argument that a method or constructor hands to a native holder
(/Transfer/ in the binding declarations of both modules) is given an object
that another holder already owns: the new holder gets a copy of it, or the
call is refused with ValueError where the object cannot be copied, and
neither holder frees what the other still has. Each case deletes both
holders (in both orders) in a child interpreter with freed memory
overwritten (MALLOC_PERTURB_), so a double free or a read of freed memory
shows as a crash of that case."""
import pathlib
import re
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The code blocks of a .sip file, where declarations are not looked for.
BLOCK = re.compile(r"^\s*%(?:\w*Code|Docstring|VirtualErrorHandler)\b.*?^\s*%End", re.M | re.S)
TRANSFER = re.compile(r"/(?:[^/]*[ ,])?Transfer(?:[ ,][^/]*)?/")


def transfer_arguments():
    """{"Class.method:position": argument text} of every /Transfer/
    argument declared in core/ and server/ (a constructor's method is the
    class's own name)."""
    found = {}
    for path in sorted(list((ROOT / "core").rglob("*.sip")) + list((ROOT / "server").rglob("*.sip"))):
        text = BLOCK.sub(lambda m: "\n" * m.group(0).count("\n"), path.read_text())
        scopes = []
        for line in text.split("\n"):
            m = re.match(r"^(\s*)(?:class|struct)\s+(\w+)[^;]*$", line)
            indent = len(line) - len(line.lstrip())
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [(indent, m.group(2))]
                continue
            if not TRANSFER.search(line):
                continue
            m = re.search(r"(\w+)\s*\((.*)\)", line)
            # Annotations may hold commas: each is left as a mark of whether it hands over.
            marked = re.sub(r"/[^/]*/", lambda a: " @T " if TRANSFER.fullmatch(a.group(0)) else " ", m.group(2))
            args = re.split(r",(?![^(<]*[)>])", marked)
            for i, arg in enumerate(args):
                if "@T" in arg:
                    cls = ".".join(s[1] for s in scopes if s[0] < indent)
                    found["%s.%s:%d" % (cls, m.group(1), i)] = arg.replace("@T", "").strip()
    return found


SETUP = r'''
import gc
from PyQt5.QtCore import QBuffer, QPointF
from PyQt5.QtGui import QPolygonF
from PyQt5.QtNetwork import QNetworkProxyFactory
from PyQt5.QtWidgets import QApplication
from orvo import _server
app = QApplication.instance() or QApplication([])
Rule = OrvRuleBasedRendererV2.Rule

def marker():
    return OrvMarkerSymbolV2.createSimple({})

def line():
    return OrvLineSymbolV2.createSimple({})

def fill():
    return OrvFillSymbolV2.createSimple({})

def layer():
    return OrvVectorLayer("Point?field=a:integer", "points", "memory")

def kept(obj):
    KEEP.append(obj)
    return obj

def composition():
    return kept(OrvComposition(OrvMapSettings()))

def html_frame():
    c = composition()
    return OrvComposerFrame(c, kept(OrvComposerHtml(c, False)), 0, 0, 10, 10)

class Proxies(QNetworkProxyFactory):
    def queryProxy(self, query):
        return []

class Gps(OrvGPSConnection):
    def parseData(self):
        pass

class BadLayers(OrvProjectBadLayerHandler):
    def handleBadLayers(self, layers, doc):
        pass

class Runner(OrvPythonRunner):
    def runCommand(self, command, messageOnError=""):
        return True

    def evalCommand(self, command):
        return True, ""

class Scheme(OrvColorScheme):
    def schemeName(self):
        return "sweep"

    def fetchColors(self, context="", baseColor=None):
        return []

    def clone(self):
        return Scheme()

class Meta(OrvRendererV2AbstractMetadata):
    count = 0

    def __init__(self):
        Meta.count += 1
        super().__init__("sweep%d" % Meta.count, "Sweep")

    def createRenderer(self, element):
        return None

def server_interface():
    from orvo import _server
    if not hasattr(server_interface, "server"):
        server_interface.server = _server.OrvServer()
        server_interface.server.init()
    return server_interface.server.serverInterface()

def editing_layer():
    layer = OrvVectorLayer("Polygon?field=a:integer", "areas", "memory")
    f = OrvFeature(layer.fields())
    f.setAttributes([1])
    f.setGeometry(OrvGeometry.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 1, 0 0))"))
    layer.dataProvider().addFeatures([f])
    layer.startEditing()
    return layer

def ring():
    r = OrvLineStringV2()
    r.fromWkt("LineString (0.2 0.2, 0.4 0.2, 0.4 0.4, 0.2 0.2)")
    return r

# Objects the holders need beside the one handed over, kept to the end.
KEEP = []
'''

TABLE = r'''
# "Class.method:position": (holder, new object, call, first holder). The
# holder and the object are expressions; the call uses b (the holder) and x
# (the object) and, for a constructor, makes the holder itself. The first
# holder, where given, is the one x was made for (an expression of x).
CASES = {}

def case(key, holder, new, call, first=None):
    CASES[key] = (holder, new, call, first)

for cls, new in [("OrvArrowSymbolLayer", "fill()"), ("OrvCentroidFillSymbolLayerV2", "marker()"),
                 ("OrvFilledMarkerSymbolLayer", "fill()"), ("OrvImageFillSymbolLayer", "line()"),
                 ("OrvLinePatternFillSymbolLayer", "line()"), ("OrvMarkerLineSymbolLayerV2", "marker()"),
                 ("OrvPointPatternFillSymbolLayer", "marker()"), ("OrvRasterFillSymbolLayer", "fill()"),
                 ("OrvSymbolLayerV2", "marker()"), ("OrvVectorFieldSymbolLayer", "line()"),
                 ("OrvGeometryGeneratorSymbolLayerV2", "marker()")]:
    holder = {"OrvImageFillSymbolLayer": "OrvLinePatternFillSymbolLayer()",
              "OrvSymbolLayerV2": "OrvMarkerLineSymbolLayerV2()",
              "OrvGeometryGeneratorSymbolLayerV2": "OrvGeometryGeneratorSymbolLayerV2.create({'SymbolType': 'Marker'})"
              }.get(cls, cls + "()")
    case(cls + ".setSubSymbol:0", holder, new, cls + ".setSubSymbol(b, x)")
for cls in ("OrvSymbolLayerV2", "OrvMarkerLineSymbolLayerV2"):
    case(cls + ".setDataDefinedProperty:1", "OrvMarkerLineSymbolLayerV2()", "OrvDataDefined(True, True, '2 + 3')",
         cls + ".setDataDefinedProperty(b, 'interval', x)")
for cls in ("OrvGradientFillSymbolLayerV2", "OrvShapeburstFillSymbolLayerV2", "OrvHeatmapRenderer"):
    case(cls + ".setColorRamp:0", cls + "()", "OrvVectorGradientColorRampV2()", "b.setColorRamp(x)")

renderers = {
    "OrvSingleSymbolRendererV2": "OrvSingleSymbolRendererV2(marker())",
    "OrvCategorizedSymbolRendererV2": "OrvCategorizedSymbolRendererV2('a', [OrvRendererCategoryV2(1, marker(), 'one')])",
    "OrvGraduatedSymbolRendererV2": "OrvGraduatedSymbolRendererV2('a', [OrvRendererRangeV2(0, 1, marker(), 'r')])",
    "OrvRuleBasedRendererV2": "OrvRuleBasedRendererV2(marker())",
    "OrvPointDisplacementRenderer": "OrvPointDisplacementRenderer()",
    "OrvInvertedPolygonRenderer": "OrvInvertedPolygonRenderer()",
    "OrvFeatureRendererV2": "OrvSingleSymbolRendererV2(marker())",
}
for cls, holder in renderers.items():
    case(cls + ".setLegendSymbolItem:1", holder, "marker()", cls + ".setLegendSymbolItem(b, b.legendSymbolItemsV2()[0].ruleKey() if b.legendSymbolItemsV2() else '0', x)")
for cls in ("OrvFeatureRendererV2", "OrvPointDisplacementRenderer", "OrvInvertedPolygonRenderer"):
    case(cls + ".setEmbeddedRenderer:0", renderers[cls if cls != "OrvFeatureRendererV2" else "OrvPointDisplacementRenderer"],
         "OrvSingleSymbolRendererV2(marker())", cls + ".setEmbeddedRenderer(b, x)")
for cls in ("OrvCategorizedSymbolRendererV2", "OrvGraduatedSymbolRendererV2"):
    case(cls + ".setSourceSymbol:0", renderers[cls], "marker()", "b.setSourceSymbol(x)")
    case(cls + ".setSourceColorRamp:0", renderers[cls], "OrvVectorGradientColorRampV2()", "b.setSourceColorRamp(x)")
    case(cls + ".updateColorRamp:0", renderers[cls], "OrvVectorGradientColorRampV2()", "b.updateColorRamp(x)")
case("OrvCategorizedSymbolRendererV2.updateCategorySymbol:1", renderers["OrvCategorizedSymbolRendererV2"], "marker()",
     "b.updateCategorySymbol(0, x)")
case("OrvGraduatedSymbolRendererV2.updateRangeSymbol:1", renderers["OrvGraduatedSymbolRendererV2"], "marker()",
     "b.updateRangeSymbol(0, x)")
case("OrvGraduatedSymbolRendererV2.createRenderer:4", "None", "marker()",
     "OrvGraduatedSymbolRendererV2.createRenderer(layer(), 'a', 2, OrvGraduatedSymbolRendererV2.EqualInterval, x, OrvVectorGradientColorRampV2())")
case("OrvGraduatedSymbolRendererV2.createRenderer:5", "None", "OrvVectorGradientColorRampV2()",
     "OrvGraduatedSymbolRendererV2.createRenderer(layer(), 'a', 2, OrvGraduatedSymbolRendererV2.EqualInterval, marker(), x)")
case("OrvSingleSymbolRendererV2.setSymbol:0", renderers["OrvSingleSymbolRendererV2"], "marker()", "b.setSymbol(x)")
case("OrvSingleSymbolRendererV2.OrvSingleSymbolRendererV2:0", "None", "marker()", "OrvSingleSymbolRendererV2(x)")
case("OrvPointDisplacementRenderer.setCenterSymbol:0", "OrvPointDisplacementRenderer()", "marker()", "b.setCenterSymbol(x)")
case("OrvInvertedPolygonRenderer.OrvInvertedPolygonRenderer:0", "None", "OrvSingleSymbolRendererV2(fill())",
     "OrvInvertedPolygonRenderer(x)")
case("OrvRuleBasedRendererV2.OrvRuleBasedRendererV2:0", "None", "marker()", "OrvRuleBasedRendererV2(x)")
case("OrvRuleBasedRendererV2.OrvRuleBasedRendererV2:0 (rule)", "None", "Rule(None)", "OrvRuleBasedRendererV2(x)")
case("OrvRuleBasedRendererV2.Rule.Rule:0", "None", "marker()", "Rule(x)")
case("OrvRuleBasedRendererV2.Rule.setSymbol:0", "Rule(marker())", "marker()", "b.setSymbol(x)")
case("OrvRendererCategoryV2.OrvRendererCategoryV2:1", "None", "marker()", "OrvRendererCategoryV2(1, x, 'one')")
case("OrvRendererCategoryV2.setSymbol:0", "OrvRendererCategoryV2(1, marker(), 'one')", "marker()", "b.setSymbol(x)")
case("OrvRendererRangeV2.OrvRendererRangeV2:2", "None", "marker()", "OrvRendererRangeV2(0, 1, x, 'r')")
case("OrvRendererRangeV2.setSymbol:0", "OrvRendererRangeV2(0, 1, marker(), 'r')", "marker()", "b.setSymbol(x)")
case("OrvLegendSymbolItemV2.setSymbol:0", "OrvLegendSymbolItemV2(marker(), 'l', 'k')", "marker()", "b.setSymbol(x)")
case("OrvComposerSymbolV2Item.setSymbolV2:0", "OrvComposerSymbolV2Item('s')", "marker()", "b.setSymbolV2(x)")
case("OrvSymbolV2LegendNode.setSymbol:0",
     "OrvSymbolV2LegendNode(kept(OrvLayerTreeLayer(kept(layer()))), OrvLegendSymbolItemV2(marker(), 'l', 'k'))",
     "marker()", "b.setSymbol(x)")
case("OrvSymbolV2RenderContext.setExpressionContextScope:0",
     "OrvSymbolV2RenderContext(kept(OrvRenderContext()), OrvSymbolV2.MM)",
     "OrvExpressionContextScope()", "b.setExpressionContextScope(x)")
case("OrvMultiBandColorRenderer.OrvMultiBandColorRenderer:4", "None", "OrvContrastEnhancement()",
     "OrvMultiBandColorRenderer(None, 1, 2, 3, x)")
case("OrvMultiBandColorRenderer.OrvMultiBandColorRenderer:5", "None", "OrvContrastEnhancement()",
     "OrvMultiBandColorRenderer(None, 1, 2, 3, None, x)")
case("OrvMultiBandColorRenderer.OrvMultiBandColorRenderer:6", "None", "OrvContrastEnhancement()",
     "OrvMultiBandColorRenderer(None, 1, 2, 3, None, None, x)")
case("OrvSingleBandPseudoColorRenderer.OrvSingleBandPseudoColorRenderer:2", "None", "OrvRasterShader()",
     "OrvSingleBandPseudoColorRenderer(None, 1, x)")
case("OrvVectorLayer.setRendererV2:0", "layer()", "OrvSingleSymbolRendererV2(marker())", "b.setRendererV2(x)")
case("OrvMapLayer.setLegend:0", "layer()", "OrvDefaultVectorLayerLegend(kept(layer()))",
     "b.setLegend(x)")
case("OrvVectorLayerCache.addCacheIndex:0", "OrvVectorLayerCache(kept(layer()), 10)",
     "OrvCacheIndexFeatureId(kept(OrvVectorLayerCache(kept(layer()), 10)))", "b.addCacheIndex(x)")
case("OrvMapRenderer.setLabelingEngine:0", "OrvMapRenderer()", "OrvPalLabeling()", "b.setLabelingEngine(x)")
case("OrvGPSConnection.OrvGPSConnection:0", "None", "QBuffer()", "Gps(x)")
case("OrvGPSConnection.setSource:0", "OrvNMEAConnection(QBuffer())", "QBuffer()", "b.setSource(x)")
case("OrvNMEAConnection.OrvNMEAConnection:0", "None", "QBuffer()", "OrvNMEAConnection(x)")
case("OrvNetworkAccessManager.insertProxyFactory:0", "OrvNetworkAccessManager.instance()", "Proxies()",
     "b.insertProxyFactory(x)")
case("OrvProject.setBadLayerHandler:0", "OrvProject.instance()", "BadLayers()", "b.setBadLayerHandler(x)")
case("OrvDataCollectionItem.addChild:0", "OrvDataCollectionItem(None, 'c', '/c')",
     "OrvDataCollectionItem(None, 'd', '/c/d')", "b.addChild(x)")
case("OrvDataItem.addChildItem:0", "OrvDataCollectionItem(None, 'c', '/c')",
     "OrvDataCollectionItem(None, 'd', '/c/d')", "OrvDataItem.addChildItem(b, x)")
case("OrvCptCityCollectionItem.addChild:0", "OrvCptCityCollectionItem(None, 'c', '/c')",
     "OrvCptCityCollectionItem(None, 'd', '/c/d')", "b.addChild(x)")
case("OrvCptCityDataItem.addChildItem:0", "OrvCptCityCollectionItem(None, 'c', '/c')",
     "OrvCptCityCollectionItem(None, 'd', '/c/d')", "OrvCptCityDataItem.addChildItem(b, x)")
case("OrvAttributeEditorContainer.addChildElement:0", "OrvAttributeEditorContainer('t', None)",
     "OrvAttributeEditorContainer('u', None)", "b.addChildElement(x)")
case("OrvEditFormConfig.addTab:0", "kept(layer()).editFormConfig()",
     "OrvAttributeEditorContainer('u', None)", "b.addTab(x)")
for cls, new in [("OrvComposerShape", "OrvComposerShape(composition())"),
                 ("OrvComposerArrow", "OrvComposerArrow(composition())"),
                 ("OrvComposerPolygon", "OrvComposerPolygon(QPolygonF([QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)]), composition())"),
                 ("OrvComposerPolyline", "OrvComposerPolyline(QPolygonF([QPointF(0, 0), QPointF(1, 1)]), composition())"),
                 ("OrvComposerPicture", "OrvComposerPicture(composition())"),
                 ("OrvComposerLegend", "OrvComposerLegend(composition())"),
                 ("OrvComposerScaleBar", "OrvComposerScaleBar(composition())")]:
    method = "add" + cls[3:]
    case("OrvComposition.%s:0" % method, "composition()", new, "b.%s(x)" % method, "x.composition()")
case("OrvComposition.addComposerTableFrame:0", "composition()", "OrvComposerAttributeTableV2(composition(), False)",
     "b.addComposerTableFrame(x, OrvComposerFrame(b, x, 0, 0, 10, 10))", "x.composition()")
case("OrvComposition.addComposerTableFrame:1", "composition()", "html_frame()",
     "b.addComposerTableFrame(OrvComposerAttributeTableV2(b, False), x)", "x.composition()")
case("OrvComposition.addComposerHtmlFrame:0", "composition()", "OrvComposerHtml(composition(), False)",
     "b.addComposerHtmlFrame(x, OrvComposerFrame(b, x, 0, 0, 10, 10))", "x.composition()")
case("OrvComposition.addComposerHtmlFrame:1", "composition()", "html_frame()",
     "b.addComposerHtmlFrame(OrvComposerHtml(b, False), x)", "x.composition()")
case("OrvColorSchemeRegistry.addColorScheme:0", "OrvColorSchemeRegistry()", "Scheme()", "b.addColorScheme(x)")
case("OrvRendererV2Registry.addRenderer:0", "OrvRendererV2Registry.instance()", "Meta()", "b.addRenderer(x)")
case("OrvPythonRunner.setInstance:0", "None", "Runner()", "OrvPythonRunner.setInstance(x)")
case("OrvVectorJoinInfo.setJoinFieldNamesSubset:0", "OrvVectorJoinInfo()", "['a', 'b']", "b.setJoinFieldNamesSubset(x)")
case("OrvVectorLayer.addAttributeEditorWidget:0", "layer()", "OrvAttributeEditorContainer('u', None)",
     "b.addAttributeEditorWidget(x)")
case("OrvVectorLayer.addCurvedRing:0", "editing_layer()", "ring()", "b.addCurvedRing(x)")
case("OrvVectorLayer.addCurvedPart:0", "editing_layer()", "ring()", "b.selectAll() or b.addCurvedPart(x)")
case("OrvVectorLayerUndoCommandChangeGeometry.OrvVectorLayerUndoCommandChangeGeometry:2", "None",
     "OrvGeometry.fromWkt('Polygon ((0 0, 2 0, 2 2, 0 0))')",
     "OrvVectorLayerUndoCommandChangeGeometry(kept(editing_layer()).editBuffer(), 1, x)")
for cls in ("OrvComposerTable", "OrvComposerTableV2"):
    holder = "OrvComposerAttributeTable(composition())" if cls == "OrvComposerTable" else "OrvComposerAttributeTableV2(composition(), False)"
    case(cls + ".setColumns:0", holder, "[OrvComposerTableColumn('h')]", cls + ".setColumns(b, x)")
case("OrvServerInterface.registerFilter:0", "server_interface()", "_server.OrvServerFilter(server_interface())",
     "b.registerFilter(x, 0)")
case("OrvServerInterface.registerAccessControl:0", "server_interface()",
     "_server.OrvAccessControlFilter(server_interface())", "b.registerAccessControl(x, 0)")
case("OrvServerInterface.setFilters:0", "server_interface()", "{0: [_server.OrvServerFilter(server_interface())]}",
     "b.setFilters(x)")
for cls, holder in [("OrvComposerMultiFrame", "OrvComposerHtml(composition(), False)"),
                    ("OrvComposerHtml", "OrvComposerHtml(composition(), False)"),
                    ("OrvComposerTextTableV2", "OrvComposerTextTableV2(composition(), False)"),
                    ("OrvComposerAttributeTableV2", "OrvComposerAttributeTableV2(composition(), False)")]:
    case(cls + ".addFrame:0", holder, "html_frame()", "b.addFrame(x)")
'''

SWEEP = r'''
def sweep(key, a_first):
    """Hands a new object x to a holder a, then the same x (now a's) to a
    holder b; deletes both holders (a first or b first), then x. Answers
    "handed over" or "refused: <message>"."""
    holder, new, call, first = CASES[key]

    def hand(x, holder):
        if holder == "None":  # a constructor or factory makes the holder
            return eval(call, globals(), {"x": x})
        b = eval(holder, globals(), {"x": x})
        eval(call, globals(), {"b": b, "x": x})
        return b

    x = eval(new)
    a = hand(x, first or holder)
    try:
        b = hand(x, holder)
        outcome = "handed over"
    except ValueError as e:
        b, outcome = None, "refused: %s" % e
    except RuntimeError as e:
        # The first holder refused x and deleted it (a sub-symbol of the
        # wrong type): its wrapper tells.
        if "has been deleted" not in str(e):
            raise
        b, outcome = None, "deleted by the first holder"
    holders = [a, b] if a_first else [b, a]
    del a, b
    while holders:
        holders.pop(0)
        gc.collect()
    del x
    gc.collect()
    app.processEvents()
    return outcome
'''


# The classes whose objects can be copied for a second holder.
COPIED = ("OrvSymbolV2", "OrvMarkerSymbolV2", "OrvVectorColorRampV2", "OrvFeatureRendererV2", "OrvRuleBasedRendererV2::Rule",
          "OrvCurveV2", "OrvGeometry")



def table():
    """The sweep's cases, as the child makes them."""
    namespace = {}
    exec(TABLE, namespace)
    return namespace["CASES"]


def test_every_transfer_argument_has_a_case():
    # A new /Transfer/ argument of either module needs a case in TABLE.
    declared = {k.split(" ")[0] for k in table()}
    assert set(transfer_arguments()) - declared == set()


def test_an_object_of_another_holder_is_copied_or_refused(run_cases, monkeypatch):
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    cases = table()
    arguments = transfer_arguments()
    calls = {"sweep(%r, %r)" % (key, a_first): key for key in sorted(cases) for a_first in (True, False)}
    results = run_cases(list(calls), SETUP + TABLE + SWEEP)
    wrong = {}
    for call, key in calls.items():
        result = results[call]
        copied = any(re.match(r"(const )?%s\s*\*" % re.escape(t), arguments.get(key.split(" ")[0], "")) for t in COPIED)
        if result not in ("'handed over'", "'deleted by the first holder'") and (copied or not result.startswith("'refused: the ")):
            wrong[call] = result
    assert wrong == {}, "\n".join("%s: %s" % kv for kv in sorted(wrong.items()))


# What a script does most: a child of one holder given to another. The new
# holder gets an equal copy of its own; both holders then go, in either order.
LENT = [
    ("a = OrvSingleSymbolRendererV2(red()); b = OrvSingleSymbolRendererV2(marker()); b.setSymbol(a.symbol())",
     "b.symbol()", "a.symbol()"),
    ("a = categorized(); b = categorized(); b.setSourceColorRamp(a.sourceColorRamp())",
     "b.sourceColorRamp()", "a.sourceColorRamp()"),
    ("a = graduated(); b = graduated(); b.updateColorRamp(a.sourceColorRamp())",
     "b.sourceColorRamp()", "a.sourceColorRamp()"),
    ("a = categorized(); b = categorized(); b.setSourceSymbol(a.sourceSymbol())", "b.sourceSymbol()", "a.sourceSymbol()"),
    ("a = OrvMarkerLineSymbolLayerV2(); a.setSubSymbol(red()); b = OrvMarkerLineSymbolLayerV2(); b.setSubSymbol(a.subSymbol())",
     "b.subSymbol()", "a.subSymbol()"),
    ("a = OrvLegendSymbolItemV2(red(), 'a', 'a'); b = OrvLegendSymbolItemV2(marker(), 'b', 'b'); b.setSymbol(a.symbol())",
     "b.symbol()", "a.symbol()"),
    ("a = layer(); a.setRendererV2(categorized()); b = categorized()\n"
     "b.addCategory(OrvRendererCategoryV2(2, a.rendererV2().categories()[0].symbol(), 'two'))",
     "b.categories()[-1].symbol()", "a.rendererV2().categories()[0].symbol()"),
]

LENT_CHILD = """
import gc, json
def red():
    s = marker()
    s.setColor(QColor("#ff0000"))
    return s

def with_sources(r):
    r.setSourceSymbol(red())
    r.setSourceColorRamp(OrvVectorGradientColorRampV2(QColor("#123456"), QColor("#654321")))
    return r

def categorized():
    return with_sources(OrvCategorizedSymbolRendererV2("a", [OrvRendererCategoryV2(1, red(), "one")]))

def graduated():
    return with_sources(OrvGraduatedSymbolRendererV2("a", [OrvRendererRangeV2(0, 1, red(), "r")]))

def describe(o):
    return o.color1().name() if hasattr(o, "color1") else o.color().name()

out = []
for a_first in (True, False):
%s
    copy, original = %s, %s
    out.append([copy is not original, describe(copy) == describe(original), describe(copy)])
    for name in (("a", "b") if a_first else ("b", "a")):
        del globals()[name]
        gc.collect()
    del copy, original
    gc.collect()
print(json.dumps(out))
"""


@pytest.mark.parametrize("code, copy, original", LENT, ids=[c[0].split("; ")[-1][:60] for c in LENT])
def test_a_child_lent_by_one_holder_is_copied_for_another(run_py, code, copy, original):
    body = LENT_CHILD % (textwrap.indent(code, "    "), copy, original)
    out = run_py("from PyQt5.QtGui import QColor\nfrom orvo._core import *\n" + SETUP + body, env={"MALLOC_PERTURB_": "165"})
    assert [o[:2] for o in out] == [[True, True], [True, True]]
