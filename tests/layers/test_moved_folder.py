"""What a project names comes back wherever its folder goes: a layer of
every provider that reads a file, and every setting that names a file,
are saved into a project (or a style, a template, a symbol library), the
folder is moved, and what is read back from the new place is compared with
what was saved. The tables of settings_roundtrip list the providers and
the file-naming settings; a provider or setting missing there fails the
guards at the end."""
import os
import shutil
import numpy as np
import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QFileInfo, QSize, QUrl
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

import orvo._core as core
from orvo._core import (OrvDataSourceURI,
                        OrvMapLayerRegistry, OrvMapRendererCustomPainterJob, OrvMapSettings, OrvMarkerSymbolV2,
                        OrvPalLayerSettings, OrvProject, OrvProviderRegistry, OrvRasterLayer, OrvRectangle,
                        OrvSimpleMarkerSymbolLayerV2, OrvSingleSymbolRendererV2, OrvStyleV2, OrvSvgMarkerSymbolLayerV2,
                        OrvSymbolLayerV2Registry, OrvSymbolV2, OrvVectorLayer, OrvVirtualLayerDefinition)

import settings_roundtrip as rt

POINTS = [(0, 0), (1, 2), (2, 1), (3, 3), (4, 0), (5, 2)]
SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20"><rect width="10" height="20" fill="%s"/></svg>'


def clear_project():
    OrvProject.instance().clear()
    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.fixture(autouse=True)
def cleared_project():
    # Earlier tests of this process may have left layers that a save would write.
    clear_project()
    yield
    clear_project()


def make_folder(root):
    """A project folder: the towns as GeoPackage, CSV and SpatiaLite, a
    GeoTIFF, two SVGs, a PNG and a form with its Python file."""
    data = root / "data"
    data.mkdir(parents=True)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for driver, name, options in (("GPKG", "towns.gpkg", []), ("SQLite", "towns.sqlite", ["SPATIALITE=YES"])):
        ds = ogr.GetDriverByName(driver).CreateDataSource(str(data / name), options=options)
        lyr = ds.CreateLayer("towns", srs, ogr.wkbPoint, options=["GEOMETRY_NAME=geom"] if driver == "SQLite" else [])
        lyr.CreateField(ogr.FieldDefn("population", ogr.OFTInteger))
        for i, (x, y) in enumerate(POINTS):
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetField("population", 10 * (i + 1))
            f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (x, y)))
            lyr.CreateFeature(f)
        ds = None
    (data / "towns.csv").write_text("id,population,x,y\n" + "".join(
        "%d,%d,%d,%d\n" % (i + 1, 10 * (i + 1), x, y) for i, (x, y) in enumerate(POINTS)))
    tif = gdal.GetDriverByName("GTiff").Create(str(data / "dem.tif"), 6, 4, 1, gdal.GDT_Byte)
    tif.SetGeoTransform((0, 1, 0, 4, 0, -1))
    tif.SetProjection(srs.ExportToWkt())
    tif.GetRasterBand(1).WriteArray(np.arange(24, dtype="uint8").reshape(4, 6) * 10)
    tif = None
    pictures = root / "pictures"
    pictures.mkdir()
    (pictures / "red.svg").write_text(SVG % "red")
    (pictures / "blue.svg").write_text(SVG % "blue")
    image = QImage(8, 8, QImage.Format_ARGB32)
    image.fill(QColor("green"))
    assert image.save(str(pictures / "green.png"))
    (root / "forms").mkdir()
    (root / "forms" / "town.ui").write_text("<ui version='4.0'/>")
    (root / "forms" / "town.py").write_text("def open_form(dialog, layer, feature):\n    pass\n")
    return root


def csv_uri(folder):
    return QUrl.fromLocalFile(str(folder / "data" / "towns.csv")).toString() + "?type=csv&xField=x&yField=y&crs=EPSG:4326"


def spatialite_uri(folder):
    uri = OrvDataSourceURI()
    uri.setDatabase(str(folder / "data" / "towns.sqlite"))
    uri.setDataSource("", "towns", "geom")
    return uri.uri()


