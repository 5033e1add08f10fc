"""Snapping utilities: modes, tolerances in pixels at the map's scale,
crossings, indexing strategies and CRS transforms, against brute force
over every vertex and segment (shapely, pyproj); the layer configuration
record and the index notifications."""
import gc
import math
import os
import random
import sys

import pytest
from pyproj import Transformer
from shapely.geometry import LineString, Point
from PyQt5.QtCore import QPoint, QSize

from orvo._core import (OrvCoordinateReferenceSystem, OrvMapLayerRegistry, OrvMapSettings, OrvPoint, OrvPointLocator,
                        OrvProject, OrvRectangle, OrvSnapper, OrvSnappingUtils, OrvTolerance)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "editing"))
from snaputils import memory_layer, random_lines, seg_distance, segments, shapes, vertices  # noqa: E402

LayerConfig = OrvSnappingUtils.LayerConfig
V, E, A = OrvPointLocator.Vertex, OrvPointLocator.Edge, OrvPointLocator.Area
Types = OrvPointLocator.Types


def settings(layers=(), transform=False):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setCrsTransformEnabled(transform)
    ms.setOutputSize(QSize(200, 200))
    ms.setExtent(OrvRectangle(0, 0, 1000, 1000))  # 5 m per pixel
    ms.setLayers([l.id() for l in layers])
    return ms


def expected_snap(layers_tols, p):
    """Brute force: the nearest vertex within tolerance, else the nearest edge point; (kind, distance)."""
    best_v = best_e = None
    for layer, types, tol in layers_tols:
        for g in shapes(layer).values():
            if types & V:
                d = min(Point(v).distance(Point(p)) for v in vertices(g))
                if d <= tol and (best_v is None or d < best_v):
                    best_v = d
            if types & E:
                segs = segments(g)
                if segs:
                    d = min(seg_distance(p, a, b) for _, a, b in segs)
                    if d <= tol and (best_e is None or d < best_e):
                        best_e = d
    if best_v is not None:
        return (V, best_v)
    if best_e is not None:
        return (E, best_e)
    return (OrvPointLocator.Invalid, None)


@pytest.fixture
def two_layers():
    """Two layers of lines; a test may hand them to the layer registry, which
    deletes them when they are removed."""
    rng = random.Random(4)
    return memory_layer("LineString", random_lines(rng, 120), name="first"), \
        memory_layer("LineString", random_lines(rng, 120), name="second")


@pytest.mark.parametrize("strategy", [OrvSnappingUtils.IndexAlwaysFull, OrvSnappingUtils.IndexNeverFull,
                                      OrvSnappingUtils.IndexHybrid, OrvSnappingUtils.IndexExtent])
def test_modes_against_brute_force(two_layers, strategy):
    a, b = two_layers
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayers([a, b], False)
    try:
        utils = OrvSnappingUtils()
        utils.setIndexingStrategy(strategy)
        utils.setMapSettings(settings([a, b]))
        utils.setCurrentLayer(a)
        utils.setDefaultSettings(int(V | E), 4, OrvTolerance.Pixels)  # 20 m
        utils.setLayers([LayerConfig(a, Types(V), 30, OrvTolerance.LayerUnits), LayerConfig(b, Types(E), 2, OrvTolerance.Pixels)])
        cases = {
            OrvSnappingUtils.SnapCurrentLayer: [(a, V | E, 20)],
            OrvSnappingUtils.SnapAllLayers: [(a, V | E, 20), (b, V | E, 20)],
            OrvSnappingUtils.SnapAdvanced: [(a, V, 30), (b, E, 10)],
        }
        rng = random.Random(int(strategy))
        points = [(rng.uniform(0, 1000), rng.uniform(0, 1000)) for _ in range(40)]
        for mode, config in cases.items():
            utils.setSnapToMapMode(mode)
            for p in points:
                kind, dist = expected_snap(config, p)
                m = utils.snapToMap(OrvPoint(*p))
                assert m.type() == kind
                if dist is not None:
                    assert m.distance() == pytest.approx(dist, abs=1e-9)
                    assert m.point().distance(OrvPoint(*p)) == pytest.approx(dist, abs=1e-9)
    finally:
        registry.removeMapLayers([a.id(), b.id()])


def test_device_positions_and_current_layer_types(two_layers):
    a, _ = two_layers
    utils = OrvSnappingUtils()
    ms = settings([a])
    utils.setMapSettings(ms)
    utils.setCurrentLayer(a)
    utils.setDefaultSettings(int(V | E), 6, OrvTolerance.Pixels)
    rng = random.Random(8)
    for _ in range(30):
        px = QPoint(rng.randint(0, 199), rng.randint(0, 199))
        mp = ms.mapToPixel().toMapCoordinates(px)
        m = utils.snapToMap(px)
        m2 = utils.snapToMap(mp)
        assert (m.type(), m.featureId(), m.point()) == (m2.type(), m2.featureId(), m2.point())
        only_edges = utils.snapToCurrentLayer(px, int(E))
        kind, dist = expected_snap([(a, E, 30)], (mp.x(), mp.y()))
        assert only_edges.type() == kind
        if dist is not None:
            assert only_edges.distance() == pytest.approx(dist)
    utils.setCurrentLayer(None)
    assert not utils.snapToMap(OrvPoint(500, 500)).isValid()
    assert not utils.snapToCurrentLayer(QPoint(1, 1), int(V)).isValid()


