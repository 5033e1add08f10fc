"""Rectangle requests of a postgres layer, degenerate rectangles included,
against the server's own bounding-box test (the same steps as every other
provider's, test_filter_rect_every_provider)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from test_filter_rect_every_provider import POINTS, check_rect_requests  # noqa: E402


def test_rectangle_requests_give_the_features_meeting_the_rectangle(schema):
    from orvo._core import OrvVectorLayer
    schema.as_owner("CREATE TABLE {s}.pts (id serial PRIMARY KEY, n int, geom geometry(Point, 4326))".format(s=schema.name))
    for n, x, y in POINTS:
        schema.sql("INSERT INTO {s}.pts (n, geom) VALUES (%s, CASE WHEN %s::float8 IS NULL THEN NULL "
                   "ELSE ST_SetSRID(ST_MakePoint(%s, %s), 4326) END)".format(s=schema.name), (n, x, x, y))
    layer = OrvVectorLayer(schema.uri("pts", key="id"), "pts", "postgres")
    assert layer.isValid()

    def oracle(rect):
        rows = schema.sql("SELECT n FROM {s}.pts WHERE geom && ST_MakeEnvelope(%s, %s, %s, %s, 4326) ORDER BY n"
                          .format(s=schema.name), rect)
        return [n for n, in rows]

    check_rect_requests(layer, oracle)
