"""Every argument of both modules that hands an object to a native holder
(/Transfer/ in the binding declarations, /TransferThis/ of a method, and
what hand-written code gives to a holder: /GetWrapper/ arguments, sequences
it takes, attributes it sets) is given an object that another holder
already owns: the new holder gets a copy of it, or the call is refused with
ValueError only where the object's class cannot be copied (no clone() and
no public copy constructor in the declarations), and neither holder frees
what the other still has. Each case deletes both holders (in both orders)
in a child interpreter with freed memory overwritten (MALLOC_PERTURB_), so
a double free or a read of freed memory shows as a crash of that case."""
import ast
import pathlib
import re
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The code blocks of a .sip file, where declarations are not looked for.
BLOCK = re.compile(r"^\s*%(?:\w*Code|Docstring|VirtualErrorHandler)\b.*?^\s*%End", re.M | re.S)
# What hand-written code calls to give an argument to a native holder.
HANDING = re.compile(r"\b(?:orvoHandOver\w*|orvoTransferToHolder|orvoGiveToHolder|orvoReplaceChild|orvoSetChild"
                     r"|orvoGroupTakeNodes|orvoPipeOffer|sipTransferTo)\s*(?:<[\w:]+>)?\s*\(")
TRANSFER = re.compile(r"/(?:[^/]*[ ,])?Transfer(?:[ ,][^/]*)?/")
TRANSFER_THIS = re.compile(r"/(?:[^/]*[ ,])?TransferThis(?:[ ,][^/]*)?/")
CODE_START = re.compile(r"^\s*%(\w*Code|Docstring|VirtualErrorHandler)\b")
CLASS = re.compile(r"^(\s*)(?:class|struct)\s+(\w+)\s*(?::\s*([^{/;]*?))?\s*(?:/[^/]*/)?\s*$")


def sip_files():
    return sorted(list((ROOT / "core").rglob("*.sip")) + list((ROOT / "server").rglob("*.sip")))


def _arguments(text):
    """The arguments of a declaration's argument list (annotations kept)."""
    out, depth, current, in_annotation = [], 0, "", False
    for ch in text:
        if ch == "/" :
            in_annotation = not in_annotation
        if not in_annotation and ch in "(<":
            depth += 1
        elif not in_annotation and ch in ")>":
            depth -= 1
        if ch == "," and depth == 0 and not in_annotation:
            out.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        out.append(current.strip())
    return out


def _declarations():
    """(file, scopes, declaration line, code of its %MethodCode or %SetCode
    (or None), kind) for every declaration of core/ and server/, kind
    "method" or "attribute"."""
    for path in sip_files():
        lines = path.read_text().split("\n")
        scopes, i = [], 0
        while i < len(lines):
            line = lines[i]
            indent = len(line) - len(line.lstrip())
            m = CLASS.match(line)
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [(indent, m.group(2))]
                i += 1
                continue
            if CODE_START.match(line):
                while i < len(lines) and not lines[i].strip().startswith("%End"):
                    i += 1
                i += 1
                continue
            names = [s[1] for s in scopes if s[0] < indent]
            if re.search(r"(?:\w|operator\S*)\s*\(", line) and not line.strip().startswith(("%", "//", "#")):
                # A declaration over several lines, read as one.
                while line.count("(") > line.count(")") and i + 1 < len(lines):
                    i += 1
                    line += " " + lines[i].strip()
                code = None
                if i + 1 < len(lines) and lines[i + 1].strip().startswith("%MethodCode"):
                    end = next(j for j in range(i + 1, len(lines)) if lines[j].strip().startswith("%End"))
                    code = "\n".join(lines[i + 2:end])
                yield names, line, code, "method"
            elif re.match(r"^\s*[\w:<>, *]+?\s*\w+\s*\{\s*$", line):
                # An attribute with code of its own: its %SetCode, if any.
                end = next(j for j in range(i + 1, len(lines)) if lines[j].strip().startswith("};"))
                block = "\n".join(lines[i + 1:end])
                m = re.search(r"%SetCode\n(.*?)%End", block, re.S)
                yield names, line, m.group(1) if m else None, "attribute"
                i = end
            i += 1


