"""OrvSpatialIndex against rtree (libspatialindex through ctypes): inserting
features one by one, bulk loading from an iterator, and window queries.
Prints the times and the ratios (ours / rtree; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/feature/bench_spatialindex.py [count] [queries]
"""
import random
import sys
import time

import rtree

from orvo._core import (OrvAbstractFeatureIterator, OrvFeature, OrvFeatureIterator, OrvFeatureRequest, OrvGeometry,
                        OrvRectangle, OrvSpatialIndex)


def timed(label, fn):
    start = time.perf_counter()
    result = fn()
    elapsed = time.perf_counter() - start
    print(f"{label:<48} {elapsed:8.3f} s")
    return elapsed, result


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

    t_ours, ours = timed(f"OrvSpatialIndex: {count} insertFeature", ours_insert)
    t_peer, peer = timed(f"rtree: {count} insert", peer_insert)
    print(f"  insert ratio ours/rtree: {t_ours / t_peer:.2f}")

    t_bulk, _ = timed(f"OrvSpatialIndex: bulk load of {count} from an iterator",
                      lambda: OrvSpatialIndex(OrvFeatureIterator(FeatureList(features))))
    t_pbulk, _ = timed(f"rtree: bulk load of {count} from a stream",
                       lambda: rtree.index.Index(((fid, b, None) for fid, b in enumerate(boxes))))
    print(f"  bulk ratio ours/rtree: {t_bulk / t_pbulk:.2f}")

    rects = [OrvRectangle(*w) for w in windows]
    t_q, n_ours = timed(f"OrvSpatialIndex: {queries} window queries", lambda: sum(len(ours.intersects(r)) for r in rects))
    t_pq, n_peer = timed(f"rtree: {queries} window queries", lambda: sum(len(list(peer.intersection(w))) for w in windows))
    assert n_ours == n_peer, (n_ours, n_peer)
    print(f"  query ratio ours/rtree: {t_q / t_pq:.2f}  ({n_ours} hits each)")


if __name__ == "__main__":
    main()
