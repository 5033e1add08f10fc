"""Items, multi-frames and commands written in Python: the core calls their
overrides while painting, exporting, and reading or writing XML."""
import gc

import pytest
from PyQt5.QtCore import QPointF, QRectF, QSize, QSizeF
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QUndoCommand

from orvo._core import (OrvAddRemoveItemCommand, OrvComposerFrame, OrvComposerItem, OrvComposerMultiFrame,
                        OrvComposerObject, OrvExpressionContext, OrvExpressionContextScope, OrvGroupUngroupItemsCommand)

from composer_helpers import composition_xml


class Swatch(OrvComposerItem):
    """Paints itself one colour and writes that colour into its XML."""

    def __init__(self, composition, colour):
        super().__init__(composition)
        self.colour = colour
        self.painted = 0

    def paint(self, painter, option, widget):
        self.painted += 1
        painter.fillRect(QRectF(0, 0, self.rect().width(), self.rect().height()), self.colour)

    def writeXML(self, element, document):
        mine = document.createElement("Swatch")
        mine.setAttribute("colour", self.colour.name())
        element.appendChild(mine)
        return self._writeXML(mine, document)

    def createExpressionContext(self):
        context = OrvExpressionContext()
        scope = OrvExpressionContextScope("swatch")
        scope.setVariable("colour", self.colour.name())
        context.appendScope(scope)
        return context


def test_the_core_paints_and_writes_a_python_item(composition):
    item = Swatch(composition, QColor(0, 0, 255))
    composition.addItem(item)
    item.setSceneRect(QRectF(10, 10, 20, 20))
    image = composition.printPageAsRaster(0, QSize(210, 297))
    assert item.painted >= 1 and QColor(image.pixel(20, 20)).getRgb()[:3] == (0, 0, 255)
    assert '<Swatch colour="#0000ff">' in composition_xml(composition)
    del item
    gc.collect()
    # The composition keeps the Python half as long as it keeps the item.
    assert QColor(composition.printPageAsRaster(0, QSize(210, 297)).pixel(20, 20)).blue() == 255


def test_a_failing_override_is_reported_and_the_default_used(composition, capsys):
    class Broken(OrvComposerItem):
        def paint(self, painter, option, widget):
            raise ValueError("no paint")

        def estimatedFrameBleed(self):
            return "not a number"

    item = Broken(composition)
    composition.addItem(item)
    item.setSceneRect(QRectF(10, 10, 20, 20))
    assert not composition.printPageAsRaster(0, QSize(210, 297)).isNull()
    assert "no paint" in capsys.readouterr().err


def test_expression_contexts_from_python_are_owned_once(composition):
    item = Swatch(composition, QColor(1, 2, 3))
    composition.addItem(item)
    # Evaluated by the core through the override: the context it returns is the core's.
    item.setDataDefinedProperty(OrvComposerObject.PositionX, True, True, "length(@colour) * 2", "")
    item.refreshDataDefinedProperty(OrvComposerObject.PositionX)
    item.setSceneRect(QRectF(0, 0, 5, 5))
    assert item.pos().x() == 14
    contexts = [OrvComposerItem.createExpressionContext(item) for _ in range(2)]
    assert contexts[0] is not contexts[1] and contexts[0].hasVariable("item_uuid")
    ok, value = item.dataDefinedEvaluate(OrvComposerObject.PositionX, None)
    assert ok and value == 14