def hand_over_arguments():
    """{"Class.method:position" (an attribute: "Class.name="): argument
    text} of every argument of both modules that hands an object to a
    native holder: /Transfer/; /TransferThis/ of a method (a constructor's
    new object has no holder yet); and every argument that hand-written
    code gives to a holder (/GetWrapper/ arguments and sequences the code
    takes, the operand of an operator, the value of an attribute)."""
    found = {}
    for names, line, code, kind in _declarations():
        cls = ".".join(names)
        if kind == "attribute":
            if code and HANDING.search(code):
                m = re.match(r"^\s*(.*?)(\w+)\s*\{", line)
                found["%s.%s=" % (cls, m.group(2))] = m.group(1).strip()
            continue
        # (Without the C++ signature in brackets that may follow.)
        m = re.search(r"(operator\s*[^\s(]+|~?\w+)\s*\((.*?)\)\s*(?:const\s*)?(?:=\s*0\s*)?(/[^/]*/)?\s*(?:\[.*\])?\s*;?\s*$",
                      line)
        method, args = m.group(1).replace(" ", ""), _arguments(m.group(2))
        constructor = bool(names) and method == names[-1]
        # An operator's code names its instance a0, the operand a1.
        operator = method.startswith("operator")
        for k, arg in enumerate(args):
            if arg.startswith("SIP_PYOBJECT") and "TypeHint" not in arg and m.group(3):
                arg += " " + m.group(3)
            annotations = " ".join(re.findall(r"/[^/]*/", arg))
            key = "%s.%s:%d" % (cls, method, k)
            if TRANSFER.search(annotations) or (TRANSFER_THIS.search(annotations) and not constructor):
                found[key] = arg
            elif code and HANDING.search(code):
                n = k + 1 if operator else k
                named = re.search(r"\b(?:orvoPart\(\s*|orvoHandOverSequence\([^,]+,\s*|orvoBorrowWrappedSequence\(\s*)a%d\b" % n, code)
                if "GetWrapper" in annotations or named:
                    found[key] = arg
    return found


def _class_index():
    """{C++ class name: (bases, whether it declares clone(), whether it
    declares a public copy constructor)} of the declarations of both
    modules; nested classes under their scoped names."""
    index = {}
    for path in sip_files():
        lines = BLOCK.sub(lambda m: "\n" * m.group(0).count("\n"), path.read_text()).split("\n")
        scopes = []
        for line in lines:
            indent = len(line) - len(line.lstrip())
            m = CLASS.match(line)
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [[indent, m.group(2), "private"]]
                name = "::".join(s[1] for s in scopes)
                bases = [b.strip().split()[-1] for b in (m.group(3) or "").split(",") if b.strip()]
                index[name] = [bases, False, False, scopes[:-1]]
                continue
            access = re.match(r"^\s*(public|protected|private)\b", line)
            if access:
                # (Written at the class's own indentation.)
                around = [s for s in scopes if s[0] <= indent]
                if around:
                    around[-1][2] = access.group(1)
                continue
            inner = [s for s in scopes if s[0] < indent]
            if not inner:
                continue
            owner = inner[-1]
            name = "::".join(s[1] for s in inner)
            if re.search(r"\bclone\s*\(", line):
                index[name][1] = True
            if owner[2] == "public" and re.match(r"^\s*(?:explicit\s+)?%s\s*\(\s*const\s+[\w:]*\b%s\s*&\s*\w*\s*\)"
                                                 % (owner[1], owner[1]), line):
                index[name][2] = True
    return index


def copyable_classes():
    """The C++ classes of both modules whose objects the hand-over can copy
    for a second holder: ({those that have clone(), their own or a
    base's}, {those with a public copy constructor})."""
    index = _class_index()

    def resolve(name, scopes):
        for k in range(len(scopes), -1, -1):
            full = "::".join([s[1] for s in scopes[:k]] + [name])
            if full in index:
                return full
        return None

    def has_clone(name, seen=()):
        bases, clone, _, scopes = index[name]
        return clone or any(has_clone(b, seen + (name,)) for b in
                            (resolve(b, scopes) for b in bases) if b and b not in seen)

    return {name for name in index if has_clone(name)}, {name for name in index if index[name][2]}


