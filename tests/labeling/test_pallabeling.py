"""The label engine and its interface from Python, label components,
positions and candidates."""
import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QFont, QPicture

from orvo._core import (OrvLabelCandidate, OrvLabelComponent, OrvLabelingEngineInterface, OrvLabelingResults,
                        OrvLabelPosition, OrvLabelSearchTree, OrvPalLabeling, OrvPalLayerSettings, OrvPoint,
                        OrvRectangle)

from labeling_helpers import all_labels, make_layer, point, render, settings


def test_engine_settings_and_statics():
    e = OrvPalLabeling()
    e.setNumCandidatePositions(3, 4, 5)
    n = e.numCandidatePositions()
    assert n == (3, 4, 5) and all(type(v) is int for v in n)
    with pytest.warns(DeprecationWarning):
        e.setStoredWithProject(False)
    with pytest.warns(DeprecationWarning):
        assert e.isStoredWithProject()
    assert OrvPalLabeling.splitToLines("a|b\nc", "|") == ["a", "b", "c"]
    assert OrvPalLabeling.splitToGraphemes("ae\u0301z") == ["a", "e\u0301", "z"]
    e.setSearchMethod(OrvPalLabeling.Falp)
    c = OrvPalLabeling(e)
    assert c.searchMethod() == OrvPalLabeling.Falp and c.numCandidatePositions() == (3, 4, 5)
    c.setNumCandidatePositions(1, 1, 1)
    assert e.numCandidatePositions() == (3, 4, 5)
    with pytest.warns(DeprecationWarning):
        assert e.candidates() == []
    with pytest.warns(DeprecationWarning):
        assert isinstance(e.layer("nothing"), OrvPalLayerSettings)


def test_data_defined_values_reach_the_settings(run_py):
    # In a child: maps keyed by property once crashed, whatever their keys.
    got = run_py("""
        import json
        from orvo._core import OrvPalLabeling, OrvPalLayerSettings as S
        out = []
        for values in ({S.ShadowDraw: True, S.ShadowRadius: 3.5}, {S.ShadowRadius: "2"},
                       {S.ShadowRadius: None}, {int(S.ShadowRadius): 2.5, 0: None, -1: object()},
                       {"a": 1}, {None: 1}, {2 ** 40: 1}):
            s = S()
            s.shadowDraw, s.shadowRadius = False, 1.5
            try:
                OrvPalLabeling().dataDefinedDropShadow(s, values)
                out.append([s.shadowDraw, s.shadowRadius])
            except TypeError:
                out.append("TypeError")
        print(json.dumps(out))
    """)
    # A null value leaves the setting as it was; plain int keys are property
    # numbers, and other keys are refused.
    assert got == [[True, 3.5], [False, 2.0], [False, 1.5], [False, 2.5]] + ["TypeError"] * 3


def test_interface_is_abstract():
    with pytest.raises(TypeError):
        OrvLabelingEngineInterface()


def test_python_subclass_overrides_will_use_layer():
    calls = []

    class Engine(OrvPalLabeling):
        def willUseLayer(self, layer):
            calls.append(layer.id())
            return OrvPalLabeling.willUseLayer(self, layer)

    vl = make_layer("Point", [point(100, 100)])
    e = Engine()
    assert not e.willUseLayer(vl)
    settings().writeToLayer(vl)
    assert e.willUseLayer(vl)
    assert calls == [vl.id(), vl.id()]


def test_engine_results_taken_once():
    vl = make_layer("Point", [point(500, 500)])
    settings().writeToLayer(vl)
    _, results = render([vl])
    assert len(all_labels(results)) == 1
    e = OrvPalLabeling()
    assert e.takeResults() is None


