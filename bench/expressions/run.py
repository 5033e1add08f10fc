"""Benchmark: prepared expressions evaluated natively over in-memory features
against the same computation in plain Python (shapely for the geometry part).

Not a test. Run from the repository root after a build:
    /usr/bin/python3 bench/expressions/run.py [features] [geometry features]
"""
import os
import subprocess
import sys
import time

import shapely.geometry

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ORVO_BUILD_DIR", os.path.join(ROOT, "build"))
N = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
NG = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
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


def python_side():
    rnd = Rnd()
    rows = [{"pop": rnd() % 2000, "name": NAMES[rnd() % 8]} for _ in range(N)]
    t = time.perf_counter()
    hits = sum(1 for r in rows if r["pop"] * 2 > 1000 and r["name"].startswith("A"))
    attr = time.perf_counter() - t
    polys = []
    for _ in range(NG):
        x, y = rnd() % 100000, rnd() % 100000
        polys.append(shapely.geometry.box(x, y, x + 5, y + 3))
    t = time.perf_counter()
    total = sum(p.buffer(10, 8).area for p in polys)
    geom = time.perf_counter() - t
    return hits, attr, total, geom


def main():
    driver = build_driver()
    native = subprocess.run([driver, str(N), str(NG)], check=True, capture_output=True, text=True,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.split("\n")
    _, _, nhits, nattr = native[0].split()
    _, _, ntotal, ngeom = native[1].split()
    hits, attr, total, geom = python_side()
    print("attribute expression over %d features: native %.3f s, plain Python %.3f s, speed-up %.1fx (hits %s / %d)"
          % (N, float(nattr), attr, attr / float(nattr), nhits, hits))
    print("area(buffer($geometry, 10)) over %d features: native %.3f s, Python+shapely %.3f s, ratio %.2fx (sums %s / %.1f)"
          % (NG, float(ngeom), geom, geom / float(ngeom), ntotal, total))


if __name__ == "__main__":
    main()
