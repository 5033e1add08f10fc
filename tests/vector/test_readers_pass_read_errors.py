"""What reads a layer's features on a caller's behalf (values, aggregates, a
selection, an index, a file written from the layer, a layout, a snapping
index) fails or reports it when the layer cannot be read to its end, where
it answered from the features read before as if they were all: a GeoPackage
of ROWS rows whose later pages are lost after the layer opened it (sqlite3
and OGR fail on it too).

The guard lists every place of the core and the map server that reads a
layer's features (each getFeatures( call outside the providers) and holds a
case of this file or the reason it needs none for each, so that a new
reader without one fails it."""
import os
import pathlib
import re
import sys

import pytest
from osgeo import ogr, osr

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "providers"))
from damaged_files import HOW, damage, ogr_read_error  # noqa: E402

ROWS = 2000
ROOT = pathlib.Path(__file__).resolve().parents[2]


def write_points(path, lines=False):
    """ROWS points (or short lines) with long text, so that the table spans many pages."""
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbLineString if lines else ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("k", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.StartTransaction()
    for i in range(ROWS):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("k", i)
        f.SetField("name", "%04d %s" % (i, "n" * 300))
        x, y = i % 100, i // 100
        f.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING (%d %d, %d %d)" % (x, y, x + 1, y) if lines else "POINT (%d %d)" % (x, y)))
        layer.CreateFeature(f)
    layer.CommitTransaction()


@pytest.fixture
def app():
    from PyQt5.QtWidgets import QApplication

    return QApplication.instance() or QApplication([])


def open_layer(folder, how, lines=False):
    """A layer of the points (or lines), opened and in the registry; its
    hurt() damages its file as how says."""
    from orvo._core import OrvMapLayerRegistry, OrvVectorLayer

    path = folder / ("lines.gpkg" if lines else "pts.gpkg")
    write_points(path, lines)
    layer = OrvVectorLayer(str(path) + "|layername=pts", "pts", "ogr")
    assert layer.isValid() and layer.featureCount() == ROWS
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)

    def hurt():
        damage(str(path), "pts", how)
        assert ogr_read_error(str(path), "pts")

    layer.hurt = hurt
    layer.how = how
    return layer


@pytest.fixture(params=HOW)
def damaged(request, tmp_path):
    from orvo._core import OrvMapLayerRegistry

    yield open_layer(tmp_path, request.param)
    OrvMapLayerRegistry.instance().removeAllMapLayers()


def raises_read_error(call):
    with pytest.raises(OSError, match="malformed|cannot be opened|not a database"):
        call()


# Each case damages the file where its reader reads it and checks the answer.

def case_aggregate(layer, tmp_path):
    from orvo._core import OrvAggregateCalculator as A

    layer.hurt()
    for kind in (A.Count, A.Sum, A.Max):
        assert layer.aggregate(kind, "k") == (None, False)


def case_values(layer, tmp_path):
    layer.hurt()
    raises_read_error(lambda: layer.uniqueValues(0))
    raises_read_error(lambda: layer.minimumValue(0))
    raises_read_error(lambda: layer.maximumValue(0))
    raises_read_error(lambda: layer.dataProvider().uniqueValues(0))
    raises_read_error(lambda: layer.dataProvider().maximumValue(0))
    values, ok = layer.getValues("k")
    assert not ok and values == []
    raises_read_error(layer.allFeatureIds)


def case_selection(layer, tmp_path):
    from orvo._core import OrvRectangle

    layer.select([1, 2, 3])
    layer.hurt()
    for call in (layer.selectAll, layer.invertSelection, lambda: layer.selectByExpression("k >= 0"),
                 lambda: layer.selectByRect(OrvRectangle(-1, -1, 200, 200), False),
                 lambda: layer.invertSelectionInRectangle(OrvRectangle(-1, -1, 200, 200))):
        raises_read_error(call)
        assert sorted(layer.selectedFeaturesIds()) == [1, 2, 3]


