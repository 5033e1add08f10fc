"""Edits that must be refused where they are made, leaving the layer and
its edit buffer as they were: outside edit mode, missing ids, field indexes
out of range, values of the wrong type, geometries of another type; and a
commit the provider refuses keeps the buffer and says why."""
import pytest
from PyQt5.QtCore import QVariant

from orvo._core import (OrvFeature, OrvField, OrvGeometry, OrvVectorLayer, OrvVectorLayerEditBuffer,
                        OrvVectorLayerUndoCommandChangeAttribute, OrvVectorLayerUndoCommandDeleteFeature)

from vectorutils import memory_layer, provider_rows, shown

BASE = [(("a", 1, 0.5), "Point (1 1)"), (("b", 2, 1.5), "Point (2 2)"), (("c", 3, 2.5), "Point (3 3)")]


def feature(layer, attrs, wkt=None):
    f = OrvFeature(layer.fields())
    f.setAttributes(attrs)
    if wkt:
        f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


# Every editing call on a layer that is not in edit mode fails and changes nothing.
NOT_EDITING = [
    ("addFeature", lambda l: l.addFeature(feature(l, ["x", 1, 1.0], "Point (0 0)"))),
    ("addFeatures", lambda l: l.addFeatures([feature(l, ["x", 1, 1.0], "Point (0 0)")])),
    ("deleteFeature", lambda l: l.deleteFeature(1)),
    ("deleteFeatures", lambda l: l.deleteFeatures([1, 2])),
    ("deleteSelectedFeatures", lambda l: (l.selectAll(), l.deleteSelectedFeatures())[1][0]),
    ("changeGeometry", lambda l: l.changeGeometry(1, OrvGeometry.fromWkt("Point (5 5)"))),
    ("changeAttributeValue", lambda l: l.changeAttributeValue(1, 1, 7)),
    ("changeAttributeValues", lambda l: l.changeAttributeValues(1, {1: 7}, {})),
    ("updateFeature", lambda l: l.updateFeature(feature(l, ["x", 1, 1.0]))),
    ("addAttribute", lambda l: l.addAttribute(OrvField("n", QVariant.Int, "integer"))),
    ("deleteAttribute", lambda l: l.deleteAttribute(0)),
    ("renameAttribute", lambda l: l.renameAttribute(0, "n")),
    ("moveVertex", lambda l: l.moveVertex(5, 5, 1, 0)),
    ("insertVertex", lambda l: l.insertVertex(5, 5, 1, 0)),
    ("translateFeature", lambda l: l.translateFeature(1, 1, 1) == 0),
    ("commitChanges", lambda l: l.commitChanges()),
    ("rollBack", lambda l: l.rollBack()),
]


@pytest.mark.parametrize("name,call", NOT_EDITING, ids=[n for n, _ in NOT_EDITING])
def test_edits_outside_edit_mode_fail(name, call):
    layer = memory_layer(rows=BASE)
    before = shown(layer)
    assert not call(layer)
    assert layer.editBuffer() is None
    assert shown(layer) == before == provider_rows(layer)


@pytest.fixture
def editing():
    layer = memory_layer(rows=BASE)
    assert layer.startEditing()
    return layer


REFUSED = [
    ("delete missing id", lambda l: l.deleteFeature(999)),
    ("delete negative missing id", lambda l: l.deleteFeature(-5)),
    ("delete ids with one missing", lambda l: l.deleteFeatures([1, 999])),
    ("delete twice", lambda l: l.deleteFeature(1) and l.deleteFeature(1)),
    ("change value of missing id", lambda l: l.changeAttributeValue(999, 1, 5)),
    ("change value of deleted id", lambda l: l.deleteFeature(2) and l.changeAttributeValue(2, 1, 5)),
    ("change geometry of missing id", lambda l: l.changeGeometry(999, OrvGeometry.fromWkt("Point (0 0)"))),
    ("field index past the end", lambda l: l.changeAttributeValue(1, 3, 5)),
    ("negative field index", lambda l: l.changeAttributeValue(1, -1, 5)),
    ("text into integer field", lambda l: l.changeAttributeValue(1, 1, "many")),
    ("text into double field", lambda l: l.changeAttributeValue(1, 2, "1.5.6")),
    ("integer out of range", lambda l: l.changeAttributeValue(1, 1, 2 ** 40)),
    ("one bad value among good", lambda l: l.changeAttributeValues(1, {0: "ok", 1: "bad"}, {})),
    ("line into point layer", lambda l: l.changeGeometry(1, OrvGeometry.fromWkt("LineString (0 0, 1 1)"))),
    ("polygon into point layer", lambda l: l.changeGeometry(1, OrvGeometry.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))"))),
    ("multipoint into point layer", lambda l: l.changeGeometry(1, OrvGeometry.fromWkt("MultiPoint ((0 0), (1 1))"))),
    ("add feature with a line", lambda l: l.addFeature(feature(l, ["x", 1, 1.0], "LineString (0 0, 1 1)"))),
    ("add feature with a bad value", lambda l: l.addFeature(feature(l, ["x", "one", 1.0], "Point (0 0)"))),
    ("add feature with too many values", lambda l: l.addFeature(feature(l, ["x", 1, 1.0, 4, 5], "Point (0 0)"))),
    ("add attribute with an existing name", lambda l: l.addAttribute(OrvField("pop", QVariant.Int, "integer"))),
    ("add attribute without a name", lambda l: l.addAttribute(OrvField("", QVariant.Int, "integer"))),
    ("delete attribute past the end", lambda l: l.deleteAttribute(7)),
    ("rename onto another field", lambda l: l.renameAttribute(0, "pop")),
    ("rename to nothing", lambda l: l.renameAttribute(0, "")),
    ("move vertex of missing feature", lambda l: l.moveVertex(1, 1, 999, 0)),
    ("move missing vertex", lambda l: l.moveVertex(1, 1, 1, 5)),
]


