"""Line and point pattern fills: line spacing and angle, marker grid
positions measured in pixels against hand computation, clipping to the
polygon and its holes; the image fill base's outline and Python subclasses."""
import gc

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor

from orvo._core import (OrvFillSymbolV2, OrvImageFillSymbolLayer, OrvLinePatternFillSymbolLayer, OrvLineSymbolV2,
                        OrvMarkerSymbolV2, OrvPointPatternFillSymbolLayer, OrvSimpleLineSymbolLayerV2,
                        OrvSimpleMarkerSymbolLayerBase, OrvSimpleMarkerSymbolLayerV2, OrvSymbolLayerV2Registry, OrvSymbolV2)

from linefill_helpers import column_run, count, draw_fill, extent, rect, rgba, row_runs


def hairlines(angle, distance_px, width_px=1.0):
    layer = OrvLinePatternFillSymbolLayer()
    line = OrvSimpleLineSymbolLayerV2(QColor(0, 0, 0), width_px)
    line.setWidthUnit(OrvSymbolV2.Pixel)
    line.setPenCapStyle(Qt.FlatCap)
    assert layer.setSubSymbol(OrvLineSymbolV2([line]))
    layer.setLineAngle(angle)
    layer.setDistance(distance_px)
    layer.setDistanceUnit(OrvSymbolV2.Pixel)
    return layer


def runs_of(values):
    out, start = [], None
    for i, v in enumerate(values + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            out.append((start, i - 1))
            start = None
    return out


def test_horizontal_lines_every_distance():
    layer = hairlines(0, 10, 2)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(5, 5, 95, 95))
    rows = column_run(img, 50)
    centres = [(a + b) / 2 for a, b in runs_of([y in rows for y in range(100)])]
    # lines at y = 10 k, anchored to the painter, inside the polygon only
    assert centres == pytest.approx([10 * k - 0.5 for k in range(1, 10)], abs=1)
    assert all(rgba(img, 50, y)[3] == 0 for y in range(0, 5))
    assert column_run(img, 2) == []


def test_angle_offset_and_millimetres():
    layer = hairlines(90, 10)
    layer.setDistance(2.5)  # 10 px at 4 px/mm
    layer.setDistanceUnit(OrvSymbolV2.MM)
    layer.setOffset(1.0)
    layer.setOffsetUnit(OrvSymbolV2.Pixel)
    sym = OrvFillSymbolV2([layer])
    img = draw_fill(sym, rect(0, 0, 100, 100))
    # vertical lines; their spacing along a row
    on = [x for x in range(100) if rgba(img, x, 50)[3] > 100]
    starts = [x for x in on if x - 1 not in on]
    assert len(starts) == 10 and (starts[-1] - starts[0]) / 9 == pytest.approx(10, abs=0.2)
    assert starts[0] == pytest.approx(1, abs=1)  # moved by the offset
    layer.setLineAngle(45)
    img = draw_fill(sym, rect(0, 0, 100, 100))
    # diagonal lines: a dark pixel on (x, y) has one on (x + 1, y - 1) too
    dark = [(x, y) for y in range(10, 90) for x in range(10, 90) if rgba(img, x, y)[3] > 200]
    assert dark and sum(1 for x, y in dark if rgba(img, x + 1, y - 1)[3] > 100) > 0.8 * len(dark)


def test_holes_stay_empty_and_outline_is_drawn():
    layer = hairlines(0, 4, 2)
    outline = OrvSimpleLineSymbolLayerV2(QColor(255, 0, 0), 1)
    outline.setWidthUnit(OrvSymbolV2.Pixel)
    ppf = OrvPointPatternFillSymbolLayer()
    assert OrvImageFillSymbolLayer.setSubSymbol(layer, OrvLineSymbolV2([outline]))  # the base's: the outline
    img = draw_fill(OrvFillSymbolV2([layer]), rect(10, 10, 90, 90), [rect(40, 40, 60, 60)])
    assert count(img, lambda c: c[3] > 0 and 40 < 50 < 60) > 0
    assert all(rgba(img, x, y)[3] == 0 or rgba(img, x, y)[0] > 0 for y in range(42, 59) for x in range(42, 59))
    assert rgba(img, 50, 10)[0] > 200  # the red outline on the edge


def marker_grid(dx, dy):
    layer = OrvPointPatternFillSymbolLayer()
    m = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerBase.Square, 2, 0, OrvSymbolV2.ScaleDiameter, QColor(0, 0, 255))
    m.setOutlineStyle(Qt.NoPen)
    m.setSizeUnit(OrvSymbolV2.Pixel)
    assert layer.setSubSymbol(OrvMarkerSymbolV2([m]))
    layer.setDistanceX(dx), layer.setDistanceY(dy)
    layer.setDistanceXUnit(OrvSymbolV2.Pixel), layer.setDistanceYUnit(OrvSymbolV2.Pixel)
    return layer


