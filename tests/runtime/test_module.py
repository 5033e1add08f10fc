import datetime
import functools

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant

from orvo import _core


@pytest.mark.parametrize("name, value, kind", [
    ("ELLPS_PREFIX_LEN", 7, int),
    ("LAT_PREFIX_LEN", 7, int),
    ("PROJ_PREFIX_LEN", 6, int),
    ("USER_CRS_START_ID", 100000, int),
    ("GEOCRS_ID", 3452, int),
    ("GEOSRID", 4326, int),
    ("GEO_EPSG_CRS_ID", 4326, int),
    ("DEFAULT_LINE_WIDTH", 0.26, float),
    ("DEFAULT_POINT_SIZE", 2.0, float),
    ("DEFAULT_SEGMENT_EPSILON", 1e-08, float),
    ("MINIMUM_POINT_SIZE", 0.1, float),
])
def test_numeric_constants(name, value, kind):
    got = getattr(_core, name)
    assert type(got) is kind
    assert got == value


def test_string_constants_describe_wgs84():
    assert _core.GEO_EPSG_CRS_AUTHID == "EPSG:4326"
    assert _core.GEO_NONE == "NONE"
    pyproj = pytest.importorskip("pyproj")
    for definition in (_core.GEOPROJ4, _core.GEOWKT):
        crs = pyproj.CRS.from_user_input(definition)
        assert crs.is_geographic
        assert crs.ellipsoid.name == "WGS 84"
    assert pyproj.CRS.from_wkt(_core.GEOWKT).to_epsg() == 4326


def test_project_scales_are_ratios_from_small_to_large_scale():
    denominators = []
    for scale in _core.PROJECT_SCALES.split(","):
        one, denominator = scale.split(":")
        assert one == "1"
        denominators.append(int(denominator))
    assert len(denominators) > 3
    assert denominators == sorted(denominators, reverse=True)


def test_exception_types():
    for name in ("OrvCsException", "OrvException"):
        exc = getattr(_core, name)
        assert issubclass(exc, Exception)
        assert exc.__name__ == name
        with pytest.raises(exc, match="boom"):
            raise exc("boom")
    assert not issubclass(_core.OrvCsException, _core.OrvException)


@pytest.mark.parametrize("a, b", [
    (QVariant(), 0),                      # null sorts first
    (QVariant(), ""),
    (1, 2),
    (-5, 1.5),                            # int against double
    (2, 2.5),
    (2 ** 62, 2 ** 62 + 1),               # no loss through double
    (-1, 2 ** 63 + 5),                    # signed against unsigned 64-bit
    (False, True),
    ("apple", "banana"),
    (QDate(2020, 1, 1), QDate(2020, 1, 2)),
    (QDate(2020, 1, 1), QDateTime(QDate(2020, 1, 1), QTime(12, 0))),
    (QTime(8, 0), QTime(9, 30)),
    # Python's date and time values order as the Qt values they convert to
    (datetime.date(2020, 1, 1), datetime.date(2020, 1, 2)),
    (datetime.date(1999, 12, 31), datetime.date(2000, 1, 1)),
    (datetime.datetime(2020, 1, 1, 12, 0), datetime.datetime(2020, 1, 1, 12, 0, 1)),
    (datetime.datetime(2020, 1, 1, 0, 0, 0, 1000), datetime.datetime(2020, 1, 1, 0, 0, 0, 2000)),
    (datetime.time(8, 0), datetime.time(9, 30)),
    (datetime.time(23, 59, 58), datetime.time(23, 59, 59)),
    (datetime.date(2020, 1, 1), datetime.datetime(2020, 1, 1, 0, 0, 1)),   # a date is its midnight
    (datetime.datetime(2020, 1, 1, 23, 59), datetime.date(2020, 1, 2)),
    (datetime.date(2020, 1, 1), QDate(2020, 1, 2)),                        # Python against Qt values
    (QDateTime(QDate(2020, 1, 1), QTime(12, 0)), datetime.datetime(2020, 1, 1, 12, 30)),
    (datetime.time(8, 0), QTime(8, 0, 1)),
    ([1, 2], [1, 3]),                     # lists element by element
    ([1, 2], [1, 2, 0]),
])
def test_variant_ordering(a, b):
    assert _core.orvVariantLessThan(a, b) is True
    assert _core.orvVariantLessThan(b, a) is False
    assert _core.orvVariantGreaterThan(b, a) is True
    assert _core.orvVariantGreaterThan(a, b) is False


@pytest.mark.parametrize("value", [QVariant(), 0, "x", QDate(2000, 1, 1), [1, "a"], datetime.date(2000, 1, 1),
                                   datetime.datetime(2000, 1, 1, 8, 30), datetime.time(8, 30)])
def test_equal_values_are_neither_less_nor_greater(value):
    assert not _core.orvVariantLessThan(value, value)
    assert not _core.orvVariantGreaterThan(value, value)


def test_sorting_a_column_of_attribute_values():
    def cmp(a, b):
        return -1 if _core.orvVariantLessThan(a, b) else (1 if _core.orvVariantGreaterThan(a, b) else 0)

    values = [10, QVariant(), 2.5, -3, 7]
    ordered = sorted(values, key=functools.cmp_to_key(cmp))
    assert ordered[0] is values[1]
    assert ordered[1:] == [-3, 2.5, 7, 10]


@pytest.mark.parametrize("func", ["orvVariantLessThan", "orvVariantGreaterThan"])
@pytest.mark.parametrize("args", [(None, 1), (1, None)])
def test_variant_comparison_refuses_none(func, args):
    with pytest.raises(TypeError, match=func):
        getattr(_core, func)(*args)


def test_variant_comparison_wants_two_arguments():
    with pytest.raises(TypeError):
        _core.orvVariantLessThan(1)


def _failed_transform(x, y):
    """Run in a worker process: a transformation the core refuses."""
    crs = _core.OrvCoordinateReferenceSystem
    _core.OrvCoordinateTransform(crs("EPSG:4326"), crs("EPSG:3857")).transform(x, y)


def _raised(name):
    raise getattr(_core, name)("raised in a worker")


@pytest.mark.parametrize("name", ["OrvCsException", "OrvException"])
def test_exceptions_name_an_importable_module_and_pickle(name):
    import importlib
    import pickle
    exc = getattr(_core, name)
    assert getattr(importlib.import_module(exc.__module__), name) is exc
    back = pickle.loads(pickle.dumps(exc("boom")))
    assert type(back) is exc and back.args == ("boom",)


def test_exceptions_come_back_from_a_process_pool():
    import concurrent.futures
    import math
    import multiprocessing
    # sqlite3's errors, the peer, come back from a worker as themselves.
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=multiprocessing.get_context("fork")) as pool:
        with pytest.raises(_core.OrvCsException, match="not finite"):
            pool.submit(_failed_transform, math.nan, 1.0).result(timeout=60)
        with pytest.raises(_core.OrvException, match="raised in a worker"):
            pool.submit(_raised, "OrvException").result(timeout=60)
