"""Every link that layout objects make between signals and slots holds: a
scenario that builds every kind of layout item and multi-frame, links them
to maps, the atlas and the layer registry, moves, refreshes, reads back from
XML and deletes them, while Qt reports no connection that failed."""

SCENARIO = r'''
import json, warnings
from PyQt5.QtCore import QPointF, QtMsgType, qInstallMessageHandler
from PyQt5.QtWidgets import QApplication
app = QApplication([])
warnings.simplefilter("ignore", DeprecationWarning)
failed = []

def on_message(kind, context, text):
    if "QObject::connect" in text or "QObject::disconnect" in text or "No such signal" in text or "No such slot" in text:
        failed.append(text)

qInstallMessageHandler(on_message)
import orvo._core as core
from orvo._core import *

layer = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string", "places", "memory")
f = OrvFeature(layer.fields())
f.setAttributes(["a"])
f.setGeometry(OrvGeometry.fromPoint(OrvPoint(10, 10)))
assert layer.dataProvider().addFeatures([f])[0]
OrvMapLayerRegistry.instance().addMapLayer(layer)
OrvProject.instance().layerTreeRoot().addLayer(layer)

c = OrvComposition(OrvMapSettings())
m = OrvComposerMap(c, 10, 10, 100, 100)
c.addComposerMap(m)
m.setNewExtent(OrvRectangle(0, 0, 100, 100))

# Every item and multi-frame class that is made from a composition alone.
made = []
for name in sorted(dir(core)):
    kind = getattr(core, name)
    if not isinstance(kind, type) or not issubclass(kind, (OrvComposerItem, OrvComposerMultiFrame)):
        continue
    if kind in (OrvComposerMap, OrvPaperItem):
        continue
    for args in ((c,), (c, False), (10, 10, 50, 50, c)):
        try:
            item = kind(*args)
        except TypeError:
            continue
        made.append(item)
        break
for item in made:
    if isinstance(item, OrvComposerItem):
        c.addItem(item)
    else:
        c.addMultiFrame(item)
    for link, arg in (("setComposerMap", m), ("setRotationMap", m.id()), ("setFrameMap", m.id())):
        if hasattr(item, link):
            getattr(item, link)(arg)
for item in made:
    if isinstance(item, OrvComposerLegend):
        item.setLegendFilterByMapEnabled(True)
        item.setLegendFilterOutAtlas(True)
grid = m.grid()
overview = m.overview()
overview.setFrameMap(m.id())

atlas = c.atlasComposition()
atlas.setCoverageLayer(layer)
atlas.setEnabled(True)
c.setAtlasMode(OrvComposition.ExportAtlas)
atlas.beginRender()
atlas.prepareForFeature(0)
atlas.endRender()
c.setAtlasMode(OrvComposition.AtlasOff)

m.setNewExtent(OrvRectangle(0, 0, 200, 200))
m.setMapRotation(15)
m.setLayerStyleOverrides({})
c.refreshItems()
c.printPageAsRaster(0, dpi=10)

old = OrvLegendModel()
old.setAutoUpdate(True)
extra = OrvVectorLayer("Point?crs=EPSG:3857", "extra", "memory")
OrvMapLayerRegistry.instance().addMapLayer(extra)
OrvMapLayerRegistry.instance().removeMapLayer(extra.id())
old.setAutoUpdate(False)

from PyQt5.QtXml import QDomDocument
doc = QDomDocument()
root = doc.createElement("Composer")
doc.appendChild(root)
assert c.writeXML(root, doc)
copy = OrvComposition(OrvMapSettings())
assert copy.loadFromTemplate(doc)
copy.refreshItems()

c.removeComposerItem(m)
c.undoStack().undo()
c.undoStack().redo()
print(json.dumps({"failed": failed, "made": len(made)}))
'''


def test_no_link_between_layout_objects_fails(run_py):
    got = run_py(SCENARIO)
    assert got["made"] >= 12
    assert got["failed"] == []
