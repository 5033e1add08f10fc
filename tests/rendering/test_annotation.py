import ctypes
import os

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QColor, QPaintEngine
from PyQt5.QtCore import QPointF

from orvo._core import OrvAnnotation, OrvCoordinateReferenceSystem, OrvPaintEngineHack, OrvPoint


@pytest.fixture(scope="module")
def probe(build_dir):
    lib = ctypes.CDLL(os.path.join(build_dir, "tests", "libannotation_probe.so"))
    lib.orvtest_annotation_values.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    lib.orvtest_annotation_paint.argtypes = [ctypes.c_void_p]
    lib.orvtest_annotation_paint.restype = ctypes.c_uint

    def values(a):
        out = (ctypes.c_double * 8)()
        lib.orvtest_annotation_values(sip.unwrapinstance(a), out)
        return list(out)

    return values, lambda a: lib.orvtest_annotation_paint(sip.unwrapinstance(a))


class Minimal(OrvAnnotation):
    def __init__(self):
        super().__init__()
        self.data = None

    def showItem(self):
        return True

    def mapPositionFixed(self):
        return False

    def scaleFactor(self):
        return 2.5

    def setItemData(self, role, value):
        self.data = (role, value)

    def paint(self, painter, option, widget=None):
        painter.fillRect(0, 0, 4, 4, QColor("red"))


def test_native_calls_reach_python_and_defaults(probe):
    values, paint = probe
    a = Minimal()
    assert values(a) == [1, 0, 0, 0, 0, 0, 0, 2.5]
    assert paint(a) == 0xffff0000 and a.data == (7, "data")


def test_overrides_and_failures(probe, capsys):
    values, paint = probe

    class Full(Minimal):
        def mapPosition(self):
            return OrvPoint(3, 4)

        def mapPositionCrs(self):
            return OrvCoordinateReferenceSystem("EPSG:4326")

        def relativePosition(self):
            return QPointF(0.25, 0.5)

        def scaleFactor(self):
            raise ValueError("no scale")

    full = Full()
    assert values(full) == [1, 0, 3, 4, 1, 0.25, 0.5, 0.0]
    assert "no scale" in capsys.readouterr().err
    # The base's default, not the override, through the class.
    p = OrvAnnotation.mapPosition(full)
    assert (p.x(), p.y()) == (0, 0)
    with pytest.raises(TypeError):
        OrvAnnotation()

    class Partial(OrvAnnotation):
        def showItem(self):
            return True

    partial = Partial()
    assert values(partial)[7] == 0.0   # missing scaleFactor reported, 0 returned
    assert "scaleFactor" in capsys.readouterr().err


class Engine(OrvPaintEngineHack):
    def begin(self, device):
        return True

    def end(self):
        return True

    def updateState(self, state):
        pass

    def drawPixmap(self, r, pm, sr):
        pass

    def type(self):
        return QPaintEngine.User


def test_paint_engine_flags():
    engine = Engine()
    assert not engine.hasFeature(QPaintEngine.BlendModes)
    engine.fixFlags()
    assert engine.hasFeature(QPaintEngine.BlendModes) and engine.hasFeature(QPaintEngine.PainterPaths)
    other = Engine()
    OrvPaintEngineHack.fixEngineFlags(other)
    assert other.hasFeature(QPaintEngine.Antialiasing)
    with pytest.raises(TypeError):
        OrvPaintEngineHack.fixEngineFlags(None)
    with pytest.raises(TypeError):
        OrvPaintEngineHack()
