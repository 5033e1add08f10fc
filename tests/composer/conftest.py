import pytest
from PyQt5.QtWidgets import QApplication

# A composition is a graphics scene: it needs the widgets application, made
# once for the process (other test folders may make other kinds later).
if not isinstance(QApplication.instance(), QApplication):
    _app = QApplication([])


@pytest.fixture
def qapp():
    app = QApplication.instance()
    assert isinstance(app, QApplication)
    return app


@pytest.fixture
def composition(qapp):
    from orvo._core import OrvComposition, OrvMapSettings
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    return c
