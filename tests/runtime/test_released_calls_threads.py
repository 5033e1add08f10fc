"""Calls that run without the interpreter lock, made from eight threads at
once, while the native side calls back into Python: a Python expression
function inside evaluations that released the lock, and a raster input
written in Python read by a hillshade that released it. Every thread's
results must be those of one thread alone (in a child interpreter, so that a
crash fails this test only)."""
import math

import pytest

RELEASED_CALLS = r"""
import json, math, threading
from array import array
from PyQt5.QtCore import QVariant
from orvo._core import (Orvo, OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields, OrvGeometry,
                        OrvHillshadeRenderer, OrvRasterBlock, OrvRasterInterface, OrvRectangle)

class Twice(OrvExpression.Function):
    def __init__(self):
        super().__init__("py_twice", 1, "Custom", "Doubles a number.")

    def funcV2(self, values, context, parent):
        return 2 * values[0]

class Bowl(OrvRasterInterface):
    # Heights of a bowl over 0..40 x 0..40, served from Python.
    def __init__(self):
        super().__init__()
    def bandCount(self):
        return 1
    def dataType(self, band):
        return Orvo.Float32
    def clone(self):
        return Bowl()
    def extent(self):
        return OrvRectangle(0, 0, 40, 40)
    def block(self, band, ext, w, h):
        out = OrvRasterBlock(Orvo.Float32, w, h, -9999.0)
        cx, cy = ext.width() / w, ext.height() / h
        heights = array("f", [((ext.xMinimum() + (c + 0.5) * cx - 20) ** 2 + (ext.yMaximum() - (r + 0.5) * cy - 25) ** 2) / 9
                              for r in range(h) for c in range(w)])
        memoryview(out.bits())[:] = heights.tobytes()
        return out

twice = Twice()
assert OrvExpression.registerFunction(twice)
fields = OrvFields()
fields.append(OrvField("pop", QVariant.Int))
features = []
for i in range(40):
    f = OrvFeature(fields, i)
    f.setAttributes([i])
    f.setGeometry(OrvGeometry.fromWkt("POINT(%d %d)" % (i % 7, i // 7)))
    features.append(f)
ring = [(30 * math.cos(k * math.tau / 300), 20 * math.sin(k * math.tau / 300)) for k in range(300)]
polygon = OrvGeometry.fromWkt("POLYGON((%s))" % ", ".join("%.6f %.6f" % p for p in ring + ring[:1]))
bowl = Bowl()
shade = OrvHillshadeRenderer(bowl, 1, 315.0, 45.0)

def evaluations():
    ctx = OrvExpressionContext()
    ctx.setFields(fields)
    e = OrvExpression('py_twice(area(buffer($geometry, 1 + "pop" / 10, 256))) + "pop"')
    e.prepare(ctx)
    out = []
    for f in features:
        ctx.setFeature(f)
        out.append(e.evaluate(ctx))
        assert not e.hasEvalError(), e.evalErrorString()
    return out

def buffers():
    return [polygon.buffer(d, 8).area() for d in (0.5, 1.0, 2.0, 4.0)]

def hillshade():
    b = shade.block(1, OrvRectangle(0, 0, 40, 40), 32, 32)
    return bytes(memoryview(b.bits())).hex()

works = [evaluations, buffers, hillshade]
alone = [w() for w in works]
errors = []

def run(k):
    try:
        for rep in range(ROUNDS):
            for i in range(len(works)):
                w = works[(i + k) % len(works)]
                got = w()
                if got != alone[works.index(w)]:
                    raise AssertionError("%s differs on thread %d" % (w.__name__, k))
    except Exception as ex:
        errors.append(repr(ex))

threads = [threading.Thread(target=run, args=(k,)) for k in range(8)]
for t in threads:
    t.start()
for t in threads:
    t.join()
OrvExpression.unregisterFunction("py_twice")
grays = {alone[2][i:i + 8] for i in range(0, len(alone[2]), 8)}
print(json.dumps({"errors": errors[:3], "grays": len(grays), "evaluated": alone[0][:2]}))
"""


@pytest.mark.parametrize("run", range(2))
def test_released_calls_on_eight_threads_match_one_thread(run_py, run):
    out = run_py("ROUNDS = 6\n" + RELEASED_CALLS)
    assert out["errors"] == []
    assert out["grays"] > 20
    # Feature 0: a point buffered by 1, 1024 vertices on the circle (long
    # enough to release the lock), its area doubled in Python.
    assert out["evaluated"][0] == pytest.approx(2 * 512 * math.sin(math.pi / 512), rel=1e-9)
