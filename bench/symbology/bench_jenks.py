"""Natural breaks (Jenks) of 10,000 values: the graduated renderer's
classification against a numpy version of the same dynamic programme
(vectorised over the start of the last class). Both must give the same
breaks. Prints both times and the ratio (numpy / ours; above 1 ours is
faster):

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \
        /usr/bin/python3 bench/symbology/bench_jenks.py [values] [classes]
"""
import os
import random
import sys
import tempfile

import numpy as np

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare  # noqa: E402

from orvo._core import (OrvFeature, OrvGraduatedSymbolRendererV2, OrvMarkerSymbolV2,  # noqa: E402
                        OrvVectorLayer)


def numpy_jenks(values, k):
    """The least total squared deviation partition of the sorted values into
    k classes; the upper value of each class."""
    x = np.sort(np.asarray(values, dtype=float))
    n = len(x)
    s1 = np.concatenate([[0.0], np.cumsum(x)])
    s2 = np.concatenate([[0.0], np.cumsum(x * x)])
    cost = np.full((k + 1, n + 1), np.inf)
    start = np.zeros((k + 1, n + 1), dtype=int)
    cost[1, 1:] = s2[1:] - s1[1:] ** 2 / np.arange(1, n + 1)
    for j in range(2, k + 1):
        for end in range(j, n + 1):
            i = np.arange(j - 1, end)  # the last class is x[i:end]
            w = end - i
            c = cost[j - 1, i] + (s2[end] - s2[i]) - (s1[end] - s1[i]) ** 2 / w
            m = int(np.argmin(c))
            cost[j, end], start[j, end] = c[m], i[m]
    uppers, end = [], n
    for j in range(k, 0, -1):
        uppers.append(x[end - 1])
        end = start[j, end]
    return sorted(uppers)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    classes = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rng = random.Random(42)
    values = [rng.lognormvariate(3, 1) for _ in range(count)]
    layer = OrvVectorLayer("None?field=v:double", "values", "memory")
    features = []
    for v in values:
        f = OrvFeature(layer.fields())
        f.setAttributes([v])
        features.append(f)
    layer.dataProvider().addFeatures(features)

    def ours():
        r = OrvGraduatedSymbolRendererV2.createRenderer(layer, "v", classes, OrvGraduatedSymbolRendererV2.Jenks,
                                                        OrvMarkerSymbolV2(), None)
        return [rg.upperValue() for rg in r.ranges()]

    result = compare(ours, lambda: numpy_jenks(values, classes), pairs=3, warm=False)
    got, expected = result.ours_result, result.peer_result
    same = np.allclose(got, expected)
    print("values %d, classes %d" % (count, classes))
    print("ours   %s" % ["%.4f" % b for b in got])
    print("numpy  %s" % ["%.4f" % b for b in expected])
    print("same breaks: %s" % same)
    print("ours / numpy: %s" % result)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
