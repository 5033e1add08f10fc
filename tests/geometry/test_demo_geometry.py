import csv
import os
import subprocess
import sys

import pytest
import shapely.geometry

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def test_demo_shows_the_places_convex_hull(build_dir, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.path.join(build_dir, "python"), QT_QPA_PLATFORM="offscreen")
    proc = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "examples", "demo.py"),
                           str(tmp_path / "out" / "map.png")], env=env,
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    with open(os.path.join(ROOT, "data", "places.csv"), newline="", encoding="utf-8") as f:
        pts = [(float(r["lon"]), float(r["lat"])) for r in csv.DictReader(f) if r["lon"] and r["lat"]]
    hull = shapely.geometry.MultiPoint(pts).convex_hull
    line = [l for l in proc.stdout.splitlines() if l.startswith("Hull area")][0]
    area = float(line.split()[2])
    assert area == pytest.approx(hull.area, abs=1e-3)
    assert "Point (%.3f %.3f)" % (hull.centroid.x, hull.centroid.y) in line
