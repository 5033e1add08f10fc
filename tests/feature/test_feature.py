import gc

import pytest
from PyQt5.QtCore import QVariant

from orvo._core import OrvFeature, OrvField, OrvFields


@pytest.fixture
def fields():
    fs = OrvFields()
    fs.append(OrvField("a", QVariant.Int))
    fs.append(OrvField("b", QVariant.String))
    return fs


@pytest.fixture
def feature(fields):
    f = OrvFeature(fields, 7)
    f.setAttributes([1, "x"])
    return f


def test_construction(fields):
    assert OrvFeature().id() == 0
    f = OrvFeature(fields, 7)
    assert f.id() == 7 and type(f.id()) is int
    assert f.attributes() == [None, None]
    assert OrvFeature(id=2 ** 40).id() == 2 ** 40
    assert OrvFeature(fields, id=-3).id() == -3
    assert not OrvFeature().isValid()


def test_copy_is_independent(feature):
    copy = OrvFeature(feature)
    copy["a"] = 99
    assert feature["a"] == 1
    assert copy.id() == 7


def test_read_by_index_and_name(feature):
    assert (feature[0], feature[1], feature["a"], feature.attribute("b")) == (1, "x", 1, "x")
    assert list(feature) == [1, "x"]
    assert list(OrvFeature()) == []


@pytest.mark.parametrize("action, key", [
    (lambda f: f[-1], -1),
    (lambda f: f[2], 2),
    (lambda f: f.__delitem__(2), 2),
    (lambda f: f.deleteAttribute(-1), -1),
    (lambda f: f.__setitem__(2, 5), 2),
    (lambda f: f.setAttribute(-1, 5), -1),
    (lambda f: f["zz"], "zz"),
    (lambda f: f["名前"], "名前"),
    (lambda f: f.attribute("zz"), "zz"),
    (lambda f: f.__setitem__("zz", 1), "zz"),
    (lambda f: f.setAttribute("zz", 1), "zz"),
    (lambda f: f.__delitem__("zz"), "zz"),
    (lambda f: f.deleteAttribute("zz"), "zz"),
])
def test_key_errors_leave_the_feature_unchanged(feature, action, key):
    # The error holds the key given, as a dict's does.
    with pytest.raises(KeyError) as err:
        action(feature)
    assert err.value.args == (key,)
    assert feature.attributes() == [1, "x"]


def test_write_paths(feature):
    assert feature.setAttribute(0, 5) is False
    assert feature[0] == 5
    feature[1] = "y"
    assert feature["b"] == "y"
    feature["a"] = 6
    assert feature.setAttribute("b", "z") is None
    assert feature.attributes() == [6, "z"]


@pytest.mark.parametrize("write", [
    lambda f: f.__setitem__(1, None),
    lambda f: f.__setitem__("b", None),
    lambda f: f.setAttribute(1, None),
    lambda f: f.setAttribute("b", None),
    lambda f: f.setAttributes([1, None]),
])
def test_none_is_stored_as_null(feature, write):
    write(feature)
    assert feature[1] is None
    assert feature.attributes() == [1, None]


def test_delete_paths(feature):
    assert feature.deleteAttribute("a") is False
    assert feature.attributes() == ["x"]
    del feature[0]
    assert feature.attributes() == []
    f = OrvFeature()
    f.setAttributes([1, 2, 3])
    assert f.deleteAttribute(1) is None
    assert f.attributes() == [1, 3]


def test_set_attributes_wants_a_list(feature):
    with pytest.raises(TypeError):
        feature.setAttributes((1, 2))
    assert feature.attributes() == [1, "x"]
    feature.setAttributes([])
    assert feature.attributes() == []


def test_fields_are_the_features_own(feature):
    fs = feature.fields()
    fs.append(OrvField("c"))
    assert feature.fieldNameIndex("c") == 2
    del feature
    gc.collect()
    assert [f.name() for f in fs] == ["a", "b", "c"]


def test_set_fields(feature, fields):
    feature.setFields(fields, initAttributes=False)
    assert feature.attributes() == [1, "x"]
    feature.setFields(fields)
    assert feature.attributes() == [None, None]
    feature.initAttributes(3)
    assert feature.attributes() == [None, None, None]


def test_id_and_validity(feature):
    feature.setFeatureId(-5)
    assert feature.id() == -5
    feature.setValid(True)
    assert feature.isValid()
    assert feature.fieldNameIndex("B") == 1
    assert feature.fieldNameIndex("nope") == -1


def test_geometry_members():
    from orvo._core import OrvGeometry, OrvRectangle
    f = OrvFeature(1)
    assert f.geometry() is None and f.constGeometry() is None
    f.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
    g = f.geometry()
    assert g.asPoint().x() == 1
    copy = OrvFeature(f)
    f.setGeometry(OrvGeometry.fromWkt("POINT(5 6)"))
    assert copy.geometry().asPoint().x() == 1
    # the borrowed geometry is the feature's own and keeps the feature alive
    assert g.asPoint().x() == 5
    del f
    gc.collect()
    assert g.asPoint().y() == 6
    assert OrvFeature(copy).constGeometry().boundingBox() == OrvRectangle(1, 2, 1, 2)


def test_geometry_and_ownership_is_deprecated_and_takes_the_geometry():
    from orvo._core import OrvGeometry
    f = OrvFeature(1)
    f.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
    with pytest.warns(DeprecationWarning):
        g = f.geometryAndOwnership()
    assert g.asPoint().y() == 2
    assert f.geometry() is None


def test_wkb_bytes_are_copied_and_checked():
    from orvo._core import OrvGeometry
    wkb = bytes(OrvGeometry.fromWkt("POINT(3 4)").asWkb())
    f = OrvFeature(1)
    buf = bytearray(wkb)
    with pytest.warns(DeprecationWarning):
        f.setGeometryAndOwnership(bytes(buf), len(buf))
    buf[:] = b"\0" * len(buf)
    assert f.geometry().asPoint().x() == 3
    for length in (len(wkb) + 1, -1, 1 << 30):
        with pytest.warns(DeprecationWarning), pytest.raises(ValueError):
            f.setGeometryAndOwnership(wkb, length)
    assert f.geometry().asPoint().x() == 3
    with pytest.warns(DeprecationWarning), pytest.raises(TypeError):
        f.setGeometryAndOwnership("text", 4)
    with pytest.warns(DeprecationWarning):
        f.setGeometryAndOwnership(b"\x01\x02", 2)
    assert f.geometry() is None


VALUES = [0, -1, 2 ** 31 - 1, -2 ** 31, 2 ** 31, 2 ** 63 - 1, -2 ** 63, 0.0, -0.0, 1e308, 5e-324, float("inf"),
          float("nan"), True, False, "", "ascii", "Latin-1: \xe9 \xff \x80", "a\x00b", "\u03a9 and \xe9", "\U0001f600 pair",
          "\x7f"]


@pytest.mark.parametrize("value", VALUES, ids=[repr(v) for v in VALUES])
def test_attribute_values_come_back_as_they_went_in(value):
    # Values of the plain kinds are made without PyQt's conversion: each
    # must come back of the same type and value as PyQt's gives.
    f = OrvFeature()
    f.setAttributes([value])
    for back in (f.attributes()[0], f[0]):
        assert type(back) is type(value)
        assert repr(back) == repr(value)
        assert repr(QVariant(value).value()) == repr(back)
