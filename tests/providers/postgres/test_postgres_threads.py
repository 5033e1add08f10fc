"""A postgres layer whose subset string changes while other threads read it,
count it and ask for its extent. In a child interpreter, since the fault
crashed it; the answers afterwards agree with the server."""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from every_provider import make_pg_table  # noqa: E402
from subset_race import check_subset_race  # noqa: E402
from test_feature_source_lifetimes import run_all  # noqa: E402


def test_subset_changing_under_readers(run_py, schema):
    schema.as_owner("CREATE TABLE {s}.pts (id serial PRIMARY KEY, n int, geom geometry(Point, 4326))".format(s=schema.name))
    schema.sql("INSERT INTO {s}.pts (n, geom) SELECT g % 50, ST_SetSRID(ST_MakePoint(g % 90, g % 45), 4326) "
               "FROM generate_series(1, 400) g".format(s=schema.name))
    want = schema.sql("SELECT count(*) FROM {s}.pts WHERE n > 10".format(s=schema.name))[0][0]
    result = run_py("""
        import json, sys
        sys.path.insert(0, %r)
        from hammer import hammer
        from PyQt5.QtCore import QCoreApplication
        from orvo._core import OrvFeatureRequest, OrvVectorLayer
        app = QCoreApplication([])
        layer = OrvVectorLayer(%r, "pts", "postgres")
        pr = layer.dataProvider()
        assert layer.isValid()

        def read():
            sum(1 for _ in pr.getFeatures(OrvFeatureRequest().setSubsetOfAttributes([])))
            layer.featureCount()
            layer.extent()
            layer.minimumValue(0)

        def subset():
            pr.setSubsetString("n > 10")
            pr.setSubsetString("")

        failures = hammer(2.0, read, read, read, read, subset)
        pr.setSubsetString("n > 10")
        print(json.dumps({"failures": failures[:3], "count": pr.featureCount(),
                          "read": sum(1 for _ in pr.getFeatures())}))
    """ % (os.path.dirname(os.path.dirname(os.path.abspath(__file__))), schema.uri("pts", key="id")))
    assert result == {"failures": [], "count": want, "read": want}


@pytest.mark.parametrize("through_layer", [False, True], ids=["provider", "layer"])
def test_subset_changing_under_readers_of_features_counts_and_values(run_py, schema, through_layer):
    check_subset_race(run_py, "postgres", make_pg_table(schema), through_layer=through_layer)


def test_iterators_outlive_their_source_and_layer(run_py, schema):
    run_all(run_py, "postgres", make_pg_table(schema))


@pytest.mark.parametrize("call", ["count", "iterate", "commit"])
def test_a_thread_waiting_for_a_table_lock_lets_python_run(run_py, schema, pg_env, call):
    """A statement that waits for a lock another session holds gives up the
    interpreter lock meanwhile, as psycopg2 does: the main thread, whose
    session holds the lock, goes on and lets it go, where both waited for
    each other for good."""
    schema.as_owner("CREATE TABLE {s}.pts (id serial PRIMARY KEY, v int, geom geometry(Point, 4326))".format(s=schema.name))
    schema.sql("INSERT INTO {s}.pts (v, geom) SELECT g, ST_SetSRID(ST_MakePoint(g % 90, g % 45), 4326) "
               "FROM generate_series(1, 300) g".format(s=schema.name))
    result = run_py("""
        import json, threading, time
        import psycopg2
        from orvo._core import OrvVectorLayer
        layer = OrvVectorLayer(%r, "pts", "postgres")
        assert layer.isValid()
        holder = psycopg2.connect(%r)
        holder.cursor().execute("LOCK TABLE {s}.pts IN ACCESS EXCLUSIVE MODE")
        out = {}

        def work():
            if %r == "count":
                layer.dataProvider().reloadData()
                out["answer"] = layer.dataProvider().featureCount()
            elif %r == "iterate":
                out["answer"] = sum(1 for _ in layer.getFeatures())
            else:
                layer.startEditing()
                fid = next(iter(layer.getFeatures())).id()
                layer.changeAttributeValue(fid, 1, -1)
                out["answer"] = layer.commitChanges()

        t = threading.Thread(target=work)
        t.start()
        time.sleep(0.5)
        holder.rollback()
        t.join()
        print(json.dumps(out))
    """.replace("{s}", schema.name) % (schema.uri("pts", key="id"), pg_env["conn"], call, call), timeout=60)
    assert result == {"answer": True if call == "commit" else 300}