def _typedefs():
    found = {}
    for path in sip_files():
        for m in re.finditer(r"^typedef\s+(.+?)\s+(\w+);", path.read_text(), re.M):
            found[m.group(2)] = m.group(1)
    return found


def argument_class(arg, typedefs=None):
    """The C++ class of the objects an argument's text hands over (the item
    class of a list, a map or a sequence's type hint)."""
    typedefs = _typedefs() if typedefs is None else typedefs
    hint = re.search(r'TypeHint="(?:Iterable|List|Optional)\[([\w.]+)\]"', arg)
    if hint:
        return hint.group(1).replace(".", "::")
    text = re.sub(r"/[^/]*/", " ", arg).split("=")[0]
    item = re.search(r"([\w:]+)\s*\*\s*>", text)
    if item:
        return item.group(1)
    words = [w for w in re.findall(r"[\w:]+", text) if w not in ("const", "unsigned")]
    if words and words[0] in typedefs:
        return argument_class(typedefs[words[0]], typedefs)
    return words[0] if words else ""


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

E = OrvExpression
S = OrvSQLStatement

def when_then():
    return E.WhenThen(E.NodeLiteral(True), E.NodeLiteral(1))

def nodes():
    found = E.NodeList()
    found.append(E.NodeLiteral(-1))
    return found

def sql_nodes():
    found = S.NodeList()
    found.append(S.NodeLiteral(-1))
    return found

def select():
    return S.NodeSelect([S.NodeTableDef('t')], [S.NodeSelectedColumn(S.NodeLiteral(1))], False)

def join():
    return S.NodeJoin(S.NodeTableDef('u'), S.NodeLiteral(True), S.jtDefault)

def render_job():
    f = OrvFeature()
    f.setFeatureId(1)
    return OrvRuleBasedRendererV2.RenderJob(OrvRuleBasedRendererV2.FeatureToRender(f, 0), None)

class ScopedFunction(OrvScopedExpressionFunction):
    def __init__(self):
        super().__init__("sweep_function", 0, "Sweep")

    def func(self, values, context, parent):
        return 1

    def clone(self):
        return ScopedFunction()

class Symbol(OrvSymbolV2):
    def clone(self):
        return Symbol(OrvSymbolV2.Marker, [])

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
# Expression and SQL statement nodes, which their parent nodes own.
for name, new, call in [
        ("NodeUnaryOperator:1", "E.NodeLiteral(1)", "E.NodeUnaryOperator(E.uoMinus, x)"),
        ("NodeBinaryOperator:1", "E.NodeLiteral(1)", "E.NodeBinaryOperator(E.boPlus, x, E.NodeLiteral(2))"),
        ("NodeBinaryOperator:2", "E.NodeLiteral(1)", "E.NodeBinaryOperator(E.boPlus, E.NodeLiteral(2), x)"),
        ("NodeInOperator:0", "E.NodeLiteral(1)", "E.NodeInOperator(x, nodes())"),
        ("NodeInOperator:1", "nodes()", "E.NodeInOperator(E.NodeLiteral(1), x)"),
        ("NodeFunction:1", "nodes()", "E.NodeFunction(E.functionIndex('abs'), x)"),
        ("WhenThen:0", "E.NodeLiteral(True)", "E.WhenThen(x, E.NodeLiteral(1))"),
        ("WhenThen:1", "E.NodeLiteral(1)", "E.WhenThen(E.NodeLiteral(True), x)"),
        ("NodeCondition:0", "[when_then()]", "E.NodeCondition(x)"),
        ("NodeCondition:1", "E.NodeLiteral(0)", "E.NodeCondition([when_then()], x)")]:
    cls = name.split(":")[0]
    case("OrvExpression.%s.%s" % (cls, name), "None", new, call)
case("OrvExpression.NodeList.append:0", "E.NodeList()", "E.NodeLiteral(1)", "b.append(x)")
for attribute in ("mWhenExp", "mThenExp"):
    case("OrvExpression.WhenThen.%s=" % attribute, "when_then()", "E.NodeLiteral(2)", "b.%s = x" % attribute)
