"""Raster layers: opening through a provider, size and resolution, the
provider's settings kept in layer XML and projects."""
import os

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvMapLayer, OrvMapLayerRegistry, OrvProject, OrvRasterDataProvider,
                        OrvRasterLayer, OrvRasterRange, OrvRectangle)

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
DEM = os.path.join(ROOT, "data", "dem.tif")


def write_tif(path, array, gt=(10.0, 2.0, 0.0, 50.0, 0.0, -2.0), nodata=None):
    a = np.asarray(array)
    if a.ndim == 2:
        a = a[np.newaxis]
    ds = gdal.GetDriverByName("GTiff").Create(str(path), a.shape[2], a.shape[1], a.shape[0], gdal.GDT_Float32)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3035)
    ds.SetSpatialRef(srs)
    for i in range(a.shape[0]):
        if nodata is not None:
            ds.GetRasterBand(i + 1).SetNoDataValue(nodata)
        ds.GetRasterBand(i + 1).WriteArray(a[i])
    ds = None
    return str(path)


def test_layer_of_the_sample_dem():
    layer = OrvRasterLayer(DEM, "dem")
    ds = gdal.Open(DEM)
    gt = ds.GetGeoTransform()
    assert layer.isValid() and layer.name() == "dem" and layer.type() == OrvMapLayer.RasterLayer
    assert (layer.width(), layer.height(), layer.bandCount()) == (ds.RasterXSize, ds.RasterYSize, 1)
    assert layer.rasterUnitsPerPixelX() == pytest.approx(gt[1])
    assert layer.rasterUnitsPerPixelY() == pytest.approx(-gt[5])
    assert layer.crs().authid() == "EPSG:4326"
    assert layer.extent().xMinimum() == pytest.approx(gt[0])
    assert layer.providerType() == "gdal" and layer.rasterType() == OrvRasterLayer.GrayOrUndefined
    assert layer.bandName(1) == "Band 1: elevation"
    p = layer.dataProvider()
    assert isinstance(p, OrvRasterDataProvider) and p is layer.constDataProvider()
    s = p.bandStatistics(1)
    a = ds.ReadAsArray()
    assert s.mean == pytest.approx(a[a != -9999].mean(), rel=1e-6)
    assert layer.timestamp().isValid()
    assert "Float32" in layer.metadata()
    assert OrvRasterLayer.isValidRasterFileName(DEM)
    assert OrvRasterLayer.isValidRasterFileName(DEM, "")
    assert OrvRasterLayer.lastModified(DEM).isValid()
    assert OrvRasterLayer.SAMPLE_SIZE > 0 and 0 < OrvRasterLayer.CUMULATIVE_CUT_LOWER < OrvRasterLayer.CUMULATIVE_CUT_UPPER < 1


def test_multiband_and_keyword_constructors(tmp_path):
    path = write_tif(tmp_path / "rgb.tif", np.zeros((3, 4, 5), np.float32))
    layer = OrvRasterLayer(path, loadDefaultStyleFlag=False)
    assert layer.isValid() and layer.rasterType() == OrvRasterLayer.Multiband
    assert layer.name() == ""
    layer2 = OrvRasterLayer(path, "x", "gdal", loadDefaultStyleFlag=False)
    assert layer2.isValid() and layer2.bandCount() == 3


@pytest.mark.parametrize("source,key", [
    ("/nowhere/missing.tif", "gdal"),
    (__file__, "gdal"),
    (DEM, "no-such-provider"),
    (DEM, "ogr"),  # a provider of another kind
])
def test_bad_sources_give_invalid_layers(source, key):
    layer = OrvRasterLayer(source, "bad", key)
    assert not layer.isValid()
    assert not layer.error().isEmpty()
    assert layer.bandCount() == 0 and layer.width() == 0
    assert layer.timestamp().isNull() or key == "gdal"
    assert not OrvRasterLayer.isValidRasterFileName(source) or key != "gdal"


def test_layer_without_provider_answers_plainly():
    layer = OrvRasterLayer()
    assert layer.dataProvider() is None and layer.bandCount() == 0
    assert layer.timestamp().isNull()
    assert layer.isSpatial() and OrvRasterLayer.isSpatial(layer)
    assert layer.subLayers() == []


def test_no_data_settings_survive_layer_xml(tmp_path):
    path = write_tif(tmp_path / "nd.tif", np.arange(20, dtype=np.float32).reshape(4, 5), nodata=3)
    layer = OrvRasterLayer(path, "nd")
    p = layer.dataProvider()
    p.setUserNoDataValue(1, [OrvRasterRange(10, 12.5)])
    p.setUseSrcNoDataValue(1, False)
    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    assert elem.attribute("type") == "raster"
    copy = OrvRasterLayer()
    assert copy.readLayerXML(elem)
    assert copy.isValid() and copy.source() == path
    q = copy.dataProvider()
    assert q.userNoDataValues(1) == [OrvRasterRange(10, 12.5)]
    assert not q.useSrcNoDataValue(1)
    b = q.block(1, q.extent(), 5, 4)
    assert not b.isNoData(3) and b.isNoData(10) and b.isNoData(12) and not b.isNoData(13)


def test_raster_layers_in_projects(tmp_path):
    path = write_tif(tmp_path / "p.tif", np.ones((3, 3), np.float32))
    reg = OrvMapLayerRegistry.instance()
    layer = OrvRasterLayer(path, "proj raster")
    reg.addMapLayer(layer)
    project = OrvProject.instance()
    project_file = str(tmp_path / "p.orvs")
    try:
        project.setFileName(project_file)
        assert project.write()
        reg.removeAllMapLayers()
        assert project.read()
        found = [l for l in reg.mapLayers().values() if l.name() == "proj raster"]
        assert len(found) == 1 and isinstance(found[0], OrvRasterLayer)
        assert found[0].isValid() and found[0].bandCount() == 1
    finally:
        reg.removeAllMapLayers()
        project.clear()
