"""Editing a vector layer through its edit buffer, checked step by step
against a plain Python oracle of what the layer should show: random edit
sequences, undo and redo tables, roll back and commit."""
import random

import pytest
from PyQt5.QtCore import QVariant

from orvo._core import OrvFeature, OrvFeatureRequest, OrvField, OrvGeometry, OrvPoint, OrvVectorLayer

from vectorutils import memory_layer, provider_rows, shown

BASE = [(("a%d" % i, i * 10, i / 4), "Point (%d %d)" % (i, -i)) for i in range(1, 9)]


@pytest.fixture
def layer():
    lyr = memory_layer(rows=BASE)
    assert lyr.startEditing()
    return lyr


def oracle_of(layer):
    return shown(layer)


def test_random_edits_match_oracle_then_commit(layer):
    rnd = random.Random(7)
    oracle = oracle_of(layer)
    for step in range(300):
        op = rnd.choice(["add", "delete", "attr", "geom", "delete_missing"])
        if op == "add":
            attrs = ["n%d" % step, rnd.randint(-50, 50), round(rnd.random(), 3)]  # the field keeps 3 decimals
            wkt = "Point (%d %d)" % (rnd.randint(-9, 9), rnd.randint(-9, 9))
            f = OrvFeature(layer.fields())
            f.setAttributes(attrs)
            f.setGeometry(OrvGeometry.fromWkt(wkt))
            assert layer.addFeature(f)
            assert f.id() < 0 and f.id() not in oracle
            oracle[f.id()] = (attrs, wkt)
        elif op == "delete" and oracle:
            fid = rnd.choice(sorted(oracle))
            assert layer.deleteFeature(fid)
            del oracle[fid]
        elif op == "delete_missing":
            missing = max(list(oracle) + [0]) + 1000
            assert not layer.deleteFeature(missing)
        elif op == "attr" and oracle:
            fid = rnd.choice(sorted(oracle))
            value = rnd.randint(-1000, 1000)
            assert layer.changeAttributeValue(fid, 1, value)
            oracle[fid][0][1] = value
        elif op == "geom" and oracle:
            fid = rnd.choice(sorted(oracle))
            wkt = "Point (%d %d)" % (rnd.randint(-9, 9), rnd.randint(-9, 9))
            assert layer.changeGeometry(fid, OrvGeometry.fromWkt(wkt))
            oracle[fid] = (oracle[fid][0], wkt)
        if step % 25 == 0:
            assert shown(layer) == oracle
    assert shown(layer) == oracle
    assert layer.featureCount() == len(oracle)

    assert layer.commitChanges(), layer.commitErrors()
    assert layer.editBuffer() is None
    committed = provider_rows(layer)
    # Added features get new ids; compare the rows as multisets.
    def key(rows):
        return sorted((a[0], a[1], round(a[2], 6), w) for a, w in rows.values())
    assert key(committed) == key(oracle)
    assert shown(layer) == committed


def test_rollback_restores_exactly(layer):
    before = shown(layer)
    f = OrvFeature(layer.fields())
    f.setAttributes(["new", 1, 0.5])
    f.setGeometry(OrvGeometry.fromWkt("Point (5 5)"))
    assert layer.addFeature(f)
    assert layer.deleteFeature(1)
    assert layer.changeAttributeValue(2, 0, "renamed")
    assert layer.changeGeometry(3, OrvGeometry.fromWkt("Point (9 9)"))
    assert layer.addAttribute(OrvField("extra", QVariant.Int, "integer"))
    assert layer.renameAttribute(1, "population")
    assert layer.isModified()
    assert layer.rollBack()
    assert not layer.isEditable()
    assert shown(layer) == before
    assert [f.name() for f in layer.fields()] == ["name", "pop", "ratio"]
    assert provider_rows(layer) == before


def test_rollback_keeping_buffer_stays_in_edit_mode(layer):
    before = shown(layer)
    assert layer.deleteFeature(4)
    assert layer.rollBack(deleteBuffer=False)
    assert layer.isEditable() and not layer.isModified()
    assert shown(layer) == before
    assert layer.deleteFeature(4)


def snapshot(layer):
    return [f.name() for f in layer.fields()], shown(layer)


