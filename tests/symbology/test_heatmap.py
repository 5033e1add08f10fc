"""Heat map renderer: kernel density per cell over the image (one map unit
is one pixel, y upwards), the colour ramp at density over the maximum,
weights, quality, the widened request extent, properties and XML."""
import math
import warnings

import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvFeatureRendererV2, OrvFields, OrvHeatmapRenderer, OrvMapUnitScale, OrvRectangle,
                        OrvRenderContext, OrvRendererV2AbstractMetadata, OrvRendererV2Registry, OrvSymbolV2,
                        OrvVectorGradientColorRampV2, OrvVectorLayer)

from renderer_helpers import point_layer, render

BLUE, RED = QColor(0, 0, 255), QColor(255, 0, 0)


def heatmap(radius=10.0, quality=1, maximum=0.0, weight="", invert=False):
    r = OrvHeatmapRenderer()
    r.setColorRamp(OrvVectorGradientColorRampV2(BLUE, RED))
    r.setRadius(radius)
    r.setRadiusUnit(OrvSymbolV2.Pixel)
    r.setRenderQuality(quality)
    r.setMaximumValue(maximum)
    r.setWeightExpression(weight)
    r.setInvertRamp(invert)
    return r


def rgb(img, x, y):
    c = QColor(img.pixel(x, y))
    return c.red(), c.green(), c.blue()


def expected(t):
    """The ramp's colour at t, blue to red."""
    return round(255 * t), 0, round(255 * (1 - t))


def close(got, want, tol=12):
    return all(abs(a - b) <= tol for a, b in zip(got, want))


def kernel(d, r):
    return (1 - (d / r) ** 2) ** 2 if d < r else 0.0


def draw(rows, renderer, fields="field=cls:string&field=v:double"):
    layer = point_layer(rows, fields=fields)
    layer.setRendererV2(renderer)
    img, errors = render([layer])
    assert errors == []
    return img


def test_one_point_is_a_quartic_kernel_of_the_radius():
    img = draw([(50.5, 49.5, "a", 1.0)], heatmap())
    # Cell (50, 50) holds the point: density 1, the end of the ramp.
    assert close(rgb(img, 50, 50), expected(1.0))
    for d in (3, 5, 8):
        t = kernel(d, 10.0)
        assert close(rgb(img, 50 + d, 50), expected(t)), d
    # Beyond the radius the background shows.
    assert rgb(img, 50 + 12, 50) == (255, 255, 255)
    assert rgb(img, 5, 5) == (255, 255, 255)
    warm = sum(1 for y in range(100) for x in range(100) if rgb(img, x, y) != (255, 255, 255))
    assert abs(warm - math.pi * 10 ** 2) < 0.1 * math.pi * 10 ** 2


def test_fixed_maximum_and_inverted_ramp():
    img = draw([(50.5, 49.5, "a", 1.0)], heatmap(maximum=2.0))
    assert close(rgb(img, 50, 50), expected(0.5))
    img = draw([(50.5, 49.5, "a", 1.0)], heatmap(invert=True))
    assert close(rgb(img, 50, 50), expected(0.0))


def test_densities_add_up_and_weights_scale_them():
    # Two points on one spot are twice as dense as one alone.
    img = draw([(30.5, 49.5, "a", 1.0), (30.5, 49.5, "b", 1.0), (70.5, 49.5, "c", 1.0)], heatmap())
    assert close(rgb(img, 30, 50), expected(1.0))
    assert close(rgb(img, 70, 50), expected(0.5))
    # The same from one point weighted by its attribute; a null weight adds nothing.
    img = draw([(30.5, 49.5, "a", 4.0), (70.5, 49.5, "b", 2.0), (50.5, 19.5, "c", None)], heatmap(weight="v"))
    assert close(rgb(img, 30, 50), expected(1.0))
    assert close(rgb(img, 70, 50), expected(0.5))
    assert rgb(img, 50, 80) == (255, 255, 255)


def test_coarser_quality_keeps_the_picture():
    img = draw([(50.5, 49.5, "a", 1.0)], heatmap(quality=4))
    assert close(rgb(img, 50, 50), expected(1.0), tol=60)
    warm = sum(1 for y in range(100) for x in range(100) if rgb(img, x, y) != (255, 255, 255))
    # Cells of 4 pixels, smoothed when scaled up: the warm disc grows by at most a cell.
    assert 0.6 * math.pi * 10 ** 2 < warm < math.pi * (10 + 4) ** 2


def test_points_just_outside_the_extent_warm_its_edge():
    img = draw([(-3, 50, "a", 1.0)], heatmap())
    assert rgb(img, 0, 50) != (255, 255, 255)
    r = heatmap(radius=5.0)
    r.setRadiusUnit(OrvSymbolV2.MapUnit)
    extent = OrvRectangle(0, 0, 100, 100)
    r.modifyRequestExtent(extent, OrvRenderContext())
    assert (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()) == (-5, -5, 105, 105)


class Tracing(OrvHeatmapRenderer):
    def __init__(self, log):
        super().__init__()
        self.log = log

    def modifyRequestExtent(self, extent, context):
        self.log.append("extent")

    def symbolForFeature(self, feature):
        self.log.append("never")

    def originalSymbolForFeature(self, feature):
        self.log.append("original")
        return None


