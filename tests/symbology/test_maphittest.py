"""The map hit test: which categories (symbols and legend keys) of the map's
layers have features drawn, against a brute-force count over the same
features with numpy, shapely and pyproj."""
import numpy as np
import pyproj
import pytest
import shapely.geometry
from PyQt5.QtCore import QSize

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvCoordinateReferenceSystem, OrvGeometry, OrvMapHitTest,
                        OrvMapLayerRegistry, OrvMapSettings, OrvPoint, OrvRectangle, OrvRendererCategoryV2,
                        OrvRuleBasedRendererV2)

from renderer_helpers import marker, point_layer

CATEGORIES = ["a", "b", "c", "d", "e"]
COLOURS = ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"]


def dataset(seed):
    """Points in [0, 1000]^2: "a".."c" everywhere, "d" only in the right
    third, "e" never; v uniform in [0, 100]."""
    rng = np.random.default_rng(seed)
    n = 300
    xy = rng.uniform(0, 1000, size=(n, 2))
    cats = rng.choice(["a", "b", "c", "d"], size=n)
    xy[cats == "d", 0] = rng.uniform(700, 1000, size=(cats == "d").sum())
    v = rng.uniform(0, 100, size=n)
    return xy, cats, v


def categorized_layer(xy, cats, v, crs="EPSG:3857"):
    rows = [(float(x), float(y), str(c), float(val)) for (x, y), c, val in zip(xy, cats, v)]
    layer = point_layer(rows, crs=crs)
    renderer = OrvCategorizedSymbolRendererV2(
        "cls", [OrvRendererCategoryV2(c, marker(col), c.upper()) for c, col in zip(CATEGORIES, COLOURS)])
    layer.setRendererV2(renderer)
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    return layer


def map_settings(layers, extent, crs="EPSG:3857", reproject=False):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    ms.setCrsTransformEnabled(reproject)
    ms.setOutputSize(QSize(200, 200))
    ms.setExtent(OrvRectangle(*extent))
    ms.setLayers([layer.id() for layer in layers])
    return ms


def hits(test, layer):
    """(categories whose symbol was hit, categories whose legend key was hit)."""
    renderer = layer.rendererV2()
    by_symbol = {c.value() for c in renderer.categories() if test.symbolVisible(c.symbol(), layer)}
    items = renderer.legendSymbolItemsV2()
    by_key = {CATEGORIES[i] for i, item in enumerate(items) if test.legendKeyVisible(item.ruleKey(), layer)}
    return by_symbol, by_key


def oracle(mask, cats):
    return set(np.unique(cats[mask]))


def in_box(xy, box):
    xmin, ymin, xmax, ymax = box
    return (xy[:, 0] >= xmin) & (xy[:, 0] <= xmax) & (xy[:, 1] >= ymin) & (xy[:, 1] <= ymax)


@pytest.mark.parametrize("seed, extent", [
    (1, (0, 0, 400, 400)),
    (2, (650, 0, 1000, 1000)),
    (3, (100, 100, 110, 110)),
    (4, (-500, -500, -1, -1)),
    (5, (0, 0, 1000, 1000)),
])
def test_visible_extent_against_brute_force(seed, extent):
    xy, cats, v = dataset(seed)
    layer = categorized_layer(xy, cats, v)
    ms = map_settings([layer], extent)
    test = OrvMapHitTest(ms)
    assert hits(test, layer) == (set(), set())   # nothing before run()
    test.run()
    expected = oracle(in_box(xy, ms.visibleExtent().toRectF().getCoords()), cats)
    assert hits(test, layer) == (expected, expected)
    assert "e" not in expected


def test_polygon_limits_the_area():
    xy, cats, v = dataset(6)
    layer = categorized_layer(xy, cats, v)
    ms = map_settings([layer], (0, 0, 1000, 1000))
    triangle = [(0, 0), (600, 0), (0, 600)]
    polygon = OrvGeometry.fromWkt("POLYGON((%s))" % ", ".join("%g %g" % p for p in triangle + triangle[:1]))
    test = OrvMapHitTest(ms, polygon)
    test.run()
    shape = shapely.geometry.Polygon(triangle)
    mask = np.array([shape.intersects(shapely.geometry.Point(p)) for p in xy])
    expected = oracle(mask, cats)
    assert "d" not in expected
    assert hits(test, layer) == (expected, expected)
    # A polygon that is not an area leaves the whole visible extent.
    line = OrvMapHitTest(ms, OrvGeometry.fromWkt("LINESTRING(0 0, 1 1)"))
    line.run()
    assert hits(line, layer)[0] == oracle(np.ones(len(xy), bool), cats)


