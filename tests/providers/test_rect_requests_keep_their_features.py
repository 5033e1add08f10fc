"""A rectangle request gives, through every vector provider of the registry
and through the layer over its edit buffer, exactly the features whose
geometry meets the rectangle (its edges included), in the provider's order,
each with the bounding box its geometry works out: the points of one small
layer against rectangles inside, on the points' rows and columns, and
missing them, with features added, moved and deleted in the edit buffer."""
import struct

import pytest

from every_provider import KINDS, ROWS, make_layer
from orvo._core import OrvFeature, OrvFeatureRequest, OrvGeometry, OrvPoint, OrvProviderRegistry, OrvRectangle

RECTS = [(2.5, 0.5, 6.5, 2.5), (2, 1, 5, 3), (-1, -1, 20, 20), (30, 30, 40, 40), (4, 2, 4, 2)]
# Providers that read no features: raster providers. The postgres provider's
# rectangles are tested in postgres/test_postgres_filter_rect.py.
NOT_HERE = {"gdal", "postgres"}


def sides(box):
    return struct.pack("<4d", box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum())


def inside(points, rect):
    x0, y0, x1, y1 = rect
    return sorted(n for n, (x, y) in points.items() if x0 <= x <= x1 and y0 <= y <= y1)


def read(source, rect):
    out = []
    for f in source.getFeatures(OrvFeatureRequest(OrvRectangle(*rect))):
        g = f.geometry()
        fresh = OrvGeometry()
        fresh.fromWkb(g.asWkb())
        assert sides(g.boundingBox()) == sides(fresh.boundingBox())
        out.append(f.attribute("n"))
    return out


@pytest.mark.parametrize("kind", KINDS)
def test_rect_requests_give_the_features_that_meet_them(tmp_path, kind):
    layer = make_layer(kind, str(tmp_path))
    points = {n: (x, y) for n, _, x, y in ROWS}
    whole = [f.attribute("n") for f in layer.getFeatures()]
    for rect in RECTS:
        ours = read(layer.dataProvider(), rect)
        assert sorted(ours) == inside(points, rect), rect
        # In the provider's own order.
        assert ours == [n for n in whole if n in set(ours)]
        assert read(layer, rect) == ours
    if not layer.dataProvider().capabilities() & layer.dataProvider().AddFeatures:
        return
    # The edit buffer: one point added, one moved into and one out of the rectangles, one deleted.
    ids = {f.attribute("n"): f.id() for f in layer.getFeatures()}
    assert layer.startEditing()
    added = OrvFeature(layer.fields())
    added["n"] = 100
    added["name"] = "added"
    added.setGeometry(OrvGeometry.fromPoint(OrvPoint(3, 2)))
    assert layer.addFeature(added)
    assert layer.changeGeometry(ids[1], OrvGeometry.fromPoint(OrvPoint(4, 2)))
    assert layer.changeGeometry(ids[24], OrvGeometry.fromPoint(OrvPoint(35, 35)))
    assert layer.deleteFeature(ids[13])
    edited = dict(points)
    edited.update({100: (3, 2), 1: (4, 2), 24: (35, 35)})
    del edited[13]
    for rect in RECTS:
        assert sorted(read(layer, rect)) == inside(edited, rect), rect
    layer.rollBack()


def test_every_vector_provider_is_asked_for_rectangles():
    assert set(OrvProviderRegistry.instance().providerList()) - NOT_HERE == set(KINDS)
