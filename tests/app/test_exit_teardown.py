"""exitOrvo() closes what the core opened: whatever Python still holds then
(layers, providers, iterators, as a failing test's traceback does) is
closed, so that leaving the interpreter afterwards does not crash, and the
script's own GDAL data sets and spatial references stay usable."""
import pytest

CHILD = """
    import json, sys
    from osgeo import gdal, ogr
    from PyQt5.QtCore import QCoreApplication
    from orvo._core import *
    folder = %r
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(folder + "/pts.gpkg")
    lyr = ds.CreateLayer("pts", geom_type=ogr.wkbPoint)
    for i in range(3):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT(%%d 2)" %% i))
        lyr.CreateFeature(f)
    ds = None
    shp = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(folder + "/lines.shp")
    shp.CreateLayer("lines", geom_type=ogr.wkbLineString)
    shp = None
    raster = gdal.GetDriverByName("GTiff").Create(folder + "/r.tif", 4, 4, 1)
    raster.SetGeoTransform([0, 1, 0, 4, 0, -1])
    raster = None

    app = QCoreApplication([])
    OrvApplication.initOrvo()
    held = {
        "gpkg": OrvVectorLayer(folder + "/pts.gpkg|layername=pts", "pts", "ogr"),
        "shp": OrvVectorLayer(folder + "/lines.shp", "lines", "ogr"),
        "raster": OrvRasterLayer(folder + "/r.tif", "r"),
    }
    held["iterator"] = held["gpkg"].getFeatures()
    held["first"] = next(held["iterator"])
    held["provider"] = OrvProviderRegistry.instance().provider("ogr", folder + "/pts.gpkg|layername=pts")
    assert all(l.isValid() for l in (held["gpkg"], held["shp"], held["raster"]))
    OrvApplication.exitOrvo()
    # What Python holds answers as closed, without crashing.
    after = [held["gpkg"].dataProvider().isValid(), sum(1 for _ in held["provider"].getFeatures()),
             held["gpkg"].featureCount() in (-1, 0, 3)]
    print(json.dumps(after))
    if %r:
        sys.exit(0)   # the layers go with the interpreter
    held.clear()
"""


@pytest.mark.parametrize("freed_at_exit", [True, False])
def test_layers_alive_after_exit_orvo(run_py, tmp_path, freed_at_exit):
    proc = run_py(CHILD % (str(tmp_path), freed_at_exit), raw=True)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stdout.strip().splitlines()[-1] == "[false, 0, true]"


def test_a_scripts_own_gdal_objects_outlive_exit_orvo(run_py, tmp_path):
    proc = run_py("""
        import json
        from osgeo import ogr, osr
        from PyQt5.QtCore import QCoreApplication
        from orvo._core import OrvApplication, OrvVectorLayer
        folder = %r
        ds = ogr.GetDriverByName("GPKG").CreateDataSource(folder + "/own.gpkg")
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(3035)
        lyr = ds.CreateLayer("own", srs, ogr.wkbPoint)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
        lyr.CreateFeature(f)
        ds = None
        app = QCoreApplication([])
        OrvApplication.initOrvo()
        mine = ogr.Open(folder + "/own.gpkg")
        ours = OrvVectorLayer(folder + "/own.gpkg|layername=own", "own", "ogr")
        assert ours.isValid()
        OrvApplication.exitOrvo()
        layer = mine.GetLayer(0)
        print(json.dumps([layer.GetFeatureCount(), layer.GetSpatialRef().GetAuthorityCode(None),
                          srs.ExportToProj4().startswith("+proj=laea")]))
    """ % str(tmp_path), raw=True)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stdout.strip().splitlines()[-1] == '[1, "3035", true]'