def test_label_component_defaults_and_copies():
    c = OrvLabelComponent()
    assert c.dpiRatio() == 1.0 and c.picture() is None and c.text() == ""
    assert not (c.useOrigin() or c.useRotation() or c.useCenter())
    assert all((p.x(), p.y()) == (0, 0) for p in (c.origin(), c.center(), c.size(), c.offset()))
    pic = QPicture()
    c.setPicture(pic)
    c.setText("abc")
    p = OrvPoint(1, 2)
    c.setCenter(p)
    p.setX(9)
    got = c.center()
    got.setX(5)
    assert c.center().x() == 1
    d = OrvLabelComponent(c)
    d.setText("other")
    assert d.picture() is c.picture() and c.text() == "abc"
    c.setPicture(None)
    assert c.picture() is None


def test_label_position_and_candidate():
    p = OrvLabelPosition()
    assert p.featureId == -1 and p.labelText == "" and p.providerID == "" and not p.isDiagram
    q = OrvLabelPosition(3, 10.0, [OrvPoint(0, 0), OrvPoint(1, 0)], OrvRectangle(0, 0, 1, 1), 1.0, 1.0, "lyr", "txt",
                         QFont(), False, diagram=True, providerId="prov")
    assert q.isDiagram and q.providerID == "prov" and [pt.x() for pt in q.cornerPoints] == [0, 1]
    assert q.labelRect is q.labelRect
    q.labelRect.setXMaximum(5)
    assert OrvLabelPosition(q).labelRect.xMaximum() == 5
    q.featureId = 2 ** 32 + 5
    assert q.featureId == 5
    with pytest.raises(TypeError):
        q.labelRect = None
    c = OrvLabelCandidate(QRectF(0, 0, 2, 3), 1.5)
    assert OrvLabelCandidate(c).rect == QRectF(0, 0, 2, 3) and c.cost == 1.5
    assert OrvLabelingResults().labelsAtPosition(OrvPoint(0, 0)) == []
    OrvLabelSearchTree().clear()


def render_job(layers, parallel):
    """Renders layers (see labeling_helpers.render); the finished job."""
    from PyQt5.QtCore import QCoreApplication, QSize
    from orvo._core import (OrvCoordinateReferenceSystem, OrvMapLayerRegistry, OrvMapRendererParallelJob,
                            OrvMapRendererSequentialJob, OrvMapSettings)
    reg = OrvMapLayerRegistry.instance()
    for vl in layers:
        if reg.mapLayer(vl.id()) is None:
            reg.addMapLayer(vl, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(200, 200))
    ms.setExtent(OrvRectangle(0, 0, 1000, 1000))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([vl.id() for vl in layers])
    job = (OrvMapRendererParallelJob if parallel else OrvMapRendererSequentialJob)(ms)
    job.start()
    job.waitForFinished()
    QCoreApplication.processEvents()
    return job


@pytest.mark.parametrize("field, is_expression, reason", [
    ("name ||", True, "cannot be used"),
    ("no_such_function(name)", True, "function is not known"),
    ("to_int(name) + 1", True, "failed"),
    ('"missing"', True, "failed"),
    ("missing", False, "not a field"),
    ("name", False, None),
    ("upper(name)", True, None),
])
@pytest.mark.parametrize("parallel", [False, True])
def test_labels_that_cannot_be_made_are_reported_once_per_layer_and_render(field, is_expression, reason, parallel):
    from orvo._core import OrvMessageLog
    vl = make_layer("Point", [point(100, 100), point(500, 500), point(800, 800)])
    settings(field, isExpression=is_expression).writeToLayer(vl)
    logged = []
    log = OrvMessageLog.instance()
    log.messageReceived.connect(lambda message, tag, level: logged.append((message, tag)))
    try:
        for _ in range(2):
            job = render_job([vl], parallel)
            errors = [(e.layerID, e.message) for e in job.errors()]
            labels = all_labels(job.takeLabelingResults())
            if reason is None:
                assert errors == [] and len(labels) == 3
            else:
                assert len(errors) == 1 and errors[0][0] == vl.id() and reason in errors[0][1], errors
                assert "labels" in errors[0][1] and labels == []
    finally:
        log.messageReceived.disconnect()
    ours = [m for m, tag in logged if tag == "Labeling"]
    assert len(ours) == (0 if reason is None else 2), logged
