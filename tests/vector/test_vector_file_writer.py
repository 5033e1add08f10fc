"""The vector file writer, checked by reading every output back with OGR."""
import gc
import os

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QByteArray, QDate, QDateTime, QTime, Qt, QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvFeature, OrvField, OrvFields,
                        OrvGeometry, OrvRectangle, Orvo, OrvVectorFileWriter, OrvWKBTypes)

W = OrvVectorFileWriter
gdal.UseExceptions()


def make_fields(with_dates=True):
    f = OrvFields()
    f.append(OrvField("name", QVariant.String, "String", 40))
    f.append(OrvField("pop", QVariant.Int))
    f.append(OrvField("ratio", QVariant.Double, "Real", 12, 4))
    f.append(OrvField("big", QVariant.LongLong))
    if with_dates:
        f.append(OrvField("day", QVariant.Date))
    return f


ROWS = [
    ("Lisboa", 545796, 0.25, 2 ** 40, QDate(2020, 2, 29), "POINT (-9.1393 38.7223)"),
    ("Évora — “quoted” 'x'", None, None, None, None, "POINT (-7.9135 38.5714)"),
    ("北京", -3, 1.5, -(2 ** 35), QDate(1999, 12, 31), "POINT (116.4 39.9)"),
]


def write(path, driver, fields=None, rows=ROWS, crs="EPSG:4326", **kw):
    fields = fields or make_fields(with_dates=driver not in ("ESRI Shapefile_nodate",))
    c = OrvCoordinateReferenceSystem(crs) if crs else None
    w = W(path, "UTF-8", fields, Orvo.WKBPoint, c, driver, **kw)
    assert w.hasError() == W.NoError, w.errorMessage()
    for i, row in enumerate(rows):
        feat = OrvFeature(fields, i)
        feat.setAttributes(list(row[:fields.count()]))
        feat.setGeometry(OrvGeometry.fromWkt(row[-1]))
        assert w.addFeature(feat), w.errorMessage()
    del w
    gc.collect()


def read_back(path):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    out = []
    for f in layer:
        g = f.GetGeometryRef()
        out.append(({k.lower(): v for k, v in f.items().items()}, g.ExportToIsoWkt() if g else None))
    srs = layer.GetSpatialRef()
    return out, srs


DRIVERS = [
    # driver, extension, keeps CRS, keeps dates as dates, keeps 64-bit ints
    ("GPKG", "gpkg", True, True, True),
    ("ESRI Shapefile", "shp", True, True, True),
    ("GeoJSON", "geojson", True, True, True),
    ("FlatGeobuf", "fgb", True, True, True),
    ("GML", "gml", True, True, True),
    ("KML", "kml", False, False, False),
    ("CSV", "csv", False, False, False),
    ("SQLite", "sqlite", True, False, True),
]


@pytest.mark.parametrize("driver,ext,keeps_crs,dates,int64", DRIVERS)
def test_every_driver_writes_what_ogr_reads_back(tmp_path, driver, ext, keeps_crs, dates, int64):
    path = str(tmp_path / "places")
    kw = {"layerOptions": ["GEOMETRY=AS_WKT"]} if driver == "CSV" else {}
    write(path, driver, **kw)
    out = str(tmp_path / ("places." + ext))
    assert os.path.exists(out)
    assert not [n for n in os.listdir(tmp_path) if n.startswith(".orvo-write")]
    rows, srs = read_back(out)
    assert len(rows) == 3
    rows = {items["name"]: (items, wkt) for items, wkt in rows}  # a spatial index may reorder them
    for row in ROWS:
        items, wkt = rows[row[0]]
        assert items["name"] == row[0]
        assert (items["pop"] in (None, "")) if row[1] is None else int(items["pop"]) == row[1]
        if row[2] is None:
            assert items["ratio"] in (None, "")
        else:
            assert float(items["ratio"]) == pytest.approx(row[2])
        if int64:
            assert (items["big"] in (None, "")) if row[3] is None else int(items["big"]) == row[3]
        if dates and row[4] is not None:
            assert str(items["day"]).replace("-", "/") .startswith(row[4].toString("yyyy/MM/dd"))
        g = ogr.CreateGeometryFromWkt(row[5])
        assert ogr.CreateGeometryFromWkt(wkt).Distance(g) < 1e-6
    if keeps_crs:
        assert srs is not None
        srs.AutoIdentifyEPSG()
        assert srs.GetAuthorityCode(None) == "4326"


