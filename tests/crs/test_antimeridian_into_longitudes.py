"""Natural Earth's countries put into a Lambert azimuthal equal-area CRS of
no code (by ogr2ogr, as a Shapefile with an ESRI .prj, a FlatGeobuf and a
GeoPackage) and brought back into longitudes: the vertices on the
antimeridian stay on their ring's side, in the writer, in
OrvGeometry.transform and in a map drawn in WGS 84, where PROJ answers a
vertex at -180 as +180 and a ring of the western side spans the world."""
import os
import subprocess

import numpy
import pytest
import shapely.wkt
from osgeo import ogr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvMapLayerRegistry,
                        OrvMapRendererSequentialJob, OrvMapSettings, OrvRectangle, OrvVectorFileWriter,
                        OrvVectorLayer)

SOURCE = os.path.join(os.path.dirname(__file__), "..", "data", "naturalearth_lowres.shp")
LAEA = "+proj=laea +lat_0=0 +lon_0=0 +ellps=WGS84 +units=m +no_defs"
WGS84 = OrvCoordinateReferenceSystem("EPSG:4326")


@pytest.fixture(scope="module", params=[("ESRI Shapefile", "shp"), ("FlatGeobuf", "fgb"), ("GPKG", "gpkg")],
                ids=lambda p: p[1])
def laea(request, tmp_path_factory):
    driver, ext = request.param
    path = str(tmp_path_factory.mktemp("laea") / ("countries." + ext))
    subprocess.run(["ogr2ogr", "-f", driver, "-t_srs", LAEA, "-nlt", "MULTIPOLYGON", path, SOURCE], check=True,
                   capture_output=True)
    return path


def shapes(path):
    ds = ogr.Open(path)
    return {f.GetField("name"): shapely.wkt.loads(f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayer(0)}


def test_the_writer_keeps_each_ring_on_its_side(laea, tmp_path):
    layer = OrvVectorLayer(laea, "countries", "ogr")
    assert layer.isValid() and layer.crs().authid() == ""
    ours = str(tmp_path / "ours.gpkg")
    error, message = OrvVectorFileWriter.writeAsVectorFormat(layer, ours, "UTF-8", WGS84, "GPKG")[:2]
    assert error == OrvVectorFileWriter.NoError, message
    peer = str(tmp_path / "peer.gpkg")
    subprocess.run(["ogr2ogr", "-f", "GPKG", "-t_srs", "EPSG:4326", peer, laea], check=True)
    got, theirs, original = shapes(ours), shapes(peer), shapes(SOURCE)
    for name, shape in got.items():
        # As the countries were before their trip, and no farther from
        # ogr2ogr's output than they are.
        assert shape.area == pytest.approx(original[name].area, rel=1e-6), name
        assert shape.hausdorff_distance(original[name]) < 1e-5, name
        assert shape.hausdorff_distance(theirs[name]) <= original[name].hausdorff_distance(theirs[name]) + 1e-6, name
    russia = got["Russia"]
    assert all(part.bounds[2] - part.bounds[0] < 180 for part in russia.geoms)


def test_a_geometry_transformed_keeps_its_rings_on_their_sides(laea):
    layer = OrvVectorLayer(laea, "countries", "ogr")
    ct = OrvCoordinateTransform(layer.crs(), WGS84)
    russia = next(f for f in layer.getFeatures() if f["name"] == "Russia").geometry()
    assert russia.transform(ct) == 0
    original = shapes(SOURCE)["Russia"]
    assert russia.area() == pytest.approx(original.area, rel=1e-6)


def drawn(layer):
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    try:
        ms = OrvMapSettings()
        ms.setDestinationCrs(WGS84)
        ms.setCrsTransformEnabled(True)
        ms.setExtent(OrvRectangle(-180, -90, 180, 90))
        ms.setOutputSize(QSize(720, 360))
        ms.setBackgroundColor(QColor(255, 255, 255))
        ms.setLayers([layer.id()])
        job = OrvMapRendererSequentialJob(ms)
        job.start()
        job.waitForFinished()
        image = job.renderedImage()
        bits = image.constBits()
        bits.setsize(image.byteCount())
        pixels = numpy.frombuffer(bits, numpy.uint32).reshape(image.height(), image.bytesPerLine() // 4)[:, :image.width()]
        return (pixels & 0xFFFFFF) != 0xFFFFFF
    finally:
        OrvMapLayerRegistry.instance().removeMapLayers([layer.id()])


def test_a_map_in_wgs84_draws_them_as_the_countries_before_their_trip(laea):
    layer = OrvVectorLayer(laea, "countries", "ogr")
    original = OrvVectorLayer(SOURCE, "original", "ogr")
    for l in (layer, original):
        l.rendererV2().symbol().setColor(QColor(0, 0, 0))
    ours, want = drawn(layer), drawn(original)
    assert (ours != want).mean() < 0.002
