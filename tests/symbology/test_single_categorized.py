"""Single symbol and categorized renderers: colours where the features are
(map units equal pixels, y upwards), XML round trips, category editing with
checked indexes, and hostile input."""
import gc

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeatureRendererV2, OrvFields, OrvRendererCategoryV2,
                        OrvSingleSymbolRendererV2, OrvSymbolV2, OrvVectorGradientColorRampV2)

from renderer_helpers import colour_at, count_colour, marker, point_layer, render

ROWS = [(20, 20, "a", 1.0), (50, 50, "b", 2.0), (80, 20, "c", 3.0), (80, 80, None, 4.0)]


def categorized(render_c=True):
    cats = [OrvRendererCategoryV2("a", marker("#ff0000"), "A"),
            OrvRendererCategoryV2("b", marker("#00ff00"), "B"),
            OrvRendererCategoryV2("c", marker("#0000ff"), "C", render=render_c)]
    return OrvCategorizedSymbolRendererV2("cls", cats)


def pixels(img):
    return [colour_at(img, x, 100 - y) for x, y, *_ in ROWS]


def test_single_symbol_draws_every_feature_in_its_colour():
    layer = point_layer(ROWS)
    sym = marker("#123456", size="2")
    layer.setRendererV2(OrvSingleSymbolRendererV2(sym))
    del sym
    gc.collect()
    img, errors = render([layer])
    assert errors == []
    assert pixels(img) == ["#123456"] * 4
    # 2 mm at 96 dpi is about 7.6 pixels: four squares whose unblended inside is 5 to 9 pixels a side.
    assert 4 * 5 * 5 <= count_colour(img, "#123456") <= 4 * 9 * 9


def test_categorized_draws_each_category_in_its_colour():
    layer = point_layer(ROWS)
    layer.setRendererV2(categorized())
    img, _ = render([layer])
    assert pixels(img) == ["#ff0000", "#00ff00", "#0000ff", "#ffffff"]


def test_category_not_rendered_and_catch_all():
    layer = point_layer(ROWS)
    r = categorized(render_c=False)
    r.addCategory(OrvRendererCategoryV2("", marker("#ff00ff"), "other"))
    assert r.filter() == "(\"cls\") NOT IN ('c') OR (\"cls\") IS NULL"
    layer.setRendererV2(r)
    img, _ = render([layer])
    assert pixels(img) == ["#ff0000", "#00ff00", "#ffffff", "#ff00ff"]


def test_categorized_on_an_expression_and_on_a_missing_attribute():
    layer = point_layer(ROWS)
    cats = [OrvRendererCategoryV2(1, marker("#ff0000"), "small"), OrvRendererCategoryV2(0, marker("#0000ff"), "big")]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("if(\"v\" < 2.5, 1, 0)", cats))
    assert layer.rendererV2().usedAttributes() == ["v"]
    img, _ = render([layer])
    assert pixels(img) == ["#ff0000", "#ff0000", "#0000ff", "#0000ff"]

    layer.setRendererV2(OrvCategorizedSymbolRendererV2("no_such_field", [OrvRendererCategoryV2("a", marker("red"), "a")]))
    img, errors = render([layer])
    assert errors == []
    assert pixels(img) == ["#ffffff"] * 4


def test_category_editing_checks_indexes():
    r = categorized()
    assert [c.label() for c in r.categories()] == ["A", "B", "C"]
    assert r.capabilities() == 11 and r.legendClassificationAttribute() == "cls" and r.classAttribute() == "cls"
    copy = r.categories()[0]
    copy.setLabel("changed")
    assert r.categories()[0].label() == "A"
    assert r.updateCategoryLabel(0, "first") and r.categories()[0].label() == "first"
    for bad in (-1, 3, 100):
        assert not r.deleteCategory(bad)
        assert not r.updateCategoryLabel(bad, "x")
        assert not r.updateCategorySymbol(bad, marker("red"))
        assert not r.updateCategoryValue(bad, "x")
        assert not r.updateCategoryRenderState(bad, False)
        r.moveCategory(bad, 0)
        r.moveCategory(0, bad)
    assert len(r.categories()) == 3
    r.moveCategory(0, 2)
    assert [c.value() for c in r.categories()] == ["b", "c", "a"]
    r.sortByValue()
    assert [c.value() for c in r.categories()] == ["a", "b", "c"]
    from PyQt5.QtCore import Qt
    r.sortByLabel(order=Qt.DescendingOrder)
    assert [c.label() for c in r.categories()] == ["first", "C", "B"]
    assert r.categoryIndexForValue("b") == 2 and r.categoryIndexForLabel("nothing") == -1
    assert r.deleteCategory(0) and len(r.categories()) == 2
    r.deleteAllCategories()
    assert r.categories() == []