def test_shapefile_in_a_legacy_encoding_reads_back_as_the_same_text(tmp_path):
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String, "String", 30))
    w = W(str(tmp_path / "latin"), "ISO-8859-1", fields, Orvo.WKBPoint, None, "ESRI Shapefile")
    f = OrvFeature(fields, 1)
    f.setAttributes(["Évora açaí"])
    f.setGeometry(OrvGeometry.fromWkt("POINT (1 2)"))
    assert w.addFeature(f)
    del w
    assert (tmp_path / "latin.cpg").read_text().strip().upper() in ("ISO-8859-1", "88591", "8859-1", "ISO88591")
    with open(tmp_path / "latin.dbf", "rb") as dbf:
        assert "Évora açaí".encode("latin-1") in dbf.read()
    rows, _ = read_back(str(tmp_path / "latin.shp"))
    assert rows[0][0]["name"] == "Évora açaí"


def test_datetimes_times_and_booleans_round_trip_through_geopackage(tmp_path):
    fields = OrvFields()
    fields.append(OrvField("when", QVariant.DateTime))
    fields.append(OrvField("flag", QVariant.Bool))
    fields.append(OrvField("blob", QVariant.ByteArray))
    w = W(str(tmp_path / "t.gpkg"), "UTF-8", fields, OrvWKBTypes.NoGeometry, None, "GPKG")
    f = OrvFeature(fields, 1)
    f.setAttributes([QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt.UTC), True, QByteArray(b"\x00\x01\xff")])
    assert w.addFeature(f), w.errorMessage()
    del w
    ds = ogr.Open(str(tmp_path / "t.gpkg"))
    feat = ds.GetLayer(0).GetNextFeature()
    assert feat.GetFieldAsString("when") == "2021/03/04 05:06:07.890+00"
    defn = ds.GetLayer(0).GetLayerDefn()
    assert defn.GetFieldDefn(1).GetSubType() == ogr.OFSTBoolean and feat.GetField("flag") == 1
    assert feat.GetFieldAsBinary("blob") == b"\x00\x01\xff"
    assert ds.GetLayer(0).GetGeomType() == ogr.wkbNone


def test_nothing_appears_at_the_target_until_the_writer_is_finished(tmp_path):
    fields = make_fields()
    w = W(str(tmp_path / "x.gpkg"), "UTF-8", fields, Orvo.WKBPoint, None, "GPKG")
    assert not (tmp_path / "x.gpkg").exists()
    del w
    assert (tmp_path / "x.gpkg").exists()
    assert os.listdir(tmp_path) == ["x.gpkg"]


def test_a_failed_write_leaves_an_existing_file_unchanged(tmp_path):
    target = tmp_path / "keep.gpkg"
    write(str(target), "GPKG")
    before = target.read_bytes()
    fields = OrvFields()
    fields.append(OrvField("odd", QVariant.Point))  # no OGR type for it
    w = W(str(target), "UTF-8", fields, Orvo.WKBPoint, None, "GPKG")
    assert w.hasError() == W.ErrAttributeTypeUnsupported
    assert "odd" in w.errorMessage()
    f = OrvFeature(fields, 1)
    assert not w.addFeature(f)
    del w
    assert target.read_bytes() == before
    assert os.listdir(tmp_path) == ["keep.gpkg"]


