"""The composition: pages of paper in millimetres, items in a stacking order,
groups, selection, alignment, snapping and guides."""
import gc
import math
import warnings

import pytest
from PyQt5.QtCore import QPointF, QRectF
from PyQt5.QtWidgets import QGraphicsLineItem

from orvo._core import (OrvComposerItem, OrvComposerItemGroup, OrvComposition, OrvMapSettings,
                        OrvPaperItem)


def add_item(composition, x, y, w, h, item_id=""):
    item = OrvComposerItem(x, y, w, h, composition)
    composition.addItem(item)
    item.setId(item_id)
    return item


def test_pages_are_stacked_sheets_of_the_paper_size(composition):
    composition.setNumPages(3)
    pages = composition.pages()
    assert len(pages) == 3 and all(isinstance(p, OrvPaperItem) for p in pages)
    assert [p.type() for p in pages] == [OrvComposerItem.ComposerPaper] * 3
    gap = composition.spaceBetweenPages()
    assert [(p.pos().y(), p.rect().width(), p.rect().height()) for p in pages] == [
        (i * (297 + gap), 210, 297) for i in range(3)]
    # Points map to pages counted from 1, positions to the page they lie on.
    y = 2 * (297 + gap) + 15
    assert composition.pageNumberForPoint(QPointF(5, y)) == 3
    assert composition.positionOnPage(QPointF(5, y)) == QPointF(5, 15)
    assert composition.pageNumberAt(QPointF(5, y)) == 2
    assert composition.pageNumberAt(QPointF(5, 297 + gap / 2)) == -1


@pytest.mark.parametrize("width, height", [(0, 297), (210, 0), (-5, 10), (1e9, 297), (210, 1e9),
                                          (math.nan, 297), (math.inf, 297)])
def test_a_paper_size_outside_reason_is_refused(composition, width, height):
    composition.setPaperSize(width, height)
    assert (composition.paperWidth(), composition.paperHeight()) == (210, 297)
    assert composition.printPageAsRaster(0, dpi=10).width() == round(210 / 25.4 * 10)


def test_page_wrappers_raise_once_their_pages_are_gone(composition):
    composition.setNumPages(3)
    kept, gone = composition.pages()[0], composition.pages()[2]
    composition.setNumPages(1)
    assert kept.rect().width() == 210
    with pytest.raises(RuntimeError):
        gone.rect()
    assert composition.numPages() == 1
    composition.setNumPages(0)
    assert composition.numPages() == 1


def test_paper_size_keeps_items_where_they_are_on_their_page(composition):
    composition.setNumPages(2)
    item = add_item(composition, 21, 297 + composition.spaceBetweenPages() + 29.7, 10, 10)
    composition.setPaperSize(420, 594)
    assert item.page() == 2
    assert item.pagePos() == QPointF(42, 59.4)


def test_inline_map_settings_and_the_atlas_keep_what_they_refer_to(qapp):
    settings = OrvMapSettings()
    settings.setOutputDpi(123)
    composition = OrvComposition(settings)
    del settings
    gc.collect()
    assert composition.mapSettings().outputDpi() == 123
    # The atlas lives inside its composition: its wrapper keeps it alive.
    atlas = OrvComposition(OrvMapSettings()).atlasComposition()
    gc.collect()
    assert atlas.enabled() is False and atlas.composition().numPages() == 1


def test_the_renderer_constructor_is_deprecated(qapp):
    with pytest.warns(DeprecationWarning):
        composition = OrvComposition(None)
    with pytest.warns(DeprecationWarning):
        assert composition.mapRenderer() is None
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvComposition(None)
        assert OrvComposition(OrvMapSettings()).numPages() == 1


def test_a_composition_without_the_widgets_application_raises(run_py):
    r = run_py("""
        import json
        from orvo._core import OrvComposition, OrvMapSettings, OrvException
        try:
            OrvComposition(OrvMapSettings())
            print(json.dumps("made"))
        except OrvException as e:
            print(json.dumps(str(e)))
    """)
    assert "QApplication" in r


def test_items_belong_to_their_composition(composition):
    item = add_item(composition, 10, 10, 20, 20, "kept")
    del item
    gc.collect()
    found = composition.getComposerItemById("kept")
    assert isinstance(found, OrvComposerItem) and found.rect().width() == 20
    # An item made without a composition is Python's.
    loose = OrvComposerItem(None)
    assert loose.composition() is None
    assert composition.getComposerItemById("missing") is None


