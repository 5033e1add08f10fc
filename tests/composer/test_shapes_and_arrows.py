"""Shapes and arrows on the page: what the exported PDF shows (read back with
poppler at two resolutions), their symbols, markers and XML."""
import gc
import subprocess

import pytest
from PyQt5.QtCore import QPointF, QRectF
from PyQt5.QtGui import QColor, QImage

from orvo._core import OrvComposerArrow, OrvComposerItem, OrvComposerShape, OrvComposition, OrvFillSymbolV2, OrvLineSymbolV2, OrvMapSettings

from composer_helpers import items_of, template_of

RED = QColor(220, 20, 20)


def fill(color, outline="0,0,0,0"):
    return OrvFillSymbolV2.createSimple({"color": "%d,%d,%d,255" % color.getRgb()[:3], "color_border": outline, "width_border": "0"})


def pdf_page(composition, tmp_path, dpi):
    """Page 0 of the exported PDF as poppler draws it at dpi, and the pixel at (x, y) millimetres."""
    path = str(tmp_path / "page.pdf")
    assert composition.exportAsPDF(path)
    stem = str(tmp_path / ("page%d" % dpi))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", path, stem], check=True)
    image = QImage(stem + ".png")
    assert not image.isNull()
    return lambda x, y: QColor(image.pixel(round(x / 25.4 * dpi), round(y / 25.4 * dpi)))


def is_red(colour):
    return colour.red() > 180 and colour.green() < 90 and colour.blue() < 90


def is_white(colour):
    return min(colour.getRgb()[:3]) > 230


# Points inside (True) or outside (False) the shape of a 100 x 60 mm item at (50, 50).
SHAPE_POINTS = {
    OrvComposerShape.Rectangle: [((52, 52), True), ((148, 108), True), ((100, 80), True)],
    OrvComposerShape.Ellipse: [((53, 53), False), ((147, 107), False), ((100, 80), True), ((55, 80), True)],
    OrvComposerShape.Triangle: [((55, 105), True), ((55, 55), False), ((145, 55), False), ((100, 56), True)],
}


@pytest.mark.parametrize("kind", sorted(SHAPE_POINTS))
@pytest.mark.parametrize("dpi", [50, 150])
def test_shapes_are_drawn_where_they_stand(composition, tmp_path, kind, dpi):
    shape = OrvComposerShape(50, 50, 100, 60, composition)
    composition.addComposerShape(shape)
    shape.setShapeType(kind)
    shape.setShapeStyleSymbol(fill(RED))
    pixel = pdf_page(composition, tmp_path, dpi)
    for (x, y), inside in SHAPE_POINTS[kind]:
        assert is_red(pixel(x, y)) == inside, ((x, y), pixel(x, y).getRgb())
        assert inside or is_white(pixel(x, y))


def test_corner_radius_rounds_only_the_corners(composition, tmp_path):
    shape = OrvComposerShape(50, 50, 100, 60, composition)
    composition.addComposerShape(shape)
    shape.setShapeType(OrvComposerShape.Rectangle)
    shape.setShapeStyleSymbol(fill(RED))
    shape.setCornerRadius(15)
    assert shape.cornerRadius() == 15
    pixel = pdf_page(composition, tmp_path, 100)
    # 2 mm in from a corner lies outside a 15 mm arc; the edges between stay straight.
    assert is_white(pixel(52, 52)) and is_white(pixel(148, 108))
    assert is_red(pixel(100, 51)) and is_red(pixel(51, 80))


def test_the_shape_keeps_its_own_copy_of_the_symbol(composition):
    shape = OrvComposerShape(0, 0, 10, 10, composition)
    symbol = fill(RED)
    shape.setShapeStyleSymbol(symbol)
    symbol.setColor(QColor(0, 0, 255))
    assert shape.shapeStyleSymbol().color().getRgb()[:3] == RED.getRgb()[:3]
    assert shape.shapeStyleSymbol() is not symbol
    del symbol
    gc.collect()
    # The caller's symbol is gone; the shape draws with its copy.
    assert not composition.printPageAsRaster(0, dpi=20).isNull()
    # None keeps the symbol the shape has.
    shape.setShapeStyleSymbol(None)
    assert shape.shapeStyleSymbol().color().red() == RED.red()


def test_shapes_made_with_a_composition_belong_to_it(qapp):
    composition = OrvComposition(OrvMapSettings())
    added = []
    composition.composerShapeAdded.connect(added.append)
    composition.addComposerShape(OrvComposerShape(5, 5, 20, 20, composition))
    gc.collect()
    shapes = items_of(composition, OrvComposerShape)
    assert len(shapes) == 1 and shapes[0].rect().width() == 20 and len(added) == 1
    assert shapes[0].type() == OrvComposerItem.ComposerShape == 65645


def test_arrows_draw_a_line_and_a_head_at_the_stop_point(composition, tmp_path):
    arrow = OrvComposerArrow(QPointF(30, 100), QPointF(150, 100), composition)
    composition.addComposerArrow(arrow)
    arrow.lineSymbol().setColor(RED)
    arrow.lineSymbol().setWidth(1)
    arrow.setArrowHeadWidth(8)
    arrow.setArrowHeadFillColor(QColor(0, 0, 200))
    arrow.setArrowHeadOutlineWidth(0)
    pixel = pdf_page(composition, tmp_path, 100)
    assert is_red(pixel(40, 100)) and is_red(pixel(130, 100))
    # The head: blue around 3 mm before the stop, 8 mm wide at its base.
    assert pixel(147, 100).blue() > 150 and pixel(143, 102.5).blue() > 150
    assert is_white(pixel(143, 106)) and is_white(pixel(155, 100))
    assert is_white(pixel(90, 103))


