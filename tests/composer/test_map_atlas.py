"""Maps led by the atlas: fixed scale, margin around the feature, predefined
scales, and an atlas export whose map follows each feature."""
import subprocess
import warnings

import pytest
from PyQt5.QtGui import QImage, QColor

from orvo._core import (OrvComposerMap, OrvComposition, OrvCoordinateReferenceSystem, OrvFeature, OrvFillSymbolV2,
                        OrvGeometry, OrvMapLayerRegistry, OrvMapSettings, OrvRectangle, OrvSingleSymbolRendererV2,
                        OrvVectorLayer)

# Squares of growing size along the x axis, in a projected CRS (metres).
SQUARES = [(0, 0, 100), (1000, 0, 200), (3000, 500, 400)]


@pytest.fixture
def coverage(qapp):
    layer = OrvVectorLayer("Polygon?crs=EPSG:3857&field=n:integer", "squares", "memory")
    features = []
    for i, (x, y, side) in enumerate(SQUARES):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt("POLYGON((%d %d, %d %d, %d %d, %d %d, %d %d))" % (
            x, y, x + side, y, x + side, y + side, x, y + side, x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": "255,0,0,255", "outline_style": "no"})))
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    yield layer
    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.fixture
def atlas_setup(coverage):
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    settings.setLayers([coverage.id()])
    composition = OrvComposition(settings)
    composition.setPaperSize(210, 297)
    map_item = OrvComposerMap(composition, 10, 10, 100, 100)
    composition.addComposerMap(map_item)
    map_item.setNewExtent(OrvRectangle(0, 0, 1000, 1000))
    map_item.setAtlasDriven(True)
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)
    composition.setAtlasMode(OrvComposition.PreviewAtlas)
    assert atlas.beginRender()
    return composition, map_item, atlas


def corners(extent):
    return [extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()]


@pytest.mark.parametrize("feature", range(len(SQUARES)))
@pytest.mark.parametrize("margin", [0.0, 0.1, 0.5])
def test_auto_scaling_fits_the_feature_with_its_margin(atlas_setup, feature, margin):
    composition, map_item, atlas = atlas_setup
    map_item.setAtlasScalingMode(OrvComposerMap.Auto)
    map_item.setAtlasMargin(margin)
    assert atlas.prepareForFeature(feature)
    x, y, side = SQUARES[feature]
    grow = side * margin
    assert corners(map_item.currentMapExtent()) == pytest.approx([x - grow, y - grow, x + side + grow, y + side + grow])
    # The map's own extent is left as it was.
    assert corners(map_item.extent()) == pytest.approx([0, 0, 1000, 1000])


@pytest.mark.parametrize("feature", range(len(SQUARES)))
def test_fixed_scaling_centres_the_feature_at_the_maps_scale(atlas_setup, feature):
    composition, map_item, atlas = atlas_setup
    map_item.setAtlasScalingMode(OrvComposerMap.Fixed)
    assert atlas.prepareForFeature(feature)
    x, y, side = SQUARES[feature]
    cx, cy = x + side / 2, y + side / 2
    assert corners(map_item.currentMapExtent()) == pytest.approx([cx - 500, cy - 500, cx + 500, cy + 500])
    assert map_item.scale() == pytest.approx(10000)


@pytest.mark.parametrize("feature, expected", [(0, 1500), (1, 5000), (2, 5000)])
def test_predefined_scaling_takes_the_first_scale_that_fits(atlas_setup, feature, expected):
    composition, map_item, atlas = atlas_setup
    # 100 mm of map: a side of 100 m with 10 % margins needs 1:1200, 200 m 1:2400, 400 m 1:4800.
    atlas.setPredefinedScales([5000, 1500, 1000])
    map_item.setAtlasScalingMode(OrvComposerMap.Predefined)
    map_item.setAtlasMargin(0.1)
    assert atlas.prepareForFeature(feature)
    assert map_item.scale() == pytest.approx(expected)
    x, y, side = SQUARES[feature]
    centre = map_item.currentMapExtent().center()
    assert (centre.x(), centre.y()) == pytest.approx((x + side / 2, y + side / 2))


def test_maps_not_driven_or_not_updated_stay(atlas_setup):
    composition, map_item, atlas = atlas_setup
    before = corners(map_item.currentMapExtent())
    assert atlas.prepareForFeature(2, updateMaps=False)
    assert corners(map_item.currentMapExtent()) == pytest.approx(before)
    map_item.setAtlasDriven(False)
    assert atlas.prepareForFeature(2)
    assert corners(map_item.currentMapExtent()) == pytest.approx([0, 0, 1000, 1000])
    # prepareMap leads one map.
    map_item.setAtlasDriven(True)
    atlas.prepareMap(map_item)
    assert corners(map_item.currentMapExtent()) == pytest.approx([3000 - 40, 500 - 40, 3400 + 40, 900 + 40])
    atlas.prepareMap(None)


def test_the_deprecated_single_map_of_the_atlas(atlas_setup):
    composition, map_item, atlas = atlas_setup
    with pytest.warns(DeprecationWarning):
        assert atlas.composerMap() is map_item
    other = OrvComposerMap(composition, 120, 10, 50, 50)
    composition.addComposerMap(other)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        atlas.setFixedScale(True)
        atlas.setComposerMap(other)
    assert other.atlasDriven() and other.atlasScalingMode() == OrvComposerMap.Fixed


def test_an_atlas_export_moves_the_map_to_each_feature(atlas_setup, tmp_path):
    composition, map_item, atlas = atlas_setup
    atlas.endRender()
    map_item.setAtlasScalingMode(OrvComposerMap.Auto)
    map_item.setAtlasMargin(0.5)
    composition.setAtlasMode(OrvComposition.ExportAtlas)
    path = tmp_path / "atlas.pdf"
    assert composition.exportAsPDF(str(path))
    out = tmp_path / "page"
    subprocess.run(["pdftoppm", "-png", "-r", "50", str(path), str(out)], check=True)
    pages = sorted(tmp_path.glob("page*.png"))
    assert len(pages) == len(SQUARES)
    mm = 50 / 25.4
    for page in pages:
        image = QImage(str(page))
        # Each feature fills the middle half of the map, white around it.
        assert QColor(image.pixel(int(60 * mm), int(60 * mm))).getRgb() == (255, 0, 0, 255)
        assert QColor(image.pixel(int(20 * mm), int(20 * mm))).getRgb() == (255, 255, 255, 255)
