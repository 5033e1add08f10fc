"""A saved project keeps each layer's extent, computed when nothing had
asked for it yet, and an empty extent read from a file is not taken for the
layer's: the extent then comes from the data, as OGR reads it. The map
server's capability boxes come from these extents."""
import re
import xml.etree.ElementTree as ET

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QFileInfo

from orvo._core import OrvMapLayerRegistry, OrvProject, OrvVectorLayer

POINTS = [(7.125, 38.5), (27.25, 50.5)]


@pytest.fixture
def points_file(tmp_path):
    path = str(tmp_path / "pts.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbPoint)
    for x, y in POINTS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    ds = None
    ds = ogr.Open(path)
    xmin, xmax, ymin, ymax = ds.GetLayer(0).GetExtent()
    return path, (xmin, ymin, xmax, ymax)


@pytest.fixture
def project():
    p = OrvProject.instance()
    p.clear()
    yield p
    p.clear()


def saved_project(tmp_path, project, source):
    layer = OrvVectorLayer(source + "|layername=pts", "pts", "ogr")
    assert layer.isValid()
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    path = str(tmp_path / "p.orvp")
    project.writeEntry("Server", "/WMS/Title", "points")
    assert project.write(QFileInfo(path)), project.error()
    project.clear()
    return path


def box(rect):
    return rect.xMinimum(), rect.yMinimum(), rect.xMaximum(), rect.yMaximum()


def read_layer(project, path):
    assert project.read(QFileInfo(path)), project.error()
    (layer,) = OrvMapLayerRegistry.instance().mapLayers().values()
    return layer


def test_a_project_saved_before_the_extent_was_asked_keeps_it(tmp_path, project, points_file):
    source, expected = points_file
    path = saved_project(tmp_path, project, source)
    extent = ET.parse(path).find(".//maplayer/extent")
    assert tuple(float(extent.find(k).text) for k in ("xmin", "ymin", "xmax", "ymax")) == expected
    assert box(read_layer(project, path).extent()) == expected


def test_an_empty_extent_in_a_file_is_not_the_layers(tmp_path, project, points_file):
    source, expected = points_file
    path = saved_project(tmp_path, project, source)
    # As a file written before anything computed the extent holds it.
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"<(xmin|ymin|xmax|ymax)>[^<]*</\1>", r"<\1>0</\1>", text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    layer = read_layer(project, path)
    assert layer.featureCount() == 2
    assert box(layer.extent()) == expected


def test_the_servers_capabilities_box_is_the_layers_extent(tmp_path, project, points_file):
    from orvo import _server

    source, expected = points_file
    saved_project(tmp_path, project, source)
    server = _server.OrvServer()
    server.putenv("ORVO_SERVER_PROJECT_DIRS", str(tmp_path))
    _, body = server.handleRequest("MAP=p.orvp&SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities")
    ns = {"wms": "http://www.opengis.net/wms"}
    layer = [l for l in ET.fromstring(body).iter("{http://www.opengis.net/wms}Layer")
             if l.findtext("wms:Name", namespaces=ns) == "pts"][0]
    geo = layer.find("wms:EX_GeographicBoundingBox", ns)
    got = tuple(float(geo.findtext("wms:" + k, namespaces=ns))
                for k in ("westBoundLongitude", "southBoundLatitude", "eastBoundLongitude", "northBoundLatitude"))
    assert got == pytest.approx(expected)
