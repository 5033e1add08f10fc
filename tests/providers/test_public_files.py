"""Real public files (tests/data, from Debian's packages) read, identified,
edited and filtered as their peers read them: a CRS identified with its
datum or kept as the file's own, a GeoPackage of the undefined SRS without
one, layers of no declared type settled from their features, multi-part
geometries taken by a Shapefile, a project keeping a CRS of no code by its
WKT, a filter that does not parse failing the iteration, and ids a layer
lacks answering no feature in every format."""
import os
import shutil
import subprocess

import pyproj
import pytest
from osgeo import ogr
from PyQt5.QtCore import QFileInfo

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvFeatureRequest, OrvGeometry,
                        OrvMapLayerRegistry, OrvMessageLog, OrvProject, OrvVectorFileWriter, OrvVectorLayer,
                        OrvWKBTypes)

DATA = os.path.join(os.path.dirname(__file__), "..", "data")


def data(name):
    return os.path.join(DATA, name)


def copy_shapefile(name, folder):
    for ext in ("shp", "shx", "dbf", "prj", "cpg"):
        if os.path.exists(data("%s.%s" % (name, ext))):
            shutil.copy(data("%s.%s" % (name, ext)), folder)
    return os.path.join(str(folder), name + ".shp")


@pytest.mark.parametrize("name, authid", [
    # No authority in the .prj, and none PROJ finds at full confidence: the file's own.
    ("NY8_utm18", ""), ("olinda1", ""),
    ("nc", "EPSG:4267"), ("naturalearth_lowres", "EPSG:4326"),
])
def test_a_crs_takes_a_code_only_where_it_is_that_crs_datum_included(tmp_path, name, authid):
    layer = OrvVectorLayer(data(name + ".shp"), name, "ogr")
    crs = layer.crs()
    assert crs.isValid() and crs.authid() == authid
    theirs = pyproj.CRS(open(data(name + ".prj")).read())
    assert pyproj.CRS.from_wkt(crs.toWkt()).equals(theirs, ignore_axis_order=True)
    # What the writer writes is the file's CRS, as osgeo.ogr reads it.
    out = str(tmp_path / "out.gpkg")
    error = OrvVectorFileWriter.writeAsVectorFormat(layer, out, "UTF-8", crs, "GPKG")[0]
    assert error == OrvVectorFileWriter.NoError
    ds = ogr.Open(out)
    written = pyproj.CRS(ds.GetLayer(0).GetSpatialRef().ExportToWkt())
    assert written.equals(theirs, ignore_axis_order=True)
    # And a project keeps it by its WKT, names and datum with it.
    project = OrvProject.instance()
    project.clear()
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    path = str(tmp_path / "p.orvp")
    assert project.write(QFileInfo(path))
    project.clear()
    assert project.read(QFileInfo(path))
    again = next(l for l in OrvMapLayerRegistry.instance().mapLayers().values() if l.name() == name)
    assert again.crs().description() == crs.description()
    assert pyproj.CRS.from_wkt(again.crs().toWkt()).equals(theirs, ignore_axis_order=True)
    project.clear()


def test_a_geopackage_of_the_undefined_srs_has_no_crs(tmp_path):
    path = str(tmp_path / "undefined.gpkg")
    source = str(tmp_path / "nocrs.shp")
    copy_shapefile("naturalearth_lowres", tmp_path)
    for ext in ("shp", "shx", "dbf"):
        shutil.copy(data("naturalearth_lowres." + ext), str(tmp_path / ("nocrs." + ext)))
    subprocess.run(["ogr2ogr", "-f", "GPKG", path, source], check=True)
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetSpatialRef().GetName() == "Undefined geographic SRS"
    layer = OrvVectorLayer(path, "u", "ogr")
    assert layer.isValid() and not layer.crs().isValid()


def converted(tmp_path, *args):
    out = str(tmp_path / ("c%d" % len(os.listdir(str(tmp_path)))))
    subprocess.run(["ogr2ogr"] + [a.replace("OUT", out) for a in args], check=True)
    return out


@pytest.mark.parametrize("form", ["geojson", "gpkg GEOMETRY"])
def test_a_layer_of_no_declared_type_takes_its_features_kind(tmp_path, form):
    """Natural Earth's countries mix polygons and multipolygons: OGR declares
    no type for them in GeoJSON and in a GEOMETRY table."""
    if form == "geojson":
        path = converted(tmp_path, "-f", "GeoJSON", "OUT.geojson", data("naturalearth_lowres.shp")) + ".geojson"
    else:
        path = converted(tmp_path, "-f", "GPKG", "-nlt", "GEOMETRY", "OUT.gpkg", data("naturalearth_lowres.shp")) + ".gpkg"
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetGeomType() == ogr.wkbUnknown
    layer = OrvVectorLayer(path, "c", "ogr")
    assert OrvWKBTypes.flatType(OrvWKBTypes.Type(layer.wkbType())) == OrvWKBTypes.MultiPolygon
    assert layer.rendererV2() is not None


