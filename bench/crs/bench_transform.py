"""Transforming points EPSG:4326 -> EPSG:3857: OrvCoordinateTransform against
pyproj, one call per point and in bulk. Prints the times and the ratios
(ours / pyproj; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/crs/bench_transform.py [count]
"""
import os
import random
import sys
import tempfile

# The CRS database is built on first use; keep it out of the user's folders.
os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))

import pyproj  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvPoint  # noqa: E402


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rng = random.Random(42)
    xs = [rng.uniform(-180, 180) for _ in range(count)]
    ys = [rng.uniform(-85, 85) for _ in range(count)]
    points = list(zip(xs, ys))

    ours = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"))
    peer = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    print(f"{count} points, EPSG:4326 -> EPSG:3857")

    opoints = [OrvPoint(x, y) for x, y in points]
    xy = compare(lambda: [ours.transform(x, y) for x, y in points], lambda: [peer.transform(x, y) for x, y in points])
    pt = compare(lambda: [ours.transform(p) for p in opoints], lambda: [peer.transform(x, y) for x, y in points])
    bulk = compare(lambda: ours.transformCoords(xs, ys, []), lambda: peer.transform(xs, ys))
    (bx, by, _), (px, py) = bulk.ours_result, bulk.peer_result
    worst = max(max(abs(a - b) for a, b in zip(bx, px)), max(abs(a - b) for a, b in zip(by, py)))

    print(f"per point, (x, y), ours / pyproj:   {xy}")
    print(f"per point, OrvPoint, ours / pyproj: {pt}")
    print(f"bulk, lists, ours / pyproj:         {bulk}")
    print(f"largest difference between the bulk results: {worst:.3g} m")


if __name__ == "__main__":
    main()
