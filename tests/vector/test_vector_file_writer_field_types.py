"""Each field the vector file writer creates is of a type its driver says
it creates (a 64-bit integer as a real where the driver makes no 64-bit
integers, or names no types at all, as GPX), so that every driver's file
reads back through osgeo.ogr with the values written; and a write that
answers success leaves a file that osgeo.ogr opens, while one the driver
refuses as it closes leaves nothing and logs why."""
import gc
import os
import re

import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvField, OrvFields, OrvGeometry, OrvMessageLog, Orvo,
                        OrvVectorFileWriter)

W = OrvVectorFileWriter
gdal.UseExceptions()

FIELDS = [
    ("i", QVariant.Int, 7),
    ("big", QVariant.LongLong, 6442450944),
    ("r", QVariant.Double, 2.5),
    ("s", QVariant.String, "Zürich"),
    ("d", QVariant.Date, QDate(2020, 1, 2)),
    ("dt", QVariant.DateTime, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))),
    ("tm", QVariant.Time, QTime(3, 4, 5)),
]
# What the value reads back as: a number, the text, or the digits of a date or time.
WANT = {"i": 7, "big": 6442450944, "r": 2.5, "s": "Zürich", "d": "20200102", "dt": "20200102030405", "tm": "030405"}

# Drivers that cannot create a layer of points with these fields at all
# (they need options, a model, bands or fixed layers of their own): the
# writer says so.
REFUSED = {"BAG", "DGN", "DXF", "FITS", "GPSBabel", "Interlis 2", "S57", "WAsP", "netCDF"}
# Files osgeo.ogr does not read back as a layer of the same rows: SQL text,
# a tile set, a PDF's vectors, an Interlis file without its model.
UNREAD = {"PGDUMP", "MVT", "PDF", "Interlis 1"}
# Files osgeo.ogr does not open at all: SQL text.
UNOPENED = {"PGDUMP"}
# What osgeo.ogr opens of a folder written: a tile set's first zoom level.
OPENED_INSIDE = {"MVT": "/0"}
# Drivers that refuse the data set as it is closed, with their reason: a
# PDF's page is the extent of its features, and one point spans none.
REFUSED_ON_CLOSE = {"PDF": "Cannot compute spatial extent of features"}
OPTIONS = {"GPX": ["GPX_USE_EXTENSIONS=YES"]}


def file_drivers():
    """The drivers the writer lists that write files."""
    names = []
    for short in sorted(set(W.ogrDriverList().values())):
        driver = gdal.GetDriverByName(short)
        if driver.GetMetadataItem("DMD_EXTENSION") or driver.GetMetadataItem("DMD_EXTENSIONS"):
            names.append(short)
    return names


def test_the_table_names_drivers_the_writer_lists():
    assert REFUSED | UNREAD | UNOPENED | set(REFUSED_ON_CLOSE) <= set(file_drivers())


@pytest.fixture
def logged():
    """The messages of the message log while the test runs."""
    messages = []

    def keep(message, tag, level):
        messages.append(message)

    OrvMessageLog.instance().messageReceived.connect(keep)
    yield messages
    OrvMessageLog.instance().messageReceived.disconnect(keep)


