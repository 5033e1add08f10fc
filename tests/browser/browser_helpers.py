"""Helpers of the browser tests."""
import time

from PyQt5.QtCore import QCoreApplication


def wait_for(condition, seconds=20):
    """Runs the event loop until condition() holds; False on time-out."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        QCoreApplication.processEvents()
        if condition():
            return True
        time.sleep(0.01)
    QCoreApplication.processEvents()
    return condition()
