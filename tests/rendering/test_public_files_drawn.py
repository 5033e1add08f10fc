"""Layers of real public files (tests/data) that declare no single geometry
type, or a curve or measured one, drawn as gdal.Rasterize burns the same
features; a layer of mixed kinds draws each feature as its own kind."""
import os
import subprocess

import numpy
import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvCoordinateReferenceSystem, OrvMapLayerRegistry, OrvMapRendererSequentialJob,
                        OrvMapSettings, OrvRectangle, OrvVectorLayer)

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
WIDTH, HEIGHT = 720, 360
EXTENT = (-180, -90, 180, 90)


def data(name):
    return os.path.join(DATA, name)


def ogr2ogr(*args):
    subprocess.run(["ogr2ogr"] + list(args), check=True)


def drawn(layer, extent=EXTENT, size=(WIDTH, HEIGHT)):
    """Where the layer's default drawing paints (a boolean array), and the job's errors."""
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    try:
        ms = OrvMapSettings()
        ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
        ms.setExtent(OrvRectangle(*extent))
        ms.setOutputSize(QSize(*size))
        ms.setBackgroundColor(QColor(255, 255, 255))
        ms.setLayers([layer.id()])
        job = OrvMapRendererSequentialJob(ms)
        job.start()
        job.waitForFinished()
        image = job.renderedImage()
        bits = image.constBits()
        bits.setsize(image.byteCount())
        pixels = numpy.frombuffer(bits, numpy.uint32).reshape(image.height(), image.bytesPerLine() // 4)[:, :image.width()]
        return (pixels & 0xFFFFFF) != 0xFFFFFF, [e.message for e in job.errors()]
    finally:
        OrvMapLayerRegistry.instance().removeMapLayers([layer.id()])


def burnt(path, extent=EXTENT, size=(WIDTH, HEIGHT), **kw):
    out = gdal.Rasterize("/vsimem/burnt.tif", path, format="GTiff", outputBounds=extent, width=size[0], height=size[1],
                         outputType=gdal.GDT_Byte, burnValues=[1], outputSRS="EPSG:4326", **kw)
    mask = out.ReadAsArray() == 1
    out = None
    gdal.Unlink("/vsimem/burnt.tif")
    return mask


def iou(a, b):
    return (a & b).sum() / (a | b).sum()


@pytest.mark.parametrize("form, args", [
    ("geojson", ["-f", "GeoJSON"]),
    ("gpkg", ["-f", "GPKG", "-nlt", "GEOMETRY"]),
    ("gpkg", ["-f", "GPKG", "-nlt", "MULTISURFACE"]),
    ("gpkg", ["-f", "GPKG", "-nlt", "CURVEPOLYGON", "-explodecollections"]),
    ("gpkg", ["-f", "GPKG", "-nlt", "MULTIPOLYGONZM", "-dim", "XYZM"]),
    ("fgb", ["-f", "FlatGeobuf", "-nlt", "MULTIPOLYGONZM", "-dim", "XYZM"]),
    ("kml", ["-f", "KML"]),
    ("mif", ["-f", "MapInfo File"]),
])
def test_layers_of_no_single_or_a_curve_type_are_drawn(tmp_path, form, args):
    path = str(tmp_path / ("countries." + form))
    ogr2ogr(*(args + [path, data("naturalearth_lowres.shp")]))
    layer = OrvVectorLayer(path, "countries", "ogr")
    assert layer.isValid() and layer.rendererV2() is not None
    mask, errors = drawn(layer)
    assert errors == []
    # The same features, burnt from the file they were made from (the peer
    # burns no curves).
    assert iou(mask, burnt(data("naturalearth_lowres.shp"), allTouched=True)) > 0.95


def test_a_layer_of_mixed_kinds_draws_each_feature_as_its_kind(tmp_path):
    """North Carolina's counties and Natural Earth's capitals in one GEOMETRY table."""
    path = str(tmp_path / "mixed.gpkg")
    ogr2ogr("-f", "GPKG", "-nlt", "GEOMETRY", "-nln", "mixed", "-t_srs", "EPSG:4326", path, data("nc.shp"))
    ogr2ogr("-f", "GPKG", "-update", "-append", "-nlt", "GEOMETRY", "-nln", "mixed", path, data("naturalearth_cities.shp"))
    layer = OrvVectorLayer(path, "mixed", "ogr")
    assert layer.isValid() and layer.rendererV2() is None
    mask, errors = drawn(layer)
    assert errors == []
    # The counties are filled as gdal.Rasterize burns them...
    counties = burnt(data("nc.shp"), allTouched=True)
    assert iou(mask & counties, counties) > 0.9
    # ...and every capital away from them has its marker.
    ds = ogr.Open(data("naturalearth_cities.shp"))
    missed = []
    for f in ds.GetLayer(0):
        x, y = f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()
        col, row = int((x + 180) / 360 * WIDTH), int((90 - y) / 180 * HEIGHT)
        if 0 <= col < WIDTH and 0 <= row < HEIGHT and not counties[max(row - 3, 0):row + 4, max(col - 3, 0):col + 4].any():
            if not mask[row, col]:
                missed.append(f.GetField("name"))
    assert missed == []