for name, new, call in [
        ("NodeUnaryOperator:1", "S.NodeLiteral(1)", "S.NodeUnaryOperator(S.uoMinus, x)"),
        ("NodeBinaryOperator:1", "S.NodeLiteral(1)", "S.NodeBinaryOperator(S.boPlus, x, S.NodeLiteral(2))"),
        ("NodeBinaryOperator:2", "S.NodeLiteral(1)", "S.NodeBinaryOperator(S.boPlus, S.NodeLiteral(2), x)"),
        ("NodeInOperator:0", "S.NodeLiteral(1)", "S.NodeInOperator(x, sql_nodes())"),
        ("NodeInOperator:1", "sql_nodes()", "S.NodeInOperator(S.NodeLiteral(1), x)"),
        ("NodeBetweenOperator:0", "S.NodeLiteral(1)", "S.NodeBetweenOperator(x, S.NodeLiteral(0), S.NodeLiteral(2))"),
        ("NodeBetweenOperator:1", "S.NodeLiteral(0)", "S.NodeBetweenOperator(S.NodeLiteral(1), x, S.NodeLiteral(2))"),
        ("NodeBetweenOperator:2", "S.NodeLiteral(2)", "S.NodeBetweenOperator(S.NodeLiteral(1), S.NodeLiteral(0), x)"),
        ("NodeFunction:1", "sql_nodes()", "S.NodeFunction('abs', x)"),
        ("NodeSelectedColumn:0", "S.NodeLiteral(1)", "S.NodeSelectedColumn(x)"),
        ("NodeCast:0", "S.NodeLiteral(1)", "S.NodeCast(x, 'int')"),
        ("NodeColumnSorted:0", "S.NodeColumnRef('a', False)", "S.NodeColumnSorted(x, True)"),
        ("NodeJoin:0", "S.NodeTableDef('t')", "S.NodeJoin(x, S.NodeLiteral(True), S.jtDefault)"),
        ("NodeJoin:1", "S.NodeLiteral(True)", "S.NodeJoin(S.NodeTableDef('t'), x, S.jtDefault)"),
        ("NodeSelect:0", "[S.NodeTableDef('t')]", "S.NodeSelect(x, [S.NodeSelectedColumn(S.NodeLiteral(1))], False)"),
        ("NodeSelect:1", "[S.NodeSelectedColumn(S.NodeLiteral(1))]", "S.NodeSelect([S.NodeTableDef('t')], x, False)")]:
    cls = name.split(":")[0]
    case("OrvSQLStatement.%s.%s" % (cls, name), "None", new, call)
case("OrvSQLStatement.NodeList.append:0", "S.NodeList()", "S.NodeLiteral(1)", "b.append(x)")
case("OrvSQLStatement.NodeSelect.appendJoin:0", "select()", "join()", "b.appendJoin(x)")
case("OrvSQLStatement.NodeSelect.setJoins:0", "select()", "[join()]", "b.setJoins(x)")
case("OrvSQLStatement.NodeSelect.setOrderBy:0", "select()", "[S.NodeColumnSorted(S.NodeColumnRef('a', False), True)]",
     "b.setOrderBy(x)")
case("OrvSQLStatement.NodeSelect.setWhere:0", "select()", "S.NodeLiteral(True)", "b.setWhere(x)")
case("OrvExpressionContext.appendScope:0", "OrvExpressionContext()", "OrvExpressionContextScope('s')", "b.appendScope(x)")
case("OrvExpressionContext.operator<<:0", "OrvExpressionContext()", "OrvExpressionContextScope('s')", "b << x")
case("OrvExpressionContextScope.addFunction:1", "OrvExpressionContextScope('s')", "ScopedFunction()",
     "b.addFunction('sweep_function', x)")
# Sequences that the code takes item by item.
case("OrvSymbolV2.OrvSymbolV2:1", "None", "[OrvSimpleMarkerSymbolLayerV2()]", "Symbol(OrvSymbolV2.Marker, x)")
for cls, symbol_layer in [("OrvMarkerSymbolV2", "OrvSimpleMarkerSymbolLayerV2()"),
                          ("OrvLineSymbolV2", "OrvSimpleLineSymbolLayerV2()"),
                          ("OrvFillSymbolV2", "OrvSimpleFillSymbolLayerV2()")]:
    case("%s.%s:0" % (cls, cls), "None", "[%s]" % symbol_layer, "%s(x)" % cls)