@pytest.mark.parametrize("args,error", [
    (("{d}/x", "UTF-8", "fields", Orvo.WKBPoint, None, "NoSuchDriver"), W.ErrDriverNotFound),
    (("{d}/missing/dir/x.gpkg", "UTF-8", "fields", Orvo.WKBPoint, None, "GPKG"), W.ErrCreateDataSource),
    (("", "UTF-8", "fields", Orvo.WKBPoint, None, "GPKG"), W.ErrCreateDataSource),
    (("{d}/x", "UTF-8", "fields", Orvo.WKBPoint, None, "GTiff"), W.ErrDriverNotFound),
])
def test_refused_writers_say_why_and_leave_nothing(tmp_path, args, error):
    args = [a.format(d=tmp_path) if isinstance(a, str) else a for a in args]
    args[2] = make_fields()
    w = W(*args)
    assert w.hasError() == error
    assert w.errorMessage()
    del w
    assert os.listdir(tmp_path) == []


def test_read_only_folder_is_refused(tmp_path):
    ro = tmp_path / "ro"
    ro.mkdir()
    ro.chmod(0o500)
    try:
        if os.access(str(ro), os.W_OK):
            pytest.skip("running as a user who may write anywhere")
        w = W(str(ro / "x.gpkg"), "UTF-8", make_fields(), Orvo.WKBPoint, None, "GPKG")
        assert w.hasError() == W.ErrCreateDataSource
    finally:
        ro.chmod(0o700)


def test_the_extension_is_added_only_when_missing(tmp_path):
    write(str(tmp_path / "a.GPKG"), "GPKG")
    write(str(tmp_path / "b"), "GeoJSON")
    assert sorted(os.listdir(tmp_path)) == ["a.GPKG", "b.geojson"]


def test_overwriting_a_shapefile_removes_its_old_companions(tmp_path):
    write(str(tmp_path / "s.shp"), "ESRI Shapefile")
    (tmp_path / "s.qix").write_bytes(b"stale index")
    write(str(tmp_path / "s.shp"), "ESRI Shapefile", rows=ROWS[:1])
    assert not (tmp_path / "s.qix").exists()
    assert len(read_back(str(tmp_path / "s.shp"))[0]) == 1


def test_multi_layers_get_single_geometries_as_multi_parts(tmp_path):
    fields = OrvFields()
    w = W(str(tmp_path / "m.gpkg"), "UTF-8", fields, OrvWKBTypes.MultiPolygon, None, "GPKG")
    f = OrvFeature(fields, 1)
    f.setGeometry(OrvGeometry.fromWkt("POLYGON ((0 0, 1 0, 1 1, 0 0))"))
    assert w.addFeature(f)
    del w
    rows, _ = read_back(str(tmp_path / "m.gpkg"))
    assert rows[0][1] == "MULTIPOLYGON (((0 0,1 0,1 1,0 0)))"


def test_values_that_do_not_fit_their_field_fail_the_feature(tmp_path):
    fields = make_fields()
    w = W(str(tmp_path / "v.gpkg"), "UTF-8", fields, Orvo.WKBPoint, None, "GPKG")
    f = OrvFeature(fields, 7)
    f.setAttributes(["x", "not a number", 1.0, 1, None])
    assert not w.addFeature(f)
    assert w.hasError() == W.ErrFeatureWriteFailed
    assert "pop" in w.errorMessage()


def test_driver_metadata_lists_gdal_creation_options(tmp_path):
    md = W.MetaData()
    assert W.driverMetadata("GPKG", md)
    assert (md.longName, md.ext, md.glob, md.compulsoryEncoding) == ("GeoPackage", "gpkg", "*.gpkg", "UTF-8")
    xml = gdal.GetDriverByName("GPKG").GetMetadataItem("DS_LAYER_CREATIONOPTIONLIST")
    assert set(md.layerOptions) == set(o.attrib["name"] for o in __import__("xml.etree.ElementTree").etree.ElementTree.fromstring(xml))
    spatial = md.layerOptions["SPATIAL_INDEX"]
    assert spatial.type == W.Set
    fid = md.layerOptions["FID"]
    assert fid.type == W.String
    md2 = W.MetaData()
    assert W.driverMetadata("ESRI Shapefile", md2) and md2.compulsoryEncoding == "" and "ENCODING" in md2.layerOptions
    assert not W.driverMetadata("NoSuchDriver", W.MetaData())
    assert not W.driverMetadata("GTiff", W.MetaData())