def case_selected_features(layer, tmp_path):
    layer.select(list(range(1, ROWS + 1)))
    layer.hurt()
    raises_read_error(layer.selectedFeatures)
    raises_read_error(layer.boundingBoxOfSelected)
    raises_read_error(lambda: list(layer.selectedFeaturesIterator()))


def case_spatial_index(layer, tmp_path):
    from orvo._core import OrvSpatialIndex

    layer.hurt()
    raises_read_error(lambda: OrvSpatialIndex(layer.getFeatures()))


def case_edited_extent(layer, tmp_path):
    from orvo._core import OrvFeature, OrvGeometry

    assert layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setGeometry(OrvGeometry.fromWkt("POINT (500 500)"))
    assert layer.addFeature(f)
    layer.hurt()
    # The stored features' extent with the edit, never the features read before the failure.
    e = layer.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, 0, 500, 500)
    layer.rollBack()


def case_file_writer(layer, tmp_path):
    from orvo._core import OrvVectorFileWriter

    layer.hurt()
    target = tmp_path / "copy.gpkg"
    err, message = OrvVectorFileWriter.writeAsVectorFormat(layer, str(target), "UTF-8", None, "GPKG")[:2]
    assert err == OrvVectorFileWriter.ErrInvalidLayer and ("malformed" in message or "opened" in message), message
    assert not target.exists()


def case_import(layer, tmp_path):
    from orvo._core import OrvVectorLayerImport

    layer.hurt()
    target = tmp_path / "imported.gpkg"
    err, message = OrvVectorLayerImport.importLayer(layer, str(target) + "|layername=pts", "ogr", layer.crs())
    assert err == OrvVectorLayerImport.ErrInvalidLayer, message
    ds = ogr.Open(str(target)) if target.exists() else None
    assert ds is None or ds.GetLayerByName("pts") is None or ds.GetLayerByName("pts").GetFeatureCount() == 0


def case_offline_copy(layer, tmp_path):
    from orvo._core import OrvOfflineEditing

    layer.hurt()
    warnings = []
    oe = OrvOfflineEditing()
    oe.warning.connect(lambda title, text: warnings.append(text))
    (tmp_path / "out").mkdir()
    assert not oe.convertToOfflineProject(str(tmp_path / "out"), "offline.gpkg", [layer.id()])
    assert any("malformed" in w or "opened" in w for w in warnings), warnings


def case_dxf(layer, tmp_path):
    from PyQt5.QtCore import QFile
    from orvo._core import OrvDxfExport

    layer.hurt()
    e = OrvDxfExport()
    e.addLayers([OrvDxfExport.DxfLayer(layer)])
    target = tmp_path / "out.dxf"
    assert e.writeToFile(QFile(str(target)), "UTF-8") == 1
    assert not target.exists()


def composition_of(layer):
    from orvo._core import OrvComposition, OrvMapSettings

    settings = OrvMapSettings()
    settings.setDestinationCrs(layer.crs())
    settings.setLayers([layer.id()])
    composition = OrvComposition(settings)
    composition.setPaperSize(210, 297)
    return composition


def case_layout_map(layer, tmp_path, app):
    from orvo._core import OrvComposerMap, OrvRectangle

    composition = composition_of(layer)
    item = OrvComposerMap(composition, 10, 10, 150, 150)
    composition.addComposerMap(item)
    item.setNewExtent(OrvRectangle(0, 0, 100, 20))
    layer.hurt()
    target = tmp_path / "map.pdf"
    assert not composition.exportAsPDF(str(target))
    assert not target.exists()
    assert composition.printPageAsRaster(0).isNull()


def case_layout_table(layer, tmp_path, app):
    from orvo._core import OrvComposerAttributeTableV2, OrvComposerFrame

    composition = composition_of(layer)
    table = OrvComposerAttributeTableV2(composition, False)
    composition.addComposerTableFrame(table, OrvComposerFrame(composition, table, 10, 10, 180, 250))
    table.setMaximumNumberOfFeatures(ROWS)
    layer.hurt()
    table.setVectorLayer(layer)
    target = tmp_path / "table.pdf"
    assert not composition.exportAsPDF(str(target))
    assert not target.exists()
    assert table.contents() == []


