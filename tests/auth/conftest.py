import os
import sys

import pytest
from PyQt5.QtCore import QEventLoop, QTimer
from PyQt5.QtWidgets import QApplication

sys.path.insert(0, os.path.dirname(__file__))

from orvo._core import OrvApplication, OrvAuthManager, OrvCredentials  # noqa: E402


@pytest.fixture(scope="session")
def qapp():
    return QApplication.instance() or QApplication([])


class MasterProvider(OrvCredentials):
    """Answers the master password (and records each question)."""

    def __init__(self, password):
        super().__init__()
        self.password = password
        self.asked = []

    def requestMasterPassword(self, password, stored):
        self.asked.append(stored)
        return self.password is not None, self.password or ""

    def request(self, realm, user, password, message):
        return False, user, password


@pytest.fixture
def provider():
    """An installed provider that answers "master-1"; uninstalled afterwards."""
    p = MasterProvider("master-1")
    OrvCredentials.setInstance(p)
    yield p
    OrvCredentials.setInstance(None)


@pytest.fixture
def manager(qapp, tmp_path):
    """A manager of its own over a database in tmp_path."""
    OrvApplication.setAuthDbDirPath(str(tmp_path))
    m = OrvAuthManager()
    OrvApplication.setAuthDbDirPath("")
    assert m.init()
    return m


def fetch(request, manager=None, timeout=10000):
    """GETs request with Qt; (HTTP status or None, body bytes, Qt error code)."""
    from PyQt5.QtNetwork import QNetworkAccessManager, QNetworkRequest
    nam = manager or QNetworkAccessManager()
    reply = nam.get(request)
    loop = QEventLoop()
    reply.finished.connect(loop.quit)
    QTimer.singleShot(timeout, loop.quit)
    loop.exec_()
    status = reply.attribute(QNetworkRequest.HttpStatusCodeAttribute)
    result = (status, bytes(reply.readAll()), reply.error())
    reply.deleteLater()
    return result
