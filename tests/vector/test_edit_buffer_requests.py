"""Requests by id and by ids while the edit buffer holds added, changed and
deleted features give what reading the whole layer and keeping those ids
gives, in the same order."""
import pytest

from orvo._core import OrvFeature, OrvFeatureRequest, OrvGeometry, OrvPoint, OrvRectangle, OrvVectorLayer


@pytest.fixture
def edited():
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=k:integer", "pts", "memory")
    features = []
    for i in range(6):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(i, i)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    assert layer.startEditing()
    for i in range(6, 12):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(i, i)))
        assert layer.addFeature(f)
    ids = {f["k"]: f.id() for f in layer.getFeatures()}
    assert layer.deleteFeature(ids[1]) and layer.deleteFeature(ids[7])
    assert layer.changeAttributeValue(ids[2], 0, 20) and layer.changeAttributeValue(ids[8], 0, 80)
    yield layer, ids
    layer.rollBack()


def read(layer, request):
    return [(f.id(), f["k"], f.geometry().asPoint().x() if f.geometry() else None) for f in layer.getFeatures(request)]


@pytest.mark.parametrize("keys", [[8], [7], [1], [2], [9, 3], [11, 6, 10], [0, 7, 8, 1, 99], [], "missing"])
@pytest.mark.parametrize("flags", [OrvFeatureRequest.NoFlags, OrvFeatureRequest.NoGeometry])
def test_requests_by_ids_keep_what_the_whole_layer_gives(edited, keys, flags):
    layer, ids = edited
    wanted = {-12345, 12345} if keys == "missing" else {ids[k] for k in keys if k in ids}
    everything = read(layer, OrvFeatureRequest().setFlags(flags))
    want = [row for row in everything if row[0] in wanted]
    assert read(layer, OrvFeatureRequest().setFilterFids(list(wanted)).setFlags(flags)) == want
    for fid in wanted:
        assert read(layer, OrvFeatureRequest(fid).setFlags(flags)) == [row for row in everything if row[0] == fid]
    # With a rectangle too, the added features are found by their place.
    boxed = read(layer, OrvFeatureRequest(OrvRectangle(5.5, 5.5, 9.5, 9.5)))
    assert boxed == [row for row in read(layer, OrvFeatureRequest()) if 5.5 <= row[2] <= 9.5]
