"""Selection against brute force, fields, aliases, expression fields, joins
(cached and uncached, prefixes, subsets) and value queries."""
import xml.etree.ElementTree as ET

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from orvo._core import (OrvFeatureRequest, OrvField, OrvGeometry, OrvMapLayerRegistry, OrvRectangle, OrvVectorJoinInfo,
                        OrvVectorLayer, OrvVectorLayerJoinBuffer)

from vectorutils import memory_layer, shown

ROWS = [(("Aa%d" % i if i % 3 else "Bb%d" % i, i * 100, i / 2), "Point (%d %d)" % (i % 5, i // 5)) for i in range(1, 21)]


@pytest.fixture
def layer():
    return memory_layer(rows=ROWS)


def brute(expr):
    return {i + 1 for i, ((name, pop, ratio), _) in enumerate(ROWS) if expr(name, pop, ratio)}


def test_select_by_expression_behaviours(layer):
    events = []
    layer.selectionChanged.connect(lambda sel, desel, clear: events.append((sorted(sel), sorted(desel), clear)))
    layer.selectByExpression('"pop" > 1000 AND "name" LIKE \'A%\'')
    big_a = brute(lambda n, p, r: p > 1000 and n.startswith("A"))
    assert set(layer.selectedFeaturesIds()) == big_a
    assert events[-1] == (sorted(big_a), [], True)
    layer.selectByExpression('"pop" <= 500', OrvVectorLayer.AddToSelection)
    assert set(layer.selectedFeaturesIds()) == big_a | brute(lambda n, p, r: p <= 500)
    layer.selectByExpression('"ratio" > 5', behaviour=OrvVectorLayer.IntersectSelection)
    assert set(layer.selectedFeaturesIds()) == (big_a | brute(lambda n, p, r: p <= 500)) & brute(lambda n, p, r: r > 5)
    layer.selectByExpression('"ratio" > 8', OrvVectorLayer.RemoveFromSelection)
    expected = ((big_a | brute(lambda n, p, r: p <= 500)) & brute(lambda n, p, r: r > 5)) - brute(lambda n, p, r: r > 8)
    assert set(layer.selectedFeaturesIds()) == expected
    assert layer.selectedFeatureCount() == len(expected)
    assert sorted(f.id() for f in layer.selectedFeatures()) == sorted(expected)


def test_select_by_rect_invert_and_bbox(layer):
    rect = OrvRectangle(0.5, -0.5, 2.5, 1.5)
    layer.selectByRect(rect)
    inside = {i + 1 for i, (_, wkt) in enumerate(ROWS)
              if 0.5 <= (i + 1) % 5 <= 2.5 and -0.5 <= (i + 1) // 5 <= 1.5}
    assert set(layer.selectedFeaturesIds()) == inside
    bbox = layer.boundingBoxOfSelected()
    assert (bbox.xMinimum(), bbox.yMinimum(), bbox.xMaximum(), bbox.yMaximum()) == (1, 0, 2, 1)
    layer.invertSelection()
    assert set(layer.selectedFeaturesIds()) == set(range(1, 21)) - inside
    layer.removeSelection()
    assert layer.selectedFeaturesIds() == [] and layer.selectedFeatures() == []
    assert layer.boundingBoxOfSelected().isEmpty()


def test_select_ids_and_deselect(layer):
    layer.select(5)
    layer.select([6, 7])
    layer.deselect(6)
    layer.modifySelection([8, 9], [7])
    assert sorted(layer.selectedFeaturesIds()) == [5, 8, 9]
    ids = layer.selectedFeaturesIds()
    ids.append(1)
    assert 1 not in layer.selectedFeaturesIds()
    it = layer.selectedFeaturesIterator(OrvFeatureRequest().setFilterExpression('"pop" > 800'))
    assert sorted(f.id() for f in it) == [9]


def test_deleted_feature_leaves_selection(layer):
    layer.select([1, 2])
    assert layer.startEditing()
    assert layer.deleteFeature(1)
    assert layer.selectedFeaturesIds() == [2]
    ok, count = layer.deleteSelectedFeatures()
    assert ok and count == 1
    assert layer.featureCount() == 18


def test_values_unique_min_max_against_brute(layer):
    assert sorted(layer.uniqueValues(1)) == sorted({p for (_, p, _), _ in ROWS})
    assert len(layer.uniqueValues(1, limit=3)) == 3
    assert layer.minimumValue(1) == 100 and layer.maximumValue(1) == 2000
    assert layer.startEditing()
    assert layer.changeAttributeValue(3, 1, 99999)
    assert layer.maximumValue(1) == 99999
    assert 99999 in layer.uniqueValues(1)
    values, ok = layer.getValues('"pop" * 2')
    assert ok and sorted(values) == sorted([p * 2 for (_, p, _), _ in ROWS if p != 300] + [199998])
    values, ok, nulls = layer.getDoubleValues("ratio", selectedOnly=False)
    assert ok and nulls == 0 and len(values) == 20
    _, ok = layer.getValues("pop +* 2")
    assert not ok
    with pytest.raises(IndexError):
        layer.uniqueValues(7)


@pytest.mark.parametrize("edited", [False, True])
def test_null_values_are_none_as_the_provider_gives_them(edited):
    # An integer, a real and a string field with nulls; read by the
    # provider itself, and by the layer straight or through its edit buffer.
    layer = memory_layer(rows=[(("a", 5, None), None), ((None, None, 1.5), None), (("a", 5, 1.5), None)])
    provider = layer.dataProvider()
    if edited:
        assert layer.startEditing() and layer.changeAttributeValue(3, 0, "b")
    for index in range(3):
        assert None in provider.uniqueValues(index)
        assert None in layer.uniqueValues(index)
        assert 0 not in layer.uniqueValues(index)
    values, ok = layer.getValues("pop")
    assert ok and sorted(values, key=repr) == sorted([5, None, 5], key=repr)
    values, ok = layer.getValues("ratio")
    assert ok and values.count(None) == 1


def test_fields_copies_aliases_and_expression_fields(layer):
    f1, f2 = layer.fields(), layer.pendingFields()
    assert f1 == f2 and f1 is not f2
    f1.append(OrvField("junk", QVariant.Int))
    assert layer.fields().count() == 3
    layer.addAttributeAlias(1, "Population")
    assert layer.attributeAlias(1) == "Population"
    assert layer.attributeDisplayName(1) == "Population"
    assert layer.attributeAliases() == {"pop": "Population"}
    idx = layer.addExpressionField('"pop" / 100 + "ratio"', OrvField("score", QVariant.Double, "double"))
    assert idx == 3 and layer.expressionField(idx) == '"pop" / 100 + "ratio"'
    for f in layer.getFeatures():
        assert f.attribute("score") == pytest.approx(f.attribute("pop") / 100 + f.attribute("ratio"))
    # Expression fields follow edits.
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 1, 1000)
    assert next(iter(layer.getFeatures(OrvFeatureRequest(1)))).attribute("score") == pytest.approx(10.5)
    assert not layer.changeAttributeValue(1, idx, 5)
    layer.updateExpressionField(idx, '"pop" * 0')
    assert next(iter(layer.getFeatures(OrvFeatureRequest(1)))).attribute("score") == 0
    layer.removeExpressionField(idx)
    assert [f.name() for f in layer.fields()] == ["name", "pop", "ratio"]
    layer.setExcludeAttributesWMS(["name", "pop"])
    assert sorted(layer.excludeAttributesWMS()) == ["name", "pop"] and layer.excludeAttributesWFS() == []


def test_default_value_expression(layer):
    layer.setDefaultValueExpression(1, "40 + 2")
    assert layer.defaultValue(1) == 42
    assert layer.defaultValueExpression(1) == "40 + 2"
    assert layer.defaultValue(1, context=None) == 42
    assert layer.defaultValue(0) is None


@pytest.fixture
def joined():
    target = memory_layer("None?field=code:string&field=label:string&field=size:integer", "codes",
                          rows=[(("Aa1", "first", 1), None), (("Bb3", "third", 3), None), (("zz", "none", 9), None)])
    OrvMapLayerRegistry.instance().addMapLayer(target, False)
    layer = memory_layer(rows=ROWS)
    yield layer, target
    OrvMapLayerRegistry.instance().removeMapLayer(target.id())


@pytest.mark.parametrize("cached", [True, False])
def test_join_values_against_brute(joined, cached):
    layer, target = joined
    info = OrvVectorJoinInfo()
    info.targetFieldName = "name"
    info.joinLayerId = target.id()
    info.joinFieldName = "code"
    info.memoryCache = cached
    assert layer.addJoin(info)
    assert not layer.addJoin(info)
    assert [f.name() for f in layer.fields()][3:] == ["codes_label", "codes_size"]
    lookup = {"Aa1": ["first", 1], "Bb3": ["third", 3]}
    for f in layer.getFeatures():
        assert f.attributes()[3:] == lookup.get(f.attribute("name"), [None, None])
    joins = layer.vectorJoins()
    assert joins == [info]
    joins[0].prefix = "x_"
    assert layer.vectorJoins()[0].prefix != "x_"
    join, source = layer.joinBuffer().joinForFieldIndex(4, layer.fields())
    assert join == info and source == 2
    join.prefix = "changed"
    assert layer.vectorJoins()[0].prefix != "changed"
    assert layer.joinBuffer().joinForFieldIndex(1, layer.fields())[0] is None
    assert layer.removeJoin(target.id())
    assert layer.fields().count() == 3


def test_join_prefix_and_subset(joined):
    layer, target = joined
    info = OrvVectorJoinInfo()
    info.targetFieldName = "name"
    info.joinLayerId = target.id()
    info.joinFieldName = "code"
    info.prefix = "j_"
    info.setJoinFieldNamesSubset(["size"])
    assert layer.addJoin(info)
    assert [f.name() for f in layer.fields()][3:] == ["j_size"]
    assert next(iter(layer.getFeatures(OrvFeatureRequest(1)))).attributes()[3:] == [1]
    assert not layer.startEditing() or not layer.changeAttributeValue(1, 3, 5)
    buf = OrvVectorLayerJoinBuffer()
    assert not buf.containsJoins() and buf.vectorJoins() == []


def code_join(layer, other):
    info = OrvVectorJoinInfo()
    info.targetFieldName = "code"
    info.joinLayerId = other.id()
    info.joinFieldName = "code"
    return layer.addJoin(info)


def test_a_join_that_closes_a_cycle_is_refused():
    registry = OrvMapLayerRegistry.instance()
    a, b, c = (memory_layer("None?field=code:string&field=v%s:integer" % n, n, rows=[(("x", 1), None)]) for n in "abc")
    registry.addMapLayers([a, b, c], False)
    try:
        assert not code_join(a, a)
        assert code_join(a, b) and not code_join(b, a)
        assert code_join(b, c) and not code_join(c, a) and not code_join(c, b)
        assert [f.name() for f in a.fields()] == ["code", "va", "b_vb", "b_c_vc"]
        assert [f.attributes() for f in a.getFeatures()] == [["x", 1, 1, 1]]
        assert [f.name() for f in c.fields()] == ["code", "vc"]
    finally:
        registry.removeMapLayers([a.id(), b.id(), c.id()])


def make_code_gpkg(path, name, rows):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    lyr = ds.CreateLayer(name, geom_type=ogr.wkbNone)
    lyr.CreateField(ogr.FieldDefn("code", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("v" + name, ogr.OFTInteger))
    for code, value in rows:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("code", code)
        f.SetField("v" + name, value)
        lyr.CreateFeature(f)
    ds = None
    return str(path)


WRITE_JOINED_PROJECT = """
import json
from PyQt5.QtCore import QFileInfo
from orvo._core import OrvMapLayerRegistry, OrvProject, OrvVectorJoinInfo, OrvVectorLayer
a, b = OrvVectorLayer(%(a)r, "a", "ogr"), OrvVectorLayer(%(b)r, "b", "ogr")
OrvMapLayerRegistry.instance().addMapLayers([a, b])
info = OrvVectorJoinInfo()
info.targetFieldName, info.joinLayerId, info.joinFieldName = "code", b.id(), "code"
assert a.addJoin(info)
assert OrvProject.instance().write(QFileInfo(%(file)r))
print(json.dumps([a.id(), b.id()]))
"""

# Memory is bounded: a cycle read as written would fill it.
READ_JOINED_PROJECT = """
import json, resource
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from PyQt5.QtCore import QFileInfo
from orvo._core import OrvMapLayerRegistry, OrvMessageLog, OrvProject
log = []
OrvMessageLog.instance().messageReceived.connect(lambda message, tag, level: log.append(message))
ok = OrvProject.instance().read(QFileInfo(%(file)r))
layers = {l.name(): l for l in OrvMapLayerRegistry.instance().mapLayers().values()}
print(json.dumps({"ok": ok, "log": log,
                  "fields": {n: [f.name() for f in l.fields()] for n, l in layers.items()},
                  "rows": {n: sorted(f.attributes() for f in l.getFeatures()) for n, l in layers.items()},
                  "errors": {n: l.error().summary() for n, l in layers.items()}}))
"""


def test_a_project_with_a_join_cycle_is_read_with_the_cycle_cut(run_py, tmp_path):
    a = make_code_gpkg(tmp_path / "a.gpkg", "a", [("x", 1), ("y", 2)])
    b = make_code_gpkg(tmp_path / "b.gpkg", "b", [("x", 10)])
    project = str(tmp_path / "cycle.orvp")
    a_id, b_id = run_py(WRITE_JOINED_PROJECT % {"a": a, "b": b, "file": project})
    # b joins a in the file too.
    tree = ET.parse(project)
    for layer in tree.getroot().iter("maplayer"):
        if layer.findtext("id") == b_id:
            joins = layer.find("vectorjoins")
            ET.SubElement(joins, "join", targetFieldName="code", joinLayerId=a_id, joinFieldName="code", memoryCache="0")
    tree.write(project)
    out = run_py(READ_JOINED_PROJECT % {"file": project})
    assert out["ok"]
    assert out["fields"] == {"a": ["code", "va", "b_vb"], "b": ["code", "vb"]}
    assert out["rows"] == {"a": [["x", 1, 10], ["y", 2, None]], "b": [["x", 10]]}
    assert any("cycle" in m for m in out["log"]), out["log"]
    assert "cycle" in out["errors"]["b"]
