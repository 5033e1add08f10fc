"""The renderer base: Python renderers reached from native rendering, the
type convertor, the default SLD writers, the registry with its metadata
and the legend items."""
import gc

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtXml import QDomDocument

from orvo._core import (Orv25DRenderer, OrvCategorizedSymbolRendererV2, OrvFeatureRendererV2, OrvGraduatedSymbolRendererV2,
                        OrvHeatmapRenderer, OrvInvertedPolygonRenderer, OrvLegendSymbolItemV2, OrvMarkerSymbolV2,
                        OrvNullSymbolRenderer, OrvPointDisplacementRenderer, OrvRendererV2AbstractMetadata,
                        OrvRendererV2Registry, OrvRuleBasedRendererV2, OrvSingleSymbolRendererV2, OrvSymbolV2LevelItem,
                        Orvo)

from renderer_helpers import colour_at, marker, point_layer, render


class ByValue(OrvFeatureRendererV2):
    """Draws features whose v is above 0 in blue, the others not at all."""

    def __init__(self, log=None):
        super().__init__("byValue")
        self.blue = marker("#0000ff", size="4")
        self.log = [] if log is None else log

    def startRender(self, context, fields):
        self.log.append(("start", fields.names() if hasattr(fields, "names") else None))
        self.blue.startRender(context, fields)

    def stopRender(self, context):
        self.log.append(("stop",))
        self.blue.stopRender(context)

    def usedAttributes(self):
        return ["v"]

    def symbolForFeature2(self, feature, context):
        return self.blue if feature["v"] > 0 else None

    def clone(self):
        return ByValue(self.log)


def test_python_renderer_draws_through_the_render_job():
    layer = point_layer([(20, 20, "a", 1.0), (70, 70, "b", -1.0)])
    log = []
    r = ByValue(log)
    layer.setRendererV2(r)
    del r
    gc.collect()
    img, errors = render([layer])
    assert errors == []
    assert colour_at(img, 20, 80) == "#0000ff"
    assert colour_at(img, 70, 30) == "#ffffff"
    assert ("stop",) in log and log[0][0] == "start"
    assert isinstance(layer.rendererV2(), ByValue)


class Broken(ByValue):
    def symbolForFeature2(self, feature, context):
        raise RuntimeError("no symbol today")

    def clone(self):
        return Broken()


def test_failing_python_override_is_reported_and_draws_nothing(capsys):
    layer = point_layer([(20, 20, "a", 1.0)])
    layer.setRendererV2(Broken())
    img, errors = render([layer])
    assert colour_at(img, 20, 80) == "#ffffff"
    assert "no symbol today" in capsys.readouterr().err


def test_abstract_base_and_defaults():
    with pytest.raises(TypeError):
        OrvFeatureRendererV2("x")
    r = ByValue()
    assert r.type() == "byValue"
    assert OrvFeatureRendererV2.capabilities(r) == 0
    assert r.embeddedRenderer() is None
    assert r.filter() == "" and r.rotationField() == "" and r.legendClassificationAttribute() == ""
    r.setEmbeddedRenderer(None)
    assert not r.usingSymbolLevels() and not r.forceRasterRender()
    r.setUsingSymbolLevels(True)
    r.setForceRasterRender(True)
    assert r.usingSymbolLevels() and r.forceRasterRender()


class Copying(ByValue):
    """Clones itself with the settings every renderer has, through the protected helper."""

    def clone(self):
        r = Copying(self.log)
        self.copyRendererData(r)
        return r


def renderer_settings(r):
    return (r.usingSymbolLevels(), r.forceRasterRender(), r.orderByEnabled())


def test_copy_renderer_data_is_a_helper_for_subclasses_on_every_renderer_class():
    r = Copying()
    r.setUsingSymbolLevels(True)
    r.setForceRasterRender(True)
    r.setOrderByEnabled(True)
    c = r.clone()
    assert type(c) is Copying and renderer_settings(c) == (True, True, True)
    # The source is left as it is; None is accepted and copies nowhere.
    assert renderer_settings(r) == (True, True, True)
    r.copyRendererData(None)
    with pytest.raises(TypeError):
        r.copyRendererData()
    with pytest.raises(TypeError):
        r.copyRendererData(r, r)
    # Every renderer class lists it again (undocumented there, as the
    # other helpers of the base that only subclasses need).
    for cls in (OrvSingleSymbolRendererV2, OrvCategorizedSymbolRendererV2, OrvGraduatedSymbolRendererV2,
                OrvRuleBasedRendererV2, OrvNullSymbolRenderer, Orv25DRenderer, OrvPointDisplacementRenderer,
                OrvInvertedPolygonRenderer, OrvHeatmapRenderer):
        assert "copyRendererData" in vars(cls) and vars(cls)["copyRendererData"].__doc__ is None, cls
        assert "renderVertexMarker" in vars(cls), cls
    assert "copyRendererData(self" in OrvFeatureRendererV2.copyRendererData.__doc__
    # It works on renderers made by the core library too.
    made_by_core = OrvFeatureRendererV2.defaultRenderer(Orvo.Point)
    made_by_core.setUsingSymbolLevels(True)
    target = OrvSingleSymbolRendererV2(marker("red"))
    made_by_core.copyRendererData(target)
    assert renderer_settings(target) == (True, False, False)
    OrvFeatureRendererV2.copyRendererData(r, target)
    assert renderer_settings(target) == (True, True, True)


def test_default_sld_writer_appends_one_comment():
    r = ByValue()
    doc = QDomDocument()
    element = doc.createElement("x")
    doc.appendChild(element)
    OrvFeatureRendererV2.toSld(r, doc, element)
    assert element.childNodes().count() == 1
    assert element.firstChild().toComment().data() == "FeatureRendererV2 byValue not implemented yet"


