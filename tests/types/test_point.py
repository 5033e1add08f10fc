import math
import warnings

import pytest
from PyQt5.QtCore import QPoint, QPointF

from orvo._core import DEFAULT_SEGMENT_EPSILON, OrvPoint, OrvVector


def test_point_is_a_two_item_sequence():
    p = OrvPoint(3, 4)
    assert len(p) == 2
    assert (p[0], p[1]) == (3.0, 4.0)
    assert type(p[0]) is float
    assert list(p) == [3.0, 4.0]


@pytest.mark.parametrize("index", [2, -1, -3, 100])
def test_bad_index(index):
    with pytest.raises(IndexError, match=f"^Bad index: {index}$"):
        OrvPoint(3, 4)[index]


@pytest.mark.parametrize("index", [slice(0, 1), "x", 0.5, None])
def test_item_access_takes_integers_only(index):
    with pytest.raises(TypeError):
        OrvPoint(3, 4)[index]


@pytest.mark.parametrize("x, y, expected", [
    (1.5, 2.7, 5),
    (1, 2, 5),
    (-1, 0, 0),
    (3e9, 0, 3000000001),
    (0, 0, 0),
    (float("nan"), float("inf"), 0),
])
def test_hash(x, y, expected):
    assert hash(OrvPoint(x, y)) == expected


def test_hash_lets_points_key_a_dict():
    d = {OrvPoint(1, 2): "a"}
    assert d[OrvPoint(1, 2)] == "a"


@pytest.mark.parametrize("x, y, text", [
    (1.5, -2, "(1.5,-2)"),
    (0, 0, "(0,0)"),
    (1234567, 0.000012345, "(1.23457e+06,1.2345e-05)"),
])
def test_repr_and_str(x, y, text):
    p = OrvPoint(x, y)
    assert repr(p) == text
    assert str(p) == text


def test_constructors():
    assert (OrvPoint().x(), OrvPoint().y()) == (0, 0)
    src = OrvPoint(1, 2)
    copy = OrvPoint(src)
    copy.setX(9)
    assert src.x() == 1
    assert OrvPoint(QPointF(1.5, 2.5)) == OrvPoint(1.5, 2.5)
    assert OrvPoint(QPoint(1, 2)) == OrvPoint(1, 2)
    assert OrvPoint(1, 2).toQPointF() == QPointF(1, 2)


@pytest.mark.parametrize("args", [(None,), ((1, 2),), ("1", "2"), (1,)])
def test_constructor_refuses_other_types(args):
    with pytest.raises(TypeError):
        OrvPoint(*args)


def test_setters_and_multiply():
    p = OrvPoint()
    p.set(1, 2)
    p.setX(3)
    p.setY(4)
    assert p.multiply(2) is None
    assert (p.x(), p.y()) == (6, 8)


def test_arithmetic():
    v = OrvVector(1, 2)
    diff = OrvPoint(3, 4) - OrvPoint(1, 1)
    assert isinstance(diff, OrvVector)
    assert (diff.x(), diff.y()) == (2, 3)
    assert OrvPoint(3, 4) - v == OrvPoint(2, 2)
    assert OrvPoint(3, 4) + v == OrvPoint(4, 6)
    assert OrvPoint(1, 1) * 2 == OrvPoint(2, 2)
    assert OrvPoint(1, 1) / 2 == OrvPoint(0.5, 0.5)
    inf = OrvPoint(1, 1) / 0.0
    assert math.isinf(inf.x()) and math.isinf(inf.y())
    with pytest.raises(TypeError):
        2 * OrvPoint(1, 1)
    with pytest.raises(TypeError):
        OrvPoint(1, 1) + OrvPoint(1, 1)


def test_in_place_operators_return_the_same_object():
    p = OrvPoint(1, 1)
    q = p
    p += OrvVector(1, 2)
    p -= OrvVector(0, 1)
    p *= 4
    p /= 2
    assert p is q
    assert p == OrvPoint(4, 4)


def test_equality():
    assert OrvPoint(1, 2) == OrvPoint(1, 2)
    assert OrvPoint(1, 2) != OrvPoint(1, 2.5)
    assert OrvPoint(1, 2) != (1, 2)
    assert not (OrvPoint(1, 2) == "x")


@pytest.mark.parametrize("other, expected", [
    (OrvPoint(0, 1), 0.0),
    (OrvPoint(1, 0), 90.0),
    (OrvPoint(0, -1), 180.0),
    (OrvPoint(-1, 0), -90.0),
    (OrvPoint(1, 1), 45.0),
])
def test_azimuth(other, expected):
    assert OrvPoint(0, 0).azimuth(other) == pytest.approx(expected)


def test_project_goes_back_to_the_start():
    p = OrvPoint(10, 20)
    q = p.project(5, 30)
    assert q.distance(p) == pytest.approx(5)
    assert p.azimuth(q) == pytest.approx(30)
    assert isinstance(q, OrvPoint)


def test_distances():
    p = OrvPoint(0, 0)
    assert p.distance(3, 4) == 5
    assert p.distance(OrvPoint(3, 4)) == 5
    assert p.sqrDist(3, 4) == 25
    assert p.sqrDist(OrvPoint(3, 4)) == 25


@pytest.mark.parametrize("point, segment, dist, nearest", [
    ((5, 3), (0, 0, 10, 0), 9.0, (5, 0)),
    ((-3, 4), (0, 0, 10, 0), 25.0, (0, 0)),
    ((12, 0), (0, 0, 10, 0), 4.0, (10, 0)),
    ((5, 1e-9), (0, 0, 10, 0), 0.0, (5, 0)),  # closer than epsilon
    ((1, 1), (0, 0, 0, 0), 2.0, (0, 0)),  # degenerate segment
])
def test_sqr_dist_to_segment(point, segment, dist, nearest):
    result = OrvPoint(*point).sqrDistToSegment(*segment)
    assert isinstance(result, tuple) and len(result) == 2
    assert result[0] == pytest.approx(dist)
    assert result[1] == OrvPoint(*nearest)


