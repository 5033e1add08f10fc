"""Symbol layers in DXF drawings: Python layers' DXF methods are called by
the export, and the marker layers write their own shapes; every drawing is
read back with OGR's DXF driver and checked against hand-computed
geometry (4 mm at 1:1000 is 4 drawing units)."""
import math

import pytest
from osgeo import ogr
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor

from orvo._core import (
    OrvDataDefined,
    OrvDxfExport,
    OrvEllipseSymbolLayerV2,
    OrvFillSymbolLayerV2,
    OrvFillSymbolV2,
    OrvLineSymbolLayerV2,
    OrvLineSymbolV2,
    OrvMarkerSymbolLayerV2,
    OrvMarkerSymbolV2,
    OrvPointV2,
    OrvRenderContext,
    OrvSimpleMarkerSymbolLayerBase,
    OrvSimpleLineSymbolLayerV2,
    OrvSimpleMarkerSymbolLayerV2,
    OrvSVGFillSymbolLayer,
    OrvSvgMarkerSymbolLayerV2,
    OrvSymbolLayerV2,
    OrvSymbolV2,
    OrvSymbolV2RenderContext,
)

from dxf_helpers import export, layer_of

ogr.UseExceptions()
Shape = OrvSimpleMarkerSymbolLayerBase


def entities(path):
    """(OGR geometry, style string, DXF entity type) of every entity."""
    ds = ogr.Open(str(path))
    rows = []
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        rows.append((g.Clone() if g else None, f.GetStyleString() or "", f.GetField("SubClasses") or ""))
    return rows


def hatches(rows):
    return [r for r in rows if "AcDbHatch" in r[2]]


def outlines(rows):
    return [r for r in rows if "AcDbHatch" not in r[2]]


def envelope(geometry, tolerance=1e-6):
    minx, maxx, miny, maxy = geometry.GetEnvelope()
    return pytest.approx((minx, miny, maxx, maxy), abs=tolerance)


# ---- Python layers reached by the export


class PyMarker(OrvMarkerSymbolLayerV2):
    """Writes a circle of radius 3 at the feature's point, moved by shift."""

    def __init__(self, result=True):
        super().__init__()
        self.result = result
        self.calls = []

    def layerType(self):
        return "PyMarker"

    def properties(self):
        return {}

    def clone(self):
        return PyMarker(self.result)

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        pass

    def writeDxf(self, e, mmMapUnitScaleFactor, layerName, context, shift=QPointF(0, 0)):
        point = context.feature().geometry().asPoint()
        self.calls.append((mmMapUnitScaleFactor, layerName, (shift.x(), shift.y())))
        if self.result is True:
            e.writeCircleV2(layerName, QColor("#00ff00"), OrvPointV2(point.x() + shift.x(), point.y()), 3.0, "CONTINUOUS", 0.5)
        elif self.result == "raise":
            raise RuntimeError("no DXF today")
        return self.result is True

    def dxfColor(self, context):
        return QColor("#123456")


def test_python_marker_writes_its_own_entities(tmp_path):
    marker = PyMarker()
    layer = layer_of("Point", ["POINT(10 20)"], "wells")
    path = export(tmp_path, layer, OrvMarkerSymbolV2([marker]))
    (row,) = entities(path)
    assert "AcDbCircle" in row[2] and "#00ff00" in row[1].lower()
    # OGR reads the circle as a line of many vertices.
    assert envelope(row[0], 0.01) == (7, 17, 13, 23)
    # One call for the feature: 1 mm is 1 drawing unit at 1:1000, the feature's DXF layer, no shift.
    assert marker.calls == [(pytest.approx(1.0), "wells", (0.0, 0.0))]


@pytest.mark.parametrize("result", [False, "raise"])
def test_python_marker_declining_or_failing_leaves_the_point_to_the_export(tmp_path, capsys, result):
    layer = layer_of("Point", ["POINT(10 20)"])
    path = export(tmp_path, layer, OrvMarkerSymbolV2([PyMarker(result)]))
    (row,) = entities(path)
    # The export's own point, in the layer's DXF colour.
    assert row[0].ExportToWkt() == "POINT (10 20)"
    assert "#123456" in row[1].lower()
    if result == "raise":
        assert "no DXF today" in capsys.readouterr().err


class PyLine(OrvLineSymbolLayerV2):
    def layerType(self):
        return "PyLine"

    def properties(self):
        return {}

    def clone(self):
        return PyLine()

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def renderPolyline(self, points, context):
        pass

    def dxfColor(self, context):
        # The feature is known to the layer while it is written.
        return QColor("#ff0000") if context.feature().attribute("kind") == "x" else QColor("#000000")

    def dxfWidth(self, e, context):
        assert isinstance(e, OrvDxfExport)
        return 2.5

    def dxfPenStyle(self):
        return Qt.DashLine


