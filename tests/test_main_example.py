"""The main example runs end to end on the bundled data."""
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..")


def test_demo_runs_on_bundled_data(tmp_path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path),
               XDG_DATA_HOME=str(tmp_path / "data"), XDG_CONFIG_HOME=str(tmp_path / "config"))
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo.py")], env=env,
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
    assert "Layout: layout.pdf, 1 page(s) of 210 x 297 mm with 7 items" in run.stdout
    assert "  north arrow: NorthArrow.svg, turned 0.0 degrees" in run.stdout
    pdf = str(tmp_path / "out" / "layout.pdf")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+1$", info, re.M) and "(A4)" in info
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
    assert "Places of Portugal" in text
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
    # (30, 50)-(180, 275) mm and Lisbon's marker is in it.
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
