"""Styles kept in a layer's own data source: saved, listed, read back and
used as the layer's default style, checked against the file itself
(sqlite3, OGR); formats that cannot hold styles say so."""
import sqlite3
import warnings

import pytest
from osgeo import ogr, osr

from orvo._core import OrvDataSourceURI, OrvFillSymbolV2, OrvSingleSymbolRendererV2, OrvVectorLayer


def make_gpkg(path, layers=("parcels", "roads")):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for name in layers:
        lyr = ds.CreateLayer(name, srs, ogr.wkbPolygon)
        lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", "a")
        f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((0 0,1 0,1 1,0 0))"))
        lyr.CreateFeature(f)
    ds = None
    return path


def styled(layer, colour):
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": colour})))
    return layer


def colour_of(layer):
    return layer.rendererV2().symbol().color().name()


@pytest.fixture
def gpkg(tmp_path):
    return make_gpkg(tmp_path / "data.gpkg")


def open_layer(path, name):
    layer = OrvVectorLayer("%s|layername=%s" % (path, name), name, "ogr")
    assert layer.isValid()
    return layer


def test_save_list_and_read_back(gpkg):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    assert layer.saveStyleToDatabase("red", "all red", True, "", "") == ""
    styled(layer, "0,0,255")
    assert layer.saveStyleToDatabase("blue", "all blue", False, "<ui/>", "") == ""

    count, ids, names, descriptions, message = layer.listStylesInDatabase()
    assert (count, names, descriptions, message) == (2, ["red", "blue"], ["all red", "all blue"], "")

    # The file itself: one row per style, keyed by the layer's table and geometry column.
    with sqlite3.connect(str(gpkg)) as db:
        rows = db.execute("SELECT f_table_name, f_geometry_column, styleName, useAsDefault, ui FROM layer_styles "
                          "ORDER BY id").fetchall()
        contents = db.execute("SELECT data_type FROM gpkg_contents WHERE table_name='layer_styles'").fetchall()
    assert rows == [("parcels", "geom", "red", 1, None), ("parcels", "geom", "blue", 0, "<ui/>")]
    assert contents == [("attributes",)]
    # Still a GeoPackage OGR reads, the styles table among its layers.
    ds = ogr.Open(str(gpkg))
    assert sorted(ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())) == ["layer_styles", "parcels", "roads"]
    assert ds.GetLayerByName("parcels").GetFeatureCount() == 1

    style, message = layer.getStyleFromDatabase(ids[1], "")
    assert message == ""
    other = open_layer(gpkg, "parcels")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert other.applyNamedStyle(style) == (True, "")
    assert colour_of(other) == "#0000ff"


def test_default_style_comes_from_the_data_source(gpkg):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    layer.saveStyleToDatabase("red", "", False, "", "")
    styled(layer, "0,255,0")
    layer.saveStyleToDatabase("green", "", True, "", "")
    # Saving a style again under its name replaces it and may make it the default.
    styled(layer, "255,0,0")
    layer.saveStyleToDatabase("red", "again", True, "", "")
    count, _, names, descriptions, _ = layer.listStylesInDatabase()
    assert (count, names, descriptions) == (2, ["red", "green"], ["again", ""])

    fresh = open_layer(gpkg, "parcels")
    message, ok = fresh.loadDefaultStyle()
    assert ok, message
    assert colour_of(fresh) == "#ff0000"
    # The user's local style database is asked instead when told so: it holds nothing here.
    local = open_layer(gpkg, "parcels")
    message, ok = local.loadNamedStyle(local.styleURI(), True)
    assert not ok


