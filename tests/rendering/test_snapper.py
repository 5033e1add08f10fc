"""The older snapper: positions of several layers by map distance, snap
modes, excluded points, CRS transforms (pyproj) and its records."""
import gc
import math
import os
import random
import sys
import warnings

import pytest
from pyproj import Transformer
from shapely.geometry import Point
from PyQt5.QtCore import QPoint, QSize

from orvo._core import (OrvCoordinateReferenceSystem, OrvMapRenderer, OrvMapSettings, OrvPoint, OrvRectangle, OrvSnapper,
                        OrvSnappingResult, OrvTolerance)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "editing"))
from snaputils import memory_layer, random_lines, shapes, vertices  # noqa: E402


def settings(crs="EPSG:3857", transform=False):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    ms.setCrsTransformEnabled(transform)
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 1000, 1000))
    return ms


def snap_layer(layer, tol, snap_to=OrvSnapper.SnapToVertex, unit=OrvTolerance.LayerUnits):
    s = OrvSnapper.SnapLayer()
    s.mLayer, s.mTolerance, s.mSnapTo, s.mUnitType = layer, tol, snap_to, unit
    return s


def test_records():
    s = OrvSnapper.SnapLayer()
    assert (s.mLayer, s.mTolerance, s.mSnapTo, s.mUnitType) == (None, 0.0, OrvSnapper.SnapToVertex, OrvTolerance.LayerUnits)
    s.mSnapTo = 7
    assert s.mSnapTo == 7
    assert OrvSnapper.SnapLayer(s).mSnapTo == 7


def test_all_results_within_tolerance_against_brute_force():
    rng = random.Random(9)
    a = memory_layer("LineString", random_lines(rng, 60), name="a")
    b = memory_layer("LineString", random_lines(rng, 60), name="b")
    snapper = OrvSnapper(settings())
    snapper.setSnapLayers([snap_layer(a, 30), snap_layer(b, 3, unit=OrvTolerance.Pixels)])  # 3 px = 30 m
    snapper.setSnapMode(OrvSnapper.SnapWithResultsWithinTolerances)
    for _ in range(60):
        p = (rng.uniform(0, 1000), rng.uniform(0, 1000))
        expected = []
        for layer in (a, b):
            for fid, g in shapes(layer).items():
                d = min(Point(v).distance(Point(p)) for v in vertices(g))
                if d <= 30:
                    expected.append((d, layer.name(), fid))
        rc, results = snapper.snapMapPoint(OrvPoint(*p))
        assert rc == 0
        got = [(r.snappedVertex.distance(OrvPoint(*p)), r.layer.name(), r.snappedAtGeometry) for r in results]
        assert sorted(x[1:] for x in got) == sorted(x[1:] for x in expected)
        assert [x[0] for x in got] == sorted(x[0] for x in got)  # nearest first
        if expected:
            snapper.setSnapMode(OrvSnapper.SnapWithOneResult)
            rc, one = snapper.snapMapPoint(OrvPoint(*p))
            assert len(one) == 1 and one[0].snappedVertex.distance(OrvPoint(*p)) == pytest.approx(min(expected)[0])
            snapper.setSnapMode(OrvSnapper.SnapWithResultsWithinTolerances)