def test_driver_lists_agree_with_gdal():
    names = W.ogrDriverList()
    expected = {gdal.GetDriver(i).ShortName for i in range(gdal.GetDriverCount())
                if gdal.GetDriver(i).GetMetadataItem("DCAP_VECTOR") and gdal.GetDriver(i).GetMetadataItem("DCAP_CREATE")}
    assert set(names.values()) == expected
    assert names["GeoPackage"] == "GPKG"
    filters = W.supportedFiltersAndFormats()
    assert filters[W.filterForDriver("ESRI Shapefile")] == "ESRI Shapefile"
    assert "*.shp" in W.filterForDriver("ESRI Shapefile")
    assert W.filterForDriver("nope") == ""
    assert W.filterForDriver("GPKG") in W.fileFilterString().split(";;")


def test_edition_capabilities_tell_what_gdal_allows(tmp_path):
    write(str(tmp_path / "e.gpkg"), "GPKG")
    write(str(tmp_path / "e.geojson"), "GeoJSON")
    caps = W.editionCapabilities(str(tmp_path / "e.gpkg"))
    assert int(caps) == int(W.CanAddNewLayer | W.CanAppendToExistingLayer | W.CanAddNewFieldsToExistingLayer | W.CanDeleteLayer)
    ds = gdal.OpenEx(str(tmp_path / "e.geojson"), gdal.OF_VECTOR | gdal.OF_UPDATE)
    caps = W.editionCapabilities(str(tmp_path / "e.geojson"))
    assert bool(caps & W.CanAddNewLayer) == bool(ds.TestCapability(ogr.ODsCCreateLayer))
    assert bool(caps & W.CanAppendToExistingLayer) == bool(ds.GetLayer(0).TestCapability(ogr.OLCSequentialWrite))
    assert int(W.editionCapabilities(str(tmp_path / "missing.gpkg"))) == 0
    assert W.targetLayerExists(str(tmp_path / "e.gpkg"), "e")
    assert not W.targetLayerExists(str(tmp_path / "e.gpkg"), "f")
    assert not W.targetLayerExists(str(tmp_path / "missing.gpkg"), "e")


def test_delete_shape_file_removes_its_companions_only(tmp_path):
    write(str(tmp_path / "d.shp"), "ESRI Shapefile")
    (tmp_path / "d.txt").write_text("not part of it")
    (tmp_path / "dd.shp").write_text("other")
    assert W.deleteShapeFile(str(tmp_path / "d.shp"))
    assert sorted(os.listdir(tmp_path)) == ["d.txt", "dd.shp"]
    assert not W.deleteShapeFile(str(tmp_path / "d.shp"))


@pytest.mark.parametrize("name,expected", [("UTF-8", "UTF-8"), ("windows-1252", "CP1252"), ("CP1250", "CP1250"),
                                           ("ISO-8859-15", "ISO-8859-15")])
def test_codec_names_become_gdal_encodings(name, expected):
    assert W.convertCodecNameForEncodingOption(name) == expected


def test_option_classes():
    b = W.BoolOption("doc", True)
    assert (b.type, sorted(b.values), b.defaultValue, b.allowNone) == (W.Set, ["NO", "YES"], "YES", False)
    assert W.BoolOption("doc", False).defaultValue == "NO"
    h = W.HiddenOption("v")
    assert (h.docString, h.type, h.mValue) == ("", W.Hidden, "v")
    s = W.StringOption("doc")
    assert s.type == W.String and s.defaultValue == ""
    assert sorted(W.SetOption("d", ["a", "b", "a"], "a").values) == ["a", "b"]
    i = W.IntOption("d", 7)
    assert (i.type, i.defaultValue) == (W.Int, 7)
    assert int(~W.EditionCapabilities()) == -1


def test_metadata_maps_keep_their_options_alive():
    md = W.MetaData("L", "T", "*.x", "x", {"A": W.StringOption("doc a", "va")}, {"B": W.IntOption("doc b", 3)})
    gc.collect()
    assert md.driverOptions["A"].docString == "doc a"
    md.layerOptions = {"C": W.HiddenOption("hidden")}
    copy = W.MetaData(md)
    del md
    gc.collect()
    assert copy.layerOptions["C"].docString == ""
    assert copy.driverOptions["A"].docString == "doc a"
    with pytest.raises(TypeError):
        copy.layerOptions = {"C": "not an option"}


