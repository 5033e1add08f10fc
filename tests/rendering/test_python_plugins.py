"""Plug-ins written as new users write them, drawn by the render jobs: a
renderer that makes a new symbol for every feature and keeps none, an
expression function unregistered while a map that calls it draws, an
expression function that returns a value of no usable type, and overrides
that fail on several worker threads at once. The crashes these could cause
are races and reads of freed memory, so each runs in several child
interpreters at once with freed memory overwritten (MALLOC_PERTURB_)."""
import json
import os
import subprocess
import sys

import pytest

from orvo._core import OrvExpression, OrvExpressionContext

PRELUDE = r'''
import json, sys, time
from PyQt5.QtCore import QCoreApplication, QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from orvo._core import *
app = QCoreApplication([])

def points_layer(name, count=100):
    """count points on a grid of ten by ten cells over the map."""
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=n:integer", name, "memory")
    features = []
    for i in range(count):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("Point (%d %d)" % (5 + i % 10 * 10, 5 + i // 10 % 10 * 10)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    return layer

def settings(layers):
    OrvMapLayerRegistry.instance().addMapLayers(layers, False)
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setExtent(OrvRectangle(0, 0, 100, 100))
    ms.setOutputSize(QSize(100, 100))
    ms.setBackgroundColor(QColor("white"))
    ms.setLayers([l.id() for l in layers])
    return ms

def render(kind, ms):
    """The image and the errors of a render job of that kind."""
    if kind == "custom painter":
        image = QImage(ms.outputSize(), QImage.Format_ARGB32_Premultiplied)
        image.fill(QColor("white"))
        painter = QPainter(image)
        job = OrvMapRendererCustomPainterJob(ms, painter)
        job.start()
        job.waitForFinished()
        painter.end()
    else:
        job = {"sequential": OrvMapRendererSequentialJob, "parallel": OrvMapRendererParallelJob}[kind](ms)
        job.start()
        job.waitForFinished()
        image = job.renderedImage()
    return image, [e.message for e in job.errors()]

def red(image):
    """The number of red pixels."""
    n = 0
    for y in range(image.height()):
        for x in range(image.width()):
            c = QColor(image.pixel(x, y))
            n += c.red() > 200 and c.green() < 90 and c.blue() < 90
    return n

class Points(OrvFeatureRendererV2):
    """A renderer as a first plug-in is written: a new symbol for every
    feature, kept (keep) or not."""

    def __init__(self, keep, levels):
        super().__init__("pythonPoints")
        self.keep, self.levels, self.kept = keep, levels, []
        self.setUsingSymbolLevels(levels)

    def symbolForFeature2(self, feature, context):
        symbol = OrvMarkerSymbolV2.createSimple({"size": "3", "color": "255,0,0", "outline_style": "no"})
        if self.keep:
            self.kept.append(symbol)
        return symbol

    def capabilities(self):
        return OrvFeatureRendererV2.SymbolLevels

    def startRender(self, context, fields):
        pass

    def stopRender(self, context):
        pass

    def usedAttributes(self):
        return []

    def clone(self):
        return Points(self.keep, self.levels)
'''


