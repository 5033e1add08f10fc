"""Obstacles keep labels off features: a layer that draws no labels of its
own, polygon interiors and boundaries, concave outlines; a label goes over
an obstacle only when no free position is left. Label boxes are checked
against the obstacles with shapely."""
import pytest
from shapely.geometry import Polygon, box

from orvo._core import OrvGeometry, OrvPalLayerSettings, OrvPoint

from labeling_helpers import all_labels, make_layer, point, render, settings


def polygon_layer(*rings):
    return make_layer("Polygon", [OrvGeometry.fromPolygon([[OrvPoint(x, y) for x, y in ring]]) for ring in rings])


def obstacle_only(layer, obstacle_type=OrvPalLayerSettings.PolygonInterior, factor=1.0):
    s = OrvPalLayerSettings()
    s.enabled = True
    s.drawLabels = False
    s.obstacle = True
    s.obstacleType = obstacle_type
    s.obstacleFactor = factor
    s.writeToLayer(layer)
    return layer


def label_box(lab):
    r = lab.labelRect
    return box(r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())


# The point's preferred place, above and to its right, lies in the square.
SQUARE = [(500, 500), (700, 500), (700, 700), (500, 700), (500, 500)]


@pytest.mark.parametrize("obstacle_type", [OrvPalLayerSettings.PolygonInterior, OrvPalLayerSettings.PolygonWhole])
def test_label_keeps_out_of_an_obstacle_layer_that_draws_no_labels(obstacle_type):
    points = make_layer("Point", [point(500, 500)])
    settings().writeToLayer(points)
    _, results = render([points])
    free = all_labels(results)[0]
    assert label_box(free).intersects(Polygon(SQUARE).buffer(-1))

    obstacles = obstacle_only(polygon_layer(SQUARE), obstacle_type)
    _, results = render([points, obstacles])
    labels = all_labels(results)
    assert [lab.labelText for lab in labels] == ["L0"]
    assert not label_box(labels[0]).intersects(Polygon(SQUARE).buffer(-1e-6))


def test_concave_obstacle_leaves_its_notch_free():
    # A U open to the top around the point: the label fits in the notch, above the point.
    u = [(300, 300), (800, 300), (800, 800), (650, 800), (650, 420), (450, 420), (450, 800), (300, 800), (300, 300)]
    points = make_layer("Point", [point(500, 430)], values=[["x", 0.0]])
    settings().writeToLayer(points)
    _, results = render([points, obstacle_only(polygon_layer(u))])
    lab = all_labels(results)[0]
    assert not label_box(lab).intersects(Polygon(u).buffer(-1e-6))
    assert 450 <= lab.labelRect.xMinimum() and lab.labelRect.xMaximum() <= 650 and lab.labelRect.yMinimum() >= 420


def test_boundary_obstacle_lets_labels_inside_but_not_across_the_edge():
    big = [(100, 100), (900, 100), (900, 900), (100, 900), (100, 100)]
    # The preferred place would cross the right edge.
    points = make_layer("Point", [point(880, 500)])
    settings().writeToLayer(points)
    _, results = render([points, obstacle_only(polygon_layer(big), OrvPalLayerSettings.PolygonBoundary)])
    lab = all_labels(results)[0]
    assert Polygon(big).contains(label_box(lab))


def test_label_goes_over_the_obstacle_when_no_free_position_is_left():
    everywhere = [(-10, -10), (1010, -10), (1010, 1010), (-10, 1010), (-10, -10)]
    points = make_layer("Point", [point(500, 500)])
    settings().writeToLayer(points)
    _, results = render([points, obstacle_only(polygon_layer(everywhere))])
    assert [lab.labelText for lab in all_labels(results)] == ["L0"]


def test_labelled_polygons_keep_other_layers_labels_off_their_interior():
    polygons = polygon_layer(SQUARE)
    settings(placement=OrvPalLayerSettings.Horizontal, obstacle=True).writeToLayer(polygons)
    points = make_layer("Point", [point(500, 500)], values=[["P", 0.0]])
    settings().writeToLayer(points)
    _, results = render([points, polygons])
    by_text = {lab.labelText: lab for lab in all_labels(results)}
    assert not label_box(by_text["P"]).intersects(Polygon(SQUARE).buffer(-1e-6))