def test_stacking_order(composition):
    a, b, c = (add_item(composition, 10 * i, 10, 50, 50, n) for i, n in enumerate("abc"))

    def order():
        return [i.id() for i in composition.itemsModel().zOrderList()]

    assert order() == ["c", "b", "a"]
    assert composition.raiseItem(a) and order() == ["c", "a", "b"]
    assert composition.moveItemToBottom(c) and order() == ["a", "b", "c"]
    assert not composition.moveItemToTop(a)
    assert composition.lowerItem(a) and order() == ["b", "a", "c"]
    # The order is the z-values, and the topmost item is found at a point.
    assert [round(i.zValue()) for i in composition.itemsModel().zOrderList()] == [3, 2, 1]
    assert composition.composerItemAt(QPointF(30, 30)).id() == "b"
    assert composition.composerItemAt(QPointF(30, 30), b).id() == "a"
    assert composition.getComposerItemBelow(b).id() == "a"
    assert composition.getComposerItemAbove(b) is None


def test_groups_move_their_items_and_ungroup_with_undo(composition):
    a = add_item(composition, 10, 10, 20, 20, "a")
    b = add_item(composition, 50, 40, 20, 20, "b")
    assert composition.groupItems([a]) is None
    with pytest.raises(TypeError):
        composition.groupItems(None)
    group = composition.groupItems((a, b))
    assert isinstance(group, OrvComposerItemGroup) and group.type() == OrvComposerItem.ComposerItemGroup
    assert {i.id() for i in group.items()} == {"a", "b"}
    assert (group.pos(), group.rect().size().width(), group.rect().height()) == (QPointF(10, 10), 60, 50)
    assert a.isGroupMember() and b.isGroupMember()
    group.setSceneRect(QRectF(20, 30, 60, 50))
    assert a.pos() == QPointF(20, 30) and b.pos() == QPointF(60, 60)

    items = composition.ungroupItems(group)
    assert {i.id() for i in items} == {"a", "b"} and not a.isGroupMember()
    composition.undoStack().undo()
    assert a.isGroupMember() and group.scene() is composition


def test_selection_locking_and_alignment(composition):
    a = add_item(composition, 10, 10, 20, 20, "a")
    b = add_item(composition, 50, 40, 30, 20, "b")
    composition.setSelectedItem(a)
    assert [i.id() for i in composition.selectedComposerItems()] == ["a"]
    b.setSelected(True)
    composition.alignSelectedItemsLeft()
    assert b.pos().x() == 10
    composition.alignSelectedItemsBottom()
    assert a.pos().y() + 20 == b.pos().y() + 20 == 60
    composition.undoStack().undo()
    assert a.pos().y() == 10
    composition.lockSelectedItems()
    assert a.positionLock() and b.positionLock() and not composition.selectedComposerItems()
    assert composition.composerItemAt(QPointF(15, 15), ignoreLocked=True) is None
    composition.unlockAllItems()
    assert not a.positionLock()


def test_snapping_to_the_grid_restarts_on_each_page(composition):
    composition.setNumPages(2)
    composition.setSnapGridResolution(10)
    composition.setSnapGridOffsetX(2)
    assert composition.snapPointToGrid(QPointF(13, 14)) == QPointF(13, 14)
    composition.setSnapToGridEnabled(True)
    composition.setSnapTolerance(4)
    assert composition.snapPointToGrid(QPointF(13, 14)) == QPointF(12, 10)
    top = 297 + composition.spaceBetweenPages()
    assert composition.snapPointToGrid(QPointF(13, top + 21)) == QPointF(12, top + 20)
    # Too far from a grid line: left alone.
    assert composition.snapPointToGrid(QPointF(17.5, 15.5)) == QPointF(17.5, 15.5)


def test_deprecated_tolerances_are_views_of_the_snap_tolerance(composition):
    with pytest.warns(DeprecationWarning):
        composition.setSnapGridTolerance(2.9)
    assert composition.snapTolerance() == 2
    with pytest.warns(DeprecationWarning):
        assert composition.alignmentSnapTolerance() == 2.0
    composition.setSnapTolerance(5)
    with pytest.warns(DeprecationWarning):
        assert composition.snapGridTolerance() == 5.0


