import random

import pytest

from orvo._core import (OrvAbstractFeatureIterator, OrvFeature, OrvFeatureIterator, OrvFeatureRequest, OrvGeometry,
                        OrvPoint, OrvRectangle, OrvSpatialIndex)


def feature(fid, rect):
    f = OrvFeature(fid)
    f.setGeometry(OrvGeometry.fromRect(OrvRectangle(*rect)))
    return f


@pytest.fixture(scope="module")
def boxes():
    rng = random.Random(7)
    out = {}
    for fid in range(300):
        x, y = rng.uniform(0, 100), rng.uniform(0, 100)
        out[fid] = (x, y, x + rng.uniform(0.1, 5), y + rng.uniform(0.1, 5))
    return out


def brute_intersects(boxes, q):
    return sorted(fid for fid, (a, b, c, d) in boxes.items() if a <= q[2] and c >= q[0] and b <= q[3] and d >= q[1])


class BoxIterator(OrvAbstractFeatureIterator):
    def __init__(self, boxes):
        super().__init__(OrvFeatureRequest())
        self.items = list(boxes.items())

    def fetchFeature(self, f):
        if not self.items:
            return False
        fid, rect = self.items.pop(0)
        f.setFeatureId(fid)
        if fid % 50 == 0:
            f.setGeometry(OrvGeometry())  # no geometry: skipped
        else:
            f.setGeometry(OrvGeometry.fromRect(OrvRectangle(*rect)))
        return True

    def rewind(self):
        return False

    def close(self):
        return True


@pytest.fixture(scope="module", params=["inserted", "bulk"])
def index(request, boxes):
    if request.param == "bulk":
        return OrvSpatialIndex(OrvFeatureIterator(BoxIterator(boxes))), {k: v for k, v in boxes.items() if k % 50}
    idx = OrvSpatialIndex()
    for fid, rect in boxes.items():
        assert idx.insertFeature(feature(fid, rect))
    return idx, boxes


@pytest.mark.parametrize("query", [(10, 10, 30, 30), (0, 0, 100, 100), (50, 50, 50.5, 50.5), (200, 200, 300, 300),
                                   (30, 30, 10, 10)])
def test_intersects_matches_brute_force(index, query):
    idx, boxes = index
    q = (min(query[0], query[2]), min(query[1], query[3]), max(query[0], query[2]), max(query[1], query[3]))
    assert sorted(idx.intersects(OrvRectangle(*query))) == brute_intersects(boxes, q)


@pytest.mark.parametrize("point, k", [((50, 50), 1), ((0, 0), 5), ((99, 1), 10)])
def test_nearest_neighbours_match_brute_force(index, point, k):
    idx, boxes = index

    def dist(rect):
        dx = max(rect[0] - point[0], 0, point[0] - rect[2])
        dy = max(rect[1] - point[1], 0, point[1] - rect[3])
        return (dx * dx + dy * dy) ** 0.5

    got = idx.nearestNeighbor(OrvPoint(*point), k)
    assert len(got) >= k
    expected = sorted(boxes, key=lambda fid: dist(boxes[fid]))
    worst = dist(boxes[expected[k - 1]])
    assert all(dist(boxes[fid]) <= worst + 1e-9 for fid in got)


def test_results_are_lists(index):
    idx, _ = index
    assert idx.intersects(OrvRectangle(500, 500, 600, 600)) == []
    assert idx.nearestNeighbor(OrvPoint(0, 0), 0) == []
    assert type(idx.refs()) is int


def test_delete_feature():
    idx = OrvSpatialIndex()
    a, b = feature(1, (0, 0, 1, 1)), feature(2, (0, 0, 2, 2))
    assert idx.insertFeature(a) and idx.insertFeature(b)
    assert sorted(idx.intersects(OrvRectangle(0, 0, 1, 1))) == [1, 2]
    assert idx.deleteFeature(a)
    assert not idx.deleteFeature(a)
    assert idx.intersects(OrvRectangle(0, 0, 1, 1)) == [2]


def test_features_without_geometry_are_refused():
    idx = OrvSpatialIndex()
    assert not idx.insertFeature(OrvFeature(1))
    assert not idx.deleteFeature(OrvFeature(1))
    assert idx.intersects(OrvRectangle(-1e9, -1e9, 1e9, 1e9)) == []


def test_copies_share_the_tree():
    idx = OrvSpatialIndex()
    assert idx.refs() == 1
    copy = OrvSpatialIndex(idx)
    assert idx.refs() == 2
    copy.insertFeature(feature(5, (0, 0, 1, 1)))
    assert idx.intersects(OrvRectangle(0, 0, 1, 1)) == [5]
    del copy
    assert idx.refs() == 1


def test_empty_iterator_gives_an_empty_index():
    idx = OrvSpatialIndex(OrvFeatureIterator())
    assert idx.intersects(OrvRectangle(0, 0, 1, 1)) == []
    assert idx.insertFeature(feature(1, (0, 0, 1, 1)))
    assert idx.intersects(OrvRectangle(0, 0, 1, 1)) == [1]


@pytest.mark.parametrize("call", [
    lambda idx: idx.intersects(None),
    lambda idx: idx.nearestNeighbor(None, 1),
    lambda idx: idx.insertFeature(None),
    lambda idx: idx.nearestNeighbor(OrvPoint(0, 0), "1"),
])
def test_bad_arguments(call):
    with pytest.raises(TypeError):
        call(OrvSpatialIndex())


