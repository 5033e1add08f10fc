"""The pages of a layout as its items change: pageIsEmpty() answers what
the scene's own lookup of each page finds, after items are added, moved,
resized, turned, hidden, grouped and removed (with undo); a table that
grows, shrinks and grows again has the frames and pages of a table given
its last rows at once, tells of its pages once for each change, keeps the
stacking values of its order, and exports those pages (read back with
poppler)."""
import re
import subprocess

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtWidgets import QApplication

from orvo._core import OrvComposerItem, OrvComposerLabel, OrvComposerShape

from composer_helpers import text_table


def page_top(c, page):
    return (page - 1) * (c.paperHeight() + c.spaceBetweenPages())


def scene_says_empty(c, page):
    """Whether the scene's lookup of page (from 1) finds no layout item on it."""
    rect = QRectF(0, page_top(c, page), c.paperWidth(), c.paperHeight())
    return not any(isinstance(i, OrvComposerItem) and i.type() != OrvComposerItem.ComposerPaper and not i.isRemoved()
                   for i in c.items(rect, Qt.IntersectsItemShape))


def answers(c):
    """pageIsEmpty() of the pages before, on and after the layout's, with the scene's answers."""
    pages = range(-1, c.numPages() + 4)
    return [c.pageIsEmpty(p) for p in pages], [scene_says_empty(c, p) for p in pages]


def label_on(c, page, y=30, height=10, text="label"):
    label = OrvComposerLabel(c)
    c.addComposerLabel(label)
    label.setText(text)
    label.setSceneRect(QRectF(120, page_top(c, page) + y, 50, height))
    return label


@pytest.fixture
def layout(composition):
    """Six pages, a label on pages 1, 2 and 4, a long thin shape at the foot of page 5."""
    c = composition
    c.setNumPages(6)
    labels = [label_on(c, page, text="p%d" % page) for page in (1, 2, 4)]
    shape = OrvComposerShape(10, page_top(c, 5) + c.paperHeight() - 12, 150, 4, c)
    c.addComposerShape(shape)
    return c, labels, shape


def deleted(c, labels, shape):
    c.removeComposerItem(labels[1], False)
    QApplication.sendPostedEvents(None, 0)


def removed_undone(c, labels, shape):
    c.removeComposerItem(labels[1], True)
    c.undoStack().undo()


def removed_undone_redone(c, labels, shape):
    c.removeComposerItem(labels[1], True)
    c.undoStack().undo()
    c.undoStack().redo()


def moved_back_and_forth(c, labels, shape):
    labels[1].setSceneRect(QRectF(120, page_top(c, 6) + 5, 50, 10))
    assert c.pageIsEmpty(2) and not c.pageIsEmpty(6)
    labels[1].setSceneRect(QRectF(120, page_top(c, 3) + 5, 50, 10))


def grouped_and_moved(c, labels, shape):
    group = c.groupItems([labels[0], labels[1]])
    group.move(0, 3 * (c.paperHeight() + c.spaceBetweenPages()))


def parent_moved(c, labels, shape):
    labels[2].setParentItem(labels[0])
    labels[0].setPos(labels[0].pos().x(), page_top(c, 3) + 40)


EDITS = {
    "added": lambda c, labels, shape: label_on(c, 3),
    "moved by setSceneRect": lambda c, labels, shape: labels[1].setSceneRect(QRectF(120, page_top(c, 5) + 5, 50, 10)),
    "moved by setPos": lambda c, labels, shape: labels[2].setPos(20, page_top(c, 6) + 100),
    "moved by move": lambda c, labels, shape: labels[0].move(0, c.paperHeight() + c.spaceBetweenPages()),
    "placed on a page": lambda c, labels, shape: labels[0].setItemPosition(20, 20, OrvComposerItem.UpperLeft, 3),
    "moved into the gap": lambda c, labels, shape: labels[1].setSceneRect(QRectF(120, page_top(c, 3) - 9, 50, 8)),
    "moved back and forth": moved_back_and_forth,
    "resized over pages": lambda c, labels, shape: labels[1].setSceneRect(QRectF(120, page_top(c, 2) + 30, 50, 700)),
    "resized by its rectangle": lambda c, labels, shape: labels[1].setRect(QRectF(0, 0, 50, 700)),
    "resized over every page": lambda c, labels, shape: labels[0].setSceneRect(QRectF(120, 30, 50, 5000)),
    "turned into the next page": lambda c, labels, shape: shape.setItemRotation(90),
    "turned with its position kept": lambda c, labels, shape: shape.setItemRotation(90, True),
    "outline widened past its page": lambda c, labels, shape: (shape.setFrameEnabled(True), shape.setFrameOutlineWidth(30)),
    "hidden": lambda c, labels, shape: labels[2].setVisible(False),
    "transparent": lambda c, labels, shape: labels[2].setOpacity(0),
    "removed": lambda c, labels, shape: c.removeComposerItem(labels[1], True),
    "removed, undone": removed_undone,
    "removed, undone, redone": removed_undone_redone,
    "deleted": deleted,
    "taken out of the scene": lambda c, labels, shape: c.removeItem(labels[2]),
    "paper resized": lambda c, labels, shape: c.setPaperSize(297, 420),
    "paper resized, items kept in place": lambda c, labels, shape: c.setPaperSize(210, 150, False),
    "pages taken away": lambda c, labels, shape: c.setNumPages(2),
    "grouped and moved": grouped_and_moved,
    "parent moved": parent_moved,
}


