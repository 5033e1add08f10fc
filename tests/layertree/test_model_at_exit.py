"""A script may end with a layer tree model alive over layers it owns, with
views over the model (a proxy model, a legend renderer) and renderers
written in Python: whatever order the interpreter takes them apart in, the
process ends cleanly. Each script runs many times with freed memory
scribbled over (MALLOC_PERTURB_), where a read of a deleted object shows."""
import os
import subprocess
import sys

import pytest

RUNS = 30

PRELUDE = '''
from PyQt5.QtCore import QSortFilterProxyModel
from orvo._core import *

app = OrvApplication([], False)
project = OrvProject.instance()
layers = []
for i in range(4):
    layer = OrvVectorLayer("Point?crs=epsg:4326&field=name:string", "layer%d" % i, "memory")
    f = OrvFeature(layer.fields())
    f.setAttributes(["a%d" % i])
    f.setGeometry(OrvGeometry.fromWkt("POINT(%d 1)" % i))
    layer.dataProvider().addFeatures([f])
    layer.styleManager().addStyleFromLayer("alt")
    layers.append(layer)
    # The script's own layers, shown in the project's tree.
    project.layerTreeRoot().addLayer(layer)
model = OrvLayerTreeModel(project.layerTreeRoot())
model.setLayerStyleOverrides({layers[0].id(): "alt", layers[2].id(): "alt"})

class Proxy(QSortFilterProxyModel):
    def filterAcceptsRow(self, row, parent):
        return True

proxy = Proxy()
proxy.setSourceModel(model)
assert proxy.rowCount() == 4
'''

SCRIPTS = {
    "proxy and override styles": PRELUDE,
    "legend, proxy and a Python renderer": PRELUDE + '''
class Dots(OrvFeatureRendererV2):
    def __init__(self):
        super().__init__("dots")
        self.sym = OrvMarkerSymbolV2.createSimple({})
    def symbolForFeature2(self, feature, context):
        return self.sym
    def startRender(self, context, fields):
        pass
    def stopRender(self, context):
        pass
    def usedAttributes(self):
        return []
    def clone(self):
        return Dots()
    def symbols2(self, context):
        return [self.sym]

for layer in layers[1:3]:
    layer.setRendererV2(Dots())
legend = OrvLegendRenderer(model, OrvLegendSettings())
assert legend.minimumSize().width() > 0
''',
    # The layers go first, the model and its views stay: the model forgets
    # the layers (their legend rows go), and its rows still answer.
    "layers deleted before the model": PRELUDE + '''
from PyQt5.QtCore import Qt
model.setFlag(OrvLayerTreeModel.ShowLegend, True)
del layer
layers.clear()
assert proxy.rowCount() == 4
for row in range(4):
    idx = proxy.index(row, 0)
    assert proxy.data(idx, Qt.DisplayRole) == "layer%d" % row
    assert proxy.rowCount(idx) == 0
    assert model.index2node(proxy.mapToSource(idx)).layer() is None, row
''',
}


@pytest.mark.parametrize("script", sorted(SCRIPTS))
def test_a_script_ending_with_a_model_alive_exits_cleanly(tmp_path, script):
    path = tmp_path / "script.py"
    path.write_text(SCRIPTS[script])
    runs = []
    for i in range(RUNS):
        env = dict(os.environ, MALLOC_PERTURB_=str(1 + (37 * i) % 254), QT_QPA_PLATFORM="offscreen",
                   XDG_RUNTIME_DIR=str(tmp_path))
        runs.append(subprocess.Popen([sys.executable, str(path)], env=env, cwd=str(tmp_path),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        if len(runs) % 6 == 0:
            for run in runs[-6:]:
                run.wait(120)
    statuses = []
    for run in runs:
        run.wait(120)
        statuses.append(run.returncode)
    errors = {run.stderr.read()[-2000:] for run in runs if run.returncode}
    assert statuses == [0] * RUNS, errors
