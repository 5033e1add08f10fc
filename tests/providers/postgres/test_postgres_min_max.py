"""The PostgreSQL provider's minimum and maximum values follow its data, as
the other providers' do (test_min_max_after_writes): after its own writes,
a new filter, another connection's commit and SQL run in a transaction,
the server's own min() and max() agree."""
import os
import sys

from orvo._core import OrvTransaction, OrvVectorLayer

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from every_provider import make_pg_table  # noqa: E402
from test_min_max_after_writes import fid_of, min_max, point_feature  # noqa: E402


def test_min_max_follow_every_write(schema):
    layer = OrvVectorLayer(make_pg_table(schema), "pts", "postgres")
    assert layer.isValid()
    pr = layer.dataProvider()

    def server(where=""):
        return tuple(schema.sql("SELECT min(n), max(n) FROM {s}.pts {w}".format(s=schema.name, w=where))[0])

    assert min_max(layer) == server() == (1, 40)
    assert pr.addFeatures([point_feature(layer, 100)])[0]
    assert min_max(layer) == server() == (1, 100)
    assert pr.changeAttributeValues({fid_of(layer, 1): {pr.fields().indexFromName("n"): -5}})
    assert min_max(layer) == server() == (-5, 100)
    assert pr.deleteFeatures([fid_of(layer, 100)])
    assert min_max(layer) == server() == (-5, 40)
    assert pr.setSubsetString("n < 10 AND n > 2")
    assert min_max(layer) == server("WHERE n < 10 AND n > 2") == (3, 9)
    assert pr.setSubsetString("")
    schema.sql("UPDATE {s}.pts SET n = 500 WHERE n = 40".format(s=schema.name))
    assert min_max(layer) == server() == (-5, 500)
    t = OrvTransaction.create(schema.conninfo(), "postgres")
    assert t is not None and t.addLayer(layer)
    assert t.begin()[0]
    assert t.executeSql("UPDATE {s}.pts SET n = 600 WHERE n = 500".format(s=schema.name)) == (True, "")
    assert min_max(layer) == (-5, 600)
    assert t.rollback()[0]
    assert min_max(layer) == server() == (-5, 500)
