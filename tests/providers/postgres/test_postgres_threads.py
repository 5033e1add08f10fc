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
