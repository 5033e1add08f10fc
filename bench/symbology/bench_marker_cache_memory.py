"""Memory a categorized point render takes, against the number of
classes: 40 points a class, one simple marker a class, at three
sizes 4x apart (250, 1,000 and 4,000 classes by default), each in a child
interpreter of its own. Ours alone (the memory is our marker images);
prints the render time, the peak of resident memory over the render
(the marker images live in the render's copy of the renderer) and what it
left behind (after the allocator gave back what it could), with the growth
exponent log(m2/m1)/log(4) of the time and the peak between sizes. Each child renders twice and
checks that the second picture, drawn with images made again where the
bound dropped them, is the first pixel for pixel.

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/symbology/bench_marker_cache_memory.py [smallest classes]
"""
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402

CHILD = r'''
import ctypes, json, os, random, sys, time
sys.path.insert(0, sys.argv[2])
from benchtools import render_sequential
from PyQt5.QtCore import QSize
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvMapSettings,
                        OrvMarkerSymbolV2, OrvRectangle, OrvRendererCategoryV2, OrvVectorLayer)

libc = ctypes.CDLL("libc.so.6")

def resident():
    libc.malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

def peak():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))

classes = int(sys.argv[1])
rng = random.Random(5)
layer = OrvVectorLayer("Point?crs=EPSG:3857&field=cls:integer", "points", "memory")
features = []
for i in range(40 * classes):
    f = OrvFeature(layer.fields())
    f.setAttributes([i % classes])
    f.setGeometry(OrvGeometry.fromWkt("Point (%r %r)" % (rng.uniform(0, 1000), rng.uniform(0, 1000))))
    features.append(f)
assert layer.dataProvider().addFeatures(features)[0]
categories = [OrvRendererCategoryV2(k, OrvMarkerSymbolV2.createSimple({"name": "circle", "size": "2",
              "color": "%d,%d,%d" % (k % 251, (k * 7) % 253, (k * 13) % 255), "outline_color": "0,0,0"}), "c%d" % k)
              for k in range(classes)]
layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", categories))
OrvMapLayerRegistry.instance().addMapLayer(layer, False)
ms = OrvMapSettings()
ms.setOutputSize(QSize(1024, 1024))
ms.setExtent(OrvRectangle(0, 0, 1000, 1000))
ms.setLayers([layer.id()])
ms.setFlag(OrvMapSettings.Antialiasing, True)
before = resident()
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts again from here
start = time.perf_counter()
first = render_sequential(ms)
seconds = time.perf_counter() - start
highest = peak() - before
kept = resident() - before
second = render_sequential(ms)
assert first == second
print(json.dumps([seconds, highest, kept]))
'''


def run(classes):
    out = subprocess.run([sys.executable, "-c", CHILD, str(classes), os.path.join(HERE, "..")], capture_output=True,
                         text=True, check=True, env=dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp(prefix="orvo-bench-")))
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 250
    sizes = [smallest, 4 * smallest, 16 * smallest]
    results = []
    for classes in sizes:
        seconds, peak, kept = run(classes)
        results.append((seconds, max(peak, 1)))
        print("  %d classes, %d points: render %.3f s, memory over it %.1f MB at the peak, %.1f MB kept after it (load %.1f)"
              % (classes, 40 * classes, seconds, peak / 2 ** 20, kept / 2 ** 20, load()), flush=True)
    exp = lambda k: ", ".join("%.2f" % (math.log(results[i + 1][k] / results[i][k]) / math.log(4)) for i in range(2))
    print("categorized render: classes %s; exponent of the time %s, of the peak memory %s" % (sizes, exp(0), exp(1)))


if __name__ == "__main__":
    main()