def test_save_options_keep_transform_and_converter_alive_and_share_the_extent():
    o = W.SaveVectorOptions()
    crs = OrvCoordinateReferenceSystem("EPSG:4326")
    o.ct = OrvCoordinateTransform(crs, OrvCoordinateReferenceSystem("EPSG:3857"))

    class Upper(W.FieldValueConverter):
        def convert(self, i, v):
            return v.upper()
    o.fieldValueConverter = Upper()
    copy = W.SaveVectorOptions(o)
    del o
    gc.collect()
    assert copy.ct.destCRS().authid() == "EPSG:3857"
    assert copy.fieldValueConverter.convert(0, "a") == "A"
    extent = copy.filterExtent
    assert extent is copy.filterExtent
    extent.setXMinimum(5)
    assert copy.filterExtent.xMinimum() == 5
    copy.filterExtent = OrvRectangle(1, 2, 3, 4)
    assert copy.filterExtent == OrvRectangle(1, 2, 3, 4) and extent == OrvRectangle(1, 2, 3, 4)
    copy.attributes = [2, 0]
    assert copy.attributes == [2, 0]
    copy.symbologyExport = 99
    copy.ct = None
    copy.fieldValueConverter = None
    assert copy.ct is None and copy.fieldValueConverter is None
    del copy
    gc.collect()
    assert extent == OrvRectangle(1, 2, 3, 4)  # the member keeps its record alive


def test_symbology_members():
    w = W("/nonexistent/dir/x", "UTF-8", make_fields(), Orvo.WKBPoint, None, "GPKG")
    w.setSymbologyExport(W.FeatureSymbology)
    assert w.symbologyExport() == W.FeatureSymbology
    w.setSymbologyScaleDenominator(2500)
    assert w.symbologyScaleDenominator() == 2500


def pen_colours(path):
    """The pen colours of the features that ogr reads back, in order, with their names."""
    ds = ogr.Open(path)
    out = []
    for f in ds.GetLayer(0):
        style = f.GetStyleString() or ""
        out.append((f.GetField("name"), style[style.index("c:#") + 2:style.index("c:#") + 9] if "c:#" in style else None))
    return out


@pytest.mark.parametrize("mode, expected", [
    (W.NoSymbology, [("a", "#000000"), ("b", "#000000"), ("plain", "#000000")]),
    # all symbol layers in one style string (the file keeps the first pen)
    (W.FeatureSymbology, [("a", "#ff0000"), ("b", "#00ff00"), ("plain", "#000000")]),
    # the feature once for each symbol layer
    (W.SymbolLayerSymbology, [("a", "#ff0000"), ("a", "#0000ff"), ("b", "#00ff00"), ("plain", "#000000")]),
])
def test_features_carry_the_styles_of_their_symbols(tmp_path, mode, expected):
    from PyQt5.QtGui import QColor
    from orvo._core import (OrvCategorizedSymbolRendererV2, OrvLineSymbolV2, OrvRendererCategoryV2,
                            OrvSimpleLineSymbolLayerV2)

    def pens(*colours):
        return OrvLineSymbolV2([OrvSimpleLineSymbolLayerV2(QColor(c), 0.5) for c in colours])

    renderer = OrvCategorizedSymbolRendererV2("name", [OrvRendererCategoryV2("a", pens("#ff0000", "#0000ff"), "a"),
                                                       OrvRendererCategoryV2("b", pens("#00ff00"), "b")])
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String, "String", 10))
    path = str(tmp_path / "lines.tab")
    w = W(path, "UTF-8", fields, Orvo.WKBLineString, OrvCoordinateReferenceSystem("EPSG:3857"), "MapInfo File",
          symbologyExport=mode)
    w.setSymbologyScaleDenominator(1000)
    for i, name in enumerate(["a", "b", "plain"]):
        feat = OrvFeature(fields, i)
        feat.setAttributes([name])
        feat.setGeometry(OrvGeometry.fromWkt("LINESTRING (0 %d, 10 %d)" % (i, i)))
        assert w.addFeature(feat, renderer=None if name == "plain" else renderer, outputUnit=Orvo.Meters)
    del w
    gc.collect()
    got = pen_colours(path)
    assert [(n, c if c in ("#ff0000", "#00ff00", "#0000ff") else "#000000") for n, c in got] == expected
    assert [c.label() for c in renderer.categories()] == ["a", "b"]      # the caller's renderer is left alone


