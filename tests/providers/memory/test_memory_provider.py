"""The memory provider: its URI, editing against a Python oracle, request
filters, the spatial index against brute force."""
import random

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant
from shapely import wkt as shapely_wkt
from shapely.geometry import box

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvField, OrvGeometry, OrvProviderRegistry, OrvRectangle,
                        OrvVectorDataProvider, OrvWKBTypes, Orvo)


def memory(uri):
    return OrvProviderRegistry.instance().provider("memory", uri)


def feature(p, attrs, wkt=None):
    f = OrvFeature(p.fields())
    f.setAttributes(attrs)
    if wkt:
        f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


def rows(p, request=None):
    return {f.id(): (f.attributes(), f.geometry().exportToWkt() if f.geometry() else None)
            for f in p.getFeatures(request or OrvFeatureRequest())}


@pytest.mark.parametrize("uri, wkb_type, old_type", [
    ("Point", OrvWKBTypes.Point, Orvo.WKBPoint),
    ("None", OrvWKBTypes.NoGeometry, Orvo.WKBNoGeometry),
    ("", OrvWKBTypes.NoGeometry, Orvo.WKBNoGeometry),
    ("LineString", OrvWKBTypes.LineString, Orvo.WKBLineString),
    ("MultiPolygon", OrvWKBTypes.MultiPolygon, Orvo.WKBMultiPolygon),
    ("PointZ", OrvWKBTypes.PointZ, Orvo.WKBPoint25D),
    ("Point25D", OrvWKBTypes.PointZ, Orvo.WKBPoint25D),
    ("LineStringM", OrvWKBTypes.LineStringM, Orvo.WKBLineString),
    ("MultiPointZM", OrvWKBTypes.MultiPointZM, Orvo.WKBMultiPoint25D),
])
def test_geometry_types(uri, wkb_type, old_type):
    p = memory(uri)
    assert p.isValid() and p.geometryType() == old_type
    assert OrvProviderRegistry.instance().provider("memory", p.dataSourceUri()).geometryType() == old_type


@pytest.mark.parametrize("uri", ["Blob?field=a:integer", "Point?crs=EPSG:999999999", "Point?field=a:float",
                                 "Point?field=a:integer&field=a:string", "Point?field=:integer"])
def test_invalid_uris_give_invalid_providers(uri):
    p = memory(uri)
    assert not p.isValid() and not p.error().isEmpty()


def test_field_types_of_the_uri():
    p = memory("Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer&field=ratio:double(10,3)"
               "&field=big:long&field=d:date&field=t:time&field=dt:datetime&field=ok:boolean"
               "&field=odd%26name%3Dx:text&index=yes")
    assert p.isValid() and p.crs().authid() == "EPSG:4326"
    fields = p.fields().toList()
    assert [(f.name(), f.type(), f.length(), f.precision()) for f in fields] == [
        ("name", QVariant.String, 20, 0), ("pop", QVariant.Int, 0, 0), ("ratio", QVariant.Double, 10, 3),
        ("big", QVariant.LongLong, 0, 0), ("d", QVariant.Date, 0, 0), ("t", QVariant.Time, 0, 0),
        ("dt", QVariant.DateTime, 0, 0), ("ok", QVariant.Bool, 0, 0), ("odd&name=x", QVariant.String, 0, 0)]
    again = memory(p.dataSourceUri())
    assert [(f.name(), f.type(), f.length(), f.precision()) for f in again.fields().toList()] == \
        [(f.name(), f.type(), f.length(), f.precision()) for f in fields]
    assert "index=yes" in p.dataSourceUri()
    values = ["é中", 5, 1.25, 2 ** 40, QDate(2020, 1, 2), QTime(3, 4, 5), QDateTime(QDate(2020, 1, 2), QTime(3, 4)),
              True, "x"]
    ok, added = p.addFeatures([feature(p, values, "Point (1 2)")])
    assert ok
    got = next(p.getFeatures())
    assert got.attributes() == values and got.geometry().exportToWkt() == "Point (1 2)"