def test_crossings_and_vertex_preference():
    layer = memory_layer("LineString", ["LineString (0 0, 100 100)", "LineString (0 100, 100 0)", "LineString (60 40, 70 40)"])
    utils = OrvSnappingUtils()
    utils.setMapSettings(settings([layer]))
    utils.setCurrentLayer(layer)
    utils.setDefaultSettings(int(V | E), 8, OrvTolerance.ProjectUnits)
    m = utils.snapToMap(OrvPoint(52, 50))
    assert m.hasEdge() and m.distance() == pytest.approx(math.sqrt(2))
    utils.setSnapOnIntersections(True)
    m = utils.snapToMap(OrvPoint(52, 50))
    assert m.hasVertex() and m.point() == OrvPoint(50, 50) and m.vertexIndex() == -1
    assert m.distance() == pytest.approx(2)
    # A true vertex nearer than the crossing wins; an edge nearer than a vertex does not.
    m = utils.snapToMap(OrvPoint(57, 41))
    assert m.hasVertex() and m.point() == OrvPoint(60, 40)
    utils.setSnapOnIntersections(False)
    m = utils.snapToMap(OrvPoint(62, 39))
    assert m.hasVertex() and m.point() == OrvPoint(60, 40)
    utils.setDefaultSettings(int(A | V), 1, OrvTolerance.ProjectUnits)
    assert not utils.snapToMap(OrvPoint(30, 10)).isValid()  # lines have no area


def test_layer_in_another_crs():
    layer = memory_layer("LineString", ["LineString (2 48, 2.5 48.2)"], crs="EPSG:4326")
    to_merc = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    vx, vy = to_merc.transform(2.5, 48.2)
    utils = OrvSnappingUtils()
    ms = settings([layer], transform=True)
    ms.setExtent(OrvRectangle(vx - 5000, vy - 5000, vx + 5000, vy + 5000))  # 50 m per pixel
    utils.setMapSettings(ms)
    utils.setCurrentLayer(layer)
    utils.setDefaultSettings(int(V), 2, OrvTolerance.Pixels)
    m = utils.snapToMap(OrvPoint(vx + 60, vy + 50))
    assert m.hasVertex() and (m.point().x(), m.point().y()) == pytest.approx((vx, vy), abs=1e-3)
    assert not utils.snapToMap(OrvPoint(vx + 90, vy + 50)).isValid()
    # The locator works in the map's CRS; switching transformation off drops it.
    loc = utils.locatorForLayer(layer)
    assert loc is utils.locatorForLayer(layer) and loc.destCRS().authid() == "EPSG:3857"
    ms.setCrsTransformEnabled(False)
    utils.setMapSettings(ms)
    with pytest.raises(RuntimeError):
        loc.hasIndex()
    assert utils.locatorForLayer(layer).destCRS() is None


class Watching(OrvSnappingUtils):
    def __init__(self):
        super().__init__()
        self.calls = []

    def prepareIndexStarting(self, count):
        self.calls.append(("start", count))

    def prepareIndexProgress(self, index):
        self.calls.append(("progress", index))


def test_index_notifications(two_layers):
    a, b = two_layers
    utils = Watching()
    utils.setIndexingStrategy(OrvSnappingUtils.IndexAlwaysFull)
    utils.setMapSettings(settings([a, b]))
    utils.setSnapToMapMode(OrvSnappingUtils.SnapAdvanced)
    utils.setLayers([LayerConfig(a, V, 1, OrvTolerance.Pixels), LayerConfig(b, V, 1, OrvTolerance.Pixels)])
    utils.snapToMap(OrvPoint(1, 1))
    assert utils.calls == [("start", 2), ("progress", 1), ("progress", 2)]
    utils.snapToMap(OrvPoint(2, 2))
    assert len(utils.calls) == 3  # built once
    plain = OrvSnappingUtils()
    assert plain.prepareIndexStarting(3) is None and OrvSnappingUtils.prepareIndexProgress(plain, 1) is None


