"""A rule's own render steps called from Python (start, z-levels, render into
a queue, stop), its XML with a symbol map, and the older names of its active
flag: what they change, what they leave alone, and calls in odd orders."""
import os
import textwrap
import warnings

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvRenderContext, OrvRuleBasedRendererV2, OrvSimpleMarkerSymbolLayerV2

from renderer_helpers import marker, point_layer

Rule = OrvRuleBasedRendererV2.Rule
FeatureToRender = OrvRuleBasedRendererV2.FeatureToRender
RenderJob = OrvRuleBasedRendererV2.RenderJob
RenderLevel = OrvRuleBasedRendererV2.RenderLevel
ROWS = [(20, 20, "a", 1.0), (50, 50, "b", 2.0)]


@pytest.fixture
def layer():
    return point_layer(ROWS)


def features(layer):
    return {f["cls"]: f for f in layer.getFeatures()}


def tree(child_symbol=None):
    root = Rule(None)
    root.appendChild(Rule(child_symbol or marker("#ff0000")))
    return root


def test_check_state_reads_and_writes_the_active_flag_with_a_warning():
    rule = Rule(None)
    with pytest.warns(DeprecationWarning):
        rule.setCheckState(False)
    assert rule.active() is False
    with pytest.warns(DeprecationWarning):
        assert rule.checkState() is False
    rule.setActive(True)
    with pytest.warns(DeprecationWarning):
        assert rule.checkState() is True
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            rule.setCheckState(False)
    assert rule.active() is True


def test_start_render_prepares_the_active_children_and_stop_render_forgets_them(layer):
    symbol = marker("#ff0000")
    second = OrvSimpleMarkerSymbolLayerV2()
    second.setRenderingPass(2)
    symbol.appendSymbolLayer(second)
    root = tree(symbol)
    context = OrvRenderContext()
    assert root.collectZLevels() == []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        # The form with the filter string does not warn; what the rules
        # write into the string stays with the call.
        assert root.startRender(context, layer.fields(), "") is True
    assert sorted(root.collectZLevels()) == [0, 2]
    root.stopRender(context)
    assert root.collectZLevels() == []


def test_start_render_without_the_filter_string_warns(layer):
    root = tree()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            root.startRender(OrvRenderContext(), layer.fields())
    assert root.collectZLevels() == []
    with pytest.warns(DeprecationWarning):
        assert root.startRender(OrvRenderContext(), layer.fields()) is True
    assert root.collectZLevels() == [0]


@pytest.mark.parametrize("rule, cls, expected", [
    (lambda: Rule(marker("red"), filterExp="\"cls\" = 'b'"), "b", Rule.Rendered),
    (lambda: Rule(marker("red"), filterExp="\"cls\" = 'b'"), "a", Rule.Filtered),
    (lambda: Rule(None), "a", Rule.Inactive),
    (tree, "a", Rule.Rendered),
])
def test_render_feature_leaves_the_levels_given_unchanged(layer, rule, cls, expected):
    rule = rule()
    context = OrvRenderContext()
    rule.startRender(context, layer.fields(), "")
    queued = FeatureToRender(features(layer)["a"], 0)
    job = RenderJob(queued, None)
    level = RenderLevel(3)
    level.jobs = [job]
    levels = [level]
    for queue in (levels, []):
        assert rule.renderFeature(FeatureToRender(features(layer)[cls], 0), context, queue) == expected
    assert levels == [level] and level.zIndex == 3 and level.jobs == [job] and job.ftr is queued
    rule.stopRender(context)
    with pytest.raises(TypeError):
        rule.renderFeature(queued, context, None)


def test_save_and_create_leave_the_symbol_map_and_its_symbols_alone():
    root = Rule(None)
    root.appendChild(Rule(marker("#ff0000"), 0, 5000, '"v" > 1', "big"))
    doc = QDomDocument()
    given = {}
    element = root.save(doc, given)
    assert given == {}
    [child] = [element.childNodes().at(i).toElement() for i in range(element.childNodes().count())]
    assert (child.attribute("symbol"), child.attribute("filter")) == ("0", '"v" > 1')
    symbols = {"0": marker("#00ff00")}
    kept = dict(symbols)
    read = Rule.create(element, symbols)
    assert symbols == kept
    [rule] = read.children()
    assert (rule.label(), rule.scaleMaxDenom(), rule.filterExpression()) == ("big", 5000, '"v" > 1')
    # The rule has a symbol of its own: changing one leaves the other.
    assert rule.symbol() is not symbols["0"] and rule.symbol().color().name() == "#00ff00"
    rule.symbol().setColor(rule.symbol().color().darker())
    assert symbols["0"].color().name() == "#00ff00"
    with pytest.raises(TypeError):
        Rule.create(element, None)
    with pytest.raises(TypeError):
        root.save(doc, None)