@pytest.mark.parametrize("mode", [OrvDxfExport.FeatureSymbology, OrvDxfExport.SymbolLayerSymbology])
def test_python_line_gives_colour_width_and_line_type(tmp_path, mode):
    layer = layer_of("LineString", ["LINESTRING(0 0, 10 0)"])
    path = export(tmp_path, layer, OrvLineSymbolV2([PyLine()]), mode)
    (row,) = entities(path)
    assert "#ff0000" in row[1].lower()
    assert row[0].GetPoints() == [(0.0, 0.0), (10.0, 0.0)]
    text = path.read_text()
    assert "\n  6\nDASH\n" in text and "\n 43\n2.5\n" in text


class PyFill(OrvFillSymbolLayerV2):
    def __init__(self, brush):
        super().__init__()
        self.brush = brush

    def layerType(self):
        return "PyFill"

    def properties(self):
        return {}

    def clone(self):
        return PyFill(self.brush)

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def renderPolygon(self, points, rings, context):
        pass

    def dxfColor(self, context):
        return QColor("#ff00ff")

    def dxfBrushColor(self, context):
        return QColor("#00ffff")

    def dxfBrushStyle(self):
        return self.brush


@pytest.mark.parametrize("brush", [Qt.SolidPattern, Qt.NoBrush])
def test_python_fill_gives_hatch_and_outline(tmp_path, brush):
    layer = layer_of("Polygon", ["POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))"])
    path = export(tmp_path, layer, OrvFillSymbolV2([PyFill(brush)]), OrvDxfExport.FeatureSymbology)
    rows = entities(path)
    filled = hatches(rows)
    if brush == Qt.NoBrush:
        assert not filled
    else:
        (hatch,) = filled
        assert "#00ffff" in hatch[1].lower() and hatch[0].GetArea() == pytest.approx(16)
    (outline,) = outlines(rows)
    assert "#ff00ff" in outline[1].lower() and envelope(outline[0]) == (0, 0, 4, 4)


def test_image_fill_outline_width_from_its_outline_symbol(tmp_path):
    fill = OrvSVGFillSymbolLayer()
    fill.setSubSymbol(OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor("#0000ff"), 2.0)]))
    layer = layer_of("Polygon", ["POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))"])
    path = export(tmp_path, layer, OrvFillSymbolV2([fill]), OrvDxfExport.FeatureSymbology)
    (outline,) = outlines(entities(path))
    assert "#0000ff" in outline[1].lower()
    # 2 mm at 1:1000.
    assert "\n 43\n2\n" in path.read_text()


def test_dxf_methods_callable_through_the_base():
    layer = PyLine()
    # The base's own answers, not the overrides.
    assert OrvSymbolLayerV2.dxfPenStyle(layer) == Qt.SolidLine
    assert OrvSymbolLayerV2.dxfBrushStyle(layer) == Qt.NoBrush
    assert OrvSymbolLayerV2.dxfCustomDashPattern(layer) == ([], OrvSymbolV2.MM)
    assert layer.dxfPenStyle() == Qt.DashLine


def test_simple_line_width_and_offset_through_its_own_class():
    # Called through the simple line's class (as a subclass's super() does),
    # its own answers: the offset in drawing units, the data-defined width.
    e = OrvDxfExport()
    ctx = OrvSymbolV2RenderContext(OrvRenderContext(), OrvSymbolV2.MM)
    layer = OrvSimpleLineSymbolLayerV2()
    layer.setWidth(1.0)
    layer.setOffset(2.0)
    width = OrvSimpleLineSymbolLayerV2.dxfWidth(layer, e, ctx)
    assert width > 0 and OrvSimpleLineSymbolLayerV2.dxfOffset(layer, e, ctx) == pytest.approx(2 * width)
    assert OrvSymbolLayerV2.dxfOffset(layer, e, ctx) == 0.0
    layer.setDataDefinedProperty("width", OrvDataDefined(True, True, "3"))
    assert OrvSimpleLineSymbolLayerV2.dxfWidth(layer, e, ctx) == pytest.approx(3 * width)
    assert layer.dxfWidth(e, ctx) == pytest.approx(3 * width)