def test_category_holds_its_symbol():
    sym = marker("#ff0000")
    cat = OrvRendererCategoryV2("v", sym, "label")
    del sym
    gc.collect()
    assert cat.symbol().color().name() == "#ff0000" and cat.renderState()
    bare = OrvRendererCategoryV2("v", None, "label")
    assert bare.symbol() is None and bare.renderState()
    with pytest.raises(TypeError):
        OrvCategorizedSymbolRendererV2("x", None)
    with pytest.raises(TypeError):
        OrvCategorizedSymbolRendererV2("x", [cat, None])
    empty = OrvCategorizedSymbolRendererV2()
    assert empty.classAttribute() == "" and empty.categories() == []


def test_color_ramp_recolours_categories():
    r = categorized()
    ramp = OrvVectorGradientColorRampV2.create({"color1": "0,0,0,255", "color2": "255,255,255,255"})
    r.updateColorRamp(ramp)
    assert [c.symbol().color().name() for c in r.categories()] == ["#000000", "#808080", "#ffffff"] \
        or [c.symbol().color().name() for c in r.categories()] == ["#000000", "#7f7f7f", "#ffffff"]
    assert r.sourceColorRamp() is not None


@pytest.mark.parametrize("make", [
    lambda: OrvSingleSymbolRendererV2(marker("#123456")),
    categorized,
])
def test_xml_round_trip(make):
    r = make()
    r.setUsingSymbolLevels(True)
    doc = QDomDocument()
    element = r.save(doc)
    doc.appendChild(element)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    loaded = OrvFeatureRendererV2.load(doc2.documentElement())
    assert type(loaded) is type(r)
    assert loaded.usingSymbolLevels()
    assert loaded.dump() == r.dump()
    doc3 = QDomDocument()
    doc3.appendChild(loaded.save(doc3))
    assert doc3.toString() == text


def test_layer_keeps_its_renderer_in_its_xml():
    layer = point_layer(ROWS)
    layer.setRendererV2(categorized())
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    ok, msg = layer.writeSymbology(node, doc, "")
    assert ok
    other = point_layer([])
    assert isinstance(other.rendererV2(), OrvSingleSymbolRendererV2)
    ok, msg = other.readSymbology(node, "")
    assert ok, msg
    assert isinstance(other.rendererV2(), OrvCategorizedSymbolRendererV2)
    assert [c.label() for c in other.rendererV2().categories()] == ["A", "B", "C"]
    bad = QDomDocument()
    assert bad.setContent('<maplayer><renderer-v2 type="unknownKind"/></maplayer>')
    ok, msg = other.readSymbology(bad.documentElement(), "")
    assert not ok and "unknownKind" in msg
    assert isinstance(other.rendererV2(), OrvCategorizedSymbolRendererV2)


def test_single_symbol_accessors_and_conversion():
    r = OrvSingleSymbolRendererV2(marker("#123456"))
    assert OrvSingleSymbolRendererV2.capabilities(r) == 3
    assert r.symbol().color().name() == "#123456"
    r.setSizeScaleField("v")
    assert r.sizeScaleField() == "v" and "v" in r.usedAttributes()
    legend = r.legendSymbolItemsV2()
    assert len(legend) == 1 and legend[0].ruleKey() == "0"
    conv = OrvCategorizedSymbolRendererV2.convertFromRenderer(r)
    assert isinstance(conv, OrvCategorizedSymbolRendererV2)
    assert conv.sourceSymbol().color().name() == "#123456"
    back = OrvSingleSymbolRendererV2.convertFromRenderer(categorized())
    assert back.symbol().color().name() == "#ff0000"


def test_size_scale_field_scales_markers():
    layer = point_layer([(30, 50, "a", 1.0), (70, 50, "b", 4.0)])
    r = OrvSingleSymbolRendererV2(marker("#ff0000", size="2"))
    r.setSizeScaleField("v")
    layer.setRendererV2(r)
    img, _ = render([layer])
    left = sum(1 for y in range(100) for x in range(50) if colour_at(img, x, y) == "#ff0000")
    right = sum(1 for y in range(100) for x in range(50, 100) if colour_at(img, x, y) == "#ff0000")
    # Diameter scaling: the second square is four times as wide, sixteen times
    # the area (more for the unblended inside, 30 against 6 pixels a side).
    assert 12 < right / left < 30
    r.setScaleMethod(OrvSymbolV2.ScaleArea)
    img, _ = render([layer])
    right = sum(1 for y in range(100) for x in range(50, 100) if colour_at(img, x, y) == "#ff0000")
    # Area scaling: twice as wide.
    assert 2.5 < right / left < 6