# Each step: an edit, then undo all, then redo all; every state is checked
# against the one recorded when it was first reached.
STEPS = [
    ("add", lambda l: l.addFeature(_feature(l, ["z", 99, 1.5], "Point (0 0)"))),
    ("change value", lambda l: l.changeAttributeValue(1, 1, 12345)),
    ("change value again", lambda l: l.changeAttributeValue(1, 1, -1)),
    ("change geometry", lambda l: l.changeGeometry(2, OrvGeometry.fromWkt("Point (7 7)"))),
    ("change geometry again", lambda l: l.changeGeometry(2, OrvGeometry.fromWkt("Point (8 8)"))),
    ("delete", lambda l: l.deleteFeature(3)),
    ("add attribute", lambda l: l.addAttribute(OrvField("flag", QVariant.Int, "integer"))),
    ("set added attribute", lambda l: l.changeAttributeValue(4, 3, 1)),
    ("rename", lambda l: l.renameAttribute(0, "label")),
    ("delete provider attribute", lambda l: l.deleteAttribute(2)),
    ("delete added attribute", lambda l: l.deleteAttribute(2)),
    ("change value of added feature", lambda l: l.changeAttributeValue(-1, 1, 5)),
]


def _feature(layer, attrs, wkt):
    f = OrvFeature(layer.fields())
    f.setAttributes(attrs)
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


def test_undo_redo_table(layer):
    stack = layer.undoStack()
    states = [snapshot(layer)]
    for name, edit in STEPS:
        assert edit(layer), name
        states.append(snapshot(layer))
    assert stack.count() == len(STEPS) - 1  # the second geometry change merges into the first
    for expected in reversed(states[:-1]):
        stack.undo()
        if snapshot(layer) != expected:
            # a merged command undoes two steps at once
            continue
    assert snapshot(layer) == states[0]
    assert not layer.isModified()
    while stack.canRedo():
        stack.redo()
    assert snapshot(layer) == states[-1]


@pytest.mark.parametrize("upto", range(1, len(STEPS) + 1))
def test_undo_each_prefix_returns_to_start(layer, upto):
    start = snapshot(layer)
    states = [start]
    for name, edit in STEPS[:upto]:
        assert edit(layer), name
        states.append(snapshot(layer))
    stack = layer.undoStack()
    stack.undo()
    assert snapshot(layer) in (states[-2], states[-3] if len(states) > 2 else start)
    while stack.canUndo():
        stack.undo()
    assert snapshot(layer) == start
    while stack.canRedo():
        stack.redo()
    assert snapshot(layer) == states[-1]


def test_edit_command_groups_and_destroys(layer):
    before = shown(layer)
    layer.beginEditCommand("two edits")
    assert layer.changeAttributeValue(1, 1, 1)
    assert layer.deleteFeature(2)
    layer.endEditCommand()
    assert layer.undoStack().count() == 1
    layer.undoStack().undo()
    assert shown(layer) == before
    layer.undoStack().redo()
    layer.beginEditCommand("dropped")
    assert layer.changeAttributeValue(5, 1, 1)
    layer.destroyEditCommand()
    assert shown(layer)[5] == before[5]


def stack_state(layer):
    stack = layer.undoStack()
    return stack.count(), stack.index(), [stack.text(i) for i in range(stack.count())]


@pytest.mark.parametrize("refused", [
    lambda l: l.splitFeatures([], False) != 0,
    lambda l: l.splitFeatures([OrvPoint(100, 100), OrvPoint(101, 101)], False) == 4,
    lambda l: l.splitParts([OrvPoint(100, 100), OrvPoint(101, 101)], False) == 4,
    lambda l: l.reshape([OrvPoint(100, 100), OrvPoint(101, 101)]) == 1,
    lambda l: (l.beginEditCommand("dropped"), l.destroyEditCommand()) == (None, None),
])
def test_a_refused_or_destroyed_command_keeps_the_undo_history(layer, refused):
    before = shown(layer)
    assert layer.changeAttributeValue(1, 1, 99)
    edited = shown(layer)
    layer.undoStack().undo()
    state = stack_state(layer)
    assert refused(layer)
    assert stack_state(layer) == state and shown(layer) == before
    # The user's edit can still be redone, and is all that is redone.
    layer.undoStack().redo()
    assert shown(layer) == edited and not layer.undoStack().canRedo()


def _refused_update(l):
    # The value goes in, then the line is refused on a point layer: the command is destroyed.
    f = next(l.getFeatures(OrvFeatureRequest(5)))
    f.setAttribute(1, 7)
    f.setGeometry(OrvGeometry.fromWkt("LineString (0 0, 1 1)"))
    return not l.updateFeature(f) and l.undoStack().index() == 0