def test_styles_of_other_layers_are_listed_after_the_layers_own(gpkg):
    parcels = styled(open_layer(gpkg, "parcels"), "255,0,0")
    roads = styled(open_layer(gpkg, "roads"), "0,0,0")
    parcels.saveStyleToDatabase("p1", "", True, "", "")
    roads.saveStyleToDatabase("r1", "", True, "", "")
    parcels.saveStyleToDatabase("p2", "", False, "", "")
    count, _, names, _, _ = roads.listStylesInDatabase()
    assert count == 1 and names[0] == "r1" and sorted(names[1:]) == ["p1", "p2"]
    # Each layer keeps its own default.
    assert open_layer(gpkg, "roads").loadDefaultStyle()[1]
    fresh = open_layer(gpkg, "parcels")
    fresh.loadDefaultStyle()
    assert colour_of(fresh) == "#ff0000"


def test_names_and_texts_are_stored_verbatim(gpkg):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    hostile = "x'); DROP TABLE parcels; --"
    assert layer.saveStyleToDatabase(hostile, hostile, True, "", "") == ""
    _, ids, names, descriptions, _ = layer.listStylesInDatabase()
    assert names == [hostile] and descriptions == [hostile]
    assert ogr.Open(str(gpkg)).GetLayerByName("parcels").GetFeatureCount() == 1


@pytest.mark.parametrize("style_id", ["999", "not a number", ""])
def test_unknown_style_ids(gpkg, style_id):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    layer.saveStyleToDatabase("red", "", True, "", "")
    style, message = layer.getStyleFromDatabase(style_id, "")
    assert style == "" and message


def test_a_style_needs_a_name(gpkg):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    assert layer.saveStyleToDatabase("", "", True, "", "")
    assert layer.listStylesInDatabase()[0] == 0


def test_formats_without_style_storage(tmp_path):
    shp = tmp_path / "pts.shp"
    ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(str(shp))
    ds.CreateLayer("pts", None, ogr.wkbPoint)
    ds = None
    layer = OrvVectorLayer(str(shp), "pts", "ogr")
    assert layer.isValid()
    assert "cannot store styles" in layer.saveStyleToDatabase("s", "", True, "", "")
    count, ids, names, descriptions, message = layer.listStylesInDatabase()
    assert (count, ids, names, descriptions) == (-1, [], [], []) and message

    memory = OrvVectorLayer("Point?crs=EPSG:4326", "m", "memory")
    assert "memory provider cannot store styles" in memory.saveStyleToDatabase("s", "", True, "", "")
    assert memory.listStylesInDatabase()[0] == -1
    assert memory.getStyleFromDatabase("1", "")[1]


def test_read_only_file_keeps_its_styles(gpkg, tmp_path):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    layer.saveStyleToDatabase("red", "", True, "", "")
    gpkg.chmod(0o444)
    try:
        import os
        if os.access(str(gpkg), os.W_OK):
            pytest.skip("running as a user who writes read-only files")
        assert layer.saveStyleToDatabase("blue", "", True, "", "")
        assert layer.listStylesInDatabase()[2] == ["red"]
    finally:
        gpkg.chmod(0o644)


def test_apply_named_style_refuses_broken_documents(gpkg):
    layer = styled(open_layer(gpkg, "parcels"), "255,0,0")
    with pytest.warns(DeprecationWarning):
        ok, message = layer.applyNamedStyle("<orvo><renderer-v2 type=")
    assert not ok and "line" in message
    assert colour_of(layer) == "#ff0000"


def test_spatialite_styles_are_shared_with_the_ogr_provider(tmp_path):
    path = tmp_path / "data.sqlite"
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(str(path), options=["SPATIALITE=YES"])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.CreateLayer("parcels", srs, ogr.wkbPolygon, options=["GEOMETRY_NAME=geom"])
    ds = None
    uri = OrvDataSourceURI()
    uri.setDatabase(str(path))
    uri.setDataSource("", "parcels", "geom")
    layer = styled(OrvVectorLayer(uri.uri(), "parcels", "spatialite"), "0,128,0")
    assert layer.isValid()
    assert layer.saveStyleToDatabase("green", "", True, "", "") == ""
    assert layer.listStylesInDatabase()[:3] == (1, ["1"], ["green"])
    # The same table seen through OGR finds the style as its default.
    through_ogr = OrvVectorLayer("%s|layername=parcels" % path, "parcels", "ogr")
    assert through_ogr.isValid()
    message, ok = through_ogr.loadDefaultStyle()
    assert ok, message
    assert colour_of(through_ogr) == "#008000"