def virtual_uri(folder):
    definition = OrvVirtualLayerDefinition()
    definition.addSource("c", csv_uri(folder), "delimitedtext")
    definition.addSource("g", str(folder / "data" / "towns.gpkg") + "|layername=towns", "ogr")
    definition.setQuery("SELECT c.*, (SELECT count(*) FROM g) AS towns FROM c")
    return definition.toString()


# Per provider that reads a file: the layer class and its source in a folder.
SOURCES = {
    "ogr": (OrvVectorLayer, lambda f: str(f / "data" / "towns.gpkg") + "|layername=towns"),
    "delimitedtext": (OrvVectorLayer, csv_uri),
    "spatialite": (OrvVectorLayer, spatialite_uri),
    "virtual": (OrvVectorLayer, virtual_uri),
    "gdal": (OrvRasterLayer, lambda f: str(f / "data" / "dem.tif")),
}


def open_layer(provider, folder):
    cls, source = SOURCES[provider]
    layer = cls(source(folder), provider, provider)
    assert layer.isValid(), layer.error().summary()
    if cls is OrvVectorLayer:
        marker = OrvSimpleMarkerSymbolLayerV2()
        marker.setColor(QColor("black"))
        marker.setSize(4)
        layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([marker])))
    return layer


def drawing(layer):
    settings = OrvMapSettings()
    settings.setLayers([layer.id()])
    settings.setOutputSize(QSize(70, 50))
    settings.setExtent(OrvRectangle(-1, -1, 6, 4))
    settings.setDestinationCrs(layer.crs())
    image = QImage(70, 50, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor("white"))
    painter = QPainter(image)
    job = OrvMapRendererCustomPainterJob(settings, painter)
    job.start()
    job.waitForFinished()
    painter.end()
    return bytes(image.constBits().asarray(image.byteCount()))


def save_move_read(layers, folder, moved):
    """Saves the layers into a project of folder, moves the folder and reads
    the project back: (the layers read by name, the project file's text)."""
    project = OrvProject.instance()
    registry = OrvMapLayerRegistry.instance()
    for layer in layers:
        if not registry.mapLayer(layer.id()):
            registry.addMapLayer(layer)
    assert project.write(QFileInfo(str(folder / "project.orvp"))), project.error()
    project.clear()
    registry.removeAllMapLayers()
    shutil.move(str(folder), str(moved))
    assert project.read(QFileInfo(str(moved / "project.orvp"))), project.error()
    return {l.name(): l for l in registry.mapLayers().values()}, (moved / "project.orvp").read_text()


@pytest.mark.parametrize("provider", sorted(SOURCES))
def test_a_layer_of_every_file_provider_is_read_from_a_moved_folder(tmp_path, provider):
    folder = make_folder(tmp_path / "proj")
    layer = open_layer(provider, folder)
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(layer)
    drawn = drawing(layer)
    count = layer.featureCount() if isinstance(layer, OrvVectorLayer) else None
    back, text = save_move_read([layer], folder, tmp_path / "moved")
    assert str(folder) not in text
    (element,) = maplayer_elements(text).values()
    assert "./data/" in element.firstChildElement("datasource").text()
    back = back[provider]
    assert back.isValid(), back.error().summary()
    assert str(tmp_path / "moved") in back.source()
    if count is not None:
        assert back.featureCount() == count == len(POINTS)
    if provider == "virtual":
        assert {f["towns"] for f in back.getFeatures()} == {len(POINTS)}
    assert drawing(back) == drawn


@pytest.mark.parametrize("provider", ["ogr", "gdal"])
def test_a_crs_the_user_chose_over_the_providers_comes_back(tmp_path, provider):
    folder = make_folder(tmp_path / "proj")
    layer = open_layer(provider, folder)
    layer.setCrs(core.OrvCoordinateReferenceSystem("EPSG:3395"))
    back, _ = save_move_read([layer], folder, tmp_path / "moved")
    assert back[provider].crs().authid() == "EPSG:3395"


