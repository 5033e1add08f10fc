"""DXF export of vector layers, read back by OGR's DXF driver."""
import os
import warnings

import pytest
from osgeo import ogr
from PyQt5.QtCore import QBuffer, QByteArray, QFile, QIODevice
from PyQt5.QtGui import QColor

from orvo._core import (
    Orvo,
    OrvDxfExport,
    OrvFeature,
    OrvGeometry,
    OrvMapUnitScale,
    OrvPoint,
    OrvPointV2,
    OrvRectangle,
    OrvSimpleLineSymbolLayerV2,
    OrvLineSymbolV2,
    OrvSingleSymbolRendererV2,
    OrvSymbolV2,
    OrvVectorLayer,
)

ogr.UseExceptions()


def memory_layer(geometry_type, wkts, name, fields="field=kind:string"):
    layer = OrvVectorLayer("%s?crs=EPSG:3857&%s" % (geometry_type, fields), name, "memory")
    assert layer.isValid()
    features = []
    for wkt, kind in wkts:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        f.setAttributes([kind])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.updateExtents()
    return layer


@pytest.fixture
def layers():
    points = memory_layer("Point", [("POINT(1 2)", "a"), ("POINT(3 4)", "b")], "points")
    lines = memory_layer("LineString", [("LINESTRING(0 0, 10 0, 10 10)", "a")], "roads")
    polys = memory_layer("Polygon", [("POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))", "a")], "parcels")
    return points, lines, polys


def read_back(path):
    ds = ogr.Open(str(path))
    layer = ds.GetLayer(0)
    rows = []
    for f in layer:
        g = f.GetGeometryRef()
        rows.append((f.GetField("Layer"), ogr.GeometryTypeToName(g.GetGeometryType()) if g else None,
                     g.ExportToWkt() if g else None, f.GetStyleString()))
    return rows


def export(tmp_path, dxf_layers, symbology=OrvDxfExport.NoSymbology, name="out.dxf", **config):
    e = OrvDxfExport()
    e.addLayers(dxf_layers)
    e.setSymbologyExport(symbology)
    e.setSymbologyScaleDenominator(1000)
    for key, value in config.items():
        getattr(e, key)(value)
    path = tmp_path / name
    assert e.writeToFile(QFile(str(path)), "UTF-8") == 0
    return path


def test_layers_written_and_read_back_by_ogr(tmp_path, layers):
    points, lines, polys = layers
    path = export(tmp_path, [OrvDxfExport.DxfLayer(l) for l in layers])
    rows = read_back(path)
    assert sorted(r[0] for r in rows if r[1] == "Point") == ["points", "points"]
    pts = sorted(ogr.CreateGeometryFromWkt(r[2]).GetPoint_2D() for r in rows if r[1] == "Point")
    assert pts == [(1.0, 2.0), (3.0, 4.0)]
    line = [ogr.CreateGeometryFromWkt(r[2]) for r in rows if r[0] == "roads"]
    assert len(line) == 1 and line[0].GetPoints() == [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0)]
    parcel = [ogr.CreateGeometryFromWkt(r[2]) for r in rows if r[0] == "parcels"]
    # The parcel's hatch is a polygon of area 16; its outline a closed line.
    assert any(g.GetGeometryType() in (ogr.wkbPolygon, ogr.wkbPolygon25D) and g.GetArea() == pytest.approx(16) for g in parcel)
    assert not [p for p in os.listdir(tmp_path) if p != "out.dxf"]


def test_attribute_splits_layers_and_names_are_cleaned(tmp_path):
    points = memory_layer("Point", [("POINT(1 2)", "wells/old"), ("POINT(3 4)", "pumps")], "points")
    path = export(tmp_path, [OrvDxfExport.DxfLayer(points, layerOutputAttributeIndex=0)])
    assert sorted(r[0] for r in read_back(path)) == ["pumps", "wells_old"]
    assert OrvDxfExport.dxfLayerName('a<b>:c"d') == "a_b__c_d"


def test_feature_symbology_gives_colour_and_width(tmp_path, layers):
    _, lines, _ = layers
    line = OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor("#ff0000"), 2.0)])
    lines.setRendererV2(OrvSingleSymbolRendererV2(line))
    path = export(tmp_path, [OrvDxfExport.DxfLayer(lines)], OrvDxfExport.FeatureSymbology)
    (row,) = read_back(path)
    assert "#ff0000" in row[3].lower()
    # 2 mm at 1:1000 is 2 map units wide.
    text = path.read_text()
    assert "\n 43\n2\n" in text


@pytest.mark.parametrize("colour", ["#ff8000", "#808080", "#ff7f00", "#123456", "#ff0000", "#0000ff", "#c0c0c0"])
def test_every_colour_reads_back_as_itself(tmp_path, layers, colour):
    _, lines, _ = layers
    lines.setRendererV2(OrvSingleSymbolRendererV2(OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor(colour), 1.0)])))
    path = export(tmp_path, [OrvDxfExport.DxfLayer(lines)], OrvDxfExport.FeatureSymbology)
    (row,) = read_back(path)
    assert "c:%s" % colour in row[3].lower()


def test_extent_limits_what_is_written(tmp_path, layers):
    points, _, _ = layers
    path = export(tmp_path, [OrvDxfExport.DxfLayer(points)], setExtent=OrvRectangle(0, 0, 2, 3))
    assert [r[2] for r in read_back(path)] == ["POINT (1 2)"]


