"""Python subclasses of the edit buffer and the pass-through: the buffer's
own native code reaches their overrides (one editing operation built on
another), an override that fails gives the native caller false, and a call
through the class with an explicit instance runs that class's own code."""
import pytest

from orvo._core import OrvFeature, OrvGeometry, OrvVectorLayerEditBuffer, OrvVectorLayerEditPassthrough

from vectorutils import memory_layer, provider_rows

BASE = [(("a", 1, 0.5), "Point (1 1)"), (("b", 2, 1.5), "Point (2 2)"), (("c", 3, 2.5), "Point (3 3)")]


def feature(layer, attrs, wkt="Point (9 9)"):
    f = OrvFeature(layer.fields())
    f.setAttributes(attrs)
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


class RecordingBuffer(OrvVectorLayerEditBuffer):
    """Records what native code hands its overrides; numbers added features from 1000."""

    def __init__(self, layer):
        super().__init__(layer)
        self.calls = []

    def addFeature(self, f):
        self.calls.append(("addFeature", f.attribute("name")))
        f.setFeatureId(1000 + len(self.calls))
        return True

    def deleteFeature(self, fid):
        self.calls.append(("deleteFeature", fid))
        return fid != 2


class RecordingPassthrough(OrvVectorLayerEditPassthrough):
    def __init__(self, layer):
        super().__init__(layer)
        self.calls = []

    def deleteFeatures(self, fids):
        self.calls.append(("deleteFeatures", fids))
        return True

    def changeAttributeValues(self, fid, new, old):
        self.calls.append(("changeAttributeValues", fid, new, old))
        return OrvVectorLayerEditPassthrough.changeAttributeValues(self, fid, new, old)


def test_native_buffer_code_reaches_python_overrides():
    layer = memory_layer(rows=BASE)
    buf = RecordingBuffer(layer)
    mine = [feature(layer, ["x", 7, 1.0]), feature(layer, ["y", 8, 2.0])]
    # The native addFeatures hands each feature (a copy of the caller's) to the Python addFeature.
    assert buf.addFeatures(mine)
    assert buf.calls == [("addFeature", "x"), ("addFeature", "y")]
    assert [f.id() for f in mine] == [mine[0].id(), mine[1].id()] and all(f.id() < 1000 for f in mine)
    # Called from Python, the feature is the caller's own: the id the override sets is seen.
    f = feature(layer, ["z", 9, 3.0])
    assert buf.addFeature(f) and f.id() == 1003
    # The native deleteFeatures asks the Python deleteFeature for each id; one refusal fails it.
    buf.calls.clear()
    assert not buf.deleteFeatures([1, 2, 3])
    assert sorted(c[1] for c in buf.calls) == [1, 2, 3]
    assert all(type(c[1]) is int for c in buf.calls)
    assert provider_rows(layer).keys() == {1, 2, 3}


def test_native_passthrough_code_reaches_python_overrides():
    layer = memory_layer(rows=BASE)
    pt = RecordingPassthrough(layer)
    # deleteFeature is built on deleteFeatures: the override gets a list of ids.
    assert pt.deleteFeature(2)
    assert pt.calls == [("deleteFeatures", [2])]
    # changeAttributeValue is built on changeAttributeValues; the override passes on to the native code,
    # which writes straight through the provider.
    pt.calls.clear()
    assert pt.changeAttributeValue(1, 1, 41, oldValue=1)
    assert pt.calls == [("changeAttributeValues", 1, {1: 41}, {1: 1})]
    assert provider_rows(layer)[1][0] == ["a", 41, 0.5]
    assert pt.isModified()


class Failing(OrvVectorLayerEditBuffer):
    def __init__(self, layer, result):
        super().__init__(layer)
        self.result = result

    def addFeature(self, f):
        if isinstance(self.result, Exception):
            raise self.result
        return self.result

    def deleteFeature(self, fid):
        return self.result


@pytest.mark.parametrize("result", [ValueError("refused in Python"), "yes", None])
def test_failing_overrides_give_native_callers_false(capsys, result):
    layer = memory_layer(rows=BASE)
    buf = Failing(layer, result)
    assert buf.addFeatures([feature(layer, ["x", 7, 1.0])]) is False
    assert buf.deleteFeatures([1]) is False
    err = capsys.readouterr().err
    assert ("refused in Python" in err) if isinstance(result, Exception) else ("TypeError" in err)
    assert provider_rows(layer).keys() == {1, 2, 3}


def test_explicit_class_calls_run_that_class_code():
    layer = memory_layer(rows=BASE)
    assert layer.startEditing()
    pt = OrvVectorLayerEditPassthrough(layer)
    # The pass-through's own addFeature writes straight through the provider...
    f = feature(layer, ["direct", 5, 1.0])
    assert pt.addFeature(f) and f.id() > 0
    assert f.id() in provider_rows(layer)
    # ... the buffer's, called through its class on the same object, buffers (a temporary negative id).
    g = feature(layer, ["buffered", 6, 1.0])
    assert OrvVectorLayerEditBuffer.addFeature(pt, g) and g.id() < 0
    assert g.id() not in provider_rows(layer)
    assert layer.rollBack()
