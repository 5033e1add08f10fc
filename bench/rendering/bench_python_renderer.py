"""The sequential render job against the parallel job when every layer is
drawn by a renderer written in Python: four memory layers, each drawn by
its own Python renderer whose symbolForFeature2 answers every feature, at
two symbol weights: light points (a small plain marker) and wide
antialiased lines; and two layers of light points drawn by Python beside
two drawn by the built-in single symbol renderer. Each render calls Python
once per feature; the parallel job draws the four layers on worker threads,
which then share the interpreter lock. Prints, per case, the sequential /
parallel ratio (the median of interleaved pairs, with its range; above 1
the parallel job is faster), and the machine's load average:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/rendering/bench_python_renderer.py [points per layer] [lines per layer] [pairs]
"""
import os
import sys

from renderbench import run
from benchtools import compare  # noqa: E402

import numpy  # noqa: E402
from PyQt5.QtCore import QCoreApplication  # noqa: E402

from orvo._core import (OrvFeature, OrvFeatureRendererV2, OrvGeometry, OrvLineSymbolV2,  # noqa: E402
                        OrvMapRendererParallelJob, OrvMapRendererSequentialJob, OrvMarkerSymbolV2,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)
from render_helpers import register, settings, unregister_all  # noqa: E402


class PythonRenderer(OrvFeatureRendererV2):
    """A renderer as plug-ins write it: one symbol, answered from Python."""

    def __init__(self, symbol):
        super().__init__("pythonBench")
        self.symbol = symbol

    def symbolForFeature2(self, feature, context):
        return self.symbol

    def startRender(self, context, fields):
        self.symbol.startRender(context, fields)

    def stopRender(self, context):
        self.symbol.stopRender(context)

    def usedAttributes(self):
        return []

    def clone(self):
        return PythonRenderer(self.symbol.clone())


def points(count, seed):
    layer = OrvVectorLayer("Point?crs=EPSG:3857", "points", "memory")
    rng = numpy.random.default_rng(seed)
    features = []
    for x, y in zip(rng.uniform(0, 100, count), rng.uniform(0, 100, count)):
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromWkt("Point (%r %r)" % (x, y)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.setRendererV2(PythonRenderer(OrvMarkerSymbolV2.createSimple({"size": "1", "outline_style": "no"})))
    return layer


def lines(count, seed):
    layer = OrvVectorLayer("LineString?crs=EPSG:3857", "lines", "memory")
    rng = numpy.random.default_rng(seed)
    features = []
    for x, y, dx, dy in zip(rng.uniform(0, 100, count), rng.uniform(0, 100, count),
                            rng.uniform(-4, 4, count), rng.uniform(-4, 4, count)):
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromWkt("LineString (%r %r, %r %r, %r %r)" % (x, y, x + dx, y, x + dx, y + dy)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.setRendererV2(PythonRenderer(OrvLineSymbolV2.createSimple({"width": "1.2", "capstyle": "round"})))
    return layer


def native_points(count, seed):
    layer = points(count, seed)
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({"size": "1", "outline_style": "no"})))
    return layer


def mixed(count, seed):
    return (native_points if seed % 2 else points)(count, seed)


def main():
    counts = {"points": int(sys.argv[1]) if len(sys.argv) > 1 else 10_000,
              "lines": int(sys.argv[2]) if len(sys.argv) > 2 else 2_500}
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    app = QCoreApplication.instance() or QCoreApplication([])  # noqa: F841
    cores = len(os.sched_getaffinity(0))
    print(f"4 layers, each drawn by a Python renderer; 800 x 600; {cores} cores for the parallel job")
    cases = (("light points", points, False), ("wide antialiased lines", lines, True),
             ("light points, two layers drawn by Python and two natively", mixed, False))
    for label, make, antialias in cases:
        count = counts[make.__name__ if make is lines else "points"]
        label = f"4 x {count} {label}"
        layers = [make(count, seed) for seed in range(4)]
        ms = settings(register(*layers), extent=(0, 0, 100, 100), size=(800, 600), antialias=antialias)
        # "ours" is the sequential job, its peer the parallel one: above 1 the parallel job is faster.
        result = compare(lambda: run(OrvMapRendererSequentialJob, ms), lambda: run(OrvMapRendererParallelJob, ms),
                         pairs=pairs)
        print(f"{label}: sequential / parallel {result}")
        unregister_all()


if __name__ == "__main__":
    main()
