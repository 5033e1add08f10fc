"""Relations name their layers by id and look them up in the registry, so a
removed layer reads as None and never as freed memory."""
import os

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvMapLayerRegistry, OrvRelation, OrvVectorLayer

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.mark.parametrize("pairs, expected", [
    ([], {}),
    ([("a", "x"), ("b", "y")], {"a": "x", "b": "y"}),
    ([("a", "x"), ("a", "y")], {"a": "y"}),
])
def test_field_pairs_as_a_dict(pairs, expected):
    relation = OrvRelation()
    for first, second in pairs:
        relation.addFieldPair(first, second)
    assert relation.fieldPairs() == expected


def test_a_copy_is_independent():
    relation = OrvRelation()
    relation.setRelationName("original")
    relation.addFieldPair("a", "b")
    copy = OrvRelation(relation)
    copy.setRelationName("copy")
    copy.addFieldPair("c", "d")
    assert relation.name() == "original" and relation.fieldPairs() == {"a": "b"}
    with pytest.raises(TypeError):
        OrvRelation(None)


def test_xml_round_trip_keeps_every_member_and_pair_order():
    relation = OrvRelation()
    relation.setRelationId("rel & <1>")
    relation.setRelationName("Parcels of a district")
    relation.setReferencingLayer("parcels_1")
    relation.setReferencedLayer("districts_2")
    relation.addFieldPair("district_id", "id")
    relation.addFieldPair("zone", "zone")
    doc = QDomDocument()
    root = doc.createElement("relations")
    doc.appendChild(root)
    relation.writeXML(root, doc)
    back = QDomDocument()
    assert back.setContent(doc.toString())[0]
    read = OrvRelation.createFromXML(back.documentElement().firstChildElement())
    assert (read.id(), read.name(), read.referencingLayerId(), read.referencedLayerId()) == \
        ("rel & <1>", "Parcels of a district", "parcels_1", "districts_2")
    assert read.fieldPairs() == {"district_id": "id", "zone": "zone"}
    foreign = OrvRelation.createFromXML(back.createElement("other"))
    assert (foreign.id(), foreign.isValid()) == ("", False)
    with pytest.raises(TypeError):
        relation.writeXML(None, doc)


def test_layers_are_resolved_by_id_and_a_removed_layer_reads_as_none(run_py):
    out = run_py("""
import json, sys
sys.path.insert(0, %r)
from orvo._core import OrvMapLayer, OrvMapLayerRegistry, OrvRelation, OrvVectorLayer
from layer_helpers import ColourLayer

registry = OrvMapLayerRegistry.instance()
parcels = OrvVectorLayer("Polygon?field=district_id:integer", "parcels", "memory")
districts = OrvVectorLayer("Polygon?field=id:integer", "districts", "memory")
relation = OrvRelation()
relation.setRelationId("r1")
relation.setReferencingLayer(parcels.id())
relation.setReferencedLayer(districts.id())
relation.addFieldPair("district_id", "id")
# Relations join vector layers: a layer of another kind is no end of one.
other = ColourLayer(OrvMapLayer.PluginLayer, "other")
registry.addMapLayer(other)
odd = OrvRelation(relation)
odd.setReferencedLayer(other.id())
out = {"other kind": [odd.isValid(), odd.referencedLayer()]}
out["unregistered"] = [relation.isValid(), relation.referencedLayer() is None]
registry.addMapLayers([parcels, districts])
copy = OrvRelation(relation)
out["registered"] = [relation.isValid(), relation.referencedLayer() is districts, copy.referencingLayer() is parcels]
relation.updateRelationStatus()
empty = OrvRelation(relation)
empty.addFieldPair("", "id")
out["empty field"] = empty.isValid()
registry.removeMapLayer(districts.id())
out["removed"] = [relation.isValid(), relation.referencedLayer() is None, copy.referencedLayer() is None,
                  relation.referencingLayer() is parcels]
print(json.dumps(out))
""" % HERE)
    assert out == {"other kind": [False, None], "unregistered": [False, True], "registered": [True, True, True],
                   "removed": [False, True, True, True], "empty field": False}


@pytest.mark.parametrize("pairs, valid", [
    ([("town", "name")], True),
    ([("town", "name"), ("kind", "name")], True),
    ([("town", "no_such_field")], False),
    ([("no_such_field", "name")], False),
    ([("town", "name"), ("town", "")], False),
    ([], False),
])
def test_valid_only_with_fields_of_both_layers(pairs, valid):
    roads = OrvVectorLayer("LineString?crs=EPSG:4326&field=town:string&field=kind:string", "roads", "memory")
    towns = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string", "towns", "memory")
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayers([roads, towns], False)
    try:
        relation = OrvRelation()
        relation.setRelationId("roads_towns")
        relation.setReferencingLayer(roads.id())
        relation.setReferencedLayer(towns.id())
        for first, second in pairs:
            relation.addFieldPair(first, second)
        assert relation.isValid() == valid
    finally:
        registry.removeMapLayers([roads.id(), towns.id()])