def case_atlas(layer, tmp_path, app):
    from orvo._core import OrvComposerMap, OrvComposition

    composition = composition_of(layer)
    composition.addComposerMap(OrvComposerMap(composition, 10, 10, 150, 150))
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(layer)
    atlas.setEnabled(True)
    layer.hurt()
    assert atlas.updateFeatures() == 0 and atlas.numFeatures() == 0
    assert "cannot be read" in atlas.featureFilterErrorString()
    assert not composition.setAtlasMode(OrvComposition.ExportAtlas)


def case_split(layer, tmp_path):
    from orvo._core import OrvPoint

    lines = open_layer(tmp_path, layer.how, lines=True)
    assert lines.startEditing()
    lines.hurt()
    count = lines.featureCount()
    # A line across the whole layer splits every feature; read short, it splits none.
    assert lines.splitFeatures([OrvPoint(0.5, -1), OrvPoint(0.5, 30)]) != 0
    assert lines.featureCount() == count and not lines.isModified()
    lines.rollBack()


def case_snapping_index(layer, tmp_path):
    from orvo._core import OrvPointLocator

    layer.hurt()
    loc = OrvPointLocator(layer)
    assert not loc.init() and not loc.hasIndex()


def case_tracer(layer, tmp_path):
    from orvo._core import OrvTracer

    lines = open_layer(tmp_path, layer.how, lines=True)
    lines.hurt()
    tracer = OrvTracer()
    tracer.setLayers([lines])
    assert not tracer.init() and not tracer.isInitialized()


def case_classes(layer, tmp_path):
    from orvo._core import OrvGraduatedSymbolRendererV2

    layer.hurt()
    renderer = OrvGraduatedSymbolRendererV2("k")
    assert renderer.getDataValues(layer) == []
    assert not layer.countSymbolFeatures()


def case_get_feature(layer, tmp_path):
    from orvo._core import OrvExpression, OrvExpressionContext, OrvExpressionContextUtils

    OrvExpressionContextUtils.registerContextFunctions()
    layer.hurt()
    e = OrvExpression("get_feature('%s', 'k', 1999)" % layer.id())
    assert e.evaluate(OrvExpressionContext()) is None
    assert e.hasEvalError() and "cannot be read" in e.evalErrorString()


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

# Every reader of the code, by file and function, with its case here or why it needs none.
SINGLE = "reads one feature by id: a failed read answers that the feature is not there, which the caller refuses"
HANDED = "hands its iterator to the caller, whose iteration ends with the error"
DRAWN = ("draws within a render job: the layer renderer reading the same features puts the error in the job's "
         "errors(), and a caller's record of failed reads (a layout export, the map server) fails its answer")
SERVER = ("answers within the map server's record of failed reads: the request gets an exception report "
          "(tests/server/test_unreadable_data.py)")
JOINS = "a join's look-up: the joined layer's iteration ends with the error (tests/vector/test_joins_follow_their_layer.py)"
LEGEND = ("a legend's filter: the message log has the error, and a layout export that draws the legend fails "
          "(its record of failed reads)")
