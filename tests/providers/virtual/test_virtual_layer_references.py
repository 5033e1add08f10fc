"""Virtual layers over layers of the layer registry (memory layers, read
with their edits), and definitions made from a layer and its joins, read
back against the layer itself."""
import pytest
from PyQt5.QtCore import QUrl

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvGeometry, OrvMapLayerRegistry, OrvProviderRegistry,
                        OrvVectorJoinInfo, OrvVectorLayer, OrvVirtualLayerDefinition, OrvVirtualLayerDefinitionUtils,
                        Orvo)


def memory_layer(uri, name, rows):
    layer = OrvVectorLayer(uri, name, "memory")
    assert layer.isValid()
    features = []
    for attrs, wkt in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes(list(attrs))
        if wkt:
            f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def shown(p, request=None):
    return {f.id(): (f.attributes(), f.geometry().exportToWkt() if f.geometry() and not f.geometry().isEmpty() else None)
            for f in p.getFeatures(request or OrvFeatureRequest())}


POINTS = [(("p%d" % i, "c%d" % (i % 4), i * 10), "Point (%d %d)" % (i, i % 3)) for i in range(1, 13)]
CODES = [(("c0", "zero", 0), None), (("c1", "one", 1), None), (("c2", "two", 2), None)]


@pytest.fixture
def layers():
    points = memory_layer("Point?crs=EPSG:4326&field=name:string&field=code:string&field=value:integer", "points", POINTS)
    codes = memory_layer("None?field=code:string&field=label:string&field=rank:integer", "codes", CODES)
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(points, False)
    registry.addMapLayer(codes, False)
    ids = [points.id(), codes.id()]
    yield points, codes
    for layer_id in ids:
        registry.removeMapLayer(layer_id)


def test_referenced_layers_are_read_with_their_edits(layers):
    points, codes = layers
    d = OrvVirtualLayerDefinition()
    d.addSource("p", points.id())
    d.addSource("c", codes.id())
    d.setQuery("SELECT p.name, c.label, p.value * c.rank AS score, p.geometry FROM p JOIN c ON p.code = c.code ORDER BY p.name")
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    assert sorted(p.layerDependencies()) == sorted([points.id(), codes.id()])
    assert p.geometryType() == Orvo.WKBPoint and p.crs().authid() == "EPSG:4326"
    labels = {c[0][0]: c[0] for c in CODES}
    want = sorted([[a[0], labels[a[1]][1], a[2] * labels[a[1]][2]] for a, _ in POINTS if a[1] in labels])
    assert [r[0] for r in sorted(shown(p).values())] == want

    # An edit in the layer's buffer, not committed, is part of what the query reads.
    assert points.startEditing()
    f = OrvFeature(points.fields())
    f.setAttributes(["new", "c2", 1000])
    f.setGeometry(OrvGeometry.fromWkt("Point (50 50)"))
    assert points.addFeature(f)
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert ["new", "two", 2000] in [a for a, _ in shown(p).values()]
    assert points.rollBack()


def test_definition_from_a_joined_layer_shows_what_the_layer_shows(layers):
    points, codes = layers
    info = OrvVectorJoinInfo()
    info.targetFieldName = "code"
    info.joinLayerId = codes.id()
    info.joinFieldName = "code"
    assert points.addJoin(info)
    subset = OrvVectorJoinInfo()
    subset.targetFieldName = "code"
    subset.joinLayerId = codes.id()
    subset.joinFieldName = "code"
    subset.prefix = "j_"
    subset.setJoinFieldNamesSubset(["rank"])
    assert points.addJoin(subset)
    d = OrvVirtualLayerDefinitionUtils.fromJoinedLayer(points)
    assert [s.reference() for s in d.sourceLayers()] == [points.id(), codes.id(), codes.id()]
    assert d.uid() and d.geometryField() and d.hasDefinedGeometry()
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()
    assert [f.name() for f in p.fields().toList()] == [f.name() for f in points.fields()]
    assert [f.name() for f in points.fields()] == ["name", "code", "value", "codes_label", "codes_rank", "j_rank"]
    expected = {f.id(): (f.attributes(), f.geometry().exportToWkt()) for f in points.getFeatures(OrvFeatureRequest())}
    got = shown(p)
    assert {k: v[1] for k, v in got.items()} == {k: v[1] for k, v in expected.items()}
    # Same values; the query gives its integers as 64-bit ones.
    assert {k: v[0][2:] for k, v in got.items()} == {k: v[0][2:] for k, v in expected.items()}
    assert {k: v[0][:2] for k, v in got.items()} == {k: v[0][:2] for k, v in expected.items()}
    assert p.featureCount() == len(POINTS)


