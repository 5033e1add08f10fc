import os
import zipfile

import pytest
from osgeo import gdal, ogr

from PyQt5.QtCore import QCoreApplication, QSettings
from PyQt5.QtWidgets import QApplication


@pytest.fixture(scope="session")
def app():
    """The process's application (a widget one: icons and the parameter
    widget need it)."""
    a = QCoreApplication.instance() or QApplication([])
    if not isinstance(a, QApplication):
        pytest.skip("widgets need a QApplication, and a plain one runs already")
    return a


@pytest.fixture
def scan():
    """Sets the browser's scan settings ("extension"/"contents" for files,
    "no"/"basic"/"full" for archives) and puts them back afterwards."""
    s = QSettings()
    saved = {k: s.value(k) for k in ("browser/scanItemsInBrowser", "browser/scanZipInBrowser", "browser/hiddenPaths")}

    def set_scan(items="extension", archives="basic", hidden=()):
        s.setValue("browser/scanItemsInBrowser", items)
        s.setValue("browser/scanZipInBrowser", archives)
        s.setValue("browser/hiddenPaths", list(hidden))
        s.sync()

    set_scan()
    yield set_scan
    for k, v in saved.items():
        if v is None:
            s.remove(k)
        else:
            s.setValue(k, v)
    s.sync()


def write_vector(path, layers, driver):
    """A vector file with the given {layer name: (geometry type, number of
    points)}: features along a line, one attribute."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    for name, (gtype, count) in layers.items():
        layer = ds.CreateLayer(name, geom_type=gtype)
        layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
        for i in range(count):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField("n", i)
            if gtype == ogr.wkbPoint:
                f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i)))
            elif gtype == ogr.wkbLineString:
                f.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING (%d 0, %d 1)" % (i, i)))
            elif gtype == ogr.wkbPolygon:
                f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON ((%d 0, %d 1, %d 1, %d 0))" % (i, i, i + 1, i)))
            layer.CreateFeature(f)
    ds = None


def write_raster(path, size=8):
    ds = gdal.GetDriverByName("GTiff").Create(str(path), size, size, 1)
    ds.GetRasterBand(1).Fill(7)
    ds = None


@pytest.fixture
def gisdir(tmp_path):
    """A folder of data as users have it: a shapefile with its sidecars, a
    GeoPackage of two layers, a GeoJSON file, a GeoTIFF with an .aux.xml, a
    table (.dbf alone), a project, other files, a hidden file, a
    sub-folder, and a zip archive with nested folders."""
    d = tmp_path / "data"
    d.mkdir()
    write_vector(d / "roads.shp", {"roads": (ogr.wkbLineString, 3)}, "ESRI Shapefile")
    (d / "roads.prj").write_text('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]')
    (d / "roads.cpg").write_text("UTF-8")
    write_vector(d / "towns.gpkg", {"towns": (ogr.wkbPoint, 4), "parks": (ogr.wkbPolygon, 2)}, "GPKG")
    write_vector(d / "wells.geojson", {"wells": (ogr.wkbPoint, 5)}, "GeoJSON")
    write_raster(d / "dem.tif")
    (d / "dem.tif.aux.xml").write_text("<PAMDataset/>")
    write_vector(d / "owners.dbf", {"owners": (ogr.wkbNone, 2)}, "ESRI Shapefile")
    (d / "plan.orvp").write_text("<orvo-project version='1'/>")
    (d / "readme.txt").write_text("not data")
    (d / ".hidden.shp").write_text("")
    (d / "sub").mkdir()
    write_vector(d / "sub" / "lakes.gpkg", {"lakes": (ogr.wkbPolygon, 1)}, "GPKG")
    src = tmp_path / "zipsrc"
    (src / "a" / "b").mkdir(parents=True)
    write_vector(src / "a" / "rivers.shp", {"rivers": (ogr.wkbLineString, 2)}, "ESRI Shapefile")
    write_vector(src / "a" / "b" / "pois.gpkg", {"pois": (ogr.wkbPoint, 3)}, "GPKG")
    with zipfile.ZipFile(d / "bundle.zip", "w") as z:
        for root, _, files in os.walk(src):
            for f in files:
                full = os.path.join(root, f)
                z.write(full, os.path.relpath(full, src))
    return d