READERS = {
    ("core/composer/orvatlascomposition.cpp", "OrvAtlasComposition::prepareForFeature"): SINGLE,
    ("core/composer/orvatlascomposition.cpp", "OrvAtlasComposition::refreshFeature"): SINGLE,
    ("core/composer/orvatlascomposition.cpp", "OrvAtlasComposition::updateFeatures"): "atlas",
    ("core/composer/orvcomposerattributetablev2.cpp", "OrvComposerAttributeTableV2::getTableContents"): "layout_table",
    ("core/editing/orvofflineediting.cpp", "OrvOfflineEditing::copyLayer"): "offline_copy",
    ("core/editing/orvofflineediting.cpp", "OrvOfflineEditing::synchronizeLayer"):
        "refuses the synchronisation and keeps the edits offline when the source or the copy cannot be read",
    ("core/editing/orvpointlocator.cpp", "OrvPointLocator::onFeatureAdded"): SINGLE,
    ("core/editing/orvpointlocator.cpp", "OrvPointLocator::rebuildIndexLocked"): "snapping_index",
    ("core/editing/orvtracer.cpp", "OrvTracer::buildGraph"): "tracer",
    ("core/labeling/orvlabel.cpp", "OrvLabel::writeXML"): DRAWN,
    ("core/layertree/orvlayertreemodel.cpp", "OrvLayerTreeModel::computeLegendFilterKeys"): LEGEND,
    ("core/ogc/orvgml.cpp", "OrvGml::getFeaturesUri"): "parses a GML document of its own, no layer",
    ("core/rendering/orvlabelingengineinterface.cpp", "OrvLabelingEngineInterface::labelMap"): DRAWN,
    ("core/symbology/dxf/orvdxfexport.cpp", "OrvDxfExport::writeEntities"): "dxf",
    ("core/symbology/renderers/orvcontextfunctions.cpp", None): "get_feature",
    ("core/symbology/renderers/orvgraduatedsymbolrendererv2.cpp", "OrvGraduatedSymbolRendererV2::getDataValues"): "classes",
    ("core/symbology/renderers/orvmaphittest.cpp", "OrvMapHitTest::runHitTestLayer"): LEGEND,
    ("core/symbology/renderers/orvvectorlayerrenderer.cpp", "OrvVectorLayerRenderer::render"):
        "the render job's errors() (tests/providers/test_read_errors.py)",
    ("core/symbology/renderers/orvvectorlayersymbolcounts.cpp", "OrvVectorLayer::countSymbolFeatures"): "classes",
    ("core/vector/orvaggregatecalculator.cpp", "OrvAggregateCalculator::calculate"): "aggregate",
    ("core/vector/orvcachedfeatureiterator.cpp", "OrvCachedFeatureWriterIterator::OrvCachedFeatureWriterIterator"): HANDED,
    ("core/vector/orvrelationfeatures.cpp", "OrvRelation::getReferencedFeature"): SINGLE,
    ("core/vector/orvrelationfeatures.cpp", "OrvRelation::getRelatedFeatures"): HANDED,
    ("core/vector/orvvectorfilewriterlayer.cpp", "OrvVectorFileWriter::writeAsVectorFormat"): "file_writer",
    ("core/vector/orvvectorlayer.cpp", "allIdsOf"): "values",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::boundingBoxOfSelected"): "selected_features",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::extent"): "edited_extent",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::getValues"): "values",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::invertSelectionInRectangle"): "selection",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::selectByExpression"): "selection",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::selectByRect"): "selection",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::selectedFeaturesIterator"): "selected_features",
    ("core/vector/orvvectorlayer.cpp", "OrvVectorLayer::uniqueValues"): "values",
    ("core/vector/orvvectorlayer.cpp", "extremeValue"): "values",
    ("core/vector/orvvectorlayercache.cpp", "OrvVectorLayerCache::featureAtId"): SINGLE,
    ("core/vector/orvvectorlayercache.cpp", "OrvVectorLayerCache::onFeatureAdded"): SINGLE,
    ("core/vector/orvvectorlayereditbuffer.cpp", "OrvVectorLayerEditBuffer::providerHasFeature"): SINGLE,
    ("core/vector/orvvectorlayereditbuffer.cpp", "OrvVectorLayerEditBuffer::providerHasFeatureNow"): SINGLE,
    ("core/vector/orvvectorlayerediting.cpp", "splitGeometries"): "split",
    ("core/vector/orvvectorlayerediting.cpp", "OrvVectorLayer::addTopologicalPoints"):
        "adds vertices where the features read meet the geometry: the edit is the user's and stays undoable",
    ("core/vector/orvvectorlayerediting.cpp", "OrvVectorLayer::fetchGeometry"): SINGLE,
    ("core/vector/orvvectorlayerediting.cpp", "OrvVectorLayer::reshape"): SINGLE,
    ("core/vector/orvvectorlayerediting.cpp", "OrvVectorLayer::updateFeature"): SINGLE,
    ("core/vector/orvvectorlayereditpassthrough.cpp", "OrvVectorLayerEditPassthrough::providerFeature"): SINGLE,
    ("core/vector/orvvectorlayereditutils.cpp", "OrvVectorLayerEditUtils::addPart"): SINGLE,
    ("core/vector/orvvectorlayereditutils.cpp", "OrvVectorLayerEditUtils::addRing"): SINGLE,
    ("core/vector/orvvectorlayerfeatureiterator.cpp", "OrvVectorLayerFeatureIterator::fetchFeature"): HANDED,
    ("core/vector/orvvectorlayerfeatureiterator.cpp", "OrvVectorLayerFeatureIterator::startProviderIteration"): HANDED,
    ("core/vector/orvvectorlayerimport.cpp", "OrvVectorLayerImport::importLayer"): "import",
    ("core/vector/orvvectorlayerjoinlookup.cpp", "OrvVectorLayerJoinLookup::askJoinLayer"): JOINS,
    ("core/vector/orvvectorlayerjoinlookup.cpp", "OrvVectorLayerJoinLookup::readRows"): JOINS,
    ("core/vector/orvvectorlayersnapping.cpp", "OrvVectorLayer::snapWithContext"):
        "snaps to the features read: the message log has the error, the point is the user's to place",
    ("core/vector/orvvectorlayertopology.cpp", "OrvVectorLayer::removePolygonIntersections"):
        "edits the geometry by the features read: the edit is the user's and stays undoable",
    ("core/vector/orvvectorlayerundocommand.cpp", "OrvVectorLayerUndoCommandChangeAttribute::undo"): SINGLE,
    ("core/vector/orvvectorlayerundocommand.cpp", "OrvVectorLayerUndoCommandChangeGeometry::setGeometry"): SINGLE,
    ("server/orvlayerview.cpp", "OrvLayerView::shownExtent"): SERVER,
    ("server/orvlayerview.cpp", "OrvLayerView::shownRow"): SERVER,
    ("server/orvwfsschema.cpp", None): SERVER,
    ("server/orvwfsserver.cpp", "OrvWfsServer::getFeature"): SERVER,
    ("server/orvwfstransaction.cpp", "OrvWfsTransaction::selected"): SERVER,
    ("server/orvwfstransaction.cpp", "OrvWfsTransaction::update"): SERVER,
    ("server/orvwfstransaction.cpp", None): SERVER,
    ("server/orvwmsfeatureinfo.cpp", "OrvWmsFeatureInfo::features"): SERVER,
}

