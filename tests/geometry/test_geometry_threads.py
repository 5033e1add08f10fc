"""Threads sharing one geometry value (or copies of it) run predicates,
overlays and distances on it at once; every thread's results must be those
of one thread alone, while another thread keeps changing a value of its own
(in a child interpreter, so that a crash fails this test only)."""
import pytest

SHARED_VALUE = r"""
import json, math, threading
from orvo._core import OrvGeometry

def circle(cx, cy, r, n):
    ring = [(cx + r * math.cos(k * math.tau / n), cy + r * math.sin(k * math.tau / n)) for k in range(n)]
    return "POLYGON((%s))" % ", ".join("%.6f %.6f" % p for p in ring + ring[:1])

shared = OrvGeometry.fromWkt(circle(0, 0, 100, 300))
probes = [OrvGeometry.fromWkt(circle(x, y, 15, 40)) for x in range(-140, 141, 35) for y in range(-140, 141, 35)]

def results(g, probes):
    return [(g.intersects(p), g.contains(p), g.equals(p), round(g.distance(p), 9),
             round(g.intersection(p).area(), 6) if g.intersects(p) else 0.0) for p in probes]

alone = results(shared, probes)
moved = results(OrvGeometry.fromWkt(circle(100, 0, 100, 300)), probes)
errors = []

def share(k):
    try:
        g = shared if k % 2 else OrvGeometry(shared)  # a copy shares the value's data
        for _ in range(ROUNDS):
            if results(g, probes) != alone:
                raise AssertionError("thread %d differs" % k)
    except Exception as ex:
        errors.append(repr(ex))

def change():
    try:
        mine = OrvGeometry(shared)
        for i in range(2 * ROUNDS):
            mine.translate(100 if i % 2 == 0 else -100, 0)
            if results(mine, probes) != (moved if i % 2 == 0 else alone):
                raise AssertionError("the changed value differs after change %d" % i)
    except Exception as ex:
        errors.append(repr(ex))

threads = [threading.Thread(target=share, args=(k,)) for k in range(7)] + [threading.Thread(target=change)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(json.dumps({"errors": errors[:3], "hits": sum(r[0] for r in alone)}))
"""


@pytest.mark.parametrize("run", range(2))
def test_threads_sharing_a_value_match_one_thread(run_py, run):
    out = run_py("ROUNDS = 4\n" + SHARED_VALUE)
    assert out["errors"] == []
    assert 20 < out["hits"] < 81
