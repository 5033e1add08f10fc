import gc

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvExpressionContextScope,
                        OrvMapSettings, OrvMapToPixel, OrvPointV2, OrvRectangle, OrvRenderContext)


def settings():
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(254, 100))
    ms.setOutputDpi(254)
    ms.setExtent(OrvRectangle(0, 0, 254, 100))
    return ms


def test_from_map_settings():
    ms = settings()
    ms.setFlags(OrvMapSettings.Antialiasing | OrvMapSettings.DrawSelection)
    ms.setSelectionColor(QColor("blue"))
    rc = OrvRenderContext.fromMapSettings(ms)
    assert rc.scaleFactor() == pytest.approx(10)       # pixels per millimetre at 254 dpi
    assert rc.rendererScale() == pytest.approx(ms.scale()) and ms.scale() == pytest.approx(10000)
    assert rc.extent() == ms.visibleExtent() and rc.selectionColor() == QColor("blue")
    assert int(rc.flags()) == int(OrvRenderContext.Antialiasing | OrvRenderContext.DrawSelection)
    assert rc.mapToPixel().transform(0, 100).x() == 0 and not rc.renderingStopped()
    assert rc.painter() is None and rc.coordinateTransform() is None and rc.geometry() is None


def test_kept_objects_stay_alive():
    rc = OrvRenderContext()
    img = QImage(10, 10, QImage.Format_ARGB32_Premultiplied)
    rc.setPainter(QPainter(img))
    rc.setGeometry(OrvPointV2(1, 2))
    rc.setCoordinateTransform(OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"),
                                                     OrvCoordinateReferenceSystem("EPSG:3857")))
    gc.collect()
    assert rc.painter() is rc.constPainter() and rc.painter().isActive()
    rc.painter().end()
    g = rc.geometry()
    assert type(g) is OrvPointV2 and (g.x(), g.y()) == (1, 2)
    assert rc.coordinateTransform().destCRS().authid() == "EPSG:3857"
    rc.setPainter(None)
    rc.setGeometry(None)
    assert rc.painter() is None and rc.constPainter() is None and rc.geometry() is None


def test_setters_change_only_their_member():
    rc = OrvRenderContext.fromMapSettings(settings())
    before = rc.mapToPixel().transform()
    rc.setExtent(OrvRectangle(1, 2, 3, 4))
    assert rc.mapToPixel().transform() == before
    m = OrvMapToPixel(rc.mapToPixel())
    m.setMapUnitsPerPixel(7)
    rc.setMapToPixel(m)
    assert rc.extent() == OrvRectangle(1, 2, 3, 4) and rc.mapToPixel().mapUnitsPerPixel() == 7
    rc.setRenderingStopped(True)
    assert rc.renderingStopped()
    copy = OrvRenderContext(rc)
    assert copy.renderingStopped() and copy.extent() == rc.extent()


def test_expression_context_is_a_view():
    rc = OrvRenderContext()
    view = rc.expressionContext()
    view.appendScope(OrvExpressionContextScope("layer"))
    assert rc.expressionContext().scopeCount() == 1
    del rc
    gc.collect()
    assert view.scopeCount() == 1   # the view keeps its context alive


def test_flags_and_switches():
    rc = OrvRenderContext()
    with pytest.raises(TypeError):
        rc.setFlags(OrvRenderContext.DrawSelection | OrvRenderContext.Antialiasing)
    rc.setFlags(OrvRenderContext.Flags(144))
    assert rc.showSelection() and rc.testFlag(OrvRenderContext.Antialiasing)
    rc.setShowSelection(False)
    rc.setForceVectorOutput(True)
    rc.setUseRenderingOptimization(True)
    rc.setDrawEditingInformation(True)
    rc.setUseAdvancedEffects(False)
    assert int(rc.flags()) == 128 | 2 | 8 | 1
    rc.setFlag(OrvRenderContext.Antialiasing, on=False)
    assert not rc.testFlag(OrvRenderContext.Antialiasing)


def test_simplify_method_is_copied():
    from orvo._core import OrvVectorSimplifyMethod
    rc = OrvRenderContext()
    method = rc.vectorSimplifyMethod()
    method.setTolerance(42)
    assert rc.vectorSimplifyMethod().tolerance() != 42
    rc.setVectorSimplifyMethod(method)
    assert rc.vectorSimplifyMethod().tolerance() == 42


def test_feature_filter_provider_from_python():
    from orvo._core import OrvFeatureFilterProvider, OrvFeatureRequest

    class OnlySmall(OrvFeatureFilterProvider):
        def filterFeatures(self, layer, request):
            request.setFilterExpression('"size" < 10')

        def clone(self):
            return OnlySmall()

    rc = OrvRenderContext()
    rc.setFeatureFilterProvider(OnlySmall())
    gc.collect()
    provider = rc.featureFilterProvider()
    request = OrvFeatureRequest()
    provider.filterFeatures(None, request)
    assert request.filterExpression().expression() == '"size" < 10'
    assert isinstance(provider.clone(), OnlySmall)
    rc.setFeatureFilterProvider(None)
    assert rc.featureFilterProvider() is None
    with pytest.raises(TypeError):
        OrvFeatureFilterProvider()