def test_init_filter_takes_no_keyword_arguments():
    rule = Rule(None, filterExp='"v" > 1')
    rule.initFilter()
    assert rule.filter().expression() == '"v" > 1'
    with pytest.raises(TypeError):
        rule.initFilter(x=1)


# Each case runs its calls 100 times in a child interpreter whose freed
# memory is overwritten: none may crash it or read a freed object.
ODD_ORDERS = [
    ("stop and render without start",
     "rule = Rule(marker('red')); rule.appendChild(Rule(marker('red'), filterExp='ELSE')); c, p = context()\n"
     "rule.stopRender(c); rule.renderFeature(FTR(feats[0], 0), c, []); rule.stopRender(c); p.end()"),
    ("start twice, stop twice",
     "rule = Rule(marker('red'), filterExp='\"v\" > 1'); c, p = context()\n"
     "rule.startRender(c, layer.fields(), ''); rule.startRender(c, layer.fields(), '')\n"
     "rule.renderFeature(FTR(feats[1], 0), c, [RenderLevel(0)]); rule.stopRender(c); rule.stopRender(c); p.end()"),
    ("rules of a renderer being drawn",
     "root = Rule(None); child = Rule(marker('red'), filterExp='\"v\" > 1'); root.appendChild(child)\n"
     "r = OrvRuleBasedRendererV2(root); c, p = context(); r.startRender(c, layer.fields())\n"
     "[r.renderFeature(f, c) for f in feats]; child.stopRender(c); root.stopRender(c)\n"
     "[r.renderFeature(f, c) for f in feats]; root.startRender(c, layer.fields(), '')\n"
     "root.renderFeature(FTR(feats[1], 0), c, [RenderLevel(0)]); r.stopRender(c); r.stopRender(c); p.end()"),
    ("started with a context that is gone",
     "root = Rule(None); child = Rule(marker('red')); root.appendChild(child); r = OrvRuleBasedRendererV2(root)\n"
     "c, p = context(); r.startRender(c, layer.fields()); c2, p2 = context()\n"
     "child.startRender(c2, layer.fields(), ''); p2.end(); del c2, p2; gc.collect()\n"
     "[r.renderFeature(f, c) for f in feats]; r.stopRender(c); p.end()"),
    ("rule read from XML outliving the symbol map",
     "doc = QDomDocument(); el = Rule(marker('red')).save(doc, {}); symbols = {'0': marker('red')}\n"
     "rule = Rule.create(el, symbols); del symbols; gc.collect(); rule.symbol().color(); del rule; gc.collect()"),
]

CHILD = """
import gc, json, sys, warnings
sys.path.insert(0, %r)
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
app = QApplication([])
from orvo._core import *
from renderer_helpers import marker, point_layer
warnings.simplefilter("ignore")
Rule = OrvRuleBasedRendererV2.Rule
FTR = OrvRuleBasedRendererV2.FeatureToRender
RenderLevel = OrvRuleBasedRendererV2.RenderLevel
layer = point_layer(%r)
feats = list(layer.getFeatures())
image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
def context():
    ms = OrvMapSettings(); ms.setOutputSize(QSize(100, 100)); ms.setExtent(OrvRectangle(0, 0, 100, 100))
    c = OrvRenderContext.fromMapSettings(ms)
    p = QPainter(image)
    c.setPainter(p)
    return c, p
def case():
%s
for _ in range(100):
    case()
    gc.collect()
print(json.dumps("done"))
"""


@pytest.mark.parametrize("code", [c[1] for c in ODD_ORDERS], ids=[c[0] for c in ODD_ORDERS])
def test_calls_in_odd_orders_do_not_crash(run_py, code):
    here = os.path.dirname(os.path.abspath(__file__))
    proc = run_py(CHILD % (here, ROWS, textwrap.indent(code, "    ")), env={"MALLOC_PERTURB_": "165"}, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    assert proc.stdout.strip().splitlines()[-1] == '"done"'
