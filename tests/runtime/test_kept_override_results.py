"""What a Python override hands the core by pointer without giving it away
(a symbol for a feature, a sub-symbol, a data-defined property...) lives as
long as the core uses it, also when the override keeps it nowhere, as plug-in
writers' first overrides do. The family is every virtual function of the
binding declarations of both modules whose result is a pointer or reference
to an object, or a container of such pointers, and that does not hand the
object over (/Factory/, /TransferBack/). Each member has a case: a core call
that reaches the override on a Python object and uses the object it
returned, run in a child interpreter with freed memory overwritten
(MALLOC_PERTURB_); or why no case can reach it. Every virtual handler of the
built modules that parses such a result keeps it."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

BLOCK = re.compile(r"^\s*%(?:\w*Code|Docstring|VirtualErrorHandler)\b.*?^\s*%End", re.M | re.S)
VIRTUAL = re.compile(r"^\s*virtual\s+(?P<result>[^(]*?)\b(?P<name>\w+)\s*\((?P<args>.*)\)\s*(?:const)?\s*(?:=\s*0)?\s*"
                     r"(?P<annos>/[^/]*/)?\s*;")
HANDED_OVER = ("Factory", "TransferBack", "Transfer")


def sip_files():
    return sorted(list((ROOT / "core").rglob("*.sip")) + list((ROOT / "server").rglob("*.sip")))


def typedefs():
    found = {}
    for path in sip_files():
        for m in re.finditer(r"^typedef\s+(.+?)\s+(\w+)\s*;", path.read_text(), re.M):
            found[m.group(2)] = m.group(1)
    return found


def lends_pointers(result, names):
    """Whether a result type passes pointers to objects: a pointer or a
    non-const reference to a class, or a container of pointers."""
    result = result.strip()
    while result in names:
        result = names[result].strip()
    plain = re.sub(r"^const\s+", "", result)
    if re.fullmatch(r"(?:\w+::)*[A-Z]\w*\s*\*", plain) and not plain.startswith(("char", "void")):
        return True
    if re.fullmatch(r"(?:\w+::)*[A-Z]\w*\s*&", result):
        return True
    return re.match(r"Q\w+<", plain) is not None and re.search(r"[A-Z]\w*\s*\*\s*>", plain) is not None


def family():
    """{"Class.pythonName": (result type, what keeps it)} of every virtual
    function declared in core/ and server/ whose result lends objects; what
    keeps it: "handler" (the generated virtual handler), "catcher" (the
    declaration's own %VirtualCatcherCode) or "annotation" (/KeepReference/)."""
    names = typedefs()
    found, catchers = {}, set()
    for path in sip_files():
        raw = path.read_text().split("\n")
        # The lines of code blocks are blanked; a catcher marks the declaration before it.
        text = BLOCK.sub(lambda m: "\n" * m.group(0).count("\n"), path.read_text()).split("\n")
        scopes = []
        for i, line in enumerate(text):
            m = re.match(r"^(\s*)(?:class|struct)\s+(\w+)[^;]*$", line)
            indent = len(line) - len(line.lstrip())
            if m:
                scopes = [s for s in scopes if s[0] < indent] + [(indent, m.group(2))]
                continue
            m = VIRTUAL.match(line)
            if not m or not lends_pointers(m.group("result"), names):
                continue
            annos = m.group("annos") or ""
            if any(re.search(r"\b%s\b(?!=)" % a, annos) for a in HANDED_OVER):
                continue
            py = re.search(r"PyName=(\w+)", annos)
            cls = ".".join(s[1] for s in scopes if s[0] < indent)
            following = next((r.strip() for r in raw[i + 1:] if r.strip()), "")
            keeper = ("catcher" if following.startswith("%VirtualCatcherCode") else
                      "annotation" if "KeepReference" in annos else "handler")
            found["%s.%s" % (cls, py.group(1) if py else m.group("name"))] = (m.group("result").strip(), keeper)
            if keeper == "catcher":
                catchers.add((m.group("name"), m.group("result").strip()))
    # A catcher serves the redeclarations of its virtual in the subclasses too.
    for key, (result, keeper) in found.items():
        if keeper == "handler" and (key.split(".")[-1], result) in catchers:
            found[key] = (result, "catcher")
    return found


SETUP = r'''
import gc, weakref
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
app = QApplication.instance() or QApplication([])

MADE = []

def fresh(obj):
    """What an override hands out and keeps nowhere: only a weak reference
    tells whether it still lives."""
    MADE.append(weakref.ref(obj))
    return obj

def marker():
    return OrvMarkerSymbolV2.createSimple({"color": "255,0,0"})

def feature():
    f = OrvFeature()
    f.setGeometry(OrvGeometry.fromWkt("Point (1 1)"))
    return f

def context():
    image = QImage(QSize(20, 20), QImage.Format_ARGB32_Premultiplied)
    painter = QPainter(image)
    c = OrvRenderContext()
    c.setPainter(painter)
    KEEP.extend([image, painter])
    return c

KEEP = []

def subclass(cls, name, result):
    """A Python subclass of cls whose override name returns a new object
    made by result() on every call."""
    namespace = {name: lambda self, *args: fresh(result())}
    if issubclass(cls, OrvFeatureRendererV2):
        namespace.update(clone=lambda self: None, usedAttributes=lambda self: [],
                         startRender=lambda self, *a: None, stopRender=lambda self, *a: None)
    return type("Py" + cls.__name__, (cls,), namespace)

RENDERER_ARGS = {
    "OrvSingleSymbolRendererV2": lambda: (marker(),),
    "OrvCategorizedSymbolRendererV2": lambda: ("a", []),
    "OrvGraduatedSymbolRendererV2": lambda: ("a", []),
    "OrvRuleBasedRendererV2": lambda: (marker(),),
    "OrvFeatureRendererV2": lambda: ("python",),
}

def renderer(cls, name, result):
    r = subclass(cls, name, result)(*RENDERER_ARGS.get(cls.__name__, lambda: ())())
    KEEP.append(r)
    return r

def check(returned):
    """What the core handed back is the object the override made, and it lives."""
    gc.collect()
    last = MADE[-1]() if MADE else None
    if isinstance(returned, list):
        returned = returned[-1] if returned else None
    return last is not None and (returned is None or returned is last)

def saved(symbol):
    """The XML the core writes for the symbol (its sub-symbols named @saved@<layer>)."""
    doc = QDomDocument()
    doc.appendChild(OrvSymbolLayerV2Utils.saveSymbol("saved", symbol, doc))
    return doc.toString()

def symbol_with(*layers):
    """A symbol of the layers, kept to the end."""
    if isinstance(layers[0], OrvLineSymbolLayerV2):
        symbol = OrvLineSymbolV2(list(layers))
    elif isinstance(layers[0], OrvFillSymbolLayerV2):
        symbol = OrvFillSymbolV2(list(layers))
    else:
        symbol = OrvMarkerSymbolV2(list(layers))
    KEEP.append(symbol)
    return symbol
'''

RENDERERS = ("OrvFeatureRendererV2", "OrvSingleSymbolRendererV2", "OrvCategorizedSymbolRendererV2",
             "OrvGraduatedSymbolRendererV2", "OrvRuleBasedRendererV2", "OrvPointDisplacementRenderer",
             "OrvInvertedPolygonRenderer", "OrvHeatmapRenderer", "OrvNullSymbolRenderer", "Orv25DRenderer")
# The symbol layers whose sub-symbol the core saves with the symbol: the class
# a Python subclass derives from for each.
SUB_SYMBOL_LAYERS = {"OrvSymbolLayerV2": "OrvMarkerLineSymbolLayerV2", "OrvArrowSymbolLayer": None,
                     "OrvCentroidFillSymbolLayerV2": None, "OrvFilledMarkerSymbolLayer": None,
                     "OrvImageFillSymbolLayer": "OrvLinePatternFillSymbolLayer",
                     "OrvLinePatternFillSymbolLayer": None, "OrvMarkerLineSymbolLayerV2": None,
                     "OrvPointPatternFillSymbolLayer": None, "OrvRasterFillSymbolLayer": None,
                     "OrvVectorFieldSymbolLayer": None}


def cases():
    """{"Class.pythonName": a core call (an expression of the child, whose
    value check() judges) or why no call is made}."""
    members = family()
    c = {}
    for cls in RENDERERS:
        # The base class's own lists and lookups ask the virtual for their symbols.
        for name, call in (
                ("symbolForFeature2", "OrvFeatureRendererV2.symbolsForFeature2(%s, feature(), context())"),
                ("originalSymbolForFeature2", "OrvFeatureRendererV2.originalSymbolsForFeature2(%s, feature(), context())"),
                ("symbols2", "OrvFeatureRendererV2.symbols(%s)"),
                ("symbolsForFeature2", "OrvFeatureRendererV2.symbolsForFeature(%s, feature())"),
                ("originalSymbolsForFeature2", "OrvFeatureRendererV2.originalSymbolsForFeature(%s, feature())")):
            # A class that names the context forms without the 2 (the rule-based renderer's own).
            for key in ("%s.%s" % (cls, name), "%s.%s" % (cls, name[:-1])):
                if key in members and key not in c and (key.endswith("2") or key + "2" not in members):
                    result = "[marker()]" if "ymbols" in name else "marker()"
                    c[key] = "check(%s)" % (call % "renderer(%s, %r, lambda: %s)" % (cls, key.split(".")[1], result))
        for name in ("symbolForFeature", "originalSymbolForFeature", "symbols", "symbolsForFeature", "originalSymbolsForFeature"):
            key = "%s.%s" % (cls, name)
            if key in members and key not in c:
                c[key] = "not reached: the core library calls only the form with a render context"
        if cls + ".embeddedRenderer" in members:
            c[cls + ".embeddedRenderer"] = "not reached: the core library never asks a renderer for its embedded renderer"
    for cls, concrete in SUB_SYMBOL_LAYERS.items():
        c[cls + ".subSymbol"] = ("check(None) if '@saved@0' in saved(symbol_with(subclass(%s, 'subSymbol', marker)())) "
                                 "else False" % (concrete or cls))
    c["OrvGeometryGeneratorSymbolLayerV2.subSymbol"] = "not reached: Python cannot derive from the class"
    c["OrvSymbolLayerV2.getDataDefinedProperty"] = (
        "check(None) if symbol_with(*[subclass(OrvSimpleMarkerSymbolLayerV2, 'getDataDefinedProperty', "
        "lambda: OrvDataDefined(True, True, '2 + 3'))() for i in range(2)]).dataDefinedSize()"
        ".expressionString() == '2 + 3' else False")
    for cls in ("OrvSymbolLayerV2", "OrvLineSymbolLayerV2", "OrvFillSymbolLayerV2"):
        for name in ("expression", "dataDefinedProperty"):
            if "%s.%s" % (cls, name) in members:
                c["%s.%s" % (cls, name)] = "not reached: a deprecated getter the core library no longer calls"
    c["OrvComposerMapItem.composerMap"] = "not reached: the map items' own code reads their map, not the virtual"
    c["OrvRasterInterface.input"] = "not reached: the pipe and srcInput() read the input they were given"
    c["OrvRasterInterface.srcInput"] = "not reached: the core library asks the pipe's own elements"
    c["OrvMapLayerRenderer.feedback"] = "not reached: a render job asks only the layer renderers it made"
    c["OrvVectorDataProvider.transaction"] = "not reached: a provider's transaction is the core's own"
    for cls in ("OrvLabelingEngineInterface", "OrvPalLabeling"):
        c[cls + ".layer"] = "not reached: a deprecated getter the core library no longer calls"
    c["OrvAttributeEditorContainer.findElements"] = "not reached: the core library walks the containers' children itself"
    for cls in ("OrvDataItem", "OrvCptCityDataItem"):
        c[cls + ".actions"] = "not reached: the actions are the browser's, which this library does not show"
    for name in ("accessControls", "filters"):
        c["OrvServerInterface." + name] = "not reached: the server asks its own interface, which Python cannot make"
    for cls in ("OrvWMSConfigParser", "OrvWMSProjectParser"):
        c[cls + ".mapLayerFromStyle"] = "not reached: the server makes its parsers itself"
    for key, (_, keeper) in members.items():
        if keeper == "catcher":
            c[key] = "its own catcher hands the objects to the native side"
        elif keeper == "annotation":
            c[key] = "kept by /KeepReference/"
    return c


def test_every_member_has_a_case():
    # A new virtual that lends objects needs a case in cases().
    assert set(family()) - set(cases()) == set()
    assert set(cases()) - set(family()) == set(), "a case for no declared virtual"


def test_an_override_result_kept_nowhere_lives_while_the_core_uses_it(run_cases, monkeypatch):
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    calls = {call: key for key, call in cases().items() if call.startswith("check")}
    results = run_cases(list(calls), SETUP)
    wrong = {calls[call]: result for call, result in results.items() if result != "True"}
    assert wrong == {}, "\n".join("%s: %s" % kv for kv in sorted(wrong.items()))


def generated(build_dir):
    """The generated binding sources of both modules."""
    for module in ("_core", "_server"):
        folder = pathlib.Path(build_dir) / "sip" / module / "build" / module
        for path in sorted(folder.glob("sip%s*.cpp" % module)):
            yield path.read_text()


PARSE = re.compile(r'sipParseResultEx\(sipGILState, sipErrorHandler, sipPySelf, sipMethod, (\w+|orvoKeptResult\(sipPySelf, '
                   r'sipMethod, sipResObj\)), "([^"]*)"([^;]*)\);')


def test_every_handler_that_lends_objects_keeps_them(build_dir):
    lending, kept = 0, 0
    for text in generated(build_dir):
        for obj, fmt, types in PARSE.findall(text):
            if re.search(r"H[01]", fmt) or ("H5" in fmt and re.search(r"\bsipType_\w*?_01[01]1\w+", types)):
                lending += 1
                kept += obj.startswith("orvoKeptResult")
    assert lending > 20 and kept == lending
