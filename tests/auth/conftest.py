import os
import sys

import pytest
from PyQt5.QtWidgets import QApplication

sys.path.insert(0, os.path.dirname(__file__))

import authpeers  # noqa: E402
from authpeers import MasterProvider  # noqa: E402
from orvo._core import OrvApplication, OrvAuthManager, OrvCredentials  # noqa: E402


@pytest.fixture(scope="session")
def qapp():
    return QApplication.instance() or QApplication([])


@pytest.fixture
def provider():
    """An installed provider that answers "master-1"; uninstalled afterwards."""
    p = MasterProvider("master-1")
    p.setInstance(p)
    yield p
    p.setInstance(None)


@pytest.fixture
def manager(qapp, tmp_path):
    """A manager of its own over a database in tmp_path."""
    OrvApplication.setAuthDbDirPath(str(tmp_path))
    m = OrvAuthManager()
    OrvApplication.setAuthDbDirPath("")
    assert m.init()
    return m


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    return authpeers.TestPki(tmp_path_factory.mktemp("pki"))
