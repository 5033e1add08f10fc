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
from benchtools import best_of  # noqa: E402

from orvo._core import OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvPoint  # noqa: E402


def timed(label, fn, repeat=3):
    best, result = best_of(fn, repeat)
    print(f"{label:<44} {best:8.3f} s")
    return best, result


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rng = random.Random(42)
    xs = [rng.uniform(-180, 180) for _ in range(count)]
    ys = [rng.uniform(-85, 85) for _ in range(count)]
    points = list(zip(xs, ys))

    ours = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"))
    peer = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    print(f"{count} points, EPSG:4326 -> EPSG:3857")

    t_ours_xy, _ = timed("OrvCoordinateTransform.transform(x, y)", lambda: [ours.transform(x, y) for x, y in points])
    opoints = [OrvPoint(x, y) for x, y in points]
    t_ours_pt, _ = timed("OrvCoordinateTransform.transform(OrvPoint)", lambda: [ours.transform(p) for p in opoints])
    t_peer_xy, _ = timed("pyproj Transformer.transform(x, y)", lambda: [peer.transform(x, y) for x, y in points])

    t_ours_bulk, (bx, by, _) = timed("OrvCoordinateTransform.transformCoords(lists)", lambda: ours.transformCoords(xs, ys, []))
    t_peer_bulk, (px, py) = timed("pyproj Transformer.transform(lists)", lambda: peer.transform(xs, ys))
    worst = max(max(abs(a - b) for a, b in zip(bx, px)), max(abs(a - b) for a, b in zip(by, py)))

    print()
    print(f"per point, (x, y):   ours / pyproj = {t_ours_xy / t_peer_xy:.2f}")
    print(f"per point, OrvPoint: ours / pyproj = {t_ours_pt / t_peer_xy:.2f}")
    print(f"bulk, lists:         ours / pyproj = {t_ours_bulk / t_peer_bulk:.2f}")
    print(f"largest difference between the bulk results: {worst:.3g} m")


if __name__ == "__main__":
    main()