# A layer that cannot be read.

MISSING = {
    "ogr": "towns.gpkg", "delimitedtext": "towns.csv", "spatialite": "towns.sqlite", "gdal": "dem.tif",
}


@pytest.mark.parametrize("provider", sorted(MISSING))
def test_a_layer_whose_file_is_missing_names_it_in_its_error(tmp_path, provider):
    folder = make_folder(tmp_path / "proj")
    cls, source = SOURCES[provider]
    missing = folder / "data" / MISSING[provider]
    os.remove(str(missing))
    layer = cls(source(folder), provider, provider)
    assert not layer.isValid()
    assert str(missing) in layer.error().summary()


def test_a_project_layer_whose_file_went_says_why_and_not_that_its_filter_failed(tmp_path):
    folder = make_folder(tmp_path / "proj")
    csv = open_layer("delimitedtext", folder)
    assert csv.setSubsetString('"population" > 20')
    OrvMapLayerRegistry.instance().addMapLayer(csv)
    project = OrvProject.instance()
    assert project.write(QFileInfo(str(folder / "project.orvp")))
    project.clear()
    os.remove(str(folder / "data" / "towns.csv"))
    assert project.read(QFileInfo(str(folder / "project.orvp")))
    assert str(folder / "data" / "towns.csv") in project.error()
    assert "filter" not in project.error()


# A layer that cannot be read is kept.

def maplayer_elements(text):
    doc = QDomDocument()
    assert doc.setContent(text)
    layers = doc.documentElement().firstChildElement("projectlayers")
    out = {}
    e = layers.firstChildElement("maplayer")
    while not e.isNull():
        out[e.firstChildElement("id").text()] = e
        e = e.nextSiblingElement("maplayer")
    return out


def element_text(element):
    doc = QDomDocument()
    doc.appendChild(doc.importNode(element, True))
    return doc.toString()


def test_an_unreadable_layer_is_written_back_unchanged_until_its_node_is_removed(tmp_path):
    folder = make_folder(tmp_path / "proj")
    project = OrvProject.instance()
    registry = OrvMapLayerRegistry.instance()
    gpkg, csv = open_layer("ogr", folder), open_layer("delimitedtext", folder)
    csv.setSubsetString('"population" > 20')
    group = project.layerTreeRoot().addGroup("towns")
    registry.addMapLayers([gpkg, csv], False)
    group.addLayer(csv)
    project.layerTreeRoot().addLayer(gpkg)
    assert project.write(QFileInfo(str(folder / "project.orvp")))
    saved = maplayer_elements((folder / "project.orvp").read_text())
    csv_id, gpkg_id = csv.id(), gpkg.id()
    project.clear()
    registry.removeAllMapLayers()

    shutil.move(str(folder / "data" / "towns.csv"), str(tmp_path / "towns.csv"))
    assert project.read(QFileInfo(str(folder / "project.orvp")))
    assert "towns.csv" in project.error() and registry.mapLayer(csv_id) is None
    node = project.layerTreeRoot().findLayer(csv_id)
    assert node is not None and node.parent().name() == "towns"
    # Saved to the same folder and to another: the element comes back as it was read.
    assert project.write()
    again = maplayer_elements((folder / "project.orvp").read_text())
    assert element_text(again[csv_id]) == element_text(saved[csv_id])
    (folder / "sub").mkdir()
    assert project.write(QFileInfo(str(folder / "sub" / "copy.orvp")))
    copy = maplayer_elements((folder / "sub" / "copy.orvp").read_text())[csv_id]
    assert copy.firstChildElement("datasource").text().startswith("file:../data/towns.csv?")

    # The data back: the layer is there again, in its group, with its filter.
    shutil.move(str(tmp_path / "towns.csv"), str(folder / "data" / "towns.csv"))
    project.clear()
    assert project.read(QFileInfo(str(folder / "project.orvp"))), project.error()
    back = registry.mapLayer(csv_id)
    assert back.isValid() and back.subsetString() == '"population" > 20' and back.featureCount() == 4
    assert project.layerTreeRoot().findLayer(csv_id).parent().name() == "towns"

    # Removed by the user, it is gone from the next save.
    os.remove(str(folder / "data" / "towns.csv"))
    project.clear()
    assert project.read(QFileInfo(str(folder / "project.orvp")))
    node = project.layerTreeRoot().findLayer(csv_id)
    node.parent().removeChildNode(node)
    assert project.write()
    assert set(maplayer_elements((folder / "project.orvp").read_text())) == {gpkg_id}