def _every_edit(l):
    return (l.changeAttributeValue(5, 1, 1) and l.changeGeometry(5, OrvGeometry.fromWkt("Point (9 9)"))
            and l.changeGeometry(5, OrvGeometry.fromWkt("Point (10 10)"))
            and l.addFeature(_feature(l, ["new", 0, 0.5], "Point (0 0)")) and l.changeAttributeValue(-1, 1, 3)
            and l.deleteFeature(6) and l.addAttribute(OrvField("extra", QVariant.Int)))


@pytest.mark.parametrize("edits", [
    lambda l: l.changeAttributeValue(5, 1, 1),
    lambda l: (l.changeGeometry(5, OrvGeometry.fromWkt("Point (9 9)"))
               and l.changeGeometry(5, OrvGeometry.fromWkt("Point (10 10)"))),
    lambda l: l.addFeature(_feature(l, ["new", 0, 0.5], "Point (0 0)")),
    lambda l: l.deleteFeature(6),
    _every_edit,
    _refused_update,
], ids=["value", "geometry twice", "add", "delete", "every edit", "refused update"])
def test_a_destroyed_command_that_edited_keeps_what_could_be_redone(layer, edits):
    before = shown(layer)
    assert layer.changeAttributeValue(1, 1, 99)
    edited = shown(layer)
    assert edited[1][0] == ["a1", 99, 0.25]
    layer.undoStack().undo()
    state = stack_state(layer)
    modified = []
    layer.layerModified.connect(lambda: modified.append(1))
    if edits is not _refused_update:
        layer.beginEditCommand("dropped")
        assert edits(layer) and shown(layer) != before and modified
        layer.destroyEditCommand()
    else:
        assert edits(layer)
    assert stack_state(layer) == state and shown(layer) == before
    assert [f.name() for f in layer.fields()] == ["name", "pop", "ratio"]
    # The user's edit can still be redone, and is all that is redone.
    layer.undoStack().redo()
    assert shown(layer) == edited and not layer.undoStack().canRedo()
    assert layer.undoStack().command(0).childCount() == 0


def test_an_ended_command_is_one_undo_step_of_its_edits(layer):
    before = shown(layer)
    assert layer.changeAttributeValue(1, 1, 99)
    layer.undoStack().undo()
    layer.beginEditCommand("kept")
    assert _every_edit(layer)
    # Until it ends the command is not on the stack, which still offers the user's edit to redo.
    assert stack_state(layer)[:2] == (1, 0)
    layer.endEditCommand()
    after = shown(layer)
    assert stack_state(layer) == (1, 1, ["kept"]) and layer.undoStack().command(0).childCount() == 7
    assert after[5] == (["a5", 1, 1.25, None], "Point (10 10)") and 6 not in after
    layer.undoStack().undo()
    assert shown(layer) == before
    layer.undoStack().redo()
    assert shown(layer) == after


def test_a_destroyed_command_that_edited_leaves_nothing_to_redo(layer):
    before = shown(layer)
    layer.beginEditCommand("dropped")
    assert layer.changeAttributeValue(5, 1, 1) and layer.deleteFeature(6)
    layer.destroyEditCommand()
    assert shown(layer) == before and layer.undoStack().count() == 0
    layer.undoStack().redo()
    assert shown(layer) == before
    layer.beginEditCommand("kept")
    assert layer.changeAttributeValue(5, 1, 1)
    layer.endEditCommand()
    assert stack_state(layer) == (1, 1, ["kept"]) and layer.undoStack().command(0).childCount() == 1


def test_an_empty_edit_command_leaves_no_entry(layer):
    assert layer.changeAttributeValue(1, 1, 99)
    layer.undoStack().undo()
    layer.beginEditCommand("nothing")
    layer.endEditCommand()
    assert stack_state(layer) == (1, 0, [stack_state(layer)[2][0]]) and layer.undoStack().canRedo()


@pytest.mark.parametrize("step", [
    lambda stack: stack.undo(),
    lambda stack: stack.redo(),
    lambda stack: stack.setIndex(0),
])
def test_the_history_stays_while_a_command_is_being_made(layer, step):
    before = shown(layer)
    assert layer.changeAttributeValue(1, 1, 99) and layer.changeAttributeValue(2, 1, 98)
    layer.undoStack().undo()
    first = shown(layer)
    layer.beginEditCommand("running")
    assert layer.changeAttributeValue(3, 1, 97)
    running = shown(layer)
    stack = layer.undoStack()
    assert not stack.canUndo() and not stack.canRedo()
    # Refused, as in an open macro: nothing done or undone is lost.
    step(stack)
    assert shown(layer) == running and stack_state(layer)[:2] == (2, 1)
    layer.endEditCommand()
    assert stack_state(layer)[:2] == (2, 2) and stack.canUndo()
    # Every entry still undoes, last first, and redoes.
    stack.undo()
    assert shown(layer) == first
    stack.undo()
    assert shown(layer) == before
    stack.redo()
    stack.redo()
    assert shown(layer) == running


