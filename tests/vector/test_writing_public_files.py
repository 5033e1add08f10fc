"""Real public files (tests/data) written by the vector file writer as
ogr2ogr writes them: a layer without a CRS refused a projection it cannot
make, each field in the field the driver gives it in a format that brings
its own, list fields keeping their element type, and text longer than
a Shapefile holds refused."""
import json
import os
import shutil
import subprocess

import pytest
from osgeo import ogr

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvFeatureRequest, OrvField, OrvVectorFileWriter,
                        OrvVectorLayer, OrvVectorLayerImport)
from PyQt5.QtCore import QVariant

DATA = os.path.join(os.path.dirname(__file__), "..", "data")


def data(name):
    return os.path.join(DATA, name)


def without_prj(name, folder):
    """The Shapefile `name` copied to `folder` with no .prj: a layer of no CRS."""
    for ext in ("shp", "shx", "dbf"):
        shutil.copy(data("%s.%s" % (name, ext)), os.path.join(str(folder), "nocrs." + ext))
    return os.path.join(str(folder), "nocrs.shp")


def write(layer, path, driver, crs=None, **kw):
    crs = crs if crs is not None else OrvCoordinateReferenceSystem()
    return OrvVectorFileWriter.writeAsVectorFormat(layer, path, "UTF-8", crs, driver, **kw)


@pytest.mark.parametrize("source", ["shapefile", "csv"])
@pytest.mark.parametrize("target", ["EPSG:3857", "EPSG:4326"])
def test_a_layer_without_a_crs_is_not_written_in_another(tmp_path, source, target):
    path = without_prj("naturalearth_cities", tmp_path)
    if source == "csv":
        csv = str(tmp_path / "cities.csv")
        subprocess.run(["ogr2ogr", "-f", "CSV", csv, path, "-lco", "GEOMETRY=AS_XY"], check=True)
        layer = OrvVectorLayer("file://%s?type=csv&delimiter=,&xField=X&yField=Y" % csv, "c", "delimitedtext")
    else:
        layer = OrvVectorLayer(path, "c", "ogr")
    assert layer.isValid() and not layer.crs().isValid() and layer.featureCount() == 243
    out = str(tmp_path / "out.gpkg")
    error, message = write(layer, out, "GPKG", OrvCoordinateReferenceSystem(target))[:2]
    assert error != OrvVectorFileWriter.NoError
    assert "source layer has no coordinate system" in message
    assert not os.path.exists(out)
    # Its peer refuses it for the same reason.
    peer = subprocess.run(["ogr2ogr", "-f", "GPKG", str(tmp_path / "peer.gpkg"), without_prj("naturalearth_cities", tmp_path),
                           "-t_srs", target], capture_output=True, text=True)
    assert "source layer has no coordinate system" in " ".join(peer.stderr.split())
    # Without a target CRS it is written as it is.
    error = write(layer, out, "GPKG")[0]
    assert error == OrvVectorFileWriter.NoError
    assert ogr.Open(out).GetLayer(0).GetFeatureCount() == 243


def waypoints(path):
    ds = ogr.Open(path)
    layer = ds.GetLayerByName("waypoints")
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    return [{n: f.GetField(n) for n in names if f.IsFieldSetAndNotNull(n)} for f in layer]


def test_fields_go_to_the_fields_the_driver_gives_them(tmp_path):
    """London's cycle hire stations: a name field, which GPX has of its own."""
    source = data("cycle_hire_xy.csv")
    layer = OrvVectorLayer("file://%s?type=csv&delimiter=,&xField=X&yField=Y&crs=EPSG:4326" % source,
                           "stations", "delimitedtext")
    assert layer.isValid() and layer.featureCount() == 742
    ours = str(tmp_path / "ours.gpx")
    error, message = write(layer, ours, "GPX", datasourceOptions=["GPX_USE_EXTENSIONS=YES"])[:2]
    assert error == OrvVectorFileWriter.NoError, message
    peer = str(tmp_path / "peer.gpx")
    subprocess.run(["ogr2ogr", "-f", "GPX", peer, source, "-oo", "X_POSSIBLE_NAMES=X", "-oo", "Y_POSSIBLE_NAMES=Y",
                    "-a_srs", "EPSG:4326", "-dsco", "GPX_USE_EXTENSIONS=YES", "-nlt", "POINT"], check=True)
    as_text = lambda rows: [{k: str(v) for k, v in r.items()} for r in rows]
    got, expected = as_text(waypoints(ours)), as_text(waypoints(peer))
    assert len(got) == 742
    assert got == expected
    assert (got[0]["name"], got[0]["ogr_area"], got[0]["ogr_nbikes"]) == ("River Street", "Clerkenwell", "4")