def test_a_layer_the_bad_layer_handler_loads_is_written_from_the_registry(tmp_path):
    folder = make_folder(tmp_path / "proj")
    project = OrvProject.instance()
    csv = open_layer("delimitedtext", folder)
    OrvMapLayerRegistry.instance().addMapLayer(csv)
    csv_id = csv.id()
    assert project.write(QFileInfo(str(folder / "project.orvp")))
    project.clear()
    shutil.move(str(folder / "data" / "towns.csv"), str(folder / "towns.csv"))

    class Fixer(core.OrvProjectBadLayerHandler):
        def handleBadLayers(self, layers, doc):
            for node in layers:
                source = node.firstChildElement("datasource")
                source.firstChild().setNodeValue(source.text().replace("/data/towns.csv", "/towns.csv"))
                OrvProject.instance().read(node)

    project.setBadLayerHandler(Fixer())
    try:
        assert project.read(QFileInfo(str(folder / "project.orvp")))
        assert OrvMapLayerRegistry.instance().mapLayer(csv_id).isValid()
        assert project.write()
        written = maplayer_elements((folder / "project.orvp").read_text())
        assert list(written) == [csv_id]
        assert written[csv_id].firstChildElement("datasource").text().startswith("file:./towns.csv?")
    finally:
        project.setBadLayerHandler(None)


# Settings that name a file.

def marker_layer(folder):
    layer = open_layer("ogr", folder)
    svg = OrvSvgMarkerSymbolLayerV2(str(folder / "pictures" / "red.svg"), 6)
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([svg])))
    return layer


def test_symbol_label_form_and_stored_style_files_come_back_from_a_moved_folder(tmp_path):
    folder = make_folder(tmp_path / "proj")
    layer = marker_layer(folder)
    layer.setAnnotationForm(str(folder / "forms" / "town.ui"))
    layer.editFormConfig().setUiForm(str(folder / "forms" / "town.ui"))
    layer.editFormConfig().setInitFilePath(str(folder / "forms" / "town.py"))
    labels = OrvPalLayerSettings()
    labels.enabled = True
    labels.fieldName = "population"
    labels.shapeDraw = True
    labels.shapeType = OrvPalLayerSettings.ShapeSVG
    labels.shapeSVGFile = str(folder / "pictures" / "blue.svg")
    labels.writeToLayer(layer)
    # A stored style of its own: the blue marker, and the fills.
    manager = layer.styleManager()
    assert manager.addStyleFromLayer("red")
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2([OrvSvgMarkerSymbolLayerV2(str(folder / "pictures" / "blue.svg"), 6)])))
    assert manager.addStyleFromLayer("blue") and manager.setCurrentStyle("red")
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    drawn = drawing(layer)

    back, text = save_move_read([layer], folder, tmp_path / "moved")
    moved = tmp_path / "moved"
    assert str(folder) not in text
    back = back["ogr"]
    assert back.rendererV2().symbol().symbolLayer(0).path() == str(moved / "pictures" / "red.svg")
    assert back.annotationForm() == str(moved / "forms" / "town.ui")
    assert back.editFormConfig().uiForm() == back.editForm() == str(moved / "forms" / "town.ui")
    assert back.editFormConfig().initFilePath() == str(moved / "forms" / "town.py")
    assert OrvPalLayerSettings.fromLayer(back).shapeSVGFile == str(moved / "pictures" / "blue.svg")
    assert drawing(back) == drawn
    assert back.styleManager().setCurrentStyle("blue")
    assert back.rendererV2().symbol().symbolLayer(0).path() == str(moved / "pictures" / "blue.svg")