def test_python_dash_pattern_override_reaches_native_callers():
    class Dashed(PyLine):
        def dxfCustomDashPattern(self):
            return [3.0, 1.5], OrvSymbolV2.Pixel

    layer = Dashed()
    # Through a native caller (the symbol's copy keeps the Python layer).
    symbol = OrvLineSymbolV2([layer])
    assert symbol.symbolLayer(0).dxfCustomDashPattern() == ([3.0, 1.5], OrvSymbolV2.Pixel)


def test_base_call_from_an_override_writes_with_shift(tmp_path):
    class Shifted(OrvSimpleMarkerSymbolLayerV2):
        def writeDxf(self, e, factor, name, context, shift=QPointF(0, 0)):
            return OrvSimpleMarkerSymbolLayerV2.writeDxf(self, e, factor, name, context, shift=QPointF(100, 0))

    marker = Shifted(Shape.Square, 4.0)
    path = export(tmp_path, layer_of("Point", ["POINT(10 20)"]), OrvMarkerSymbolV2([marker]))
    (hatch,) = hatches(entities(path))
    assert envelope(hatch[0]) == (108, 18, 112, 22)


# ---- The marker layers' own entities


@pytest.mark.parametrize("shape, angle, expected_envelope, area", [
    # Square of side 4 around (10, 20).
    (Shape.Square, 0, (8, 18, 12, 22), 16),
    # The triangle's apex is painted at the top: up in the drawing.
    (Shape.Triangle, 0, (8, 18, 12, 22), 8),
    # Turned clockwise by 90 degrees it points east.
    (Shape.Triangle, 90, (8, 18, 12, 22), 8),
    # The diamond is the square turned by 45 degrees.
    (Shape.Diamond, 0, (8, 18, 12, 22), 8),
    (Shape.HalfSquare, 0, (8, 18, 10, 22), 8),
])
def test_simple_marker_shapes(tmp_path, shape, angle, expected_envelope, area):
    marker = OrvSimpleMarkerSymbolLayerV2(shape, 4.0, angle, color=QColor("#ff0000"), borderColor=QColor("#0000ff"))
    path = export(tmp_path, layer_of("Point", ["POINT(10 20)"]), OrvMarkerSymbolV2([marker]))
    rows = entities(path)
    (hatch,) = hatches(rows)
    assert "#ff0000" in hatch[1].lower()
    assert envelope(hatch[0]) == expected_envelope
    assert hatch[0].GetArea() == pytest.approx(area)
    (outline,) = outlines(rows)
    assert "#0000ff" in outline[1].lower()
    assert envelope(outline[0]) == expected_envelope
    if shape == Shape.Triangle:
        apex = max(outline[0].GetPoints(), key=(lambda p: p[1]) if angle == 0 else (lambda p: p[0]))
        assert apex[:2] == pytest.approx((10, 22) if angle == 0 else (12, 20))


def test_simple_marker_circle_line_shape_offset_and_multipoint(tmp_path):
    circle = OrvSimpleMarkerSymbolLayerV2(Shape.Circle, 4.0, color=QColor("#ff0000"), borderColor=QColor("#0000ff"))
    # 1 mm right and 1 mm down as painted: (+1, -1) in the drawing.
    circle.setOffset(QPointF(1, 1))
    cross = OrvSimpleMarkerSymbolLayerV2(Shape.Cross, 2.0)
    symbol = OrvMarkerSymbolV2([circle, cross])
    path = export(tmp_path, layer_of("MultiPoint", ["MULTIPOINT((10 20), (30 40))"]), symbol)
    rows = entities(path)
    circles = sorted((r for r in rows if "AcDbCircle" in r[2]), key=lambda r: r[0].GetEnvelope())
    assert [envelope(r[0], 0.01) for r in circles] == [(9, 17, 13, 21), (29, 37, 33, 41)]
    filled = sorted(hatches(rows), key=lambda r: r[0].GetEnvelope())
    assert len(filled) == 2
    # A 72-sided polygon in the circle of radius 2.
    assert filled[0][0].GetArea() == pytest.approx(0.5 * 72 * 4 * math.sin(2 * math.pi / 72))
    # The cross: two strokes per point, no hatch of its own.
    strokes = [r for r in rows if "AcDbPolyline" in r[2]]
    assert len(strokes) == 4
    assert [envelope(r[0]) for r in strokes[:2]] == [(9, 20, 11, 20), (10, 19, 10, 21)]


def test_simple_marker_area_scaled_data_defined_size(tmp_path):
    from orvo._core import OrvDataDefined
    marker = OrvSimpleMarkerSymbolLayerV2(Shape.Square, 4.0)
    marker.setScaleMethod(OrvSymbolV2.ScaleArea)
    marker.setDataDefinedProperty("size", OrvDataDefined(True, True, "36"))
    path = export(tmp_path, layer_of("Point", ["POINT(0 0)"]), OrvMarkerSymbolV2([marker]))
    (hatch,) = hatches(entities(path))
    # sqrt(36) = 6 mm: a square of side 6.
    assert envelope(hatch[0]) == (-3, -3, 3, 3)


