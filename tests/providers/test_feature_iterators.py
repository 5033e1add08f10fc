import ctypes
import gc
import os
import sys

import pytest
from PyQt5 import sip

from orvo._core import (OrvAbstractFeatureIterator, OrvAbstractFeatureSource, OrvFeature,
                        OrvFeatureIterator, OrvFeatureRequest, OrvSimplifyMethod)


class ListIterator(OrvAbstractFeatureIterator):
    """Features from a list of (id, attributes) rows."""

    def __init__(self, request, rows):
        super().__init__(request)
        self.rows = rows
        self.pos = 0

    def fetchFeature(self, f):
        if self.pos >= len(self.rows):
            return False
        fid, attrs = self.rows[self.pos]
        self.pos += 1
        f.setFeatureId(fid)
        f.setAttributes(attrs)
        f.setValid(True)
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        self.rows = []
        return True


class ListSource(OrvAbstractFeatureSource):
    def __init__(self, rows):
        super().__init__()
        self.rows = rows
        self.requests = []

    def getFeatures(self, request):
        self.requests.append(request)
        return OrvFeatureIterator(ListIterator(request, self.rows))


ROWS = [(i, [i, "n%d" % i]) for i in range(10)]


@pytest.fixture
def source():
    return ListSource(ROWS)


def ids(it):
    return [f.id() for f in it]


@pytest.mark.parametrize("request_, expected", [
    (OrvFeatureRequest(), list(range(10))),
    (OrvFeatureRequest().setFilterFids([7, 3, 42]), [3, 7]),
    (OrvFeatureRequest().setLimit(3), [0, 1, 2]),
    (OrvFeatureRequest().setFilterFids([1, 2, 3, 4]).setLimit(2), [1, 2]),
    (OrvFeatureRequest().setLimit(0), []),
])
def test_python_source_filters_through_the_native_iterator(source, request_, expected):
    assert ids(source.getFeatures(request_)) == expected


def test_each_step_gives_a_new_feature_with_its_attributes(source):
    it = source.getFeatures(OrvFeatureRequest())
    a, b = next(it), next(it)
    assert a is not b
    assert (a.id(), a.attributes(), a.isValid()) == (0, [0, "n0"], True)
    assert b[1] == "n1"


def test_copied_handles_share_one_iterator(source):
    it = source.getFeatures(OrvFeatureRequest())
    other = OrvFeatureIterator(it)
    assert [next(it).id(), next(other).id(), next(it).id()] == [0, 1, 2]
    del it
    gc.collect()
    assert ids(other) == list(range(3, 10))


def test_handle_methods_reach_the_python_iterator(source):
    it = source.getFeatures(OrvFeatureRequest())
    f = OrvFeature()
    assert it.nextFeature(f) and f.id() == 0
    assert it.nextFeature(f) and f.id() == 1
    assert it.rewind()
    assert ids(it) == list(range(10))
    assert it.close()
    assert ids(it) == []
    assert it.compileStatus() == OrvAbstractFeatureIterator.NoCompilation


def test_end_of_iteration():
    it = OrvFeatureIterator(ListIterator(OrvFeatureRequest(), []))
    with pytest.raises(StopIteration) as err:
        next(it)
    assert str(err.value) == ""
    assert iter(it) is it


def test_empty_handle():
    it = OrvFeatureIterator()
    assert list(it) == []
    assert not it.nextFeature(OrvFeature())
    assert not it.close()
    assert not it.rewind()
    assert it.isClosed()
    assert it.compileStatus() == OrvAbstractFeatureIterator.NoCompilation


def test_iterator_object_lives_as_long_as_the_handle(source):
    # The Python iterator is referenced only by the native handle.
    it = OrvFeatureIterator(ListIterator(OrvFeatureRequest(), ROWS))
    gc.collect()
    assert len(ids(it)) == 10


def test_python_iterator_used_directly():
    it = ListIterator(OrvFeatureRequest(), ROWS[:2])
    f = OrvFeature()
    assert it.nextFeature(f) and f.id() == 0
    assert it.compileStatus() == OrvAbstractFeatureIterator.NoCompilation
    assert it.prepareSimplification(OrvSimplifyMethod())
    method = OrvSimplifyMethod()
    method.setMethodType(OrvSimplifyMethod.PreserveTopology)
    assert not it.prepareSimplification(method)


class OnlyFetch(OrvAbstractFeatureIterator):
    def fetchFeature(self, f):
        f.setFeatureId(5)
        return True


