"""The main example draws the bundled places into a PNG map: each place in
its category's colour at the pixel that the map's scale (100 pixels a
degree, north up, from longitude -10 and latitude 42.5) puts it, labelled
with its name and population in thousands, over the shaded relief of the
sample elevation model, and the layer's legend beside the map: one symbol
per category, in the category's colour, in the order of the names, with
text."""
import os
import re

from PyQt5.QtGui import QColor, QImage

PLACES = {  # name: (lon, lat) as in data/places.csv
    "Lisbon": (-9.1393, 38.7223), "Porto": (-8.6291, 41.1579), "Coimbra": (-8.4292, 40.2033),
    "Faro": (-7.9304, 37.0194), "Braga": (-8.4265, 41.5454), "Evora": (-7.9135, 38.5714),
}
COLOURS = {"Lisbon": "#e41a1c", "Porto": "#377eb8", "Coimbra": "#4daf4a",
           "Faro": "#984ea3", "Braga": "#ff7f00", "Evora": "#a65628"}
# The label texts: the population (data/places.csv) in thousands, Faro has none.
LABELS = {"Lisbon": "Lisbon 546k", "Porto": "Porto 232k", "Coimbra": "Coimbra 143k",
          "Faro": "Faro", "Braga": "Braga 193k", "Evora": "Evora 57k"}


def label_boxes(lines):
    """{text: (x0, y0, x1, y1)} from the example's "Labels placed:" lines."""
    start = lines.index("Labels placed:")
    boxes = {}
    for line in lines[start + 1:]:
        m = re.match(r"\s+(.+?)\s+in pixels \((-?\d+), (-?\d+)\)-\((-?\d+), (-?\d+)\)$", line)
        if not m:
            break
        boxes[m.group(1)] = tuple(int(v) for v in m.groups()[1:])
    return boxes


def test_demo_draws_the_places_where_they_are(run_py, tmp_path):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo.py")
    out = tmp_path / "map.png"
    code = "import sys\nsys.argv = ['demo', %r]\n" % str(out)
    code += open(demo).read().replace("__file__", repr(os.path.abspath(demo)))
    proc = run_py(code, raw=True)
    assert proc.returncode == 0, proc.stderr
    img = QImage(str(out))
    # The map is the left 400 by 600 pixels; the legend is to its right.
    assert img.width() > 400 and img.height() == 600
    lines = proc.stdout.splitlines()
    for name, (lon, lat) in PLACES.items():
        x, y = (lon + 10) * 100, (42.5 - lat) * 100
        assert QColor(img.pixel(int(x), int(y))).name() == COLOURS[name], name
        assert any(line.split()[:1] == [name] and COLOURS[name] in line for line in lines), name
    # Far from every place and off the elevation model: the white background.
    assert QColor(img.pixel(350, 20)).name() == "#ffffff"

    # One label a place, beside its marker (never over the marker's centre),
    # no two overlapping, each with dark text in its box.
    boxes = label_boxes(lines)
    assert sorted(boxes) == sorted(LABELS.values())
    for name, (lon, lat) in PLACES.items():
        x0, y0, x1, y1 = boxes[LABELS[name]]
        x, y = (lon + 10) * 100, (42.5 - lat) * 100
        assert 0 < x1 - x0 < 120 and 5 < y1 - y0 < 30, name
        assert not (x0 <= x <= x1 and y0 <= y <= y1), name
        assert max(x0 - x, x - x1, 0) < 25 and max(y0 - y, y - y1, 0) < 25, name
        dark = sum(1 for yy in range(y0, y1 + 1) for xx in range(x0, x1 + 1)
                   if QColor(img.pixel(xx, yy)).lightness() < 80)
        assert dark > 15, name
    placed = list(boxes.values())
    for i, a in enumerate(placed):
        for b in placed[i + 1:]:
            assert a[2] < b[0] or b[2] < a[0] or a[3] < b[1] or b[3] < a[1], (a, b)

    def in_label(xx, yy):
        return any(x0 - 2 <= xx <= x1 + 2 and y0 - 2 <= yy <= y1 + 2 for x0, y0, x1, y1 in placed)

    def white(xx, yy):
        return QColor(img.pixel(xx, yy)).name() == "#ffffff"

    # The elevation model covers longitudes -9.6 to -7.4 and latitudes 36.6
    # to 42: pixels 40 to 260 across and 50 to 590 down, with no data over
    # the sea west of -9.2 and south of 38.4 (x below 80, y beyond 410).
    def on_dem(xx, yy):
        return 40 <= xx < 260 and 50 <= yy < 590 and not (xx < 80 and yy >= 410)

    off = [(xx, yy) for yy in range(600) for xx in range(400)
           if not (40 <= xx < 260 and 50 <= yy < 590) and not in_label(xx, yy)]
    on = [(xx, yy) for yy in range(52, 588, 3) for xx in range(42, 258, 3) if on_dem(xx, yy) and not (76 <= xx < 84 or 406 <= yy < 414)]
    # Off the relief only the markers (and labels) are drawn: six of 4 mm (about 15
    # pixels across at 96 dpi), whole or in part.
    assert sum(1 for xx, yy in off if not white(xx, yy)) < 6 * 300
    # The relief is drawn under the markers: coloured cells all over it,
    # in many shades, and nothing over the sea.
    shades = {img.pixel(xx, yy) for xx, yy in on}
    assert sum(1 for xx, yy in on if not white(xx, yy)) > 0.97 * len(on)
    assert len(shades) > 100
    assert white(60, 500) and white(45, 580)
    # Away from the markers the relief's colour, not a place's.
    far = QColor(img.pixel(200, 100)).name()
    assert far != "#ffffff" and far not in COLOURS.values()


def test_demo_draws_a_legend_beside_the_map(run_py, tmp_path):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo.py")
    out = tmp_path / "map.png"
    code = "import sys\nsys.argv = ['demo', %r]\n" % str(out)
    code += open(demo).read().replace("__file__", repr(os.path.abspath(demo)))
    proc = run_py(code, raw=True)
    assert proc.returncode == 0, proc.stderr
    img = QImage(str(out))
    # Each category's colour as a legend symbol of about 4 mm (15 pixels at
    # 96 dpi), top to bottom in the order of the names.
    tops = {}
    for name, colour in COLOURS.items():
        rgb = QColor(colour).rgb()
        pts = [(x, y) for y in range(img.height()) for x in range(400, img.width()) if img.pixel(x, y) == rgb]
        assert 100 <= len(pts) <= 300, name
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        assert max(xs) - min(xs) < 20 and max(ys) - min(ys) < 20, name
        tops[name] = min(ys)
    assert sorted(tops, key=tops.get) == sorted(COLOURS)
    # The title and the labels: dark text in the legend, right of the symbols too.
    dark = [(x, y) for y in range(img.height()) for x in range(400, img.width())
            if QColor(img.pixel(x, y)).lightness() < 80]
    assert len(dark) > 200
    assert min(y for _, y in dark) < min(tops.values())
    lines = proc.stdout.splitlines()
    start = lines.index("Legend beside the map, top to bottom:")
    assert [line.split()[0] for line in lines[start + 1:start + 7]] == sorted(COLOURS)
