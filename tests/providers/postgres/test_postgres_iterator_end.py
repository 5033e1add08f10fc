"""The postgres provider's iterators stay ended past their last feature, as
every provider's do (test_iterators_stay_ended)."""
import os
import sys

from orvo._core import OrvFeatureRequest, OrvRectangle, OrvVectorLayer

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from every_provider import make_pg_table  # noqa: E402
from test_iterators_stay_ended import steps_past_the_end  # noqa: E402


def test_postgres_iterators_stay_ended(schema):
    layer = OrvVectorLayer(make_pg_table(schema), "pts", "postgres")
    assert layer.isValid()
    for request in (OrvFeatureRequest(), OrvFeatureRequest(OrvRectangle(0, 0, 3, 3)),
                    OrvFeatureRequest().setFilterFids([1, 2, 3])):
        steps_past_the_end(layer, request)
