"""The legend's models under Qt's model tester while their trees change:
the layer-tree-based model keeps its root group alive and makes indexes
only of live objects; the older item model and its legend items."""
import os

import pytest

HELPERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layertree")

PRELUDE = r'''
import gc, json, sys
sys.path.insert(0, %(helpers)r)
from PyQt5.QtCore import QModelIndex, Qt
from PyQt5.QtGui import QGuiApplication
from PyQt5.QtTest import QAbstractItemModelTester
app = QGuiApplication([])
from legend_helpers import categorized_layer, point_layer
from orvo._core import *

registry = OrvMapLayerRegistry.instance()
places = categorized_layer("Places", {"alpha": "#ff0000", "beta": "#00ff00"})
roads = point_layer("Roads")
registry.addMapLayers([places, roads], False)
failures = []
def tester(model):
    return QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)
from PyQt5.QtCore import qInstallMessageHandler
qInstallMessageHandler(lambda kind, ctx, msg: failures.append(msg) if "FAIL" in msg else None)
out = {}
'''


@pytest.fixture
def run(run_py):
    def go(body):
        return run_py(PRELUDE % {"helpers": HELPERS} + body + "\nprint(json.dumps(out))\n")
    return go


def test_model_v2_keeps_its_root_and_shows_the_tree_without_check_boxes(run):
    got = run('''
def make():
    group = OrvLayerTreeGroup()
    group.addLayer(places)
    sub = group.addGroup("Sub")
    return OrvLegendModelV2(group)
model = make()
gc.collect()
t = tester(model)
root = model.rootGroup()
root.children()[1].addLayer(roads)
root.addGroup("Later")
root.removeChildNode(root.children()[2])
root.children()[0].setCustomProperty("legend/title-label", "Named places")
layer_index = model.index(0, 0)
entry = model.index(0, 0, layer_index)
out["rows"] = [model.rowCount(), model.rowCount(layer_index), model.data(entry, Qt.DisplayRole),
               model.data(layer_index, Qt.DisplayRole), model.data(layer_index, Qt.CheckStateRole),
               bool(model.flags(layer_index) & Qt.ItemIsUserCheckable), bool(model.flags(layer_index) & Qt.ItemIsEnabled)]
out["failures"] = failures
''')
    assert got["rows"] == [2, 2, "alpha", "Named places", None, False, True]
    assert got["failures"] == []


def test_indexes_made_from_python_never_point_at_freed_objects(run):
    got = run('''
class Model(OrvLegendModelV2):
    def make(self, row, column, obj=None):
        return self.createIndex(row, column) if obj is None else self.createIndex(row, column, obj)
group = OrvLayerTreeGroup()
group.addLayer(places)
model = Model(group)
plain = model.make(0, 0)
idx = model.make(1, 2, 42)
text = model.make(0, 0, "x" * 50)
gc.collect()
out["plain"] = [plain.row(), plain.column(), plain.internalId()]
out["kept"] = [idx.internalPointer(), text.internalPointer() == "x" * 50, idx.internalId() != 42]
# The model reads nothing through a pointer it does not know.
out["unknown"] = [model.data(idx, Qt.DisplayRole), model.rowCount(text), model.parent(text).isValid()]
''')
    assert got["plain"] == [0, 0, 0]
    assert got["kept"] == [42, True, True]
    assert got["unknown"] == [None, 0, False]


def test_item_model_builds_rows_from_a_tree_and_moves_them_by_drag_and_drop(run):
    got = run('''
import warnings
from PyQt5.QtCore import Qt
model = OrvLegendModel()
t = tester(model)
group = OrvLayerTreeGroup()
group.addLayer(places)
sub = group.addGroup("Transport")
sub.addLayer(roads)
model.setLayerSetAndGroups(group)
del group, sub
gc.collect()
def rows(parent=None):
    parent = parent or model.invisibleRootItem()
    out = []
    for i in range(parent.rowCount()):
        item = parent.child(i)
        out.append([type(item).__name__, item.text(), int(item.itemType()), rows(item)])
    return out
out["tree"] = rows()
layer_index = model.index(0, 0)
data = model.mimeData([layer_index])
transport = model.index(1, 0)
out["drop"] = [model.dropMimeData(data, Qt.MoveAction, 0, 0, transport),
               model.dropMimeData(data, Qt.MoveAction, 0, 0, model.index(0, 0, layer_index)),
               model.removeRows(0, 1), model.removeRows(5, 1)]
out["moved"] = rows()
model.setLayerSet([places.id(), roads.id()])
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    model.setLayerSetAndGroups([places.id(), roads.id()], [["Roads only", [roads.id()]]])
out["deprecated"] = [w.category.__name__ for w in caught]
out["grouped"] = rows()
bad = []
for second in ("text", (("g", []),), None, [("g", [roads.id()])]):
    try:
        model.setLayerSetAndGroups([places.id()], second)
        bad.append(None)
    except TypeError:
        bad.append("TypeError")
out["bad"] = bad
from PyQt5.QtXml import QDomDocument
doc = QDomDocument()
elem = doc.createElement("Legend")
doc.appendChild(elem)
model.setAutoUpdate(True)
assert model.writeXML(elem, doc)
copy = OrvLegendModel()
t2 = tester(copy)
assert copy.readXML(elem.firstChildElement("Model"), doc)
out["xml"] = [rows() == [[r[0], r[1], r[2], r[3]] for r in rows()], copy.autoUpdate(),
              [[copy.item(i).text(), copy.item(i).itemType() == model.item(i).itemType()] for i in range(copy.rowCount())]]
registry.removeMapLayer(places.id())
out["followed"] = [model.item(i).text() for i in range(model.rowCount())]
out["failures"] = failures
''')
    assert got["tree"] == [
        ["OrvComposerLayerItem", "Places", 1001, [["OrvComposerSymbolV2Item", "alpha", 1002, []],
                                                  ["OrvComposerSymbolV2Item", "beta", 1002, []]]],
        ["OrvComposerGroupItem", "Transport", 1000, [["OrvComposerLayerItem", "Roads", 1001,
                                                      [["OrvComposerSymbolV2Item", "", 1002, []]]]]]]
    # A layer drops into a group, not into a classification entry; the
    # source row then goes, and rows that do not exist are not removed.
    assert got["drop"] == [True, False, True, False]
    assert [r[1] for r in got["moved"]] == ["Transport"]
    assert [r[1] for r in got["moved"][0][3]] == ["Places", "Roads"]
    assert got["deprecated"] == ["DeprecationWarning"]
    assert [[r[1], [c[1] for c in r[3]]] for r in got["grouped"]] == [
        ["Places", ["alpha", "beta"]], ["Roads only", ["Roads"]]]
    assert got["bad"] == ["TypeError", "TypeError", "TypeError", "TypeError"]
    assert got["xml"][1:] == [True, [["Places", True], ["Roads only", True]]]
    assert got["followed"] == ["Roads only"]
    assert got["failures"] == []