def test_nan_query_finds_nothing():
    idx = OrvSpatialIndex()
    idx.insertFeature(feature(1, (0, 0, 1, 1)))
    assert idx.intersects(OrvRectangle(float("nan"), 0, 1, 1)) == []
    assert idx.nearestNeighbor(OrvPoint(float("nan"), 0), 1) == []


def test_infinite_boxes_are_refused_like_nan(run_cases):
    # Once a feature with an infinite box was in the tree, deleting other
    # features crashed inside the index: run in a child.
    prelude = """
        def feature(fid, rect):
            f = OrvFeature(fid)
            f.setGeometry(OrvGeometry.fromRect(OrvRectangle(*rect)))
            return f

        def point(fid, x, y):
            f = OrvFeature(fid)
            f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
            return f

        def scenario():
            idx = OrvSpatialIndex()
            boxes = [feature(i, (i, i, i + 1, i + 1)) for i in range(300)]
            assert all(idx.insertFeature(f) for f in boxes)
            refused = [idx.insertFeature(f) for f in (feature(1000, (-inf, -inf, inf, inf)), feature(1001, (0, 0, inf, 1)),
                                                      point(1002, inf, 0), point(1003, 0, -inf), point(1004, nan, 0))]
            deleted = [idx.deleteFeature(f) for f in boxes[::2]]
            gone = idx.deleteFeature(feature(1000, (-inf, -inf, inf, inf)))
            left = sorted(idx.intersects(OrvRectangle(-1e300, -1e300, 1e300, 1e300)))
            queries = (idx.intersects(OrvRectangle(-inf, -inf, inf, inf)), idx.intersects(OrvRectangle(0, 0, inf, 5)),
                       idx.nearestNeighbor(OrvPoint(inf, 0), 2), idx.nearestNeighbor(OrvPoint(0, -inf), 2),
                       idx.nearestNeighbor(OrvPoint(0.2, 0.2), 1))
            bulk = OrvSpatialIndex(OrvFeatureIterator(FeatureList([feature(1, (0, 0, 1, 1)), feature(2, (0, 0, inf, 1)), point(3, 2, 2)])))
            return (refused, all(deleted), gone, left == list(range(1, 300, 2)), queries,
                    sorted(bulk.intersects(OrvRectangle(-10, -10, 10, 10))))

        class FeatureList(OrvAbstractFeatureIterator):
            def __init__(self, features):
                super().__init__(OrvFeatureRequest())
                self.features = features

            def fetchFeature(self, f):
                if not self.features:
                    return False
                g = self.features.pop(0)
                f.setFeatureId(g.id())
                f.setGeometry(g.geometry())
                return True

            def rewind(self):
                return False

            def close(self):
                return True
    """
    case = "scenario()"
    assert run_cases([case], prelude) == {case: "([False, False, False, False, False], True, False, True, ([], [], [], [], [1]), [1, 3])"}


def built(kind, count, seed):
    """An index of count boxes (some of them points, some repeated), made by
    inserts, by a bulk load, or by inserts followed by deletes of a third."""
    rng = random.Random(seed)
    boxes = {}
    for fid in range(count):
        x, y = rng.uniform(0, 100), rng.uniform(0, 100)
        w, h = (0, 0) if fid % 7 == 0 else (rng.uniform(0, 8), rng.uniform(0, 8))
        boxes[fid] = boxes[fid - 3] if fid % 11 == 10 else (x, y, x + w, y + h)
    if kind == "bulk":
        return OrvSpatialIndex(OrvFeatureIterator(BoxIterator(boxes)))
    idx = OrvSpatialIndex()
    for fid, rect in boxes.items():
        idx.insertFeature(feature(fid, rect))
    if kind == "deleted":
        for fid in range(0, count, 3):
            assert idx.deleteFeature(feature(fid, boxes[fid]))
    return idx


def windows(seed, n=6):
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        x, y = rng.uniform(-5, 100), rng.uniform(-5, 100)
        s = rng.choice([0, 0.5, 5, 40])
        out.append((x, y, x + s, y + s))
    return out


@pytest.mark.parametrize("kind", ["inserted", "bulk", "deleted"])
@pytest.mark.parametrize("count", [1, 90, 3000])
def test_many_queries_give_the_ids_of_the_first_queries_in_their_order(kind, count):
    """An index asked many times between changes answers from a copy of its
    tree: the same ids, in the same order, as the tree itself gives the first
    queries after a change."""
    for seed in range(3):
        first = built(kind, count, seed)
        # a few queries only: answered by the tree itself
        expected = [first.intersects(OrvRectangle(*w)) for w in windows(seed)]
        many = built(kind, count, seed)
        for w in windows(seed + 100, n=4000):
            many.intersects(OrvRectangle(*w))
        assert [many.intersects(OrvRectangle(*w)) for w in windows(seed)] == expected
        # a change drops the copy, and the answers follow the tree again
        many.insertFeature(feature(10 ** 6, (0, 0, 100, 100)))
        first.insertFeature(feature(10 ** 6, (0, 0, 100, 100)))
        assert [many.intersects(OrvRectangle(*w)) for w in windows(seed)] == \
            [first.intersects(OrvRectangle(*w)) for w in windows(seed)]