def test_definition_from_no_layer_is_empty():
    d = OrvVirtualLayerDefinitionUtils.fromJoinedLayer(None)
    assert d.sourceLayers() == [] and d.query() == ""
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert not p.isValid() and p.errors()


def test_a_removed_layer_is_not_found(layers):
    points, _ = layers
    d = OrvVirtualLayerDefinition()
    d.addSource("p", points.id())
    uri = d.toString()
    assert OrvProviderRegistry.instance().provider("virtual", uri).isValid()
    p = OrvProviderRegistry.instance().provider("virtual", uri)
    OrvMapLayerRegistry.instance().removeMapLayer(points.id())
    assert not OrvProviderRegistry.instance().provider("virtual", uri).isValid()
    # The provider made before cannot read without the layer: it says so
    # (no rows passing for all of them), and does not crash.
    p.setSubsetString("1")
    with pytest.raises(OSError, match="Virtual layer"):
        shown(p)


def test_later_edits_of_a_source_are_seen(layers):
    # The provider's count, values and feature source follow the source
    # layer's edits, through its provider or its edit buffer, as the
    # layer itself shows them.
    points, _ = layers
    d = OrvVirtualLayerDefinition()
    d.addSource("p", points.id())
    d.setQuery("SELECT name, value, geometry FROM p")
    p = OrvProviderRegistry.instance().provider("virtual", d.toString())
    assert p.isValid(), p.errors()

    def check():
        want = sorted(f["value"] for f in points.getFeatures(OrvFeatureRequest()))
        assert p.featureCount() == len(want)
        assert sorted(f["value"] for f in p.getFeatures(OrvFeatureRequest())) == want
        assert sorted(f["value"] for f in p.featureSource().getFeatures(OrvFeatureRequest())) == want
        assert p.maximumValue(p.fields().indexFromName("value")) == max(want)

    check()
    ids = sorted(f.id() for f in points.getFeatures(OrvFeatureRequest()))
    assert points.dataProvider().deleteFeatures([ids[0]])
    assert points.dataProvider().changeAttributeValues({ids[1]: {2: 5000}})
    check()
    assert points.startEditing()
    assert points.changeAttributeValue(ids[2], 2, 7000)
    assert points.deleteFeature(ids[3])
    check()
    assert points.rollBack()
    check()


def test_a_union_of_geometry_types_and_crss(layers):
    points, _ = layers
    areas = memory_layer("Polygon?crs=EPSG:4326&field=name:string", "areas", [(("a",), "Polygon ((0 0, 1 0, 1 1, 0 0))")])
    merc = memory_layer("Point?crs=EPSG:3857&field=name:string", "merc", [(("m",), "Point (100000 100000)")])
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(areas, False)
    registry.addMapLayer(merc, False)
    try:
        for first, second in (("p", "a"), ("a", "p")):
            d = OrvVirtualLayerDefinition()
            d.addSource("p", points.id())
            d.addSource("a", areas.id())
            d.setQuery("SELECT name, geometry FROM %s UNION ALL SELECT name, geometry FROM %s" % (first, second))
            p = OrvProviderRegistry.instance().provider("virtual", d.toString())
            assert p.isValid(), p.errors()
            # Points and polygons: neither branch's type.
            assert p.geometryType() == Orvo.WKBUnknown
            assert p.crs().authid() == "EPSG:4326"
            assert p.featureCount() == len(POINTS) + 1
        d = OrvVirtualLayerDefinition()
        d.addSource("p", points.id())
        d.addSource("m", merc.id())
        d.setQuery("SELECT name, geometry FROM p UNION ALL SELECT name, geometry FROM m")
        p = OrvProviderRegistry.instance().provider("virtual", d.toString())
        assert not p.isValid()
        assert any("coordinate systems" in e for e in p.errors())
    finally:
        registry.removeMapLayer(areas.id())
        registry.removeMapLayer(merc.id())
