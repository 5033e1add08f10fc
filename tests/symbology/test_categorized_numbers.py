"""Categorized rendering of whole-number attributes: numbers find the
category whose value reads the same (a number or its text), also after the
categories change between renders."""
import pytest

from orvo._core import OrvCategorizedSymbolRendererV2, OrvRendererCategoryV2

from renderer_helpers import colour_at, marker, point_layer, render

RED, GREEN, BLUE = "#ff0000", "#00ff00", "#0000ff"
# One map unit a pixel, y upwards: the point (x, y) is the pixel (x, 99 - y).
ROWS = [(20, 50, 1), (50, 50, 2), (80, 50, 7)]


def pixel_of(x, y):
    return x, 99 - y


@pytest.mark.parametrize("fields, values", [
    ("field=cls:integer", [1, 2, 7]),
    ("field=cls:long", [1, 2, 7]),
])
@pytest.mark.parametrize("category_values", [(1, 2, 7), ("1", "2", "7")])
def test_whole_numbers_match_numeric_and_text_categories(fields, values, category_values):
    layer = point_layer([(x, y, v) for (x, y, _), v in zip(ROWS, values)], fields=fields)
    cats = [OrvRendererCategoryV2(value, marker(colour, size="5"), str(value))
            for value, colour in zip(category_values, (RED, GREEN, BLUE))]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    img, errors = render([layer])
    assert not errors
    assert [colour_at(img, *pixel_of(x, y)) for x, y, _ in ROWS] == [RED, GREEN, BLUE]


def test_changed_categories_apply_at_the_next_render():
    layer = point_layer(ROWS, fields="field=cls:integer")
    renderer = OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2(1, marker(RED, size="5"), "one"),
                                                      OrvRendererCategoryV2(2, marker(GREEN, size="5"), "two")])
    layer.setRendererV2(renderer)
    img, _ = render([layer])
    assert [colour_at(img, *pixel_of(x, y)) for x, y, _ in ROWS] == [RED, GREEN, "#ffffff"]

    # Asked directly, the renderer answers by its categories of the moment.
    r = layer.rendererV2()
    assert r.symbolForValue(7) is None
    assert r.symbolForValue(2).color().name() == GREEN

    # The value of a category moves to 7, and the category of 1 is not drawn.
    assert r.updateCategoryValue(1, 7)
    assert r.updateCategoryRenderState(0, False)
    img, _ = render([layer])
    assert [colour_at(img, *pixel_of(x, y)) for x, y, _ in ROWS] == ["#ffffff", "#ffffff", GREEN]

    assert r.symbolForValue(7) is not None and r.symbolForValue(7).color().name() == GREEN
    assert r.symbolForValue(2) is None