def test_same_position_mode_and_excluded_points():
    layer = memory_layer("LineString", ["LineString (0 0, 10 0)", "LineString (10 0, 10 10)", "LineString (12 0, 20 0)"])
    snapper = OrvSnapper(settings())
    snapper.setSnapLayers([snap_layer(layer, 5)])
    snapper.setSnapMode(OrvSnapper.SnapWithResultsForSamePosition)
    rc, results = snapper.snapMapPoint(OrvPoint(10.5, 0.5))
    assert sorted(r.snappedAtGeometry for r in results) == [1, 2]
    assert all(r.snappedVertex == OrvPoint(10, 0) for r in results)
    rc, results = snapper.snapMapPoint(OrvPoint(10.5, 0.5), excludePoints=[OrvPoint(10, 0)])
    assert [(r.snappedAtGeometry, r.snappedVertex) for r in results] == [(3, OrvPoint(12, 0))]
    rc, results = snapper.snapMapPoint(OrvPoint(10.5, 0.5), [OrvPoint(10, 0)])
    assert len(results) == 1
    with pytest.raises(TypeError):
        snapper.snapMapPoint(OrvPoint(0, 0), [OrvPoint(0, 0), "x"])
    assert snapper.snapMapPoint(OrvPoint(500, 500)) == (0, [])
    # Segments: the positions on them, with the ends as before and after vertices.
    snapper.setSnapLayers([snap_layer(layer, 2, OrvSnapper.SnapToSegment)])
    snapper.setSnapMode(OrvSnapper.SnapWithOneResult)
    rc, (r,) = snapper.snapMapPoint(OrvPoint(4, 1))
    assert (r.snappedVertex, r.snappedVertexNr, r.beforeVertex, r.afterVertex) == (OrvPoint(4, 0), -1, OrvPoint(0, 0), OrvPoint(10, 0))
    # A snap layer without a layer is reported, the others still searched.
    snapper.setSnapLayers([snap_layer(None, 1), snap_layer(layer, 2, OrvSnapper.SnapToSegment)])
    rc, results = snapper.snapMapPoint(OrvPoint(4, 1))
    assert rc == 1 and len(results) == 1


def test_layer_in_another_crs_matches_pyproj():
    layer = memory_layer("LineString", ["LineString (2 48, 2.5 48.2)"], crs="EPSG:4326")
    to_merc = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    vx, vy = to_merc.transform(2.5, 48.2)
    snapper = OrvSnapper(settings(transform=True))
    snapper.setSnapLayers([snap_layer(layer, 100, unit=OrvTolerance.ProjectUnits)])
    rc, (r,) = snapper.snapMapPoint(OrvPoint(vx + 30, vy + 40))
    assert (r.snappedVertex.x(), r.snappedVertex.y()) == pytest.approx((vx, vy), abs=1e-3)
    bx, by = to_merc.transform(2, 48)
    assert (r.beforeVertex.x(), r.beforeVertex.y()) == pytest.approx((bx, by), abs=1e-3)
    assert snapper.snapMapPoint(OrvPoint(vx + 300, vy))[1] == []


def test_device_positions_and_deprecated_forms():
    layer = memory_layer("Point", ["Point (505 495)"])
    ms = settings()  # 10 map units per pixel, y up
    snapper = OrvSnapper(ms)
    snapper.setSnapLayers([snap_layer(layer, 1, unit=OrvTolerance.Pixels)])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rc, results = snapper.snapPoint(QPoint(50, 50))
        assert [w.category for w in caught] == [DeprecationWarning]
    assert [r.snappedVertex for r in results] == [OrvPoint(505, 495)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            snapper.snapPoint(QPoint(50, 50))
        OrvSnapper(ms)  # no warning
        with pytest.raises(DeprecationWarning):
            OrvSnapper(OrvMapRenderer())

    renderer = OrvMapRenderer()
    renderer.setOutputSize(QSize(100, 100), 96)
    renderer.setExtent(OrvRectangle(0, 0, 1000, 1000))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from_renderer = OrvSnapper(renderer)
    from_renderer.setSnapLayers([snap_layer(layer, 1, unit=OrvTolerance.Pixels)])
    assert len(from_renderer.snapMapPoint(OrvPoint(500, 500))[1]) == 1
    renderer.setExtent(OrvRectangle(0, 0, 100, 100))  # now 1 m per pixel: followed
    assert from_renderer.snapMapPoint(OrvPoint(500, 500))[1] == []
    del renderer
    gc.collect()
    assert from_renderer.snapMapPoint(OrvPoint(500, 500))[1] == []  # its last settings


def test_snapper_keeps_its_own_settings():
    layer = memory_layer("Point", ["Point (505 495)"])
    ms = settings()
    snapper = OrvSnapper(ms)
    copy = OrvSnapper(snapper)
    for s in (snapper, copy):
        s.setSnapLayers([snap_layer(layer, 1, unit=OrvTolerance.Pixels)])
    ms.setExtent(OrvRectangle(0, 0, 10, 10))
    del ms
    gc.collect()
    for s in (snapper, copy):
        assert len(s.snapMapPoint(OrvPoint(500, 500))[1]) == 1
