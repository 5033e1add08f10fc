import time

import numpy
import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QCoreApplication, QEventLoop, QTimer
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import (LayerRenderJob, OrvFeature, OrvGeometry, OrvMapRendererCustomPainterJob, OrvMapRendererJob,
                        OrvMapRendererParallelJob, OrvMapRendererQImageJob, OrvMapRendererSequentialJob,
                        OrvMapLayerRegistry, OrvMapSettings, OrvNullSymbolRenderer, OrvPalLayerSettings, OrvPoint, OrvRenderContext,
                        OrvVectorLayer)

from render_helpers import (BACKGROUND, ShapeLayer, ShapeRenderer, native_layer, pixel, rect, register,
                            settings, unregister_all)

RED, BLUE, GREEN = (255, 0, 0, 255), (0, 0, 255, 255), (0, 128, 0, 255)
WHITE = BACKGROUND.getRgb()


@pytest.fixture(autouse=True)
def clean_registry():
    app = QCoreApplication.instance() or QCoreApplication([])
    yield app
    unregister_all()


class PainterJob:
    """The custom painter job drawing onto an image of its own, as an image job."""

    def __init__(self, ms):
        # Freed in this order: the job, the painter, then the image it paints on.
        self.job = self.painter = None
        size = ms.outputSize()
        self.image = QImage(size.width(), size.height(), QImage.Format_ARGB32_Premultiplied)
        self.image.fill(0)    # the job draws over what the image holds
        self.painter = QPainter(self.image)
        self.job = OrvMapRendererCustomPainterJob(ms, self.painter)

    def __getattr__(self, name):
        return getattr(self.job, name)

    def renderedImage(self):
        self.painter.end()
        return self.image


JOBS = {"sequential": OrvMapRendererSequentialJob, "parallel": OrvMapRendererParallelJob, "painter": PainterJob}


def render(kind, ms):
    job = JOBS[kind](ms)
    seen = []
    job.finished.connect(lambda: seen.append(True))
    job.start()
    job.waitForFinished()
    assert seen == [True] and not job.isActive()
    return job.renderedImage(), job.errors()


@pytest.mark.parametrize("kind", JOBS)
def test_shapes_land_where_map_to_pixel_puts_them(kind):
    # 100 x 100 map units on 100 x 100 pixels: map (x, y) is pixel (x, 100 - y).
    ids = register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))
    ids.append(native_layer((60, 60, 80, 90), 0xff0000ff))
    image, errors = render(kind, settings(ids))
    assert errors == []
    assert pixel(image, 20, 80) == RED            # map (20, 20)
    assert pixel(image, 10, 70) == RED            # map (10.5, 29.5): inside by half a pixel
    assert pixel(image, 9, 80) == WHITE and pixel(image, 30, 80) == WHITE and pixel(image, 20, 69) == WHITE
    assert pixel(image, 70, 25) == BLUE           # map (70, 75), the native layer
    assert pixel(image, 70, 9) == WHITE and pixel(image, 95, 5) == WHITE and pixel(image, 0, 0) == WHITE


@pytest.mark.parametrize("kind", JOBS)
def test_first_layer_is_drawn_on_top(kind):
    top = ShapeLayer([(rect(0, 0, 60, 60), "red")])
    bottom = ShapeLayer([(rect(40, 40, 100, 100), "blue")])
    image, _ = render(kind, settings(register(top, bottom)))
    assert pixel(image, 50, 50) == RED and pixel(image, 90, 10) == BLUE and pixel(image, 10, 90) == RED


def largest_difference(a, b):
    """The largest difference of a colour channel between two images (as straight ARGB)."""
    def channels(image):
        image = image.convertToFormat(QImage.Format_ARGB32)
        data = image.constBits()
        data.setsize(image.sizeInBytes())
        return numpy.frombuffer(bytes(data), dtype=numpy.uint8).astype(int)
    return int(numpy.abs(channels(a) - channels(b)).max())