def test_a_label_background_goes_relative_in_a_style_file_and_a_name_from_the_search_paths_stays(tmp_path):
    folder = make_folder(tmp_path / "proj")
    layer = marker_layer(folder)
    labels = OrvPalLayerSettings()
    labels.enabled = True
    labels.shapeSVGFile = str(folder / "pictures" / "blue.svg")
    labels.writeToLayer(layer)
    style = str(folder / "styles" / "towns.orvs")
    os.makedirs(os.path.dirname(style))
    assert layer.saveNamedStyle(style)[1]
    text = open(style).read()
    assert 'value="../pictures/blue.svg"' in text and str(folder) not in text
    shutil.move(str(folder), str(tmp_path / "moved"))
    fresh = open_layer("ogr", tmp_path / "moved")
    assert fresh.loadNamedStyle(str(tmp_path / "moved" / "styles" / "towns.orvs"))[1]
    assert OrvPalLayerSettings.fromLayer(fresh).shapeSVGFile == str(tmp_path / "moved" / "pictures" / "blue.svg")

    labels.shapeSVGFile = "backgrounds/background_square.svg"
    labels.writeToLayer(fresh)
    doc = QDomDocument()
    fresh.exportNamedStyle(doc, "")
    assert 'value="backgrounds/background_square.svg"' in doc.toString()


def test_an_exported_symbol_library_names_its_pictures_relative_to_itself(tmp_path):
    folder = make_folder(tmp_path / "proj")
    pictures = folder / "pictures"
    registry = OrvSymbolLayerV2Registry.instance()
    style = OrvStyleV2()
    style.addSymbol("red", OrvMarkerSymbolV2([OrvSvgMarkerSymbolLayerV2(str(pictures / "red.svg"), 4)]))
    fill = core.OrvFillSymbolV2([registry.createSymbolLayer("SVGFill", {"svgFile": str(pictures / "blue.svg")}),
                                 registry.createSymbolLayer("RasterFill", {"imageFile": str(pictures / "green.png")})])
    style.addSymbol("fill", fill)
    (folder / "library").mkdir()
    assert style.exportXML(str(folder / "library" / "symbols.xml")), style.errorString()
    text = (folder / "library" / "symbols.xml").read_text()
    assert str(folder) not in text and "../pictures/red.svg" in text and "../pictures/green.png" in text
    shutil.move(str(folder), str(tmp_path / "moved"))
    pictures = tmp_path / "moved" / "pictures"
    back = OrvStyleV2()
    assert back.importXML(str(tmp_path / "moved" / "library" / "symbols.xml")), back.errorString()
    assert back.symbolRef("red").symbolLayer(0).path() == str(pictures / "red.svg")
    fill = back.symbolRef("fill")
    assert fill.symbolLayer(0).svgFilePath() == str(pictures / "blue.svg")
    assert fill.symbolLayer(1).imageFilePath() == str(pictures / "green.png")


# The guards: every provider, and every setting that names a file, has its row.

def test_every_provider_of_the_registry_has_its_row():
    providers = set(OrvProviderRegistry.instance().providerList())
    assert providers == set(rt.FILE_PROVIDERS) | set(rt.NO_FILE_PROVIDERS)
    assert set(rt.FILE_PROVIDERS) == set(SOURCES)