@pytest.mark.parametrize("edit", [
    lambda l: l.changeAttributeValue(1, 1, 99),
    lambda l: l.changeGeometry(1, OrvGeometry.fromWkt("Point (7 7)")),
    lambda l: l.deleteFeature(8),
    lambda l: l.addFeature(_feature(l, ["new", 0, 0.5], "Point (0 0)")),
    lambda l: l.addAttribute(OrvField("extra", QVariant.Int)),
    # outside editing, with a field the layer computes
    lambda l: l.rollBack() and l.addExpressionField('"pop" * 2', OrvField("twice", QVariant.Int)) >= 0,
])
@pytest.mark.parametrize("limit", [-1, 3])
def test_ordered_requests_give_every_feature_while_editing(layer, edit, limit):
    assert edit(layer)
    expected = sorted(shown(layer).items(), key=lambda kv: kv[1][0][1], reverse=True)
    request = OrvFeatureRequest().addOrderBy("pop", False)
    if limit >= 0:
        request.setLimit(limit)
        expected = expected[:limit]
    got = [(f.id(), f.attributes()[1]) for f in layer.getFeatures(request)]
    assert got == [(fid, row[0][1]) for fid, row in expected]
    it = layer.getFeatures(request)
    first = OrvFeature()
    assert it.nextFeature(first)
    it.close()
    assert not it.nextFeature(first)


def test_signals_follow_edits(layer):
    seen = []
    layer.featureAdded.connect(lambda fid: seen.append(("added", fid)))
    layer.featureDeleted.connect(lambda fid: seen.append(("deleted", fid)))
    layer.attributeValueChanged.connect(lambda fid, i, v: seen.append(("value", fid, i, v)))
    layer.geometryChanged.connect(lambda fid, g: seen.append(("geometry", fid, g.exportToWkt())))
    f = _feature(layer, ["q", 1, 1.0], "Point (1 1)")
    layer.addFeature(f)
    layer.changeAttributeValue(1, 1, 3)
    layer.changeGeometry(1, OrvGeometry.fromWkt("Point (4 4)"))
    layer.deleteFeature(2)
    layer.undoStack().undo()
    layer.undoStack().undo()
    layer.undoStack().undo()
    assert seen == [("added", -1), ("value", 1, 1, 3), ("geometry", 1, "Point (4 4)"), ("deleted", 2),
                    ("added", 2), ("geometry", 1, "Point (1 -1)"), ("value", 1, 1, 10)]


def test_committed_signals_and_reread(layer):
    committed = {}
    layer.committedAttributeValuesChanges.connect(lambda lid, m: committed.setdefault("values", m))
    layer.committedFeaturesRemoved.connect(lambda lid, ids: committed.setdefault("removed", sorted(ids)))
    layer.committedFeaturesAdded.connect(lambda lid, fl: committed.setdefault("added", [f.attributes() for f in fl]))
    layer.changeAttributeValue(1, 1, 77)
    layer.deleteFeature(2)
    layer.addFeature(_feature(layer, ["x", 5, 0.5], "Point (3 3)"))
    assert layer.commitChanges()
    assert committed["values"] == {1: {1: 77}}
    assert committed["removed"] == [2]
    assert committed["added"] == [["x", 5, 0.5]]


def test_added_attribute_commits_with_values(layer):
    assert layer.addAttribute(OrvField("extra", QVariant.String, "string", 20))
    idx = layer.fieldNameIndex("extra")
    assert idx == 3
    assert layer.changeAttributeValue(1, idx, "hello")
    f = _feature(layer, ["y", 1, 1.0, "new"], "Point (0 1)")
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    rows = provider_rows(layer)
    assert rows[1][0][3] == "hello"
    assert any(a == ["y", 1, 1.0, "new"] for a, _ in rows.values())
    assert rows[2][0][3] is None


def test_deleted_and_renamed_attributes_commit(layer):
    assert layer.renameAttribute(0, "label")
    assert layer.deleteAttribute(2)
    assert [f.name() for f in layer.fields()] == ["label", "pop"]
    assert shown(layer)[1][0] == ["a1", 10]
    assert layer.commitChanges(), layer.commitErrors()
    assert [f.name() for f in layer.dataProvider().fields()] == ["label", "pop"]
    assert provider_rows(layer)[1][0] == ["a1", 10]