def labelled_points(points):
    """A memory layer of labelled points (the points themselves not drawn)."""
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string", "labelled", "memory")
    features = []
    for i, (x, y) in enumerate(points):
        f = OrvFeature(vl.fields())
        f.setAttributes(["P%d" % i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        features.append(f)
    assert vl.dataProvider().addFeatures(features)[0]
    vl.setRendererV2(OrvNullSymbolRenderer())
    s = OrvPalLayerSettings()
    s.enabled, s.fieldName, s.textColor = True, "name", QColor(20, 20, 160)
    s.writeToLayer(vl)
    return vl


@pytest.mark.parametrize("antialias", [False, True])
@pytest.mark.parametrize("background", [QColor(255, 255, 255), QColor(40, 90, 200, 120), QColor(255, 255, 255, 0)],
                         ids=["opaque", "translucent", "clear"])
@pytest.mark.parametrize("blend", [None, "top", "bottom"])
def test_sequential_and_parallel_images_identical(antialias, background, blend):
    # Translucent fills over a translucent or clear background show a
    # background that is not premultiplied; a blend mode on the bottom layer
    # keeps it in an image of its own.
    layers = [ShapeLayer([(rect(5 + 10 * i, 5, 40 + 10 * i, 60.5), c)]) for i, c in enumerate(["red", "#a000ff00", "#80ff00ff"])]
    ids = register(labelled_points([(20, 80), (70, 30)]), *layers) + [native_layer((3.3, 50.2, 97.1, 97.7), 0xc000ffff, squares=500)]
    if blend:
        OrvMapLayerRegistry.instance().mapLayer(ids[1 if blend == "top" else -1]).setBlendMode(QPainter.CompositionMode_Multiply)
    ms = settings(ids, size=(157, 113), antialias=antialias)
    ms.setBackgroundColor(background)
    ms.setFlag(OrvMapSettings.UseAdvancedEffects, True)
    images = {}
    for kind in JOBS:
        job = JOBS[kind](ms)
        job.start()
        job.waitForFinished()
        assert job.errors() == [] and len(job.takeLabelingResults().labelsWithinRect(ms.visibleExtent())) == 2
        images[kind] = job.renderedImage()
    a, b, c = images["sequential"], images["parallel"], images["painter"]
    assert largest_difference(a, c) == 0
    # Antialiased edges and translucent fills composed from a layer image
    # round a little differently; the bottom layer, drawn on the background
    # unless it has a blend mode, does not.
    assert largest_difference(a, b) <= (2 if antialias else 0)


def test_reprojected_rendering_matches_data_reprojected_beforehand():
    lonlat = [(5.0, 45.0), (15.0, 44.0), (14.0, 55.0), (6.0, 54.0)]
    src, dst = osr.SpatialReference(), osr.SpatialReference()
    src.ImportFromEPSG(4326)
    dst.ImportFromEPSG(3857)
    src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    dst.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for x, y in lonlat + lonlat[:1]:
        ring.AddPoint_2D(x, y)
    poly = ogr.Geometry(ogr.wkbPolygon)
    poly.AddGeometry(ring)
    poly.Transform(osr.CoordinateTransformation(src, dst))
    projected = [poly.GetGeometryRef(0).GetPoint_2D(i) for i in range(4)]
    extent = (0, 4.5e6, 2e6, 8e6)

    geo = ShapeLayer([(lonlat, "green")], crs="EPSG:4326")
    ms = settings(register(geo), extent=extent, size=(200, 300))
    ms.setCrsTransformEnabled(True)
    reprojected, errors = render("parallel", ms)
    assert errors == []
    pre = ShapeLayer([(projected, "green")], crs="EPSG:3857")
    ms2 = settings(register(pre), extent=extent, size=(200, 300))
    beforehand, _ = render("parallel", ms2)
    assert reprojected == beforehand
    m2p = ms.mapToPixel()
    c = m2p.transform(*poly.Centroid().GetPoint_2D())
    assert pixel(reprojected, int(c.x()), int(c.y())) == GREEN
    # Without the transformation the degrees are taken as metres: a speck at the origin, off the map.
    ms.setCrsTransformEnabled(False)
    flat, _ = render("parallel", ms)
    assert pixel(flat, int(c.x()), int(c.y())) == WHITE


@pytest.mark.parametrize("kind", JOBS)
def test_failing_layers_are_reported_and_the_others_drawn(kind, capsys):
    good = ShapeLayer([(rect(0, 0, 50, 50), "red")])
    raising = ShapeLayer([(rect(50, 50, 100, 100), "blue")], fail="renderer broke")
    no_renderer = ShapeLayer([(rect(50, 0, 100, 50), "blue")], renderer=False)
    vanished = ShapeLayer([(rect(0, 50, 50, 100), "blue")])
    ids = register(good, raising, no_renderer, vanished)
    from orvo._core import OrvMapLayerRegistry
    OrvMapLayerRegistry.instance().removeMapLayer(ids[3])   # its source is gone
    image, errors = render(kind, settings(ids + ["never-there"]))
    by_layer = {e.layerID: e.message for e in errors}
    assert set(by_layer) == {ids[1], ids[2], ids[3], "never-there"}
    assert "renderer broke" in capsys.readouterr().err
    assert pixel(image, 25, 75) == RED
    assert all(pixel(image, x, y) == WHITE for x, y in [(75, 25), (75, 75), (25, 25)])


@pytest.mark.parametrize("kind", ["sequential", "parallel"])
@pytest.mark.parametrize("extent, size", [
    ((0, 0, 0, 0), (100, 100)), ((100, 100, 0, 0), (100, 100)), ((5, 5, 5, 50), (100, 100)),
    ((0, 0, 100, 100), (0, 0)), ((0, 0, 100, 100), (0, 100)), ((0, 0, float("nan"), 1), (10, 10)),
])
def test_hostile_settings(kind, extent, size):
    ids = register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))
    ms = settings(ids, extent=extent, size=size)
    image, errors = render(kind, ms)
    if ms.hasValidSettings():
        assert errors == [] and pixel(image, 20, 80) == RED
    else:
        assert errors and errors[0].layerID == ""
        if 0 in size:
            assert image.isNull()