@pytest.mark.parametrize("name, cls", [
    ("singleSymbol", OrvSingleSymbolRendererV2),
    ("categorizedSymbol", OrvCategorizedSymbolRendererV2),
])
def test_convertor_gives_the_class_of_the_type_name(name, cls):
    r = OrvSingleSymbolRendererV2(marker("red")) if cls is OrvSingleSymbolRendererV2 else cls("cls", [])
    doc = QDomDocument()
    element = r.save(doc)
    assert element.attribute("type") == name
    loaded = OrvFeatureRendererV2.load(element)
    assert type(loaded) is cls


def test_default_renderer_by_geometry_type():
    r = OrvFeatureRendererV2.defaultRenderer(Orvo.Point)
    assert isinstance(r, OrvSingleSymbolRendererV2)
    assert isinstance(r.symbol(), OrvMarkerSymbolV2)
    assert OrvFeatureRendererV2.defaultRenderer(Orvo.NoGeometry) is None
    layer = point_layer([])
    assert isinstance(layer.rendererV2(), OrvSingleSymbolRendererV2)


def test_load_of_unknown_or_truncated_xml_gives_none():
    doc = QDomDocument()
    assert doc.setContent('<renderer-v2 type="noSuchRenderer"/>')
    assert OrvFeatureRendererV2.load(doc.documentElement()) is None
    assert doc.setContent('<renderer-v2 type="singleSymbol"><symbols/></renderer-v2>')
    assert OrvFeatureRendererV2.load(doc.documentElement()) is None
    assert doc.setContent('<renderer-v2 type="categorizedSymbol" attr="x"/>')
    assert OrvFeatureRendererV2.load(doc.documentElement()) is None


class Meta(OrvRendererV2AbstractMetadata):
    def __init__(self):
        super().__init__("byValue", "By value")

    def createRenderer(self, element):
        return ByValue()


def test_registry_creates_python_renderers_through_their_metadata():
    registry = OrvRendererV2Registry.instance()
    assert "singleSymbol" in registry.renderersList()
    assert "categorizedSymbol" in registry.renderersList(OrvRendererV2AbstractMetadata.PointLayer)
    meta = Meta()
    assert registry.addRenderer(meta)
    try:
        assert registry.rendererMetadata("byValue") is meta
        assert registry.rendererMetadata("nothing") is None
        assert OrvRendererV2AbstractMetadata.compatibleLayerTypes(meta) == OrvRendererV2AbstractMetadata.All
        assert meta.createRendererFromSld(QDomDocument().createElement("x"), Orvo.Point) is None
        doc = QDomDocument()
        assert doc.setContent('<renderer-v2 type="byValue"/>')
        loaded = OrvFeatureRendererV2.load(doc.documentElement())
        assert isinstance(loaded, ByValue)
        assert not registry.addRenderer(Meta())
    finally:
        assert registry.removeRenderer("byValue")
    assert not registry.removeRenderer("byValue")


def test_renderer_metadata_widgets():
    from PyQt5.QtWidgets import QApplication, QLabel
    app = QApplication.instance() or QApplication([])
    assert isinstance(app, QApplication)

    class WithWidget(Meta):
        def createRendererWidget(self, layer, style, renderer):
            return QLabel(renderer.type())

    meta, with_widget = Meta(), WithWidget()
    assert meta.createRendererWidget(None, None, None) is None
    assert OrvRendererV2AbstractMetadata.createRendererWidget(with_widget, None, None, None) is None
    assert with_widget.createRendererWidget(None, None, ByValue()).text() == ByValue().type()
    native = OrvRendererV2Registry.instance().rendererMetadata("singleSymbol")
    assert native.createRendererWidget(None, None, None) is None


def test_own_registry_is_separate():
    own = OrvRendererV2Registry()
    assert own.removeRenderer("singleSymbol")
    assert "singleSymbol" in OrvRendererV2Registry.instance().renderersList()
    del own


def test_layer_types_flags():
    LT = OrvRendererV2AbstractMetadata
    assert int(LT.PointLayer | LT.PolygonLayer) == 5
    assert int(LT.LineLayer | LT.All) == 7


def test_legend_items():
    sym = marker("red")
    item = OrvLegendSymbolItemV2(sym, "label", "key")
    assert (item.isCheckable(), item.scaleMinDenom(), item.scaleMaxDenom(), item.level(), item.parentRuleKey()) \
        == (False, -1, -1, 0, "")
    assert item.symbol() is not None and item.symbol().color().name() == "#ff0000"
    item2 = OrvLegendSymbolItemV2(sym, "l", "k", level=2)
    assert item2.level() == 2
    with pytest.raises(TypeError):
        OrvLegendSymbolItemV2(symbol=sym, label="l", key="k")
    copy = OrvLegendSymbolItemV2(item)
    assert copy.label() == "label" and copy.symbol() is not None
    item.setSymbol(None)
    assert item.symbol() is None and copy.symbol() is not None
    assert OrvLegendSymbolItemV2(None, "l", "k").symbol() is None
    scaled = OrvLegendSymbolItemV2(sym, "l", "k", scaleMinDenom=1000, scaleMaxDenom=5000)
    assert scaled.isScaleOK(2000) and not scaled.isScaleOK(500) and not scaled.isScaleOK(10000)


def test_symbol_level_item():
    sym = marker("red")
    item = OrvSymbolV2LevelItem(sym, 1)
    assert item.layer() == 1 and item.symbol() is sym
    assert OrvSymbolV2LevelItem(None, 0).symbol() is None
    with pytest.raises(TypeError):
        OrvSymbolV2LevelItem(sym, layer=0)
