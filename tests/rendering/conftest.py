from PyQt5.QtWidgets import QApplication

# Labels need the fonts of a GUI application, made once for the process
# before any test makes a plain one.
if not isinstance(QApplication.instance(), QApplication):
    _app = QApplication([])
