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


# What hand-written code calls to give an argument to a native holder.
HANDING = re.compile(r"\b(?:orvoHandOver\w*|orvoTransferToHolder|orvoGiveToHolder|orvoTakeParts?|orvoSettlePart|orvoAdopt"
                     r"|orvoReplaceChild|orvoGroupTakeNodes|orvoPipeOffer|sipTransferTo)\s*(?:<[\w:]+>)?\s*\(")


def wrapper_arguments():
    """{"Class.method:position": argument text} of every argument whose
    wrapper the hand-written code takes (/GetWrapper/) and whose code gives
    the object to a native holder, in core/ and server/."""
    found = {}
    for path in sorted(list((ROOT / "core").rglob("*.sip")) + list((ROOT / "server").rglob("*.sip"))):
        lines = path.read_text().split("\n")
        scopes, i = [], 0
        while i < len(lines):
            line = lines[i]
            if re.match(r"^\s*%\w*(Code|Docstring)\b", line):
                while i < len(lines) and not lines[i].startswith("%End"):
                    i += 1
                i += 1
                continue
            indent = len(line) - len(line.lstrip())
            m = re.match(r"^(\s*)(?:class|struct)\s+(\w+)[^;]*$", line)
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [(indent, m.group(2))]
            elif "GetWrapper" in line and i + 1 < len(lines) and lines[i + 1].startswith("%MethodCode"):
                end = next(j for j in range(i + 1, len(lines)) if lines[j].startswith("%End"))
                if HANDING.search("\n".join(lines[i + 2:end])):
                    m = re.search(r"(\w+)\s*\((.*)\)", line)
                    marked = re.sub(r"/[^/]*/", lambda a: " @W " if "GetWrapper" in a.group(0) else " ", m.group(2))
                    for k, arg in enumerate(re.split(r",(?![^(<]*[)>])", marked)):
                        if "@W" in arg:
                            cls = ".".join(sc[1] for sc in scopes if sc[0] < indent)
                            found["%s.%s:%d" % (cls, m.group(1), k)] = arg.replace("@W", "").strip()
            i += 1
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

def line_string():
    r = OrvLineStringV2()
    r.fromWkt("LineString (0 0, 1 1)")
    return r

def composer_map():
    return kept(OrvComposerMap(composition(), 0, 0, 10, 10))

NAMES = iter(range(10 ** 6))

class Items(OrvDataItemProvider):
    def name(self):
        return "sweep"

    def capabilities(self):
        return 0

    def createDataItem(self, path, parent):
        return None

class EffectMeta(OrvPaintEffectAbstractMetadata):
    def __init__(self):
        super().__init__("sweepEffect%d" % next(NAMES), "Sweep")

    def createPaintEffect(self, props):
        return None

class LayerMeta(OrvSymbolLayerV2AbstractMetadata):
    def __init__(self):
        super().__init__("sweepLayer%d" % next(NAMES), "Sweep", OrvSymbolV2.Marker)

    def createSymbolLayer(self, props):
        return None

class PluginType(OrvPluginLayerType):
    def __init__(self):
        super().__init__("sweepPlugin%d" % next(NAMES))

class Features(OrvAbstractFeatureIterator):
    def __init__(self):
        super().__init__(OrvFeatureRequest())

    def fetchFeature(self, f):
        return False

    def rewind(self):
        return True

    def close(self):
        return True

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
# Arguments whose hand-written code gives them to the holder.
case("OrvDataItemProviderRegistry.addProvider:0", "OrvDataItemProviderRegistry.instance()", "Items()", "b.addProvider(x)")
case("OrvComposerArrow.setLineSymbol:0", "OrvComposerArrow(composition())", "line()", "b.setLineSymbol(x)")
case("OrvComposerMapGridStack.addGrid:0", "OrvComposerMapGridStack(composer_map())",
     "OrvComposerMapGrid('g', composer_map())", "b.addGrid(x)")
case("OrvComposerMapGridStack.addItem:0", "OrvComposerMapGridStack(composer_map())",
     "OrvComposerMapGrid('g', composer_map())", "b.addItem(x)")
case("OrvComposerMapItemStack.addItem:0", "OrvComposerMapOverviewStack(composer_map())",
     "OrvComposerMapOverview('o', composer_map())", "OrvComposerMapItemStack.addItem(b, x)")
case("OrvComposerMapOverviewStack.addOverview:0", "OrvComposerMapOverviewStack(composer_map())",
     "OrvComposerMapOverview('o', composer_map())", "b.addOverview(x)")
case("OrvComposerMapOverviewStack.addItem:0", "OrvComposerMapOverviewStack(composer_map())",
     "OrvComposerMapOverview('o', composer_map())", "b.addItem(x)")