def test_item_model_indexes_from_python_map_through_its_own_items(run):
    got = run('''
class Model(OrvLegendModel):
    def make(self, row, column, obj=0):
        return self.createIndex(row, column, obj)
model = Model()
model.setLayerSet([places.id()])
layer = model.item(0)
out["indexes"] = []
for obj in (0, 42, "text", layer, OrvComposerGroupItem("elsewhere")):
    idx = model.make(1, 0, obj)
    out["indexes"].append([idx.isValid(), model.data(idx, Qt.DisplayRole)])
''')
    # Only an item of the model gives rows under it; anything else is the top level.
    assert got["indexes"] == [[False, None], [False, None], [False, None], [True, "beta"], [False, None]]


def test_legend_items_keep_their_fields_and_symbols(run):
    got = run('''
from PyQt5.QtGui import QColor, QStandardItemModel
out["abstract"] = []
try:
    OrvComposerLegendItem()
    out["abstract"].append(None)
except TypeError:
    out["abstract"].append("TypeError")
class Mine(OrvComposerLegendItem):
    pass
m = Mine("text")
out["abstract"] += [m.style() == OrvComposerLegendStyle.Undefined, m.text()]
out["types"] = [int(cls().itemType()) for cls in (OrvComposerGroupItem, OrvComposerLayerItem,
                                                     OrvComposerSymbolV2Item, OrvComposerRasterSymbolItem)]
try:
    OrvComposerLegendItem.itemType(OrvComposerGroupItem())
    out["unbound"] = None
except TypeError:
    out["unbound"] = "TypeError"
layer_item = OrvComposerLayerItem("Places")
layer_item.setLayerID(places.id())
layer_item.setShowFeatureCount(True)
layer_item.setStyle(OrvComposerLegendStyle.Title)
layer_item.setUserText("user")
raster = OrvComposerRasterSymbolItem("r")
raster.setColor(QColor("#102030"))
c = raster.color()
raster.setColor(QColor("#ffffff"))
out["fields"] = [layer_item.layerID() == places.id(), layer_item.showFeatureCount(),
                 layer_item.style() == OrvComposerLegendStyle.Title, layer_item.userText(), c.name()]
single = OrvComposerLayerItem("Roads")
single.setLayerID(roads.id())
single.setDefaultStyle()
layer_item.setDefaultStyle()
out["defaults"] = [single.style() == OrvComposerLegendStyle.Hidden, layer_item.style() == OrvComposerLegendStyle.Subgroup]

from legend_helpers import marker
item = OrvComposerSymbolV2Item("sym")
item.setSymbolV2(marker("#ff0000"))
gc.collect()
s = item.symbolV2()
copy = OrvComposerSymbolV2Item(item)
out["symbols"] = [type(s).__name__, s.color().name(), copy.symbolV2() is not s,
                  copy.symbolV2().color().name()]
del s, item
gc.collect()
out["symbols"].append(copy.symbolV2().color().name())
copy.setSymbolV2(None)
out["symbols"].append(copy.symbolV2() is None)

# A Python item's clone: the native model keeps what it returns.
class Proto(OrvComposerLegendItem):
    def clone(self):
        return Proto("made")
    def itemType(self):
        return OrvComposerLegendItem.GroupItem
model = QStandardItemModel(0, 1)
model.setItemPrototype(Proto("proto"))
model.insertRows(0, 2)
model.setData(model.index(1, 0), "set")
gc.collect()
made = model.item(1)
out["clone"] = [type(made).__name__, made.text(), made.itemType() == OrvComposerLegendItem.GroupItem]
''')
    assert got["abstract"] == ["TypeError", True, "text"]
    assert got["types"] == [1000, 1001, 1002, 1003]
    assert got["unbound"] == "TypeError"
    assert got["fields"] == [True, True, True, "user", "#102030"]
    assert got["defaults"] == [True, True]
    assert got["symbols"] == ["OrvMarkerSymbolV2", "#ff0000", True, "#ff0000", "#ff0000", True]
    assert got["clone"] == ["Proto", "set", True]