def test_editing_against_an_oracle():
    """Random edits, applied to the provider and to plain Python data."""
    rnd = random.Random(4)
    p = memory("Point?field=a:integer&field=b:string")
    names = ["a", "b"]
    oracle = {}
    for step in range(300):
        op = rnd.choice(["add", "add", "delete", "attr", "geom", "addfield", "delfield", "rename"])
        ids = sorted(oracle)
        if op == "add":
            batch = []
            for _ in range(rnd.randint(1, 4)):
                attrs = [rnd.choice([None, rnd.randint(-5, 5), "t%d" % rnd.randint(0, 9)]) for _ in names]
                attrs = [v if v is None or isinstance(v, str) == (i > 0 and names[i] == "b") else None
                         for i, v in enumerate(attrs)]
                batch.append((attrs, "Point (%d %d)" % (rnd.randint(0, 9), rnd.randint(0, 9))))
            ok, added = p.addFeatures([feature(p, a, g) for a, g in batch])
            assert ok
            for f, (a, g) in zip(added, batch):
                assert f.id() not in oracle
                oracle[f.id()] = (a, g)
        elif op == "delete" and ids:
            gone = rnd.sample(ids, rnd.randint(1, min(3, len(ids))))
            assert p.deleteFeatures(gone)
            for fid in gone:
                del oracle[fid]
        elif op == "attr" and ids and names:
            fid, idx = rnd.choice(ids), rnd.randrange(len(names))
            value = None if rnd.random() < 0.3 else ("s%d" % step if names[idx] == "b" else step)
            if names[idx] != "b" and isinstance(value, str):
                value = None
            assert p.changeAttributeValues({fid: {idx: value}})
            oracle[fid][0][idx] = value
        elif op == "geom" and ids:
            fid = rnd.choice(ids)
            g = "Point (%d 0)" % step
            assert p.changeGeometryValues({fid: OrvGeometry.fromWkt(g)})
            oracle[fid] = (oracle[fid][0], g)
        elif op == "addfield" and len(names) < 6:
            name = "f%d" % step
            assert p.addAttributes([OrvField(name, QVariant.Int)])
            names.append(name)
            for a, _ in oracle.values():
                a.append(None)
        elif op == "delfield" and len(names) > 2:
            idx = rnd.randrange(2, len(names))
            assert p.deleteAttributes([idx])
            del names[idx]
            for a, _ in oracle.values():
                del a[idx]
        elif op == "rename" and len(names) > 2:
            idx = rnd.randrange(2, len(names))
            names[idx] = "r%d" % step
            assert p.renameAttributes({idx: names[idx]})
        assert p.fields().count() == len(names)
        assert [f.name() for f in p.fields().toList()] == names
        assert p.featureCount() == len(oracle)
    assert rows(p) == {fid: (a, g) for fid, (a, g) in oracle.items()}


def test_refused_edits_change_nothing():
    p = memory("Point?field=n:integer&field=s:string")
    ok, added = p.addFeatures([feature(p, [1, "a"], "Point (0 0)")])
    fid = added[0].id()
    before = rows(p)
    cases = [
        lambda: p.addFeatures([feature(p, [2, "b"], "Point (1 1)"), feature(p, ["not a number", "c"])])[0],
        lambda: p.addFeatures([feature(p, [2, "b"], "LineString (0 0, 1 1)")])[0],
        lambda: p.addFeatures([feature(p, [1, "a", "extra"])])[0],
        lambda: p.deleteFeatures([fid, 999]),
        lambda: p.changeAttributeValues({fid: {0: 7}, 999: {0: 1}}),
        lambda: p.changeAttributeValues({fid: {0: 7, 5: 1}}),
        lambda: p.changeAttributeValues({fid: {0: "seven"}}),
        lambda: p.changeGeometryValues({fid: OrvGeometry.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))")}),
        lambda: p.changeFeatures({fid: {0: 9}}, {999: OrvGeometry.fromWkt("Point (5 5)")}),
        lambda: p.addAttributes([OrvField("x", QVariant.Int), OrvField("n", QVariant.Int)]),
        lambda: p.addAttributes([OrvField("blob", QVariant.ByteArray)]),
        lambda: p.deleteAttributes([0, 5]),
        lambda: p.renameAttributes({0: "s"}),
        lambda: p.renameAttributes({0: ""}),
    ]
    for case in cases:
        assert case() is False
        assert rows(p) == before and p.fields().count() == 2
    assert p.hasErrors()