@pytest.mark.parametrize("kind, values", [
    (ogr.OFTIntegerList, [[1, 2, 3], [7]]),
    (ogr.OFTInteger64List, [[1 << 40, -5], [0]]),
    (ogr.OFTRealList, [[0.5, 2.25], [-1.0]]),
    (ogr.OFTStringList, [["a", "b"], ["Zürich"]]),
])
def test_list_fields_keep_their_element_type(tmp_path, kind, values):
    source = str(tmp_path / "lists.geojson")
    ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(source)
    out = ds.CreateLayer("lists", None, ogr.wkbPoint)
    out.CreateField(ogr.FieldDefn("v", kind))
    for v in values:
        f = ogr.Feature(out.GetLayerDefn())
        setter = {ogr.OFTIntegerList: f.SetFieldIntegerList, ogr.OFTInteger64List: f.SetFieldInteger64List,
                  ogr.OFTRealList: f.SetFieldDoubleList, ogr.OFTStringList: f.SetFieldStringList}[kind]
        setter(0, v)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
        out.CreateFeature(f)
    ds = None
    layer = OrvVectorLayer(source, "lists", "ogr")
    for driver, name in (("GeoJSON", "out.geojson"), ("GPKG", "out.gpkg")):
        ours, peer = str(tmp_path / name), str(tmp_path / ("peer_" + name))
        error, message = write(layer, ours, driver)[:2]
        assert error == OrvVectorFileWriter.NoError, message
        subprocess.run(["ogr2ogr", "-f", driver, peer, source], check=True)
        sources = [ogr.Open(p) for p in (ours, peer)]
        read = [s.GetLayer(0) for s in sources]
        defns = [r.GetLayerDefn().GetFieldDefn(r.GetLayerDefn().GetFieldIndex("v")) for r in read]
        assert (defns[0].GetType(), defns[0].GetSubType()) == (defns[1].GetType(), defns[1].GetSubType()), driver
        got = [f.GetField("v") for f in read[0]]
        assert got == [f.GetField("v") for f in read[1]]
        if driver == "GeoJSON":
            assert got == values


def world_wkt():
    """Natural Earth's countries with their outlines as WKT text, up to 23,349 characters."""
    layer = OrvVectorLayer(data("world_wkt.csv"), "world", "ogr")
    assert layer.isValid() and layer.featureCount() == 177
    return layer


def assert_names_the_text(message):
    assert "field WKT" in message and "at most 254 bytes" in message, message
    assert "feature " in message.lower(), message


def test_text_longer_than_a_shapefile_holds_is_refused_by_the_writer(tmp_path):
    layer = world_wkt()
    out = str(tmp_path / "world.shp")
    error, message = write(layer, out, "ESRI Shapefile")[:2]
    assert error == OrvVectorFileWriter.ErrFeatureWriteFailed
    assert_names_the_text(message)
    assert os.listdir(str(tmp_path)) == []
    # Its peer cuts them, and says so.
    peer = subprocess.run(["ogr2ogr", str(tmp_path / "peer.shp"), data("world_wkt.csv")], capture_output=True, text=True)
    assert "has been truncated to 254 characters" in peer.stderr
    # Text that fits is written whole.
    error, message = write(layer, out, "ESRI Shapefile", attributes=[layer.fields().indexFromName("name_long")])[:2]
    assert error == OrvVectorFileWriter.NoError, message


def test_text_longer_than_a_shapefile_holds_is_refused_by_import_and_commit(tmp_path):
    layer = world_wkt()
    out = str(tmp_path / "imported.shp")
    error, message = OrvVectorLayerImport.importLayer(layer, out, "ogr", layer.crs())
    assert error != OrvVectorLayerImport.NoError
    assert_names_the_text(message)
    assert not os.path.exists(out)
    # A layer's commit keeps the edit that the file cannot hold.
    shp = str(tmp_path / "names.shp")
    assert write(layer, shp, "ESRI Shapefile", attributes=[layer.fields().indexFromName("name_long")])[0] == 0
    target = OrvVectorLayer(shp, "names", "ogr")
    fid = next(target.getFeatures()).id()
    wkt = next(layer.getFeatures())["WKT"]
    assert len(wkt) > 254
    assert target.startEditing()
    assert target.changeAttributeValue(fid, 0, wkt)
    assert not target.commitChanges()
    assert any("at most 254 bytes" in e for e in target.commitErrors()), target.commitErrors()
    assert target.isEditable() and target.getFeatures(OrvFeatureRequest(fid)).__next__()[0] == wkt
    ds = ogr.Open(shp)
    assert len(ds.GetLayer(0).GetFeature(fid).GetField(0)) <= 254
