"""A Python expression function that raises fails the evaluation with its
exception ("ValueError: no data for Fiji"), reported as ever, so that each
caller that reports evaluation errors reports it: the expression itself,
an iteration's filter, a virtual field and the labels of a map. (The map
server's filters are tested with the server.)"""
import pytest
from PyQt5.QtCore import QCoreApplication, QSize, QVariant
from PyQt5.QtWidgets import QApplication

from orvo._core import (OrvCoordinateReferenceSystem, OrvExpression, OrvExpressionContext, OrvFeature, OrvFeatureRequest, OrvField, OrvGeometry,
                        OrvMapLayerRegistry, OrvMapRendererSequentialJob, OrvMapSettings, OrvMessageLog,
                        OrvNullSymbolRenderer, OrvPalLayerSettings, OrvPoint, OrvRectangle, OrvVectorLayer)

ERROR = "ValueError: no data for Fiji"
# Labels need the fonts of a GUI application, made once for the process.
_app = QApplication.instance() or QApplication([])


class FailsOnFiji(OrvExpression.Function):
    """fails_on_fiji(name): 1, but raises for Fiji."""
    def __init__(self):
        super().__init__("fails_on_fiji", 1, "Custom")

    def funcV2(self, values, context, parent):
        if values[0] == "Fiji":
            raise ValueError("no data for Fiji")
        return 1


class Nested(OrvExpression.Function):
    """nested(name): evaluates fails_on_fiji(name) itself and answers 2 whatever it gave."""
    def __init__(self):
        super().__init__("nested_fiji", 1, "Custom")

    def funcV2(self, values, context, parent):
        inner = OrvExpression("fails_on_fiji('%s')" % values[0])
        inner.evaluate()
        return 2 if inner.hasEvalError() else 3


@pytest.fixture(scope="module", autouse=True)
def functions():
    made = [FailsOnFiji(), Nested()]
    for f in made:
        assert OrvExpression.registerFunction(f)
    yield
    for f in made:
        OrvExpression.unregisterFunction(f.name())


@pytest.fixture
def countries():
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string", "countries", "memory")
    features = []
    for i, name in enumerate(["Fiji", "Tonga", "Samoa"]):
        f = OrvFeature(layer.fields())
        f.setAttributes([name])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(100 + 300 * i, 500)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    yield layer
    OrvMapLayerRegistry.instance().removeMapLayer(layer.id())


@pytest.fixture
def logged():
    got = []
    log = OrvMessageLog.instance()
    log.messageReceived.connect(lambda message, tag, level: got.append(message))
    yield got
    log.messageReceived.disconnect()


@pytest.mark.parametrize("text, value, error", [
    ("fails_on_fiji('Fiji') = 1", None, ERROR),
    ("fails_on_fiji('Tonga') = 1", True, ""),
    ("coalesce(fails_on_fiji('Fiji'), 5)", None, ERROR),
    # A function that handles the failure of an expression of its own does not fail.
    ("nested_fiji('Fiji')", 2, ""),
])
def test_the_exception_is_the_evaluation_error(capfd, text, value, error):
    e = OrvExpression(text)
    assert e.evaluate(OrvExpressionContext()) == value
    assert (e.hasEvalError(), e.evalErrorString()) == (bool(error), error)
    # Reported as ever.
    assert ("no data for Fiji" in capfd.readouterr().err) == ("Fiji" in text)


def test_an_iteration_filter_logs_it(countries, logged, capfd):
    it = countries.getFeatures(OrvFeatureRequest().setFilterExpression("fails_on_fiji(name) = 1"))
    assert sorted(f["name"] for f in it) == ["Samoa", "Tonga"]
    assert any(ERROR in m and "fails_on_fiji(name) = 1" in m for m in logged), logged
    assert "no data for Fiji" in capfd.readouterr().err


def test_a_virtual_field_logs_it(countries, logged):
    index = countries.addExpressionField("fails_on_fiji(name)", OrvField("known", QVariant.Int))
    assert index >= 0
    assert [(f["name"], f["known"]) for f in countries.getFeatures()] == [("Fiji", None), ("Tonga", 1), ("Samoa", 1)]
    assert any(ERROR in m and "known" in m for m in logged), logged


def test_labels_report_it(countries):
    countries.setRendererV2(OrvNullSymbolRenderer())
    s = OrvPalLayerSettings()
    s.enabled = True
    s.isExpression = True
    s.fieldName = "fails_on_fiji(name)"
    s.writeToLayer(countries)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(200, 200))
    ms.setExtent(OrvRectangle(0, 0, 1000, 1000))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([countries.id()])
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    QCoreApplication.processEvents()
    errors = [e.message for e in job.errors()]
    assert any(ERROR in m for m in errors), errors
