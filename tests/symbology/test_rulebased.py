"""Rule-based and null symbol renderers: features drawn by the rules whose
filters and scale ranges take them, else rules, nested rules, filters that
fail on some features, refinement from categories and ranges, the rule
tree's ownership and XML."""
import gc

import pytest
from lxml import etree
from PyQt5.QtCore import QSize
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvExpression, OrvFeature, OrvFeatureRendererV2,
                        OrvGraduatedSymbolRendererV2, OrvMapHitTest, OrvMapLayerRegistry, OrvMapSettings,
                        OrvNullSymbolRenderer, OrvPointDisplacementRenderer, OrvRectangle, OrvRenderContext,
                        OrvRendererCategoryV2, OrvRendererRangeV2, OrvRuleBasedRendererV2, Orvo)

from renderer_helpers import colour_at, marker, point_layer, render

Rule = OrvRuleBasedRendererV2.Rule
ROWS = [(20, 20, "a", 1.0), (50, 50, "b", 2.0), (80, 20, "c", 3.0), (80, 80, None, 4.0)]


def pixels(img):
    return [colour_at(img, x, 100 - y) for x, y, *_ in ROWS]


def test_filters_else_and_nested_rules():
    root = Rule(None)
    small = Rule(None, filterExp='"v" <= 2', label="small")
    small.appendChild(Rule(marker("#ff0000"), filterExp="\"cls\" = 'a'"))
    small.appendChild(Rule(marker("#00ff00"), filterExp="ELSE"))
    root.appendChild(small)
    root.appendChild(Rule(marker("#0000ff"), elseRule=True))
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    del root, small
    gc.collect()
    img, errors = render([layer])
    assert errors == []
    assert pixels(img) == ["#ff0000", "#00ff00", "#0000ff", "#0000ff"]


def test_feature_drawn_by_every_rule_that_takes_it_in_order():
    root = Rule(None)
    root.appendChild(Rule(marker("#ff0000", size="6")))
    root.appendChild(Rule(marker("#0000ff", size="2"), filterExp='"v" > 2'))
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    img, _ = render([layer])
    # The small blue square on top of the big red one for v > 2; just red elsewhere.
    assert pixels(img) == ["#ff0000", "#ff0000", "#0000ff", "#0000ff"]
    assert colour_at(img, 80 + 8, 100 - 20) == "#ff0000"


def test_scale_ranges():
    root = Rule(None)
    root.appendChild(Rule(marker("#ff0000"), scaleMinDenom=1, scaleMaxDenom=100))
    root.appendChild(Rule(marker("#0000ff"), scaleMinDenom=1000000))
    layer = point_layer(ROWS, crs="EPSG:3857")
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    # 100 metres on 100 pixels at 96 dpi is about 1:3780.
    img, _ = render([layer])
    assert pixels(img) == ["#ffffff"] * 4
    img, _ = render([layer], extent=(0, 0, 100000, 100000))
    assert colour_at(img, 0, 99) != "#ff0000"
    r = Rule(None, 1000, 5000)
    assert r.isScaleOK(2000) and not r.isScaleOK(500) and not r.isScaleOK(6000) and r.isScaleOK(0)
    assert r.dependsOnScale() and not Rule(None).dependsOnScale()
    r.setScaleMinDenom(10000)
    r.setScaleMaxDenom(500)
    assert (r.scaleMinDenom(), r.scaleMaxDenom()) == (10000, 500)


def test_invalid_filter_takes_nothing_and_loses_no_other_feature():
    root = Rule(None)
    root.appendChild(Rule(marker("#ff0000"), filterExp='"v" >>> 2'))
    root.appendChild(Rule(marker("#0000ff"), filterExp='"v" > 2'))
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    img, errors = render([layer])
    assert errors == []
    assert pixels(img) == ["#ffffff", "#ffffff", "#0000ff", "#0000ff"]


