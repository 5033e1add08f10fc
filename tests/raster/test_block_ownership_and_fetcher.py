"""Blocks that a Python interface makes and native elements hand back keep
one wrapper, owned by Python; image fetchers written in Python report
through their signals and belong to Python even with a Qt parent."""
import gc
import weakref

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QCoreApplication, QObject
from PyQt5.QtGui import QColor, QImage

from orvo._core import (Orvo, OrvImageFetcher, OrvRasterBlock, OrvRasterInterface, OrvRasterNuller,
                        OrvRasterProjector, OrvRectangle)


class Made(OrvRasterInterface):
    """Serves blocks it makes itself and keeps the last one."""

    def __init__(self):
        super().__init__()
        self.last = None

    def bandCount(self):
        return 1

    def dataType(self, band):
        return Orvo.Float32

    def clone(self):
        return Made()

    def extent(self):
        return OrvRectangle(0, 0, 4, 2)

    def block(self, band, ext, w, h):
        b = OrvRasterBlock(Orvo.Float32, w, h, -1.0)
        for i in range(w * h):
            b.setValue(i, float(i))
        self.last = b
        return b


def test_a_python_block_passed_back_keeps_its_one_wrapper():
    src = Made()
    proj = OrvRasterProjector()  # without CRSs it hands its input's blocks on
    assert proj.setInput(src)
    for call in (lambda: proj.block(1, OrvRectangle(0, 0, 4, 2), 4, 2),
                 lambda: proj.block2(1, OrvRectangle(0, 0, 4, 2), 4, 2)):
        b = call()
        assert b is src.last and sip.ispyowned(b)
        ref = weakref.ref(b)
        del b
        gc.collect()
        # The interface's own reference still reads the block.
        assert src.last.value(5) == 5.0 and ref() is src.last
        src.last = None
        gc.collect()
        assert ref() is None


def test_native_blocks_from_a_python_input_belong_to_python():
    src = Made()
    nuller = OrvRasterNuller()
    assert nuller.setInput(src)
    b = nuller.block(1, OrvRectangle(0, 0, 4, 2), 4, 2)
    assert sip.ispyowned(b) and b.value(7) == 7.0
    # Reading it twice gives separate blocks that outlive the source.
    c = nuller.block2(1, OrvRectangle(0, 0, 4, 2), 2, 1)
    del src, nuller
    gc.collect()
    assert b.width() == 4 and c.width() == 2 and b is not c


@pytest.fixture
def app():
    yield QCoreApplication.instance() or QCoreApplication([])


class Fetcher(OrvImageFetcher):
    def start(self):
        self.progress.emit(5, 10)
        img = QImage(3, 2, QImage.Format_ARGB32)
        img.fill(QColor(1, 2, 3))
        self.finish.emit(img)


def test_image_fetcher_signals_and_abstract_start(app):
    f = Fetcher()
    seen = []
    f.progress.connect(lambda done, total: seen.append((done, total)))
    f.finish.connect(lambda img: seen.append((img.width(), img.height(), QColor(img.pixel(0, 0)).getRgb())))
    f.error.connect(seen.append)
    f.start()
    assert seen == [(5, 10), (3, 2, (1, 2, 3, 255))]
    f.error.emit("no legend")
    assert seen[-1] == "no legend"
    # Large byte counts pass as they are.
    f.progress.emit(2 ** 40, 2 ** 41)
    assert seen[-1] == (2 ** 40, 2 ** 41)
    with pytest.raises(TypeError, match="abstract"):
        OrvImageFetcher.start(f)
    with pytest.raises(TypeError):
        OrvImageFetcher()


def test_fetcher_without_start_reports_it(app, capfd):
    class NoStart(OrvImageFetcher):
        pass

    assert NoStart().start() is None
    assert "start() is abstract and must be overridden" in capfd.readouterr().err


def test_fetcher_with_a_parent_is_still_python_s(app):
    parent = QObject()
    f = Fetcher(parent=parent)
    assert f.parent() is parent and sip.ispyowned(f)
    gone = []
    f.destroyed.connect(lambda: gone.append(True))
    del f
    gc.collect()
    assert gone == [True] and parent.children() == []
    # A parent that goes first takes the fetcher with it; the wrapper says so.
    parent = QObject()
    g = Fetcher(parent)
    del parent
    gc.collect()
    with pytest.raises(RuntimeError):
        g.start()