@pytest.mark.parametrize("kind", ["sequential", "parallel", "painter"])
def test_cancel_at_once_and_midway(kind):
    log = []
    slow = [ShapeLayer([(rect(0, 0, 50, 50), "red")], wait=30, log=log) for _ in range(3)]
    ids = register(*slow) + [native_layer((50, 50, 100, 100), 0xff0000ff, busy_ms=30000)]
    for delay in (0, 0.3):
        job = JOBS[kind](settings(ids))
        seen = []
        job.finished.connect(lambda: seen.append(True))
        t0 = time.monotonic()
        job.start()
        time.sleep(delay)
        job.cancel()
        assert time.monotonic() - t0 < 5
        assert not job.isActive() and seen == [True]
        job.cancel()
        job.waitForFinished()
        assert seen == [True]


@pytest.mark.parametrize("kind", ["sequential", "parallel"])
def test_cancel_without_blocking_then_event_loop(kind, clean_registry):
    ids = register(*[ShapeLayer([(rect(0, 0, 50, 50), "red")], wait=30) for _ in range(2)])
    job = JOBS[kind](settings(ids))
    loop = QEventLoop()
    job.finished.connect(loop.quit)
    job.start()
    QTimer.singleShot(100, job.cancelWithoutBlocking)
    QTimer.singleShot(10000, loop.quit)
    t0 = time.monotonic()
    loop.exec_()
    assert time.monotonic() - t0 < 5 and not job.isActive()


def test_dropping_a_running_job_stops_it():
    ids = register(ShapeLayer([(rect(0, 0, 50, 50), "red")], wait=30))
    ids.append(native_layer((50, 50, 100, 100), 0xff0000ff, busy_ms=30000))
    for cls in (OrvMapRendererSequentialJob, OrvMapRendererParallelJob):
        job = cls(settings(ids))
        job.start()
        time.sleep(0.1)
        t0 = time.monotonic()
        del job
        assert time.monotonic() - t0 < 5


@pytest.mark.parametrize("kind", ["sequential", "parallel"])
def test_exit_with_a_job_running(run_py, kind):
    proc = run_py("""
        import sys, time
        sys.path.insert(0, %r)
        from render_helpers import ShapeLayer, native_layer, rect, register, settings
        from orvo._core import OrvMapRendererParallelJob, OrvMapRendererSequentialJob
        ids = register(*[ShapeLayer([(rect(0, 0, 50, 50), "red")], wait=60) for _ in range(3)])
        ids.append(native_layer((50, 50, 100, 100), 0xff0000ff, busy_ms=60000))
        keep = OrvMapRendererParallelJob(settings(ids)) if %r == "parallel" else OrvMapRendererSequentialJob(settings(ids))
        keep.start()
        time.sleep(0.2)
        print("leaving")
    """ % (__file__.rsplit("/", 1)[0], kind), raw=True)
    assert proc.returncode == 0 and proc.stdout.strip() == "leaving", proc.stderr


def test_custom_painter_job_refuses_no_painter_and_draws_synchronously():
    ids = register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))
    ms = settings(ids)
    with pytest.raises(TypeError):
        OrvMapRendererCustomPainterJob(ms, None)
    with pytest.raises(TypeError):
        OrvMapRendererCustomPainterJob(None, QPainter())
    # An inactive painter draws nothing and says so.
    job = OrvMapRendererCustomPainterJob(ms, QPainter())
    job.renderSynchronously()
    assert job.errors() and job.errors()[0].layerID == ""
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    painter = QPainter(image)
    job = OrvMapRendererCustomPainterJob(ms, painter)
    job.renderSynchronously()
    painter.end()
    assert pixel(image, 20, 80) == RED and pixel(image, 50, 50) == WHITE and not job.isActive()
    assert not hasattr(job, "renderedImage")
    job.start()
    job.waitForFinishedWithEventLoop()
    assert not job.isActive()


