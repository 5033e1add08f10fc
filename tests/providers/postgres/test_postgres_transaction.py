"""Transactions of the postgres provider, checked from another connection."""
import pytest

from orvo._core import OrvTransaction


@pytest.fixture
def table(schema):
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, v text NOT NULL)" % schema.name)
    return schema


def values(schema):
    return [r[0] for r in schema.sql("SELECT v FROM %s.t ORDER BY id" % schema.name)]


def test_commit_and_rollback_are_seen_from_outside_only_at_the_end(table):
    s = table
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t is not None
    with pytest.raises(TypeError):
        OrvTransaction()
    assert t.begin() == (True, "")
    assert t.executeSql("INSERT INTO %s.t (v) VALUES ('a')" % s.name) == (True, "")
    assert values(s) == []
    assert t.commit() == (True, "")
    assert values(s) == ["a"]

    rolled = []
    t.afterRollback.connect(lambda: rolled.append(True))
    assert t.begin(statementTimeout=5)[0]
    assert t.executeSql("INSERT INTO %s.t (v) VALUES ('b')" % s.name)[0]
    assert t.rollback() == (True, "")
    assert rolled == [True]
    assert values(s) == ["a"]


def test_a_failing_statement_leaves_the_transaction_usable(table):
    s = table
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.begin()[0]
    assert t.executeSql("INSERT INTO %s.t (v) VALUES ('kept')" % s.name)[0]
    ok, error = t.executeSql("INSERT INTO %s.t (v) VALUES (NULL)" % s.name)
    assert not ok and "null value" in error
    ok, error = t.executeSql("SELECT 1; DROP TABLE %s.t" % s.name)
    assert not ok and "multiple commands" in error
    assert t.commit() == (True, "")
    assert values(s) == ["kept"]


def test_statement_timeout_and_state_errors(table):
    s = table
    t = OrvTransaction.create(s.conninfo(), "postgres")
    ok, error = t.commit()
    assert not ok and error
    assert t.begin(statementTimeout=1)[0]
    assert not t.begin()[0]
    ok, error = t.executeSql("SELECT pg_sleep(3)")
    assert not ok and "statement timeout" in error
    assert t.rollback()[0]


def test_wrong_password_and_unknown_provider(table):
    s = table
    t = OrvTransaction.create(s.conninfo(password="wrong-secret"), "postgres")
    ok, error = t.begin()
    assert not ok
    assert "password authentication failed" in error and "wrong-secret" not in error
    assert OrvTransaction.create(s.conninfo(), "no such provider") is None


def test_dropping_a_running_transaction_rolls_it_back(table):
    s = table
    t = OrvTransaction.create(s.conninfo(), "postgres")
    assert t.begin()[0]
    assert t.executeSql("INSERT INTO %s.t (v) VALUES ('gone')" % s.name)[0]
    del t
    import gc
    gc.collect()
    assert values(s) == []
    # A transaction still open in another session holds its lock on the table.
    assert s.sql("SELECT count(*) FROM pg_locks WHERE relation = '%s.t'::regclass "
                 "AND pid <> pg_backend_pid()" % s.name)[0][0] == 0