class Lines(OrvComposerMultiFrame):
    """Content of a fixed height drawn as stripes, flowing through frames."""

    def __init__(self, composition, height):
        super().__init__(composition, True)
        self.height = height
        self.rendered = []
        self.added = []

    def totalSize(self):
        return QSizeF(100, self.height)

    def render(self, painter, extent, frame_index):
        self.rendered.append((frame_index, extent.top(), extent.height()))
        painter.fillRect(QRectF(0, 0, extent.width(), extent.height()), QColor(0, 160, 0))

    def addFrame(self, frame, recalc=True):
        self.added.append(frame)
        if recalc:
            self.recalculateFrameSizes()

    def writeXML(self, element, document, ignoreFrames=False):
        mine = document.createElement("Lines")
        mine.setAttribute("height", str(self.height))
        element.appendChild(mine)
        return self._writeXML(mine, document, ignoreFrames)

    def readXML(self, element, document, ignoreFrames=False):
        self.height = float(element.attribute("height"))
        return self._readXML(element, document, ignoreFrames)


def test_a_python_multi_frame_flows_through_counted_frames(composition):
    lines = Lines(composition, 250)
    composition.addMultiFrame(lines)
    first = OrvComposerFrame(composition, lines, 10, 10, 100, 100)
    lines.addFrame(first)
    composition.addItem(first)
    assert lines.frameCount() == 1 and len(lines) == 1 and lines[0] is first
    lines.setResizeMode(OrvComposerMultiFrame.RepeatUntilFinished)
    # 250 mm of content in frames of 100 mm: three frames, the later ones made by the core.
    assert lines.frameCount() == 3
    assert [lines.frame(i).extent().top() for i in range(3)] == [0, 100, 200]
    assert all(isinstance(lines.frame(i), OrvComposerFrame) for i in range(3))
    composition.printPageAsRaster(0, QSize(21, 30))
    assert {r[0] for r in lines.rendered} >= {0}
    for bad in (3, -4):
        with pytest.raises(IndexError):
            lines[bad]
    for call in (lambda: lines.frame(7), lambda: lines.removeFrame(7), lambda: lines.frame(-1)):
        with pytest.raises(IndexError):
            call()
    assert lines[-1] is lines.frame(2)
    lines.removeFrame(2)
    assert lines.frameCount() == 2


def test_a_python_multi_frame_is_undone_through_its_xml(composition):
    lines = Lines(composition, 50)
    composition.addMultiFrame(lines)
    composition.beginMultiFrameCommand(lines, "taller")
    lines.height = 80
    composition.endMultiFrameCommand()
    composition.undoStack().undo()
    assert lines.height == 50
    composition.undoStack().redo()
    assert lines.height == 80


def test_the_abstract_multi_frame_is_refused(composition):
    with pytest.raises(TypeError):
        OrvComposerMultiFrame(composition, True)
    lines = Lines(composition, 10)
    frame = OrvComposerFrame(composition, lines, 0, 0, 10, 10)
    with pytest.raises(TypeError):
        OrvComposerMultiFrame.addFrame(lines, frame)


def test_python_commands_run_the_core_through_the_base_call(composition):
    calls = []

    class Logged(OrvAddRemoveItemCommand):
        def redo(self):
            calls.append("redo")
            OrvAddRemoveItemCommand.redo(self)

        def undo(self):
            calls.append("undo")
            OrvAddRemoveItemCommand.undo(self)

    item = OrvComposerItem(composition)
    composition.addItem(item)
    composition.undoStack().push(Logged(OrvAddRemoveItemCommand.Added, item, composition, "add"))
    composition.undoStack().undo()
    assert calls == ["redo", "undo"] and item.isRemoved()
    composition.undoStack().redo()
    assert not item.isRemoved()


def test_group_commands_with_a_parent_belong_to_it_alone(composition):
    a, b = OrvComposerItem(composition), OrvComposerItem(composition)
    composition.addItem(a)
    composition.addItem(b)
    group = composition.groupItems([a, b])
    parent = QUndoCommand("parent")
    OrvGroupUngroupItemsCommand(OrvGroupUngroupItemsCommand.Grouped, group, composition, "child", parent)
    gc.collect()
    assert parent.childCount() == 1
    del parent
    gc.collect()
    with pytest.raises(TypeError):
        OrvGroupUngroupItemsCommand(OrvGroupUngroupItemsCommand.Grouped, None, composition, "none")
