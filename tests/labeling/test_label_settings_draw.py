"""Attributes of the label settings record that a script sets show in the
render: each case labels a small scene with the attribute's value and with
its default and compares the labeling results (positions, sizes, angles) or
the pictures. The map is 400 px over 1000 map units, y upwards."""
import numpy as np
import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QFont, QImage

from orvo._core import (OrvCoordinateReferenceSystem, OrvGeometry, OrvMapLayerRegistry, OrvMapRendererSequentialJob,
                        OrvMapSettings, OrvMarkerSymbolV2, OrvPalLayerSettings, OrvPoint, OrvRectangle,
                        OrvSingleSymbolRendererV2)

from labeling_helpers import all_labels, make_layer, point, render, settings

P = OrvPalLayerSettings


def line(*pts):
    return OrvGeometry.fromPolyline([OrvPoint(x, y) for x, y in pts])


def polygon(*pts):
    return OrvGeometry.fromPolygon([[OrvPoint(x, y) for x, y in pts]])


def font(size=14):
    f = QFont("DejaVu Sans")
    f.setPointSizeF(size)
    return f


def labelled(kind, geometries, values=None, **attrs):
    layer = make_layer(kind, geometries, values=values)
    settings(textFont=font(), **attrs).writeToLayer(layer)
    return layer


def with_dd(kind, geometries, dd, values=None, **attrs):
    layer = make_layer(kind, geometries, values=values)
    s = settings(textFont=font(), **attrs)
    for prop, expression in dd.items():
        s.setDataDefinedProperty(prop, True, True, expression, "")
    s.writeToLayer(layer)
    return layer


def labels(*layers, size=400, flags=()):
    if not flags:
        _, results = render(list(layers))
        return all_labels(results)
    reg = OrvMapLayerRegistry.instance()
    for vl in layers:
        if reg.mapLayer(vl.id()) is None:
            reg.addMapLayer(vl, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(size, size))
    ms.setExtent(OrvRectangle(0, 0, 1000, 1000))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([vl.id() for vl in layers])
    for flag in flags:
        ms.setFlag(flag, True)
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return all_labels(job.takeLabelingResults())


def picture(*layers):
    image, _ = render(list(layers))
    img = image.convertToFormat(QImage.Format_ARGB32)
    bits = img.constBits()
    bits.setsize(img.byteCount())
    return np.frombuffer(bytes(bits), np.uint8).reshape(img.height(), img.width(), 4).astype(int)


def rect(lab):
    r = lab.labelRect
    return r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()


def svg_file(tmp_path):
    path = tmp_path / "disc.svg"
    path.write_bytes(b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
                     b'<circle cx="5" cy="5" r="5" fill="#0000ff"/></svg>')
    return str(path)


STREET = [(200, 500), (500, 500), (800, 500)]


# ---- each attribute, the scene that shows it and what must differ

def direction_symbols(value):
    layer = labelled("LineString", [line(*STREET)], placement=P.Line, addDirectionSymbol=value)
    lab, = labels(layer)
    return lab.width


def direction_symbol_above(value):
    layer = labelled("LineString", [line(*STREET)], placement=P.Line, addDirectionSymbol=value, placeDirectionSymbol=P.SymbolAbove)
    lab, = labels(layer)
    return lab.height


def predefined_position_order(value):
    dd = {P.PredefinedPositionOrder: "'BR'"} if value else {}
    layer = with_dd("Point", [point(500, 500)], dd, placement=P.OrderedPositionsAroundPoint)
    lab, = labels(layer)
    x0, y0, x1, y1 = rect(lab)
    return x0 >= 499 and y1 <= 501 and (x0 + x1) / 2 > 500 and (y0 + y1) / 2 < 500  # down and right of the point


def named_style(value):
    layer = labelled("Point", [point(500, 500)], textNamedStyle=value)
    return picture(layer)[:, :, :3].sum()


def merge_lines(value):
    values = [["Main Street", 0.0], ["Main Street", 1.0]]
    layer = labelled("LineString", [line((100, 500), (450, 500)), line((450, 500), (800, 500))], values=values,
                     placement=P.Line, mergeLines=value)
    return len(labels(layer))