def read_back(path):
    """{field: value} of the one feature of the layer that holds it (GPX prefixes its own)."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    for i in range(ds.GetLayerCount()):
        layer = ds.GetLayer(i)
        f = layer.GetNextFeature()
        if f is None:
            continue
        defn = layer.GetLayerDefn()
        return {re.sub("^ogr_", "", defn.GetFieldDefn(k).GetName()): f.GetField(k) for k in range(defn.GetFieldCount())}
    return {}


def same(name, got):
    want = WANT[name]
    if isinstance(want, (int, float)):
        return got is not None and float(got) == want
    if name == "s":
        return got == want
    return got is not None and re.sub(r"\D", "", str(got)).startswith(want)


@pytest.mark.parametrize("driver", file_drivers())
def test_every_driver_writes_fields_that_read_back_as_written(tmp_path, logged, driver):
    fields = OrvFields()
    for name, kind, _ in FIELDS:
        fields.append(OrvField(name, kind))
    path = str(tmp_path / "out")
    w = W(path, "UTF-8", fields, Orvo.WKBPoint, OrvCoordinateReferenceSystem("EPSG:4326"), driver,
          OPTIONS.get(driver, []))
    if driver in REFUSED:
        assert w.hasError() != W.NoError and w.errorMessage()
        return
    assert w.hasError() == W.NoError, w.errorMessage()
    f = OrvFeature(fields, 1)
    f.setAttributes([v for _, _, v in FIELDS])
    f.setGeometry(OrvGeometry.fromWkt("POINT (1 2)"))
    assert w.addFeature(f), w.errorMessage()
    del w
    gc.collect()
    left = sorted(os.listdir(tmp_path))
    if driver in REFUSED_ON_CLOSE:
        # Nothing at the target, no temporary folder, and the driver's reason told.
        assert left == [], left
        assert any(path in m and REFUSED_ON_CLOSE[driver] in m for m in logged), logged
        return
    assert not [m for m in logged if path in m], logged
    # What answered success is there (the name asked for, with the driver's
    # extension, beside its companions), and osgeo.ogr opens it.
    exts = (gdal.GetDriverByName(driver).GetMetadataItem("DMD_EXTENSIONS") or
            gdal.GetDriverByName(driver).GetMetadataItem("DMD_EXTENSION")).lower().split()
    written = [n for n in left if n.rsplit(".", 1)[-1].lower() in exts and n.startswith("out.")]
    assert written, left
    target = str(tmp_path / written[0]) + OPENED_INSIDE.get(driver, "")
    if driver in UNOPENED:
        assert os.path.getsize(target) > 0
    else:
        assert gdal.OpenEx(target, gdal.OF_VECTOR) is not None, (driver, left)
    if driver in UNREAD:
        return
    values = read_back(str(tmp_path / written[0]))
    for name, _, _ in FIELDS:
        assert name in values, (driver, values)
        assert same(name, values[name]), (driver, name, values[name])


def test_a_64_bit_integer_reads_back_from_gpx_as_ogr2ogr_writes_it(tmp_path):
    fields = OrvFields()
    fields.append(OrvField("big", QVariant.LongLong))
    path = str(tmp_path / "big.gpx")
    w = W(path, "UTF-8", fields, Orvo.WKBPoint, OrvCoordinateReferenceSystem("EPSG:4326"), "GPX",
          ["GPX_USE_EXTENSIONS=YES"])
    f = OrvFeature(fields, 1)
    f.setAttributes([6442450944])
    f.setGeometry(OrvGeometry.fromWkt("POINT (1 2)"))
    assert w.addFeature(f), w.errorMessage()
    del w
    gc.collect()
    assert "<ogr:big>6442450944.0</ogr:big>" in open(path, encoding="utf-8").read()
    ds = ogr.Open(path)
    layer = ds.GetLayerByName("waypoints")
    assert layer.GetNextFeature().GetField("ogr_big") == 6442450944


def test_a_pdf_of_features_that_span_an_area_reads_back(tmp_path, logged):
    fields = OrvFields()
    fields.append(OrvField("i", QVariant.Int))
    w = W(str(tmp_path / "out"), "UTF-8", fields, Orvo.WKBPoint, OrvCoordinateReferenceSystem("EPSG:4326"), "PDF")
    for i, wkt in enumerate(["POINT (1 2)", "POINT (3 5)"]):
        f = OrvFeature(fields, i + 1)
        f.setAttributes([7 + i])
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        assert w.addFeature(f), w.errorMessage()
    del w
    gc.collect()
    assert os.listdir(tmp_path) == ["out.pdf"] and logged == []
    ds = ogr.Open(str(tmp_path / "out.pdf"))
    assert sorted(f.GetField("i") for f in ds.GetLayerByName("out")) == [7, 8]
