"""A layout saved as a template and loaded into a new composition keeps
every setting: the composition's own and those of each kind of item and
multi-frame. Each setter that has a getter is given a value other than its
own and the getters are compared after the load, with the page drawn; a
setting added later without its XML fails here."""
import pytest
from PyQt5.QtCore import QPointF, QRectF, Qt
from PyQt5.QtGui import QBrush, QImage, QPainter, QPen, QPolygonF
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerArrow, OrvComposerAttributeTableV2, OrvComposerFrame, OrvComposerItem,
                        OrvComposerLabel, OrvComposerLegend, OrvComposerMap, OrvComposerMultiFrame,
                        OrvComposerPicture, OrvComposerPolygon, OrvComposerPolyline, OrvComposerScaleBar,
                        OrvComposerShape, OrvComposition, OrvCoordinateReferenceSystem, OrvFillSymbolV2,
                        OrvMapSettings, OrvPaperItem, OrvRectangle)

import settings_roundtrip as rt
from composer_helpers import template_of

# Setters that are not settings of a saved layout: the selection, the
# scene's state, commands, and values derived from others.
NOT_SAVED = {"setSelected", "setIsRemoved", "setSelectedNode", "setBoundingBoxesVisible", "setPreventCursorChange", "setIsGroupMember", "setFlag", "setFlags", "setComposition", "setEffectsEnabled",
             "setPreviewMode", "setUpdatesEnabled", "setRefreshFlag", "setPrintAsRaster", "setAtlasMode",
             "setCurrentExportLayer", "setPlotStyle", "setUseAdvancedEffects", "setSnapLinesVisible",
             "setSelectionActive", "setItemPosition", "setSceneRect", "setNumPages", "setAtlasDriven",
             "setContentSection", "setCurrentFrame", "setHidePageIfEmpty", "setHideBackgroundIfEmpty",
             "setLayerSet", "setKeepLayerSet", "setAtlasScalingMode", "setAtlasMargin", "setFrameItemId",
             "setVectorLayer", "setComposerMap", "setRotationMap", "setPicturePath", "setSvgFillColor"}


def vary(obj):
    return rt.vary(obj, skip=NOT_SAVED, own_only=True)


def state(obj):
    return rt.state(obj, skip=NOT_SAVED, own_only=True, extra=("pos", "rect") if isinstance(obj, OrvComposerItem) else ())


