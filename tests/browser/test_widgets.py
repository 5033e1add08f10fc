"""The animated icon and the directory parameter widget, under an offscreen application."""
import gc
import os

import pytest
from PyQt5.QtCore import QObject, QPoint, Qt, pyqtSlot
from PyQt5.QtWidgets import QAction, QWidget
from PyQt5.QtTest import QTest

from orvo._core import OrvAnimatedIcon, OrvApplication, OrvDirectoryItem, OrvDirectoryParamWidget

from browser_helpers import wait_for


class Counter(QObject):
    def __init__(self):
        super().__init__()
        self.frames = 0

    @pyqtSlot()
    def frame(self):
        self.frames += 1


def test_animated_icon_runs_while_watched(app):
    path = OrvApplication.iconPath("mIconLoading.gif")
    assert os.path.exists(path)
    icon = OrvAnimatedIcon(iconPath=path)
    assert icon.iconPath() == path and icon.icon().isNull()
    c = Counter()
    icon.connectFrameChanged(c, "1frame()")  # what SLOT("frame()") gives
    assert wait_for(lambda: c.frames >= 3)
    first = icon.icon()
    assert not first.isNull() and first is not icon.icon()
    icon.disconnectFrameChanged(c, "1frame()")
    seen = c.frames
    wait_for(lambda: False, 0.3)
    assert c.frames == seen
    icon.connectFrameChanged(c, None)
    icon.connectFrameChanged(None, "1frame()")
    assert OrvAnimatedIcon().iconPath() == ""


def test_populating_item_shows_the_animation(app, gisdir, scan):
    top = OrvDirectoryItem(None, "top", str(gisdir.parent))
    top.populate(True)
    data = [c for c in top.children() if c.name() == "data"][0]
    changes = []
    data.dataChanged.connect(lambda item: changes.append(item.state()))
    data.populate()
    assert wait_for(lambda: data.state() == 2)
    assert changes  # frames while populating, or the end of it


def test_param_widget_lists_the_folder(app, gisdir):
    parent = QWidget()
    w = OrvDirectoryParamWidget(str(gisdir), parent=parent)
    names = sorted(w.topLevelItem(i).text(0) for i in range(w.topLevelItemCount()))
    assert names == sorted(n for n in os.listdir(str(gisdir)) if not n.startswith("."))
    assert w.columnCount() == 7 and w.headerItem().text(OrvDirectoryItem.Size) == "Size"
    del w
    gc.collect()
    assert len(parent.findChildren(OrvDirectoryParamWidget)) == 1
    with pytest.raises(TypeError):
        OrvDirectoryParamWidget()


def test_param_widget_columns_and_clicks(app, gisdir):
    w = OrvDirectoryParamWidget(str(gisdir))
    action = QAction(w)
    action.setData(OrvDirectoryItem.Owner)
    action.triggered.connect(w.showHideColumn)
    action.trigger()
    assert w.isColumnHidden(OrvDirectoryItem.Owner)
    action.trigger()
    assert not w.isColumnHidden(OrvDirectoryItem.Owner)
    w.showHideColumn()  # no sender: nothing to do

    class Clicks(OrvDirectoryParamWidget):
        pressed = []

        def mousePressEvent(self, event):
            Clicks.pressed.append(event.button())
            super().mousePressEvent(event)

    c = Clicks(str(gisdir))
    c.show()
    QTest.mouseClick(c.viewport(), Qt.LeftButton, Qt.NoModifier, QPoint(5, 5))
    QTest.mouseClick(c.viewport(), Qt.RightButton, Qt.NoModifier, QPoint(5, 5))
    assert Clicks.pressed == [Qt.LeftButton, Qt.RightButton]
    c.hide()


def test_directory_item_param_widget(app, gisdir):
    d = OrvDirectoryItem(None, "d", str(gisdir))
    w = d.paramWidget()
    assert isinstance(w, OrvDirectoryParamWidget) and w.topLevelItemCount() == len(os.listdir(str(gisdir))) - 1
