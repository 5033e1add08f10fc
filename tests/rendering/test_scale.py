import math
import os

import pytest
from pyproj import Geod
from PyQt5.QtCore import QSize

from orvo._core import (OrvCoordinateReferenceSystem, OrvMapSettings, OrvRectangle, OrvScaleCalculator,
                        OrvScaleUtils, Orvo)

METRES_PER_INCH = 0.0254


@pytest.mark.parametrize("units, metres_per_unit", [
    (Orvo.Meters, 1.0), (Orvo.Feet, 0.3048), (Orvo.Kilometers, 1000.0), (Orvo.Miles, 1609.344),
    (Orvo.NauticalMiles, 1852.0), (Orvo.Yards, 0.9144),
])
def test_scale_by_hand(units, metres_per_unit):
    calc = OrvScaleCalculator(96, units)
    # 1000 units shown across 500 pixels at 96 dpi: 500 / 96 inches of paper.
    expected = 1000 * metres_per_unit / (500 / 96 * METRES_PER_INCH)
    assert calc.calculate(OrvRectangle(0, 0, 1000, 10), 500) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("lat", [0.0, 30.5, -45.0, 60.0, 89.0])
def test_geographic_distance_against_geodesic(lat):
    # Along the parallel through the middle of the extent, on WGS 84.
    calc = OrvScaleCalculator(96, Orvo.Degrees)
    rect = OrvRectangle(10, lat - 1, 12, lat + 1)
    n = 2000
    lons = [10 + 2 * i / n for i in range(n + 1)]
    expected = Geod(ellps="WGS84").line_length(lons, [lat] * (n + 1))
    assert calc.calculateGeographicDistance(rect) == pytest.approx(expected, rel=1e-7)
    scale = calc.calculate(rect, 400)
    assert scale == pytest.approx(expected / (400 / 96 * METRES_PER_INCH), rel=1e-7)


def test_map_settings_scale_follows_crs():
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(800, 400))
    ms.setOutputDpi(96)
    ms.setExtent(OrvRectangle(0, 40, 8, 44))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    assert ms.mapUnits() == Orvo.Degrees
    geo = OrvScaleCalculator(96, Orvo.Degrees).calculate(ms.visibleExtent(), 800)
    assert ms.scale() == pytest.approx(geo)
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    assert ms.mapUnits() == Orvo.Meters
    assert ms.scale() == pytest.approx(8 / (800 / 96 * METRES_PER_INCH))


@pytest.mark.parametrize("rect, width, dpi", [
    ((0, 0, 100, 100), 0, 96), ((0, 0, 100, 100), -5, 96), ((0, 0, 100, 100), 100, 0),
    ((0, 0, float("nan"), 1), 100, 96), ((0, 0, float("inf"), 1), 100, 96),
])
def test_scale_without_size_or_resolution_is_zero(rect, width, dpi):
    assert OrvScaleCalculator(dpi, Orvo.Meters).calculate(OrvRectangle(*rect), width) == 0


def test_calculator_defaults_and_copy():
    c = OrvScaleCalculator()
    assert c.dpi() == 0 and c.mapUnits() == Orvo.Meters
    c = OrvScaleCalculator(mapUnits=Orvo.Feet)
    assert c.dpi() == 0 and c.mapUnits() == Orvo.Feet
    copy = OrvScaleCalculator(c)
    c.setDpi(300)
    assert copy.dpi() == 0


def test_scale_list_round_trip(tmp_path):
    path = str(tmp_path / "scales.xml")
    scales = ["1:1000000", "1:25000", "1:500"]
    assert OrvScaleUtils.saveScaleList(path, scales, "") == (True, "")
    assert os.listdir(tmp_path) == ["scales.xml"]
    assert OrvScaleUtils.loadScaleList(path, [], "") == (True, scales, "")
    # An empty list writes a list without scales.
    assert OrvScaleUtils.saveScaleList(path, [], "")[0]
    assert OrvScaleUtils.loadScaleList(path, ["1:5"], "") == (True, [], "")


@pytest.mark.parametrize("content, message", [
    (None, "Cannot read file"),
    ("<orvoScales><scale value='1:5'>", "Parse error"),
    ("<other><scale value='1:5'/></other>", "not a scales file"),
    ("<a>" * 2000 + "</a>" * 2000, "Parse error"),
])
def test_scale_list_errors_keep_the_list(tmp_path, content, message):
    path = tmp_path / "scales.xml"
    if content is not None:
        path.write_text(content)
    ok, scales, error = OrvScaleUtils.loadScaleList(str(path), ["1:7"], "")
    assert not ok and scales == ["1:7"] and message in error


def test_scale_list_write_failure(tmp_path):
    target = tmp_path / "missing" / "scales.xml"
    ok, error = OrvScaleUtils.saveScaleList(str(target), ["1:5"], "")
    assert not ok and "Cannot write" in error and not target.exists()