def test_every_setting_that_names_a_file_has_its_row():
    found = set()
    registry = OrvSymbolLayerV2Registry.instance()
    for kind in (OrvSymbolV2.Marker, OrvSymbolV2.Line, OrvSymbolV2.Fill):
        for name in registry.symbolLayersForType(kind):
            layer = registry.createSymbolLayer(name)
            found |= {(name, g) for g in rt.file_getters(layer, [n for n in dir(layer) if rt._own(layer, n)])}
    settings = OrvPalLayerSettings()
    found |= {("OrvPalLayerSettings", n) for n in rt.file_getters(settings, [n for n in dir(settings) if not n.startswith("_")])}
    layer = OrvVectorLayer("Point?field=a:integer", "a", "memory")
    found |= {("OrvVectorLayer", n) for n in rt.file_getters(layer, [n for n in dir(layer) if rt._own(layer, n)])}
    config = layer.editFormConfig()
    found |= {("OrvEditFormConfig", n) for n in rt.file_getters(config, [n for n in dir(config) if rt._own(config, n)])}
    assert found - rt.NOT_FILE_SETTINGS == {row for row in rt.FILE_SETTINGS if not row[0].startswith("OrvComposer")}


UNREAD_CHILD = r"""
import json, os, re, sys
from osgeo import ogr, osr
from PyQt5.QtCore import QFileInfo
from orvo._core import OrvMapLayerRegistry, OrvProject, OrvVectorLayer

folder = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
paths = []
for name in ("first", "second"):
    path = os.path.join(folder, name + ".gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(name, srs, ogr.wkbPoint)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
    layer.CreateFeature(f)
    ds = None
    paths.append(path)
layers = [OrvVectorLayer(p + "|layername=" + n, n, "ogr") for p, n in zip(paths, ("first", "second"))]
# Added before the project is first asked for.
OrvMapLayerRegistry.instance().addMapLayers(layers)
project = OrvProject.instance()
tree = [n.layerId() for n in project.layerTreeRoot().findLayers()]
ids = [l.id() for l in layers]
target = os.path.join(folder, "p.orvp")
assert project.write(QFileInfo(target)), project.error()
first_saved = open(target).read()
project.clear()
os.remove(paths[0])
assert project.read(QFileInfo(target))
error = project.error()
assert project.write()
print(json.dumps({"ids": ids, "tree": tree, "error": error,
                  "saved": re.findall(r"<id>([^<]*)</id>", first_saved),
                  "again": re.findall(r"<id>([^<]*)</id>", open(target).read()),
                  "tree_again": [n.layerId() for n in project.layerTreeRoot().findLayers()]}))
"""


def test_layers_added_before_the_project_are_in_its_tree_and_kept_when_unread(run_py):
    out = run_py(UNREAD_CHILD)
    assert out["tree"] == out["ids"]
    assert out["saved"] == out["ids"]
    assert "first" in out["error"]
    # The unread layer keeps its element (written after the layers read) and its node.
    assert sorted(out["again"]) == sorted(out["ids"]) and out["tree_again"] == out["ids"]


@pytest.mark.parametrize("tree", ["none", "without the layer"])
def test_an_unread_layer_the_tree_never_held_is_kept(tmp_path, tree):
    folder = make_folder(tmp_path / "proj")
    project = OrvProject.instance()
    registry = OrvMapLayerRegistry.instance()
    gpkg, csv = open_layer("ogr", folder), open_layer("delimitedtext", folder)
    registry.addMapLayers([gpkg, csv], False)
    project.layerTreeRoot().addLayer(gpkg)
    if tree == "without the layer":
        # The unread layer is not in the file's tree; no user removed it.
        pass
    else:
        project.layerTreeRoot().addLayer(csv)
    assert project.write(QFileInfo(str(folder / "project.orvp")))
    text = (folder / "project.orvp").read_text()
    if tree == "none":
        # An older file, with no layer tree at all.
        doc = QDomDocument()
        assert doc.setContent(text)
        root = doc.documentElement()
        root.removeChild(root.firstChildElement("layer-tree-group"))
        (folder / "project.orvp").write_text(doc.toString())
    csv_id, gpkg_id = csv.id(), gpkg.id()
    project.clear()
    registry.removeAllMapLayers()
    os.remove(str(folder / "data" / "towns.csv"))
    assert project.read(QFileInfo(str(folder / "project.orvp")))
    assert "towns.csv" in project.error()
    assert project.write()
    assert set(maplayer_elements((folder / "project.orvp").read_text())) == {gpkg_id, csv_id}
