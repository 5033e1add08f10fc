"""Python overrides of inherited Qt virtuals: a failing override is reported
and the native caller gets the default; the process must survive even with
Python's default excepthook (run in a child interpreter so that an abort
would show as a failed exit status, not a lost test run)."""
import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent("""
    from PyQt5.QtCore import QCoreApplication, QEvent
    from orvo._core import OrvFeedback

    app = QCoreApplication([])

    class Feedback(OrvFeedback):
        def event(self, e):
            {body}

    handled = QCoreApplication.sendEvent(Feedback(), QEvent(QEvent.User))
    print("handled", handled)
""")


@pytest.mark.parametrize("body, report", [
    ("raise RuntimeError('bad event')", "RuntimeError: bad event"),
    ("return 'not a bool'", "TypeError"),
    ("raise SystemExit(3)", "SystemExit"),
])
def test_failing_override_is_reported_and_gives_the_default(body, report):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", SCRIPT.format(body=body)], env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "handled False"
    assert report in run.stderr


def test_override_result_reaches_the_native_caller():
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", SCRIPT.format(body="return e.type() == QEvent.User")],
                         env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "handled True"
    assert run.stderr == ""