def marker_centres(img):
    seen, centres = set(), []
    for y in range(img.height()):
        for x in range(img.width()):
            if rgba(img, x, y)[3] > 128 and (x, y) not in seen:
                stack, pts = [(x, y)], []
                while stack:
                    p = stack.pop()
                    if p in seen or not (0 <= p[0] < 100 and 0 <= p[1] < 100) or rgba(img, *p)[3] <= 128:
                        continue
                    seen.add(p)
                    pts.append(p)
                    stack += [(p[0] + 1, p[1]), (p[0] - 1, p[1]), (p[0], p[1] + 1), (p[0], p[1] - 1)]
                centres.append((sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts)))
    return sorted(centres, key=lambda c: (round(c[1]), c[0]))


def test_point_grid_positions_and_clipping():
    layer = marker_grid(20, 10)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(0, 0, 60, 40))
    centres = marker_centres(img)
    expected = [((i + 0.5) * 20, (j + 0.5) * 10) for j in range(4) for i in range(3)]
    assert len(centres) == len(expected)
    for got, want in zip(centres, expected):
        assert got == pytest.approx(want, abs=1)


def test_point_grid_displacement():
    layer = marker_grid(20, 20)
    layer.setDisplacementX(10)
    layer.setDisplacementXUnit(OrvSymbolV2.Pixel)
    img = draw_fill(OrvFillSymbolV2([layer]), rect(0, 0, 100, 40))
    rows = {}
    for x, y in marker_centres(img):
        rows.setdefault(round(y), []).append(x)
    assert rows[10][:2] == pytest.approx([10, 30], abs=1)
    assert [x for x in rows[30] if x > 5][:2] == pytest.approx([20, 40], abs=1)  # every other row moved across


def test_ownership_copies_and_properties():
    layer = OrvPointPatternFillSymbolLayer()
    assert isinstance(layer.subSymbol(), OrvMarkerSymbolV2)
    assert not layer.setSubSymbol(OrvLineSymbolV2())
    marker = OrvMarkerSymbolV2([OrvSimpleMarkerSymbolLayerV2()])
    layer.setSubSymbol(marker)
    del marker
    gc.collect()
    copy = OrvPointPatternFillSymbolLayer(layer)
    assert copy.subSymbol() is not layer.subSymbol()
    del layer
    gc.collect()
    assert copy.subSymbol().symbolLayerCount() == 1
    copy.setDistanceX(7), copy.setDisplacementY(3)
    props = copy.properties()
    back = OrvPointPatternFillSymbolLayer.create(props)
    assert type(back) is OrvPointPatternFillSymbolLayer and back.properties() == props
    assert type(copy.clone()) is OrvPointPatternFillSymbolLayer

    lines = OrvLinePatternFillSymbolLayer()
    lines.setLineWidth(1.5)
    assert lines.subSymbol().width() == 1.5
    lines.setColor(QColor(9, 8, 7))
    assert lines.subSymbol().color().getRgb()[:3] == (9, 8, 7)
    lines_copy = OrvLinePatternFillSymbolLayer(lines)
    assert lines_copy.subSymbol() is not lines.subSymbol()
    assert OrvLinePatternFillSymbolLayer.create(lines.properties()).properties() == lines.properties()
    reg = OrvSymbolLayerV2Registry.instance()
    assert type(reg.createSymbolLayer("LinePatternFill", {"distance": "0"})) is OrvLinePatternFillSymbolLayer
    assert type(reg.createSymbolLayer("PointPatternFill")) is OrvPointPatternFillSymbolLayer


def test_degenerate_spacing_draws_nothing():
    for layer in (hairlines(0, 0), marker_grid(0, 5), marker_grid(1e-9, 1e-9)):
        img = draw_fill(OrvFillSymbolV2([layer]), rect(0, 0, 100, 100))
        assert count(img) == 0


def test_python_image_fill_subclass():
    class Stripes(OrvImageFillSymbolLayer):
        def layerType(self):
            return "Stripes"

        def startRender(self, context):
            pass

        def stopRender(self, context):
            pass

        def clone(self):
            return Stripes()

        def properties(self):
            return {}

    layer = Stripes()
    assert layer.subSymbol() is None
    assert layer.setSubSymbol(None)
    with pytest.raises(TypeError):
        OrvImageFillSymbolLayer()
    sym = OrvFillSymbolV2([layer])
    draw_fill(sym, rect(10, 10, 90, 90))  # the core renderPolygon with an empty brush: nothing, no crash
    scale = layer.outlineWidthMapUnitScale()
    assert scale is not layer.outlineWidthMapUnitScale()
