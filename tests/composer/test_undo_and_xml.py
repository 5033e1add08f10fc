"""Undo of layout edits checked against XML snapshots, and the XML of a
composition: round trips, templates with substitutions, pasted items and
project files."""
import pytest
from PyQt5.QtCore import QPointF, QRectF
from PyQt5.QtGui import QColor, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvAddRemoveItemCommand, OrvComposerItem, OrvComposerItemCommand, OrvComposerMergeCommand,
                        OrvComposerMultiFrameMergeCommand, OrvComposerObject, OrvComposition, OrvMapSettings)

from composer_helpers import composition_xml, template_of


def add_item(composition, x, y, w, h, item_id=""):
    item = OrvComposerItem(x, y, w, h, composition)
    composition.addItem(item)
    item.setId(item_id)
    return item


def edit_move(item):
    item.move(5, 7)


def edit_frame(item):
    item.setFrameEnabled(True)
    item.setFrameOutlineColor(QColor(200, 10, 10))
    item.setFrameOutlineWidth(1.5)


def edit_rotation(item):
    item.setItemRotation(30)


def edit_background(item):
    item.setBackgroundEnabled(False)
    item.setBackgroundColor(QColor(1, 2, 3, 4))


def edit_look(item):
    item.setTransparency(40)
    item.setBlendMode(QPainter.CompositionMode_Multiply)
    item.setCustomProperty("note", "kept")
    item.setDataDefinedProperty(OrvComposerObject.PositionX, False, True, "10 + 2", "")


@pytest.mark.parametrize("edit", [edit_move, edit_frame, edit_rotation, edit_background, edit_look])
def test_undo_and_redo_of_an_item_edit_restore_the_xml(composition, edit):
    item = add_item(composition, 10, 20, 30, 40, "edited")
    before = composition_xml(composition)
    item.beginCommand("edit")
    edit(item)
    item.endCommand()
    after = composition_xml(composition)
    assert after != before and composition.undoStack().count() == 1
    composition.undoStack().undo()
    assert composition_xml(composition) == before
    composition.undoStack().redo()
    assert composition_xml(composition) == after


def test_removing_an_item_is_undone_and_redone(composition):
    add_item(composition, 10, 20, 30, 40, "a")
    b = add_item(composition, 50, 60, 10, 10, "b")
    before = composition_xml(composition)
    composition.removeComposerItem(b)
    assert composition.getComposerItemById("b") is None
    assert composition.itemsModel().rowCount() == 1
    removed = composition_xml(composition)
    composition.undoStack().undo()
    assert composition_xml(composition) == before and composition.itemsModel().rowCount() == 2
    composition.undoStack().redo()
    assert composition_xml(composition) == removed


def test_merge_commands_join_repeated_edits(composition):
    item = add_item(composition, 10, 20, 30, 40)
    before = composition_xml(composition)
    for step in range(3):
        item.beginCommand("move", OrvComposerMergeCommand.ItemMove)
        item.move(1, 0)
        item.endCommand()
    assert composition.undoStack().count() == 1
    composition.undoStack().undo()
    assert composition_xml(composition) == before
    assert OrvComposerMergeCommand(OrvComposerMergeCommand.ItemMove, item, "m").id() == 40
    assert OrvComposerMultiFrameMergeCommand.HtmlSource == 1
    assert not hasattr(OrvComposerMergeCommand, "ScaleBarLineWidth") or OrvComposerMergeCommand.ScaleBarLineWidth == 23


def test_command_states_are_copies(composition):
    item = add_item(composition, 10, 20, 30, 40)
    command = OrvComposerItemCommand(item, "edit")
    command.savePreviousState()
    state = command.previousState()
    state.documentElement().appendChild(state.createElement("extra"))
    assert "extra" not in command.previousState().toString()
    with pytest.raises(TypeError):
        command.saveState(None)
    with pytest.raises(TypeError):
        OrvComposerItemCommand(None, "no item")


def test_commands_with_a_parent_belong_to_it(composition):
    import gc
    from PyQt5.QtWidgets import QUndoCommand
    item = add_item(composition, 10, 20, 30, 40)
    parent = QUndoCommand("parent")
    OrvAddRemoveItemCommand(OrvAddRemoveItemCommand.Added, item, composition, "child", parent=parent)
    gc.collect()
    assert parent.childCount() == 1 and parent.child(0).text() == "child"


def build_layout(composition):
    composition.setNumPages(2)
    composition.setPrintResolution(150)
    composition.setSnapGridResolution(5)
    composition.setGridVisible(True)
    composition.setCustomProperty("author", "me")
    composition.addSnapLine().setLine(0, 40, 210, 40)
    a = add_item(composition, 10, 20, 30, 40, "a")
    a.setFrameEnabled(True)
    a.setItemRotation(15)
    b = add_item(composition, 60, 70, 20, 10, "b")
    b.setTransparency(25)
    c = add_item(composition, 100, 400, 20, 10, "c")
    composition.groupItems([a, b])
    return c


