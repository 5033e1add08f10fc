"""Tolerance conversions between layer units, pixels and map units, checked
against the map's scale and against pyproj for a layer in another CRS."""
import math
import sys
import os
import warnings

import pytest
from pyproj import Transformer
from PyQt5.QtCore import QSettings, QSize

from orvo._core import OrvCoordinateReferenceSystem, OrvMapRenderer, OrvMapSettings, OrvRectangle, OrvTolerance

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "editing"))
from snaputils import memory_layer  # noqa: E402


def merc_settings(transform=True):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setCrsTransformEnabled(transform)
    ms.setOutputSize(QSize(400, 300))
    ms.setExtent(OrvRectangle(200000, 6000000, 240000, 6030000))
    return ms


@pytest.fixture
def wgs_layer():
    return memory_layer("LineString", ["LineString (2 48, 2.4 48.3)"], crs="EPSG:4326")


def diagonal_ratio(layer_extent):
    """Map metres per layer degree along the diagonal of the layer's extent (pyproj)."""
    t = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    (x1, y1), (x2, y2) = layer_extent
    m1, m2 = t.transform(x1, y1), t.transform(x2, y2)
    return math.dist(m1, m2) / math.dist((x1, y1), (x2, y2))


def test_unit_names():
    assert OrvTolerance.MapUnits == OrvTolerance.LayerUnits == 0
    assert (OrvTolerance.Pixels, OrvTolerance.ProjectUnits) == (1, 2)


def test_pixels_follow_the_map_scale():
    ms = merc_settings()
    mupp = ms.mapUnitsPerPixel()
    assert mupp == pytest.approx(100)
    # A pixel at the map's scale is scale * 0.0254 / dpi metres.
    assert OrvTolerance.toleranceInProjectUnits(12, None, ms, OrvTolerance.Pixels) == \
        pytest.approx(12 * ms.scale() * 0.0254 / ms.outputDpi(), rel=1e-6)
    assert OrvTolerance.toleranceInProjectUnits(12, None, ms, OrvTolerance.ProjectUnits) == 12
    assert OrvTolerance.toleranceInProjectUnits(12, None, ms, OrvTolerance.LayerUnits) == 12
    # Zoomed in twice, a pixel covers half as much.
    ms.setExtent(OrvRectangle(210000, 6007500, 230000, 6022500))
    assert OrvTolerance.toleranceInProjectUnits(12, None, ms, OrvTolerance.Pixels) == pytest.approx(600)


def test_layer_units_through_the_layer_crs(wgs_layer):
    ms = merc_settings()
    ratio = diagonal_ratio([(2, 48), (2.4, 48.3)])
    assert OrvTolerance.toleranceInProjectUnits(0.01, wgs_layer, ms, OrvTolerance.LayerUnits) == pytest.approx(0.01 * ratio, rel=1e-6)
    assert OrvTolerance.toleranceInMapUnits(500, wgs_layer, ms, OrvTolerance.ProjectUnits) == pytest.approx(500 / ratio, rel=1e-6)
    assert OrvTolerance.toleranceInMapUnits(5, wgs_layer, ms, OrvTolerance.Pixels) == pytest.approx(5 * 100 / ratio, rel=1e-6)
    assert OrvTolerance.toleranceInMapUnits(0.5, wgs_layer, ms) == 0.5  # LayerUnits by default
    assert OrvTolerance.toleranceInMapUnits(0.5, wgs_layer, ms, units=OrvTolerance.LayerUnits) == 0.5
    # Without CRS transformation layer units are map units.
    plain = merc_settings(transform=False)
    assert OrvTolerance.toleranceInMapUnits(500, wgs_layer, plain, OrvTolerance.ProjectUnits) == 500
    with pytest.raises(TypeError):
        OrvTolerance.toleranceInProjectUnits(1, None, ms)  # the unit is required


def test_defaults_come_from_the_settings(wgs_layer):
    ms = merc_settings()
    settings = QSettings()
    for key in ("search_radius_vertex_edit", "default_tolerance"):
        settings.remove("Orvo/digitizing/" + key)
        settings.remove("Orvo/digitizing/" + key + "_unit")
    assert OrvTolerance.vertexSearchRadius(ms) == pytest.approx(10 * 100)
    assert OrvTolerance.vertexSearchRadius(wgs_layer, ms) == pytest.approx(
        OrvTolerance.toleranceInMapUnits(10, wgs_layer, ms, OrvTolerance.Pixels))
    assert OrvTolerance.defaultTolerance(wgs_layer, ms) == pytest.approx(
        OrvTolerance.toleranceInMapUnits(10, wgs_layer, ms, OrvTolerance.Pixels))
    settings.setValue("Orvo/digitizing/search_radius_vertex_edit", 250.0)
    settings.setValue("Orvo/digitizing/search_radius_vertex_edit_unit", int(OrvTolerance.ProjectUnits))
    settings.setValue("Orvo/digitizing/default_tolerance", "nonsense")
    try:
        assert OrvTolerance.vertexSearchRadius(ms) == pytest.approx(250)
        assert OrvTolerance.defaultTolerance(None, ms) == pytest.approx(1000)  # unreadable: 10 pixels
    finally:
        settings.remove("Orvo/digitizing")


def test_renderer_forms_warn_and_agree(wgs_layer):
    renderer = OrvMapRenderer()
    renderer.setOutputSize(QSize(400, 300), 96)
    renderer.setExtent(OrvRectangle(0, 0, 4000, 3000))
    ms = renderer.mapSettings()
    cases = [
        (lambda r: OrvTolerance.toleranceInMapUnits(3, None, r, OrvTolerance.Pixels)),
        (lambda r: OrvTolerance.toleranceInMapUnits(3, wgs_layer, r)),
        (lambda r: OrvTolerance.vertexSearchRadius(wgs_layer, r)),
        (lambda r: OrvTolerance.defaultTolerance(wgs_layer, r)),
    ]
    for call in cases:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            expected = call(ms)
            assert not caught
            assert call(renderer) == pytest.approx(expected)
            assert [w.category for w in caught] == [DeprecationWarning]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvTolerance.toleranceInMapUnits(3, None, renderer)
    # One argument: map settings only; two: the layer comes first.
    with pytest.raises(TypeError):
        OrvTolerance.vertexSearchRadius(ms, wgs_layer)
