"""A layer read from four threads (features, counts, unique values) while
the main thread changes its subset string, in rounds, through its provider
or through the layer itself (whose fields, joins and expression fields the
readers' feature sources copy), with another process
keeping a core busy. Each provider in child interpreters, since the
race crashed it: a race that is rare shows only over many runs, so the
case runs in several children at once, with freed memory overwritten
(MALLOC_PERTURB_), and passes only when none of them crashed; afterwards
each child's answers agree with the rows."""
import concurrent.futures
import contextlib
import json
import os
import subprocess
import sys

from every_provider import ROWS

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = """
    import json, sys, tempfile, threading
    sys.path.insert(0, %(here)r)
    from every_provider import make_layer
    from PyQt5.QtCore import QCoreApplication
    from PyQt5.QtCore import QVariant
    from orvo._core import OrvFeatureRequest, OrvField
    app = QCoreApplication([])
    layer = make_layer(%(kind)r, tempfile.mkdtemp(), %(pg_uri)r)
    if %(through_layer)r:
        layer.addExpressionField('"n" * 2', OrvField("twice", QVariant.Int))
        pr = layer
    else:
        pr = layer.dataProvider()
    failures = []

    def read(stop):
        try:
            while not stop.is_set():
                for f in pr.getFeatures(OrvFeatureRequest()):
                    f.attributes()
                pr.featureCount()
                pr.uniqueValues(0)
        except Exception as e:
            failures.append(repr(e))

    for round_ in range(%(rounds)d):
        stop = threading.Event()
        threads = [threading.Thread(target=read, args=(stop,)) for _ in range(4)]
        for t in threads:
            t.start()
        for i in range(%(changes)d):
            pr.setSubsetString('"n" > 1' if i %% 2 == 0 else "")
        stop.set()
        for t in threads:
            t.join()

    pr.setSubsetString('"n" > 1')
    names = sorted(f["name"] for f in pr.getFeatures(OrvFeatureRequest()))
    print(json.dumps({"failures": failures[:3], "count": pr.featureCount(), "names": names}))
"""


@contextlib.contextmanager
def busy_cores(count=1):
    """Processes that keep count cores busy meanwhile."""
    burners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]
    try:
        yield
    finally:
        for p in burners:
            p.kill()
            p.wait()


def check_subset_race(run_py, kind, pg_uri=None, rounds=10, changes=30, children=8, at_once=2, through_layer=False):
    code = CHILD % {"here": HERE, "kind": kind, "pg_uri": pg_uri, "rounds": rounds, "changes": changes,
                    "through_layer": through_layer}

    def child(i):
        # Generous: on two busy cores a child shares them with the other
        # children, the burner and the rest of the suite.
        return run_py(code, env={"MALLOC_PERTURB_": str(101 + i)}, raw=True, timeout=600)

    with busy_cores(), concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        runs = list(pool.map(child, range(children)))
    crashed = ["exit %d: %s" % (p.returncode, p.stderr[-300:]) for p in runs if p.returncode != 0]
    assert crashed == [], crashed
    names = sorted(name for n, name, _, _ in ROWS if n > 1)
    for p in runs:
        out = json.loads(p.stdout.strip().splitlines()[-1])
        assert out == {"failures": [], "count": len(names), "names": names}
