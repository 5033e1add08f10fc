"""What a vector layer's render reads from an ogr source: every feature in
view is drawn, whether the view holds the layer's whole extent (read without
a spatial filter) or a part of it, also when the file's recorded extent is
stale and when edits add features outside it."""
import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtGui import QColor

from orvo._core import (OrvFeature, OrvFillSymbolV2, OrvGeometry, OrvMapRendererParallelJob, OrvMapRendererSequentialJob,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)
from render_helpers import pixel, register, settings, unregister_all

FILL = QColor(200, 30, 30)
# Squares of 6 x 6 map units; one map unit a pixel over (0 0, 100 100), y upwards.
SQUARES = [(10, 10), (40, 60), (70, 20)]


def square(x, y, d=6):
    return "POLYGON((%d %d,%d %d,%d %d,%d %d,%d %d))" % (x, y, x + d, y, x + d, y + d, x, y + d, x, y)


@pytest.fixture
def gpkg(tmp_path):
    path = str(tmp_path / "squares.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    layer = ds.CreateLayer("squares", srs, ogr.wkbPolygon)
    for x, y in SQUARES:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(square(x, y)))
        layer.CreateFeature(f)
    ds = None
    yield path
    unregister_all()


def layer_of(path):
    layer = OrvVectorLayer(path + "|layername=squares", "squares", "ogr")
    assert layer.isValid()
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple(
        {"color": "%d,%d,%d" % (FILL.red(), FILL.green(), FILL.blue()), "outline_style": "no"})))
    return layer


def drawn(image, squares, extent):
    """Whether the centre pixel of each square (in map units) has the fill colour."""
    xmin, ymin, xmax, ymax = extent
    sx, sy = image.width() / (xmax - xmin), image.height() / (ymax - ymin)
    return [pixel(image, int((x + 3 - xmin) * sx), int((ymax - (y + 3)) * sy))[:3] == FILL.getRgb()[:3] for x, y in squares]


def render(layer, extent, job=OrvMapRendererSequentialJob):
    ms = settings(register(layer), extent=extent, size=(100, 100))
    j = job(ms)
    j.start()
    j.waitForFinished()
    assert not j.errors()
    return j.renderedImage()


@pytest.mark.parametrize("job", [OrvMapRendererSequentialJob, OrvMapRendererParallelJob])
@pytest.mark.parametrize("extent, expected", [
    ((0, 0, 100, 100), [True, True, True]),      # the whole layer in view
    ((0, 0, 50, 50), [True, False, False]),      # a part of it
    ((35, 55, 85, 105), [False, True, False]),
])
def test_features_in_view_are_drawn(gpkg, extent, expected, job):
    image = render(layer_of(gpkg), extent, job)
    assert drawn(image, SQUARES, extent) == expected


def test_a_stale_recorded_extent_loses_no_feature(gpkg):
    # The file claims its features lie in a corner only.
    with sqlite3.connect(gpkg) as db:
        db.execute("UPDATE gpkg_contents SET min_x = 10, min_y = 10, max_x = 16, max_y = 16")
    layer = layer_of(gpkg)
    image = render(layer, (0, 0, 100, 100))
    assert drawn(image, SQUARES, (0, 0, 100, 100)) == [True, True, True]


def test_features_added_in_an_edit_are_drawn_beyond_the_source_extent(gpkg):
    layer = layer_of(gpkg)
    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setGeometry(OrvGeometry.fromWkt(square(88, 88)))
    assert layer.addFeature(f)
    image = render(layer, (0, 0, 100, 100))
    assert drawn(image, SQUARES + [(88, 88)], (0, 0, 100, 100)) == [True, True, True, True]
    layer.rollBack()