def test_sqr_dist_to_segment_epsilon_keyword():
    assert DEFAULT_SEGMENT_EPSILON == 1e-8
    d, _ = OrvPoint(5, 0.01).sqrDistToSegment(0, 0, 10, 0, epsilon=0.1)
    assert d == 0.0
    a = OrvPoint(5, 3).sqrDistToSegment(0, 0, 10, 0)
    b = OrvPoint(5, 3).sqrDistToSegment(0, 0, 10, 0)
    assert a[1] is not b[1]


def test_compare():
    assert OrvPoint(1, 2).compare(OrvPoint(1, 2))
    assert not OrvPoint(1, 2).compare(OrvPoint(1, 2.001))
    assert OrvPoint(1, 2).compare(OrvPoint(1, 2.001), epsilon=0.01)


@pytest.mark.parametrize("point, expected", [
    ((5, 5), 2),
    ((0, 0), 2),
    ((-1, -1), 1),
    ((11, 11), 3),
    ((1, 2), 0),
])
def test_on_segment(point, expected):
    assert OrvPoint(*point).onSegment(OrvPoint(0, 0), OrvPoint(10, 10)) == expected


@pytest.mark.parametrize("point, call, text", [
    ((1.5, 2.25), ("toDegreesMinutes", 2), "1°30.00'E,2°15.00'N"),
    ((-1.5, -2.25), ("toDegreesMinutes", 0), "1°30'W,2°15'S"),
    ((-1.5, -2.25), ("toDegreesMinutesSeconds", 1, False), "-1°30'0.0\",-2°15'0.0\""),
    ((-1.5, -2.25), ("toDegreesMinutesSeconds", 1, True, True), "001°30'00.0\"W,02°15'00.0\"S"),
    ((10.99999999, 0), ("toDegreesMinutesSeconds", 2), "11°0'0.00\"E,0°0'0.00\""),  # rounding carries
    ((190, 45.5), ("toDegreesMinutes", 1), "170°0.0'W,45°30.0'N"),  # longitude wrapped
])
def test_degree_formats(point, call, text):
    name, *args = call
    assert getattr(OrvPoint(*point), name)(*args) == text


def test_degree_formats_keywords():
    p = OrvPoint(-1.5, 2.25)
    assert p.toDegreesMinutes(0, useSuffix=False) == "-1°30',2°15'"
    assert p.toDegreesMinutes(0, padded=True) == "001°30'W,02°15'N"


@pytest.mark.parametrize("point, text, wkt", [
    ((1, 2), "1, 2", "POINT(1 2)"),
    ((0.1, -2.5), "0.1, -2.5", "POINT(0.1 -2.5)"),
    ((1e22, 0), "1e+22, 0", "POINT(1e+22 0)"),
])
def test_text_forms(point, text, wkt):
    p = OrvPoint(*point)
    assert p.toString() == text
    assert p.wellKnownText() == wkt


def test_to_string_with_precision():
    assert OrvPoint(1.23456, 2).toString(2) == "1.23,2.00"


def test_vector_construction_and_access():
    assert (OrvVector().x(), OrvVector().y()) == (0, 0)
    v = OrvVector(3, 4)
    assert (v.x(), v.y(), v.length()) == (3, 4, 5)
    w = OrvVector(v)
    assert (w.x(), w.y()) == (3, 4)


def test_vector_operations():
    v = OrvVector(1, 0)
    assert v * OrvVector(0, 1) == 0.0
    assert OrvVector(2, 3) * OrvVector(4, 5) == 23.0
    assert isinstance(v * 2, OrvVector) and (v * 2).x() == 2
    assert (OrvVector(4, 2) / 2).y() == 1
    assert ((-v).x(), (-v).y()) == (-1, 0)
    perp = OrvVector(1, 2).perpVector()
    assert (perp.x(), perp.y()) == (-2, 1)
    n = OrvVector(3, 4).normalized()
    assert (n.x(), n.y()) == pytest.approx((0.6, 0.8))
    r = OrvVector(1, 0).rotateBy(math.pi / 2)
    assert (r.x(), r.y()) == pytest.approx((0, 1))
    with pytest.raises(TypeError):
        2 * v


@pytest.mark.parametrize("vector, angle", [
    ((1, 0), 0.0),
    ((0, 1), math.pi / 2),
    ((-1, 0), math.pi),
    ((0, -1), 3 * math.pi / 2),
])
def test_vector_angle(vector, angle):
    assert OrvVector(*vector).angle() == pytest.approx(angle)


def test_vector_angle_between():
    assert OrvVector(1, 0).angle(OrvVector(0, 1)) == pytest.approx(math.pi / 2)


def test_normalizing_the_null_vector_raises():
    with pytest.raises(Exception, match="null vector"):
        OrvVector(0, 0).normalized()


def test_normal_is_deprecated():
    with pytest.warns(DeprecationWarning, match="normal"):
        n = OrvVector(1, 2).normal()
    assert (n.x(), n.y()) == (-2, 1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvVector(1, 2).normal()


def test_python_subclass_of_point_works_as_point():
    class Labelled(OrvPoint):
        pass

    p = Labelled(1, 2)
    assert OrvPoint(0, 0).distance(p) == pytest.approx(math.sqrt(5))