case("OrvEffectStack.appendEffect:0", "OrvEffectStack()", "OrvOuterGlowEffect()", "b.appendEffect(x)")
case("OrvEffectStack.insertEffect:1", "OrvEffectStack()", "OrvOuterGlowEffect()", "b.insertEffect(0, x)")
case("OrvEffectStack.changeEffect:1", "OrvEffectStack(OrvOuterGlowEffect())", "OrvOuterGlowEffect()",
     "b.changeEffect(0, x)")
case("OrvGlowEffect.setRamp:0", "OrvOuterGlowEffect()", "OrvVectorGradientColorRampV2()", "b.setRamp(x)")
case("OrvCompoundCurveV2.addCurve:0", "OrvCompoundCurveV2()", "line_string()", "b.addCurve(x)")
for cls in ("OrvCurvePolygonV2", "OrvPolygonV2"):
    case(cls + ".setExteriorRing:0", cls + "()", "ring()", cls + ".setExteriorRing(b, x)")
    case(cls + ".addInteriorRing:0", cls + "()", "ring()", cls + ".addInteriorRing(b, x)")
case("OrvGeometry.OrvGeometry:0", "None", "OrvPointV2(1, 2)", "OrvGeometry(x)")
case("OrvGeometry.setGeometry:0", "OrvGeometry()", "OrvPointV2(1, 2)", "b.setGeometry(x)")
case("OrvGeometry.addPart:0", "OrvGeometry.fromWkt('MultiPoint ((0 0))')", "OrvPointV2(1, 2)", "b.addPart(x)")
case("OrvGeometryCollectionV2.addGeometry:0", "OrvGeometryCollectionV2()", "OrvPointV2(1, 2)", "b.addGeometry(x)")
case("OrvGeometryCollectionV2.insertGeometry:0", "OrvGeometryCollectionV2()", "OrvPointV2(1, 2)",
     "b.insertGeometry(x, 0)")
case("OrvDiagramLayerSettings.setCoordinateTransform:0", "OrvDiagramLayerSettings()",
     "OrvCoordinateTransform(OrvCoordinateReferenceSystem('EPSG:4326'), OrvCoordinateReferenceSystem('EPSG:3857'))",
     "b.setCoordinateTransform(x)")
case("OrvDiagramLayerSettings.setRenderer:0", "OrvDiagramLayerSettings()", "OrvSingleCategoryDiagramRenderer()",
     "b.setRenderer(x)")
case("OrvDiagramRendererV2.setDiagram:0", "OrvSingleCategoryDiagramRenderer()", "OrvPieDiagram()", "b.setDiagram(x)")
case("OrvDiagramRendererV2.setSizeLegendSymbol:0", "OrvSingleCategoryDiagramRenderer()", "marker()",
     "b.setSizeLegendSymbol(x)")
case("OrvVectorLayer.setDiagramRenderer:0", "layer()", "OrvSingleCategoryDiagramRenderer()", "b.setDiagramRenderer(x)")
case("OrvMapLayerRegistry.addMapLayer:0", "OrvMapLayerRegistry.instance()", "layer()", "b.addMapLayer(x)")
case("OrvPluginLayerRegistry.addPluginLayerType:0", "OrvPluginLayerRegistry.instance()", "PluginType()",
     "b.addPluginLayerType(x)")
case("OrvLayerTreeGroup.insertChildNode:1", "OrvLayerTreeGroup('g')", "OrvLayerTreeGroup('h')", "b.insertChildNode(0, x)")
case("OrvLayerTreeGroup.addChildNode:0", "OrvLayerTreeGroup('g')", "OrvLayerTreeGroup('h')", "b.addChildNode(x)")
case("OrvFeatureIterator.OrvFeatureIterator:0", "None", "Features()", "OrvFeatureIterator(x)")
case("OrvContrastEnhancement.setContrastEnhancementFunction:0", "OrvContrastEnhancement()",
     "OrvLinearMinMaxEnhancement(Orvo.Byte, 0, 255)", "b.setContrastEnhancementFunction(x)")
for color in ("Red", "Green", "Blue"):
    case("OrvMultiBandColorRenderer.set%sContrastEnhancement:0" % color, "OrvMultiBandColorRenderer(None, 1, 2, 3)",
         "OrvContrastEnhancement()", "b.set%sContrastEnhancement(x)" % color)
case("OrvRasterLayer.setRenderer:0", "OrvRasterLayer()", "OrvSingleBandGrayRenderer(None, 1)", "b.setRenderer(x)")
case("OrvRasterPipe.insert:1", "OrvRasterPipe()", "OrvRasterResampleFilter()", "b.insert(0, x)")
case("OrvRasterPipe.replace:1", "OrvRasterPipe()", "OrvRasterResampleFilter()", "b.replace(0, x)")
case("OrvRasterPipe.set:0", "OrvRasterPipe()", "OrvRasterResampleFilter()", "b.set(x)")
case("OrvRasterRenderer.setRasterTransparency:0", "OrvSingleBandGrayRenderer(None, 1)", "OrvRasterTransparency()",
     "b.setRasterTransparency(x)")
