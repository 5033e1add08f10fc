import pytest


@pytest.fixture(scope="session", autouse=True)
def gui_app():
    """Text needs the fonts of a GUI application."""
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])
    yield app
