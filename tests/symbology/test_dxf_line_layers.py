"""Line symbol layers in DXF drawings: a simple line's own dash pattern
becomes a line type of the drawing that its entities name, and a marker
line writes its markers where they are drawn along the line. At 1:1000 a
millimetre is one drawing unit, so the expected places and lengths are
computed by hand; drawings are read back with OGR's DXF driver and by
reading the group codes."""
import math

import pytest
from osgeo import ogr
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from orvo._core import (
    OrvDataDefined,
    OrvDxfExport,
    OrvFillSymbolV2,
    OrvFontMarkerSymbolLayerV2,
    OrvLineSymbolV2,
    OrvMarkerLineSymbolLayerV2,
    OrvMarkerSymbolV2,
    OrvSimpleFillSymbolLayerV2,
    OrvSimpleLineSymbolLayerV2,
    OrvSimpleMarkerSymbolLayerBase,
    OrvSimpleMarkerSymbolLayerV2,
    OrvSymbolV2,
)

from dxf_helpers import export, layer_of

ogr.UseExceptions()
Placement = OrvMarkerLineSymbolLayerV2


def records(path, section):
    """The records (type, [(code, value)...]) of a section of the drawing."""
    lines = path.read_text().splitlines()
    pairs = [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    out, inside, current = [], False, None
    for i, (code, value) in enumerate(pairs):
        if code == 2 and i and pairs[i - 1] == (0, "SECTION"):
            inside = value == section
            continue
        if not inside:
            continue
        if code == 0:
            if value == "ENDSEC":
                break
            current = (value, [])
            out.append(current)
        elif current is not None:
            current[1].append((code, value))
    return out


def line_types(path):
    """Name -> pattern (group 49 values) of the drawing's LTYPE records."""
    types = {}
    for kind, groups in records(path, "TABLES"):
        if kind == "LTYPE":
            name = next(v for c, v in groups if c == 2)
            types[name] = [float(v) for c, v in groups if c == 49]
            count = int(next(v for c, v in groups if c == 73))
            total = float(next(v for c, v in groups if c == 40))
            assert count == len(types[name])
            assert total == pytest.approx(sum(abs(d) for d in types[name]))
    return types


def entity_list(path):
    """(type, line type, vertices) of every entity."""
    out = []
    for kind, groups in records(path, "ENTITIES"):
        xs = [float(v) for c, v in groups if c == 10]
        ys = [float(v) for c, v in groups if c == 20]
        ltype = next((v for c, v in groups if c == 6), None)
        out.append((kind, ltype, list(zip(xs, ys))))
    return out


# ---- custom dash patterns


def dashed(dashes, unit=OrvSymbolV2.MM, use=True, style=Qt.SolidLine):
    line = OrvSimpleLineSymbolLayerV2(QColor("#0000ff"), 0.5, style)
    line.setUseCustomDashPattern(use)
    line.setCustomDashVector(dashes)
    line.setCustomDashPatternUnit(unit)
    return line


@pytest.mark.parametrize(
    "line, expected, read_by_ogr",
    [
        # millimetres at 1:1000: one drawing unit each
        (dashed([3.0, 1.5]), [3.0, -1.5], [3.0, 1.5]),
        # an odd pattern ends on a gap as long as its last dash, as drawn
        (dashed([2.0, 1.0, 0.5]), [2.0, -1.0, 0.5, -0.5], [2.0, 1.0, 0.5, 0.5]),
        # map units stay map units
        (dashed([10.0, 5.0], OrvSymbolV2.MapUnit), [10.0, -5.0], [10.0, 5.0]),
        # lengths below zero are drawn as none (OGR joins the dashes around an empty gap)
        (dashed([4.0, -1.0, 2.0, 1.0]), [4.0, 0.0, 2.0, -1.0], [6.0, 1.0]),
    ],
)
def test_custom_dash_pattern_becomes_a_line_type_the_line_names(tmp_path, line, expected, read_by_ogr):
    layer = layer_of("LineString", ["LINESTRING(0 0, 100 0)"])
    path = export(tmp_path, layer, OrvLineSymbolV2([line]))
    ((kind, ltype, points),) = entity_list(path)
    assert kind == "LWPOLYLINE" and points == [(0, 0), (100, 0)]
    types = line_types(path)
    assert ltype in types and ltype not in ("CONTINUOUS", "DASH", "DOT", "DASHDOT", "DASHDOTDOT")
    assert types[ltype] == pytest.approx(expected)
    # OGR reads the line type and its pattern, in drawing units.
    ds = ogr.Open(str(path))
    f = ds.GetLayer(0).GetNextFeature()
    assert f.GetField("Linetype") == ltype
    style = f.GetStyleString()
    assert 'p:"' in style
    pattern = style.split('p:"')[1].split('"')[0].split()
    assert [float(p.rstrip("g")) for p in pattern] == pytest.approx(read_by_ogr)


@pytest.mark.parametrize(
    "line, expected",
    [
        (dashed([3.0, 1.5], use=False), "CONTINUOUS"),
        (dashed([3.0, 1.5], use=False, style=Qt.DashLine), "DASH"),
        # a pattern of nothing falls back to the pen style
        (dashed([], style=Qt.DotLine), "DOT"),
        (dashed([0.0, 0.0]), "CONTINUOUS"),
    ],
)
def test_without_a_usable_custom_pattern_the_pen_style_line_type_stays(tmp_path, line, expected):
    layer = layer_of("LineString", ["LINESTRING(0 0, 100 0)"])
    path = export(tmp_path, layer, OrvLineSymbolV2([line]))
    ((_, ltype, _),) = entity_list(path)
    assert ltype == expected
    assert set(line_types(path)) == {"CONTINUOUS", "DASH", "DOT", "DASHDOT", "DASHDOTDOT"}


def test_equal_patterns_share_one_line_type_and_different_ones_get_their_own(tmp_path):
    layer = layer_of("LineString", ["LINESTRING(0 0, 10 0)", "LINESTRING(0 5, 10 5)"])
    symbol = OrvLineSymbolV2([dashed([3.0, 1.5]), dashed([3.0, 1.5]), dashed([1.0, 1.0])])
    path = export(tmp_path, layer, symbol)
    rows = entity_list(path)
    assert len(rows) == 6
    names = [ltype for _, ltype, _ in rows]
    types = line_types(path)
    custom = {n: p for n, p in types.items() if n not in ("CONTINUOUS", "DASH", "DOT", "DASHDOT", "DASHDOTDOT")}
    assert sorted(custom.values()) == [[1.0, -1.0], [3.0, -1.5]]
    by_pattern = {tuple(p): n for n, p in custom.items()}
    assert names == [by_pattern[(3.0, -1.5)], by_pattern[(3.0, -1.5)], by_pattern[(1.0, -1.0)]] * 2
    # A second export of the same drawing starts its table afresh.
    again = export(tmp_path, layer, symbol.clone())
    assert line_types(again) == types


def test_polygon_rings_take_the_custom_line_type(tmp_path):
    layer = layer_of("Polygon", ["POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 2 2))"])
    path = export(tmp_path, layer, OrvLineSymbolV2([dashed([5.0, 2.0])]))
    rows = entity_list(path)
    assert [(kind, len(points)) for kind, _, points in rows] == [("LWPOLYLINE", 4), ("LWPOLYLINE", 3)]
    assert {ltype for _, ltype, _ in rows} == {"CUSTOM_DASH_1"}
    assert line_types(path)["CUSTOM_DASH_1"] == [5.0, -2.0]


@pytest.mark.parametrize(
    "geometry, wkt, symbol, expected",
    [
        # a line drawn with no pen is not drawn, dashed or not; the next layer is
        ("LineString", "LINESTRING(0 0, 10 0)",
         lambda: OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor("#ff0000"), 0.5, Qt.NoPen), dashed([3.0, 1.0], style=Qt.NoPen),
                                  OrvSimpleLineSymbolLayerV2(QColor("#00ff00"), 0.5)]),
         [("LWPOLYLINE", "CONTINUOUS")]),
        # a fill with no border gives its hatch only
        ("Polygon", "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))",
         lambda: OrvFillSymbolV2([OrvSimpleFillSymbolLayerV2(QColor("#ff0000"), Qt.SolidPattern, QColor("#000000"), Qt.NoPen)]),
         [("HATCH", None)]),
        ("Polygon", "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))",
         lambda: OrvFillSymbolV2([OrvSimpleFillSymbolLayerV2(QColor("#ff0000"), Qt.SolidPattern, QColor("#000000"), Qt.DashLine)]),
         [("HATCH", None), ("LWPOLYLINE", "DASH")]),
        # a fill symbol's line layer outlines each ring of the polygon
        ("Polygon", "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1))",
         lambda: OrvFillSymbolV2([OrvSimpleFillSymbolLayerV2(QColor("#ff0000"), Qt.SolidPattern, QColor("#000000"), Qt.NoPen),
                                  OrvSimpleLineSymbolLayerV2(QColor("#0000ff"), 0.5, Qt.DashLine)]),
         [("HATCH", None), ("LWPOLYLINE", "DASH"), ("LWPOLYLINE", "DASH")]),
        # a line layer with no pen draws no polygon rings
        ("Polygon", "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))",
         lambda: OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor("#ff0000"), 0.5, Qt.NoPen)]), []),
    ],
)
def test_what_is_drawn_without_a_pen_has_no_outline_in_the_drawing(tmp_path, geometry, wkt, symbol, expected):
    layer = layer_of(geometry, [wkt])
    path = export(tmp_path, layer, symbol())
    assert [(kind, ltype) for kind, ltype, _ in entity_list(path)] == expected
    assert set(line_types(path)) == {"CONTINUOUS", "DASH", "DOT", "DASHDOT", "DASHDOTDOT"}


