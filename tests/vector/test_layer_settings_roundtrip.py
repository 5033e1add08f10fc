"""What a layer's user saves comes back: a vector layer's settings, its
renderer and symbols, its labels and its diagrams go through a project file
read into a cleared project and through a style document put on a fresh
layer, and every getter is compared before and after (with the drawing).
A style carries no data source, name, filter or CRS: those are checked in
the project route only."""
import os
import shutil

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QFileInfo, QSize, QSizeF
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCoordinateReferenceSystem, OrvEllipseSymbolLayerV2, OrvLinearlyInterpolatedDiagramRenderer,
                        OrvMapLayerRegistry, OrvMapRendererCustomPainterJob, OrvMapSettings, OrvMarkerSymbolV2,
                        OrvPalLayerSettings, OrvPieDiagram, OrvProject, OrvRectangle, OrvSingleSymbolRendererV2,
                        OrvSvgMarkerSymbolLayerV2, OrvSymbolV2, OrvVectorLayer, OrvVectorSimplifyMethod)

import settings_roundtrip as rt

POPULATIONS = [10, 50, 150, 200, 300, 20]

# Setters of a layer that are not saved settings: the state of the session
# (editing, selection), the source and what the provider answers.
NOT_SAVED = {"setValid", "setSelectedFeatures", "setModified", "setProviderEncoding", "setDataSource",
             "setCoordinateSystem", "setExtent", "setLayerOrder", "setSubLayerVisibility", "setCacheImage",
             "setFeatureFormSuppress", "setEditFormConfig", "setAttributeTableConfig", "setRendererV2",
             "setDiagramRenderer", "setDiagramLayerSettings", "setSimplifyMethod", "setLabeling"}


@pytest.fixture(autouse=True)
def cleared_project():
    yield
    OrvProject.instance().clear()
    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.fixture
def folder(tmp_path):
    """A project folder with a GeoPackage of six towns (EPSG:4326) and an SVG."""
    data = tmp_path / "proj" / "data"
    data.mkdir(parents=True)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(data / "towns.gpkg"))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("towns", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("population", ogr.OFTInteger))
    for i, p in enumerate(POPULATIONS):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("population", p)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i % 3)))
        lyr.CreateFeature(f)
    ds = None
    (tmp_path / "proj" / "symbols").mkdir()
    (tmp_path / "proj" / "symbols" / "pin.svg").write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>')
    return tmp_path / "proj"


def open_towns(folder):
    layer = OrvVectorLayer(str(folder / "data" / "towns.gpkg") + "|layername=towns", "towns", "ogr")
    assert layer.isValid()
    return layer


def styled_towns(folder):
    """The towns with every family of settings changed from its default."""
    layer = open_towns(folder)
    assert rt.vary(layer, skip=NOT_SAVED, own_only=True)
    layer.setReadOnly(True)
    layer.setBlendMode(QPainter.CompositionMode_Difference)
    layer.setFeatureBlendMode(QPainter.CompositionMode_Multiply)
    method = OrvVectorSimplifyMethod()
    rt.vary(method)
    layer.setSimplifyMethod(method)

    ellipse = OrvEllipseSymbolLayerV2()
    rt.vary(ellipse, skip={"setOutputUnit", "setMapUnitScale"})
    svg = OrvSvgMarkerSymbolLayerV2(str(folder / "symbols" / "pin.svg"), 5)
    marker = OrvMarkerSymbolV2([ellipse, svg])
    marker.setScaleMethod(OrvSymbolV2.ScaleArea)
    renderer = OrvSingleSymbolRendererV2(marker)
    renderer.setSizeScaleField("population")
    layer.setRendererV2(renderer)

    labels = OrvPalLayerSettings()
    labels.enabled = True
    labels.fieldName = "population"
    for name in label_attributes():
        new = rt.other_value(getattr(labels, name))
        if new is not None:
            setattr(labels, name, new)
    labels.writeToLayer(layer)

    diagrams = OrvLinearlyInterpolatedDiagramRenderer()
    diagrams.setDiagram(OrvPieDiagram())
    rt.vary(diagrams)
    diagrams.setClassificationAttributeIsExpression(False)
    diagrams.setClassificationAttributeExpression('"population" * 2')
    layer.setDiagramRenderer(diagrams)
    return layer


def label_attributes():
    s = OrvPalLayerSettings()
    return [n for n in dir(s) if not n.startswith("_") and not callable(getattr(s, n))
            and rt.other_value(getattr(s, n)) is not None and n not in ("enabled",)]


def symbol_layers_state(layer):
    symbol = layer.rendererV2().symbol()
    return [type(symbol.symbolLayer(i)).__name__ for i in range(symbol.symbolLayerCount())], \
        [rt.state(symbol.symbolLayer(i), skip={"path"}) for i in range(symbol.symbolLayerCount())], \
        rt.state(symbol), rt.state(layer.rendererV2())


