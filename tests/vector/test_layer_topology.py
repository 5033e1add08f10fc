"""Polygon intersections removed against a layer's features (shapely as the
oracle), the relations a layer's field takes part in, and when drawing may
simplify geometries."""
import warnings

import pytest
import shapely.wkt

from orvo._core import (OrvGeometry, OrvMapLayerRegistry, OrvProject, OrvRenderContext, OrvVectorLayer,
                        OrvVectorSimplifyMethod)

from vectorutils import memory_layer

POLYS = [((1,), "POLYGON((0 0,4 0,4 4,0 4,0 0))"),
         ((2,), "POLYGON((6 0,10 0,10 4,6 4,6 0))"),
         ((3,), "POLYGON((20 20,21 20,21 21,20 20))")]


def polygon_layer(rows=POLYS):
    return memory_layer("Polygon?crs=EPSG:3857&field=n:integer", "polys", rows)


def remove(layer, wkt, ignore=None):
    geom = OrvGeometry.fromWkt(wkt)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        code = layer.removePolygonIntersections(geom) if ignore is None else \
            layer.removePolygonIntersections(geom, ignoreFeatures=ignore)
    return code, geom


def test_intersections_are_cut_away_from_the_callers_geometry():
    layer = polygon_layer()
    wkt = "POLYGON((2 1,8 1,8 3,2 3,2 1))"
    code, geom = remove(layer, wkt)
    assert code == 0
    expected = shapely.wkt.loads(wkt)
    for _, poly in POLYS:
        expected = expected.difference(shapely.wkt.loads(poly))
    assert shapely.wkt.loads(geom.exportToWkt()).symmetric_difference(expected).area < 1e-9
    assert abs(geom.area() - 4.0) < 1e-9


def test_ignored_features_and_edits_count():
    layer = polygon_layer()
    ids = sorted(f.id() for f in layer.getFeatures())
    code, geom = remove(layer, "POLYGON((2 1,8 1,8 3,2 3,2 1))", ignore=[ids[0]])
    assert code == 0 and abs(geom.area() - 8.0) < 1e-9
    # A feature deleted in the edit buffer no longer cuts.
    assert layer.startEditing()
    assert layer.deleteFeature(ids[1])
    code, geom = remove(layer, "POLYGON((2 1,8 1,8 3,2 3,2 1))")
    assert code == 0 and abs(geom.area() - 8.0) < 1e-9


@pytest.mark.parametrize("wkt, code", [
    ("POINT(1 1)", 1),
    ("LINESTRING(0 0,5 5)", 1),
    ("POLYGON((1 1,2 1,2 2,1 2,1 1))", 3),      # wholly covered: left as it was
    ("POLYGON((30 30,31 30,31 31,30 30))", 0),  # nothing to cut
])
def test_geometries_that_cannot_be_cut(wkt, code):
    got, geom = remove(polygon_layer(), wkt)
    assert got == code
    assert shapely.wkt.loads(geom.exportToWkt()).equals(shapely.wkt.loads(wkt))


def test_no_geometry_and_deprecation():
    layer = polygon_layer()
    with pytest.warns(DeprecationWarning):
        assert layer.removePolygonIntersections(None) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            layer.removePolygonIntersections(OrvGeometry.fromWkt("POLYGON((2 1,8 1,8 3,2 3,2 1))"))


@pytest.fixture
def avoiding():
    """Two polygon layers in the registry, the first marked in the project's
    snapping settings to avoid intersections; both removed afterwards."""
    cover = polygon_layer()
    other = memory_layer("Polygon?crs=EPSG:3857&field=n:integer", "other", [((9,), "POLYGON((2 0,8 0,8 4,2 4,2 0))")])
    registry, project = OrvMapLayerRegistry.instance(), OrvProject.instance()
    registry.addMapLayers([cover, other])
    project.setSnapSettingsForLayer(cover.id(), True, 0, 0, 1.0, True)
    project.setSnapSettingsForLayer(other.id(), True, 0, 0, 1.0, False)
    yield cover
    project.setSnapSettingsForLayer(cover.id(), True, 0, 0, 1.0, False)
    registry.removeMapLayers([cover.id(), other.id()])


@pytest.mark.parametrize("wkt, code", [
    ("POLYGON((2 1,8 1,8 3,2 3,2 1))", 0),
    ("POLYGON((1 1,2 1,2 2,1 2,1 1))", 3),      # wholly covered: left as it was
    ("POLYGON((30 30,31 30,31 31,30 30))", 0),  # nothing to cut
    ("LINESTRING(0 0,9 9)", 1),
])
def test_a_geometry_avoids_the_layers_the_project_names(avoiding, wkt, code):
    geom = OrvGeometry.fromWkt(wkt)
    assert geom.avoidIntersections() == code
    expected = shapely.wkt.loads(wkt)
    if code == 0:
        # only the layer that avoids intersections cuts (checked with shapely)
        for _, poly in POLYS:
            expected = expected.difference(shapely.wkt.loads(poly))
    assert shapely.wkt.loads(geom.exportToWkt()).symmetric_difference(expected).area < 1e-9


@pytest.mark.parametrize("layer_uri, editing, optimise, hints, hint, expected", [
    ("Polygon", False, True, "geometry", "geometry", True),
    ("Polygon", False, False, "geometry", "geometry", False),
    ("Polygon", False, True, "none", "geometry", False),
    ("Polygon", True, True, "geometry", "geometry", False),
    ("LineString", False, True, "geometry", "geometry", True),
    ("Point", False, True, "geometry", "geometry", False),
    ("None", False, True, "geometry", "geometry", False),
])
def test_simplify_drawing_can_be_applied(layer_uri, editing, optimise, hints, hint, expected):
    layer = OrvVectorLayer(layer_uri + "?crs=EPSG:3857" if layer_uri != "None" else "None", "l", "memory")
    assert layer.isValid()
    names = {"geometry": OrvVectorSimplifyMethod.GeometrySimplification,
             "none": OrvVectorSimplifyMethod.NoSimplification}
    method = layer.simplifyMethod()
    method.setSimplifyHints(OrvVectorSimplifyMethod.SimplifyHints(names[hints]))
    layer.setSimplifyMethod(method)
    if editing:
        assert layer.startEditing()
    context = OrvRenderContext()
    context.setUseRenderingOptimization(optimise)
    assert layer.simplifyDrawingCanbeApplied(context, names[hint]) is expected


def test_referencing_relations(run_py):
    out = run_py("""
import json
from orvo._core import OrvMapLayerRegistry, OrvProject, OrvRelation, OrvVectorLayer
roads = OrvVectorLayer("LineString?crs=EPSG:4326&field=id:integer&field=town:string&field=kind:string", "roads", "memory")
towns = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string", "towns", "memory")
OrvMapLayerRegistry.instance().addMapLayers([roads, towns])
rel = OrvRelation()
rel.setRelationId("roads_towns")
rel.setRelationName("Roads of towns")
rel.setReferencingLayer(roads.id())
rel.setReferencedLayer(towns.id())
rel.addFieldPair("town", "name")
assert rel.isValid()
OrvProject.instance().relationManager().addRelation(rel)
found = {i: [r.id() for r in roads.referencingRelations(i)] for i in (-1, 0, 1, 2, 99)}
print(json.dumps({"roads": found, "towns": [r.id() for r in towns.referencingRelations(0)]}))
""")
    assert out == {"roads": {"-1": [], "0": [], "1": ["roads_towns"], "2": [], "99": []}, "towns": []}
