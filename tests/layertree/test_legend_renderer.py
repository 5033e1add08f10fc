"""Legends drawn into images by the legend renderer: every symbol colour,
top to bottom in tree order, text for titles and labels, everything inside
the size the renderer reports; wrapping, columns, fonts and spacing change
that size as they should. Drawing needs a GUI application (fonts), so each
case runs in a fresh interpreter."""
import json

import pytest
from PyQt5.QtGui import QColor, QImage

SCRIPT = r'''
import json, sys
from PyQt5.QtCore import QSizeF, Qt
from PyQt5.QtGui import QColor, QFont, QGuiApplication, QImage, QPainter
app = QGuiApplication([])
sys.path.insert(0, %(helpers)r)
from legend_helpers import categorized_layer, point_layer
from orvo._core import *

reg = OrvMapLayerRegistry.instance()
cats = categorized_layer("Places", {"alpha": "#ff0000", "beta": "#00ff00", "gamma": "#0000ff"})
single = point_layer("Roads", colour="#ff00ff")
reg.addMapLayers([cats, single], False)
root = OrvLayerTreeGroup()
root.addLayer(cats)
group = root.addGroup("Transport")
group.addLayer(single)
model = OrvLayerTreeModel(root)

DPI = 96

def draw(settings, path):
    settings.setDpi(DPI)
    r = OrvLegendRenderer(model, settings)
    size = r.minimumSize()
    px = DPI / 25.4
    img = QImage(int(size.width() * px) + 40, int(size.height() * px) + 40, QImage.Format_ARGB32)
    img.fill(QColor(255, 255, 255))
    p = QPainter(img)
    p.setRenderHint(QPainter.Antialiasing)
    p.scale(px, px)
    r.drawLegend(p)
    p.end()
    img.save(path)
    return [size.width(), size.height()]

out = {}
%(body)s
print(json.dumps(out))
'''


@pytest.fixture
def draw(run_py, tmp_path):
    import os
    helpers = os.path.dirname(os.path.abspath(__file__))

    def run(body):
        return run_py(SCRIPT % {"helpers": helpers, "body": body})
    return run


def pixels(path):
    img = QImage(str(path))
    rows = {}
    for y in range(img.height()):
        for x in range(img.width()):
            c = img.pixel(x, y) & 0xFFFFFF
            if c != 0xFFFFFF:
                rows.setdefault(c, []).append((x, y))
    return img, rows


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def test_legend_draws_every_symbol_in_order_inside_its_size(draw, tmp_path):
    out = draw("out['size'] = draw(OrvLegendSettings(), %r)" % str(tmp_path / "legend.png"))
    width_mm, height_mm = out["size"]
    img, colours = pixels(tmp_path / "legend.png")
    px = 96 / 25.4
    # Everything drawn lies inside the reported size (one pixel of antialiasing).
    drawn = [p for pts in colours.values() for p in pts]
    x0, y0, x1, y1 = bbox(drawn)
    assert x0 >= 0 and y0 >= 0
    assert x1 <= width_mm * px + 1 and y1 <= height_mm * px + 1
    # Each symbol colour, as a 4 mm square (about 15 pixels across).
    centres = {}
    for name, rgb in (("alpha", 0xFF0000), ("beta", 0x00FF00), ("gamma", 0x0000FF), ("roads", 0xFF00FF)):
        pts = colours.get(rgb, [])
        assert 12 * 12 <= len(pts) <= 16 * 16, name
        bx0, by0, bx1, by1 = bbox(pts)
        assert 12 <= bx1 - bx0 + 1 <= 16 and 12 <= by1 - by0 + 1 <= 16, name
        centres[name] = ((bx0 + bx1) / 2, (by0 + by1) / 2)
    # Top to bottom in tree order, symbols in one column.
    ys = [centres[n][1] for n in ("alpha", "beta", "gamma", "roads")]
    assert ys == sorted(ys)
    assert len({round(centres[n][0]) for n in centres}) == 1
    # Text (title, layer, group and labels) in the font colour, above the first symbol too.
    text = colours.get(0x000000, [])
    assert text and min(p[1] for p in text) < ys[0] - 15