def layer_state(layer, with_source):
    out = {"layer": rt.state(layer, skip=NOT_SAVED, own_only=True),
           "simplify": rt.state(layer.simplifyMethod()),
           "symbols": symbol_layers_state(layer),
           "labels": {n: rt.comparable(getattr(OrvPalLayerSettings.fromLayer(layer), n)) for n in label_attributes() + ["enabled", "fieldName"]},
           "diagrams": rt.state(layer.diagramRenderer()),
           "diagram expression": layer.diagramRenderer().classificationAttributeExpression()}
    if with_source:
        out["source"] = (layer.name(), layer.subsetString(), layer.featureCount(), layer.crs().authid())
    return out


def drawing(layer):
    settings = OrvMapSettings()
    settings.setLayers([layer.id()])
    settings.setOutputSize(QSize(80, 60))
    settings.setExtent(OrvRectangle(-1, -1, 6, 3))
    settings.setDestinationCrs(layer.crs())
    image = QImage(80, 60, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor("white"))
    painter = QPainter(image)
    job = OrvMapRendererCustomPainterJob(settings, painter)
    job.start()
    job.waitForFinished()
    painter.end()
    return bytes(image.constBits().asarray(image.byteCount()))


def through_project(layer, folder, moved_to):
    project = OrvProject.instance()
    registry = OrvMapLayerRegistry.instance()
    # Layers an earlier test of this process left in the registry would be
    # saved into the project too.
    for other in [i for i in registry.mapLayers() if i != layer.id()]:
        registry.removeMapLayer(other)
    if not registry.mapLayer(layer.id()):
        registry.addMapLayer(layer)
    assert project.write(QFileInfo(str(folder / "towns.orvp"))), project.error()
    project.clear()
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    shutil.move(str(folder), str(moved_to))
    assert project.read(QFileInfo(str(moved_to / "towns.orvp"))), project.error()
    (back,) = OrvMapLayerRegistry.instance().mapLayers().values()
    return back


def test_a_layer_comes_back_whole_from_a_project_read_after_its_folder_moved(folder, tmp_path):
    layer = styled_towns(folder)
    layer.setSubsetString('"population" > 100')
    layer.setCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    before, drawn = layer_state(layer, True), drawing(layer)
    assert before["source"] == ("towns", '"population" > 100', 3, "EPSG:3857")
    assert layer.isReadOnly() is True and layer.blendMode() == QPainter.CompositionMode_Difference
    back = through_project(layer, folder, tmp_path / "moved")
    assert rt.differences(before, layer_state(back, True)) == {}
    svg = back.rendererV2().symbol().symbolLayer(1)
    assert svg.path() == str(tmp_path / "moved" / "symbols" / "pin.svg")
    assert drawing(back) == drawn


def test_the_project_file_holds_the_svg_path_relative_to_it(folder, tmp_path):
    back = through_project(styled_towns(folder), folder, tmp_path / "moved")
    text = (tmp_path / "moved" / "towns.orvp").read_text()
    assert 'v="./symbols/pin.svg"' in text and str(tmp_path / "proj" / "symbols") not in text
    assert back.isValid()


@pytest.mark.parametrize("route", ["document", "file"])
def test_a_style_puts_every_setting_on_a_fresh_layer(folder, tmp_path, route):
    layer = styled_towns(folder)
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    before, drawn = layer_state(layer, False), drawing(layer)
    fresh = open_towns(folder)
    if route == "document":
        doc = QDomDocument()
        assert layer.exportNamedStyle(doc, "") == ""
        assert fresh.importNamedStyle(doc) == (True, "")
    else:
        style = str(folder / "styles" / "towns.orvs")
        os.makedirs(os.path.dirname(style))
        assert layer.saveNamedStyle(style)[1]
        text = open(style).read()
        assert "../symbols/pin.svg" in text and str(folder) not in text
        assert fresh.loadNamedStyle(style)[1]
    OrvMapLayerRegistry.instance().addMapLayer(fresh)
    assert rt.differences(before, layer_state(fresh, False)) == {}
    assert drawing(fresh) == drawn


def test_a_name_from_the_svg_search_paths_stays_a_name(folder, tmp_path):
    from orvo._core import OrvSVGFillSymbolLayer, OrvSymbolLayerV2Registry
    fill = OrvSVGFillSymbolLayer("/crosses/Star1.svg")
    back = OrvSymbolLayerV2Registry.instance().createSymbolLayer("SVGFill", fill.properties())
    assert back.svgFilePath() == "/crosses/Star1.svg"
