"""A KeyboardInterrupt that a Python function the core calls raises reaches
the script as that very exception, whatever SIGINT's disposition: Python's
own handler, SIGINT ignored (a script started by nohup, or in the
background from a shell that is not interactive), or a handler of the
script's own, which is not called, as plain Python's callbacks behave. The
loop that made the call stops; it is raised by the main thread after the
call returns, or by the loop's own call on the thread that raised it. Each
case runs in a child interpreter with a timeout."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

from interrupting_callbacks import CALLBACKS

PRELUDE = textwrap.dedent(r'''
    import signal, sys, threading
    handled = []
    if sys.argv[1] == "own handler":
        signal.signal(signal.SIGINT, lambda *args: handled.append(args[0]))
    elif sys.argv[1] == "python's handler":
        signal.signal(signal.SIGINT, signal.default_int_handler)
    from PyQt5.QtCore import QSize
    from PyQt5.QtWidgets import QApplication
    from orvo._core import *
    app = QApplication([])
    COUNT = 2000
''') + CALLBACKS + textwrap.dedent(r'''
    layer = points_layer()

    def report(got):
        calls = RaisingRenderer.calls or raising.calls
        print("got", got, "calls", calls, "handled", len(handled), flush=True)
''')

CASES = {
    "iterator filter": '''
        try:
            rows = [f.id() for f in layer.getFeatures(OrvFeatureRequest().setFilterExpression("py_raise(n) >= 0"))]
            report("nothing")
        except KeyboardInterrupt as e:
            report(repr(e))
        except OSError as e:
            report("OSError")
    ''',
    "aggregate": '''
        try:
            value = layer.aggregate(OrvAggregateCalculator.Sum, "py_raise(n)")
            report("nothing")
        except KeyboardInterrupt as e:
            report(repr(e))
    ''',
    "renderer of a parallel job": '''
        layer.setRendererV2(RaisingRenderer())
        ms = OrvMapSettings()
        ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
        ms.setExtent(OrvRectangle(0, 0, 100, 100))
        ms.setOutputSize(QSize(50, 50))
        ms.setLayers([layer.id()])
        job = OrvMapRendererParallelJob(ms)
        try:
            job.start()
            job.waitForFinished()
            report("nothing")
        except KeyboardInterrupt as e:
            job.waitForFinished()
            report(repr(e))
    ''',
    # A thread of the script gets what its own loop raised; the main thread goes on.
    "iterator filter of a thread": '''
        got = []
        def iterate():
            try:
                rows = [f.id() for f in layer.getFeatures(OrvFeatureRequest().setFilterExpression("py_raise(n) >= 0"))]
                got.append("nothing")
            except KeyboardInterrupt as e:
                got.append(repr(e))
            except OSError:
                got.append("OSError")
        try:
            t = threading.Thread(target=iterate)
            t.start()
            t.join()
            sum(range(100))
            report(got[0] + " in the thread")
        except KeyboardInterrupt as e:
            report(repr(e) + " in the main thread")
    ''',
}

EXPECTED = {
    "iterator filter": "got KeyboardInterrupt('raised by py_raise') calls 3",
    "aggregate": "got KeyboardInterrupt('raised by py_raise') calls 3",
    "renderer of a parallel job": "got KeyboardInterrupt('raised by the renderer') calls 3",
    "iterator filter of a thread": "got KeyboardInterrupt('raised by py_raise') in the thread calls 3",
}

DISPOSITIONS = ["python's handler", "ignored", "own handler"]


def ignore_sigint():
    # As nohup or a shell's background job starts the script: Python then
    # installs no handler of its own.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


@pytest.mark.parametrize("disposition", DISPOSITIONS)
@pytest.mark.parametrize("case", sorted(CASES))
def test_a_callbacks_keyboard_interrupt_reaches_the_script(tmp_path, case, disposition):
    script = tmp_path / "child.py"
    script.write_text(PRELUDE + textwrap.dedent(CASES[case]))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, str(script), disposition], capture_output=True, text=True, env=env,
                          timeout=120, preexec_fn=ignore_sigint if disposition == "ignored" else None)
    assert done.returncode == 0, done.stderr
    # The exception the callback raised, not an OSError of the loop; the
    # script's own handler is not called (no signal came).
    assert done.stdout.strip() == EXPECTED[case] + " handled 0", (done.stdout, done.stderr)
    # The interrupt is the script's: not shown as a failed override.
    assert "KeyboardInterrupt" not in done.stderr, done.stderr