def test_settings_change_the_size_as_they_should(draw, tmp_path):
    body = r'''
s = OrvLegendSettings()
out["plain"] = draw(s, %(d)r + "/a.png")
s2 = OrvLegendSettings(s)
s2.setTitle("A long|wrapped title")
s2.setWrapChar("|")
out["wrapped"] = draw(s2, %(d)r + "/b.png")
s2.setTitle("A long wrapped title")
out["unwrapped"] = draw(s2, %(d)r + "/c.png")
s3 = OrvLegendSettings(s)
s3.setColumnCount(2)
s3.setSplitLayer(True)
out["columns"] = draw(s3, %(d)r + "/d.png")
s4 = OrvLegendSettings(s)
f = s4.style(OrvComposerLegendStyle.SymbolLabel).font()
f.setPointSizeF(24)
s4.rstyle(OrvComposerLegendStyle.SymbolLabel).setFont(f)
out["bigfont"] = draw(s4, %(d)r + "/e.png")
s5 = OrvLegendSettings(s)
s5.setBoxSpace(10)
out["boxspace"] = draw(s5, %(d)r + "/f.png")
s6 = OrvLegendSettings(s)
st = s6.style(OrvComposerLegendStyle.Symbol)
st.setMargin(OrvComposerLegendStyle.Top, 6.5)
s6.setStyle(OrvComposerLegendStyle.Symbol, st)
out["spacing"] = draw(s6, %(d)r + "/g.png")
# The renderer keeps its own settings; a copy draws the same legend.
s7 = OrvLegendSettings(s)
r = OrvLegendRenderer(model, s7)
s7.setBoxSpace(30)
out["kept"] = [r.minimumSize().width(), OrvLegendRenderer(r).minimumSize().width()]
r.setLegendSize(QSizeF(80, 90))
out["legendSize"] = [r.legendSize().width(), r.legendSize().height()]
out["styles"] = [int(OrvLegendRenderer.nodeLegendStyle(root.children()[0], model)),
                 int(OrvLegendRenderer.nodeLegendStyle(group, model)),
                 int(OrvLegendRenderer.nodeLegendStyle(group.children()[0], model))]
OrvLegendRenderer.setNodeLegendStyle(group, OrvComposerLegendStyle.Hidden)
out["hidden"] = draw(s, %(d)r + "/h.png")
''' % {"d": str(tmp_path)}
    out = draw(body)
    plain_w, plain_h = out["plain"]
    # Wrapping the title makes it two lines: taller and narrower than unwrapped.
    assert out["wrapped"][1] > out["unwrapped"][1]
    assert out["wrapped"][0] < out["unwrapped"][0]
    # Two columns: wider and lower.
    assert out["columns"][0] > plain_w and out["columns"][1] < plain_h
    # A larger label font and more box space make a larger legend.
    assert out["bigfont"][0] > plain_w and out["bigfont"][1] > plain_h
    assert out["boxspace"] == pytest.approx([plain_w + 16, plain_h + 16])
    # Four symbols, each 4 mm further down.
    assert out["spacing"][1] == pytest.approx(plain_h + 4 * 4)
    assert out["kept"] == pytest.approx([plain_w, plain_w])
    assert out["legendSize"] == [80, 90]
    # Layer with entries: subgroup; group: group; single-symbol layer: hidden.
    assert out["styles"] == [4, 3, 1]
    assert out["hidden"][1] < plain_h
    # The two-column legend draws its symbols side by side.
    img, colours = pixels(tmp_path / "d.png")
    xs = {rgb: bbox(colours[rgb])[0] for rgb in (0xFF0000, 0xFF00FF)}
    assert xs[0xFF00FF] > xs[0xFF0000] + 20


def test_legend_renderer_keeps_its_model_and_survives_a_deleted_one(draw, tmp_path):
    body = r'''
import gc
from PyQt5 import sip
r = OrvLegendRenderer(OrvLayerTreeModel(root), OrvLegendSettings())
gc.collect()
out["alive"] = r.minimumSize().height()
m2 = OrvLayerTreeModel(root)
r2 = OrvLegendRenderer(m2, OrvLegendSettings())
sip.delete(m2)
out["deleted"] = r2.minimumSize().height()
img = QImage(10, 10, QImage.Format_ARGB32)
try:
    r2.drawLegend(QPainter())
except ValueError as e:
    out["inactive"] = str(e)
'''
    out = draw(body)
    assert out["alive"] > 20
    # Only the title is left.
    assert 0 < out["deleted"] < 20
    assert "active painter" in out["inactive"]