@pytest.mark.parametrize("name,call", REFUSED, ids=[n for n, _ in REFUSED])
def test_refused_edits_buffer_nothing(editing, name, call):
    before_stack = editing.undoStack().count()
    before = shown(editing)
    result = call(editing)
    assert not result
    buf = editing.editBuffer()
    if name in ("delete twice", "change value of deleted id"):
        # the first, valid deletion stays; nothing else
        assert buf.deletedFeatureIds() == [1 if name == "delete twice" else 2]
        assert not buf.changedAttributeValues()
        return
    assert editing.undoStack().count() == before_stack
    assert shown(editing) == before
    assert not buf.isModified()


def test_values_convert_to_field_type(editing):
    assert editing.changeAttributeValue(1, 1, "42")
    assert editing.changeAttributeValue(2, 2, 3)
    assert editing.changeAttributeValue(3, 0, None)
    assert editing.changeAttributeValue(3, 1, None)
    rows = shown(editing)
    assert rows[1][0][1] == 42 and isinstance(rows[1][0][1], int)
    assert rows[2][0][2] == 3.0 and isinstance(rows[2][0][2], float)
    assert rows[3][0][0] is None and rows[3][0][1] is None
    assert editing.commitChanges()
    assert provider_rows(editing)[3][0][:2] == [None, None]


def test_single_geometry_becomes_multi_on_multi_layer():
    layer = memory_layer("MultiPolygon?crs=EPSG:4326&field=id:integer")
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setAttributes([1])
    f.setGeometry(OrvGeometry.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))"))
    assert layer.addFeature(f)
    assert shown(layer)[f.id()][1].startswith("MultiPolygon")
    assert not layer.changeGeometry(f.id(), OrvGeometry.fromWkt("Point (1 1)"))


def test_failed_commit_keeps_buffer_and_reports(editing):
    """The provider's fields change behind the layer's back: values would go
    to the wrong columns, so the commit stops, keeps every edit and says why."""
    assert editing.changeAttributeValue(1, 2, 9.5)
    assert editing.deleteFeature(3)
    f = feature(editing, ["new", 4, 4.5], "Point (4 4)")
    assert editing.addFeature(f)
    pending = shown(editing)
    assert editing.dataProvider().deleteAttributes([0])
    assert not editing.commitChanges()
    errors = editing.commitErrors()
    assert errors and all(isinstance(e, str) for e in errors)
    assert any("ERROR" in e for e in errors)
    buf = editing.editBuffer()
    assert buf is not None and editing.isEditable() and buf.isModified()
    assert buf.deletedFeatureIds() == [3]
    assert buf.changedAttributeValues() == {1: {2: 9.5}}
    assert list(buf.addedFeatures()) == [f.id()]
    # Nothing of the refused stages reached the provider.
    assert sorted(provider_rows(editing)) == [1, 2, 3]
    assert editing.rollBack()


def test_buffer_commit_returns_errors_in_tuple(editing):
    buf = editing.editBuffer()
    assert buf.changeAttributeValue(1, 1, 5)
    ok, errors = buf.commitChanges([])
    assert ok and errors == []


def test_edit_buffer_handle_raises_after_commit_and_rollback(editing):
    buf = editing.editBuffer()
    assert editing.rollBack()
    with pytest.raises(RuntimeError):
        buf.isModified()
    assert editing.startEditing()
    buf = editing.editBuffer()
    assert editing.commitChanges()
    with pytest.raises(RuntimeError):
        buf.addedFeatures()


def test_undo_command_refuses_once_buffer_is_gone(editing):
    buf = editing.editBuffer()
    cmd = OrvVectorLayerUndoCommandChangeAttribute(buf, 1, 1, 555, None)
    cmd.redo()
    assert buf.changedAttributeValues() == {1: {1: 555}}
    cmd.undo()
    assert buf.changedAttributeValues() == {}
    assert editing.rollBack()
    # The buffer is gone: the command does nothing, and does not crash.
    cmd.redo()
    cmd.undo()
    assert cmd.layer() is None and cmd.cache() is None
    assert shown(editing)[1][0][1] == 1


def test_undo_command_does_not_own_python_buffer(editing):
    buf = OrvVectorLayerEditBuffer(editing)
    cmd = OrvVectorLayerUndoCommandDeleteFeature(buf, 2)
    cmd.redo()
    assert buf.deletedFeatureIds() == [2]
    del cmd
    # The buffer stays Python's and alive.
    assert buf.deletedFeatureIds() == [2]