# Filters that parse but fail whenever they are evaluated: an unknown
# function, a column the layer does not have.
@pytest.mark.parametrize("broken", ["nosuchfunc(\"cls\")", '"nosuchcolumn" = 1'])
@pytest.mark.parametrize("broken_first", [True, False])
def test_filter_failing_when_evaluated_takes_nothing_and_loses_no_other_feature(broken, broken_first):
    rules = [Rule(marker("#ff0000"), filterExp=broken), Rule(marker("#0000ff"), filterExp="\"cls\" = 'b'")]
    root = Rule(None)
    for rule in rules if broken_first else rules[::-1]:
        root.appendChild(rule)
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    img, _ = render([layer])
    assert pixels(img) == ["#ffffff", "#0000ff", "#ffffff", "#ffffff"]


# Filters that fail on some features only: to_int() of "a" or "b" fails,
# of "1" gives 1. A failing filter takes none of the features it fails on,
# wherever its rule stands, and an else rule takes them.
INT_ROWS = [(20, 20, "a", 1.0), (50, 50, "b", 2.0), (80, 20, "1", 3.0), (80, 80, None, 4.0)]
FAILS = 'to_int("cls") = 1'
IS_B = "\"cls\" = 'b'"


def flat(*rules):
    root = Rule(None)
    for rule in rules:
        root.appendChild(rule)
    return root


def nested(*rules):
    parent = Rule(None, filterExp='"v" > 0')
    for rule in rules:
        parent.appendChild(rule)
    return flat(parent)


@pytest.mark.parametrize("tree, rules, expected", [
    (flat, [(FAILS, "#ff0000"), (IS_B, "#0000ff")], ["#ffffff", "#0000ff", "#ff0000", "#ffffff"]),
    (nested, [(FAILS, "#ff0000"), (IS_B, "#0000ff")], ["#ffffff", "#0000ff", "#ff0000", "#ffffff"]),
    (flat, [(FAILS, "#ff0000"), (IS_B, "#0000ff"), ("ELSE", "#00ff00")], ["#00ff00", "#0000ff", "#ff0000", "#00ff00"]),
    (nested, [(FAILS, "#ff0000"), ("ELSE", "#00ff00")], ["#00ff00", "#00ff00", "#ff0000", "#00ff00"]),
    # A filter of text takes the features whose text is not empty, in the map as for the rule.
    (flat, [('"cls"', "#ff0000")], ["#ff0000", "#ff0000", "#ff0000", "#ffffff"]),
    # A comment at the end of a filter ends with the filter.
    (flat, [(IS_B + " -- the b", "#0000ff"), ('"v" > 3', "#ff0000")], ["#ffffff", "#0000ff", "#ffffff", "#ff0000"]),
])
@pytest.mark.parametrize("reverse", [False, True])
def test_filter_failing_on_some_features_takes_none_of_them(tree, rules, expected, reverse):
    made = [Rule(marker(colour), filterExp=text) for text, colour in (rules[::-1] if reverse else rules)]
    renderer = OrvRuleBasedRendererV2(tree(*made))
    layer = point_layer(INT_ROWS)
    layer.setRendererV2(renderer.clone())
    img, errors = render([layer])
    assert errors == []
    assert [colour_at(img, x, 100 - y) for x, y, *_ in INT_ROWS] == expected
    # The renderer answers the same for each feature.
    context = OrvRenderContext()
    renderer.startRender(context, layer.fields())
    found = []
    for f in layer.getFeatures():
        symbols = renderer.symbolsForFeature(f, context)
        found.append(symbols[0].color().name() if symbols else "#ffffff")
        assert len(renderer.legendKeysForFeature(f, context)) == len(symbols)
    renderer.stopRender(context)
    assert found == expected


class NotA(OrvExpression.Function):
    """Raises on "a"; whether the text is "1" otherwise."""

    def __init__(self):
        super().__init__("py_not_a", 1, "Custom", "Raises on a.")

    def funcV2(self, values, context, parent):
        if values[0] == "a":
            raise ValueError("not a")
        return values[0] == "1"