def text_layer(values):
    from orvo._core import OrvVectorLayer

    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(40)", "text", "memory")
    features = []
    for i, value in enumerate(values):
        f = OrvFeature(layer.fields(), i)
        f.setAttributes([value])
        f.setGeometry(OrvGeometry.fromWkt("POINT (%d 1)" % i))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def python_holds(value, encoding):
    try:
        value.encode(encoding)
        return True
    except UnicodeEncodeError:
        return False


@pytest.mark.parametrize("encoding, value", [
    ("ISO-8859-1", "Köln €"),
    ("ISO-8859-1", "Çağ ığdır"),
    ("CP1252", "İstanbul"),
    ("ISO-8859-1", "Köln açaí"),
    ("CP1252", "Köln € – “x”"),
])
def test_text_the_encoding_cannot_hold_fails_the_write(tmp_path, encoding, value):
    """A value the target encoding cannot hold is refused where Python's
    codec refuses it, and the file there stays as it was; OGR would write
    it with '?' for what it cannot convert, or leave the character out."""
    fits = python_holds(value, encoding)
    target = str(tmp_path / "x.shp")
    assert W.writeAsVectorFormat(text_layer(["Lisboa"]), target, "UTF-8", None, "ESRI Shapefile")[0] == W.NoError
    before = {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)}
    code, message = W.writeAsVectorFormat(text_layer(["Porto", value]), target, encoding, None, "ESRI Shapefile")[:2]
    if fits:
        assert (code, message) == (W.NoError, "")
        assert [row["name"] for row, _ in read_back(target)[0]] == ["Porto", value]
    else:
        assert code == W.ErrFeatureWriteFailed
        assert "feature 2" in message and "field name" in message and encoding in message and value in message, message
        assert {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)} == before


def test_edits_the_encoding_of_a_shapefile_cannot_hold_are_refused(tmp_path):
    """A commit into a shapefile of a legacy encoding keeps its edit buffer
    when a value does not fit, and writes nothing."""
    from orvo._core import OrvVectorLayer

    target = str(tmp_path / "latin.shp")
    assert W.writeAsVectorFormat(text_layer(["Évora", "Faro"]), target, "ISO-8859-1", None, "ESRI Shapefile")[0] == W.NoError
    before = {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)}
    layer = OrvVectorLayer(target, "latin", "ogr")
    assert layer.isValid()
    for edit in ("change", "add"):
        assert layer.startEditing()
        if edit == "change":
            assert layer.changeAttributeValue(0, 0, "Évora €")
        else:
            f = OrvFeature(layer.fields())
            f.setAttributes(["Çağ"])
            f.setGeometry(OrvGeometry.fromWkt("POINT (5 5)"))
            assert layer.addFeature(f)
        assert not layer.commitChanges()
        assert any("ISO-8859-1" in e and "name" in e for e in layer.commitErrors()), layer.commitErrors()
        assert layer.isEditable() and layer.editBuffer().isModified()
        assert layer.rollBack()
        assert {name: (tmp_path / name).read_bytes() for name in os.listdir(tmp_path)} == before
    assert [row["name"] for row, _ in read_back(target)[0]] == ["Évora", "Faro"]


