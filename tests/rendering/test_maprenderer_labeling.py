"""The older map renderer's labeling engine and feature filter, and the
render context's labeling engine: the engine set labels the map drawn (and
sees itself in the contexts it gets), the renderer owns it, and a filter
provider narrows both the features drawn and those labelled."""
import gc

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import (OrvFeature, OrvFeatureFilterProvider, OrvGeometry, OrvMapLayerRegistry, OrvMapRenderer,
                        OrvMapRendererCustomPainterJob, OrvMapRendererJob, OrvMapRendererParallelJob,
                        OrvMapRendererQImageJob, OrvMapRendererSequentialJob, OrvMapSettings, OrvMarkerSymbolV2,
                        OrvPalLabeling, OrvPalLayerSettings, OrvPoint, OrvRectangle, OrvRenderContext,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)


@pytest.fixture(scope="module", autouse=True)
def gui_app():
    """Text needs the fonts of a GUI application."""
    from PyQt5.QtWidgets import QApplication
    yield QApplication.instance() or QApplication([])


@pytest.fixture
def layer():
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string&field=v:integer", "pts", "memory")
    feats = []
    for name, v, x in (("A", 1, 25), ("B", 2, 75)):
        f = OrvFeature(vl.fields())
        f.setAttributes([name, v])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, 50)))
        feats.append(f)
    assert vl.dataProvider().addFeatures(feats)[0]
    vl.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({"color": "0,0,255", "size": "4",
                                                                              "outline_style": "no"})))
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = "name"
    s.textColor = QColor(255, 0, 0)
    s.writeToLayer(vl)
    OrvMapLayerRegistry.instance().addMapLayer(vl, False)
    yield vl
    OrvMapLayerRegistry.instance().removeMapLayers([vl.id()])


class CountingEngine(OrvPalLabeling):
    def __init__(self, log):
        super().__init__()
        self.log = log

    def registerFeature(self, layer_id, feature, context):
        self.log.append((feature["name"], context.labelingEngine() is self))
        super().registerFeature(layer_id, feature, context)


class Only(OrvFeatureFilterProvider):
    def __init__(self, expression):
        super().__init__()
        self.expression = expression

    def filterFeatures(self, layer, request):
        request.setFilterExpression(self.expression)

    def clone(self):
        return Only(self.expression)


def draw(renderer):
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    image.setDotsPerMeterX(round(96 / 0.0254))
    image.setDotsPerMeterY(round(96 / 0.0254))
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    renderer.render(painter)
    painter.end()
    return image


def count(image, x0, x1, test):
    n = 0
    for y in range(image.height()):
        for x in range(x0, x1):
            c = QColor(image.pixel(x, y))
            n += bool(test(c.red(), c.green(), c.blue()))
    return n


def blue(r, g, b):
    return b > 200 and r < 80 and g < 80


def red(r, g, b):
    return r > 200 and g < 80 and b < 80


def renderer_for(vl):
    r = OrvMapRenderer()
    r.setOutputSize(QSize(100, 100), 96)
    r.setExtent(OrvRectangle(0, 0, 100, 100))
    r.setLayerSet([vl.id()])
    return r


def test_renderer_labels_with_the_engine_it_owns(layer):
    r = renderer_for(layer)
    assert r.labelingEngine() is None
    log = []
    engine = CountingEngine(log)
    r.setLabelingEngine(engine)
    assert r.labelingEngine() is engine
    del engine
    gc.collect()
    image = draw(r)
    assert sorted(log) == [("A", True), ("B", True)]
    assert count(image, 0, 50, red) > 5 and count(image, 50, 100, red) > 5
    # A new engine replaces (and frees) the old one; None goes back to the default.
    later = []
    r.setLabelingEngine(CountingEngine(later))
    draw(r)
    assert len(later) == 2 and len(log) == 2
    r.setLabelingEngine(None)
    assert r.labelingEngine() is None
    assert count(draw(r), 0, 100, red) > 10


