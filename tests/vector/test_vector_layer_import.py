"""Importing layers into new data sources of a provider, read back with OGR."""
import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvField, OrvFields, OrvGeometry, Orvo,
                        OrvVectorLayer, OrvVectorLayerImport)

I = OrvVectorLayerImport



def test_a_missing_layer_gives_an_invalid_layer_error(tmp_path):
    assert I.importLayer(None, str(tmp_path / "x.gpkg"), "ogr", None) == (I.ErrInvalidLayer, "invalid layer")
    bad = OrvVectorLayer(str(tmp_path / "missing.gpkg"), "m", "ogr")
    assert I.importLayer(bad, str(tmp_path / "x.gpkg"), "ogr", None)[0] == I.ErrInvalidLayer
    assert os.listdir(tmp_path) == []


def test_import_layer_writes_every_feature_in_the_target_crs(places, tmp_path):
    out = str(tmp_path / "copy.gpkg")
    err, message = I.importLayer(places, out, "ogr", OrvCoordinateReferenceSystem("EPSG:3763"))
    assert err == I.NoError, message
    ds = ogr.Open(out)
    layer = ds.GetLayer(0)
    assert layer.GetSpatialRef().GetAuthorityCode(None) == "3763"
    rows = {f["name"]: (f["population"], f.GetGeometryRef().GetPoint_2D()) for f in layer}
    assert rows["Faro"][0] is None and rows["Lisbon"][0] == 545796
    assert rows["Lisbon"][1] == pytest.approx((-87503.4, -104538.9), abs=0.1)


def test_only_selected_and_without_attributes(places, tmp_path):
    places.selectByIds([1, 2])
    err, _ = I.importLayer(places, str(tmp_path / "sel.gpkg"), "ogr", None, onlySelected=True, skipAttributeCreation=True)
    assert err == I.NoError
    ds = ogr.Open(str(tmp_path / "sel.gpkg"))
    layer = ds.GetLayer(0)
    assert layer.GetFeatureCount() == 2 and layer.GetLayerDefn().GetFieldCount() == 0


def test_unknown_providers_and_existing_files(places, tmp_path):
    assert I.importLayer(places, str(tmp_path / "x.gpkg"), "nosuch", None)[0] == I.ErrInvalidProvider
    out = str(tmp_path / "once.gpkg")
    assert I.importLayer(places, out + "|layername=places", "ogr", None)[0] == I.NoError
    err, message = I.importLayer(places, out + "|layername=places", "ogr", None)
    assert err == I.ErrCreateLayer and "exists" in message
    ds = ogr.Open(out)
    assert ds.GetLayer(0).GetFeatureCount() == 6


def test_step_by_step_import_counts_its_errors(tmp_path):
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))
    crs = OrvCoordinateReferenceSystem("EPSG:4326")
    out = str(tmp_path / "steps.gpkg")
    imp = I(out, "ogr", fields, Orvo.WKBPoint, crs)
    assert imp.hasError() == I.NoError, imp.errorMessage()
    for i in range(3):
        f = OrvFeature(fields, i)
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("POINT (%d 0)" % i))
        assert imp.addFeature(f)
    assert imp.flushBuffer() and imp.createSpatialIndex()
    bad = OrvFeature(fields, 9)
    bad.setAttributes(["not a number"])
    assert imp.addFeature(bad)  # buffered
    assert not imp.flushBuffer()
    # The import failed: none of its features count as written, and the
    # file made for it goes.
    assert imp.hasError() == I.ErrFeatureWriteFailed and imp.errorCount() == 4
    del imp
    assert os.listdir(tmp_path) == []


def test_a_step_by_step_import_that_went_through_is_kept_when_dropped(tmp_path):
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))
    out = str(tmp_path / "steps.gpkg")
    imp = I(out, "ogr", fields, Orvo.WKBPoint, OrvCoordinateReferenceSystem("EPSG:4326"))
    for i in range(3):
        f = OrvFeature(fields, i)
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("POINT (%d 0)" % i))
        assert imp.addFeature(f)
    assert not os.path.exists(out)
    del imp
    ds = ogr.Open(out)
    assert sorted(f["n"] for f in ds.GetLayer(0)) == [0, 1, 2]
