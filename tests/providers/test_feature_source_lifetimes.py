"""A provider's feature source, its iterators and the layer they came from
may be dropped by Python in any order: an iterator keeps what it reads from
and gives every feature, whether its source, provider or layer went first.
Each provider runs in a child interpreter (the faults crashed it), with
freed memory overwritten (MALLOC_PERTURB_)."""
import os

import pytest

from every_provider import KINDS, ROWS

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = """
    import gc, json, sys, tempfile
    sys.path.insert(0, %(here)r)
    from every_provider import make_layer
    from PyQt5.QtCore import QCoreApplication
    from orvo._core import OrvFeatureRequest, OrvRectangle
    app = QCoreApplication([])
    folder = tempfile.mkdtemp()

    def rows(it):
        return sorted([f["n"], f["name"]] for f in it)

    layer = make_layer(%(kind)r, folder, %(pg_uri)r)
    pr = layer.dataProvider()
    out = {"provider": rows(pr.getFeatures(OrvFeatureRequest()))}

    # The source used as a temporary, in a comprehension and step by step.
    out["temporary"] = rows(pr.featureSource().getFeatures(OrvFeatureRequest()))
    it = pr.featureSource().getFeatures(OrvFeatureRequest())
    gc.collect()
    first = next(it)
    it.rewind()
    out["rewound"] = rows(it)
    out["rectangle"] = rows(pr.featureSource().getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(-0.5, -0.5, 2.5, 1.5))))

    # The iterator goes first, its source after.
    source = pr.featureSource()
    it = source.getFeatures(OrvFeatureRequest())
    next(it)
    del it
    gc.collect()
    out["after iterator"] = rows(source.getFeatures(OrvFeatureRequest()))
    del source

    # The layer and its provider go before the source's iterator is read.
    other = make_layer(%(kind)r, tempfile.mkdtemp(), %(pg_uri)r)
    source = other.dataProvider().featureSource()
    it = source.getFeatures(OrvFeatureRequest())
    del other, source
    gc.collect()
    out["without layer"] = rows(it)
    del it
    gc.collect()
    print(json.dumps(out))
"""


def run_all(run_py, kind, pg_uri=None):
    out = run_py(CHILD % {"here": HERE, "kind": kind, "pg_uri": pg_uri}, env={"MALLOC_PERTURB_": "165"})
    want = sorted([n, name] for n, name, _, _ in ROWS)
    in_rectangle = sorted([n, name] for n, name, x, y in ROWS if x <= 2 and y <= 1)
    assert out.pop("rectangle") == in_rectangle
    assert out == {key: want for key in out}


@pytest.mark.parametrize("kind", KINDS)
def test_iterators_outlive_their_source_and_layer(run_py, kind):
    run_all(run_py, kind)