def test_configuration_values(two_layers):
    a, b = two_layers
    utils = OrvSnappingUtils()
    changes = []
    utils.configChanged.connect(lambda: changes.append(1))
    utils.setIndexingStrategy(OrvSnappingUtils.IndexExtent)
    assert utils.indexingStrategy() == OrvSnappingUtils.IndexExtent
    utils.setSnapToMapMode(OrvSnappingUtils.SnapAllLayers)
    utils.setSnapToMapMode(OrvSnappingUtils.SnapAllLayers)
    utils.setSnapOnIntersections(True)
    utils.setDefaultSettings(3, 2.5, OrvTolerance.ProjectUnits)
    assert utils.defaultSettings() == (3, 2.5, OrvTolerance.ProjectUnits)
    assert len(changes) == 3

    cfg = LayerConfig(a, V, 10.0, OrvTolerance.Pixels)
    utils.setLayers([cfg])
    got = utils.layers()
    got[0].tolerance = 99
    assert utils.layers()[0].tolerance == 10.0 and utils.layers()[0].layer is a
    with pytest.raises(TypeError):
        utils.setLayers([cfg, "x"])

    ms = settings([a])
    utils.setMapSettings(ms)
    copy = utils.mapSettings()
    assert copy is not utils.mapSettings()
    copy.setExtent(OrvRectangle(0, 0, 1, 1))
    assert utils.mapSettings().extent() == OrvRectangle(0, 0, 1000, 1000)
    assert "all layers" in utils.dump()
    utils.setSnapToMapMode(OrvSnappingUtils.SnapAdvanced)
    assert "layer first: vertex, tolerance 10 pixels" in utils.dump()


def test_layer_config_record(two_layers):
    a, b = two_layers
    c1 = LayerConfig(a, V, 10.0, OrvTolerance.Pixels)
    c2 = LayerConfig(a, Types(V), 10.0, OrvTolerance.Pixels)
    assert c1 == c2 and not c1 != c2
    c2.tolerance = 10.5
    assert c1 != c2 and not c1 == c2
    assert LayerConfig(b, V, 10.0, OrvTolerance.Pixels) != c1
    nan = LayerConfig(a, V, float("nan"), OrvTolerance.Pixels)
    assert nan != nan
    assert int(LayerConfig(None, E, 1, OrvTolerance.Pixels).type) == 2
    with pytest.raises(TypeError):
        LayerConfig(a, 2, 1.0, OrvTolerance.Pixels)
    with pytest.raises(TypeError):
        LayerConfig()
    t = c1.type
    t |= OrvPointLocator.Edge
    assert int(c1.type) == 3 and c1.type is t
    c1.unit = 99
    assert c1.unit == 99
    with pytest.raises(TypeError):
        c1.type = 3
    assert int(c1.type) == 3
    c1.layer = None
    assert c1.layer is None


def test_read_config_from_project(two_layers):
    a, b = two_layers
    ids = [a.id(), b.id()]
    project = OrvProject.instance()
    project.clear()
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayers([a, b], False)
    try:
        project.writeEntry("Digitizing", "/Snapping/Mode", "advanced")
        project.writeEntry("Digitizing", "/Snapping/Type", "vertex_and_segment")
        project.writeEntryDouble("Digitizing", "/Snapping/Tolerance", 7.5)
        project.writeEntry("Digitizing", "/Snapping/Unit", int(OrvTolerance.ProjectUnits))
        project.writeEntryBool("Digitizing", "/Snapping/Intersections", True)
        project.setSnapSettingsForLayer(a.id(), True, OrvSnapper.SnapToVertexAndSegment, OrvTolerance.Pixels, 12, False)
        project.setSnapSettingsForLayer(b.id(), False, OrvSnapper.SnapToSegment, OrvTolerance.Pixels, 3, False)
        utils = OrvSnappingUtils()
        utils.readConfigFromProject()
        assert utils.snapToMapMode() == OrvSnappingUtils.SnapAdvanced
        assert utils.defaultSettings() == (3, 7.5, OrvTolerance.ProjectUnits)
        assert utils.snapOnIntersections()
        assert utils.layers() == [LayerConfig(a, Types(V) | E, 12, OrvTolerance.Pixels)]
        project.clear()  # which removes the layers too
        utils.readConfigFromProject()
        assert utils.snapToMapMode() == OrvSnappingUtils.SnapCurrentLayer and utils.defaultSettings()[0] == 0
        assert utils.layers() == []
    finally:
        project.clear()
        registry.removeMapLayers(ids)


def test_deleted_layers_leave_the_configuration():
    layer = memory_layer("Point", ["Point (1 1)"], name="short-lived")
    utils = OrvSnappingUtils()
    utils.setMapSettings(settings([layer]))
    utils.setSnapToMapMode(OrvSnappingUtils.SnapAdvanced)
    utils.setLayers([LayerConfig(layer, V, 1, OrvTolerance.ProjectUnits)])
    utils.setCurrentLayer(layer)
    assert utils.snapToMap(OrvPoint(1, 1)).isValid()
    loc = utils.locatorForLayer(layer)
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(layer)
    registry.removeMapLayer(layer.id())
    del layer
    gc.collect()
    assert utils.layers() == [] and utils.currentLayer() is None
    assert not utils.snapToMap(OrvPoint(1, 1)).isValid()
    with pytest.raises(RuntimeError):
        loc.init()


def test_parent_owns_the_utilities():
    from PyQt5.QtCore import QObject
    parent = QObject()
    utils = OrvSnappingUtils(parent)
    assert utils.parent() is parent
    utils.setSnapOnIntersections(True)
    del parent
    gc.collect()
    with pytest.raises(RuntimeError):
        utils.snapOnIntersections()
