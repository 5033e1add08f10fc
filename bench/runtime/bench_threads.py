"""Interpreter lock and threads: what Python threads gain or lose around the
module's calls, and what a trivial call costs against PyQt5's.

Run from the repository root after a build:
    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/runtime/bench_threads.py [scale]

Rows:
- accessor calls: OrvRectangle.width() against QRectF.width() and OrvPoint.x()
  against QPointF.x(), ns per call and the ratio (ours / PyQt5);
- a reference: a pure Python loop split over threads (what the interpreter
  itself loses to its lock handovers on this machine);
- per-feature evaluation of a prepared expression (setFeature + evaluate,
  each thread with its own expression and context), single-point transforms
  (each thread with its own transform), evaluation of an expression that
  buffers the feature's geometry (points: short, the lock kept; 400-vertex
  polygons: long, the lock released), buffer() of large polygons, and
  intersections with one large polygon all threads share: the
  same total work split over 1, 2, 4 and 8 threads, as features (or calls)
  per second and as a speed-up over one thread (interleaved pairs, median
  and range), with the cores kept busy.

`scale` multiplies the amount of work (default 1).
"""
import math
import os
import sys
import statistics
import threading
import timeit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare, load, timed as time_call  # noqa: E402

from PyQt5.QtCore import QPointF, QRectF, QVariant  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvExpression,  # noqa: E402
                        OrvExpressionContext, OrvFeature, OrvField, OrvFields, OrvGeometry, OrvPoint,
                        OrvRectangle)

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
THREADS = (1, 2, 4, 8)
PAIRS = 5  # each speed-up is the median of this many interleaved pairs


def calls(fn, number):
    """number calls of fn, timed as one."""
    return lambda: timeit.timeit(fn, number=number)


def accessor_rows():
    number = int(1_000_000 * SCALE)
    pairs = [("OrvRectangle.width()", OrvRectangle(1, 2, 4, 7).width, "QRectF.width()", QRectF(1, 2, 3, 5).width),
             ("OrvPoint.x()", OrvPoint(1.5, 2.5).x, "QPointF.x()", QPointF(1.5, 2.5).x)]
    print("accessor calls (ns per call; goal: ratio at most 1.2)")
    for name, ours, peer_name, peer in pairs:
        r = compare(calls(ours, number), calls(peer, number), pairs=7)
        print(f"  {name:22s} {r.ours / number * 1e9:6.1f}   {peer_name:16s} {r.peer / number * 1e9:6.1f}   "
              f"ratio {r.ratio:.2f} [{r.low:.2f}-{r.high:.2f}]")


def run_threads(count, work):
    """Runs work(i) on `count` threads started together; the time until all end."""
    barrier = threading.Barrier(count + 1)
    errors = []

    def body(i):
        barrier.wait()
        try:
            work(i)
        except Exception as e:  # reported after the run
            errors.append(e)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()

    def timed():
        barrier.wait()
        for t in threads:
            t.join()
    seconds, _ = time_call(timed)
    if errors:
        raise errors[0]
    return seconds


def threaded_row(title, total, make_work, goal):
    """make_work(count) gives a function of the thread index doing
    total/count units. Each count of threads is timed in PAIRS pairs
    interleaved with one thread (1, n, then n, 1...), after one untimed run
    of each; the speed-up is the median of the pairs' ratios with its range.
    Each line also says how many cores the process kept busy meanwhile
    (processor time over elapsed time, the median): on a loaded machine
    threads that could run in parallel get fewer than their count."""
    print(f"{title} ({total} in all; {goal}; load {load():.1f})")

    def once(count):
        work = make_work(count)
        before = os.times()
        seconds = run_threads(count, work)
        after = os.times()
        return seconds, (after.user + after.system - before.user - before.system) / seconds

    def pairs(count):
        once(1)
        once(count)
        speedups, cores, seconds = [], [], []
        for i in range(PAIRS):
            runs = {c: once(c) for c in ((1, count) if i % 2 == 0 else (count, 1))}
            speedups.append(runs[1][0] / runs[count][0])
            seconds.append(runs[count][0])
            cores.append(runs[count][1])
        return statistics.median(seconds), speedups, statistics.median(cores)

    def line(label, seconds, speedups, cores):
        print(f"  {label:13s} {total / seconds:12.0f} /s   x{statistics.median(speedups):.2f} "
              f"[{min(speedups):.2f}-{max(speedups):.2f}]   {cores:.2f} cores busy")

    ones = [once(1) for _ in range(PAIRS)]
    line("1 thread", statistics.median(s for s, _ in ones), [1.0], statistics.median(c for _, c in ones))
    for count in THREADS[1:]:
        line(f"{count} threads", *pairs(count))


def circle_wkt(cx, cy, r, vertices):
    ring = [(cx + r * math.cos(k * math.tau / vertices), cy + r * math.sin(k * math.tau / vertices)) for k in range(vertices)]
    return "POLYGON((%s))" % ", ".join("%.6f %.6f" % p for p in ring + ring[:1])