_DEFINITION = re.compile(r"^(?:[\w:<>,\*&\s]+?\s+)?[\*&]?((?:\w+::)+~?\w+)\s*\(")
# A file's own functions: static ones at the start of a line.
_STATIC = re.compile(r"^static [^;(]*?\b(\w+)\s*\(")


def readers_in_code():
    """(file, enclosing function) of every getFeatures( call in the core and
    the server outside the providers (None outside a member function)."""
    found = set()
    for base in ("core", "server"):
        for path in sorted((ROOT / base).rglob("*.cpp")):
            rel = path.relative_to(ROOT).as_posix()
            if rel.startswith("core/providers/"):
                continue
            function = None
            for line in path.read_text(errors="replace").splitlines():
                m = _DEFINITION.match(line) or _STATIC.match(line)
                if m and not line[:1].isspace() and not line.rstrip().endswith(";"):
                    function = m.group(1)
                code = line.split("//")[0]
                for call in re.finditer(r"(::)?\bgetFeatures\s*\(", code):
                    if call.group(1) and not line[:1].isspace():
                        continue  # a definition of getFeatures itself
                    found.add((rel, function))
    return found


def test_every_reader_has_a_case_or_a_reason():
    assert readers_in_code() == set(READERS)
    for why in READERS.values():
        assert why in CASES or " " in why, why


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_reader_fails_on_a_layer_read_short(case, damaged, tmp_path, request):
    f = CASES[case]
    args = (damaged, tmp_path, request.getfixturevalue("app")) if "app" in f.__code__.co_varnames[:f.__code__.co_argcount] \
        else (damaged, tmp_path)
    f(*args)
