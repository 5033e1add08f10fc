"""Calls a careless or hostile script makes: each gives an answer or a clear
Python exception, never a crash (each case runs in a child interpreter)."""

PRELUDE = """
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QPointF, QRectF, QSize
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtXml import QDomDocument
app = QApplication([])
c = OrvComposition(OrvMapSettings())
loose = OrvComposerItem(None)
item = OrvComposerItem(1, 2, 3, 4, c)
c.addItem(item)
frame = OrvComposerFrame(c, None, 0, 0, 10, 10)
doc = QDomDocument()
elem = doc.createElement("x")
def template(text):
    d = QDomDocument()
    d.setContent(text)
    return d
"""

CASES = [
    "loose.paint(None, None, None)",
    "(loose.beginCommand('x'), loose.endCommand(), loose.page())[-1]",
    "loose.setItemPosition(1, 2, page=5)",
    "loose.createExpressionContext() is not None",
    "item.paint(None, None, None)",
    "item.addItem(None)",
    "(item.setItemRotation(float('nan')), item.itemRotation())[-1]",
    "item.setSceneRect(QRectF(0, 0, -5, float('inf')))",
    "(item.setTransparency(-50), item.transparency())[-1]",
    "item.readXML(elem, doc)",
    "item._readXML(elem, doc)",
    "frame.paint(None, None, None)",
    "frame.isEmpty()",
    "c.renderPage(None, 0)",
    "c.renderPage(QPainter(), 0)",
    "c.renderRect(None, QRectF(0, 0, 10, 10))",
    "(c.setNumPages(-3), c.numPages())[-1]",
    "(c.setNumPages(10**6), c.numPages())[-1]",
    "c.removeComposerItem(None)",
    "c.setSelectedItem(None)",
    "c.ungroupItems(None)",
    "c.groupItems([item, item, loose])",
    "c.raiseItem(None)",
    "c.itemPageNumber(None)",
    "c.removeSnapLine(None)",
    "(c.setPrintResolution(0), c.printResolution())[-1]",
    "c.printPageAsRaster(0, QSize(-5, -5), -3).isNull()",
    "(c.beginCommand(None, 'x'), c.endCommand())[-1]",
    "c.addItemsFromXML(elem, doc)",
    "c.loadFromTemplate(template(\"<Composer><Composition numPages='99999999' paperWidth='210' paperHeight='297'/></Composer>\")) and c.numPages()",
    "c.loadFromTemplate(template(\"<Composition paperWidth='nan' paperHeight='297'/>\"))",
    "c.loadFromTemplate(template(\"<Composition paperWidth='210' paperHeight='297'><ComposerBaseItem><ComposerItem x='nan' y='1e308' width='-4' height='inf' zValue='nan' blendMode='999' frameJoinStyle='-7'/></ComposerBaseItem><ComposerItemGroup><ComposerItemGroupElement uuid='nobody'/></ComposerItemGroup></Composition>\"))",
    "c.loadFromTemplate(QDomDocument(), {'a': 'b'})",
    "c.atlasComposition().prepareForFeature(5)",
    "c.atlasComposition().prepareForFeature(None)",
    "c.atlasComposition().nameForPage(-1)",
    "c.atlasComposition().currentGeometry().isEmpty()",
    "c.setAtlasMode(OrvComposition.ExportAtlas)",
    "OrvComposerUtils.largestRotatedRectWithinBounds(QRectF(), QRectF(0, 0, 1, 1), 45)",
    "OrvComposerUtils.relativePosition(1, 2, 2, 3, 4)",
    "OrvComposerUtils.decodePresetPaperSize('nonsense')",
    "OrvComposerUtils.drawText(None, QPointF(), 'x', app.font())",
    "OrvComposerUtils.rotate(30)",
    "loose.rotate(30)",
    "loose.imageSizeConsideringRotation(90)",
    "OrvPaperItem(None).paint(None, None, None)",
    "OrvComposerEffect().setCompositionMode(QPainter.CompositionMode_Multiply)",
    "c.itemsModel().data(c.itemsModel().index(99, 0), 0)",
    "c.itemsModel().dropMimeData(None, 2, 0, 0, c.itemsModel().index(0, 0))",
]


def test_hostile_calls_answer_without_crashing(run_cases):
    results = run_cases(CASES, PRELUDE)
    crashed = {case: r for case, r in results.items() if r.startswith(("crashed", "hung"))}
    assert not crashed
    assert results["(c.setNumPages(-3), c.numPages())[-1]"] == "1"
    assert results["(c.setNumPages(10**6), c.numPages())[-1]"] == "1"
    assert results["OrvComposerUtils.rotate(30)"] == "(0.0, 0.0)"
    assert results["loose.rotate(30)"] == "(0.0, 0.0)"
    assert results["c.printPageAsRaster(0, QSize(-5, -5), -3).isNull()"] == "False"
    assert results["c.ungroupItems(None)"] == "[]"
    assert results["c.loadFromTemplate(QDomDocument(), {'a': 'b'})"] == "False"