case("OrvRasterResampleFilter.setZoomedInResampler:0", "OrvRasterResampleFilter()", "OrvBilinearRasterResampler()",
     "b.setZoomedInResampler(x)")
case("OrvRasterResampleFilter.setZoomedOutResampler:0", "OrvRasterResampleFilter()", "OrvBilinearRasterResampler()",
     "b.setZoomedOutResampler(x)")
case("OrvRasterShader.setRasterShaderFunction:0", "OrvRasterShader()", "OrvColorRampShader()",
     "b.setRasterShaderFunction(x)")
case("OrvSingleBandGrayRenderer.setContrastEnhancement:0", "OrvSingleBandGrayRenderer(None, 1)",
     "OrvContrastEnhancement()", "b.setContrastEnhancement(x)")
case("OrvSingleBandPseudoColorRenderer.setShader:0", "OrvSingleBandPseudoColorRenderer(None, 1, OrvRasterShader())",
     "OrvRasterShader()", "b.setShader(x)")
case("OrvFeatureRendererV2.setPaintEffect:0", "OrvSingleSymbolRendererV2(marker())", "OrvOuterGlowEffect()",
     "b.setPaintEffect(x)")
case("OrvSymbolLayerV2.setPaintEffect:0", "OrvSimpleMarkerSymbolLayerV2()", "OrvOuterGlowEffect()", "b.setPaintEffect(x)")
case("OrvRuleBasedRendererV2.Rule.appendChild:0", "Rule(marker())", "Rule(marker())", "b.appendChild(x)")
case("OrvRuleBasedRendererV2.Rule.insertChild:1", "Rule(marker())", "Rule(marker())", "b.insertChild(0, x)")
case("OrvStyleV2.addSymbol:1", "OrvStyleV2()", "marker()", "b.addSymbol('s', x)")
case("OrvStyleV2.saveSymbol:1", "OrvStyleV2()", "marker()", "b.saveSymbol('s', x, 0, [])")
case("OrvStyleV2.addColorRamp:1", "OrvStyleV2()", "OrvVectorGradientColorRampV2()", "b.addColorRamp('r', x)")
case("OrvSymbolLayerV2Registry.addSymbolLayerType:0", "OrvSymbolLayerV2Registry.instance()", "LayerMeta()",
     "b.addSymbolLayerType(x)")
case("OrvPaintEffectRegistry.addEffectType:0", "OrvPaintEffectRegistry.instance()", "EffectMeta()", "b.addEffectType(x)")
for cls, method in [("OrvSymbolV2", "insertSymbolLayer(0, x)"), ("OrvSymbolV2", "appendSymbolLayer(x)"),
                    ("OrvSymbolV2", "changeSymbolLayer(0, x)")]:
    position = 1 if "(0, x)" in method else 0
    case("%s.%s:%d" % (cls, method.split("(")[0], position), "marker()", "OrvSimpleMarkerSymbolLayerV2()", "b." + method)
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
    # A new /Transfer/ argument of either module, or one whose wrapper the
    # code takes and hands over itself, needs a case in TABLE.
    declared = {k.split(" ")[0] for k in table()}
    assert (set(transfer_arguments()) | set(wrapper_arguments())) - declared == set()


def test_an_object_of_another_holder_is_copied_or_refused(run_cases, monkeypatch):
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    cases = table()
    # Only the generated hand-over promises a copy of the classes that can
    # be copied; code that hands over itself may refuse them as well.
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


COLUMNS_CHILD = """
import gc, json
from PyQt5.QtWidgets import QApplication
from orvo._core import *
app = QApplication([])
keep = OrvComposition(OrvMapSettings())

def table():
    return %s

out = []
for a_first in (True, False):
    a = table()
    a.setColumns([OrvComposerTableColumn("one"), OrvComposerTableColumn("two")])
    b = table()
    lent = a.columns()
    b.setColumns(lent)
    b.setColumns(b.columns() + [lent[0]])
    out.append([[c.heading() for c in b.columns()], [c.heading() for c in a.columns()],
                any(c is d for c in b.columns() for d in a.columns())])
    del lent
    for name in (("a", "b") if a_first else ("b", "a")):
        del globals()[name]
        gc.collect()
    app.processEvents()
print(json.dumps(out))
"""


@pytest.mark.parametrize("table", ["OrvComposerAttributeTable(keep)", "OrvComposerAttributeTableV2(keep, False)",
                                   "OrvComposerTextTableV2(keep, False)"])
def test_columns_of_one_table_given_to_another_are_copies(run_py, table):
    # A list handed over whole: each item another table owns is copied.
    out = run_py(COLUMNS_CHILD % table, env={"MALLOC_PERTURB_": "165"})
    assert out == [[["one", "two", "one"], ["one", "two"], False]] * 2
