import gc
import math

import pytest
from PyQt5.QtCore import QObject

from orvo._core import (OrvBearingUtils, OrvCoordinateReferenceSystem, OrvError, OrvErrorMessage, OrvFeedback,
                        OrvPoint)


def test_error_message_fields():
    m = OrvErrorMessage()
    assert (m.message(), m.tag(), m.file(), m.function(), m.line()) == ("", "", "", "", 0)
    m = OrvErrorMessage("disk full")
    assert (m.message(), m.tag(), m.file(), m.function(), m.line()) == ("disk full", "", "", "", 0)
    m = OrvErrorMessage("disk full", theLine=12)
    assert (m.tag(), m.line()) == ("", 12)
    m = OrvErrorMessage("a", "b", "c.cpp", "d", 4)
    assert (m.message(), m.tag(), m.file(), m.function(), m.line()) == ("a", "b", "c.cpp", "d", 4)
    assert OrvErrorMessage(m).function() == "d"


def test_error_list():
    e = OrvError()
    assert e.isEmpty()
    assert (e.message(), e.summary()) == ("", "")
    e.append("first", "Tag")
    assert not e.isEmpty()
    m = OrvErrorMessage("second <b>", "Other", "x.cpp", "f", 7)
    e.append(m)
    assert e.message(OrvErrorMessage.Text) == "Tag: first\nOther: second <b> (x.cpp:7 in f)"
    html = e.message()
    assert html == e.message(OrvErrorMessage.Html)
    assert "second &lt;b&gt;" in html and "<b>Tag:</b> first" in html
    assert e.summary() == "Other: second <b>"
    e.clear()
    assert e.isEmpty()
    assert not OrvError("x", "y").isEmpty()


def test_error_copies_are_independent():
    e = OrvError("x", "y")
    copy = OrvError(e)
    copy.append("z", "w")
    assert e.message(OrvErrorMessage.Text) == "y: x"


def test_feedback_cancels_once():
    f = OrvFeedback()
    calls = []
    f.cancelled.connect(lambda: calls.append(1))
    assert not f.isCancelled()
    f.cancel()
    assert f.isCancelled() and calls == [1]
    f.cancel()
    assert calls == [1]
    assert isinstance(f, QObject)


def test_feedback_with_parent_lives_with_the_parent():
    parent = QObject()
    f = OrvFeedback(parent=parent)
    f.setObjectName("child")
    del f
    gc.collect()
    child = parent.findChild(OrvFeedback, "child")
    assert child is not None and not child.isCancelled()


def test_feedback_receivers_and_sender():
    f = OrvFeedback()
    assert f.receivers(f.cancelled) == 0
    assert f.sender() is None
    f.cancelled.connect(lambda: None)
    assert f.receivers(f.cancelled) == 1


def test_bearing_true_north_against_projection():
    pyproj = pytest.importorskip("pyproj")
    crs = OrvCoordinateReferenceSystem("EPSG:32633")
    to_geo = pyproj.Transformer.from_crs(32633, 4326, always_xy=True)
    to_utm = pyproj.Transformer.from_crs(4326, 32633, always_xy=True)
    for x, y in [(500000, 5000000), (300000, 5000000), (700000, 6500000), (400000, 1000000)]:
        lon, lat = to_geo.transform(x, y)
        nx, ny = to_utm.transform(lon, lat + 0.01)
        expected = math.degrees(math.atan2(nx - x, ny - y))
        assert OrvBearingUtils.bearingTrueNorth(crs, OrvPoint(x, y)) == pytest.approx(expected, abs=1e-3)


def test_bearing_true_north_on_the_central_meridian_and_geographic():
    assert OrvBearingUtils.bearingTrueNorth(OrvCoordinateReferenceSystem("EPSG:32633"), OrvPoint(500000, 5e6)) == \
        pytest.approx(0, abs=1e-9)
    assert OrvBearingUtils.bearingTrueNorth(OrvCoordinateReferenceSystem("EPSG:4326"), OrvPoint(5, 5)) == 0


def test_bearing_true_north_bad_input_raises():
    with pytest.raises(Exception, match="Invalid"):
        OrvBearingUtils.bearingTrueNorth(OrvCoordinateReferenceSystem(), OrvPoint(5, 5))
    with pytest.raises(TypeError):
        OrvBearingUtils.bearingTrueNorth(None, OrvPoint(5, 5))