@pytest.mark.parametrize("reverse", [False, True])
def test_python_function_raising_on_a_feature_keeps_only_its_rule_from_it(reverse):
    assert OrvExpression.registerFunction(NotA())
    try:
        rules = [Rule(marker("#ff0000"), filterExp='py_not_a("cls")'),
                 Rule(marker("#0000ff"), filterExp="\"cls\" IN ('a', 'b')")]
        layer = point_layer(INT_ROWS)
        layer.setRendererV2(OrvRuleBasedRendererV2(flat(*(rules[::-1] if reverse else rules))))
        img, _ = render([layer])
    finally:
        OrvExpression.unregisterFunction("py_not_a")
    assert [colour_at(img, x, 100 - y) for x, y, *_ in INT_ROWS] == ["#0000ff", "#0000ff", "#ff0000", "#ffffff"]


def test_hit_test_finds_the_rules_after_a_filter_failing_on_some_features():
    layer = point_layer(INT_ROWS)
    layer.setRendererV2(OrvRuleBasedRendererV2(flat(Rule(marker("#ff0000"), filterExp=FAILS, label="one"),
                                                    Rule(marker("#0000ff"), filterExp=IS_B, label="b"),
                                                    Rule(marker("#00ff00"), filterExp='"cls" = \'c\'', label="c"))))
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))
    ms.setLayers([layer.id()])
    for filters in ({}, {layer.id(): '"v" < 3 -- up to b'}):
        test = OrvMapHitTest(ms, filters) if filters else OrvMapHitTest(ms)
        test.run()
        found = {item.label() for item in layer.rendererV2().legendSymbolItemsV2()
                 if test.legendKeyVisible(item.ruleKey(), layer)}
        assert found == ({"b"} if filters else {"one", "b"})


def test_point_displacement_draws_through_rules_with_a_filter_failing_on_some_features():
    displacement = OrvPointDisplacementRenderer()
    displacement.setEmbeddedRenderer(OrvRuleBasedRendererV2(flat(Rule(marker("#ff0000"), filterExp=FAILS),
                                                                 Rule(marker("#0000ff"), filterExp=IS_B))))
    layer = point_layer(INT_ROWS)
    layer.setRendererV2(displacement)
    img, _ = render([layer])
    assert [colour_at(img, x, 100 - y) for x, y, *_ in INT_ROWS] == ["#ffffff", "#0000ff", "#ff0000", "#ffffff"]


class OnlyA(OrvRuleBasedRendererV2):
    """Asks for the features of "a" only, whatever its rules take."""

    def filter(self, fields=None):
        return "\"cls\" = 'a'"

    def clone(self):
        return OnlyA(self.rootRule().clone())


def test_filter_of_a_python_subclass_decides_what_is_read():
    layer = point_layer(INT_ROWS)
    layer.setRendererV2(OnlyA(flat(Rule(marker("#ff0000")))))
    img, _ = render([layer])
    assert [colour_at(img, x, 100 - y) for x, y, *_ in INT_ROWS] == ["#ff0000", "#ffffff", "#ffffff", "#ffffff"]


def test_rule_tree_ownership_and_walks():
    root = Rule(None)
    a, b = Rule(None, label="A"), Rule(None, label="B")
    a1, a2, a2a = Rule(None, label="A1"), Rule(None, label="A2"), Rule(None, label="A2a")
    root.appendChild(a)
    root.appendChild(b)
    a.appendChild(a1)
    a.appendChild(a2)
    a2.appendChild(a2a)
    del a1, a2, a2a
    gc.collect()
    assert [r.label() for r in root.descendants()] == ["A", "A1", "A2", "A2a", "B"]
    assert [r.label() for r in root.children()] == ["A", "B"]
    assert b.descendants() == [] and root.parent() is None and a.parent().label() == ""
    taken = root.takeChild(b)
    assert taken.label() == "B" and taken.parent() is None
    assert [r.label() for r in root.children()] == ["A"]
    other = Rule(None)
    other.appendChild(a)  # has a parent: a copy goes to other
    assert [r.label() for r in other.children()] == ["A"] and other.children()[0] is not a
    assert [r.label() for r in other.descendants()] == ["A", "A1", "A2", "A2a"]
    assert a.parent() is root
    assert root.takeChildAt(5) is None
    root.removeChildAt(7)
    assert root.findRuleByKey(a.ruleKey()) is a
    r = OrvRuleBasedRendererV2(None)
    assert r.rootRule() is not None and r.rootRule().children() == []
    assert r.capabilities() == 28