def test_geometries_are_made_to_fit():
    p = memory("MultiPointZ")
    ok, added = p.addFeatures([feature(p, [], "Point (1 2)")])
    g = next(p.getFeatures()).geometry()
    assert ok and g.geometry().wkbType() == OrvWKBTypes.MultiPointZ and g.exportToWkt() == "MultiPoint Z ((1 2 0))"
    q = memory("None?field=a:integer")
    assert q.addFeatures([feature(q, [1], "Point (1 2)")])[0] is False
    assert q.addFeatures([feature(q, [1])])[0] is True


@pytest.fixture
def grid():
    p = memory("Point?field=n:integer&field=s:string&field=x:double")
    fs = []
    for i in range(100):
        fs.append(feature(p, [i, "s%d" % (i % 7), i / 4], "Point (%d %d)" % (i % 10, i // 10)))
    fs.append(feature(p, [100, None, None]))  # no geometry
    assert p.addFeatures(fs)[0]
    return p


@pytest.mark.parametrize("make, expected", [
    (lambda: OrvFeatureRequest(), set(range(1, 102))),
    (lambda: OrvFeatureRequest(5), {5}),
    (lambda: OrvFeatureRequest().setFilterFids([3, 50, 500]), {3, 50}),
    (lambda: OrvFeatureRequest(OrvRectangle(0, 0, 1.5, 1.5)), {1, 2, 11, 12}),
    (lambda: OrvFeatureRequest().setFilterExpression("n >= 95"), {96, 97, 98, 99, 100, 101}),
    (lambda: OrvFeatureRequest().setFilterExpression("s = 's3' AND n < 20"), {4, 11, 18}),
    (lambda: OrvFeatureRequest().setFilterExpression("s IS NULL"), {101}),
    (lambda: OrvFeatureRequest().setLimit(3), {1, 2, 3}),
    (lambda: OrvFeatureRequest().setFilterExpression("n > 50").setLimit(2), {52, 53}),
])
def test_request_filters(grid, make, expected):
    assert {f.id() for f in grid.getFeatures(make())} == expected


def test_subset_of_attributes_and_no_geometry(grid):
    req = OrvFeatureRequest().setFilterExpression("x > 24").setSubsetOfAttributes([1])
    req.setFlags(req.flags() | OrvFeatureRequest.NoGeometry)
    got = list(grid.getFeatures(req))
    # the filter reads "x", which the result leaves out
    assert [f.attributes() for f in got] == [[None, "s%d" % (i % 7), None] for i in range(97, 100)]
    assert all(f.geometry() is None or f.geometry().isEmpty() for f in got)


def test_statistics(grid):
    assert grid.minimumValue(0) == 0 and grid.maximumValue(0) == 100
    assert grid.minimumValue(1) == "s0" and grid.maximumValue(1) == "s6"
    assert sorted(v for v in grid.uniqueValues(1) if v) == ["s%d" % i for i in range(7)]
    assert None in grid.uniqueValues(1)
    assert len(grid.uniqueValues(1, 3)) == 3
    assert grid.minimumValue(99) is None


def test_sources_and_iterators_see_the_features_as_they_were(grid):
    source = grid.featureSource()
    it = grid.getFeatures()
    assert grid.deleteFeatures([1, 2, 3])
    assert grid.changeAttributeValues({4: {0: -1}})
    assert len(list(source.getFeatures(OrvFeatureRequest()))) == 101
    assert next(iter(it)).id() == 1
    assert grid.featureCount() == 98 and next(grid.getFeatures()).attributes()[0] == -1


def test_iterators_outlive_their_source_and_provider():
    p = memory("Point?field=a:integer")
    p.addFeatures([feature(p, [i], "Point (%d 0)" % i) for i in range(5)])
    source = p.featureSource()
    it = source.getFeatures(OrvFeatureRequest())
    from_provider = p.getFeatures(OrvFeatureRequest(OrvRectangle(0, -1, 2, 1)))
    del source, p
    assert [f.attributes() for f in it] == [[i] for i in range(5)]
    assert [f.id() for f in from_provider] == [1, 2, 3]


def test_subset_string(grid):
    assert grid.supportsSubsetString()
    assert grid.setSubsetString("n < 10")
    assert grid.featureCount() == 10 and len(list(grid.getFeatures())) == 10
    assert grid.extent() == OrvRectangle(0, 0, 9, 0)
    assert grid.setSubsetString("n <") is False and grid.subsetString() == "n < 10"
    assert grid.setSubsetString("")
    assert grid.featureCount() == 101 and grid.extent() == OrvRectangle(0, 0, 9, 9)


def test_capabilities():
    p = memory("Point")
    caps = p.capabilities()
    V = OrvVectorDataProvider
    assert caps & V.EditingCapabilities == V.EditingCapabilities
    assert caps & V.CreateSpatialIndex and caps & V.ChangeFeatures and not caps & V.TransactionSupport
    assert p.name() == "memory" and p.storageType() == "Memory storage"


@pytest.mark.parametrize("indexed", [False, True])
def test_rectangle_requests_against_brute_force(indexed):
    rnd = random.Random(11)
    p = memory("Polygon?field=n:integer")
    shapes = {}
    for _ in range(8):
        batch = []
        for _ in range(50):
            x, y, w, h = rnd.uniform(0, 100), rnd.uniform(0, 100), rnd.uniform(0, 8), rnd.uniform(0, 8)
            batch.append("Polygon ((%f %f, %f %f, %f %f, %f %f))" % (x, y, x + w, y, x + w, y + h, x, y))
        ok, added = p.addFeatures([feature(p, [0], g) for g in batch])
        shapes.update({f.id(): shapely_wkt.loads(g) for f, g in zip(added, batch)})
        gone = rnd.sample(sorted(shapes), 10)
        assert p.deleteFeatures(gone)
        for fid in gone:
            del shapes[fid]
        moved = rnd.choice(sorted(shapes))
        assert p.changeGeometryValues({moved: OrvGeometry.fromWkt("Polygon ((200 200, 201 200, 201 201, 200 200))")})
        shapes[moved] = shapely_wkt.loads("Polygon ((200 200, 201 200, 201 201, 200 200))")
        if indexed and not p.dataSourceUri().endswith("index=yes"):
            assert p.createSpatialIndex()
        for _ in range(20):
            x, y, s = rnd.uniform(-10, 110), rnd.uniform(-10, 110), rnd.uniform(0, 30)
            rect = OrvRectangle(x, y, x + s, y + s)
            want = {fid for fid, g in shapes.items() if box(*g.bounds).intersects(box(x, y, x + s, y + s))}
            assert {f.id() for f in p.getFeatures(OrvFeatureRequest(rect))} == want
            exact = OrvFeatureRequest(rect)
            exact.setFlags(OrvFeatureRequest.ExactIntersect)
            want_exact = {fid for fid, g in shapes.items() if g.intersects(box(x, y, x + s, y + s))}
            assert {f.id() for f in p.getFeatures(exact)} == want_exact
    assert ("index=yes" in p.dataSourceUri()) == indexed


def test_provider_from_python_features_with_ids_written_back():
    p = memory("Point?field=a:integer")
    given = [feature(p, [1], "Point (0 0)"), feature(p, [2], "Point (1 1)")]
    ok, out = p.addFeatures(given)
    assert ok and [f.id() for f in out] == [1, 2] and [f.id() for f in given] == [0, 0]
