"""Layers of one connection in a transaction and in a transaction group,
checked from another connection."""
import gc

import pytest
from PyQt5.QtCore import QObject

from orvo._core import OrvFeature, OrvTransaction, OrvTransactionGroup, OrvVectorLayer


@pytest.fixture
def two_tables(schema):
    for t in ("a", "b"):
        schema.as_owner("CREATE TABLE %s.%s (id serial PRIMARY KEY, v text NOT NULL)" % (schema.name, t))
        schema.sql("INSERT INTO %s.%s (v) VALUES ('first')" % (schema.name, t))
    return schema


def layer(schema, table):
    lyr = OrvVectorLayer(schema.uri(table, geom=None), table, "postgres")
    assert lyr.isValid()
    return lyr


def values(schema, table):
    return [r[0] for r in schema.sql("SELECT v FROM %s.%s ORDER BY id" % (schema.name, table))]


def test_layers_of_a_transaction_see_its_uncommitted_rows(two_tables):
    s = two_tables
    a, b = layer(s, "a"), layer(s, "b")
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.addLayer(a) and t.addLayer(b.id()) is False  # b is not in the layer registry
    assert t.addLayer(b)
    assert OrvTransaction.supportsTransaction(a)
    assert not t.addLayer(None)
    assert t.begin()[0]
    assert a.dataProvider().transaction() is not None
    assert t.executeSql("INSERT INTO %s.a (v) VALUES ('inside')" % s.name)[0]
    # The layer reads through the transaction; the server's other sessions do not see it.
    assert sorted(f.attribute("v") for f in a.getFeatures()) == ["first", "inside"]
    assert values(s, "a") == ["first"]
    assert t.rollback()[0]
    assert a.dataProvider().transaction() is None
    assert sorted(f.attribute("v") for f in a.getFeatures()) == ["first"]


def test_a_transaction_in_use_is_kept_alive_by_its_layers(two_tables):
    s = two_tables
    a = layer(s, "a")
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.addLayer(a)
    assert t.begin()[0]
    del t
    gc.collect()
    # Still running: the layer holds it.
    tx = a.dataProvider().transaction()
    assert tx is not None
    assert tx.executeSql("INSERT INTO %s.a (v) VALUES ('kept')" % s.name)[0]
    assert tx.commit()[0]
    assert values(s, "a") == ["first", "kept"]


def test_group_belongs_to_python_with_or_without_parent(two_tables):
    parent = QObject()
    destroyed = []
    group = OrvTransactionGroup(parent)
    group.destroyed.connect(lambda: destroyed.append("child"))
    assert group.parent() is parent
    del group
    gc.collect()
    assert destroyed == ["child"]
    assert parent.findChildren(OrvTransactionGroup) == []
    orphan = OrvTransactionGroup()
    orphan.destroyed.connect(lambda: destroyed.append("orphan"))
    del orphan
    gc.collect()
    assert destroyed == ["child", "orphan"]


def test_group_edits_its_layers_together(two_tables):
    s = two_tables
    a, b = layer(s, "a"), layer(s, "b")
    group = OrvTransactionGroup()
    assert group.isEmpty()
    assert group.addLayer(a) and group.addLayer(b)
    assert group.providerKey() == "postgres" and not group.isEmpty()
    assert sorted(l.name() for l in group.layers()) == ["a", "b"]
    other = OrvVectorLayer(s.uri("a", geom=None, host="127.0.0.1"), "other", "postgres")
    assert not group.addLayer(other)
    errors = []
    group.commitError.connect(errors.append)

    assert a.startEditing()
    assert b.isEditable()
    f = OrvFeature(a.fields())
    f.setAttribute("v", "from a")
    assert a.addFeature(f)
    g = OrvFeature(b.fields())
    g.setAttribute("v", "from b")
    assert b.addFeature(g)
    assert group.modified()
    assert a.commitChanges()
    assert not b.isEditable()
    assert errors == []
    assert values(s, "a") == ["first", "from a"]
    assert values(s, "b") == ["first", "from b"]


