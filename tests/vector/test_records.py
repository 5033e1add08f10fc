"""The vector layer's value records: simplify settings and hints, join
records, geometry cache, feature store, expression field buffer and the
form records kept by the layer."""
import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCoordinateReferenceSystem, OrvExpressionFieldBuffer, OrvFeature, OrvFeatureStore, OrvField,
                        OrvFields, OrvGeometry, OrvGeometryCache, OrvRectangle, OrvVectorJoinInfo, OrvVectorLayer,
                        OrvVectorSimplifyMethod)

M = OrvVectorSimplifyMethod


def test_simplify_hints_and_precision():
    assert not M.SimplifyHints() and int(M.SimplifyHints()) == 0
    both = M.GeometrySimplification | M.AntialiasingSimplification
    assert both == M.SimplifyHints(M.FullSimplification) and int(both) == 3
    s = M()
    s.setThreshold(0.1)
    s.setTolerance(0.1)
    assert s.threshold() != 0.1 and s.threshold() == pytest.approx(0.1, rel=1e-7) and s.tolerance() == 0.1
    s.setSimplifyHints(M.AntialiasingSimplification)
    with pytest.raises(TypeError):
        s.setSimplifyHints(1)
    h = s.simplifyHints()
    h |= M.GeometrySimplification
    assert int(h) == 3 and int(s.simplifyHints()) == 2
    h &= 0
    assert not h
    copy = M(s)
    s.setSimplifyAlgorithm(M.Visvalingam)
    assert copy.simplifyAlgorithm() == M.Distance


def test_layer_copies_simplify_method():
    layer = OrvVectorLayer()
    s = layer.simplifyMethod()
    s.setTolerance(7)
    assert layer.simplifyMethod().tolerance() != 7
    layer.setSimplifyMethod(s)
    assert layer.simplifyMethod().tolerance() == 7


def test_join_info_equality_and_subsets():
    a = OrvVectorJoinInfo()
    assert a.cacheDirty and not a.memoryCache and a.joinFieldNamesSubset() is None and a.prefix == ""
    a.targetFieldName, a.joinLayerId, a.joinFieldName = "t", "l", "j"
    a.setJoinFieldNamesSubset(["x", "y"])
    b = OrvVectorJoinInfo(a)
    assert b == a
    b.setJoinFieldNamesSubset(["x", "y"])
    assert b != a and a.joinFieldNamesSubset() == ["x", "y"]
    c, d = OrvVectorJoinInfo(), OrvVectorJoinInfo()
    c.cacheDirty = False
    assert c == d
    a.setJoinFieldNamesSubset(None)
    assert a.joinFieldNamesSubset() is None


def test_geometry_cache_and_feature_store_are_snapshots():
    cache = OrvGeometryCache()
    cache.cacheGeometry(5, OrvGeometry.fromWkt("Point (1 2)"))
    cache.setCachedGeometriesRect(OrvRectangle(0, 0, 3, 3))
    snap = cache.cachedGeometries()
    snap.clear()
    copy = OrvGeometryCache(cache)
    cache.removeGeometry(5)
    cache.removeGeometry(99)
    assert list(copy.cachedGeometries()) == [5] and cache.cachedGeometries() == {}
    g = OrvGeometry()
    assert copy.geometry(5, g) and g.exportToWkt() == "Point (1 2)"
    assert copy.cachedGeometriesRect() == OrvRectangle(0, 0, 3, 3)
    copy.deleteCachedGeometries()
    assert copy.cachedGeometries() == {}

    fields = OrvFields()
    fields.append(OrvField("a", QVariant.Int))
    store = OrvFeatureStore(fields, OrvCoordinateReferenceSystem("EPSG:4326"))
    f = OrvFeature(fields, 3)
    f.setAttributes([1])
    store.addFeature(f)
    feats = store.features()
    feats[0].setAttributes([9])
    assert store.features()[0].attributes() == [1]
    store.fields().append(OrvField("b", QVariant.String))
    assert store.fields().count() == 2
    store.setParams({"k": 1})
    assert store.params() == {"k": 1}
    store.setParams({})
    assert store.params() == {}


def test_expression_field_buffer_xml_round_trip():
    buf = OrvExpressionFieldBuffer()
    assert buf.expressions() == []
    buf.addExpression('"a" * 2', OrvField("twice", QVariant.Int, "integer"))
    buf.addExpression("'x'", OrvField("x", QVariant.String, "string"))
    buf.renameExpression(1, "letter")
    buf.updateExpression(0, '"a" * 3')
    buf.removeExpression(7)
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    buf.writeXml(node, doc)
    other = OrvExpressionFieldBuffer()
    other.readXml(node)
    fields = OrvFields()
    other.updateFields(fields)
    assert [fields.at(i).name() for i in range(fields.count())] == ["twice", "letter"]
    assert fields.at(0).type() == QVariant.Int


def test_form_records():
    with pytest.warns(DeprecationWarning):
        r = OrvVectorLayer.RangeData()
    assert (r.mMin, r.mMax, r.mStep) == (0, 5, 1)
    r.mMax = 9.5
    assert OrvVectorLayer.RangeData(r).mMax == 9.5
    r.mMin = None
    assert r.mMin is None
    v = OrvVectorLayer.ValueRelationData("l", "k", "v", True, False)
    assert not v.mAllowMulti and v.mFilterExpression == "" and v.mAllowNull
    g = OrvVectorLayer.GroupData("g", ["a"])
    g.mFields = ["b", "c"]
    assert g.mFields == ["b", "c"]
    t = OrvVectorLayer.TabData("t", ["a"], [g])
    assert t.mGroups[0].mName == "g"


def test_layer_field_form_settings():
    from vectorutils import memory_layer
    layer = memory_layer()
    layer.setFieldEditable(1, False)
    assert not layer.fieldEditable(1) and layer.fieldEditable(0)
    with pytest.warns(DeprecationWarning):
        layer.setEditorLayout(OrvVectorLayer.TabLayout)
    with pytest.warns(DeprecationWarning):
        assert layer.editorLayout() == OrvVectorLayer.TabLayout
    with pytest.warns(DeprecationWarning):
        layer.setEditType(1, OrvVectorLayer.CheckBox)
    with pytest.warns(DeprecationWarning):
        assert layer.editType(1) == OrvVectorLayer.CheckBox
