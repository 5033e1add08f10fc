"""Legend settings: fields, copies independent of their source, the style
map (style copies, rstyle references that keep their settings alive) and
text measured in millimetres."""
import gc

import pytest
from PyQt5.QtCore import QSizeF, Qt
from PyQt5.QtGui import QColor, QFont

from orvo._core import OrvComposerLegendStyle, OrvLegendSettings

Style = OrvComposerLegendStyle


@pytest.mark.parametrize("getter, setter, value", [
    ("title", "setTitle", "My legend"),
    ("titleAlignment", "setTitleAlignment", Qt.AlignHCenter),
    ("wrapChar", "setWrapChar", "|"),
    ("fontColor", "setFontColor", QColor("#123456")),
    ("boxSpace", "setBoxSpace", 3.5),
    ("symbolSize", "setSymbolSize", QSizeF(9, 5)),
    ("wmsLegendSize", "setWmsLegendSize", QSizeF(40, 20)),
    ("lineSpacing", "setLineSpacing", 2.0),
    ("columnSpace", "setColumnSpace", 4.0),
    ("columnCount", "setColumnCount", 3),
    ("splitLayer", "setSplitLayer", True),
    ("equalColumnWidth", "setEqualColumnWidth", True),
    ("drawRasterBorder", "setDrawRasterBorder", False),
    ("rasterBorderColor", "setRasterBorderColor", QColor("#ff0000")),
    ("rasterBorderWidth", "setRasterBorderWidth", 0.5),
    ("mmPerMapUnit", "setMmPerMapUnit", 0.25),
    ("useAdvancedEffects", "setUseAdvancedEffects", False),
    ("mapScale", "setMapScale", 25000.0),
    ("dpi", "setDpi", 300),
])
def test_fields_round_trip_and_copies_are_independent(getter, setter, value):
    s = OrvLegendSettings()
    before = getattr(s, getter)()
    copy = OrvLegendSettings(s)
    getattr(s, setter)(value)
    assert getattr(s, getter)() == value
    assert getattr(copy, getter)() == before
    assert getattr(OrvLegendSettings(s), getter)() == value


def test_title_alignment_comes_back_as_the_member():
    s = OrvLegendSettings()
    s.setTitleAlignment(Qt.AlignHCenter)
    assert s.titleAlignment() is Qt.AlignHCenter or s.titleAlignment() == Qt.AlignHCenter
    assert isinstance(s.titleAlignment(), Qt.AlignmentFlag)


def test_style_map_copies_and_references():
    s = OrvLegendSettings()
    st = OrvComposerLegendStyle()
    font = QFont()
    font.setPointSizeF(21)
    st.setFont(font)
    st.setMargin(Style.Top, 7)
    s.setStyle(Style.Title, st)
    st.setMargin(Style.Top, 1)
    assert s.style(Style.Title).margin(Style.Top) == 7
    assert s.style(Style.Title).font().pointSizeF() == 21

    # style() of a kind with nothing stored gives a default and stores nothing,
    # rstyle() stores one; a copy made before does not gain it.
    assert s.style(Style.Hidden).margin(Style.Left) == 0
    before = OrvLegendSettings(s)
    ref = s.rstyle(Style.Hidden)
    ref.setMargin(Style.Left, 5)
    assert s.style(Style.Hidden).margin(Style.Left) == 5
    assert before.style(Style.Hidden).margin(Style.Left) == 0

    big = QFont()
    big.setPointSizeF(30)
    s.rstyle(Style.Group).setFont(big)
    assert s.style(Style.Group).font().pointSizeF() == 30


def test_rstyle_keeps_its_settings_alive_through_copies():
    s = OrvLegendSettings()
    ref = s.rstyle(Style.Group)
    # Copies of the settings never share the map that ref lives in.
    copy = OrvLegendSettings(s)
    s.rstyle(Style.Subgroup).setMargin(Style.Top, 9)
    ref.setMargin(Style.Bottom, 4)
    assert s.style(Style.Group).margin(Style.Bottom) == 4
    assert copy.style(Style.Group).margin(Style.Bottom) == 0
    del s, copy
    gc.collect()
    ref.setMargin(Style.Bottom, 6)
    assert ref.margin(Style.Bottom) == 6


def test_wrapping_and_defaults():
    s = OrvLegendSettings()
    assert s.splitStringForWrapping("a|b") == ["a|b"]
    s.setWrapChar("|")
    assert s.splitStringForWrapping("a|b||c") == ["a", "b", "", "c"]
    assert s.columnCount() >= 1 and s.symbolSize().width() > 0
    assert s.pixelFontSize(72) == pytest.approx(25.4)


def test_draw_text_refuses_a_missing_painter():
    s = OrvLegendSettings()
    with pytest.raises(ValueError):
        s.drawText(None, 1.0, 2.0, "x", QFont())
    with pytest.raises(TypeError):
        s.drawText(None, 1.0, 2.0, "x", QFont(), flags=0)


def test_text_measures_in_millimetres(run_py):
    out = run_py(r'''
import json
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QFont, QGuiApplication, QImage, QPainter, QColor
app = QGuiApplication([])
from orvo._core import OrvLegendSettings
s = OrvLegendSettings()
f = QFont()
f.setPointSizeF(12)
big = QFont(f)
big.setPointSizeF(24)
w1 = s.textWidthMillimeters(f, "Legend")
w2 = s.textWidthMillimeters(big, "Legend")
w3 = s.textWidthMillimeters(f, "LegendLegend")
h = s.fontHeightCharacterMM(f, "0")
asc, desc = s.fontAscentMillimeters(f), s.fontDescentMillimeters(f)
img = QImage(200, 100, QImage.Format_ARGB32)
img.fill(QColor(255, 255, 255))
p = QPainter(img)
p.scale(4, 4)
s.drawText(p, 2.0, 10.0, "Legend", f)
s.drawText(p, QRectF(2, 12, 40, 10), "Wrapped text", f, flags=0)
p.end()
dark = [(x, y) for y in range(100) for x in range(200) if QColor(img.pixel(x, y)).lightness() < 128]
print(json.dumps([w1, w2, w3, h, asc, desc, min(y for x, y in dark), max(y for x, y in dark), max(x for x, y in dark)]))
''')
    w1, w2, w3, h, asc, desc, top, bottom, right = out
    assert w2 == pytest.approx(2 * w1, rel=0.1)
    assert w3 == pytest.approx(2 * w1, rel=0.05)
    # A 12 point digit is about 3 mm high; ascent above, descent below.
    assert 2.0 < h < 4.0 and asc > h and 0 < desc < h
    # Text at baseline 10 mm (40 pixels): the tallest letters reach above it.
    assert 40 - asc * 4 - 2 <= top < 40
    assert bottom > 40 and right > (2 + w1) * 4 - 4