def offset_from_symbol_bounds(value):
    layer = labelled("Point", [point(500, 500)], placement=P.AroundPoint, offsetType=value)
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({"name": "circle", "size": "12"})))
    lab, = labels(layer)
    x0, y0, x1, y1 = rect(lab)
    return round(min(abs(x0 - 500), abs(x1 - 500)) + min(abs(y0 - 500), abs(y1 - 500)))


def centroid_whole(value):
    # Half of the square lies left of the map; over its centroid the label would be half off the map.
    layer = labelled("Polygon", [polygon((-300, 400), (300, 400), (300, 600), (-300, 600), (-300, 400))],
                     placement=P.OverPoint, centroidWhole=value)
    return len(labels(layer))


def shadow_offset_global(value):
    layer = labelled("Point", [point(500, 500)], placement=P.OverPoint, angleOffset=90, shadowDraw=True, shadowOffsetDist=3,
                     shadowOffsetAngle=135, shadowRadius=0, shadowColor=QColor(0, 0, 255), shadowOffsetGlobal=value)
    a = picture(layer)
    blue = (a[:, :, 0] > 150) & (a[:, :, 2] < 100)
    ys, xs = np.nonzero(blue)
    red = (a[:, :, 2] > 150) & (a[:, :, 0] < 100)
    ry, rx = np.nonzero(red)
    return round(xs.mean() - rx.mean()), round(ys.mean() - ry.mean())


def upside_down(value, rotation="offset"):
    dd = {P.Rotation: "180"} if rotation == "data" else {}
    attrs = {"angleOffset": 180} if rotation == "offset" else {}
    layer = with_dd("Point", [point(500, 500)], dd, placement=P.OverPoint, upsidedownLabels=value, **attrs)
    lab, = labels(layer)
    return round(lab.rotation) % 360


def upside_down_defined(value):
    return upside_down(value, "data")


def tile_edges(value):
    layer = labelled("Point", [point(4, 500)], placement=P.OverPoint)
    return len(labels(layer, flags=[OrvMapSettings.RenderMapTile] if value else ()))


def straight_line_obstacle(value):
    # A point's label above it, right where a straight (or a slightly tilted) road runs.
    tilt = 0 if value == "straight" else 2
    road = make_layer("LineString", [line((100, 512), (900, 512 + tilt))])
    s = settings()
    s.enabled = True
    s.drawLabels = False
    s.obstacle = True
    s.writeToLayer(road)
    points = labelled("Point", [point(500, 500)], placement=P.AroundPoint)
    points_free = labels(points)
    lab, = labels(points, road)
    x0, y0, x1, y1 = rect(lab)
    return not (y0 < 512 + tilt < y1), rect(points_free[0]) != rect(lab)


def empty_label_obstacle(text):
    # The point's preferred place, above and right of it, lies in the square.
    square = polygon((450, 450), (650, 450), (650, 650), (450, 650), (450, 450))
    polys = labelled("Polygon", [square], values=[[text, 0.0]], placement=P.OverPoint, obstacle=True, obstacleType=P.PolygonInterior)
    pts = labelled("Point", [point(440, 440)], values=[["Town", 0.0]], placement=P.AroundPoint)
    labs = [lab for lab in labels(pts, polys) if lab.labelText == "Town"]
    x0, y0, x1, y1 = rect(labs[0])
    return not (x0 < 650 and x1 > 450 and y0 < 650 and y1 > 450)  # kept off the square


CASES = [
    ("addDirectionSymbol", direction_symbols, False, True),
    ("placeDirectionSymbol", direction_symbol_above, False, True),
    ("PredefinedPositionOrder", predefined_position_order, False, True),
    ("textNamedStyle", named_style, "", "Bold"),
    ("mergeLines", merge_lines, False, True),
    ("offsetType", offset_from_symbol_bounds, P.FromPoint, P.FromSymbolBounds),
    ("centroidWhole", centroid_whole, False, True),
    ("shadowOffsetGlobal", shadow_offset_global, False, True),
    ("upsidedownLabels (angle offset)", upside_down, P.ShowAll, P.Upright),
    ("upsidedownLabels (data-defined rotation)", upside_down_defined, P.Upright, P.ShowDefined),
    ("RenderMapTile", tile_edges, False, True),
]


