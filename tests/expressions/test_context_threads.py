"""Threads and the interpreter lock: one expression context shared by threads,
and long evaluations that let other threads run."""
import math
import sys
import threading
import time

import pytest

# Each child: threads share one context, every thread setting features and
# evaluating its own expression on it, a bounded number of times. The
# expressions cover the feature read through the context, a Python function
# (the interpreter may switch threads inside it), and a geometry function
# long enough that its evaluation runs without the interpreter lock.
SHARED_CONTEXT = r"""
import json, sys, threading
from PyQt5.QtCore import QVariant
from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeature,
                        OrvField, OrvFields, OrvGeometry)

class Tag(OrvExpression.Function):
    def __init__(self):
        super().__init__("py_tag", 1, "Custom", "Tags a value.")
    def funcV2(self, values, context, parent):
        return "<%s>" % values[0]

tag = Tag()
assert OrvExpression.registerFunction(tag)
fields = OrvFields()
fields.append(OrvField("pop", QVariant.Int))
fields.append(OrvField("name", QVariant.String))
features = []
for i in range(200):
    f = OrvFeature(fields, i)
    f.setAttributes([i, "n%d" % i])
    f.setGeometry(OrvGeometry.fromWkt("POINT(%d %d)" % (i, i)))
    features.append(f)
names = {"n%d" % i for i in range(200)}
ctx = OrvExpressionContext()
ctx.setFields(fields)
scope = OrvExpressionContextScope("extra")
ctx.appendScope(scope)
texts = [
    "attribute($currentfeature, 'name')",
    "py_tag(\"name\")",
    "area(buffer($geometry, 1, 256)) > 0 AND \"pop\" >= 0",
    "\"name\" || '-' || to_string($id)",
]
errors = []

def work(k):
    try:
        e = OrvExpression(texts[k % len(texts)])
        e.prepare(ctx)
        for rep in range(ROUNDS):
            for f in features:
                ctx.setFeature(f)
                if k == 0 and rep % 3 == 0:
                    scope.setVariable("v", rep)
                v = e.evaluate(ctx)
                if e.hasEvalError():
                    raise AssertionError(e.evalErrorString())
                if k % 4 == 0:
                    assert v in names, v
                elif k % 4 == 1:
                    assert v[1:-1] in names, v
                elif k % 4 == 2:
                    assert v is True, v
    except Exception as ex:
        errors.append(repr(ex))

threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
for t in threads:
    t.start()
for t in threads:
    t.join()
OrvExpression.unregisterFunction("py_tag")
print(json.dumps({"errors": errors[:3]}))
"""


@pytest.mark.parametrize("run", range(3))
def test_threads_share_one_context(run_py, run):
    # Before contexts took turns, this crashed in about half the runs.
    out = run_py("ROUNDS = 25\n" + SHARED_CONTEXT)
    assert out["errors"] == []


def large_polygon_wkt():
    ring = [(1000 * math.cos(k * math.tau / 20000), 1000 * math.sin(k * math.tau / 20000)) for k in range(20000)]
    return "POLYGON((%s))" % ", ".join("%.6f %.6f" % p for p in ring + ring[:1])


def progress_during(call):
    """How far another Python thread counts while call() runs, for each of
    three calls. The interpreter is told not to switch threads by itself,
    and the counting thread gives the lock back after each count, so it
    counts during a call only when the call releases the lock."""
    counter = [0]
    started = threading.Event()
    stop = threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            counter[0] += 1
            time.sleep(0)  # gives the interpreter lock back

    saved = sys.getswitchinterval()
    sys.setswitchinterval(30)
    try:
        t = threading.Thread(target=count)
        t.start()
        started.wait()
        counts = []
        for _ in range(3):
            before = counter[0]
            call()
            counts.append(counter[0] - before)
        stop.set()
        t.join()
    finally:
        sys.setswitchinterval(saved)
    return counts