@pytest.mark.parametrize("name, angle, expected_envelope", [
    ("rectangle", 0, (-3, -1, 3, 1)),
    ("rectangle", 90, (-1, -3, 1, 3)),
    ("triangle", 0, (-3, -1, 3, 1)),
])
def test_ellipse_marker_symbols(tmp_path, name, angle, expected_envelope):
    marker = OrvEllipseSymbolLayerV2()
    marker.setSymbolName(name)
    marker.setSymbolWidth(6.0)
    marker.setSymbolHeight(2.0)
    marker.setAngle(angle)
    marker.setFillColor(QColor("#00ff00"))
    path = export(tmp_path, layer_of("Point", ["POINT(0 0)"]), OrvMarkerSymbolV2([marker]))
    rows = entities(path)
    (hatch,) = hatches(rows)
    assert "#00ff00" in hatch[1].lower()
    assert envelope(hatch[0]) == expected_envelope
    assert hatch[0].GetArea() == pytest.approx(12 if name == "rectangle" else 6)
    assert [envelope(r[0]) for r in outlines(rows)] == [expected_envelope]


def test_ellipse_marker_cross_is_lines_only(tmp_path):
    marker = OrvEllipseSymbolLayerV2()
    marker.setSymbolName("cross")
    path = export(tmp_path, layer_of("Point", ["POINT(0 0)"]), OrvMarkerSymbolV2([marker]))
    rows = entities(path)
    assert not hatches(rows) and len(rows) == 2


SVG = b"""<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <rect x="0" y="0" width="10" height="5" fill="param(fill) #00ff00" stroke="none"/>
  <path d="M 0 10 L 10 10" fill="none" stroke="param(outline) #000000" stroke-width="1"/>
</svg>"""


def test_svg_marker_writes_the_pictures_shapes(tmp_path):
    svg = tmp_path / "half.svg"
    svg.write_bytes(SVG)
    marker = OrvSvgMarkerSymbolLayerV2(str(svg), 4.0)
    marker.setFillColor(QColor("#ff00ff"))
    marker.setOutlineColor(QColor("#0000ff"))
    path = export(tmp_path, layer_of("Point", ["POINT(10 20)"]), OrvMarkerSymbolV2([marker]))
    rows = entities(path)
    (hatch,) = hatches(rows)
    # The picture's upper half, 4 units wide, in the substituted fill colour.
    assert "#ff00ff" in hatch[1].lower()
    assert envelope(hatch[0]) == (8, 20, 12, 22)
    # Its bottom edge, stroked in the outline colour.
    (stroke,) = outlines(rows)
    assert "#0000ff" in stroke[1].lower()
    assert envelope(stroke[0]) == (8, 18, 12, 18)
    # A stroke 1 of the picture's 10 units wide, on a marker 4 drawing units wide.
    assert "\n 43\n0.4\n" in path.read_text()


@pytest.mark.parametrize("content", [b"<svg><rect", None], ids=["malformed", "missing"])
def test_unreadable_svg_writes_the_drawn_placeholder(tmp_path, content):
    svg = tmp_path / "broken.svg"
    if content is not None:
        svg.write_bytes(content)
    marker = OrvSvgMarkerSymbolLayerV2(str(svg), 4.0)
    path = export(tmp_path, layer_of("Point", ["POINT(10 20)"]), OrvMarkerSymbolV2([marker]))
    rows = entities(path)
    # What the map shows in its place, within the marker's 4 by 4 box.
    assert rows
    for geometry, _, _ in rows:
        minx, maxx, miny, maxy = geometry.GetEnvelope()
        assert 8 - 1e-6 <= minx <= maxx <= 12 + 1e-6 and 18 - 1e-6 <= miny <= maxy <= 22 + 1e-6


@pytest.mark.parametrize("layer", [OrvSimpleMarkerSymbolLayerV2(), OrvEllipseSymbolLayerV2(), OrvSvgMarkerSymbolLayerV2()],
                         ids=["simple", "ellipse", "svg"])
def test_markers_leave_other_geometries_to_the_export(tmp_path, layer):
    path = export(tmp_path, layer_of("LineString", ["LINESTRING(0 0, 5 5)"]), OrvMarkerSymbolV2([layer]))
    (row,) = entities(path)
    assert row[0].GetPoints() == [(0.0, 0.0), (5.0, 5.0)]