STYLE_COLUMNS = ("f_table_catalog, f_table_schema, f_table_name, f_geometry_column, styleName, styleQML, styleSLD, "
                 "useAsDefault, description, owner, ui, update_time")


@pytest.mark.parametrize("table_before", [False, True], ids=["new table", "new row"])
def test_default_style_another_connection_wrote_while_the_file_is_open(gpkg, tmp_path, table_before):
    """The layers of a file read their default styles through the connection
    they share, which parsed the file's schema before: a style table, or a
    style, that another connection wrote since is found."""
    source = make_gpkg(tmp_path / "source.gpkg")
    styled(open_layer(source, "parcels"), "0,0,255").saveStyleToDatabase("blue", "", True, "", "")
    if table_before:
        styled(open_layer(gpkg, "roads"), "0,0,0").saveStyleToDatabase("black", "", True, "", "")
    kept = open_layer(gpkg, "roads")
    assert kept.loadDefaultStyle()[1] == table_before
    assert kept.featureCount() == 1
    with sqlite3.connect(str(gpkg)) as db:
        db.execute("ATTACH ? AS source", (str(source),))
        if table_before:
            db.execute("INSERT INTO layer_styles (%s) SELECT %s FROM source.layer_styles" % (STYLE_COLUMNS, STYLE_COLUMNS))
        else:
            db.execute("CREATE TABLE layer_styles AS SELECT * FROM source.layer_styles")
    fresh = open_layer(gpkg, "parcels")
    message, ok = fresh.loadDefaultStyle()
    assert ok, message
    assert colour_of(fresh) == "#0000ff"
    assert kept.loadDefaultStyle()[1] == table_before


def spatialite_layer(tmp_path):
    path = str(tmp_path / "data.sqlite")
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(path, options=["SPATIALITE=YES"])
    lyr = ds.CreateLayer("parcels", geom_type=ogr.wkbPolygon, options=["GEOMETRY_NAME=geom"])
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    ds = None
    uri = OrvDataSourceURI()
    uri.setDatabase(path)
    uri.setDataSource("", "parcels", "geom")
    return OrvVectorLayer(uri.uri(), "parcels", "spatialite"), path


# GeoPackage's DATETIME (its requirement's SQL: strftime gives the value back unchanged), and SQLite's CURRENT_TIMESTAMP.
GPKG_DATETIME = "SELECT update_time FROM layer_styles WHERE strftime('%Y-%m-%dT%H:%M:%fZ', update_time) IS NOT update_time"
SQLITE_TIMESTAMP = "SELECT update_time FROM layer_styles WHERE strftime('%Y-%m-%d %H:%M:%S', update_time) IS NOT update_time"


@pytest.mark.parametrize("kind", ["gpkg", "spatialite"])
def test_update_times_are_written_as_the_file_writes_datetimes(gpkg, tmp_path, kind):
    if kind == "gpkg":
        layer, path, check = open_layer(gpkg, "parcels"), str(gpkg), GPKG_DATETIME
    else:
        (layer, path), check = spatialite_layer(tmp_path), SQLITE_TIMESTAMP
    styled(layer, "255,0,0")
    assert layer.saveStyleToDatabase("red", "", True, "", "") == ""
    # Saved again (the row updated), and a row another writer adds with the column's default.
    assert layer.saveStyleToDatabase("red", "again", True, "", "") == ""
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO layer_styles (f_table_name, styleName) VALUES ('parcels', 'other')")
        times = [t for t, in db.execute("SELECT update_time FROM layer_styles")]
        assert len(times) == 2 and all(times), times
        assert db.execute(check).fetchall() == [], times
