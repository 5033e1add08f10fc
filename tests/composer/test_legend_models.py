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
