"""OrvSpatialIndex against rtree (libspatialindex through ctypes): inserting
features one by one, bulk loading from an iterator, and window queries.
Prints the ratios (ours / rtree; below 1 is faster): medians of interleaved
pairs with their ranges.

    PYTHONPATH=build/python /usr/bin/python3 bench/feature/bench_spatialindex.py [count] [queries]
"""
import os
import random
import sys

import rtree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import (OrvAbstractFeatureIterator, OrvFeature, OrvFeatureIterator, OrvFeatureRequest,  # noqa: E402
                        OrvGeometry, OrvRectangle, OrvSpatialIndex)


class FeatureList(OrvAbstractFeatureIterator):
    def __init__(self, features):
        super().__init__(OrvFeatureRequest())
        self.it = iter(features)

    def fetchFeature(self, f):
        nxt = next(self.it, None)
        if nxt is None:
            return False
        f.setFeatureId(nxt.id())
        f.setGeometry(nxt.geometry())
        return True

    def rewind(self):
        return False

    def close(self):
        return True


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    queries = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    rng = random.Random(1)
    boxes = []
    for _ in range(count):
        x, y = rng.uniform(0, 1000), rng.uniform(0, 1000)
        boxes.append((x, y, x + rng.uniform(0, 1), y + rng.uniform(0, 1)))
    windows = []
    for _ in range(queries):
        x, y = rng.uniform(0, 1000), rng.uniform(0, 1000)
        windows.append((x, y, x + 2, y + 2))

    features = []
    for fid, b in enumerate(boxes):
        f = OrvFeature(fid)
        f.setGeometry(OrvGeometry.fromRect(OrvRectangle(*b)))
        features.append(f)

    def ours_insert():
        idx = OrvSpatialIndex()
        for f in features:
            idx.insertFeature(f)
        return idx

    def peer_insert():
        idx = rtree.index.Index()
        for fid, b in enumerate(boxes):
            idx.insert(fid, b)
        return idx

    insert = compare(ours_insert, peer_insert, pairs=3, warm=False)
    ours, peer = insert.ours_result, insert.peer_result
    print(f"{count} inserted one by one, ours / rtree: {insert}")

    bulk = compare(lambda: OrvSpatialIndex(OrvFeatureIterator(FeatureList(features))),
                   lambda: rtree.index.Index(((fid, b, None) for fid, b in enumerate(boxes))), pairs=3, warm=False)
    print(f"{count} bulk loaded from a stream, ours / rtree: {bulk}")

    rects = [OrvRectangle(*w) for w in windows]
    query = compare(lambda: sum(len(ours.intersects(r)) for r in rects),
                    lambda: sum(len(list(peer.intersection(w))) for w in windows))
    assert query.ours_result == query.peer_result, (query.ours_result, query.peer_result)
    print(f"{queries} window queries ({query.ours_result} hits each), ours / rtree: {query}")


if __name__ == "__main__":
    main()
