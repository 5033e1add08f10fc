"""The atlas: one page per feature of a coverage layer, filtered and sorted
by expressions, with its expression scope, page names and file names."""
import pytest
from PyQt5.QtCore import QRectF

from orvo._core import OrvComposition, OrvExpression, OrvExpressionContextUtils, OrvMapLayerRegistry

from composer_helpers import export_atlas, pdf_pages_text

pypdf = pytest.importorskip("pypdf")


def evaluate(composition, text):
    return OrvExpression(text).evaluate(composition.createExpressionContext())


@pytest.mark.parametrize("filter_text, sort_key, ascending, names", [
    ("", "", True, ["Braga", "Faro", "Porto", "Evora", "Lisbon"]),
    ("pop > 100", "", True, ["Braga", "Porto", "Lisbon"]),
    ("", "pop", True, ["Faro", "Braga", "Porto", "Lisbon", "Evora"]),
    ("", "pop", False, ["Lisbon", "Porto", "Braga", "Faro", "Evora"]),
    ("", "length(name) * 10 + pop", True, ["Faro", "Braga", "Porto", "Lisbon", "Evora"]),
    ("name LIKE '%o'", "name", True, ["Faro", "Porto"]),
])
def test_features_are_filtered_and_sorted(composition, towns, filter_text, sort_key, ascending, names):
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    atlas.setFilterFeatures(bool(filter_text))
    atlas.setFeatureFilter(filter_text)
    atlas.setSortFeatures(bool(sort_key))
    atlas.setSortKeyAttributeName(sort_key)
    atlas.setSortAscending(ascending)
    atlas.setPageNameExpression("name")
    assert atlas.beginRender()
    assert atlas.numFeatures() == len(names)
    assert [atlas.nameForPage(i) for i in range(len(names))] == names
    atlas.endRender()


def test_the_atlas_scope_follows_the_current_feature(composition, towns):
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    atlas.setPageNameExpression("upper(name)")
    assert atlas.setFilenamePattern("'town_' || @atlas_featurenumber || '_' || \"name\"")
    assert not atlas.setFilenamePattern("'unclosed")
    assert atlas.filenamePatternErrorString()
    assert composition.setAtlasMode(OrvComposition.PreviewAtlas)
    atlas.nextFeature()
    assert atlas.currentFeatureNumber() == 1
    assert atlas.currentFilename() == "town_2_Faro"
    assert atlas.currentPageName() == "FARO"
    assert evaluate(composition, "@atlas_pagename") == "FARO"
    assert evaluate(composition, "@atlas_totalfeatures") == 5
    assert evaluate(composition, "@atlas_featurenumber") == 2
    assert evaluate(composition, "@atlas_featureid") == atlas.feature().id()
    assert evaluate(composition, "attribute(@atlas_feature, 'pop')") == 64
    assert evaluate(composition, "\"pop\" * 2") == 128
    assert atlas.currentGeometry().exportToWkt(0).startswith("Polygon ((1 0")
    # The current feature is handed out as a copy.
    with pytest.warns(DeprecationWarning):
        copy = atlas.currentFeature()
    atlas.nextFeature()
    assert copy.attribute("name") == "Faro" and atlas.feature().attribute("name") == "Porto"
    composition.setAtlasMode(OrvComposition.AtlasOff)
    assert atlas.currentFeatureNumber() == -1


def test_an_atlas_export_has_a_page_per_feature(composition, towns, tmp_path):
    composition.setNumPages(2)
    path = export_atlas(composition, towns, "pop > 100", str(tmp_path / "atlas.pdf"))
    assert len(pypdf.PdfReader(path).pages) == 3 * 2


def test_an_empty_or_vanished_coverage_layer_gives_no_atlas(composition, towns, tmp_path):
    atlas = composition.atlasComposition()
    changes = []
    atlas.coverageLayerChanged.connect(changes.append)
    atlas.setCoverageLayer(towns)
    atlas.setCoverageLayer(None)
    assert atlas.coverageLayer() is None and changes == [towns, None]
    assert not atlas.beginRender() and atlas.numFeatures() == 0
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    atlas.setFilterFeatures(True)
    atlas.setFeatureFilter("pop > 10000")
    assert not composition.setAtlasMode(OrvComposition.ExportAtlas)
    assert composition.atlasMode() == OrvComposition.AtlasOff
    atlas.setFeatureFilter("")
    OrvMapLayerRegistry.instance().removeMapLayer(towns.id())
    assert atlas.coverageLayer() is None
    assert not atlas.beginRender() and atlas.numFeatures() == 0
    assert not composition.setAtlasMode(OrvComposition.ExportAtlas)