def features(n, geometry=None):
    fields = OrvFields()
    fields.append(OrvField("pop", QVariant.Int))
    fields.append(OrvField("name", QVariant.String))
    names = ["Aveiro", "Braga", "Amadora", "Lisbon"]
    out = []
    for i in range(n):
        f = OrvFeature(fields, i)
        f.setAttributes([i % 2000, names[i % 4]])
        if geometry:
            f.setGeometry(OrvGeometry.fromWkt(geometry(i)))
        out.append(f)
    return fields, out


def evaluation_work(text, per_feature_list, count):
    fields, feats = per_feature_list

    def make(count):
        share = len(feats) // count
        jobs = []
        for i in range(count):
            e = OrvExpression(text)
            ctx = OrvExpressionContext()
            ctx.setFields(fields)
            e.prepare(ctx)
            jobs.append((e, ctx, feats[i * share:(i + 1) * share]))

        def work(i):
            e, ctx, mine = jobs[i]
            for f in mine:
                ctx.setFeature(f)
                e.evaluate(ctx)
        return work
    return make


def transform_work(total):
    src, dst = OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857")
    points = [OrvPoint(-9 + (i % 100) / 100.0, 38 + (i // 100 % 100) / 100.0) for i in range(total)]

    def make(count):
        share = total // count
        transforms = [OrvCoordinateTransform(src, dst) for _ in range(count)]

        def work(i):
            t = transforms[i]
            for p in points[i * share:(i + 1) * share]:
                t.transform(p)
        return work
    return make


def buffer_work(total):
    wkt = circle_wkt(0, 0, 1000, 4000)

    def make(count):
        share = total // count
        polygons = [OrvGeometry.fromWkt(wkt) for _ in range(count)]

        def work(i):
            g = polygons[i]
            for _ in range(share):
                g.buffer(10.0, 8)
        return work
    return make


def shared_intersection_work(total):
    """Intersections of 200-vertex polygons with one 4000-vertex polygon
    that every thread shares (one value)."""
    shared = OrvGeometry.fromWkt(circle_wkt(0, 0, 1000, 4000))
    others = [OrvGeometry.fromWkt(circle_wkt(i % 40 * 50 - 1000, i // 40 * 50 - 1000, 30, 200)) for i in range(total)]

    def make(count):
        share = total // count

        def work(i):
            for g in others[i * share:(i + 1) * share]:
                shared.intersection(g)
        return work
    return make


def python_work(total):
    """The interpreter's own share: a pure Python loop of about the same
    length per item, no module call. What threads lose here, on this
    machine, no binding can win back."""
    data = list(range(total))

    def make(count):
        share = total // count

        def work(i):
            hits = 0
            for v in data[i * share:(i + 1) * share]:
                if v * 2 > 1000 and str(v).startswith("1"):
                    hits += 1
        return work
    return make


def main():
    accessor_rows()
    nr = int(400_000 * SCALE)
    threaded_row("reference: a pure Python loop, no module call", nr, python_work(nr),
                 "the interpreter's own cost of threads")
    n = int(80_000 * SCALE)
    plain = features(n)
    threaded_row("evaluation of a prepared expression per feature", n,
                 evaluation_work('"pop" * 2 > 1000 AND "name" LIKE \'A%\'', plain, n),
                 "goal: 8 threads at least x1")
    nt = int(80_000 * SCALE)
    threaded_row("single-point transforms (EPSG:4326 to EPSG:3857)", nt, transform_work(nt),
                 "goal: 8 threads at least x1")
    ng = int(8_000 * SCALE)
    points = features(ng, geometry=lambda i: f"POINT({i % 100} {i // 100})")
    threaded_row("evaluation of area(buffer($geometry, 5, 16)) per point feature", ng,
                 evaluation_work("area(buffer($geometry, 5, 16))", points, ng),
                 "some microseconds each: the lock is kept, as a hand-over would cost more; 8 threads about x1")
    nl = int(800 * SCALE)
    polygons = features(nl, geometry=lambda i: circle_wkt(i % 100 * 50, i // 100 * 50, 20, 400))
    threaded_row("evaluation of area(buffer($geometry, 5, 16)) per 400-vertex polygon feature", nl,
                 evaluation_work("area(buffer($geometry, 5, 16))", polygons, nl),
                 "long: the lock is released, threads run in parallel; goal: 8 threads at least x4")
    nb = int(64 * SCALE)
    threaded_row("buffer() of 4000-vertex polygons", nb, buffer_work(nb), "goal: 8 threads at least x4")
    ni = int(800 * SCALE)
    threaded_row("intersection() with one 4000-vertex polygon that all threads share", ni, shared_intersection_work(ni),
                 "each thread on an engine of its own")


if __name__ == "__main__":
    main()
