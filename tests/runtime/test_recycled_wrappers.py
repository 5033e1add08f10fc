"""A call site that makes one new value a step (a feature iteration's next
feature, a geometry's point) hands a wrapper it made before out again, with
the new value, when nothing else keeps it: no one can tell it from a new one.
Values a loop keeps (in a list, by weak reference, through a geometry taken
from a feature, in a second loop beside) keep what they held, checked
against osgeo.ogr and shapely. The family is every call site that recycles
wrappers in the binding declarations; each has a case."""
import pathlib
import re
import threading
import weakref

import pytest
import shapely.wkt
from osgeo import ogr, osr

from orvo._core import OrvFeatureRequest, OrvGeometry, OrvProviderRegistry

ROOT = pathlib.Path(__file__).resolve().parents[2]
SITE = re.compile(r"static OrvoRecycledWrappers (\w+)\(")
COUNT = 40


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("recycled") / "points.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("points", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for i in range(COUNT):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("n", i * 7)
        f.SetField("name", "p%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d.5 %d.25)" % (i, -i)))
        layer.CreateFeature(f)
    ds = None
    return path


def peer_features(path):
    """(id, attributes, (x, y)) of each feature, as osgeo.ogr reads them."""
    ds = ogr.Open(path)
    return [(f.GetFID(), [f.GetField(0), f.GetField(1)], (f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()))
            for f in ds.GetLayer(0)]


def features(path):
    provider = OrvProviderRegistry.instance().provider("ogr", path)
    return provider.getFeatures(OrvFeatureRequest())


def feature_content(f):
    point = f.geometry().asPoint()
    return (f.id(), f.attributes(), (point.x(), point.y()))


POINTS = ["POINT (%d.5 %d.75)" % (i, i * 3) for i in range(COUNT)]


def points(path):
    return (OrvGeometry.fromWkt(text).asPoint() for text in POINTS)


def point_content(p):
    return (p.x(), p.y())


def peer_points(path):
    return [shapely.wkt.loads(text).coords[0] for text in POINTS]


# Each call site: its values in a loop, what a value holds, and the peer's.
SITES = {
    ("orvfeature.cpp", "features"): (features, feature_content, peer_features),
    ("orvgeometry.sip", "points"): (points, point_content, peer_points),
}


def test_every_call_site_that_recycles_wrappers_has_a_case():
    sources = [p for folder in ("core", "server") for p in (ROOT / folder).rglob("*")
               if p.suffix == ".sip" or (p.suffix == ".cpp" and p.parent.name == "binding")]
    found = {(path.name, m.group(1)) for path in sources for m in SITE.finditer(path.read_text())}
    assert found == set(SITES)


def kept_in_a_list(values, content):
    kept = list(values)
    return [content(v) for v in kept]


def kept_by_weak_reference(values, content):
    refs, seen = [], []
    for v in values:
        seen.append(content(v))
        refs.append(weakref.ref(v))
    # What a weak reference still reaches holds what it held.
    for i, ref in enumerate(refs):
        if ref() is not None:
            assert content(ref()) == seen[i]
    return seen


def kept_every_other(values, content):
    kept = [v for i, v in enumerate(values) if i % 2 == 0]
    return [content(v) for v in kept]


def two_loops_side_by_side(values, content, again):
    out = []
    for a, b in zip(values, again):
        out.append(content(a))
        assert content(b) == out[-1]
    return out


HOLDS = {
    "list": kept_in_a_list,
    "weak reference": kept_by_weak_reference,
    "every other": kept_every_other,
}


@pytest.mark.parametrize("site", sorted(SITES), ids=lambda s: s[1])
@pytest.mark.parametrize("hold", sorted(HOLDS))
def test_values_a_loop_keeps_keep_what_they_held(source, site, hold):
    values, content, peer = SITES[site]
    expected = peer(source)[::2] if hold == "every other" else peer(source)
    assert HOLDS[hold](values(source), content) == expected


@pytest.mark.parametrize("site", sorted(SITES), ids=lambda s: s[1])
def test_two_loops_side_by_side_each_see_their_own_values(source, site):
    values, content, peer = SITES[site]
    assert two_loops_side_by_side(values(source), content, values(source)) == peer(source)


def test_a_geometry_taken_from_a_dropped_feature_keeps_its_point(source):
    # The wrapper of a feature's geometry goes with the feature's when
    # nothing else keeps either.
    geometries = [f.geometry() for f in features(source)]
    assert [(g.asPoint().x(), g.asPoint().y()) for g in geometries] == [e[2] for e in peer_features(source)]
    refs, seen = [], []
    for f in features(source):
        g = f.geometry()
        assert g is f.geometry() and g is f.constGeometry()
        seen.append(g.asPoint().x())
        refs.append(weakref.ref(g))
    assert [r().asPoint().x() for r in refs if r() is not None] == [x for r, x in zip(refs, seen) if r() is not None]
    assert seen == [e[2][0] for e in peer_features(source)]


def test_threads_reading_at_once_each_see_their_own_features(source):
    expected = peer_features(source)
    failures = []

    def read():
        for _ in range(30):
            got = [feature_content(f) for f in features(source)]
            if got != expected:
                failures.append(got)

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