@pytest.mark.parametrize("edit", list(EDITS))
def test_page_is_empty_answers_as_the_scene_finds_items(layout, edit):
    """Asked of every page before and after an edit (so that what it knew
    must follow the edit), pageIsEmpty() answers as the scene's lookup of
    the page finds layout items."""
    c, labels, shape = layout
    before, scene = answers(c)
    assert before == scene and before.count(False) == 4, before
    EDITS[edit](c, labels, shape)
    after, scene = answers(c)
    assert after == scene


def pdf_page_count(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1))


def frames_of(table):
    return [(f.page(), f.pos().x(), f.pos().y(), f.rect().width(), f.rect().height()) for f in (table.frame(i) for i in range(table.frameCount()))]


def rows(count, prefix="k"):
    return [["%s%05d" % (prefix, i), "v"] for i in range(count)]


@pytest.mark.parametrize("counts", [
    [200],
    [200, 8],
    [200, 8, 200],
    [8, 300, 60, 400],
    [400, 1, 120],
])
def test_a_table_growing_and_shrinking_lays_out_what_its_rows_need(qapp, tmp_path, counts):
    """A table given row counts one after another has, after each, the
    frames, pages and pageIsEmpty() answers of a table given those rows at
    once, nPagesChanged() once for each change of the page count, the
    stacking values of its order (each above the next), and a PDF of those pages
    ending with its last row."""
    from orvo._core import OrvComposition, OrvMapSettings

    def fresh(count):
        c = OrvComposition(OrvMapSettings())
        c.setPaperSize(210, 297)
        c.setNumPages(1)
        return c, text_table(c, rows(count), height=40)

    c, table = fresh(counts[0])
    told = []
    c.nPagesChanged.connect(lambda: told.append(c.numPages()))
    label = label_on(c, 1, y=200)
    for step, count in enumerate(counts):
        pages_before = c.numPages()
        told.clear()
        if step:
            table.setContents(rows(count))
        peer_c, peer = fresh(count)
        assert (c.numPages(), frames_of(table)) == (peer_c.numPages(), frames_of(peer))
        assert table.frameCount() == c.numPages() > 0
        if step:
            assert told == ([c.numPages()] if c.numPages() != pages_before else [])
        empty, scene = answers(c)
        assert empty == scene and empty[2:2 + c.numPages()] == [False] * c.numPages()
        order = c.itemsModel().zOrderList()
        values = [i.zValue() for i in order]
        assert values == sorted(set(values), reverse=True)
        assert label in order and len(order) == table.frameCount() + 1
    pdf = str(tmp_path / "table.pdf")
    assert c.exportAsPDF(pdf)
    assert pdf_page_count(pdf) == c.numPages()
    last = subprocess.run(["pdftotext", "-f", str(c.numPages()), "-l", str(c.numPages()), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout
    assert rows(counts[-1])[-1][0] in last


def test_stacking_values_set_from_outside_are_set_again_by_the_next_item(composition):
    """An item given a stacking value of its own keeps it until the order
    changes: the next item added sets every value from the order again."""
    c = composition
    labels = [label_on(c, 1, y=20 * i) for i in range(4)]
    assert [i.zValue() for i in c.itemsModel().zOrderList()] == [4, 3, 2, 1]
    labels[0].setZValue(50)
    assert labels[0].zValue() == 50
    label_on(c, 1, y=150)
    order = c.itemsModel().zOrderList()
    assert [i.zValue() for i in order] == [5, 4, 3, 2, 1] and order[-1] is labels[0]
    c.removeComposerItem(labels[2], False)
    label_on(c, 1, y=170)
    assert [i.zValue() for i in c.itemsModel().zOrderList()] == [5, 4, 3, 2, 1]