def test_arrow_rectangle_covers_its_points_and_moves_them(composition):
    arrow = OrvComposerArrow(QPointF(20, 30), QPointF(60, 50), composition)
    arrow.setArrowHeadWidth(4)
    r = arrow.sceneBoundingRect()
    assert r.contains(QPointF(20, 30)) and r.contains(QPointF(60, 50))
    # Moving the item by 10 mm moves both points with it.
    rect = QRectF(arrow.pos(), arrow.rect().size())
    arrow.setSceneRect(rect.translated(10, 5))
    doc = template_of_arrow(arrow)
    start = doc.elementsByTagName("StartPoint").at(0).toElement()
    stop = doc.elementsByTagName("StopPoint").at(0).toElement()
    assert (float(start.attribute("x")), float(start.attribute("y"))) == pytest.approx((30, 35))
    assert (float(stop.attribute("x")), float(stop.attribute("y"))) == pytest.approx((70, 55))


def template_of_arrow(arrow):
    from PyQt5.QtXml import QDomDocument
    doc = QDomDocument()
    root = doc.createElement("Composer")
    doc.appendChild(root)
    assert arrow.writeXML(root, doc)
    return doc


SVG_MARKER = """<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="10" height="10" fill="#00c800"/></svg>"""


@pytest.mark.parametrize("marker", ["good", "missing", "corrupt"])
def test_svg_markers_are_drawn_and_bad_files_are_left_out(composition, tmp_path, marker):
    paths = {"good": tmp_path / "marker.svg", "missing": tmp_path / "nowhere.svg", "corrupt": tmp_path / "broken.svg"}
    paths["good"].write_text(SVG_MARKER)
    paths["corrupt"].write_bytes(b"<svg><rect width='\x00\xff")
    arrow = OrvComposerArrow(QPointF(30, 100), QPointF(150, 100), composition)
    composition.addComposerArrow(arrow)
    arrow.setMarkerMode(OrvComposerArrow.SVGMarker)
    arrow.setArrowHeadWidth(10)
    arrow.setStartMarker(str(paths[marker]))
    arrow.setEndMarker(str(paths[marker]))
    assert arrow.markerMode() == OrvComposerArrow.SVGMarker == 2
    pixel = pdf_page(composition, tmp_path, 100)
    # A marker points along the line and lies behind the point it marks.
    green = pixel(145, 100).green() > 150 and pixel(145, 100).red() < 100
    assert green == (marker == "good")
    assert pixel(35, 100).green() > 150 if marker == "good" else True
    assert is_white(pixel(90, 110))


def test_a_line_symbol_given_to_an_arrow_passes_to_it(composition):
    arrow = OrvComposerArrow(composition)
    symbol = OrvLineSymbolV2.createSimple({"color": "0,0,255,255", "width": "2"})
    arrow.setLineSymbol(symbol)
    assert arrow.lineSymbol() is symbol
    del symbol
    gc.collect()
    assert arrow.lineSymbol().width() == 2
    # A symbol another holder has is copied, never shared.
    other = OrvComposerArrow(composition)
    other.setLineSymbol(arrow.lineSymbol())
    assert other.lineSymbol() is not arrow.lineSymbol() and other.lineSymbol().width() == 2


def test_deprecated_arrow_styling_warns_and_colours_line_and_head(composition):
    arrow = OrvComposerArrow(composition)
    with pytest.warns(DeprecationWarning):
        arrow.setArrowColor(QColor(0, 128, 0))
    with pytest.warns(DeprecationWarning):
        assert arrow.arrowColor().green() == 128
    assert arrow.arrowHeadFillColor().green() == 128
    head = arrow.arrowHeadFillColor()
    head.setRed(255)
    assert arrow.arrowHeadFillColor().red() == 0


def test_shapes_and_arrows_come_back_from_xml(composition, qapp):
    shape = OrvComposerShape(10, 20, 30, 40, composition)
    composition.addComposerShape(shape)
    shape.setShapeType(OrvComposerShape.Triangle)
    shape.setCornerRadius(2.5)
    shape.setShapeStyleSymbol(fill(RED))
    shape.setId("triangle")
    arrow = OrvComposerArrow(QPointF(10, 10), QPointF(80, 40), composition)
    composition.addComposerArrow(arrow)
    arrow.setMarkerMode(OrvComposerArrow.NoMarker)
    arrow.setArrowHeadWidth(6)
    arrow.setArrowHeadOutlineColor(QColor(1, 2, 3))
    arrow.lineSymbol().setWidth(1.5)

    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    items = {type(i): i for i in items_of(copy, (OrvComposerShape, OrvComposerArrow))}
    shape2, arrow2 = items[OrvComposerShape], items[OrvComposerArrow]
    assert shape2.shapeType() == OrvComposerShape.Triangle and shape2.cornerRadius() == 2.5
    assert shape2.shapeStyleSymbol().color().getRgb()[:3] == RED.getRgb()[:3]
    assert shape2.displayName() == "triangle" and shape2.rect() == QRectF(0, 0, 30, 40)
    assert arrow2.markerMode() == OrvComposerArrow.NoMarker and arrow2.arrowHeadWidth() == 6
    assert arrow2.arrowHeadOutlineColor().getRgb()[:3] == (1, 2, 3) and arrow2.lineSymbol().width() == 1.5
    assert arrow2.sceneBoundingRect().contains(QPointF(10, 10)) and arrow2.sceneBoundingRect().contains(QPointF(80, 40))
