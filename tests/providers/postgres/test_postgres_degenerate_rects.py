"""A rectangle of no width or height through the postgres provider finds
what it touches, as the server's ST_Intersects with the line or point it is
finds it (the same steps as every other provider's,
test_degenerate_rect_requests)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from test_degenerate_rect_requests import RECTS, SHAPES, check_degenerate_rects, rect_shape, touched  # noqa: E402


def test_a_line_or_point_rectangle_finds_what_it_touches(schema):
    from orvo._core import OrvVectorLayer
    schema.as_owner("CREATE TABLE {s}.shapes (id serial PRIMARY KEY, n int, geom geometry(Polygon, 4326))"
                    .format(s=schema.name))
    for n, wkt in SHAPES.items():
        schema.sql("INSERT INTO {s}.shapes (n, geom) VALUES (%s, ST_GeomFromText(%s, 4326))".format(s=schema.name), (n, wkt))
    for rect in RECTS:
        rows = schema.sql("SELECT n FROM {s}.shapes WHERE ST_Intersects(geom, ST_GeomFromText(%s, 4326)) ORDER BY n"
                          .format(s=schema.name), (rect_shape(rect).wkt,))
        assert [n for n, in rows] == touched(SHAPES, rect), rect
    layer = OrvVectorLayer(schema.uri("shapes", key="id"), "shapes", "postgres")
    assert layer.isValid()
    check_degenerate_rects(layer)