def offset_line(offset, unit=OrvSymbolV2.MM):
    line = OrvSimpleLineSymbolLayerV2(QColor("#0000ff"), 0.5)
    line.setOffset(offset)
    line.setOffsetUnit(unit)
    return line


@pytest.mark.parametrize(
    "geometry, wkt, line, expected",
    [
        # 2 mm to the right of an eastward line is 2 units south
        ("LineString", "LINESTRING(0 0, 10 0)", offset_line(2.0), [[(0, -2), (10, -2)]]),
        # to the left, in map units, around a corner (mitred)
        ("LineString", "LINESTRING(0 0, 10 0, 10 10)", offset_line(-1.0, OrvSymbolV2.MapUnit), [[(0, 1), (9, 1), (9, 10)]]),
        # an anticlockwise ring grows outwards, its hole (clockwise) shrinks
        ("Polygon", "POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 8, 8 8, 8 2, 2 2))", offset_line(1.0),
         [[(-1, -1), (11, -1), (11, 11), (-1, 11)], [(3, 3), (3, 7), (7, 7), (7, 3)]]),
    ],
)
def test_simple_line_offset_moves_its_lines_as_drawn(tmp_path, geometry, wkt, line, expected):
    layer = layer_of(geometry, [wkt])
    path = export(tmp_path, layer, OrvLineSymbolV2([line]))
    rows = entity_list(path)
    assert [kind for kind, _, _ in rows] == ["LWPOLYLINE"] * len(expected)
    assert [pytest.approx(points, abs=1e-9) for _, _, points in rows] == expected
    # Closed rings stay closed.
    closed = [int(dict(groups)[70]) for kind, groups in records(path, "ENTITIES")]
    assert closed == [1 if geometry == "Polygon" else 0] * len(expected)