def page_image(composition):
    image = QImage(210, 297, QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    composition.renderPage(painter, 0)
    painter.end()
    return bytes(image.constBits().asarray(image.byteCount()))


def reloaded(composition, settings):
    copy = OrvComposition(settings)
    assert copy.loadFromTemplate(template_of(composition))
    return copy


def by_uuid(composition):
    """The items a template holds (not the pages, nor the frames of multi-frames), by uuid."""
    return {i.uuid(): i for i in composition.items()
            if isinstance(i, OrvComposerItem) and not isinstance(i, (OrvPaperItem, OrvComposerFrame))}


@pytest.fixture
def settings():
    s = OrvMapSettings()
    s.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    s.setCrsTransformEnabled(True)
    return s


@pytest.fixture
def layout(qapp, settings, towns):
    c = OrvComposition(settings)
    c.setPaperSize(210, 297)
    m = OrvComposerMap(c, 20, 20, 100, 80)
    c.addComposerMap(m)
    m.setNewExtent(OrvRectangle(1000000, 6000000, 2000000, 7000000))
    return c, m


@pytest.fixture
def places_layer():
    from orvo._core import OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvVectorLayer
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string&field=pop:integer", "places", "memory")
    features = []
    for i in range(150):
        f = OrvFeature(layer.fields())
        f.setAttributes(["Place %03d" % i, i * 7])
        f.setGeometry(OrvGeometry.fromWkt("POINT(%d %d)" % (i % 10, i // 10)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    yield layer
    OrvMapLayerRegistry.instance().removeMapLayer(layer.id())


ITEMS = {
    "label": lambda c, m: c.addComposerLabel(OrvComposerLabel(c)),
    "map": lambda c, m: None,
    "shape": lambda c, m: c.addComposerShape(OrvComposerShape(10, 200, 30, 20, c)),
    "arrow": lambda c, m: c.addComposerArrow(OrvComposerArrow(QPointF(10, 150), QPointF(60, 170), c)),
    "polygon": lambda c, m: c.addComposerPolygon(OrvComposerPolygon(QPolygonF([QPointF(10, 10), QPointF(40, 10), QPointF(25, 40)]), c)),
    "polyline": lambda c, m: c.addComposerPolyline(OrvComposerPolyline(QPolygonF([QPointF(10, 10), QPointF(40, 30)]), c)),
    "picture": lambda c, m: c.addComposerPicture(OrvComposerPicture(c)),
    "scale bar": lambda c, m: c.addComposerScaleBar(OrvComposerScaleBar(c)),
    "legend": lambda c, m: c.addComposerLegend(OrvComposerLegend(c)),
}


@pytest.mark.parametrize("kind", sorted(ITEMS))
def test_every_setting_of_an_item_survives_a_template(layout, settings, kind):
    c, m = layout
    ITEMS[kind](c, m)
    items = by_uuid(c)
    for item in items.values():
        assert vary(item)
        if isinstance(item, OrvComposerLabel):
            item.setVAlign(Qt.AlignBottom)
    before = {uuid: state(item) for uuid, item in items.items()}
    drawn = page_image(c)
    copy = reloaded(c, settings)
    after = {uuid: state(item) for uuid, item in by_uuid(copy).items()}
    assert {uuid: rt.differences(before[uuid], after.get(uuid, {})) for uuid in before} == {uuid: {} for uuid in before}
    assert page_image(copy) == drawn


def test_the_compositions_settings_and_page_style_survive_a_template(layout, settings):
    c, m = layout
    assert vary(c)
    grey = OrvFillSymbolV2.createSimple({"color": "#808080", "outline_style": "no"})
    c.setPageStyleSymbol(grey)
    before, drawn = state(c), page_image(c)
    copy = reloaded(c, settings)
    assert rt.differences(before, state(copy)) == {}
    assert copy.pageStyleSymbol().color().name() == "#808080"
    assert page_image(copy) == drawn


def test_a_shape_without_its_symbol_and_map_style_overrides_survive(layout, settings, towns):
    c, m = layout
    shape = OrvComposerShape(10, 200, 30, 20, c)
    c.addComposerShape(shape)
    shape.setUseSymbolV2(False)
    m.setLayerStyleOverrides({towns.id(): "<orvo/>"})
    m.setKeepLayerStyles(False)
    drawn = page_image(c)
    shape.setUseSymbolV2(True)
    assert page_image(c) != drawn
    shape.setUseSymbolV2(False)
    loaded = reloaded(c, settings)
    copy = by_uuid(loaded)
    assert page_image(loaded) == drawn
    assert (copy[m.uuid()].layerStyleOverrides(), copy[m.uuid()].keepLayerStyles()) == ({towns.id(): "<orvo/>"}, False)


def test_a_true_north_picture_keeps_its_rotation(qapp):
    # Away from its centre a conic projection's north is not the grid's.
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3035"))
    settings.setCrsTransformEnabled(True)
    c = OrvComposition(settings)
    m = OrvComposerMap(c, 20, 20, 100, 80)
    c.addComposerMap(m)
    m.setNewExtent(OrvRectangle(6000000, 4000000, 6100000, 4100000))
    picture = OrvComposerPicture(c)
    c.addComposerPicture(picture)
    picture.setSceneRect(QRectF(130, 20, 20, 20))
    m.setMapRotation(30)
    picture.setRotationMap(m.id())
    picture.setNorthMode(OrvComposerPicture.TrueNorth)
    picture.setNorthOffset(5)
    rotation = picture.pictureRotation()
    assert rotation != pytest.approx(35)
    # Loaded where the maps have the same CRS, or none (true north cannot be found again).
    for where in (settings, OrvMapSettings()):
        loaded = reloaded(c, where)
        copy = by_uuid(loaded)[picture.uuid()]
        assert copy.pictureRotation() == pytest.approx(rotation)
        assert copy.rotationMap() == m.id()


@pytest.mark.parametrize("alignment", [OrvComposerScaleBar.Left, OrvComposerScaleBar.Middle, OrvComposerScaleBar.Right])
def test_a_scale_bar_keeps_the_box_it_was_saved_with(layout, settings, alignment):
    c, m = layout
    bar = OrvComposerScaleBar(c)
    c.addComposerScaleBar(bar)
    bar.setComposerMap(m)
    bar.setStyle("Single Box")
    bar.applyDefaultSize()
    bar.setAlignment(alignment)
    bar.setSceneRect(QRectF(20, 130, 120, 20))
    box = (bar.pos(), bar.rect())
    loaded = reloaded(c, settings)
    copy = by_uuid(loaded)[bar.uuid()]
    assert (copy.pos(), copy.rect()) == box


@pytest.mark.parametrize("mode", [OrvComposerMultiFrame.ExtendToNextPage, OrvComposerMultiFrame.RepeatUntilFinished])
def test_a_table_that_extends_over_pages_keeps_its_frames(layout, settings, places_layer, mode):
    c, m = layout
    table = OrvComposerAttributeTableV2(c, False)
    c.addComposerTableFrame(table, OrvComposerFrame(c, table, 10, 150, 100, 120))
    table.setResizeMode(mode)
    table.setMaximumNumberOfFeatures(0)
    table.setVectorLayer(places_layer)
    frames = [(table.frame(i).pos(), table.frame(i).rect()) for i in range(table.frameCount())]
    assert len(frames) > 2
    pages = c.numPages()
    copy = reloaded(c, settings)
    got = sorted(((f.pos().y(), f.pos().x()), f.rect()) for f in copy.items() if isinstance(f, OrvComposerFrame))
    assert got == sorted(((p.y(), p.x()), r) for p, r in frames)
    assert copy.numPages() == pages


# Kinds of item without a case above, and why.
NOT_IN_TEMPLATES = {
    "OrvPaperItem": "a page, which the composition writes itself",
    "OrvComposerFrame": "a frame of a multi-frame, written with it",
    "OrvComposerNodesItem": "the base of polygons and polylines, which have their cases",
    "OrvComposerTable": "the base of the old tables, made as their own kinds",
}
# What draws lines and fills: pens, brushes and their styles.
DRAWING = (QPen, QBrush, Qt.PenStyle, Qt.BrushStyle, Qt.PenJoinStyle, Qt.PenCapStyle)


def drawing_getters(obj):
    """The getters of obj's own settings whose value is a pen, a brush or a style of either."""
    found = set()
    for _, getter in rt.setters(obj, skip=NOT_SAVED, own_only=True):
        try:
            value = getattr(obj, getter)()
        except TypeError:
            continue
        if isinstance(value, DRAWING):
            found.add(getter)
    return found


def item_classes():
    import orvo._core as core
    return {name: cls for name, cls in vars(core).items()
            if isinstance(cls, type) and issubclass(cls, OrvComposerItem) and cls is not OrvComposerItem}


def test_every_pen_brush_and_style_of_every_item_kind_goes_through_a_template(settings):
    # Each kind's pens, brushes and styles take another value in the round
    # trip above; a kind with pens of its own needs a case there.
    pens, varied = {}, {}
    for kind, make in ITEMS.items():
        c = OrvComposition(settings)
        c.addComposerMap(OrvComposerMap(c, 20, 20, 100, 80))
        make(c, None)
        for item in by_uuid(c).values():
            name = type(item).__name__
            pens[name] = drawing_getters(item)
            varied.setdefault(name, set()).update(set(vary(item)) & pens[name])
    # The items' own frame join style, which every case varies.
    base = {"frameJoinStyle"}
    assert all(base <= v for v in varied.values())
    c = OrvComposition(settings)
    wanting = {}
    for name, cls in sorted(item_classes().items()):
        if name in NOT_IN_TEMPLATES:
            continue
        if name not in pens:
            try:
                pens[name] = drawing_getters(cls(c))
            except TypeError:
                wanting[name] = "no case, and no item made with a composition alone"
                continue
        missing = pens[name] - base - varied.get(name, set())
        if missing:
            wanting[name] = sorted(missing)
    assert wanting == {}