def run_children(tmp_path, script, args, copies=6):
    """Runs script (after PRELUDE) in copies child interpreters at once for
    each argument list; returns their outputs (the JSON each prints last)."""
    path = tmp_path / "child.py"
    path.write_text(PRELUDE + script)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", MALLOC_PERTURB_="165",
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    children = [subprocess.Popen([sys.executable, str(path)] + list(a), env=env, cwd=str(tmp_path), text=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for a in args for _ in range(copies)]
    outputs = []
    for child in children:
        out, err = child.communicate(timeout=300)
        assert child.returncode == 0, "crashed (%d): %s" % (child.returncode, err[-2000:])
        outputs.append((json.loads(out.strip().splitlines()[-1]), err))
    return outputs


FRESH_SYMBOLS = r'''
kind, levels = sys.argv[1], sys.argv[2] == "levels"
drawn = []
for keep in (True, False):
    layers = [points_layer("p%d" % i) for i in range(4)]
    for layer in layers:
        layer.setRendererV2(Points(keep, levels))
    image, errors = render(kind, settings(layers))
    drawn.append([red(image), errors])
    OrvMapLayerRegistry.instance().removeAllMapLayers()
print(json.dumps(drawn))
'''


@pytest.mark.parametrize("levels", ["features", "levels"])
@pytest.mark.parametrize("kind", ["sequential", "parallel", "custom painter"])
def test_a_symbol_the_renderer_keeps_nowhere_is_drawn(tmp_path, kind, levels):
    for (kept, fresh), _ in run_children(tmp_path, FRESH_SYMBOLS, [(kind, levels)]):
        assert kept[0] > 100 and kept[1] == []
        assert fresh == kept


UNREGISTERED = r'''
calls = [0]

class Always(OrvExpression.Function):
    def __init__(self):
        super().__init__("plugin_always", 0, "Custom")

    def funcV2(self, values, context, parent):
        calls[0] += 1
        # From a worker thread, while the other layers' workers evaluate it.
        if calls[0] == 60:
            OrvExpression.unregisterFunction("plugin_always")
        return True

assert OrvExpression.registerFunction(Always())
layers = []
for i in range(4):
    layer = points_layer("p%d" % i, 400)
    root = OrvRuleBasedRendererV2.Rule(None)
    root.appendChild(OrvRuleBasedRendererV2.Rule(
        OrvMarkerSymbolV2.createSimple({"size": "3", "color": "255,0,0", "outline_style": "no"}), 0, 0, "plugin_always()"))
    layer.setRendererV2(OrvRuleBasedRendererV2(root))
    layers.append(layer)
image, errors = render(sys.argv[1], settings(layers))
print(json.dumps({"errors": errors, "known": OrvExpression.isFunctionName("plugin_always")}))
'''


@pytest.mark.parametrize("kind", ["sequential", "parallel"])
def test_a_function_unregistered_while_the_map_draws(tmp_path, kind):
    for out, _ in run_children(tmp_path, UNREGISTERED, [(kind,)]):
        assert not out["known"]
        # The layers whose features came after say why they drew no more.
        assert any("function is not known: plugin_always" in e for e in out["errors"]), out["errors"]


class Returns(OrvExpression.Function):
    def __init__(self, value):
        super().__init__("plugin_returns", 0, "Custom")
        self.value = value

    def funcV2(self, values, context, parent):
        return eval(self.value)


@pytest.mark.parametrize("value, usable", [
    ("object()", False), ("[1, object()]", False), ("{'a': object()}", False),
    ("3", True), ("'text'", True), ("[1, 'a']", True), ("{'a': 2.5}", True), ("None", True)])
def test_a_function_result_of_no_usable_type_is_reported(capsys, value, usable):
    function = Returns(value)
    assert OrvExpression.registerFunction(function)
    try:
        result = OrvExpression("plugin_returns()").evaluate(OrvExpressionContext())
        err = capsys.readouterr().err
    finally:
        OrvExpression.unregisterFunction("plugin_returns")
    assert ("TypeError: invalid result from Returns.funcV2()" in err) == (not usable), err
    if usable:
        assert result == eval(value)
    else:
        assert result is None


WRONG_TYPE = r'''
import threading

class SlowStream:
    """A stream whose writes let other threads run, as a slow terminal's do."""
    def __init__(self):
        self.parts = []

    def write(self, text):
        time.sleep(0.0002)
        self.parts.append(text)
        return len(text)

    def flush(self):
        pass

class Wrong(Points):
    def symbolForFeature2(self, feature, context):
        return "not a symbol"

    def clone(self):
        return Wrong(False, False)

layers = [points_layer("p%d" % i, 30) for i in range(4)]
for layer in layers:
    layer.setRendererV2(Wrong(False, False))
stream = sys.stderr = SlowStream()
render("parallel", settings(layers))
sys.stderr = sys.__stderr__
print(json.dumps("".join(stream.parts).split("\n")))
'''


def test_failures_on_worker_threads_are_reported_whole(tmp_path):
    for lines, _ in run_children(tmp_path, WRONG_TYPE, [()], copies=3):
        assert lines[-1] == "" and len(lines) > 100
        mixed = [line for line in lines[:-1]
                 if not line.startswith("TypeError: invalid result from Wrong.symbolForFeature2(), ")
                 or line.count("TypeError") != 1]
        assert mixed == []
