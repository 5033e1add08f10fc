"""Benchmark: prepared expressions evaluated natively over in-memory features
against the same computation in plain Python (shapely for the geometry part),
both in this process, timed in interleaved pairs.

Not a test. Run from the repository root after a build:
    /usr/bin/python3 bench/expressions/run.py [features] [geometry features]
"""
import ctypes
import os
import subprocess
import sys

import shapely.geometry

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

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
    """The native side as a shared library, loaded here."""
    out = os.path.join(BUILD, "bench", "libbench_expressions.so")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt5Core", "Qt5Gui", "Qt5Xml"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["c++", "-std=c++17", "-O2", "-fPIC", "-shared", "-o", out,
                    os.path.join(os.path.dirname(__file__), "bench_expressions.cpp"),
                    "-I", os.path.join(ROOT, "core"), *flags, "-L", os.path.join(BUILD, "lib"), "-lorvo_core",
                    "-Wl,-rpath," + os.path.join(BUILD, "lib")], check=True)
    lib = ctypes.CDLL(out)
    lib.bench_attribute_work.restype = lib.bench_geometry_work.restype = ctypes.c_void_p
    lib.bench_attribute_work.argtypes = lib.bench_geometry_work.argtypes = [ctypes.c_int]
    lib.bench_evaluate.restype = ctypes.c_double
    lib.bench_evaluate.argtypes = lib.bench_free.argtypes = [ctypes.c_void_p]
    return lib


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


def main():
    lib = build_driver()
    rnd = Rnd()
    values = [(rnd() % 2000, NAMES[rnd() % 8]) for _ in range(N)]
    work = lib.bench_attribute_work(N)
    rows = [{"pop": pop, "name": name} for pop, name in values]
    features = python_features(values)

    def native():
        return lib.bench_evaluate(work)

    on_features = compare(native, lambda: sum(1 for f in features if f["pop"] * 2 > 1000 and f["name"].startswith("A")),
                          pairs=3)
    on_dicts = compare(native, lambda: sum(1 for r in rows if r["pop"] * 2 > 1000 and r["name"].startswith("A")))
    assert on_features.ours_result == on_features.peer_result == on_dicts.peer_result
    features = None  # free them before the geometry part
    lib.bench_free(work)
    print("attribute expression over %d features (%d hits), native / plain Python:" % (N, on_dicts.peer_result))
    print("  over the same feature objects: %s" % on_features)
    print("  over dicts made from the same values: %s" % on_dicts)

    # The native side's generator has gone on through the attribute values
    # in the same order: the boxes match.
    polys = []
    for _ in range(NG):
        x, y = rnd() % 100000, rnd() % 100000
        polys.append(shapely.geometry.box(x, y, x + 5, y + 3))
    work = lib.bench_geometry_work(NG)
    geom = compare(lambda: lib.bench_evaluate(work), lambda: sum(p.buffer(10, 8).area for p in polys))
    lib.bench_free(work)
    print("area(buffer($geometry, 10)) over %d features (sums %.1f / %.1f), native / Python+shapely: %s"
          % (NG, geom.ours_result, geom.peer_result, geom))


if __name__ == "__main__":
    main()
