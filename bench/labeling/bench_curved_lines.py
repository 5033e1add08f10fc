"""Labels along 5,000 lines alone on a 1600x1200 map: how many lines our
render job labels (curved placement, on the line) against Mapnik's
TextSymbolizer with placement="line" (allow-overlap false) on the same data
and font, and the time of each (interleaved runs, median ratio of pairs with
its range). Two sets of lines: smooth arcs, and wandering lines with jitter
at each vertex, as digitised lines have.

Mapnik's line labels are counted from its collision detector (one box per
character, five characters a name); ours from the labeling results. Mapnik
is also counted with avoid-edges, since ours never leaves the map.

Run: python3 bench/labeling/bench_curved_lines.py"""
import math
import os
import random
import statistics
import sys
import time
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "rendering"))
from bench_labeling import data, mapnik_counts, mapnik_map, orvo_layers, run_orvo  # noqa: E402

from PyQt5.QtWidgets import QApplication  # noqa: E402

from orvo._core import OrvMapLayerRegistry  # noqa: E402

RUNS = 5


def wandering_lines(n=5000, seed=3):
    rnd = random.Random(seed)
    lines = []
    for i in range(n):
        x, y = rnd.uniform(0, 16000), rnd.uniform(0, 12000)
        a = rnd.uniform(0, 2 * math.pi)
        pts = []
        for _ in range(40):
            pts.append((x + rnd.gauss(0, 3), y + rnd.gauss(0, 3)))
            a += rnd.gauss(0, 0.08)
            step = rnd.uniform(10, 40)
            x += step * math.cos(a)
            y += step * math.sin(a)
        lines.append((pts, "L%04d" % i))
    return lines


def compare(title, lines):
    import mapnik
    _, ll = orvo_layers([], lines)
    OrvMapLayerRegistry.instance().addMapLayer(ll, False)
    m = mapnik_map([], lines)
    image = mapnik.Image(m.width, m.height)
    ratios = []
    n_orvo = 0
    for _ in range(RUNS):
        start = time.perf_counter()
        n_orvo = run_orvo([ll])[0]
        t_orvo = time.perf_counter() - start
        start = time.perf_counter()
        mapnik.render(m, image)
        ratios.append(t_orvo / (time.perf_counter() - start))
    _, n_mapnik, _ = mapnik_counts(m)
    _, n_edges, _ = mapnik_counts(mapnik_map([], lines, avoid_edges=True))
    OrvMapLayerRegistry.instance().removeMapLayers([ll.id()])
    print("%s: orvo labels %d of %d lines, mapnik %g (%g with avoid-edges): orvo/mapnik %.2f (%.2f)"
          % (title, n_orvo, len(lines), n_mapnik, n_edges, n_orvo / max(1.0, n_mapnik), n_orvo / max(1.0, n_edges)))
    print("%s: time orvo/mapnik median %.2f (range %.2f-%.2f, %d pairs)"
          % (title, statistics.median(ratios), min(ratios), max(ratios), RUNS))


def main():
    app = QApplication.instance() or QApplication([])  # noqa: F841 (fonts need it)
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import mapnik  # noqa: F401
    except ImportError:
        print("mapnik: not installed (python3-mapnik); nothing to compare")
        return
    compare("arcs", data()[1])
    compare("wandering lines", wandering_lines())


if __name__ == "__main__":
    main()
