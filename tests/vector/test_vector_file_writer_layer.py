"""Writing whole vector layers, checked by reading the files with OGR and
the coordinates with pyproj."""
import os
import shutil

import pyproj
import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvField, OrvRectangle, OrvVectorFileWriter,
                        OrvVectorLayer, OrvWKBTypes)

W = OrvVectorFileWriter
DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data", "places.gpkg")



def read(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    rows = [(f.items(), f.GetGeometryRef().ExportToIsoWkt() if f.GetGeometryRef() else None) for f in layer]
    srs = layer.GetSpatialRef()
    return rows, srs.GetAuthorityCode(None) if srs else None, ogr.GeometryTypeToName(layer.GetGeomType())


@pytest.mark.parametrize("call", [
    lambda d: W.writeAsVectorFormat(None, d + "/x", "UTF-8", None, "GPKG"),
    lambda d: W.writeAsVectorFormat(None, d + "/x", "UTF-8", OrvCoordinateTransform(), "GPKG"),
    lambda d: W.writeAsVectorFormat(None, d + "/x", W.SaveVectorOptions()),
    lambda d: W.writeAsVectorFormat(OrvVectorLayer(d + "/missing.gpkg", "m", "ogr"), d + "/x", "UTF-8", None, "GPKG"),
])
def test_missing_or_invalid_layers_give_an_invalid_layer_error(tmp_path, call):
    result = call(str(tmp_path))
    assert result[0] == W.ErrInvalidLayer and "invalid layer" in (result[1] + result[2])
    assert os.listdir(tmp_path) == []
    assert W.areThereNewFieldsToCreate(str(tmp_path / "x.gpkg"), "x", None, []) is False


def test_error_text_and_new_name_come_back_in_the_result(places, tmp_path):
    given = "left alone"
    err, message, name = W.writeAsVectorFormat(places, str(tmp_path / "out"), "UTF-8", None, "GPKG", errorMessage=given,
                                                newFilename=None)
    assert (err, message, name) == (W.NoError, "", str(tmp_path / "out.gpkg"))
    assert given == "left alone"
    err, message, name = W.writeAsVectorFormat(places, str(tmp_path / "no" / "out"), "UTF-8", None, "GPKG")
    assert err == W.ErrCreateDataSource and "does not exist" in message and name.endswith("out.gpkg")
    err, name, message = W.writeAsVectorFormat(places, str(tmp_path / "o2"), W.SaveVectorOptions(), newFilename=None,
                                                errorMessage=None)
    assert err == W.NoError and name == str(tmp_path / "o2.gpkg") and message == ""
    with pytest.raises(TypeError):
        W.writeAsVectorFormat(layer=places, fileName="x", fileEncoding="UTF-8", destCRS=None)


@pytest.mark.parametrize("form", ["crs", "transform", "options"])
def test_layers_are_reprojected_as_pyproj_does(places, tmp_path, form):
    target = OrvCoordinateReferenceSystem("EPSG:3763")
    out = str(tmp_path / "grid.gpkg")
    if form == "crs":
        result = W.writeAsVectorFormat(places, out, "UTF-8", target, "GPKG")
    elif form == "transform":
        result = W.writeAsVectorFormat(places, out, "UTF-8", OrvCoordinateTransform(places.crs(), target), "GPKG")
    else:
        o = W.SaveVectorOptions()
        o.ct = OrvCoordinateTransform(places.crs(), target)
        result = W.writeAsVectorFormat(places, out, o)
    assert result[0] == W.NoError, result
    rows, epsg, _ = read(out)
    assert epsg == "3763" and len(rows) == 6
    to_grid = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3763", always_xy=True)
    source, _, _ = read(DATA)
    for (items, wkt), (_, src_wkt) in zip(rows, source):
        lon, lat = ogr.CreateGeometryFromWkt(src_wkt).GetPoint_2D()
        x, y = ogr.CreateGeometryFromWkt(wkt).GetPoint_2D()
        assert (x, y) == pytest.approx(to_grid.transform(lon, lat), abs=1e-3)


def test_selection_attributes_and_extent_choose_what_is_written(places, tmp_path):
    places.selectByIds([1, 2, 3]) if hasattr(places, "selectByIds") else places.select([1, 2, 3])
    err, _, _ = W.writeAsVectorFormat(places, str(tmp_path / "sel.geojson"), "UTF-8", None, "GeoJSON", onlySelected=True,
                                      attributes=[1])
    assert err == W.NoError
    rows, _, _ = read(str(tmp_path / "sel.geojson"))
    assert [list(items) for items, _ in rows] == [["population"]] * 3
    # The extent is in the file's CRS: around Porto and Braga only.
    err, _, _ = W.writeAsVectorFormat(places, str(tmp_path / "north.gpkg"), "UTF-8", None, "GPKG",
                                      filterExtent=OrvRectangle(-9, 41, -8, 42))
    rows, _, _ = read(str(tmp_path / "north.gpkg"))
    assert sorted(items["name"] for items, _ in rows) == ["Braga", "Porto"]
    err, _, _ = W.writeAsVectorFormat(places, str(tmp_path / "bare.gpkg"), "UTF-8", None, "GPKG", skipAttributeCreation=True)
    rows, _, _ = read(str(tmp_path / "bare.gpkg"))
    assert len(rows) == 6 and all(items == {} for items, _ in rows)


def test_geometry_type_options(places, tmp_path):
    W.writeAsVectorFormat(places, str(tmp_path / "multi.gpkg"), "UTF-8", None, "GPKG", forceMulti=True)
    rows, _, kind = read(str(tmp_path / "multi.gpkg"))
    assert kind == "Multi Point" and rows[0][1].startswith("MULTIPOINT")
    W.writeAsVectorFormat(places, str(tmp_path / "z.gpkg"), "UTF-8", None, "GPKG", includeZ=True)
    assert read(str(tmp_path / "z.gpkg"))[2] == "3D Point"
    W.writeAsVectorFormat(places, str(tmp_path / "any.gpkg"), "UTF-8", None, "GPKG", overrideGeometryType=OrvWKBTypes.Unknown)
    assert read(str(tmp_path / "any.gpkg"))[2] == "Point"


class Shout(W.FieldValueConverter):
    def fieldDefinition(self, field):
        if field.name() == "population":
            return OrvField("people", QVariant.String, "String", 20)
        return OrvField(field)

    def convert(self, index, value):
        return None if value is None else str(value).upper()


class Broken(W.FieldValueConverter):
    def convert(self, index, value):
        raise RuntimeError("converter broke")


def test_field_value_converters_change_definitions_and_values(places, tmp_path):
    err, message, _ = W.writeAsVectorFormat(places, str(tmp_path / "c.gpkg"), "UTF-8", None, "GPKG",
                                            fieldValueConverter=Shout())
    assert err == W.NoError, message
    rows, _, _ = read(str(tmp_path / "c.gpkg"))
    assert rows[0][0] == {"name": "LISBON", "people": "545796"}


def test_a_failing_converter_is_reported_and_fails_the_write(places, tmp_path, capfd):
    err, message, _ = W.writeAsVectorFormat(places, str(tmp_path / "b.gpkg"), "UTF-8", None, "GPKG",
                                            fieldValueConverter=Broken())
    assert "converter broke" in capfd.readouterr().err
    assert err == W.ErrFeatureWriteFailed and "converter" in message
    assert sorted(os.listdir(tmp_path)) == ["src.gpkg"]


class IntoText(W.FieldValueConverter):
    def convert(self, index, value):
        return "not a number" if index == 1 else value


def test_a_write_that_fails_midway_leaves_no_file(places, tmp_path):
    existing = tmp_path / "keep.gpkg"
    shutil.copy(DATA, str(existing))
    before = existing.read_bytes()
    err, message, _ = W.writeAsVectorFormat(places, str(existing), "UTF-8", None, "GPKG", fieldValueConverter=IntoText())
    assert err == W.ErrFeatureWriteFailed and "population" in message
    assert existing.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["keep.gpkg", "src.gpkg"]


def test_layers_are_added_to_and_appended_to_an_existing_file(places, tmp_path):
    target = str(tmp_path / "both.gpkg")
    shutil.copy(DATA, target)
    o = W.SaveVectorOptions()
    o.layerName = "copy"
    o.actionOnExistingFile = W.CreateOrOverwriteLayer
    assert W.writeAsVectorFormat(places, target, o)[0] == W.NoError
    ds = ogr.Open(target)
    assert sorted(ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())) == ["copy", "places", "region"]
    assert ds.GetLayerByName("copy").GetFeatureCount() == 6
    ds = None
    o.actionOnExistingFile = W.AppendToLayerNoNewFields
    assert W.writeAsVectorFormat(places, target, o)[0] == W.NoError
    ds = ogr.Open(target)
    assert ds.GetLayerByName("copy").GetFeatureCount() == 12
    ds = None
    assert not W.areThereNewFieldsToCreate(target, "copy", places, [])
    places.dataProvider().addAttributes([OrvField("extra", QVariant.Int)])
    places.updateFields() if hasattr(places, "updateFields") else None
    if places.fields().count() == 3:
        assert W.areThereNewFieldsToCreate(target, "copy", places, [])


@pytest.mark.parametrize("mode, styled", [(W.NoSymbology, 0), (W.FeatureSymbology, 1)])
def test_the_layers_renderer_styles_what_is_written(places, tmp_path, mode, styled):
    from orvo._core import OrvCategorizedSymbolRendererV2, OrvMarkerSymbolV2, OrvRendererCategoryV2
    red = OrvMarkerSymbolV2.createSimple({"name": "circle", "color": "255,0,0", "size": "4"})
    places.setRendererV2(OrvCategorizedSymbolRendererV2("name", [OrvRendererCategoryV2("Braga", red, "Braga")]))
    braga = [f["population"] for f in places.getFeatures() if f["name"] == "Braga"]
    out = str(tmp_path / "styled.tab")
    # only the population is written: the renderer still reads the layer's names
    err, _, _ = W.writeAsVectorFormat(places, out, "UTF-8", None, "MapInfo File", attributes=[1], symbologyExport=mode,
                                      symbologyScale=10000)
    assert err == W.NoError
    ds = ogr.Open(out)
    red_ones = [f.GetField("population") for f in ds.GetLayer(0) if "c:#ff0000" in (f.GetStyleString() or "")]
    assert len(red_ones) == styled and red_ones == braga[:styled]
