"""The main example runs end to end on the bundled data."""
import datetime
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..")


def test_demo_runs_on_bundled_data(tmp_path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path),
               XDG_DATA_HOME=str(tmp_path / "data"), XDG_CONFIG_HOME=str(tmp_path / "config"))
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo.py"),
                          str(tmp_path / "out" / "map.png")], env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    table = lines[lines.index("place          population") + 1:][:6]
    assert [line.split()[0] for line in table] == ["Faro", "Evora", "Coimbra", "Braga", "Porto", "Lisbon"]
    assert "Lisbon to Porto on the ellipsoid: 273.9 km" in run.stdout


def test_demo_edits_a_copy_and_saves_a_project(tmp_path):
    """The example edits a copy of the places (never the bundled file) and
    saves its map as a project it reads back; osgeo.ogr reads the edit."""
    from osgeo import ogr

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path),
               XDG_DATA_HOME=str(tmp_path / "data"), XDG_CONFIG_HOME=str(tmp_path / "config"))
    bundled = os.path.join(ROOT, "data", "places.gpkg")
    before = open(bundled, "rb").read()
    out = tmp_path / "out" / "map.png"
    started = datetime.date.today()
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo.py"), str(out)], env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert open(bundled, "rb").read() == before

    ds = ogr.Open(str(tmp_path / "out" / "places.gpkg"))
    rows = {f.GetField("name"): (f.GetField("population"), f.GetField("pop_k")) for f in ds.GetLayer("places")}
    assert len(rows) == 6
    for name, (population, pop_k) in rows.items():
        assert pop_k == (None if population is None else round(population / 1000.0, 1)), name
    assert "  Lisbon   pop_k 545.8" in run.stdout

    lines = run.stdout.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Project: "))
    assert (tmp_path / "out" / "demo.orvp").exists()
    read_back = [line.split() for line in lines[start + 1:start + 4]]
    assert [row[0] for row in read_back] == ["elevation", "hillshade", "places"]
    assert read_back[2][1:3] == ["6", "features,"]
    assert "categorizedSymbol renderer with 6 categories, labels on" in lines[start + 3]
    assert "singlebandpseudocolor renderer" in lines[start + 1] and "hillshade renderer" in lines[start + 2]

    # The layout: one A4 page that poppler opens, with the title as text.
    assert "Layout: layout.pdf, 1 page(s) of 210 x 297 mm with 8 items" in run.stdout
    assert "  north arrow: NorthArrow.svg, turned 0.0 degrees" in run.stdout
    pdf = str(tmp_path / "out" / "layout.pdf")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+1$", info, re.M) and "(A4)" in info
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
    assert "Places of Portugal" in text
    # The line under the title is the label's expressions, evaluated.
    printed = re.search(r"Printed (\d+ \w+ \d{4}), page 1 of 1", text)
    assert printed, text
    assert printed.group(1) in {"%d %s" % (d.day, d.strftime("%B %Y")) for d in (started, datetime.date.today())}
    # The table lists the places of the edited copy, the largest first, with
    # their positions (what osgeo.ogr reads of it).
    table = subprocess.run(["pdftotext", "-layout", "-x", str(int(112 * 72 / 25.4)), "-y", str(int(236 * 72 / 25.4)),
                            "-W", str(int(70 * 72 / 25.4)), "-H", str(int(58 * 72 / 25.4)), pdf, "-"],
                           capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in table.splitlines() if line.strip()]
    expected = sorted(((f.GetField("name"), f.GetField("population"), f.GetGeometryRef().GetY(), f.GetGeometryRef().GetX())
                       for f in ds.GetLayer("places")), key=lambda r: -(r[1] or -1))
    assert rows[0] == ["Place", "Population", "Latitude", "Longitude"]
    assert rows[1:] == [[name] + ([str(pop)] if pop is not None else []) + ["%.2f" % lat, "%.2f" % lon]
                        for name, pop, lat, lon in expected]
    assert "  title: Places of Portugal; below it: Printed " in run.stdout
    assert "  table of places: Place, Population, Latitude, Longitude, 6 rows" in run.stdout
    # The legend lists the layers and the places' categories; the scale
    # bar's segment is the length its kilometres measure on the ellipsoid
    # across the middle of the map's extent.
    assert "Legend" in text and "places" in text and "km" in text
    bar = re.search(r"scale bar: (\d+) segments of ([\d.]+) km, ([\d.]+) mm each, map ([\d.]+) mm wide", run.stdout)
    extent = re.search(r"map item: 1:\d+, extent ([-\d.]+),([-\d.]+) : ([-\d.]+),([-\d.]+)", run.stdout)
    assert bar and extent, run.stdout
    from pyproj import Geod
    x0, y0, x1, y1 = (float(v) for v in extent.groups())
    ground = Geod(ellps="WGS84").line_length([x0, x1], [(y0 + y1) / 2] * 2)
    assert float(bar.group(3)) == pytest.approx(float(bar.group(2)) * 1000 / ground * float(bar.group(4)), rel=5e-3)
    # The map item draws the project's layers: the relief fills its frame
    # (30, 40)-(180, 230) mm and Lisbon's marker is in it.
    assert re.search(r"^  map item: 1:\d+, extent .*, graticule every 1 degree$", run.stdout, re.M)
    # The graticule's annotations are text on the page.
    assert "8°0'W" in text and "40°0'N" in text
    from PyQt5.QtGui import QColor, QImage
    subprocess.run(["pdftoppm", "-png", "-r", "50", "-singlefile", pdf, str(tmp_path / "page")], check=True)
    page = QImage(str(tmp_path / "page.png"))
    mm = 50 / 25.4
    colours = [QColor(page.pixel(int(x * mm), int(y * mm))) for x in range(31, 134) for y in range(51, 220)]
    assert sum(c.getRgb()[:3] != (255, 255, 255) for c in colours) > 0.3 * len(colours)
    lisbon = QColor("#e41a1c")
    assert any(abs(c.red() - lisbon.red()) + abs(c.green() - lisbon.green()) + abs(c.blue() - lisbon.blue()) < 30
               for c in colours)

    # The picture of the page: A4 at the example's resolution, and the one
    # the README shows (only the printing date may differ).
    picture = QImage(str(tmp_path / "out" / "layout.png"))
    assert (picture.width(), picture.height()) == (round(210 / 25.4 * 80), round(297 / 25.4 * 80))
    assert os.path.getsize(tmp_path / "out" / "layout.png") < 300 * 1024
    shown = QImage(os.path.join(ROOT, "docs", "demo-layout.png"))
    regenerate = "docs/demo-layout.png is not what the example draws: copy out/layout.png of ./scripts/demo there"
    assert shown.size() == picture.size(), regenerate
    a = picture.convertToFormat(QImage.Format_RGB32)
    b = shown.convertToFormat(QImage.Format_RGB32)
    differing = sum(a.pixel(x, y) != b.pixel(x, y) for x in range(0, a.width(), 2) for y in range(0, a.height(), 2))
    assert differing < 0.005 * (a.width() // 2) * (a.height() // 2), regenerate
    # The picture shows the page as a PDF reader draws it: in blocks of 8 x 8
    # pixels (so that the two text rasterisers do not count) the colours
    # differ little, where a fixed palette gave the relief and the legend
    # colours of no ramp.
    import numpy
    subprocess.run(["pdftoppm", "-png", "-r", "80", "-singlefile", pdf, str(tmp_path / "page80")], check=True)

    def blocks(img, k=8):
        img = img.convertToFormat(QImage.Format_RGB32)
        bits = img.constBits()
        bits.setsize(img.byteCount())
        px = numpy.frombuffer(bytes(bits), numpy.uint8).reshape(img.height(), img.width(), 4)[:, :, :3].astype(float)
        h, w = (picture.height() // k) * k, (picture.width() // k) * k
        return px[:h, :w].reshape(h // k, k, w // k, k, 3).mean(axis=(1, 3))
    drawn = blocks(QImage(str(tmp_path / "page80.png")))
    for shown_picture in (picture, shown):
        assert abs(blocks(shown_picture) - drawn).max(axis=2).mean() < 3.5, regenerate
