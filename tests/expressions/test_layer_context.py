"""Expression contexts of layers, map settings and symbols, and the context
functions that reach the project's layers and colours: layer_property,
get_feature and project_color."""
import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvExpressionContextUtils,
                        OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvMapSettings, OrvMarkerSymbolV2,
                        OrvProjectColorScheme, OrvRectangle, OrvVectorLayer)


@pytest.fixture
def towns():
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string&field=pop:integer", "towns", "memory")
    features = []
    for name, pop, x in (("Faro", 60000, 1.0), ("O'Brien \"x\"", 5, 2.0), ("Évora", 56000, 3.0)):
        f = OrvFeature(layer.fields())
        f.setAttributes([name, pop])
        f.setGeometry(OrvGeometry.fromWkt("Point (%r 10)" % x))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.updateExtents()
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    OrvExpressionContextUtils.registerContextFunctions()
    yield layer
    OrvMapLayerRegistry.instance().removeAllMapLayers()


def evaluate(text, *scopes):
    ctx = OrvExpressionContext()
    for scope in scopes:
        ctx << scope
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    value = e.evaluate(ctx)
    return value, e.evalErrorString()


def test_layer_scope_and_layer_variables(towns):
    OrvExpressionContextUtils.setLayerVariable(towns, "owner", "survey")
    OrvExpressionContextUtils.setLayerVariable(towns, "year", 2024)
    OrvExpressionContextUtils.setLayerVariable(towns, "owner", "office")
    scope = OrvExpressionContextUtils.layerScope(towns)
    assert scope.name() == "Layer"
    assert (scope.variable("owner"), scope.variable("year")) == ("office", "2024")
    assert scope.variable("layer_name") == "towns" and scope.variable("layer_id") == towns.id()
    assert scope.isReadOnly("layer_id") and not scope.isReadOnly("owner")
    assert evaluate("@layer_name || ' ' || @owner", OrvExpressionContextUtils.layerScope(towns)) == ("towns office", "")
    # The variables live in the layer's custom properties, so they travel with it.
    assert towns.customProperty("variableNames") == ["owner", "year"]
    OrvExpressionContextUtils.setLayerVariables(towns, {"only": "one"})
    assert set(OrvExpressionContextUtils.layerScope(towns).variableNames()) == {"only", "layer_name", "layer_id"}
    # No layer: an empty scope, and the setters change nothing.
    assert OrvExpressionContextUtils.layerScope(None).variableNames() == []
    OrvExpressionContextUtils.setLayerVariable(None, "a", 1)
    OrvExpressionContextUtils.setLayerVariables(None, {})
    with pytest.raises(TypeError):
        OrvExpressionContextUtils.setLayerVariables(towns, {"a": 1})


@pytest.mark.parametrize("prop, expected", [
    ("name", "towns"),
    ("crs", "EPSG:3857"),
    ("type", "Vector"),
    ("geometry_type", "Point"),
    ("storage_type", None),  # compared with the layer's own below
    ("min_scale", 0.0),
])
def test_layer_property_by_id_and_by_name(towns, prop, expected):
    if prop == "storage_type":
        expected = towns.storageType()
    for ref in (towns.id(), "towns"):
        assert evaluate("layer_property('%s', '%s')" % (ref, prop)) == (expected, "")


def test_layer_property_extent_and_errors(towns):
    extent, error = evaluate("geom_to_wkt(layer_property('towns', 'extent'))")
    assert error == "" and OrvGeometry.fromWkt(extent).boundingBox() == OrvRectangle(1, 10, 3, 10)
    value, error = evaluate("layer_property('no such layer', 'name')")
    assert value is None and error
    value, error = evaluate("layer_property('towns', 'colour')")
    assert value is None and error


@pytest.mark.parametrize("attribute, value, name", [
    ("name", "'Évora'", "Évora"),
    ("name", "'O''Brien \"x\"'", "O'Brien \"x\""),
    ("pop", "5", "O'Brien \"x\""),
    ("pop", "7", None),
    ("name", "'x'' OR 1=1 OR ''a'", None),
])
def test_get_feature_finds_the_first_match_and_nothing_else(towns, attribute, value, name):
    got, error = evaluate("attribute(get_feature('towns', '%s', %s), 'name')" % (attribute, value))
    assert (got, error) == (name, "")


def test_get_feature_of_an_unknown_layer_or_field_is_an_error(towns):
    for text in ("get_feature('nowhere', 'name', 'x')", "get_feature('towns', 'no field', 'x')"):
        value, error = evaluate(text)
        assert value is None and error


def test_project_color():
    scheme = OrvProjectColorScheme()
    scheme.setColors([(QColor(10, 20, 30), "Sea"), (QColor(200, 100, 0, 128), "sand")])
    OrvExpressionContextUtils.registerContextFunctions()
    try:
        assert evaluate("project_color('sea')") == ("10,20,30,255", "")
        assert evaluate("project_color('Sand')") == ("200,100,0,128", "")
        assert evaluate("project_color('sky')") == (None, "")
    finally:
        scheme.setColors([])


def test_map_settings_scope():
    ms = OrvMapSettings()
    ms.setExtent(OrvRectangle(0, 0, 200, 100))
    ms.setOutputSize(QSize(200, 100))
    scope = OrvExpressionContextUtils.mapSettingsScope(ms)
    assert scope.variable("map_id") == "canvas"
    assert scope.variable("map_extent_width") == pytest.approx(ms.visibleExtent().width())
    assert scope.variable("map_extent_height") == pytest.approx(ms.visibleExtent().height())
    assert scope.variable("map_scale") == pytest.approx(ms.scale())
    centre = scope.variable("map_extent_center").asPoint()
    assert (centre.x(), centre.y()) == pytest.approx((100, 50))
    with pytest.raises(TypeError):
        OrvExpressionContextUtils.mapSettingsScope(None)


def test_update_symbol_scope_fills_the_given_scope():
    symbol = OrvMarkerSymbolV2.createSimple({"color": "255,0,0", "angle": "30"})
    scope = OrvExpressionContextScope()
    got = OrvExpressionContextUtils.updateSymbolScope(symbol, symbolScope=scope)
    assert got is scope
    assert scope.variable("symbol_color") == "255,0,0,255" and scope.variable("symbol_angle") == pytest.approx(30)
    assert OrvExpressionContextUtils.updateSymbolScope(symbol) is None
