"""Careless or hostile calls on shapes, arrows, node items and pictures: an
answer or a clear Python exception, never a crash (child interpreters)."""

PRELUDE = """
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QPointF, QRectF, QSize
from PyQt5.QtGui import QImage, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument
app = QApplication([])
c = OrvComposition(OrvMapSettings())
shape = OrvComposerShape(1, 2, 30, 40, c)
arrow = OrvComposerArrow(QPointF(0, 0), QPointF(50, 50), c)
polygon = OrvComposerPolygon(QPolygonF([QPointF(0, 0), QPointF(10, 0), QPointF(5, 5)]), c)
c.addComposerPolygon(polygon)
line = OrvComposerPolyline(None)
picture = OrvComposerPicture(c)
loose = OrvComposerPicture(None)
doc = QDomDocument()
elem = doc.createElement("x")
def template(text):
    d = QDomDocument()
    d.setContent(text)
    return d
def render():
    return c.printPageAsRaster(0, QSize(100, 140)).isNull()
"""

CASES = [
    "(shape.setCornerRadius(float('nan')), shape.cornerRadius())[-1]",
    "(shape.setCornerRadius(-4), shape.cornerRadius())[-1]",
    "(shape.setCornerRadius(1e308), render())[-1]",
    "shape.setShapeStyleSymbol(OrvFillSymbolV2([]))",
    "(shape.setShapeStyleSymbol(OrvFillSymbolV2([])), render())[-1]",
    "shape.paint(None, None, None)",
    "shape.readXML(elem, doc)",
    "(shape.setSceneRect(QRectF(0, 0, -5, float('inf'))), render())[-1]",
    "(arrow.setArrowHeadWidth(float('inf')), arrow.arrowHeadWidth())[-1]",
    "(arrow.setArrowHeadWidth(-3), render())[-1]",
    "(arrow.setMarkerMode(OrvComposerArrow.SVGMarker), arrow.setStartMarker('/nonexistent.svg'), arrow.setEndMarker('/dev/zero'), render())[-1]",
    "arrow.setLineSymbol(None)",
    "(arrow.setSceneRect(QRectF(float('nan'), 0, 10, 10)), render())[-1]",
    "OrvComposerArrow(QPointF(float('nan'), 1e308), QPointF(float('inf'), 0), c).sceneBoundingRect().isValid()",
    "arrow.readXML(elem, doc)",
    "polygon.addNode(QPointF(float('nan'), 0), False)",
    "polygon.moveNode(99, QPointF())",
    "polygon.moveNode(0, QPointF(float('inf'), 0))",
    "polygon.removeNode(-1)",
    "polygon.setSelectedNode(10**9)",
    "polygon.nodeAtPosition(QPointF(float('nan'), 0))",
    "line.addNode(QPointF(1, 1)), line.addNode(QPointF(2, 2)), line.removeNode(0), line.nodesSize()",
    "line.paint(None, None, None)",
    "(polygon.setSceneRect(QRectF(0, 0, 0, 0)), render())[-1]",
    "polygon.readXML(elem, doc)",
    "c.loadFromTemplate(template(\"<Composition paperWidth='210' paperHeight='297'><ComposerPolygon><nodes><node x='nan' y='1'/><node x='1e308' y='-1e308'/></nodes><symbol type='marker'/></ComposerPolygon><ComposerShape shapeType='99' cornerRadius='-inf'/><ComposerArrow markerMode='7' arrowHeadWidth='nan'><StartPoint x='a' y='b'/></ComposerArrow><ComposerPicture file='/dev/zero' resizeMode='-2' pictureRotation='inf' mapId='5'/></Composition>\")) and render()",
    "(picture.setPicturePath('/dev/zero'), picture.mode())[-1]",
    "(picture.setPicturePath('/'), picture.mode())[-1]",
    "(picture.setPicturePath('http://127.0.0.1:1/x.png'), picture.mode())[-1]",
    "(picture.setPicturePath('ftp://nowhere/x.svg'), picture.mode())[-1]",
    "(picture.setPictureRotation(float('nan')), picture.pictureRotation())[-1]",
    "(picture.setResizeMode(OrvComposerPicture.FrameToImageSize), picture.setSceneRect(QRectF(0, 0, 1e308, -1)), render())[-1]",
    "picture.setRotationMap(-5), picture.useRotationMap()",
    "loose.setRotationMap(3), loose.rotationMap()",
    "loose.refreshPicture(None)",
    "loose.paint(None, None, None)",
    "picture.readXML(elem, doc)",
    "picture.cornerPointOnRotatedAndScaledRect(float('nan'), 0)",
]


def test_hostile_calls_on_item_kinds_answer_without_crashing(run_cases):
    results = run_cases(CASES, PRELUDE)
    crashed = {case: r for case, r in results.items() if r.startswith(("crashed", "hung"))}
    assert not crashed
    assert results["(shape.setCornerRadius(float('nan')), shape.cornerRadius())[-1]"] == "0.0"
    assert results["(shape.setCornerRadius(-4), shape.cornerRadius())[-1]"] == "0.0"
    assert results["polygon.moveNode(99, QPointF())"] == "False"
    assert results["polygon.addNode(QPointF(float('nan'), 0), False)"] == "False"
    assert results["(picture.setPicturePath('/dev/zero'), picture.mode())[-1]"] == "2"
    assert results["(picture.setPicturePath('http://127.0.0.1:1/x.png'), picture.mode())[-1]"] == "2"
    assert results["(picture.setPictureRotation(float('nan')), picture.pictureRotation())[-1]"] == "0.0"
    assert results["loose.setRotationMap(3), loose.rotationMap()"] == "(None, -1)"
    renders = [r for case, r in results.items() if "render()" in case]
    assert renders and all(r == "False" for r in renders), results