def test_filter_expressions_with_and_without_extent():
    xy, cats, v = dataset(7)
    layer = categorized_layer(xy, cats, v)
    ms = map_settings([layer], (0, 0, 500, 500))
    filters = {layer.id(): '"v" > 90'}
    # Keyword: the first form, extent and filter.
    test = OrvMapHitTest(ms, layerFilterExpression=filters)
    test.run()
    expected = oracle(in_box(xy, (0, 0, 500, 500)) & (v > 90), cats)
    assert hits(test, layer) == (expected, expected)
    # Second positional argument a dict: the filter alone, over the whole layer.
    only = OrvMapHitTest(ms, {layer.id(): "\"cls\" = 'd'"})
    only.run()
    assert hits(only, layer) == ({"d"}, {"d"})
    # A filter of another layer changes nothing here.
    other = OrvMapHitTest(ms, OrvGeometry(), {"no-such-layer": "false"})
    other.run()
    assert hits(other, layer)[0] == oracle(in_box(xy, (0, 0, 500, 500)), cats)


def test_reprojected_layer():
    """A layer in longitude/latitude under a Web Mercator map: the extent
    is compared with the points projected by pyproj."""
    rng = np.random.default_rng(8)
    n = 200
    lonlat = np.column_stack([rng.uniform(-10, 10, n), rng.uniform(40, 55, n)])
    cats = rng.choice(["a", "b", "c"], size=n)
    cats[lonlat[:, 0] > 5] = "d"
    v = np.zeros(n)
    layer = categorized_layer(lonlat, cats, v, crs="EPSG:4326")
    tr = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    merc = np.column_stack(tr.transform(lonlat[:, 0], lonlat[:, 1]))
    extent = (-600000.0, 5000000.0, 300000.0, 5900000.0)
    ms = map_settings([layer], extent, reproject=True)
    test = OrvMapHitTest(ms)
    test.run()
    expected = oracle(in_box(merc, ms.visibleExtent().toRectF().getCoords()), cats)
    assert expected and "d" not in expected
    assert hits(test, layer) == (expected, expected)


def test_scale_range_hides_the_layer_except_for_expression_tests():
    xy, cats, v = dataset(9)
    layer = categorized_layer(xy, cats, v)
    ms = map_settings([layer], (0, 0, 1000, 1000))
    layer.setScaleBasedVisibility(True)
    layer.setMinimumScale(ms.scale() * 10)
    layer.setMaximumScale(ms.scale() * 100)
    test = OrvMapHitTest(ms)
    test.run()
    assert hits(test, layer) == (set(), set())
    only = OrvMapHitTest(ms, {})
    only.run()
    assert hits(only, layer)[0] == oracle(np.ones(len(xy), bool), cats)


def test_unchecked_categories_and_rule_based_renderers():
    xy, cats, v = dataset(10)
    layer = categorized_layer(xy, cats, v)
    renderer = layer.rendererV2()
    renderer.updateCategoryRenderState(0, False)   # "a" is not drawn
    ms = map_settings([layer], (0, 0, 1000, 1000))
    test = OrvMapHitTest(ms)
    test.run()
    assert hits(test, layer) == ({"b", "c", "d"}, {"b", "c", "d"})

    root = OrvRuleBasedRendererV2.Rule(None)
    big = OrvRuleBasedRendererV2.Rule(marker("#ff0000"), filterExp='"v" > 50', label="big")
    small = OrvRuleBasedRendererV2.Rule(marker("#0000ff"), filterExp='"v" < 0', label="never")
    root.appendChild(big)
    root.appendChild(small)
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    rules = OrvMapHitTest(ms)
    rules.run()
    keys = {item.label() for item in layer.rendererV2().legendSymbolItemsV2() if rules.legendKeyVisible(item.ruleKey(), layer)}
    assert keys == {"big"}
    assert rules.symbolVisible(marker("#ff0000"), layer)       # an equal symbol counts
    assert not rules.symbolVisible(marker("#0000ff"), layer)


def test_copy_carries_results_and_none_arguments():
    xy, cats, v = dataset(11)
    layer = categorized_layer(xy, cats, v)
    ms = map_settings([layer], (0, 0, 400, 400))
    test = OrvMapHitTest(ms)
    before = OrvMapHitTest(test)
    test.run()
    after = OrvMapHitTest(test)
    assert hits(after, layer) == hits(test, layer) != (set(), set())
    assert hits(before, layer) == (set(), set())
    # Settings are copied: changing them afterwards changes nothing.
    ms.setExtent(OrvRectangle(700, 0, 1000, 1000))
    test.run()
    assert hits(test, layer) == hits(after, layer)
    symbol = layer.rendererV2().categories()[0].symbol()
    assert not test.symbolVisible(None, layer)
    assert not test.symbolVisible(symbol, None)
    assert not test.legendKeyVisible("0", None)
    with pytest.raises(TypeError):
        OrvMapHitTest(None)
    with pytest.raises(TypeError):
        OrvMapHitTest(ms, polygon={})
