"""The main example draws the bundled places into a PNG map: each place in
its category's colour at the pixel that the map's scale (100 pixels a
degree, north up, from longitude -10 and latitude 42.5) puts it."""
import os

from PyQt5.QtGui import QColor, QImage

PLACES = {  # name: (lon, lat) as in data/places.csv
    "Lisbon": (-9.1393, 38.7223), "Porto": (-8.6291, 41.1579), "Coimbra": (-8.4292, 40.2033),
    "Faro": (-7.9304, 37.0194), "Braga": (-8.4265, 41.5454), "Evora": (-7.9135, 38.5714),
}
COLOURS = {"Lisbon": "#e41a1c", "Porto": "#377eb8", "Coimbra": "#4daf4a",
           "Faro": "#984ea3", "Braga": "#ff7f00", "Evora": "#a65628"}


def test_demo_draws_the_places_where_they_are(run_py, tmp_path):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo.py")
    out = tmp_path / "map.png"
    code = "import sys\nsys.argv = ['demo', %r]\n" % str(out)
    code += open(demo).read().replace("__file__", repr(os.path.abspath(demo)))
    proc = run_py(code, raw=True)
    assert proc.returncode == 0, proc.stderr
    img = QImage(str(out))
    assert (img.width(), img.height()) == (400, 600)
    lines = proc.stdout.splitlines()
    for name, (lon, lat) in PLACES.items():
        x, y = (lon + 10) * 100, (42.5 - lat) * 100
        assert QColor(img.pixel(int(x), int(y))).name() == COLOURS[name], name
        assert any(line.split()[:1] == [name] and COLOURS[name] in line for line in lines), name
    # Far from every place: the white background.
    assert QColor(img.pixel(350, 20)).name() == "#ffffff"
    coloured = sum(1 for yy in range(600) for xx in range(400) if QColor(img.pixel(xx, yy)).name() != "#ffffff")
    # Six markers of 4 mm (about 15 pixels across at 96 dpi).
    assert 6 * 100 < coloured < 6 * 300