@pytest.mark.parametrize("draw, default, value", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_each_attribute_changes_the_labels(draw, default, value):
    assert draw(default) != draw(value)


def test_what_each_attribute_does():
    assert direction_symbols(True) > direction_symbols(False)
    assert direction_symbol_above(True) > direction_symbol_above(False) * 1.5
    assert predefined_position_order(True) is True
    assert (merge_lines(False), merge_lines(True)) == (2, 1)
    # 12 mm at 96 dpi is about 45 px: the label moves 6 mm (57 map units) further from the point,
    # Along the diagonal of the preferred position: 57 * sqrt(2) map units in x and y together.
    assert offset_from_symbol_bounds(P.FromSymbolBounds) - offset_from_symbol_bounds(P.FromPoint) == pytest.approx(80, abs=10)
    # The visible part is labelled; the whole polygon's centroid is on the map's edge.
    assert (centroid_whole(False), centroid_whole(True)) == (1, 0)
    # A global offset keeps its direction on the map: down and right of the text.
    dx, dy = shadow_offset_global(True)
    assert dx > 0 and dy > 0
    assert upside_down(P.Upright) == 0 and upside_down(P.ShowAll) == 180 and upside_down(P.ShowDefined) == 0
    assert upside_down_defined(P.ShowDefined) == 180 and upside_down_defined(P.Upright) == 0
    assert (tile_edges(False), tile_edges(True)) == (0, 1)


@pytest.mark.parametrize("road", ["straight", "tilted"])
def test_a_straight_line_is_an_obstacle_as_a_tilted_one(road):
    clear, moved = straight_line_obstacle(road)
    assert clear and moved


@pytest.mark.parametrize("text", [None, "", "x"], ids=["NULL", "empty", "text"])
def test_a_feature_without_label_text_is_still_an_obstacle(text):
    assert empty_label_obstacle(text)


def test_an_svg_background_shows_the_picture(tmp_path):
    def pic(shape):
        layer = labelled("Point", [point(500, 500)], placement=P.OverPoint, shapeDraw=True, shapeType=shape,
                         shapeSVGFile=svg_file(tmp_path), shapeFillColor=QColor(0, 255, 0), shapeSizeType=P.SizeBuffer)
        return picture(layer)
    svg, rectangle = pic(P.ShapeSVG), pic(P.ShapeRectangle)
    blue = lambda a: ((a[:, :, 0] > 200) & (a[:, :, 1] < 60) & (a[:, :, 2] < 60)).sum()
    green = lambda a: ((a[:, :, 1] > 200) & (a[:, :, 0] < 60) & (a[:, :, 2] < 60)).sum()
    assert blue(svg) > 100 and green(svg) == 0
    assert green(rectangle) > 100 and blue(rectangle) == 0


@pytest.mark.parametrize("fixed_position", [False, True])
def test_a_diagram_layer_is_an_obstacle_also_with_data_defined_positions(fixed_position):
    from orvo._core import OrvDiagramLayerSettings, OrvPieDiagram, OrvSingleCategoryDiagramRenderer
    from diagram_helpers import BLUE, RED, settings as diagram_settings
    square = polygon((450, 450), (650, 450), (650, 650), (450, 650), (450, 450))
    polys = make_layer("Polygon", [square], fields="field=name:string&field=a:double&field=b:double&field=x:double&field=y:double",
                       values=[["d", 1.0, 2.0, 100.0, 100.0]])
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(diagram_settings(["a", "b"], [RED, BLUE], width=5, height=5))
    r.setDiagram(OrvPieDiagram())
    polys.setDiagramRenderer(r)
    s = OrvDiagramLayerSettings()
    s.placement = OrvDiagramLayerSettings.OverPoint
    s.obstacle = True
    if fixed_position:
        s.xPosColumn, s.yPosColumn = 3, 4
    polys.setDiagramLayerSettings(s)
    pts = labelled("Point", [point(440, 440)], values=[["Town", 0.0]], placement=P.AroundPoint)
    lab, = [lab for lab in labels(pts, polys) if lab.labelText == "Town"]
    x0, y0, x1, y1 = rect(lab)
    assert not (x0 < 650 and x1 > 450 and y0 < 650 and y1 > 450)
