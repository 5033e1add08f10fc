"""Polygons and polylines: node editing through the Python API, ownership of
items made in Python, Python subclasses called by the core, XML and output."""
import gc

import pytest
from PyQt5.QtCore import QPointF, QRectF, QSize
from PyQt5.QtGui import QColor, QPolygonF
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerItem, OrvComposerNodesItem, OrvComposerPolygon, OrvComposerPolyline, OrvComposition,
                        OrvFillSymbolV2, OrvLineSymbolV2, OrvMapSettings)

from composer_helpers import items_of, template_of


def polygon_of(*points):
    return QPolygonF([QPointF(x, y) for x, y in points])


def scene_nodes(item):
    nodes = []
    for i in range(item.nodesSize()):
        p = QPointF()
        assert item.nodePosition(i, p)
        nodes.append((round(p.x(), 6), round(p.y(), 6)))
    return nodes


@pytest.fixture
def square(composition):
    item = OrvComposerPolygon(polygon_of((20, 20), (60, 20), (60, 60), (20, 60)), composition)
    composition.addComposerPolygon(item)
    return item


def test_nodes_are_kept_in_scene_coordinates_and_frame_the_item(square):
    assert square.nodesSize() == 4
    assert scene_nodes(square) == [(20, 20), (60, 20), (60, 60), (20, 60)]
    assert QRectF(square.pos(), square.rect().size()) == QRectF(20, 20, 40, 40)
    # A node moved out widens the item; the others stay where they were.
    assert square.moveNode(2, QPointF(90, 70))
    assert scene_nodes(square) == [(20, 20), (60, 20), (90, 70), (20, 60)]
    assert QRectF(square.pos(), square.rect().size()) == QRectF(20, 20, 70, 50)


@pytest.mark.parametrize("point, kwargs, added, index", [
    ((40, 21), {}, True, 1),                         # near the top edge: between nodes 0 and 1
    ((19, 40), {}, True, 4),                         # near the closing edge: after the last node
    ((40, 40), {}, False, None),                     # 20 mm from every edge
    ((40, 40), {"radius": 25.0}, True, 1),
    ((40, 40), {"checkArea": False}, True, 1),
])
def test_add_node_goes_into_the_nearest_segment(square, point, kwargs, added, index):
    assert square.addNode(QPointF(*point), **kwargs) == added
    nodes = scene_nodes(square)
    assert len(nodes) == (5 if added else 4)
    if added:
        assert nodes[index] == point


def test_remove_select_and_find_nodes(square):
    assert square.nodeAtPosition(QPointF(59, 22)) == 1
    assert square.nodeAtPosition(QPointF(40, 40)) == -1
    assert square.nodeAtPosition(QPointF(40, 40), searchInRadius=False) in (0, 1, 2, 3)
    assert square.setSelectedNode(3) and square.selectedNode() == 3
    assert not square.setSelectedNode(4) and square.selectedNode() == 3
    assert square.removeNode(1)
    # The selection follows its node.
    assert square.selectedNode() == 2
    assert scene_nodes(square) == [(20, 20), (60, 60), (20, 60)]
    # A polygon keeps three nodes; indexes out of range are refused.
    assert not square.removeNode(0) and not square.removeNode(7) and not square.moveNode(-1, QPointF())
    square.unselectNode()
    assert square.selectedNode() == -1
    assert not square.nodePosition(5, QPointF())


def test_resizing_the_item_scales_its_nodes(square):
    square.setSceneRect(QRectF(0, 0, 80, 20))
    assert scene_nodes(square) == [(0, 0), (80, 0), (80, 20), (0, 20)]


def test_polygons_made_in_python_stay_alive_in_their_composition(qapp):
    composition = OrvComposition(OrvMapSettings())
    added = []
    composition.composerPolygonAdded.connect(added.append)
    composition.addComposerPolygon(OrvComposerPolygon(polygon_of((10, 10), (50, 10), (30, 40)), composition))
    composition.addComposerPolyline(OrvComposerPolyline(polygon_of((10, 60), (50, 90)), composition))
    gc.collect()
    kinds = sorted(type(i).__name__ for i in items_of(composition, OrvComposerNodesItem))
    assert kinds == ["OrvComposerPolygon", "OrvComposerPolyline"] and len(added) == 1
    assert not composition.printPageAsRaster(0, dpi=20).isNull()


def test_polygon_and_polyline_are_drawn_with_copies_of_their_symbols(composition):
    polygon = OrvComposerPolygon(polygon_of((20, 20), (120, 20), (70, 100)), composition)
    composition.addComposerPolygon(polygon)
    polyline = OrvComposerPolyline(polygon_of((20, 150), (180, 150)), composition)
    composition.addComposerPolyline(polyline)
    fill = OrvFillSymbolV2.createSimple({"color": "0,0,255,255", "color_border": "0,0,0,0"})
    line = OrvLineSymbolV2.createSimple({"color": "255,0,0,255", "width": "2"})
    polygon.setPolygonStyleSymbol(fill)
    polyline.setPolylineStyleSymbol(line)
    fill.setColor(QColor(0, 255, 0))
    del line
    gc.collect()
    assert polygon.polygonStyleSymbol().color().blue() == 255 and polygon.polygonStyleSymbol() is not fill
    image = composition.printPageAsRaster(0, dpi=50)
    at = lambda x, y: QColor(image.pixel(round(x / 25.4 * 50), round(y / 25.4 * 50)))
    assert at(70, 50).blue() > 200 and at(70, 50).red() < 50
    assert at(100, 150).red() > 200 and at(100, 150).blue() < 50
    assert at(25, 90).getRgb()[:3] == (255, 255, 255)