def test_missing_abstract_overrides_are_reported_and_answer_false(capfd):
    it = OrvFeatureIterator(OnlyFetch(OrvFeatureRequest().setLimit(1)))
    assert it.rewind() is False
    assert it.close() is False
    err = capfd.readouterr().err
    assert "rewind" in err and "close" in err and "abstract" in err
    # the non-abstract nextFeature is the core's own: filters and limit apply
    assert ids(it) == [5]


def test_abstract_method_through_the_class_raises():
    with pytest.raises(TypeError, match="abstract"):
        OrvAbstractFeatureIterator.rewind(OnlyFetch(OrvFeatureRequest()))
    with pytest.raises(TypeError):
        OrvAbstractFeatureIterator(OrvFeatureRequest())
    with pytest.raises(TypeError):
        OrvAbstractFeatureSource()


def test_missing_get_features_gives_an_empty_handle(capfd):
    class NoQuery(OrvAbstractFeatureSource):
        pass

    lib = native_helper()
    count, total = ctypes.c_longlong(), ctypes.c_longlong()
    src = NoQuery()
    lib.orvtest_query_on_thread(ctypes.c_void_p(sip.unwrapinstance(src)), -1, ctypes.byref(count), ctypes.byref(total))
    assert count.value == 0
    assert "getFeatures" in capfd.readouterr().err


class Faulty(OrvAbstractFeatureIterator):
    def __init__(self, fault):
        super().__init__(OrvFeatureRequest())
        self.fault = fault
        self.n = 0

    def fetchFeature(self, f):
        self.n += 1
        if self.n == 2:
            if self.fault == "raise":
                raise RuntimeError("broken row")
            if self.fault == "exit":
                raise SystemExit(3)
            return "yes"
        f.setFeatureId(self.n)
        return True

    def rewind(self):
        return "not a bool"

    def close(self):
        raise ValueError("cannot close")


@pytest.mark.parametrize("fault, message", [
    ("raise", "broken row"),
    ("type", "bool"),
    ("exit", "SystemExit"),
])
def test_failing_override_is_reported_and_the_native_side_gets_false(capfd, fault, message):
    it = OrvFeatureIterator(Faulty(fault))
    assert ids(it) == [1]
    assert it.rewind() is False
    assert it.close() is False
    err = capfd.readouterr().err
    assert message in err
    assert "not a bool" in err or "bool" in err
    assert "cannot close" in err


def test_report_survives_a_broken_excepthook(capfd, monkeypatch):
    def hook(*args):
        raise RuntimeError("hook itself fails")

    monkeypatch.setattr(sys, "excepthook", hook)
    it = OrvFeatureIterator(Faulty("raise"))
    assert ids(it) == [1]
    assert "broken row" in capfd.readouterr().err


# Native threads: a small helper library drives the iterators from
# std::thread workers, as core code does.

_helper = None


def native_helper():
    global _helper
    if _helper is None:
        # Built with the project (tests/CMakeLists.txt) into the build tree,
        # which conftest.py puts in ORVO_BUILD_DIR.
        out = os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libthreaded_reader.so")
        if not os.path.exists(out):
            pytest.fail("%s is missing: build the project with BUILD_TESTING on" % out)
        lib = ctypes.CDLL(out)  # CDLL calls release the interpreter lock
        for name in ("orvtest_drain_on_thread",):
            getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_longlong),
                                           ctypes.POINTER(ctypes.c_longlong)]
        lib.orvtest_query_on_thread.argtypes = [ctypes.c_void_p, ctypes.c_longlong,
                                               ctypes.POINTER(ctypes.c_longlong), ctypes.POINTER(ctypes.c_longlong)]
        _helper = lib
    return _helper


def drain_on_thread(handle):
    count, total = ctypes.c_longlong(), ctypes.c_longlong()
    native_helper().orvtest_drain_on_thread(ctypes.c_void_p(sip.unwrapinstance(handle)),
                                            ctypes.byref(count), ctypes.byref(total))
    return count.value, total.value


def test_python_overrides_called_from_a_native_thread(source):
    it = source.getFeatures(OrvFeatureRequest().setFilterFids([2, 4, 6]))
    assert drain_on_thread(it) == (3, 12)


def test_python_source_queried_and_released_on_a_native_thread(source):
    count, total = ctypes.c_longlong(), ctypes.c_longlong()
    native_helper().orvtest_query_on_thread(ctypes.c_void_p(sip.unwrapinstance(source)), 4,
                                            ctypes.byref(count), ctypes.byref(total))
    assert (count.value, total.value) == (4, 6)
    assert source.requests[-1].limit() == 4
    gc.collect()


def test_failing_override_on_a_native_thread_is_reported(capfd):
    it = OrvFeatureIterator(Faulty("raise"))
    assert drain_on_thread(it) == (1, 1)
    assert "broken row" in capfd.readouterr().err