def released_during(call, rounds=6):
    """Whether another thread counted during any of a few rounds of three
    calls. A call that releases the lock can still see no count when the
    machine gives the counting thread no processor for its whole length:
    a busy machine is measured again before the call is said to keep it."""
    tries = [progress_during(call)]
    while max(tries[-1]) == 0 and len(tries) < rounds:
        tries.append(progress_during(call))
    return max(tries[-1]) > 0


def test_long_calls_let_other_threads_run():
    from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvGeometry
    g = OrvGeometry.fromWkt(large_polygon_wkt())
    assert released_during(lambda: g.buffer(5.0, 16))

    f = OrvFeature()
    f.setGeometry(g)
    ctx = OrvExpressionContext()
    ctx.setFeature(f)
    e = OrvExpression("area(buffer($geometry, 5, 16))")
    e.prepare(ctx)
    assert released_during(lambda: e.evaluate(ctx))
    assert e.evaluate(ctx) > math.pi * 1000 ** 2


@pytest.mark.xfail(strict=False, reason="a point's evaluation takes about the 30 us from which evaluations release "
                   "the lock on some virtual machines, where the short cases release it too")
def test_evaluations_release_the_lock_while_their_recent_ones_took_long():
    # A point's buffer takes some microseconds: with other threads waiting,
    # handing the lock over costs more than it lets them do. The same
    # expression releases the lock once its features take long (all of them,
    # or one in five), and keeps it again once they are all short again.
    from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvGeometry
    point = OrvFeature()
    point.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
    polygon = OrvFeature()
    polygon.setGeometry(OrvGeometry.fromWkt(large_polygon_wkt()))
    ctx = OrvExpressionContext()
    e = OrvExpression("area(buffer($geometry, 5, 2))")
    e.prepare(ctx)

    def evaluations(features, count):
        def run():
            for i in range(count):
                ctx.setFeature(features[i % len(features)])
                e.evaluate(ctx)
        return run

    points, polygons, mixed = [point], [polygon], [point] * 4 + [polygon]
    # The premise: a point's evaluation is well below the 30 us from which
    # evaluations release the lock. A slower machine releases around them
    # too, as it should, and the short cases tell nothing there.
    import time
    ctx.setFeature(point)
    started = time.perf_counter()
    for _ in range(2000):
        e.evaluate(ctx)
    each = (time.perf_counter() - started) / 2000
    if each > 20e-6:
        pytest.skip("a point's evaluation takes %.0f us on this machine, near the 30 us from which "
                    "evaluations release the lock" % (each * 1e6))
    for features, warm, count, released in [(points, 400, 1000, False), (polygons, 20, 3, True),
                                            (points, 400, 1000, False), (mixed, 100, 10, True),
                                            (points, 400, 1000, False)]:
        evaluations(features, warm)()  # the recent evaluations are these
        if released:
            assert released_during(evaluations(features, count))
        else:
            counts = progress_during(evaluations(features, count))
            # Released around each of 1000 short evaluations, the lock reached
            # the other thread about 80 times; an evaluation held up by a
            # busy machine makes a few short ones after it release it. A
            # machine busy enough to hold up many of them is measured again:
            # one round of three calls that keep the lock is the behaviour.
            tries = [counts]
            while max(tries[-1]) >= count // 40 and len(tries) < 4:
                evaluations(features, warm)()
                tries.append(progress_during(evaluations(features, count)))
            assert max(tries[-1]) < count // 40, tries


def test_short_calls_keep_the_lock():
    # Parsing is not handed over, nor is an evaluation that calls no geometry
    # engine operation, however long its text makes it.
    from orvo._core import OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvGeometry
    wkt = large_polygon_wkt()
    assert max(progress_during(lambda: OrvGeometry.fromWkt(wkt))) == 0

    ctx = OrvExpressionContext()
    scope = OrvExpressionContextScope()
    scope.setVariable("s", "ab" * 1_000_000)
    ctx.appendScope(scope)
    e = OrvExpression("length(replace(var('s'), 'a', 'xyz'))")
    e.prepare(ctx)
    assert max(progress_during(lambda: e.evaluate(ctx))) == 0
    assert e.evaluate(ctx) == 4_000_000