def test_polygons_come_back_from_xml(composition, square):
    square.setPolygonStyleSymbol(OrvFillSymbolV2.createSimple({"color": "10,20,30,255"}))
    line = OrvComposerPolyline(polygon_of((5, 5), (15, 25), (30, 5)), composition)
    composition.addComposerPolyline(line)
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    items = {type(i): i for i in items_of(copy, OrvComposerNodesItem)}
    assert scene_nodes(items[OrvComposerPolygon]) == [(20, 20), (60, 20), (60, 60), (20, 60)]
    assert items[OrvComposerPolygon].polygonStyleSymbol().color().getRgb()[:3] == (10, 20, 30)
    assert scene_nodes(items[OrvComposerPolyline]) == [(5, 5), (15, 25), (30, 5)]


class Tracked(OrvComposerPolygon):
    """A polygon that records the node edits the core makes."""

    def __init__(self, *args):
        super().__init__(*args)
        self.calls = []

    def _addNode(self, index, point, radius):
        self.calls.append(("add", index, (point.x(), point.y()), radius))
        return OrvComposerPolygon._addNode(self, index, point, radius)

    def _removeNode(self, index):
        self.calls.append(("remove", index))
        return False

    def _writeXMLStyle(self, document, element):
        super()._writeXMLStyle(document, element)
        element.setAttribute("tracked", "yes")


def test_python_subclasses_receive_node_edits_and_xml(composition):
    item = Tracked(polygon_of((0, 0), (10, 0), (10, 10)), composition)
    composition.addComposerPolygon(item)
    assert item.addNode(QPointF(5, 1), radius=3.0)
    # The point reaches Python in the item's coordinates.
    assert item.calls == [("add", 1, (5.0, 1.0), 3.0)]
    assert not item.removeNode(0) and item.nodesSize() == 4 and item.calls[-1] == ("remove", 0)
    doc = QDomDocument()
    root = doc.createElement("root")
    assert item.writeXML(root, doc)
    assert root.firstChildElement("ComposerPolygon").attribute("tracked") == "yes"
    assert OrvComposerPolygon.type(item) == 65646


class Star(OrvComposerNodesItem):
    """A nodes item written wholly in Python: draws its nodes as dots."""

    def __init__(self, composition):
        super().__init__("Star", polygon_of((10, 10), (30, 10), (20, 30)), composition)
        self.drawn = 0
        self.style = None

    def _addNode(self, index, point, radius):
        return False

    def _removeNode(self, index):
        return True

    def _draw(self, painter):
        self.drawn += 1
        painter.fillRect(QRectF(0, 0, self.rect().width(), self.rect().height()), QColor(0, 0, 255))

    def _readXMLStyle(self, element):
        self.style = element.attribute("fill")

    def _writeXMLStyle(self, document, element):
        element.setAttribute("fill", "blue")


def test_a_nodes_item_written_in_python_is_drawn_and_serialised(composition):
    with pytest.raises(TypeError):
        OrvComposerNodesItem("x", composition)
    star = Star(composition)
    composition.addItem(star)
    image = composition.printPageAsRaster(0, QSize(210, 297))
    assert star.drawn >= 1 and QColor(image.pixel(20, 15)).blue() == 255
    doc = QDomDocument()
    root = doc.createElement("root")
    assert star.writeXML(root, doc)
    element = root.firstChildElement("Star")
    assert element.attribute("fill") == "blue" and element.elementsByTagName("node").count() == 3
    other = Star(composition)
    assert other.readXML(element, doc) and other.style == "blue"
    assert star.type() == OrvComposerItem.ComposerItem


def test_missing_node_functions_are_reported_and_refused(composition, capsys):
    class Bare(OrvComposerNodesItem):
        pass

    bare = Bare("Bare", polygon_of((0, 0), (5, 5)), composition)
    assert not bare.removeNode(0) and bare.nodesSize() == 2
    assert not bare.addNode(QPointF(1, 1), False)
    bare.paint(None, None, None)
    assert "_removeNode" in capsys.readouterr().err
    with pytest.raises(TypeError):
        OrvComposerNodesItem._removeNode(bare, 0)


def test_python_owned_polygon_is_freed_with_its_python_object(composition):
    # Not added to the composition: dropping it deletes the native item.
    item = OrvComposerPolygon(polygon_of((0, 0), (1, 0), (1, 1)), None)
    alive = []
    item.destroyed.connect(lambda: alive.append(False))
    del item
    gc.collect()
    assert alive == [False]