def test_layers_of_curves_and_measures_take_the_type_they_are_drawn_as(tmp_path):
    path = str(tmp_path / "curves.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    for name, kind, wkt in [("arcs", ogr.wkbCircularString, "CIRCULARSTRING (0 0,1 1,2 0)"),
                            ("cpolys", ogr.wkbCurvePolygon, "CURVEPOLYGON (CIRCULARSTRING (0 0,1 1,2 0,1 -1,0 0))"),
                            ("msurf", ogr.wkbMultiSurface, "MULTISURFACE (((0 0,1 0,1 1,0 0)))"),
                            ("pzm", ogr.wkbPointZM, "POINT ZM (1 2 3 4)")]:
        lyr = ds.CreateLayer(name, geom_type=kind)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    for name, want in [("arcs", 2), ("cpolys", 3), ("msurf", 6), ("pzm", -2147483647)]:
        layer = OrvVectorLayer(path + "|layername=" + name, name, "ogr")
        assert layer.wkbType() == want and layer.rendererV2() is not None, name


def test_a_layer_of_mixed_kinds_lists_each_kind(tmp_path):
    path = converted(tmp_path, "-f", "GPKG", "-nlt", "GEOMETRY", "-nln", "mixed", "OUT.gpkg",
                     data("naturalearth_lowres.shp")) + ".gpkg"
    subprocess.run(["ogr2ogr", "-f", "GPKG", "-update", "-append", "-nlt", "GEOMETRY", "-nln", "mixed", path,
                    data("nc.shp"), "-dialect", "SQLite", "-sql", "SELECT ST_Centroid(geometry) AS geom FROM nc"],
                   check=True)
    layer = OrvVectorLayer(path + "|layername=mixed", "m", "ogr")
    assert sorted(layer.dataProvider().subLayers()) == ["0:mixed:100:Point", "0:mixed:177:MultiPolygon"]
    for kind, count in (("Point", 100), ("MultiPolygon", 177)):
        one = OrvVectorLayer(path + "|layername=mixed|geometrytype=" + kind, kind, "ogr")
        assert one.featureCount() == count and one.rendererV2() is not None


def test_a_shapefile_takes_multipart_geometries_as_ogr_does(tmp_path):
    path = copy_shapefile("naturalearth_lowres", tmp_path)
    layer = OrvVectorLayer(path, "ne", "ogr")
    fiji = next(f for f in layer.getFeatures() if f["name"] == "Fiji")
    assert fiji.geometry().isMultipart()
    assert layer.startEditing()
    copy = OrvFeature(fiji)
    assert layer.addFeature(copy)
    russia = next(f for f in layer.getFeatures() if f["name"] == "Russia")
    france = next(f for f in layer.getFeatures() if f["name"] == "France")
    assert layer.changeGeometry(france.id(), russia.geometry())
    # A point is not a polygon: refused, and the log says why.
    logged = []
    OrvMessageLog.instance().messageReceived.connect(lambda message, *rest: logged.append(message))
    try:
        point = OrvFeature(layer.fields())
        point.setGeometry(OrvGeometry.fromWkt("Point (1 2)"))
        assert not layer.addFeature(point)
    finally:
        OrvMessageLog.instance().messageReceived.disconnect()
    assert any("does not take the geometry" in m and "Point" in m for m in logged), logged
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    names = [f.GetField("name") for f in ds.GetLayer(0)]
    assert names.count("Fiji") == 2
    geoms = {f.GetField("name"): f.GetGeometryRef().GetGeometryName() for f in ds.GetLayer(0)}
    assert geoms["France"] == "MULTIPOLYGON"


@pytest.mark.parametrize("expression", ["num_geometries($geometry) >= 1", "pop_est >= 1 and"])
def test_a_filter_that_does_not_parse_fails_the_iteration(expression):
    layer = OrvVectorLayer(data("naturalearth_lowres.shp"), "ne", "ogr")
    it = layer.getFeatures(OrvFeatureRequest().setFilterExpression(expression))
    with pytest.raises(OSError, match="does not parse"):
        list(it)
    assert "does not parse" in it.readError()


@pytest.mark.parametrize("driver, ext", [("FlatGeobuf", "fgb"), ("MapInfo File", "mif"),
                                         ("ESRI Shapefile", "shp"), ("GPKG", "gpkg"), ("GeoJSON", "geojson")])
def test_an_id_the_layer_lacks_is_no_feature_in_every_format(tmp_path, driver, ext):
    path = str(tmp_path / ("countries." + ext))
    subprocess.run(["ogr2ogr", "-f", driver, path, data("naturalearth_lowres.shp"), "-nlt", "MULTIPOLYGON"],
                   check=True)
    layer = OrvVectorLayer(path, "c", "ogr")
    ds = ogr.Open(path)
    ids = [f.GetFID() for f in ds.GetLayer(0)]
    for fid in (max(ids) + 1, 10 ** 6, -3):
        it = layer.getFeatures(OrvFeatureRequest(fid))
        assert list(it) == [] and it.readError() == ""
    it = layer.getFeatures(OrvFeatureRequest(ids[5]))
    assert [f.id() for f in it] == [ids[5]]