def grouped(s):
    """Layers of tables a and b of the schema, in one transaction group."""
    a, b = layer(s, "a"), layer(s, "b")
    group = OrvTransactionGroup()
    assert group.addLayer(a) and group.addLayer(b)
    return a, b, group


def add(lyr, value):
    f = OrvFeature(lyr.fields())
    f.setAttribute("v", value)
    assert lyr.addFeature(f)


def layer_values(lyr):
    return sorted(f.attribute("v") for f in lyr.getFeatures())


@pytest.fixture
def deferred_unique(schema):
    """a.v must be unique, checked only when the transaction commits."""
    schema.as_owner("CREATE TABLE %s.a (id serial PRIMARY KEY, v text NOT NULL "
                    "UNIQUE DEFERRABLE INITIALLY DEFERRED)" % schema.name)
    schema.as_owner("CREATE TABLE %s.b (id serial PRIMARY KEY, v text NOT NULL CHECK (v <> 'bad'))"
                    % schema.name)
    for t in ("a", "b"):
        schema.sql("INSERT INTO %s.%s (v) VALUES ('first')" % (schema.name, t))
    return schema


def test_refused_group_commit_keeps_every_edit(deferred_unique):
    s = deferred_unique
    a, b, group = grouped(s)
    errors = []
    group.commitError.connect(errors.append)
    assert a.startEditing() and b.isEditable()
    add(a, "first")  # a duplicate the server finds only at COMMIT
    add(b, "from b")
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")

    assert not a.commitChanges()
    assert len(errors) == 1 and errors[0]
    assert errors[0] in a.commitErrors()
    # Nothing reached the server; the transaction runs on with all of it.
    assert values(s, "a") == ["first"] and values(s, "b") == ["first"]
    assert a.isEditable() and b.isEditable() and group.modified()
    assert layer_values(a) == ["first", "first"]
    assert layer_values(b) == ["changed", "from b"]

    # The user mends the offending value and commits again.
    bad = next(f for f in a.getFeatures() if f.id() != 1)
    assert a.changeAttributeValue(bad.id(), a.fieldNameIndex("v"), "mended")
    assert b.commitChanges(), b.commitErrors()
    assert len(errors) == 1
    assert not a.isEditable() and not b.isEditable()
    assert values(s, "a") == ["first", "mended"] and values(s, "b") == ["changed", "from b"]


def test_an_edit_the_server_refuses_fails_at_once_and_the_rest_goes_on(deferred_unique):
    s = deferred_unique
    a, b, group = grouped(s)
    assert a.startEditing() and b.isEditable()
    add(a, "from a")
    # Each edit goes straight into the transaction: the CHECK refuses this one as it is written.
    f = OrvFeature(b.fields())
    f.setAttribute("v", "bad")
    assert not b.addFeature(f)
    assert not b.changeAttributeValue(1, b.fieldNameIndex("v"), "bad")
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")
    assert layer_values(a) == ["first", "from a"] and layer_values(b) == ["changed"]
    assert b.commitChanges(), b.commitErrors()
    assert values(s, "a") == ["first", "from a"] and values(s, "b") == ["changed"]


def test_group_roll_back_drops_every_layers_edits(two_tables):
    s = two_tables
    a, b, group = grouped(s)
    assert b.startEditing() and a.isEditable()
    add(a, "gone")
    add(b, "gone too")
    assert b.rollBack()
    assert not a.isEditable() and not b.isEditable()
    assert layer_values(a) == ["first"] and layer_values(b) == ["first"]
    assert values(s, "a") == ["first"] and values(s, "b") == ["first"]


def test_undo_and_redo_act_on_the_transaction(two_tables):
    s = two_tables
    a, b, group = grouped(s)
    assert a.startEditing()
    add(a, "x")
    x = next(f for f in a.getFeatures() if f.attribute("v") == "x")
    assert a.changeAttributeValue(x.id(), a.fieldNameIndex("v"), "x changed")
    add(b, "later in b")
    assert a.deleteFeature(1)
    assert layer_values(a) == ["x changed"] and values(s, "a") == ["first"]
    stack = a.undoStack()
    assert stack.count() == 3
    stack.undo()
    assert layer_values(a) == ["first", "x changed"]
    stack.undo()
    stack.undo()
    assert layer_values(a) == ["first"]
    # Rolling a back to before its first edit kept b's later one.
    assert layer_values(b) == ["first", "later in b"]
    # Written again, x gets a new id from the sequence; the change that follows finds it.
    stack.redo()
    stack.redo()
    assert layer_values(a) == ["first", "x changed"]
    assert a.commitChanges(), a.commitErrors()
    assert values(s, "a") == ["first", "x changed"] and values(s, "b") == ["first", "later in b"]