def declared_types_held(path):
    """The GeoPackage rule for its geometry columns: every geometry is of the
    declared type or one of its subtypes, with Z and M as the column's z and
    m flags say (0 prohibited, 1 mandatory); the rows that break it."""
    import sqlite3
    with sqlite3.connect(path) as db:
        (table, name, z, m), = db.execute("SELECT table_name, geometry_type_name, z, m FROM gpkg_geometry_columns").fetchall()
    declared = {"POINT": ogr.wkbPoint, "LINESTRING": ogr.wkbLineString, "POLYGON": ogr.wkbPolygon,
                "MULTIPOINT": ogr.wkbMultiPoint, "MULTIPOLYGON": ogr.wkbMultiPolygon}[name]
    ds = ogr.Open(path)
    wrong = []
    for f in ds.GetLayerByName(table):
        g = f.GetGeometryRef()
        t = g.GetGeometryType()
        if not ogr.GT_IsSubClassOf(ogr.GT_Flatten(t), declared) or (z != 2 and g.Is3D() != (z == 1)) \
                or (m != 2 and g.IsMeasured() != (m == 1)):
            wrong.append(g.ExportToIsoWkt())
    return wrong


@pytest.mark.parametrize("declared, given, written", [
    (OrvWKBTypes.MultiPolygon, "MULTISURFACE (CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 0 0))))",
     "MULTIPOLYGON"),
    (OrvWKBTypes.PolygonZ, "POLYGON ZM ((0 0 1 5, 1 0 1 5, 1 1 1 5, 0 0 1 5))", "POLYGON Z ((0 0 1,1 0 1,1 1 1,0 0 1))"),
    (OrvWKBTypes.PointZ, "POINT (1 2)", "POINT Z (1 2 0)"),
    (OrvWKBTypes.LineStringM, "LINESTRING Z (0 0 1, 1 1 2)", "LINESTRING M (0 0 0,1 1 0)"),
    (OrvWKBTypes.LineString, "COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0))", "LINESTRING"),
    (OrvWKBTypes.LineString, "POLYGON ((0 0, 1 0, 1 1, 0 0))", None),
    (OrvWKBTypes.MultiPoint, "LINESTRING (0 0, 1 1)", None),
])
def test_a_geometry_is_written_as_the_declared_type_holds_it_or_refused(tmp_path, declared, given, written):
    """As the value rule does for attributes: converted to the type (made
    multi, straightened, Z and M fitted) or, of another kind, refused with the
    reason, where OGR writes the blob anyway with a warning."""
    path = str(tmp_path / "g.gpkg")
    fields = OrvFields()
    w = W(path, "UTF-8", fields, declared, OrvCoordinateReferenceSystem("EPSG:4326"), "GPKG")
    f = OrvFeature(fields, 1)
    f.setGeometry(OrvGeometry.fromWkt(given))
    assert not f.geometry().isEmpty()
    assert w.addFeature(f) == (written is not None)
    if written is None:
        assert w.hasError() == W.ErrFeatureWriteFailed and "no geometry of the layer's type" in w.errorMessage()
    else:
        assert w.hasError() == W.NoError, w.errorMessage()
    del w
    gc.collect()
    if written is None:
        assert not os.path.exists(path)
        return
    assert declared_types_held(path) == []
    ds = ogr.Open(path)
    (wkt,) = [g.GetGeometryRef().ExportToIsoWkt() for g in ds.GetLayer(0)]
    ds = None
    assert wkt.startswith(written) if written.isupper() and "(" not in written else wkt == written
    # OGR, given the same blob, breaks the rule (GDAL only warns).
    oracle = str(tmp_path / "ogr.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(oracle)
    layer = ds.CreateLayer("g", osr.SpatialReference(), getattr(ogr, "wkb" + {
        OrvWKBTypes.MultiPolygon: "MultiPolygon", OrvWKBTypes.PolygonZ: "Polygon25D", OrvWKBTypes.PointZ: "Point25D",
        OrvWKBTypes.LineStringM: "LineStringM", OrvWKBTypes.LineString: "LineString"}[declared]))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(given))
    gdal.PushErrorHandler("CPLQuietErrorHandler")
    try:
        layer.CreateFeature(feature)
    finally:
        gdal.PopErrorHandler()
    ds = None
    assert declared_types_held(oracle) != []