def test_write_refusals_keep_earlier_file(tmp_path, layers):
    e = OrvDxfExport()
    e.addLayers([OrvDxfExport.DxfLayer(layers[0])])
    # No device reaches the writer, which answers it as a failure.
    assert e.writeToFile(None, "UTF-8") == 1
    assert e.writeToFile(QFile(str(tmp_path / "missing" / "x.dxf")), "UTF-8") == 1
    target = tmp_path / "keep.dxf"
    target.write_text("earlier")
    assert e.writeToFile(QFile(str(target)), "no-such-encoding") == 1
    assert target.read_text() == "earlier"
    buffer = QBuffer()
    assert e.writeToFile(buffer, "UTF-8") == 0
    assert bytes(buffer.data()).rstrip().endswith(b"EOF")


def test_configuration_and_records(layers):
    e = OrvDxfExport()
    for setter, getter, value in (("setForce2d", "force2d", True), ("setLayerTitleAsName", "layerTitleAsName", True),
                                  ("setSymbologyScaleDenominator", "symbologyScaleDenominator", 2500.0),
                                  ("setSymbologyExport", "symbologyExport", OrvDxfExport.SymbolLayerSymbology),
                                  ("setMapUnits", "mapUnits", Orvo.Feet)):
        getattr(e, setter)(value)
        assert getattr(e, getter)() == value
    assert isinstance(e.mapUnits(), Orvo.UnitType)
    e.setExtent(OrvRectangle(1, 2, 3, 4))
    r = e.extent()
    r.setXMinimum(0)
    assert e.extent().xMinimum() == 1
    copy = OrvDxfExport(e)
    assert copy.force2d() and copy.symbologyScaleDenominator() == 2500.0
    assert OrvDxfExport.DxfLayer(layers[0]).layerOutputAttributeIndex() == -1
    assert OrvDxfExport.DxfLayer(None).layer() is None
    rec = OrvDxfExport.DxfLayer(layers[0], 0)
    assert OrvDxfExport.DxfLayer(rec).layer() is layers[0]
    with pytest.raises(TypeError):
        e.addLayers(None)
    with pytest.raises(TypeError):
        e.addLayers([layers[0]])


def test_static_helpers():
    assert OrvDxfExport.closestColorMatch(0xff0000) == 1
    assert OrvDxfExport.closestColorMatch(0x0000ff) == 5
    assert OrvDxfExport.mapUnitScaleFactor(1000, OrvSymbolV2.MM, Orvo.Meters) == pytest.approx(1.0)
    assert OrvDxfExport.mapUnitScaleFactor(1000, OrvSymbolV2.Pixel, Orvo.Meters, mapUnitsPerPixel=0.5) == 0.5
    assert OrvDxfExport.mapUnitScaleFactor(1000, OrvSymbolV2.MapUnit, Orvo.Meters) == 1.0
    assert "UTF-8" in OrvDxfExport.encodings()
    assert OrvDxfExport.dxfEncoding("windows-1252") == "ANSI_1252"
    assert OrvDxfExport.dxfEncoding("not an encoding") == ""


def test_clip_value_starts_at_given_value():
    e = OrvDxfExport()
    scale = OrvMapUnitScale()
    assert e.clipValueToMapUnitScale(scale, 1.0) == 0.0
    assert e.clipValueToMapUnitScale(scale, 1.0, 7.5) == 7.5
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = 0.0
    assert e.clipValueToMapUnitScale(scale, 1.0, 7.5) == 0.0


def test_low_level_writers_and_deprecation():
    e = OrvDxfExport()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        e.writeLine(OrvPointV2(0, 0), OrvPointV2(1, 1), "l", "CONTINUOUS", QColor("red"))
        assert not caught
        e.writeLine(OrvPoint(0, 0), OrvPoint(1, 1), "l", "CONTINUOUS", QColor("red"), width=2)
        assert [w.category for w in caught] == [DeprecationWarning]
    assert e.writeHandle() > 0
    assert e.writeHandle(handle=0x500) == 0x500
    e.writeGroup(QColor("red"))
    e.writeGroupPoint(10, OrvPoint(1, 2), skipz=True)
    e.writeTextV2("l", "text", OrvPointV2(0, 0), 2.5, 0, QColor("black"))


@pytest.mark.parametrize("encoding, name", [("ISO-8859-1", "Köln €"), ("ISO-8859-1", "Çağ"), ("windows-1252", "İstanbul"),
                                            ("ISO-8859-1", "Köln"), ("windows-1252", "Köln €")])
def test_text_the_encoding_cannot_hold_fails_the_export(tmp_path, encoding, name):
    """Layer names the drawing's encoding cannot hold (where Python's codec
    refuses them) fail the export and leave the file there; the others read
    back as given."""
    from orvo._core import OrvMessageLog

    try:
        name.encode(encoding)
        fits = True
    except UnicodeEncodeError:
        fits = False
    points = memory_layer("Point", [("POINT(1 2)", name)], "points")
    e = OrvDxfExport()
    e.addLayers([OrvDxfExport.DxfLayer(points, layerOutputAttributeIndex=0)])
    target = tmp_path / "out.dxf"
    target.write_text("earlier")
    got = []
    OrvMessageLog.instance().messageReceived.connect(lambda *a: got.append(a[0]))
    try:
        result = e.writeToFile(QFile(str(target)), encoding)
    finally:
        OrvMessageLog.instance().messageReceived.disconnect()
    if fits:
        # OGR's reader takes ANSI_1252 for ISO-8859-1: the bytes are checked.
        assert result == 0 and b"\n" + name.encode(encoding) + b"\n" in target.read_bytes()
        assert len(read_back(target)) == 1
    else:
        assert result == 1 and target.read_text() == "earlier"
        assert any(name in m and "cannot be written in" in m for m in got), got