def test_refinement_and_conversion():
    cats = OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2("a", marker("#ff0000"), "A"),
                                                  OrvRendererCategoryV2("b", marker("#00ff00"), "B")])
    r = OrvRuleBasedRendererV2.convertFromRenderer(cats)
    assert [c.filterExpression() for c in r.rootRule().children()] == ["\"cls\" = 'a'", "\"cls\" = 'b'"]
    layer = point_layer(ROWS)
    layer.setRendererV2(r)
    img, _ = render([layer])
    assert pixels(img) == ["#ff0000", "#00ff00", "#ffffff", "#ffffff"]
    grad = OrvGraduatedSymbolRendererV2("v", [OrvRendererRangeV2(0, 2, marker("#ff0000"), "low"),
                                              OrvRendererRangeV2(2, 4, marker("#0000ff"), "high")])
    r2 = OrvRuleBasedRendererV2.convertFromRenderer(grad)
    layer.setRendererV2(r2)
    img, _ = render([layer])
    assert pixels(img) == ["#ff0000", "#ff0000", "#0000ff", "#0000ff"]
    root = Rule(marker("red"))
    OrvRuleBasedRendererV2.refineRuleScales(root, [1000, 100])
    assert [(c.scaleMinDenom(), c.scaleMaxDenom()) for c in root.children()] == [(0, 100), (100, 1000), (1000, 0)]


def test_xml_round_trip_and_legend():
    root = Rule(None)
    root.appendChild(Rule(marker("#ff0000"), 0, 5000, '"v" > 1', "big"))
    root.appendChild(Rule(marker("#0000ff"), elseRule=True, label="rest"))
    r = OrvRuleBasedRendererV2(root)
    doc = QDomDocument()
    doc.appendChild(r.save(doc))
    text = doc.toString()
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    assert isinstance(loaded, OrvRuleBasedRendererV2)
    assert [(c.label(), c.filterExpression(), c.scaleMaxDenom(), c.isElse()) for c in loaded.rootRule().children()] == \
        [("big", '"v" > 1', 5000, False), ("rest", "", 0, True)]
    doc2 = QDomDocument()
    doc2.appendChild(loaded.save(doc2))
    assert doc2.toString() == text
    items = r.legendSymbolItemsV2()
    assert [i.label() for i in items] == ["big", "rest"]
    key = items[0].ruleKey()
    r.checkLegendSymbolItem(key, False)
    assert not r.legendSymbolItemChecked(key)


@pytest.mark.parametrize("parent, child, expected", [
    ('"v" < 2 OR "v" > 3', '"v" > 3.5', [False, False, False, True]),
    ('"v" > 1 -- more than one', "\"cls\" IN ('a', 'b')", [False, True, False, False]),
])
def test_sld_rule_takes_what_its_rule_and_parents_take(parent, child, expected):
    outer = Rule(None, filterExp=parent)
    outer.appendChild(Rule(marker("#ff0000"), filterExp=child))
    doc = QDomDocument()
    element = doc.createElement("x")
    doc.appendChild(element)
    OrvRuleBasedRendererV2(flat(outer)).toSld(doc, element)
    back = OrvRuleBasedRendererV2.createFromSld(element, Orvo.Point)
    [rule] = back.rootRule().children()
    assert [rule.isFilterOK(f) for f in point_layer(ROWS).getFeatures()] == expected


