"""Marker line and centroid fill layers: markers counted and located in
pixels at intervals, vertices and centres computed by hand; centroids of
known polygons; sub-symbol ownership and copies."""
import gc

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor

from orvo._core import (OrvCentroidFillSymbolLayerV2, OrvFeature, OrvFillSymbolV2, OrvGeometry, OrvLineSymbolV2,
                        OrvMarkerLineSymbolLayerV2, OrvMarkerSymbolV2, OrvSimpleLineSymbolLayerV2, OrvSimpleMarkerSymbolLayerBase,
                        OrvSimpleMarkerSymbolLayerV2, OrvSymbolLayerV2Registry, OrvSymbolV2)

from linefill_helpers import draw_fill, draw_line, extent, poly, rect, rgba


def square_marker(size_px=4, color=QColor(255, 0, 0)):
    m = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerBase.Square, size_px, 0, OrvSymbolV2.ScaleDiameter, color)
    m.setOutlineStyle(Qt.NoPen)
    m.setSizeUnit(OrvSymbolV2.Pixel)
    return OrvMarkerSymbolV2([m])


def blobs(img, y):
    """Centres of the covered runs along row y."""
    centres, start = [], None
    for x in range(img.width() + 1):
        on = x < img.width() and rgba(img, x, y)[3] > 128
        if on and start is None:
            start = x
        elif not on and start is not None:
            centres.append((start + x - 1) / 2)
            start = None
    return centres


def marker_line(placement, interval=5.0):
    layer = OrvMarkerLineSymbolLayerV2(True, interval)  # 5 mm = 20 px at 4 px/mm
    assert layer.setSubSymbol(square_marker())
    layer.setPlacement(placement)
    return layer


@pytest.mark.parametrize("placement, xs", [
    (OrvMarkerLineSymbolLayerV2.Interval, [10, 30, 50, 70, 90]),
    (OrvMarkerLineSymbolLayerV2.Vertex, [10, 50, 90]),
    (OrvMarkerLineSymbolLayerV2.FirstVertex, [10]),
    (OrvMarkerLineSymbolLayerV2.LastVertex, [90]),
    (OrvMarkerLineSymbolLayerV2.CentralPoint, [50]),
])
def test_marker_positions(placement, xs):
    layer = marker_line(placement)
    sym = OrvLineSymbolV2([layer])
    img = draw_line(sym, poly((10, 50), (50, 50), (90, 50)))
    assert blobs(img, 50) == pytest.approx(xs, abs=1)


def test_interval_offset_along_line_and_units():
    layer = marker_line(OrvMarkerLineSymbolLayerV2.Interval, 30.0)
    layer.setIntervalUnit(OrvSymbolV2.Pixel)
    layer.setOffsetAlongLine(2.5)  # 10 px
    sym = OrvLineSymbolV2([layer])
    img = draw_line(sym, poly((0, 50), (95, 50)))
    assert blobs(img, 50) == pytest.approx([10, 40, 70], abs=1)


def test_markers_turn_with_the_line():
    # a bar 10 px long and 2 px wide lies across a horizontal line; turned with a vertical one
    bar = OrvSimpleMarkerSymbolLayerV2(OrvSimpleMarkerSymbolLayerBase.Line, 10, 0, OrvSymbolV2.ScaleDiameter)
    bar.setSizeUnit(OrvSymbolV2.Pixel)
    bar.setOutlineWidth(2)
    bar.setOutlineWidthUnit(OrvSymbolV2.Pixel)
    bar.setBorderColor(QColor(0, 0, 0))
    layer = OrvMarkerLineSymbolLayerV2(True, 100)
    layer.setSubSymbol(OrvMarkerSymbolV2([bar]))
    layer.setPlacement(OrvMarkerLineSymbolLayerV2.FirstVertex)
    sym = OrvLineSymbolV2([layer])
    x0, x1, y0, y1 = extent(draw_line(sym, poly((50, 50), (90, 50))))
    horizontal = (x1 - x0, y1 - y0)
    x0, x1, y0, y1 = extent(draw_line(sym, poly((50, 50), (50, 90))))
    vertical = (x1 - x0, y1 - y0)
    assert horizontal == (vertical[1], vertical[0])
    layer.setRotateMarker(False)
    x0, x1, y0, y1 = extent(draw_line(sym, poly((50, 50), (50, 90))))
    assert (x1 - x0, y1 - y0) == horizontal


def test_marker_angle_and_vertex_placement_default():
    layer = OrvMarkerLineSymbolLayerV2()
    pts = poly((0, 0), (10, 0), (10, 10))
    assert layer.markerAngle(pts, False, 0) == pytest.approx(0)
    assert layer.markerAngle(pts, False, 1) == pytest.approx(45)
    assert layer.markerAngle(pts, False, 2) == pytest.approx(90)