def test_a_composition_reads_back_as_it_was_written(composition, qapp):
    build_layout(composition)
    text = composition_xml(composition)
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    assert composition_xml(copy) == text
    assert copy.numPages() == 2 and copy.printResolution() == 150 and len(copy.snapLines()) == 1
    assert copy.customProperty("author") == "me"
    assert [i.id() for i in copy.itemsModel().zOrderList()] == [
        i.id() for i in composition.itemsModel().zOrderList()]


def test_templates_take_substitutions_as_text_only(composition, qapp):
    add_item(composition, 10, 20, 30, 40, "[title]")
    doc = template_of(composition)
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(doc, {"title": 'A "map" <of> & \'towns\''})
    assert copy.getComposerItemById('A "map" <of> & \'towns\'') is not None
    with pytest.raises(TypeError):
        copy.loadFromTemplate(doc, {"title": 3})


@pytest.mark.parametrize("template", [
    "<Composer><Composition paperWidth='210' paperHei",  # truncated
    "<foreign><layer/></foreign>",  # foreign
    "",
    "<Composer><Composition paperWidth='0' paperHeight='297'/></Composer>",
    "<Composer><Composition paperWidth='1e12' paperHeight='297'/></Composer>",
])
def test_a_failed_template_load_keeps_the_layout(composition, template):
    build_layout(composition)
    before = composition_xml(composition)
    doc = QDomDocument()
    doc.setContent(template)
    assert composition.loadFromTemplate(doc) is False
    assert composition_xml(composition) == before


def test_pasted_items_get_new_uuids_and_keep_their_group(composition):
    build_layout(composition)
    count = len(composition.itemsModel().zOrderList())
    doc = template_of(composition)
    element = doc.documentElement().firstChildElement("Composition")
    composition.addItemsFromXML(element, doc)
    items = composition.itemsModel().zOrderList()
    assert len(items) == 2 * count
    assert len({i.uuid() for i in items}) == 2 * count
    groups = [i for i in items if i.type() == OrvComposerItem.ComposerItemGroup]
    assert len(groups) == 2 and groups[0].items()[0] not in groups[1].items()
    with pytest.raises(TypeError):
        composition.addItemsFromXML(element, doc, None)


def test_a_composition_stored_in_a_project_reads_back_in_a_fresh_interpreter(run_py, tmp_path):
    write = """
        import json, sys
        sys.path.insert(0, %r)
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from PyQt5.QtCore import QFileInfo
        from orvo._core import *
        from test_undo_and_xml import build_layout
        from composer_helpers import composition_xml
        c = OrvComposition(OrvMapSettings())
        build_layout(c)
        def store(doc):
            c.writeXML(doc.documentElement(), doc)
        OrvProject.instance().writeProject.connect(store)
        assert OrvProject.instance().write(QFileInfo(%r))
        print(json.dumps(composition_xml(c)))
    """
    read = """
        import json, sys
        sys.path.insert(0, %r)
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from PyQt5.QtCore import QFileInfo
        from orvo._core import *
        from composer_helpers import composition_xml
        c = OrvComposition(OrvMapSettings())
        loaded = []
        OrvProject.instance().readProject.connect(lambda doc: loaded.append(c.loadFromTemplate(doc)))
        assert OrvProject.instance().read(QFileInfo(%r))
        print(json.dumps([loaded, composition_xml(c)]))
    """
    import os
    here = os.path.dirname(__file__)
    path = str(tmp_path / "layout.orvp")
    written = run_py(write % (here, path))
    loaded, text = run_py(read % (here, path))
    assert loaded == [True] and text == written


def test_items_read_from_xml_come_back_as_their_own_classes(composition, qapp):
    from orvo._core import OrvComposerArrow, OrvComposerLabel, OrvComposerShape, OrvPaperItem
    composition.addComposerShape(OrvComposerShape(10, 10, 30, 20, composition))
    composition.addComposerArrow(OrvComposerArrow(QPointF(0, 0), QPointF(50, 50), composition))
    composition.addComposerLabel(OrvComposerLabel(composition))
    doc = template_of(composition)
    # Made by the core from XML, reached through the scene's graphics items.
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(doc)
    copy.addSnapLine()

    def kinds():
        return sorted(type(i).__name__ for i in copy.items())

    assert kinds() == ["OrvComposerArrow", "OrvComposerLabel", "OrvComposerShape", "OrvPaperGrid", "OrvPaperItem",
                       "QGraphicsLineItem"]
    shape = next(i for i in copy.items() if isinstance(i, OrvComposerShape))
    assert shape.type() == OrvComposerItem.ComposerShape and shape.rect().width() == 30
    assert isinstance(copy.pages()[0], OrvPaperItem)
    copy.addItemsFromXML(doc.documentElement().firstChildElement("Composition"), doc)
    assert kinds().count("OrvComposerShape") == 2 and kinds().count("OrvComposerArrow") == 2
