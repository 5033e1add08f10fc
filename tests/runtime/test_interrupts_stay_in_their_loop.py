"""A KeyboardInterrupt in a Python function the core calls stops the loop
that made the call (an iterator, an aggregate, a render job, a layout
export, the vector writer), which says so, and nothing else: an iteration
made before it and read after, an iteration and a write on another thread
that straddle it, all run to their end, as sqlite3 stops only the query
whose function was interrupted. Each case runs in a child interpreter."""
import os
import subprocess
import sys
import textwrap

import pytest

from interrupting_callbacks import CALLBACKS

PRELUDE = textwrap.dedent(r'''
    import os, sys, threading
    from osgeo import ogr
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QImage, QPainter
    from PyQt5.QtWidgets import QApplication
    from orvo._core import *
    app = QApplication([])
    COUNT = 20000
    def stopped(call):
        """Runs call(): whether the script got the KeyboardInterrupt, and what call() answered otherwise."""
        try:
            return "no interrupt", call()
        except KeyboardInterrupt:
            return "interrupted", None
    OUT = sys.argv[1]
''') + CALLBACKS + textwrap.dedent(r'''
    class Gate:
        """Holds the thread beside at its 100th step until the loop was interrupted."""
        def __init__(self):
            self.reached, self.resume, self.steps = threading.Event(), threading.Event(), 0
        def step(self):
            self.steps += 1
            if self.steps == 100:
                self.reached.set()
                assert self.resume.wait(60)

    def drawn_by_raising_renderer():
        layer = points_layer(500)
        layer.setRendererV2(RaisingRenderer())
        return settings(layer)

    def render(job_class, ms):
        """Whether the script was interrupted, and the job's errors."""
        image = QImage(ms.outputSize(), QImage.Format_ARGB32_Premultiplied)
        painter = QPainter(image)
        job = job_class(ms, painter) if job_class is OrvMapRendererCustomPainterJob else job_class(ms)

        def run():
            job.start()
            job.waitForFinished()
        state, _ = stopped(run)
        job.waitForFinished()
        painter.end()
        return state, [e.message for e in job.errors()]

    class Converter(OrvVectorFileWriter.FieldValueConverter):
        def __init__(self, gate):
            super().__init__()
            self.gate = gate
        def convert(self, index, value):
            self.gate.step()
            return value

    big = points_layer()
    before = big.getFeatures()
    iterated, written = {}, {}
    iterator_gate, writer_gate = Gate(), Gate()

    def iterate_beside():
        it = big.getFeatures(OrvFeatureRequest())
        n = 0
        for f in it:
            n += 1
            iterator_gate.step()
        iterated.update(n=n, error=it.readError())

    def write_beside():
        result = OrvVectorFileWriter.writeAsVectorFormat(
            big, os.path.join(OUT, "beside.gpkg"), "UTF-8", big.crs(), "GPKG", fieldValueConverter=Converter(writer_gate))
        written.update(error=result[0], message=result[1])

    threads = [threading.Thread(target=iterate_beside), threading.Thread(target=write_beside)]
    for t in threads:
        t.start()
    assert iterator_gate.reached.wait(60) and writer_gate.reached.wait(60)
''')

EPILOGUE = textwrap.dedent(r'''
    iterator_gate.resume.set()
    writer_gate.resume.set()
    for t in threads:
        t.join(120)
    n = sum(1 for f in before)
    print("before", n, repr(before.readError()))
    print("thread iterator", iterated["n"], repr(iterated["error"]))
    ds = ogr.Open(os.path.join(OUT, "beside.gpkg"))
    print("thread writer", int(written["error"]), ds.GetLayer(0).GetFeatureCount() if ds else -1)
''')

# Each loop, and what it says of the interrupt.
CASES = {
    "iterator filter": '''
        it = big.getFeatures(OrvFeatureRequest().setFilterExpression("py_raise(n) >= 0"))
        state, rows = stopped(lambda: [f.id() for f in it])
        print("loop", state, "interrupted" in it.readError())
    ''',
    "aggregate": '''
        state, _ = stopped(lambda: big.aggregate(OrvAggregateCalculator.Sum, "py_raise(n)"))
        print("loop", state, raising.calls == 3)
    ''',
    "sequential job": '''
        state, errors = render(OrvMapRendererSequentialJob, drawn_by_raising_renderer())
        print("loop", state, any("interrupted" in e for e in errors))
    ''',
    "custom painter job": '''
        state, errors = render(OrvMapRendererCustomPainterJob, drawn_by_raising_renderer())
        print("loop", state, any("interrupted" in e for e in errors))
    ''',
    "layout export": '''
        ms = drawn_by_raising_renderer()
        composition = OrvComposition(ms)
        composition.setPaperSize(210, 297)
        item = OrvComposerMap(composition, 10, 10, 100, 80)
        composition.addComposerMap(item)
        item.setNewExtent(OrvRectangle(0, 0, 100, 100))
        pdf = os.path.join(OUT, "out.pdf")
        state, exported = stopped(lambda: composition.exportAsPDF(pdf))
        print("loop", state, not exported and not os.path.exists(pdf))
    ''',
    "vector writer": '''
        class Raising(OrvVectorFileWriter.FieldValueConverter):
            def convert(self, index, value):
                raise KeyboardInterrupt
        target = os.path.join(OUT, "interrupted.gpkg")
        state, result = stopped(lambda: OrvVectorFileWriter.writeAsVectorFormat(
            big, target, "UTF-8", big.crs(), "GPKG", fieldValueConverter=Raising()))
        print("loop", state, (result is None or result[0] != OrvVectorFileWriter.NoError) and not os.path.exists(target))
    ''',
}


def run_child(tmp_path, body):
    script = tmp_path / "child.py"
    # The threads beside are let go whatever the loop did.
    script.write_text(PRELUDE + "try:\n" + textwrap.indent(textwrap.dedent(body), "    ") + "finally:\n    pass\n" + EPILOGUE)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, str(script), str(tmp_path)], capture_output=True, text=True, env=env,
                          timeout=240)
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\n")


@pytest.mark.parametrize("case", sorted(CASES))
def test_an_interrupt_stops_its_own_loop_only(tmp_path, case):
    lines = run_child(tmp_path, CASES[case])
    # The loop that called the function stops, says so, and the script gets the interrupt.
    assert "loop interrupted True" in lines, lines
    assert "before 20000 ''" in lines, lines
    assert "thread iterator 20000 ''" in lines, lines
    assert "thread writer 0 20000" in lines, lines


def test_the_parallel_job_stops_every_layer_and_says_so(tmp_path):
    """The interrupt on a worker thread stops the job's other layers too."""
    lines = run_child(tmp_path, '''
        layers = []
        for i in range(4):
            layer = points_layer(3000)
            layer.setRendererV2(RaisingRenderer())
            layers.append(layer)
        ms = settings(layers[0])
        ms.setLayers([layer.id() for layer in layers])
        state, errors = render(OrvMapRendererParallelJob, ms)
        print("loop", state, any("interrupted" in e for e in errors) and RaisingRenderer.calls < 4 * 3000)
    ''')
    assert "loop interrupted True" in lines, lines
    assert "thread iterator 20000 ''" in lines and "thread writer 0 20000" in lines, lines
