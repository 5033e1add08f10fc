import math

import pytest
from PyQt5.QtCore import QRectF

from orvo._core import OrvPoint, OrvRectangle


def bounds(r):
    return (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (0, 0, 0, 0)),
    ((), {"xmax": 5}, (0, 0, 5, 0)),
    ((1, 2, 3, 4), {}, (1, 2, 3, 4)),
    ((3, 4, 1, 2), {}, (1, 2, 3, 4)),  # normalised
    ((OrvPoint(5, 1), OrvPoint(1, 5)), {}, (1, 1, 5, 5)),
    ((QRectF(1, 2, 3, 4),), {}, (1, 2, 4, 6)),
    ((OrvRectangle(1, 2, 3, 4),), {}, (1, 2, 3, 4)),
])
def test_constructors(args, kwargs, expected):
    assert bounds(OrvRectangle(*args, **kwargs)) == expected


@pytest.mark.parametrize("args", [(None,), ("1",), (OrvPoint(1, 1),), ((1, 2, 3, 4),)])
def test_constructor_refuses_other_types(args):
    with pytest.raises(TypeError):
        OrvRectangle(*args)


def test_setters_store_as_given():
    r = OrvRectangle()
    r.setXMinimum(0)
    r.setYMinimum(0)
    r.setXMaximum(10)
    r.setYMaximum(20)
    assert r.center() == OrvPoint(5, 10)
    assert (r.width(), r.height()) == (10, 20)
    r.setXMaximum(-1)
    assert r.width() == -1


def test_set_normalises():
    r = OrvRectangle()
    r.set(4, 3, 2, 1)
    assert bounds(r) == (2, 1, 4, 3)
    r.set(OrvPoint(0, 9), OrvPoint(1, 8))
    assert bounds(r) == (0, 8, 1, 9)


def test_intersection():
    a = OrvRectangle(0, 0, 10, 10)
    b = OrvRectangle(5, 5, 15, 15)
    assert a.intersects(b)
    assert bounds(a.intersect(b)) == (5, 5, 10, 10)
    far = OrvRectangle(20, 20, 30, 30)
    assert not a.intersects(far)
    assert a.intersect(far).isNull()
    assert a.intersect(None).isNull()


@pytest.mark.parametrize("inner, expected", [
    (OrvRectangle(1, 1, 2, 2), True),
    (OrvRectangle(0, 0, 10, 10), True),
    (OrvRectangle(5, 5, 11, 6), False),
    (OrvPoint(10, 0), True),
    (OrvPoint(10.5, 0), False),
])
def test_contains(inner, expected):
    assert OrvRectangle(0, 0, 10, 10).contains(inner) is expected


def test_growing_operations():
    r = OrvRectangle(0, 0, 10, 10)
    assert bounds(r.buffer(1)) == (-1, -1, 11, 11)
    assert bounds(r) == (0, 0, 10, 10)
    r.grow(2)
    assert bounds(r) == (-2, -2, 12, 12)
    r.include(OrvPoint(20, -5))
    assert bounds(r) == (-2, -5, 20, 12)
    r.combineExtentWith(OrvRectangle(-10, 0, 0, 30))
    assert bounds(r) == (-10, -5, 20, 30)
    r.combineExtentWith(25, 35)
    assert bounds(r) == (-10, -5, 25, 35)


def test_set_minimal_then_combine_gives_the_extent_of_the_parts():
    r = OrvRectangle()
    r.setMinimal()
    assert r.isNull() and r.isEmpty()
    for x, y in [(3, 4), (-1, 2), (5, -6)]:
        r.combineExtentWith(x, y)
    assert bounds(r) == (-1, -6, 5, 4)


def test_union_rect_replaces_a_null_rectangle():
    r = OrvRectangle()
    r.unionRect(OrvRectangle(5, 5, 6, 6))
    assert bounds(r) == (5, 5, 6, 6)
    r.unionRect(OrvRectangle(0, 0, 1, 1))
    assert bounds(r) == (0, 0, 6, 6)


def test_scale_overloads():
    r = OrvRectangle(0, 0, 2, 2)
    r.scale(2.0)
    assert bounds(r) == (-1, -1, 3, 3)
    r = OrvRectangle(0, 0, 2, 2)
    r.scale(2.0, c=OrvPoint(0, 0))
    assert bounds(r) == (-2, -2, 2, 2)
    r = OrvRectangle(0, 0, 2, 2)
    r.scale(2.0, 1.0, 1.0)
    assert bounds(r) == (-1, -1, 3, 3)
    r.scale(1.0, None)
    assert bounds(r) == (-1, -1, 3, 3)


@pytest.mark.parametrize("rect, empty, null, finite", [
    ((0, 0, 0, 0), True, True, True),
    ((0, 0, 1, 0), True, False, True),
    ((0, 0, 1, 1), False, False, True),
    ((0, 0, math.inf, 1), False, False, False),
    ((math.nan, 0, 1, 1), True, False, False),
])
def test_state_predicates(rect, empty, null, finite):
    r = OrvRectangle(*rect)
    assert (r.isEmpty(), r.isNull(), r.isFinite()) == (empty, null, finite)


def test_invert_and_normalize():
    r = OrvRectangle(1, 2, 3, 4)
    r.invert()
    assert bounds(r) == (2, 1, 4, 3)
    r.setXMinimum(10)
    r.normalize()
    assert bounds(r) == (4, 1, 10, 3)


def test_text_forms():
    r = OrvRectangle(0, 0.5, 10, 20)
    assert r.asWktCoordinates() == "0 0.5, 10 20"
    assert r.asWktPolygon() == "POLYGON((0 0.5, 10 0.5, 10 20, 0 20, 0 0.5))"
    assert r.asPolygon() == ("0.00000000 0.50000000, 0.00000000 20.00000000, 10.00000000 20.00000000, "
                             "10.00000000 0.50000000, 0.00000000 0.50000000")
    assert r.toRectF() == QRectF(0, 0.5, 10, 19.5)


@pytest.mark.parametrize("rect, args, text", [
    ((0, 0, 1.5, 2), (2,), "0.00,0.00 : 1.50,2.00"),
    ((0, 0, 1.5, 2), (0,), "0,0 : 2,2"),
    ((0, 0, 1.5, 2), (), "0.0000000000000000,0.0000000000000000 : 1.5000000000000000,2.0000000000000000"),
    ((0, 0, 1000, 2000), (True,), "0,0 : 1000,2000"),
    ((0, 0, 0.0123, 0.05), (True,), "0.000,0.000 : 0.012,0.050"),
    ((0, 0, 0, 0), (3,), "Empty"),
])
def test_to_string(rect, args, text):
    assert OrvRectangle(*rect).toString(*args) == text


def test_to_string_keyword():
    r = OrvRectangle(0, 0, 1000, 2000)
    assert r.toString(automaticPrecision=True) == "0,0 : 1000,2000"


def test_equality():
    assert OrvRectangle(1, 2, 3, 4) == OrvRectangle(1, 2, 3, 4)
    assert OrvRectangle(1, 2, 3, 4) != OrvRectangle(1, 2, 3, 5)
    assert (OrvRectangle() == 0) is False
    assert OrvRectangle() != "x"


@pytest.mark.parametrize("method, args", [
    ("intersects", (None,)),
    ("contains", (None,)),
    ("combineExtentWith", (None,)),
    ("unionRect", (None,)),
    ("include", (None,)),
    ("buffer", ("1",)),
])
def test_bad_arguments_raise_type_error(method, args):
    with pytest.raises(TypeError):
        getattr(OrvRectangle(0, 0, 1, 1), method)(*args)
