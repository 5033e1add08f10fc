import os

import pytest
from PyQt5.QtWidgets import QApplication

from serverpeers import Front, write_project


@pytest.fixture(scope="session")
def qapp():
    app = QApplication.instance() or QApplication([])
    yield app


@pytest.fixture(scope="session")
def project_dir(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("projects"))
    write_project(folder)
    return folder


@pytest.fixture(scope="session")
def project(project_dir):
    return os.path.join(project_dir, "project.orvp")


@pytest.fixture(scope="session")
def server(project_dir, qapp):
    from orvo import _server

    s = _server.OrvServer()
    s.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)
    s.putenv("SERVER_URL", "http://127.0.0.1:1/")
    return s


@pytest.fixture(scope="module")
def front(project):
    f = Front(project)
    yield f
    f.stop()
