"""One layer used from several Python threads at once (the calls that give
up the interpreter lock run truly in parallel): edits, reads, counts,
extents, minimum and maximum values and subset strings. Each hammer runs in
a child interpreter, since the faults crashed it; afterwards the provider's
cached answers must agree with its features."""
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

HAMMER = """
    import json, random, sys
    sys.path.insert(0, %r)
    from hammer import hammer
    from PyQt5.QtCore import QCoreApplication
    from orvo._core import *
    app = QCoreApplication([])

    def point(x, y, n):
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        f.setAttributes([n])
        return f

    mem = OrvVectorLayer("Point?crs=EPSG:4326&field=n:integer&index=yes", "pts", "memory")
    mp = mem.dataProvider()
    rng = random.Random(1)
    assert mp.addFeatures([point(rng.uniform(0, 100), rng.uniform(0, 100), i) for i in range(300)])[0]
    OrvMapLayerRegistry.instance().addMapLayer(mem)
    target = %r
    if target == "virtual":
        d = OrvVirtualLayerDefinition()
        d.addSource("pts", mem.id())
        d.setQuery("SELECT * FROM pts")
        layer = OrvVectorLayer(d.toString(), "v", "virtual")
    else:
        layer = mem
    assert layer.isValid()
    pr = layer.dataProvider()
    def edit():
        ok, added = mp.addFeatures([point(rng.uniform(0, 100), rng.uniform(0, 100), rng.randint(-50, 50)) for _ in range(5)])
        ids = [f.id() for f in added]
        mp.changeAttributeValues({ids[0]: {0: 1000}})
        mp.changeGeometryValues({ids[1]: OrvGeometry.fromPoint(OrvPoint(150, 150))})
        mp.deleteFeatures(ids[2:])

    def read():
        for f in pr.getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(0, 0, 60, 60))):
            f.geometry()
        layer.featureCount()
        layer.extent()
        layer.minimumValue(0)
        layer.maximumValue(0)

    def subset():
        pr.setSubsetString("n > 10")
        pr.setSubsetString("")

    works = [edit, edit, read, read, read] + ([subset] if %r else [])
    failures = hammer(2.5, *works)

    # Afterwards every cached answer agrees with the features.
    pr.setSubsetString("")
    feats = list(pr.getFeatures())
    xs = [f.geometry().asPoint().x() for f in feats]
    ys = [f.geometry().asPoint().y() for f in feats]
    values = [f.attributes()[0] for f in feats]
    e = pr.extent()
    print(json.dumps({"failures": failures[:3], "count": [pr.featureCount(), len(feats)],
                      "extent": [[e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()],
                                 [min(xs), min(ys), max(xs), max(ys)]],
                      "min": [pr.minimumValue(0), min(values)], "max": [pr.maximumValue(0), max(values)]}))
"""


def check(result):
    assert result["failures"] == []
    for key in ("count", "extent", "min", "max"):
        assert result[key][0] == result[key][1], key


@pytest.mark.parametrize("target, subsets", [("memory", False), ("memory", True), ("virtual", True)])
def test_layer_edited_and_read_from_threads(run_py, target, subsets):
    check(run_py(HAMMER % (HERE, target, subsets)))