case("OrvCurvePolygonV2.setInteriorRings:0", "OrvCurvePolygonV2()", "[ring()]", "b.setInteriorRings(x)")
case("OrvLayerTreeGroup.insertChildNodes:1", "OrvLayerTreeGroup('g')", "[OrvLayerTreeGroup('h')]",
     "b.insertChildNodes(0, x)")
case("OrvMapLayerRegistry.addMapLayers:0", "OrvMapLayerRegistry.instance()", "[layer()]", "b.addMapLayers(x)")
case("OrvRuleBasedRendererV2.RenderLevel.jobs=", "OrvRuleBasedRendererV2.RenderLevel(0)", "[render_job()]", "b.jobs = x")
for cls, holder in [("OrvComposerMultiFrame", "OrvComposerHtml(composition(), False)"),
                    ("OrvComposerHtml", "OrvComposerHtml(composition(), False)"),
                    ("OrvComposerTextTableV2", "OrvComposerTextTableV2(composition(), False)"),
                    ("OrvComposerAttributeTableV2", "OrvComposerAttributeTableV2(composition(), False)")]:
    case(cls + ".addFrame:0", holder, "html_frame()", "b.addFrame(x)")
'''

SWEEP = r'''
def native_class(x):
    """The native class of x (a list: of its first item), as the
    declarations name it; None for a class written in Python."""
    item = x[0] if isinstance(x, list) and x else x
    if not type(item).__module__.startswith(("orvo.", "PyQt5.")):
        return None
    return type(item).__qualname__.replace(".", "::")


def sweep(key, a_first):
    """Hands a new object x to a holder a, then the same x (now a's) to a
    holder b; deletes both holders (a first or b first), then x. Answers
    ("handed over" or "refused: <message>", x's native class)."""
    holder, new, call, first = CASES[key]

    def hand(x, holder):
        if holder == "None":  # a constructor or factory makes the holder
            return eval(call, globals(), {"x": x})
        b = eval(holder, globals(), {"x": x})
        exec(call, globals(), {"b": b, "x": x})
        return b

    x = eval(new)
    made = native_class(x)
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
    return outcome, made
