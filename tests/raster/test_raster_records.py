"""Raster ranges, pyramid records, band statistics records and histograms."""
import math

import pytest

from orvo._core import (OrvRaster, OrvRasterBandStats, OrvRasterHistogram,
                        OrvRasterPyramid, OrvRasterRange, OrvRectangle, Orvo)

EPS = 2.0 ** -50


def test_range_equality_is_open_below_and_closed_above():
    assert OrvRasterRange(1.0 + 8e-16, 2.0) == OrvRasterRange(1.0, 2.0)
    assert not OrvRasterRange(1.0, 2.0) == OrvRasterRange(1.0 + 8e-16, 2.0)
    assert OrvRasterRange(1.0, 2.0) != OrvRasterRange(1.0 + 8e-16, 2.0)
    for a, b in [((1.0, 1.5), (1.0 + 1e-15, 1.5)), ((1.0, 1.5), (1.0, 1.5 + 1e-15))]:
        assert OrvRasterRange(*a) != OrvRasterRange(*b)
        assert OrvRasterRange(*b) != OrvRasterRange(*a)
    nan = OrvRasterRange(float("nan"), 1.0)
    assert not nan == nan and nan != nan


def test_range_accessors_and_contains():
    r = OrvRasterRange()
    assert (r.min(), r.max()) == (0.0, 0.0)
    assert r.setMin(5.5) == 5.5 and r.min() == 5.5
    assert r.setMax(7) == 7.0
    ranges = [OrvRasterRange(0, 1), OrvRasterRange(10, 20)]
    assert OrvRasterRange.contains(1.0, ranges)
    assert OrvRasterRange.contains(15, ranges)
    assert not OrvRasterRange.contains(5, ranges)
    assert not OrvRasterRange.contains(5, [])
    assert OrvRasterRange(OrvRasterRange(3, 4)).max() == 4


def test_pyramid_record_fields():
    p = OrvRasterPyramid()
    assert (p.level, p.xDim, p.yDim, p.exists, p.build) == (0, 0, 0, False, False)
    p.build = 2
    assert p.build is True
    p.level = 4
    with pytest.raises(TypeError):
        p.level = "x"
    assert p.level == 4
    assert OrvRasterPyramid(p).level == 4


@pytest.mark.parametrize("limits,text", [
    (OrvRaster.ContrastEnhancementNone, "NoEnhancement"),
    (OrvRaster.ContrastEnhancementMinMax, "MinMax"),
    (OrvRaster.ContrastEnhancementStdDev, "StdDev"),
    (OrvRaster.ContrastEnhancementCumulativeCut, "CumulativeCut"),
])
def test_contrast_limits_round_trip(limits, text):
    assert OrvRaster.contrastEnhancementLimitsAsString(limits) == text
    assert OrvRaster.contrastEnhancementLimitsFromString(text) == limits


@pytest.mark.parametrize("value,dtype,expected", [
    (300.0, Orvo.Byte, 255.0),
    (-3.0, Orvo.Byte, 0.0),
    (2.6, Orvo.Int16, 3.0),
    (-40000.0, Orvo.Int16, -32768.0),
    (1e40, Orvo.Float32, 3.4028234663852886e38),
    (0.1, Orvo.Float64, 0.1),
])
def test_representable_value(value, dtype, expected):
    assert OrvRaster.representableValue(value, dtype) == pytest.approx(expected)


def test_enumeration_values():
    assert OrvRaster.ContinuousPalette == 17 and OrvRaster.YCbCr_CrBand == 16
    assert OrvRaster.IdentifyFormatFeature == 8
    assert OrvRaster.PyramidsErdas == 2 and OrvRaster.PyramidsCopyExisting == 2
    assert OrvRaster.SingleBandColorDataStyle == 10


def test_band_stats_defaults_and_contains():
    s = OrvRasterBandStats()
    assert s.bandNumber == 1 and s.statsGathered == 0
    assert s.minimumValue == 1.7976931348623157e308
    assert s.maximumValue == -1.7976931348623157e308
    assert OrvRasterHistogram().bandNumber == 0
    a, b = OrvRasterBandStats(), OrvRasterBandStats()
    a.statsGathered = OrvRasterBandStats.Min | OrvRasterBandStats.Max
    b.statsGathered = OrvRasterBandStats.Min
    assert a.contains(b)
    b.statsGathered = OrvRasterBandStats.Mean
    assert not a.contains(b)
    b.statsGathered = OrvRasterBandStats.Min
    b.width = 3
    assert not a.contains(b)


def test_band_stats_extent_is_kept_and_assignment_copies():
    s = OrvRasterBandStats()
    assert s.extent is s.extent
    s.extent.setXMaximum(5)
    assert s.extent.xMaximum() == 5
    r = OrvRectangle(0, 0, 1, 1)
    s.extent = r
    r.setXMaximum(9)
    assert s.extent.xMaximum() == 1
    s.elementCount = -1
    assert s.elementCount == 2 ** 64 - 1


@pytest.mark.parametrize("delta,equal", [
    (2.0 ** -51, True),
    (1e-15, False),
    (EPS, True),      # the argument's maximum larger by exactly 2^-50
    (-EPS, False),    # smaller by exactly 2^-50
])
def test_histogram_equality_tolerance(delta, equal):
    a, b = OrvRasterHistogram(), OrvRasterHistogram()
    a.maximum = 1.0
    b.maximum = 1.0 + delta
    assert (a == b) is equal
    assert (a != b) is (not equal)


def test_histogram_equality_ignores_counts_and_validity():
    a, b = OrvRasterHistogram(), OrvRasterHistogram()
    b.valid = True
    b.nonNullCount = 42
    assert a == b
    b.binCount = 3
    assert a != b