def test_guide_lines_belong_to_the_composition(composition):
    line = composition.addSnapLine()
    assert isinstance(line, QGraphicsLineItem)
    line.setLine(0, 50, 210, 50)
    earlier = composition.snapLines()
    other = composition.addSnapLine()
    assert len(earlier) == 1 and len(composition.snapLines()) == 2
    composition.removeSnapLine(line)
    with pytest.raises(RuntimeError):
        line.line()
    composition.clearSnapLines()
    with pytest.raises(RuntimeError):
        other.line()
    assert composition.snapLines() == []
    pen = composition.gridPen()
    pen.setWidthF(3)
    assert composition.gridPen().widthF() != 3


def test_draw_items_draws_as_many_items_as_both_lists_hold(composition):
    from PyQt5.QtGui import QColor, QImage, QPainter
    from PyQt5.QtWidgets import QGraphicsRectItem, QStyleOptionGraphicsItem

    squares = []
    for x, colour in ((0, "red"), (20, "blue"), (40, "green")):
        square = QGraphicsRectItem(x, 0, 10, 10)
        square.setBrush(QColor(colour))
        squares.append(square)

    def drawn(items, options, **kw):
        image = QImage(60, 10, QImage.Format_ARGB32)
        image.fill(0)
        painter = QPainter(image)
        composition.drawItems(painter, items, options, **kw)
        painter.end()
        return [QColor(image.pixel(x, 5)).name() for x in (5, 25, 45)]

    options = [QStyleOptionGraphicsItem(), QStyleOptionGraphicsItem()]
    assert drawn(squares, options) == ["#ff0000", "#0000ff", "#000000"]
    assert drawn(squares, [], widget=None) == ["#000000"] * 3
    with pytest.raises(TypeError):
        drawn(squares, [QStyleOptionGraphicsItem(), None])
    for items in (["not an item"], [None]):
        with pytest.raises(TypeError):
            drawn(items, options)
    with pytest.raises(TypeError):
        drawn(tuple(squares), options)


def test_pages_are_drawn_with_the_compositions_own_symbol(composition):
    from PyQt5.QtGui import QColor
    from orvo._core import OrvFillSymbolV2

    def page_colour():
        return composition.printPageAsRaster(0, dpi=10).pixelColor(20, 20).name()

    symbol = composition.pageStyleSymbol()
    assert isinstance(symbol, OrvFillSymbolV2) and symbol.color().name() == "#ffffff"
    assert page_colour() == "#ffffff"
    red = OrvFillSymbolV2.createSimple({"color": "255,0,0,255", "style": "solid", "style_border": "no"})
    composition.setPageStyleSymbol(red)
    # The composition draws its own copy: the caller's symbol stays the caller's.
    red.setColor(QColor("blue"))
    assert composition.pageStyleSymbol().color().name() == "#ff0000" and page_colour() == "#ff0000"
    composition.setPageStyleSymbol(None)
    assert composition.pageStyleSymbol().color().name() == "#ffffff" and page_colour() == "#ffffff"


def test_a_group_paints_with_or_without_a_widget(composition):
    from PyQt5.QtGui import QColor, QImage, QPainter
    from PyQt5.QtWidgets import QStyleOptionGraphicsItem
    group = composition.groupItems([add_item(composition, 0, 0, 10, 10), add_item(composition, 20, 20, 10, 10)])
    group.setFrameEnabled(True)
    group.setFrameOutlineColor(QColor("red"))
    group.setFrameOutlineWidth(2)

    def painted(*extra, **kw):
        image = QImage(40, 40, QImage.Format_ARGB32)
        image.fill(0)
        painter = QPainter(image)
        group.paint(painter, QStyleOptionGraphicsItem(), *extra, **kw)
        painter.end()
        return image.pixelColor(15, 0).name()

    assert painted() == painted(None) == painted(widget=None) == "#ff0000"


def test_a_table_frame_added_is_announced_with_its_table(composition):
    from orvo._core import OrvComposerAttributeTableV2, OrvComposerFrame
    added = []
    composition.composerTableFrameAdded.connect(lambda table, frame: added.append((table, frame)))
    table = OrvComposerAttributeTableV2(composition, False)
    frame = OrvComposerFrame(composition, table, 10, 10, 100, 50)
    composition.addComposerTableFrame(table, frame)
    assert added == [(table, frame)]
    assert type(added[0][0]) is OrvComposerAttributeTableV2 and type(added[0][1]) is OrvComposerFrame