'''


def table():
    """The sweep's cases, as the child makes them."""
    namespace = {}
    exec(TABLE, namespace)
    return namespace["CASES"]


def test_every_hand_over_argument_has_a_case():
    # A new argument of either module that hands an object to a holder,
    # however it is declared or coded, needs a case in TABLE.
    declared = {k.split(" ")[0] for k in table()}
    assert set(hand_over_arguments()) - declared == set()


def test_an_object_of_another_holder_is_copied_or_refused(run_cases, monkeypatch):
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    cases = table()
    arguments = hand_over_arguments()
    typedefs = _typedefs()
    cloned, copy_constructed = copyable_classes()
    calls = {"sweep(%r, %r)" % (key, a_first): key for key in sorted(cases) for a_first in (True, False)}
    results = run_cases(list(calls), SETUP + TABLE + SWEEP)
    wrong = {}
    for call, key in calls.items():
        result = results[call]
        try:
            outcome, made = ast.literal_eval(result)
        except (ValueError, SyntaxError):
            wrong[call] = result  # raised, crashed or hung
            continue
        if outcome in ("handed over", "deleted by the first holder"):
            continue
        # A refusal holds only where the object's class cannot be copied:
        # it has no clone(), and no copy constructor that would copy it
        # whole (an object of a subclass, or of a class written in Python,
        # would be cut to the argument's class).
        cls = argument_class(arguments.get(key.split(" ")[0], ""), typedefs)
        copied = cls in cloned or (cls in copy_constructed and made == cls)
        if not outcome.startswith("refused: ") or copied:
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


def catcher_results():
    """{"Class.method": result type} of every virtual declared in core/ and
    server/ whose own %VirtualCatcherCode reads objects from what its Python
    override returns (a pointer, or a container of pointers): that code
    hands them to the native side itself."""
    found = {}
    for path in sorted(list((ROOT / "core").rglob("*.sip")) + list((ROOT / "server").rglob("*.sip"))):
        raw = path.read_text().split("\n")
        text = BLOCK.sub(lambda m: "\n" * m.group(0).count("\n"), path.read_text()).split("\n")
        scopes = []
        for i, line in enumerate(text):
            m = re.match(r"^(\s*)(?:class|struct)\s+(\w+)[^;]*$", line)
            indent = len(line) - len(line.lstrip())
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [(indent, m.group(2))]
                continue
            m = re.match(r"^\s*virtual\s+(?P<result>[^(]*?)\b(?P<name>\w+)\s*\(", line)
            following = next((r.strip() for r in raw[i + 1:] if r.strip()), "")
            if m and "*" in m.group("result") and following.startswith("%VirtualCatcherCode"):
                cls = ".".join(s[1] for s in scopes if s[0] < indent)
                found["%s.%s" % (cls, m.group("name"))] = m.group("result").strip()
    return found


# Per member: the arguments of the class's constructor for a Python
# subclass, the kind of item it returns (as the other holder's child), and
# what makes the core call the override.
DATA = ("data", "b.populate(True)")
CPT = ("cpt", "b.populate(); b.refresh(); b.refresh()")
CATCHERS = {
    "OrvDataItem.createChildren": ("OrvDataItem.Collection, None, 'made', '/made'",) + DATA,
    "OrvDirectoryItem.createChildren": ("None, 'made', '/nowhere/made'",) + DATA,
    "OrvZipItem.createChildren": ("None, 'made', '/nowhere/made.zip'",) + DATA,
    "OrvFavouritesItem.createChildren": ("None, 'made'",) + DATA,
    "OrvCptCityDataItem.createChildren": ("OrvCptCityDataItem.Collection, None, 'made', 'made'",) + CPT,
    "OrvCptCityDirectoryItem.createChildren": ("None, 'cb', 'cb'",) + CPT,
    "OrvCptCitySelectionItem.createChildren": ("None, 'made', 'made'",) + CPT,
    "OrvCptCityAllRampsItem.createChildren": ("None, 'made', []",) + CPT,
}

CATCHER_SWEEP = r'''
def held_child(kind):
    """A holder of kind's items and a child it holds."""
    if kind == "data":
        holder, child = OrvDataCollectionItem(None, "other"), OrvDataCollectionItem(None, "child")
    else:
        holder = OrvCptCityCollectionItem(None, "other", "other")
        child = OrvCptCityColorRampItem(None, "child", "cb/div/BrBG_", "03")
    holder.addChildItem(child)
    return holder, child

def catcher_sweep(key, made_first):
    """A Python override of key that returns a child of another holder, as
    the core asks for it; then both holders go (the override's first, or the
    other's). Answers [children the made item took, whether the other holder
    still has its child as it was]."""
    args, kind, use = CATCHERS[key]
    other, child = held_child(kind)

    class Made(eval(key.split(".")[0])):
        def createChildren(self):
            return [child]

    b = Made(*eval("(%s,)" % args))
    exec(use, globals(), {"b": b})
    outcome = [len(b.children()), [c is child for c in other.children()] == [True] and child.parent() is other]
    holders = [b, other] if made_first else [other, b]
    del b, other
    while holders:
        holders.pop(0)
        gc.collect()
    del child
    gc.collect()
    app.processEvents()
    return outcome
'''


def test_every_catcher_that_hands_results_over_has_a_case():
    # A new virtual whose own catcher takes the objects its override returns needs a case in CATCHERS.
    assert set(catcher_results()) == set(CATCHERS)


def test_an_override_returning_an_object_of_another_holder_is_refused(run_cases, monkeypatch):
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    calls = {"catcher_sweep(%r, %r)" % (key, first): key for key in sorted(CATCHERS) for first in (True, False)}
    results = run_cases(list(calls), SETUP + "CATCHERS = %r\n" % CATCHERS + CATCHER_SWEEP)
    wrong = {call: result for call, result in results.items() if result != "[0, True]"}
    assert wrong == {}, "\n".join("%s: %s" % kv for kv in sorted(wrong.items()))
