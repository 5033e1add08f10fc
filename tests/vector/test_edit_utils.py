"""Geometry edits by feature id (vertices, rings, parts, translation,
splitting, reshaping) checked with shapely, and their refusals."""
import pytest
from shapely import wkt as swkt

from orvo._core import (OrvGeometry, OrvLineStringV2, OrvPoint, OrvPointV2, OrvVectorLayer, OrvVectorLayerEditUtils)

from vectorutils import memory_layer, shown

SQUARE = "Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))"


@pytest.fixture
def polys():
    layer = memory_layer("Polygon?crs=EPSG:3857&field=id:integer", "polys",
                         rows=[((1,), SQUARE), ((2,), "Polygon ((20 0, 30 0, 30 10, 20 10, 20 0))")])
    assert layer.startEditing()
    return layer


def geom(layer, fid):
    return swkt.loads(shown(layer)[fid][1])


def pts(*xy):
    return [OrvPoint(x, y) for x, y in xy]


def test_vertex_edits(polys):
    utils = OrvVectorLayerEditUtils(polys)
    assert utils.moveVertex(-5, -5, 1, 0)
    g = geom(polys, 1)
    assert (-5, -5) in list(g.exterior.coords)
    assert utils.insertVertex(5, -2, 1, 1)
    assert len(geom(polys, 1).exterior.coords) == 6
    assert utils.moveVertexV2(OrvPointV2(1, 1), 2, 0)
    assert (1, 1) in list(geom(polys, 2).exterior.coords)
    assert utils.deleteVertexV2(1, 1) == OrvVectorLayer.Success
    assert len(geom(polys, 1).exterior.coords) == 5
    assert utils.deleteVertexV2(999, 1) == OrvVectorLayer.FetchFeatureFailed
    with pytest.raises(TypeError):
        utils.moveVertexV2(None, 1, 0)


def test_ring_part_translate(polys):
    utils = OrvVectorLayerEditUtils(polys)
    ring = pts((2, 2), (4, 2), (4, 4), (2, 4), (2, 2))
    result, fid = utils.addRing(ring)
    assert (result, fid) == (0, 1)
    g = geom(polys, 1)
    assert len(g.interiors) == 1 and g.area == pytest.approx(100 - 4)
    # Targets limit where the ring may go.
    assert utils.addRing(pts((22, 2), (24, 2), (24, 4), (22, 2)), targetFeatureIds=[1])[0] != 0
    assert utils.addRing(pts((22, 2), (24, 2), (24, 4), (22, 2)), targetFeatureIds=[2]) == (0, 2)
    assert utils.addRing(pts((0, 0), (1, 1)))[0] == 2
    assert utils.translateFeature(2, 100, 0) == 0
    assert geom(polys, 2).bounds == (120, 0, 130, 10)
    # A second part would make a multi polygon, which this layer does not take.
    assert utils.addPart(pts((50, 50), (60, 50), (60, 60), (50, 50)), 1) != 0
    assert geom(polys, 1).geom_type == "Polygon"
    assert utils.boundingBoxFromPointList(pts((1, 5), (-2, 3))) == (0, -2.0, 3.0, 1.0, 5.0)


@pytest.fixture
def multi():
    layer = memory_layer("MultiPolygon?crs=EPSG:3857&field=id:integer", "multi",
                         rows=[((1,), "MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)))"),
                               ((2,), "MultiPolygon (((20 0, 30 0, 30 10, 20 10, 20 0)))")])
    assert layer.startEditing()
    return layer


def test_parts(multi):
    utils = OrvVectorLayerEditUtils(multi)
    assert utils.addPart(pts((50, 50), (60, 50), (60, 60), (50, 50)), 1) == 0
    g = geom(multi, 1)
    assert g.geom_type == "MultiPolygon" and len(g.geoms) == 2 and g.area == pytest.approx(150)
    line = OrvLineStringV2()
    line.setPoints([OrvPointV2(70, 70), OrvPointV2(80, 70), OrvPointV2(80, 80), OrvPointV2(70, 70)])
    assert utils.addCurvedPart(line, 1) == 0
    assert line.numPoints() == 4  # stays the caller's
    assert len(geom(multi, 1).geoms) == 3
    assert utils.addPart(pts((50, 50), (60, 50)), 999) != 0


def test_split_and_reshape(polys):
    before = shown(polys)
    assert polys.splitFeatures(pts((5, -1), (5, 11))) == 0
    rows = shown(polys)
    assert len(rows) == 3
    pieces = [swkt.loads(w) for fid, (a, w) in rows.items() if a == [1]]
    assert sorted(round(p.area, 6) for p in pieces) == [50, 50]
    assert polys.undoStack().count() == 1
    polys.undoStack().undo()
    assert shown(polys) == before
    assert polys.reshape(pts((-1, 5), (5, 15), (11, 5))) == 0
    assert geom(polys, 1).area > 100
    assert polys.splitFeatures(pts((100, 100), (101, 101))) != 0


def test_split_parts_keeps_one_feature(multi):
    assert multi.splitParts(pts((25, -1), (25, 11))) == 0
    g = geom(multi, 2)
    assert g.geom_type == "MultiPolygon" and len(g.geoms) == 2 and g.area == pytest.approx(100)
    assert len(shown(multi)) == 2


def test_utils_outlive_their_layer():
    layer = memory_layer("Polygon?field=id:integer", rows=[((1,), SQUARE)])
    utils = OrvVectorLayerEditUtils(layer)
    del layer  # the utilities keep the Python layer alive
    assert utils.cache() is not None


def test_without_layer_or_edit_mode_every_call_fails():
    for utils in (OrvVectorLayerEditUtils(None), OrvVectorLayerEditUtils(memory_layer("Polygon?field=id:integer", rows=[((1,), SQUARE)]))):
        assert not utils.moveVertex(1, 1, 1, 0)
        assert not utils.insertVertex(1, 1, 1, 0)
        assert utils.deleteVertexV2(1, 0) == OrvVectorLayer.InvalidLayer
        assert utils.addRing(pts((2, 2), (4, 2), (4, 4), (2, 2)))[0] != 0
        assert utils.addPart(pts((2, 2), (4, 2), (4, 4), (2, 2)), 1) != 0
        assert utils.translateFeature(1, 1, 1) != 0
        assert utils.splitFeatures(pts((5, -1), (5, 11))) != 0
    assert OrvVectorLayerEditUtils(None).cache() is None
