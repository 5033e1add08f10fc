"""Benchmark: prepared expressions evaluated natively over in-memory features
against the same computation in plain Python (shapely for the geometry part).

Not a test. Run from the repository root after a build:
    /usr/bin/python3 bench/expressions/run.py [features] [geometry features]
"""
import os
import subprocess
import sys

import shapely.geometry

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import best_of  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ORVO_BUILD_DIR", os.path.join(ROOT, "build"))
N = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
NG = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
RUNS = 5  # each timing is the best of this many runs
NAMES = ["Aveiro", "Braga", "Amadora", "Lisbon", "Porto", "Almada", "Faro", "Evora"]


class Rnd:
    """The driver's generator, so both sides see the same data."""
    state = 12345

    def __call__(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33


def build_driver():
    out = os.path.join(BUILD, "bench", "bench_expressions")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt5Core", "Qt5Gui", "Qt5Xml"], check=True,
                           capture_output=True, text=True).stdout.split()
    dirs = [os.path.join(ROOT, "core", d) for d in os.listdir(os.path.join(ROOT, "core"))
            if os.path.isdir(os.path.join(ROOT, "core", d))]
    subprocess.run(["c++", "-std=c++17", "-O2", "-fPIC", "-o", out, os.path.join(os.path.dirname(__file__), "bench_expressions.cpp"),
                    *[a for d in dirs for a in ("-I", d)], *flags, "-L", os.path.join(BUILD, "lib"), "-lorvo_core",
                    "-Wl,-rpath," + os.path.join(BUILD, "lib")], check=True)
    return out


def python_features(values):
    """The same features as the native side, as the module's feature objects."""
    sys.path.insert(0, os.path.join(BUILD, "python"))
    from PyQt5.QtCore import QVariant
    from orvo._core import OrvFeature, OrvField, OrvFields
    fields = OrvFields()
    fields.append(OrvField("pop", QVariant.Int))
    fields.append(OrvField("name", QVariant.String))
    features = []
    for i, (pop, name) in enumerate(values):
        f = OrvFeature(fields, i)
        f.setAttributes([pop, name])
        features.append(f)
    return features


def python_side():
    rnd = Rnd()
    values = [(rnd() % 2000, NAMES[rnd() % 8]) for _ in range(N)]
    rows = [{"pop": pop, "name": name} for pop, name in values]
    attr, hits = best_of(lambda: sum(1 for r in rows if r["pop"] * 2 > 1000 and r["name"].startswith("A")), RUNS)
    features = python_features(values)
    fattr, fhits = best_of(lambda: sum(1 for f in features if f["pop"] * 2 > 1000 and f["name"].startswith("A")), 1)
    assert fhits == hits
    features = None  # free them before the geometry part
    polys = []
    for _ in range(NG):
        x, y = rnd() % 100000, rnd() % 100000
        polys.append(shapely.geometry.box(x, y, x + 5, y + 3))
    geom, total = best_of(lambda: sum(p.buffer(10, 8).area for p in polys), RUNS)
    return hits, attr, fattr, total, geom


def main():
    driver = build_driver()
    native = subprocess.run([driver, str(N), str(NG)], check=True, capture_output=True, text=True,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.split("\n")
    _, _, nhits, nattr = native[0].split()
    _, _, ntotal, ngeom = native[1].split()
    hits, attr, fattr, total, geom = python_side()
    print("attribute expression over %d features: native %.3f s (hits %s / %d)" % (N, float(nattr), nhits, hits))
    print("  plain Python over the same feature objects: %.3f s, native speed-up %.1fx" % (fattr, fattr / float(nattr)))
    print("  plain Python over dicts made from the same values: %.3f s, native speed-up %.1fx" % (attr, attr / float(nattr)))
    print("area(buffer($geometry, 10)) over %d features: native %.3f s, Python+shapely %.3f s, ratio %.2fx (sums %s / %.1f)"
          % (NG, float(ngeom), geom, geom / float(ngeom), ntotal, total))


if __name__ == "__main__":
    main()