def terminate_transactions(s):
    """Ends, on the server, the sessions whose open transactions hold the
    test tables (only those: other tests run beside this one)."""
    s.sql("SELECT pg_terminate_backend(pid) FROM (SELECT DISTINCT pid FROM pg_locks "
          "WHERE relation IN ('%s.a'::regclass, '%s.b'::regclass) AND pid <> pg_backend_pid()) p"
          % (s.name, s.name))


def test_a_commit_that_ends_the_transaction_loses_nothing(two_tables):
    s = two_tables
    a, b, group = grouped(s)
    errors = []
    group.commitError.connect(errors.append)
    assert a.startEditing()
    add(a, "x")
    assert b.changeAttributeValue(1, b.fieldNameIndex("v"), "changed")
    add(b, "y")
    # The server drops the transaction's connection: its work is gone there.
    terminate_transactions(s)
    assert not a.commitChanges()
    assert len(errors) == 1 and errors[0] in a.commitErrors()
    # The edits went into a new transaction: every layer still shows them, with its undo history.
    assert a.isEditable() and b.isEditable() and group.modified()
    assert layer_values(a) == ["first", "x"] and layer_values(b) == ["changed", "y"]
    assert values(s, "a") == ["first"] and values(s, "b") == ["first"]
    assert b.undoStack().count() == 2
    b.undoStack().undo()
    assert layer_values(b) == ["changed"]
    assert a.commitChanges(), a.commitErrors()
    assert values(s, "a") == ["first", "x"] and values(s, "b") == ["changed"]


def test_a_layer_keeps_its_edits_when_its_own_transaction_is_lost(two_tables):
    s = two_tables
    a = layer(s, "a")
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.addLayer(a) and t.begin()[0]
    assert a.startEditing()
    add(a, "x")
    assert a.changeAttributeValue(1, a.fieldNameIndex("v"), "changed")
    terminate_transactions(s)
    assert not a.commitChanges()
    assert a.commitErrors() and a.isEditable()
    # The transaction began again with the layer's edits written into it.
    assert layer_values(a) == ["changed", "x"] and values(s, "a") == ["first"]
    assert a.undoStack().count() == 2
    assert a.commitChanges(), a.commitErrors()
    assert values(s, "a") == ["changed", "x"]


def test_auto_transaction_groups_the_layers_of_one_connection_as_they_are_added(two_tables):
    from orvo._core import OrvMapLayerRegistry, OrvProject
    s = two_tables
    project, registry = OrvProject.instance(), OrvMapLayerRegistry.instance()
    a, b, alone = layer(s, "a"), layer(s, "b"), layer(s, "a")
    try:
        registry.addMapLayer(a)
        project.setAutoTransaction(True)
        registry.addMapLayer(b)               # joins the group of a's connection
        assert a.startEditing()
        assert b.isEditable()
        add(a, "from a")
        add(b, "from b")
        assert values(s, "a") == ["first"]    # one transaction, not yet committed
        assert b.commitChanges(), b.commitErrors()
        assert not a.isEditable()
        assert values(s, "a") == ["first", "from a"] and values(s, "b") == ["first", "from b"]

        project.setAutoTransaction(False)     # the groups go; later layers stay alone
        registry.addMapLayer(alone)
        assert a.startEditing() and not b.isEditable() and not alone.isEditable()
        assert a.rollBack()
    finally:
        project.setAutoTransaction(False)
        for lyr in (a, b, alone):
            if registry.mapLayer(lyr.id()):
                registry.removeMapLayer(lyr.id())