@pytest.mark.parametrize("filter_text, sort_key", [
    ("", "no_such_field"), ("", "length("), ("no_such_field > 1", ""), ("pop >", ""),
])
def test_a_sort_key_or_filter_that_cannot_be_used_fails_the_atlas_with_a_message(composition, towns, filter_text,
                                                                                  sort_key):
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    atlas.setFilterFeatures(bool(filter_text))
    atlas.setFeatureFilter(filter_text)
    atlas.setSortFeatures(bool(sort_key))
    atlas.setSortKeyAttributeName(sort_key)
    assert not composition.setAtlasMode(OrvComposition.ExportAtlas)
    assert composition.atlasMode() == OrvComposition.AtlasOff
    assert atlas.featureFilterErrorString() and atlas.numFeatures() == 0


def test_atlas_settings_round_trip(composition, towns, qapp):
    from orvo._core import OrvMapSettings
    from composer_helpers import template_of
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    atlas.setSortFeatures(True)
    atlas.setSortKeyAttributeName("pop")
    atlas.setPageNameExpression("name")
    atlas.setFeatureFilter("pop > 1")
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    other = copy.atlasComposition()
    assert (other.enabled(), other.coverageLayer().id(), other.sortKeyAttributeName(), other.pageNameExpression(),
            other.featureFilter()) == (True, towns.id(), "pop", "name", "pop > 1")


def test_layout_scopes_of_the_expression_context_utilities(composition):
    from orvo._core import OrvComposerItem
    OrvExpressionContextUtils.setCompositionVariable(composition, "client", "harbour")
    scope = OrvExpressionContextUtils.compositionScope(composition)
    assert scope.variable("client") == "harbour" and scope.variable("layout_pagewidth") == 210
    assert evaluate(composition, "@client || ' ' || @layout_numpages") == "harbour 1"
    item = OrvComposerItem(composition)
    item.setId("legend box")
    OrvExpressionContextUtils.setComposerItemVariables(item, {"side": "left"})
    item_scope = OrvExpressionContextUtils.composerItemScope(item)
    assert (item_scope.variable("item_id"), item_scope.variable("side")) == ("legend box", "left")
    assert OrvExpression("@item_id || @client").evaluate(item.createExpressionContext()) == "legend boxharbour"
    empty = OrvExpressionContextUtils.atlasScope(None)
    assert empty.hasVariable("atlas_pagename") and empty.variable("atlas_pagename") is None
    with pytest.raises(TypeError):
        OrvExpressionContextUtils.setCompositionVariable(None, "a", 1)


@pytest.mark.parametrize("mode", [OrvComposition.AtlasOff, OrvComposition.ExportAtlas])
def test_a_script_driven_atlas_exports_the_page_it_prepared(composition, towns, tmp_path, mode):
    from orvo._core import OrvComposerLabel
    label = OrvComposerLabel(composition)
    composition.addComposerLabel(label)
    label.setText("[% \"name\" %]")
    label.setSceneRect(QRectF(20, 20, 150, 30))
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    assert atlas.setFilenamePattern("'town_' || \"name\"")
    if mode != OrvComposition.AtlasOff:
        assert composition.setAtlasMode(mode)
    assert atlas.beginRender()
    written = []
    for i in range(atlas.numFeatures()):
        assert atlas.prepareForFeature(i)
        path = str(tmp_path / (atlas.currentFilename() + ".pdf"))
        assert composition.exportAsPDF(path)
        # The atlas stays where the script put it.
        assert atlas.currentFeatureNumber() == i
        assert atlas.currentFilename() == "town_" + atlas.feature().attribute("name")
        written.append(path)
    atlas.endRender()
    names = ["Braga", "Faro", "Porto", "Evora", "Lisbon"]
    assert sorted(written) == sorted(str(tmp_path / ("town_%s.pdf" % n)) for n in names)
    for path in written:
        (text,) = pdf_pages_text(path)
        assert path.split("town_")[1][:-4] in text
    # A composition whose atlas nobody drives still exports all of it.
    if mode == OrvComposition.ExportAtlas:
        assert composition.exportAsPDF(str(tmp_path / "all.pdf"))
        assert len(pypdf.PdfReader(str(tmp_path / "all.pdf")).pages) == len(written)