# ---- marker lines

SIZE = 2.0  # mm: arrow heads reach one drawing unit back from their tip


def arrow_line(placement=Placement.Interval, interval=4.0, rotate=True, offset=0.0, along=0.0):
    """A marker line of arrow heads pointing along the line (tip on the marker's place)."""
    head = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerBase.ArrowHead, SIZE)
    layer = OrvMarkerLineSymbolLayerV2(rotate, interval)
    layer.setSubSymbol(OrvMarkerSymbolV2([head]))
    layer.setPlacement(placement)
    layer.setOffset(offset)
    layer.setOffsetAlongLine(along)
    return layer


def markers(path):
    """(place, direction in degrees counter-clockwise from east) of each arrow head."""
    out = []
    for kind, _, points in entity_list(path):
        assert kind == "LWPOLYLINE" and len(points) == 3
        (x0, y0), tip, (x2, y2) = points
        back = ((x0 + x2) / 2, (y0 + y2) / 2)
        assert math.dist(back, tip) == pytest.approx(SIZE / 2)
        angle = math.degrees(math.atan2(tip[1] - back[1], tip[0] - back[0]))
        if angle <= -180 + 1e-6:
            angle += 360
        out.append((tip, angle))
    return out


def approx_markers(expected):
    return [(pytest.approx(p, abs=1e-6), pytest.approx(a, abs=1e-6)) for p, a in expected]


BEND = "LINESTRING(0 0, 10 0, 10 10)"
LONG_BEND = "LINESTRING(0 0, 10 0, 10 20)"