def test_cache_keeps_layer_images_for_the_view():
    from orvo._core import OrvMapRendererCache
    log = []
    layer = ShapeLayer([(rect(10, 10, 30, 30), "red")], log=log)
    ids = register(layer)
    cache = OrvMapRendererCache()
    for expected in (1, 1):
        job = OrvMapRendererParallelJob(settings(ids))
        job.setCache(cache)
        job.start()
        job.waitForFinished()
        assert len(log) == expected and pixel(job.renderedImage(), 20, 80) == RED
    assert not cache.cacheImage(ids[0]).isNull() and cache.cacheImage("other").isNull()
    layer.triggerRepaint()
    assert cache.cacheImage(ids[0]).isNull()
    job = OrvMapRendererSequentialJob(settings(ids, extent=(0, 0, 200, 200)))
    job.setCache(cache)
    job.start()
    job.waitForFinished()
    assert len(log) == 2 and pixel(job.renderedImage(), 10, 90) == RED
    assert cache.init(settings(ids, extent=(0, 0, 200, 200)).visibleExtent(), job.mapSettings().scale())
    assert not cache.init(settings(ids).visibleExtent(), 5.0)
    assert cache.cacheImage(ids[0]).isNull()


def test_job_settings_and_errors_are_copies():
    ms = settings(["nothing"])
    job = OrvMapRendererParallelJob(ms)
    ms.setLayers([])
    assert job.mapSettings().layers() == ["nothing"] and job.mapSettings() is not job.mapSettings()
    job.start()
    job.waitForFinished()
    errors = job.errors()
    errors[0].message = "changed"
    assert job.errors()[0].message != "changed" and job.renderingTime() >= 0
    e = OrvMapRendererJob.Error("id", "text")
    assert (e.layerID, e.message) == ("id", "text")
    with pytest.raises(TypeError):
        OrvMapRendererSequentialJob(None)
    with pytest.raises(TypeError):
        OrvMapRendererQImageJob(ms)


def test_layer_render_job_records():
    r = LayerRenderJob()
    assert r.img is None and r.renderer is None and not r.cached and r.blendMode == 0 and r.layerId == ""
    r.cached = 2
    assert r.cached is True
    assert r.context is r.context
    r.context.setRendererScale(5)
    assert r.context.rendererScale() == 5
    r.context = OrvRenderContext()
    assert r.context.rendererScale() == 1
    with pytest.raises(TypeError):
        OrvMapRendererParallelJob.renderLayerStatic(None)
    with pytest.raises(ValueError):
        OrvMapRendererParallelJob.renderLayerStatic(r)     # no renderer, no painter

    # The record keeps its image and renderer alive; the static draws with them.
    ms = settings([])
    r.img = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    r.img.fill(0)
    painter = QPainter(r.img)
    r.cached = False
    r.context = OrvRenderContext.fromMapSettings(ms)
    r.context.setPainter(painter)
    r.renderer = ShapeRenderer("x", [(rect(10, 10, 30, 30), "red")], r.context)
    import gc
    gc.collect()
    OrvMapRendererParallelJob.renderLayerStatic(r)
    painter.end()
    assert pixel(r.img, 20, 80) == RED
    composed = OrvMapRendererJob.composeImage(ms, [r])
    assert pixel(composed, 20, 80) == RED and pixel(composed, 50, 50) == WHITE
    copy = LayerRenderJob(r)
    assert copy.img.cacheKey() == r.img.cacheKey()
    r.renderer = None
    assert r.renderer is None


def test_python_derived_jobs():
    ids = register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))
    calls = []

    class Counting(OrvMapRendererParallelJob):
        def start(self):
            calls.append("start")
            OrvMapRendererParallelJob.start(self)

    job = Counting(settings(ids))
    job.start()
    job.waitForFinished()
    assert calls == ["start"] and pixel(job.renderedImage(), 20, 80) == RED

    class Plain(OrvMapRendererSequentialJob):
        pass

    job = Plain(settings(ids))
    job.start()
    job.waitForFinished()
    assert pixel(job.renderedImage(), 20, 80) == RED

    class Own(OrvMapRendererQImageJob):
        def start(self):
            pass

    own = Own(settings(ids))
    with pytest.raises(TypeError):
        OrvMapRendererQImageJob.renderedImage(own)
    with pytest.raises(TypeError):
        OrvMapRendererQImageJob.start(own)
