"""Ctrl-C while the core runs a function written in Python: the interrupt
reaches the script as KeyboardInterrupt soon after the signal, and the loop
that called the function stops at its next step (as sqlite3 stops a query
whose Python function was interrupted), where it was printed, cleared and
the loop ran on to its end. Each case runs in a child interpreter that is
sent SIGINT once its loop has started; the loops would take over a minute."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from interrupting_callbacks import CALLBACKS

PRELUDE = textwrap.dedent(r'''
    import signal, sys, time
    # Ctrl-C raises KeyboardInterrupt, also where the child started with
    # SIGINT ignored (a test run started in the background).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor, QImage, QPainter
    from PyQt5.QtWidgets import QApplication
    from orvo._core import *
    app = QApplication([])
    COUNT = 60000

    def started():
        print("started", flush=True)

    class Slow(OrvExpression.Function):
        def __init__(self):
            super().__init__("py_slow", 1, "Custom", "Waits a millisecond.")
        def funcV2(self, values, context, parent):
            if not hasattr(self, "announced"):
                self.announced = True
                started()
            time.sleep(0.001)
            return values[0]

    slow = Slow()
    OrvExpression.registerFunction(slow)

''') + CALLBACKS + textwrap.dedent(r'''
    class SlowRenderer(OrvFeatureRendererV2):
        def __init__(self):
            super().__init__("pythonSlow")
            self.symbol = OrvMarkerSymbolV2.createSimple({"size": "2"})
        def symbolForFeature2(self, feature, context):
            if not hasattr(self, "announced"):
                self.announced = True
                started()
            time.sleep(0.001)
            return self.symbol
        def startRender(self, context, fields):
            pass
        def stopRender(self, context):
            pass
        def usedAttributes(self):
            return []
        def clone(self):
            return SlowRenderer()

    class SlowDot(OrvMarkerSymbolLayerV2):
        def layerType(self):
            return "PySlowDot"
        def properties(self):
            return {}
        def clone(self):
            return SlowDot()
        def startRender(self, context):
            pass
        def stopRender(self, context):
            pass
        def renderPoint(self, point, context):
            if not hasattr(self, "announced"):
                self.announced = True
                started()
            time.sleep(0.001)

    def drawn_by(renderer):
        layer = points_layer()
        layer.setRendererV2(renderer)
        return settings(layer)

    def render(job_class, ms):
        if job_class is OrvMapRendererCustomPainterJob:
            image = QImage(ms.outputSize(), QImage.Format_ARGB32_Premultiplied)
            painter = QPainter(image)
            job = job_class(ms, painter)
            job.start()
            job.waitForFinished()
            painter.end()
        else:
            job = job_class(ms)
            job.start()
            job.waitForFinished()
''')

CASES = {
    # The peer: sqlite3 stops a query whose Python function was interrupted.
    "sqlite3 peer": '''
        import sqlite3
        db = sqlite3.connect(":memory:")
        db.create_function("py_slow", 1, lambda v: (started() if v == 0 else None, time.sleep(0.001), v)[2])
        db.execute("CREATE TABLE t(v)")
        db.executemany("INSERT INTO t VALUES (?)", [(i,) for i in range(COUNT)])
        try:
            rows = db.execute("SELECT v FROM t WHERE py_slow(v) > %d" % (COUNT - 5)).fetchall()
        except sqlite3.OperationalError:
            # sqlite3 ends the query with its own error for the interrupt.
            raise KeyboardInterrupt from None
    ''',
    "filter function of an iterator": '''
        layer = points_layer()
        rows = [f.id() for f in layer.getFeatures(OrvFeatureRequest().setFilterExpression("py_slow(n) > %d" % (COUNT - 5)))]
    ''',
    "aggregate over a function": '''
        layer = points_layer()
        value = layer.aggregate(OrvAggregateCalculator.Sum, "py_slow(n)")
    ''',
    "renderer, sequential job": '''
        render(OrvMapRendererSequentialJob, drawn_by(SlowRenderer()))
    ''',
    "renderer, parallel job": '''
        render(OrvMapRendererParallelJob, drawn_by(SlowRenderer()))
    ''',
    "symbol layer, custom painter job": '''
        render(OrvMapRendererCustomPainterJob, drawn_by(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([SlowDot()]))))
    ''',
    "layout export": '''
        ms = drawn_by(SlowRenderer())
        composition = OrvComposition(ms)
        composition.setPaperSize(210, 297)
        item = OrvComposerMap(composition, 10, 10, 100, 80)
        composition.addComposerMap(item)
        item.setNewExtent(OrvRectangle(0, 0, 100, 100))
        exported = composition.exportAsPDF(sys.argv[1])
    ''',
}

SCRIPT = PRELUDE + textwrap.dedent('''
    try:
        start = time.monotonic()
        BODY
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
''')


@pytest.mark.parametrize("case", sorted(CASES))
def test_ctrl_c_in_a_python_callback_stops_the_script(tmp_path, case):
    body = textwrap.indent(textwrap.dedent(CASES[case]), "    ")
    script = tmp_path / "child.py"
    script.write_text(SCRIPT.replace("    BODY\n", body))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, str(script), str(tmp_path / "out.pdf")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline().strip() == "started", child.stderr.read()
        time.sleep(0.3)
        signalled = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        took = time.monotonic() - signalled
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert out.split() == ["interrupted"], (out, err)
    # The interrupt is the script's: not shown as a failed override.
    assert "KeyboardInterrupt" not in err, err
    assert took < 3, took
    assert not (tmp_path / "out.pdf").exists()