SE = "{http://www.opengis.net/se}"
OGC = "{http://www.opengis.net/ogc}"


def top_else(else_rule):
    return flat(Rule(marker("#ff0000"), filterExp="\"cls\" = 'a'"), else_rule(marker("#00ff00")))


def nested_else(else_rule):
    parent = Rule(None, filterExp='"v" > 1')
    parent.appendChild(Rule(marker("#0000ff"), filterExp="\"cls\" = 'b'"))
    parent.appendChild(else_rule(marker("#00ff00")))
    return flat(Rule(marker("#ff0000"), filterExp="\"cls\" = 'a'"), parent)


ELSE_RULES = [lambda s: Rule(s, filterExp="ELSE"), lambda s: Rule(s, elseRule=True)]


# An else rule takes what its siblings leave: at the top of the tree it is
# written as the else filter, below a parent's filter as the filter it
# stands for. Without either a reader draws every feature with it.
@pytest.mark.parametrize("tree, filters", [(top_else, ["Filter", "ElseFilter"]),
                                           (nested_else, ["Filter", "Filter", "Filter"])])
@pytest.mark.parametrize("else_rule", ELSE_RULES, ids=["ELSE", "flag"])
def test_sld_else_rule_draws_what_the_other_rules_leave(tree, filters, else_rule):
    renderer = OrvRuleBasedRendererV2(tree(else_rule))
    doc = QDomDocument()
    sld = doc.createElement("StyledLayerDescriptor")
    for name, uri in [("xmlns", "http://www.opengis.net/sld"), ("xmlns:se", SE[1:-1]), ("xmlns:ogc", OGC[1:-1])]:
        sld.setAttribute(name, uri)
    sld.setAttribute("version", "1.1.0")
    doc.appendChild(sld)
    named = doc.createElement("NamedLayer")
    sld.appendChild(named)
    named.appendChild(renderer.writeSld(doc, "points"))
    # An independent reader sees each rule's filter or else filter in its place.
    rules = etree.fromstring(doc.toString().encode()).iter(SE + "Rule")
    found = [[c.tag for c in r if c.tag in (OGC + "Filter", SE + "ElseFilter")] for r in rules]
    assert found == [[(SE if f == "ElseFilter" else OGC) + f] for f in filters]
    back = OrvRuleBasedRendererV2.createFromSld(doc.documentElement().firstChildElement("NamedLayer")
                                                .firstChildElement("UserStyle").firstChildElement("se:FeatureTypeStyle"),
                                                Orvo.Point)
    assert [r.isElse() for r in back.rootRule().children()] == [f == "ElseFilter" for f in filters]
    # Below a parent the filter is NOT of the siblings' filters, which SLD
    # readers take as true where a sibling compares a null; this reader
    # keeps the null, so the features without nulls are compared.
    rows = [row for row in ROWS if None not in row]
    layer = point_layer(rows)
    layer.setRendererV2(renderer)
    expected, _ = render([layer])
    layer.setRendererV2(back)
    img, _ = render([layer])
    assert [colour_at(img, x, 100 - y) for x, y, *_ in rows] == [colour_at(expected, x, 100 - y) for x, y, *_ in rows]
    assert len({colour_at(img, x, 100 - y) for x, y, *_ in rows}) > 1


def test_null_symbol_renderer_draws_nothing():
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvNullSymbolRenderer())
    img, errors = render([layer])
    assert errors == []
    assert pixels(img) == ["#ffffff"] * 4
    r = OrvNullSymbolRenderer()
    assert r.type() == "nullSymbol" and r.usedAttributes() == []
    doc = QDomDocument()
    element = doc.createElement("x")
    OrvFeatureRendererV2.toSld(r, doc, element)
    assert element.firstChild().toComment().data() == "FeatureRendererV2 nullSymbol not implemented yet"
    doc.appendChild(r.save(doc))
    assert isinstance(OrvFeatureRendererV2.load(doc.documentElement()), OrvNullSymbolRenderer)
