"""Symbols read from the temporary category and range copies a renderer
hands out stay valid, and legend pixmaps without a QApplication raise
instead of aborting the process."""
import gc

import pytest

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvGraduatedSymbolRendererV2, OrvRendererCategoryV2,
                        OrvRendererRangeV2)

from renderer_helpers import marker


@pytest.mark.parametrize("make, records", [
    (lambda: OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2("a", marker("#ff0000"), "A"),
                                                    OrvRendererCategoryV2("b", marker("#00ff00"), "B")]),
     lambda r: r.categories()),
    (lambda: OrvGraduatedSymbolRendererV2("v", [OrvRendererRangeV2(0, 1, marker("#ff0000"), "low"),
                                                OrvRendererRangeV2(1, 2, marker("#00ff00"), "high")]),
     lambda r: r.ranges()),
])
def test_symbols_of_temporary_records_outlive_the_list(make, records):
    renderer = make()
    symbols = [records(renderer)[i].symbol() for i in range(2)]
    gc.collect()
    # Churn the allocator so that freed memory would be reused.
    junk = [marker("#0000ff") for _ in range(200)]
    assert [s.color().name() for s in symbols] == ["#ff0000", "#00ff00"]
    assert type(symbols[0]).__name__ == "OrvMarkerSymbolV2"
    del junk


def test_legend_pixmaps_need_an_application(run_py):
    code = """
import json
from PyQt5.QtCore import QSize
from orvo._core import OrvCategorizedSymbolRendererV2, OrvException, OrvMarkerSymbolV2, OrvRendererCategoryV2
r = OrvCategorizedSymbolRendererV2("c", [OrvRendererCategoryV2("a", OrvMarkerSymbolV2.createSimple({"color": "255,0,0"}), "A")])
out = {}
try:
    r.legendSymbologyItems(QSize(16, 16))
except OrvException as e:
    out["without"] = str(e)
from PyQt5.QtWidgets import QApplication
app = QApplication([])
items = r.legendSymbologyItems(QSize(16, 16))
img = items[0][1].toImage()
out["with"] = [items[0][0], img.width(), img.pixelColor(8, 8).name()]
print(json.dumps(out))
"""
    out = run_py(code, env={"QT_QPA_PLATFORM": "offscreen"})
    assert "needs a running QApplication" in out["without"]
    assert out["with"] == ["A", 16, "#ff0000"]