@pytest.mark.parametrize(
    "wkt, layer, expected",
    [
        # every 4 mm: along the east segment, then up the north one
        (BEND, arrow_line(), [((0, 0), 0), ((4, 0), 0), ((8, 0), 0), ((10, 2), 90), ((10, 6), 90), ((10, 10), 90)]),
        # the first marker 1 mm along the line
        (BEND, arrow_line(along=1.0, interval=5.0), [((1, 0), 0), ((6, 0), 0), ((10, 1), 90), ((10, 6), 90)]),
        # unturned markers keep pointing east
        (BEND, arrow_line(rotate=False, interval=8.0), [((0, 0), 0), ((8, 0), 0), ((10, 6), 0)]),
        # vertices, turned by the mean of their segments
        (BEND, arrow_line(Placement.Vertex), [((0, 0), 0), ((10, 0), 45), ((10, 10), 90)]),
        (BEND, arrow_line(Placement.FirstVertex), [((0, 0), 0)]),
        (BEND, arrow_line(Placement.LastVertex), [((10, 10), 90)]),
        # halfway along 30 units
        (LONG_BEND, arrow_line(Placement.CentralPoint), [((10, 5), 90)]),
        # offset 2 mm to the right of the line's direction
        ("LINESTRING(0 0, 10 0)", arrow_line(interval=5.0, offset=2.0), [((0, -2), 0), ((5, -2), 0), ((10, -2), 0)]),
        # each part of a multi-line
        ("MULTILINESTRING((0 0, 0 4), (5 5, 1 5))", arrow_line(Placement.LastVertex), [((0, 4), 90), ((1, 5), 180)]),
    ],
)
def test_marker_line_writes_its_markers_where_they_are_drawn(tmp_path, wkt, layer, expected):
    lyr = layer_of("MultiLineString" if wkt.startswith("MULTI") else "LineString", [wkt])
    path = export(tmp_path, lyr, OrvLineSymbolV2([layer]))
    # The markers only: the line itself is not drawn by a marker line.
    assert markers(path) == approx_markers(expected)


def test_marker_line_interval_in_map_units_and_data_defined_placement(tmp_path):
    layer = arrow_line(interval=3.0)
    layer.setIntervalUnit(OrvSymbolV2.MapUnit)
    lyr = layer_of("LineString", ["LINESTRING(0 0, 0 -7)"])
    path = export(tmp_path, lyr, OrvLineSymbolV2([layer]))
    assert markers(path) == approx_markers([((0, 0), -90), ((0, -3), -90), ((0, -6), -90)])
    layer = arrow_line()
    layer.setDataDefinedProperty("placement", OrvDataDefined(True, True, "'last' || 'vertex'"))
    path = export(tmp_path, lyr, OrvLineSymbolV2([layer]))
    assert markers(path) == approx_markers([((0, -7), -90)])


def test_marker_line_on_polygons_marks_every_ring_once_a_vertex(tmp_path):
    lyr = layer_of("Polygon", ["POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 2 2))"])
    path = export(tmp_path, lyr, OrvLineSymbolV2([arrow_line(Placement.Vertex)]))
    tips = sorted(tip for tip, _ in markers(path))
    assert tips == sorted([(0, 0), (10, 0), (10, 10), (0, 10), (2, 2), (2, 4), (4, 4)])


def test_marker_layers_without_dxf_shapes_give_points_and_others_write_theirs(tmp_path):
    circle = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerBase.Circle, 2.0, color=QColor("#ff0000"),
                                          borderColor=QColor("#0000ff"))
    font = OrvFontMarkerSymbolLayerV2(chr="x", color=QColor("#00ff00"))
    layer = OrvMarkerLineSymbolLayerV2(True, 5.0)
    layer.setSubSymbol(OrvMarkerSymbolV2([circle, font]))
    lyr = layer_of("LineString", ["LINESTRING(0 0, 10 0)"])
    path = export(tmp_path, lyr, OrvLineSymbolV2([layer]))
    rows = entity_list(path)
    circles = [pts[0] for kind, _, pts in rows if kind == "CIRCLE"]
    points = [pts[0] for kind, _, pts in rows if kind == "POINT"]
    assert circles == [(0, 0), (5, 0), (10, 0)]
    assert points == [(0, 0), (5, 0), (10, 0)]
    # One filled circle each, and no line.
    assert [kind for kind, _, _ in rows].count("HATCH") == 3
    assert "LWPOLYLINE" not in [kind for kind, _, _ in rows]
    # The point markers in the font marker's colour.
    ds = ogr.Open(str(path))
    styles = [f.GetStyleString() for f in ds.GetLayer(0) if f.GetGeometryRef().GetGeometryName() == "POINT"]
    assert len(styles) == 3 and all("#00ff00" in s.lower() for s in styles)


def test_marker_line_on_points_and_feature_symbology_keep_the_export_s_own_writing(tmp_path):
    lyr = layer_of("LineString", ["LINESTRING(0 0, 10 0)"])
    # Only the first layer's colour and width in feature symbology: the line itself.
    path = export(tmp_path, lyr, OrvLineSymbolV2([arrow_line()]), OrvDxfExport.FeatureSymbology)
    ((kind, _, points),) = entity_list(path)
    assert kind == "LWPOLYLINE" and points == [(0, 0), (10, 0)]