def test_filter_provider_narrows_what_is_drawn_and_labelled(layer):
    r = renderer_for(layer)
    log = []
    r.setLabelingEngine(CountingEngine(log))
    r.setFeatureFilterProvider(Only('"v" > 1'))
    gc.collect()
    image = draw(r)
    assert [name for name, _ in log] == ["B"]
    assert count(image, 0, 50, blue) == 0 and count(image, 0, 50, red) == 0
    assert count(image, 50, 100, blue) > 5 and count(image, 50, 100, red) > 5
    r.setFeatureFilterProvider(None)
    image = draw(r)
    assert count(image, 0, 50, blue) > 5


def test_render_context_keeps_its_labeling_engine():
    ctx = OrvRenderContext()
    assert ctx.labelingEngine() is None
    engine = OrvPalLabeling()
    ctx.setLabelingEngine(engine)
    del engine
    gc.collect()
    assert isinstance(ctx.labelingEngine(), OrvPalLabeling)
    copy = OrvRenderContext(ctx)
    assert copy.labelingEngine() is ctx.labelingEngine()
    ctx.setLabelingEngine(None)
    assert ctx.labelingEngine() is None


def test_engine_given_to_a_second_renderer_moves_there(run_py):
    # In a child: a double free would take the interpreter down.
    result = run_py("""
        import gc, json
        from orvo._core import OrvMapRenderer, OrvPalLabeling
        first, second = OrvMapRenderer(), OrvMapRenderer()
        engine = OrvPalLabeling()
        first.setLabelingEngine(engine)
        second.setLabelingEngine(engine)
        moved = first.labelingEngine() is None and second.labelingEngine() is engine
        del first, engine
        gc.collect()
        kept = isinstance(second.labelingEngine(), OrvPalLabeling)
        second.setLabelingEngine(second.labelingEngine())
        del second
        gc.collect()
        print(json.dumps([moved, kept]))
    """)
    assert result == [True, True]


def labelled_settings(*layers):
    settings = OrvMapSettings()
    settings.setOutputSize(QSize(100, 100))
    settings.setOutputDpi(96)
    settings.setExtent(OrvRectangle(0, 0, 100, 100))
    settings.setLayers([vl.id() for vl in layers])
    settings.setFlag(OrvMapSettings.DrawLabeling, True)
    return settings


JOB_CLASSES = [OrvMapRendererJob, OrvMapRendererQImageJob, OrvMapRendererParallelJob, OrvMapRendererSequentialJob,
               OrvMapRendererCustomPainterJob]


@pytest.mark.parametrize("job_class", JOB_CLASSES)
def test_a_job_class_labels_a_map_on_the_painter_of_a_context(layer, job_class):
    settings = labelled_settings(layer)
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    context = OrvRenderContext.fromMapSettings(settings)
    context.setPainter(painter)
    assert job_class.drawNewLabeling(settings, context, None) is None      # no engine: nothing
    assert count(image, 0, 100, red) == 0
    log = []
    assert job_class.drawNewLabeling(settings, context, CountingEngine(log)) is None
    painter.end()
    assert sorted(log) == [("A", True), ("B", True)]
    assert count(image, 0, 50, red) > 0 and count(image, 50, 100, red) > 0


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("job_class", JOB_CLASSES)
def test_a_job_class_draws_old_style_labels_on_the_painter_of_a_context(job_class):
    calls = []

    class Labelled(OrvVectorLayer):
        def drawLabels(self, context):
            calls.append((self.name(), context.painter() is painter))

    layers = [Labelled("Point?crs=EPSG:3857&field=name:string", name, "memory") for name in ("top", "bottom", "off")]
    for vl in layers[:2]:
        vl.enableLabels(True)
    OrvMapLayerRegistry.instance().addMapLayers(layers, False)
    try:
        settings = labelled_settings(*layers)
        image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
        painter = QPainter(image)
        context = OrvRenderContext.fromMapSettings(settings)
        context.setPainter(painter)
        assert job_class.drawOldLabeling(settings, context) is None
        painter.end()
    finally:
        OrvMapLayerRegistry.instance().removeMapLayers([vl.id() for vl in layers])
    assert calls == [("bottom", True), ("top", True)]