def test_marker_line_defaults_ownership_and_copies():
    layer = OrvMarkerLineSymbolLayerV2()
    assert layer.rotateMarker() and layer.interval() == 3.0
    assert OrvMarkerLineSymbolLayerV2(interval=5.5).rotateMarker()
    assert OrvMarkerLineSymbolLayerV2(False).interval() == 3.0
    with pytest.raises(TypeError):
        OrvMarkerLineSymbolLayerV2(None)
    marker = square_marker()
    assert layer.setSubSymbol(marker)
    del marker
    gc.collect()
    assert isinstance(layer.subSymbol(), OrvMarkerSymbolV2)
    assert not layer.setSubSymbol(OrvLineSymbolV2())  # a line symbol is refused (and deleted)
    layer.setWidth(6)
    assert layer.width() == 6 and layer.subSymbol().size() == 6
    copy = OrvMarkerLineSymbolLayerV2(layer)
    assert copy.subSymbol() is not layer.subSymbol()
    del layer
    gc.collect()
    assert copy.subSymbol().size() == 6  # the copy's marker outlives the source
    with pytest.raises(TypeError):
        copy.setDataDefinedProperty("interval", "3")
    clone = copy.clone()
    assert type(clone) is OrvMarkerLineSymbolLayerV2 and clone.properties() == copy.properties()
    props = {"interval": "4", "placement": "centralpoint", "rotate": "0", "offset_along_line": "1.5"}
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("MarkerLine", props)
    assert type(made) is OrvMarkerLineSymbolLayerV2
    assert (made.interval(), made.placement(), made.rotateMarker(), made.offsetAlongLine()) == \
        (4.0, OrvMarkerLineSymbolLayerV2.CentralPoint, False, 1.5)
    assert OrvMarkerLineSymbolLayerV2.create(made.properties()).properties() == made.properties()


def test_zero_interval_draws_nothing_and_ends():
    layer = marker_line(OrvMarkerLineSymbolLayerV2.Interval, 0.0)
    img = draw_line(OrvLineSymbolV2([layer]), poly((0, 50), (100, 50)))
    assert extent(img) is None


# ---- centroid fill

@pytest.mark.parametrize("ring, centre", [
    (rect(20, 20, 60, 40), (40, 30)),
    (poly((10, 10), (70, 10), (10, 70), (10, 10)), (30, 30)),
])
def test_marker_at_the_centroid(ring, centre):
    layer = OrvCentroidFillSymbolLayerV2()
    layer.setSubSymbol(square_marker(6, QColor(0, 0, 255)))
    img = draw_fill(OrvFillSymbolV2([layer]), ring)
    x0, x1, y0, y1 = extent(img)
    assert ((x0 + x1) / 2, (y0 + y1) / 2) == pytest.approx(centre, abs=1)


def marker_centre(layer, ring, rings=None):
    x0, x1, y0, y1 = extent(draw_fill(OrvFillSymbolV2([layer.clone()]), ring, rings))
    return (x0 + x1) / 2, (y0 + y1) / 2


def test_centroid_with_a_hole_and_point_on_surface():
    layer = OrvCentroidFillSymbolLayerV2()
    layer.setSubSymbol(square_marker(2, QColor(0, 0, 255)))
    # a hole over the left half leaves the centre of the right half
    assert marker_centre(layer, rect(10, 10, 50, 50), [rect(10, 10, 30, 50)]) == pytest.approx((40, 30), abs=1)
    # a U shape: its centroid (30, 42) lies in the notch; its point on surface inside an arm or the base
    u = poly((0, 0), (60, 0), (60, 60), (40, 60), (40, 20), (20, 20), (20, 60), (0, 60), (0, 0))
    u = poly(*[(p.x() + 20, p.y() + 20) for p in u])
    cx, cy = marker_centre(layer, u)
    assert 40 < cx < 60 and cy > 40  # in the notch
    layer.setPointOnSurface(True)
    cx, cy = marker_centre(layer, u)
    assert u.containsPoint(QPointF(cx, cy), Qt.OddEvenFill)


def test_point_on_all_parts():
    layer = OrvCentroidFillSymbolLayerV2()
    layer.setSubSymbol(square_marker(4, QColor(0, 0, 255)))
    sym = OrvFillSymbolV2([layer])
    f = OrvFeature()
    f.setGeometry(OrvGeometry.fromWkt("MultiPolygon(((0 0, 10 0, 10 10, 0 10, 0 0)), ((20 0, 60 0, 60 40, 20 40, 20 0)))"))
    from PyQt5.QtGui import QPainter
    from linefill_helpers import canvas, context_for
    from orvo._core import OrvMapToPixel

    def render():
        img = canvas(100)
        p = QPainter(img)
        ctx = context_for(p)
        ctx.setMapToPixel(OrvMapToPixel(1.0, 0, 100, 0))
        sym.startRender(ctx)
        sym.renderFeature(f, ctx)
        sym.stopRender(ctx)
        p.end()
        return img

    img = render()
    assert rgba(img, 5, 95)[3] == 255 and rgba(img, 40, 80)[3] == 255
    layer.setPointOnAllParts(False)
    img = render()
    assert rgba(img, 5, 95)[3] == 0 and rgba(img, 40, 80)[3] == 255


def test_centroid_defaults_and_copies():
    layer = OrvCentroidFillSymbolLayerV2()
    assert not layer.pointOnSurface() and layer.pointOnAllParts()
    layer.setPointOnSurface(True)
    assert layer.pointOnSurface() and layer.pointOnAllParts()
    with pytest.raises(TypeError):
        OrvCentroidFillSymbolLayerV2(1)
    with pytest.raises(TypeError):
        OrvCentroidFillSymbolLayerV2(None)
    layer.setColor(QColor(1, 2, 3))
    assert layer.subSymbol().color().getRgb()[:3] == (1, 2, 3)
    assert not layer.setSubSymbol(None)
    copy = OrvCentroidFillSymbolLayerV2(layer)
    assert copy.pointOnSurface() and copy.subSymbol() is not layer.subSymbol()
    assert isinstance(copy.usedAttributes(), list)
    assert type(copy.clone()) is OrvCentroidFillSymbolLayerV2
    made = OrvSymbolLayerV2Registry.instance().createSymbolLayer("CentroidFill", {"point_on_surface": "1"})
    assert type(made) is OrvCentroidFillSymbolLayerV2 and made.pointOnSurface()
