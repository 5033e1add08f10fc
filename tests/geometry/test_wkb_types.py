import pytest

from orvo._core import OrvWKBTypes as T, OrvVertexId, OrvPolygonV2, OrvLineStringV2, OrvPointV2


@pytest.mark.parametrize("func, arg, expected", [
    ("flatType", T.PointZM, T.Point),
    ("flatType", T.MultiPolygon25D, T.MultiPolygon),
    ("flatType", 13, T.Unknown),
    ("flatType", 1000, T.Unknown),
    ("flatType", 3013, T.Unknown),
    ("flatType", T.NoGeometry, T.NoGeometry),
    ("hasZ", T.Point25D, True),
    ("hasM", T.Point25D, False),
    ("hasM", T.LineStringZM, True),
    ("coordDimensions", T.Point25D, 3),
    ("coordDimensions", T.CurvePolygonZM, 4),
    ("coordDimensions", T.NoGeometry, 0),
    ("coordDimensions", 13, 2),
    ("geometryType", T.GeometryCollection, T.UnknownGeometry),
    ("geometryType", T.NoGeometry, T.NullGeometry),
    ("geometryType", T.CompoundCurveM, T.LineGeometry),
    ("geometryType", T.MultiPoint25D, T.PointGeometry),
    ("wkbDimensions", T.MultiSurfaceZ, 2),
    ("wkbDimensions", T.GeometryCollection, 0),
    ("isMultiType", T.GeometryCollectionZ, True),
    ("isMultiType", 13, True),
    ("isSingleType", 13, False),
    ("isMultiType", T.Unknown, False),
    ("isSingleType", T.Unknown, False),
    ("isSingleType", T.NoGeometry, True),
    ("isSingleType", T.Polygon25D, True),
    ("to25D", T.LineStringZM, T.LineString25D),
    ("to25D", T.CircularString, T.Unknown),
    ("to25D", T.GeometryCollection, T.Unknown),
    ("to25D", T.NoGeometry, T.NoGeometry),
    ("addM", T.Point25D, T.Point25D),
    ("dropZ", T.Point25D, T.Point),
    ("addZ", T.PointM, T.PointZM),
    ("dropM", T.PointZM, T.PointZ),
    ("addM", 13, 2000),
    ("addZ", 13, 1000),
    ("dropZ", 13, 13),
    ("dropM", 13, 13),
    ("singleType", T.MultiCurveZ, T.CompoundCurveZ),
    ("singleType", T.GeometryCollectionM, T.Unknown),
    ("singleType", 13, T.Unknown),
    ("multiType", T.CircularStringZM, T.MultiCurveZM),
    ("multiType", T.MultiPolygon25D, T.MultiPolygon25D),
    ("multiType", T.PointZ, T.MultiPointZ),
    ("multiType", 13, T.Unknown),
    ("isCurvedType", T.CurvePolygonM, True),
    ("isCurvedType", T.LineString25D, False),
])
def test_type_rules(func, arg, expected):
    assert getattr(T, func)(arg) == expected


def test_zm_type_and_25d_values():
    assert T.zmType(T.Point25D, False, True) == T.PointM
    assert T.zmType(T.NoGeometry, True, False) == 1100
    assert int(T.Point25D) == -2147483647
    assert int(T.MultiPolygon25D) == -2147483642


def test_display_and_parse_round_trip():
    for t in (T.Point, T.LineStringZ, T.PolygonM, T.MultiSurfaceZM, T.Point25D):
        assert T.parseType(T.displayString(t)) == t
    assert T.parseType("MultiPolygon Z") == T.MultiPolygonZ
    assert T.parseType("nonsense") == T.Unknown


def test_bad_argument_raises_type_error():
    with pytest.raises(TypeError):
        T.flatType(None)


def test_vertex_id_fields_and_comparisons():
    v = OrvVertexId()
    assert (v.part, v.ring, v.vertex, v.type) == (-1, -1, -1, OrvVertexId.SegmentVertex)
    assert not v.isValid()
    with pytest.raises(TypeError):
        OrvVertexId(0, 1, 2)
    w = OrvVertexId(0, 0, 1, OrvVertexId.SegmentVertex)
    assert w.isValid()
    assert w == OrvVertexId(0, 0, 1, OrvVertexId.CurveVertex)
    assert not (w != OrvVertexId(0, 0, 1, OrvVertexId.CurveVertex))
    assert (OrvVertexId() == 5) is False and (OrvVertexId() != 5) is True
    t = OrvVertexId.SegmentVertex
    assert not OrvVertexId(-1, 0, 0, t).partEqual(OrvVertexId(-1, 0, 0, t))
    copy = OrvVertexId(w)
    copy.vertex = 9
    assert w.vertex == 1
    with pytest.raises(TypeError):
        w.part = "x"
    assert w.part == 0


def test_vertex_id_valid_against_geometry():
    poly = OrvPolygonV2()
    assert poly.fromWkt("Polygon ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1))")
    t = OrvVertexId.SegmentVertex
    assert OrvVertexId(0, 1, -1, t).isValid(poly)
    assert not OrvVertexId(0, 2, -1, t).isValid(poly)
    assert not OrvVertexId(1, 0, 0, t).isValid(poly)
    assert OrvVertexId(0, 0, 3, t).isValid(poly)
    assert not OrvVertexId(0, 0, 4, t).isValid(poly)
    assert not OrvVertexId(0, 0, 0, t).isValid(None)