class Drawing(Tracing):
    def clone(self):
        r = Drawing(self.log)
        r.setColorRamp(OrvVectorGradientColorRampV2(BLUE, RED))
        r.setRadiusUnit(OrvSymbolV2.Pixel)
        r.setRenderQuality(1)
        return r


def test_python_overrides_are_reached_from_the_render():
    log = []
    img = draw([(50.5, 49.5, "a", 1.0)], Drawing(log))
    # The override replaces the widening; the one-argument symbol lookup is never asked.
    assert "extent" in log and "never" not in log
    assert close(rgb(img, 50, 50), expected(1.0))


def test_python_subclass_overrides_and_refused_copy():
    log = []
    r = Tracing(log)
    r.setColorRamp(OrvVectorGradientColorRampV2(BLUE, RED))
    r.setRadiusUnit(OrvSymbolV2.Pixel)
    # No copy constructor to keep the Python class: a copy is refused
    # rather than made as the library's base.
    with pytest.raises(NotImplementedError, match="Tracing derives from OrvHeatmapRenderer"):
        r.clone()
    assert r.capabilities() == 0 and r.embeddedRenderer() is None
    with pytest.raises(TypeError):
        OrvHeatmapRenderer(1)
    with pytest.raises(TypeError):
        r.startRender(OrvRenderContext(), OrvVectorLayer("Point", "x", "memory"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        OrvFeatureRendererV2.startRender(r, OrvRenderContext(), None)
    r.stopRender(OrvRenderContext())


PROPERTIES = [
    ("setInvertRamp", "invertRamp", True),
    ("setMaximumValue", "maximumValue", 7.5),
    ("setRadius", "radius", -2.5),
    ("setRadiusUnit", "radiusUnit", OrvSymbolV2.MapUnit),
    ("setRenderQuality", "renderQuality", 3),
    ("setWeightExpression", "weightExpression", ""),
    ("setWeightExpression", "weightExpression", "\"v\" * 2"),
]


@pytest.mark.parametrize("setter, getter, value", PROPERTIES)
def test_properties_and_xml_round_trip(setter, getter, value):
    r = OrvHeatmapRenderer()
    getattr(r, setter)(value)
    assert getattr(r, getter)() == value
    doc = QDomDocument()
    element = r.save(doc)
    assert element.attribute("type") == "heatmapRenderer"
    loaded = OrvFeatureRendererV2.load(element)
    assert type(loaded) is OrvHeatmapRenderer
    assert getattr(loaded, getter)() == value


def test_ramp_scale_and_quality_values():
    r = OrvHeatmapRenderer()
    r.setRenderQuality(3)
    assert isinstance(r.renderQuality(), float) and r.renderQuality() == 3.0
    scale = OrvMapUnitScale(1.0, 2.0)
    r.setRadiusMapUnitScale(scale)
    got = r.radiusMapUnitScale()
    got.minScale = 9.0
    assert r.radiusMapUnitScale().minScale == 1.0
    ramp = OrvVectorGradientColorRampV2(BLUE, RED)
    r.setColorRamp(ramp)
    del ramp
    assert isinstance(r.colorRamp(), OrvVectorGradientColorRampV2)
    assert r.colorRamp().color1().name() == "#0000ff"
    doc = QDomDocument()
    loaded = OrvHeatmapRenderer.create(r.save(doc))
    assert loaded.colorRamp().color2().name() == "#ff0000"
    assert loaded.radiusMapUnitScale().maxScale == 2.0
    r.setColorRamp(None)
    assert r.colorRamp() is None
    # Without a ramp nothing is drawn.
    img = draw([(50, 50, "a", 1.0)], r)
    assert img.pixel(50, 50) == QColor("white").rgb()


def test_registry_conversion_and_hostile_xml():
    registry = OrvRendererV2Registry.instance()
    assert "heatmapRenderer" in registry.renderersList(OrvRendererV2AbstractMetadata.PointLayer)
    assert "heatmapRenderer" not in registry.renderersList(OrvRendererV2AbstractMetadata.PolygonLayer)
    r = heatmap(radius=4.0)
    assert OrvHeatmapRenderer.convertFromRenderer(r).radius() == 4.0
    assert type(OrvHeatmapRenderer.convertFromRenderer(None)) is OrvHeatmapRenderer
    assert r.usedAttributes() == []
    r.setWeightExpression("\"v\" + \"w\"")
    assert sorted(r.usedAttributes()) == ["v", "w"]
    doc = QDomDocument()
    assert doc.setContent('<renderer-v2 type="heatmapRenderer" radius="abc" quality="x"><colorramp/></renderer-v2>')
    loaded = OrvFeatureRendererV2.load(doc.documentElement())
    assert type(loaded) is OrvHeatmapRenderer and loaded.radius() == 0.0
    # A weight expression that does not parse draws nothing rather than failing.
    r.setWeightExpression("(((")
    img = draw([(50, 50, "a", 1.0)], r)
    assert img.pixel(50, 50) == QColor("white").rgb()
    assert OrvFields().count() == 0
