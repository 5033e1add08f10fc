"""The layer cache: what it keeps, what it answers from memory, how it
follows the layer's edits, and cache indexes written in Python."""
import gc

import pytest

from orvo._core import (OrvAbstractCacheIndex, OrvCachedFeatureIterator, OrvCacheIndexFeatureId, OrvFeature,
                        OrvFeatureIterator, OrvFeatureRequest, OrvGeometry, OrvRectangle, OrvVectorLayerCache)

from vectorutils import memory_layer, shown

ROWS = [(("p%d" % i, i, i / 10), "Point (%d %d)" % (i, i)) for i in range(1, 31)]


@pytest.fixture
def layer():
    return memory_layer(rows=ROWS)


def test_reads_fill_cache_within_size(layer):
    cache = OrvVectorLayerCache(layer, 10)
    assert cache.cachedFeatureIds() == []
    got = {f.id(): f.attributes() for f in cache.getFeatures()}
    assert got == {fid: a for fid, (a, _) in shown(layer).items()}
    assert len(cache.cachedFeatureIds()) == 10
    assert set(cache.cachedFeatureIds()) == set(range(21, 31))  # the last ones read stay
    f = OrvFeature()
    assert cache.featureAtId(25, f) and f.attribute("pop") == 25
    assert cache.featureAtId(3, f, skipCache=True) and cache.isFidCached(3)
    assert not cache.featureAtId(999, f)
    assert cache.removeCachedFeature(3) and not cache.isFidCached(3)


def test_full_cache_answers_requests_from_memory(layer):
    cache = OrvVectorLayerCache(layer, 5)
    cache.setFullCache(True)
    assert cache.hasFullCache() and len(cache.cachedFeatureIds()) == 30
    rect = OrvRectangle(4.5, 4.5, 8.5, 8.5)
    assert sorted(f.id() for f in cache.getFeatures(OrvFeatureRequest(rect))) == [5, 6, 7, 8]
    expr = OrvFeatureRequest().setFilterExpression('"pop" % 7 = 0')
    assert sorted(f.id() for f in cache.getFeatures(featureRequest=expr)) == [7, 14, 21, 28]
    # Served from memory: a change in the provider behind the layer's back is not seen.
    assert layer.dataProvider().deleteFeatures([7])
    assert 7 in [f.id() for f in cache.getFeatures(expr)]


def test_cache_follows_edits(layer):
    cache = OrvVectorLayerCache(layer, 100)
    cache.setFullCache(True)
    changes = []
    cache.attributeValueChanged.connect(lambda fid, i, v: changes.append((fid, i, v)))
    assert layer.startEditing()
    assert layer.changeAttributeValue(2, 1, 200)
    assert layer.changeGeometry(3, OrvGeometry.fromWkt("Point (50 50)"))
    assert layer.deleteFeature(4)
    f = OrvFeature(layer.fields())
    f.setAttributes(["n", 1, 0.5])
    f.setGeometry(OrvGeometry.fromWkt("Point (0 0)"))
    assert layer.addFeature(f)
    rows = {g.id(): (g.attributes(), g.geometry().exportToWkt()) for g in cache.getFeatures()}
    assert rows == {fid: (a, w) for fid, (a, w) in shown(layer).items()}
    assert changes == [(2, 1, 200)]
    assert 4 not in rows and f.id() in rows


class CountingIndex(OrvAbstractCacheIndex):
    def __init__(self):
        super().__init__()
        self.completed = []
        self.flushed = []

    def flushFeature(self, fid):
        self.flushed.append(fid)

    def flush(self):
        self.flushed.append("all")

    def requestCompleted(self, request, fids):
        self.completed.append(sorted(fids))

    def getCacheIterator(self, iterator, request):
        return False


def test_python_index_lives_with_the_cache(layer):
    cache = OrvVectorLayerCache(layer, 3)
    index = CountingIndex()
    cache.addCacheIndex(index)
    del index
    gc.collect()
    list(cache.getFeatures(OrvFeatureRequest().setFilterFids([1, 2, 3, 4])))
    list(cache.getFeatures(OrvFeatureRequest(10)))
    idx = [i for i in gc.get_objects() if isinstance(i, CountingIndex)]
    assert len(idx) == 1
    assert idx[0].completed == [[1, 2, 3, 4], [10]]
    assert 1 in idx[0].flushed  # pushed out by the size limit


def test_index_feature_id_and_iterators(layer):
    cache = OrvVectorLayerCache(layer, 50)
    list(cache.getFeatures())
    index = OrvCacheIndexFeatureId(cache)
    it = OrvFeatureIterator()
    assert index.getCacheIterator(it, OrvFeatureRequest(4))
    assert [f.id() for f in it] == [4]
    assert not index.getCacheIterator(it, OrvFeatureRequest(400))
    cached = OrvCachedFeatureIterator(cache, OrvFeatureRequest().setFilterFids([2, 5, 99]))
    f = OrvFeature()

    def ids():
        got = []
        while cached.nextFeature(f):
            got.append(f.id())
        return got

    assert ids() == [2, 5]
    # At the end, rewind starts again; after close it cannot.
    assert cached.rewind() and ids() == [2, 5]
    assert cached.close() and not cached.rewind() and ids() == []
    with pytest.warns(DeprecationWarning):
        OrvCachedFeatureIterator(cache, OrvFeatureRequest(), [1])
    with pytest.raises(TypeError):
        OrvAbstractCacheIndex()


def test_cache_outlives_nothing_it_needs():
    layer = memory_layer(rows=ROWS[:3])
    cache = OrvVectorLayerCache(layer, 10)
    deleted = []
    cache.cachedLayerDeleted.connect(lambda: deleted.append(True))
    del layer
    gc.collect()
    # The cache keeps the Python layer alive.
    assert cache.layer() is not None and len(list(cache.getFeatures())) == 3
