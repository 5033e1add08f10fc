"""The relation manager: relations kept by value and id, looked up by
layer and name, removed with their layers, and the project's own one."""
import json

from test_project import PRELUDE

SETUP = """
roads = OrvVectorLayer("LineString?field=rname:string(20)&field=f:string(40)", "roads", "memory")
towns = OrvVectorLayer("Point?field=g:string(40)&field=pop:integer", "towns", "memory")
assert registry.addMapLayers([roads, towns]) == [roads, towns]
def relation(rid, name, referencing, referenced, pair=("f", "g")):
    r = OrvRelation()
    r.setRelationId(rid)
    r.setRelationName(name)
    r.setReferencingLayer(referencing.id())
    r.setReferencedLayer(referenced.id())
    r.addFieldPair(*pair)
    return r
"""


def layers_setup(tmp_path):
    return SETUP


def test_relations_by_id_name_and_layer(run_py, tmp_path):
    got = run_py(PRELUDE + layers_setup(tmp_path) + """
m = OrvRelationManager()
changes = []
m.changed.connect(lambda: changes.append(1))
r1 = relation("r1", "same", roads, towns)
m.addRelation(r1)
m.addRelation(relation("r2", "same", towns, roads))
m.addRelation(relation("", "no id", towns, roads))
r1.setRelationName("changed later")
ids = lambda rels: sorted(r.id() for r in rels)
out = [sorted(m.relations()), m.relation("r1").name(), m.relation("none").id(), ids(m.relationsByName("same")),
       ids(m.referencingRelations(roads)), ids(m.referencingRelations(layer=towns, fieldIdx=0)), ids(m.referencingRelations(roads, 1)),
       ids(m.referencingRelations(roads, 0)), ids(m.referencingRelations()),
       ids(m.referencedRelations(roads)), ids(m.referencedRelations(None)), len(changes)]
got = m.relations()["r1"]
got.setRelationName("copy")
out.append(m.relation("r1").name())
m.removeRelation("r1")
m.removeRelation(m.relation("r2"))
out.append(sorted(m.relations()))
m.setRelations([relation("a", "", roads, towns), relation("b", "", towns, towns)])
out.append(sorted(m.relations()))
for bad in (None, [relation("c", "", roads, towns), 1]):
    try:
        m.setRelations(bad)
    except TypeError:
        out.append("TypeError")
out.append(sorted(m.relations()))
m.setRelations([])
out.append(m.relations())
print(json.dumps(out))
""")
    assert got == [["r1", "r2"], "same", "", ["r1", "r2"], ["r1"], [], ["r1"], [], ["r1", "r2"], ["r2"], ["r1", "r2"], 2,
                   "same", [], ["a", "b"], "TypeError", "TypeError", ["a", "b"], {}]


def test_relations_leave_with_their_layers(run_py, tmp_path):
    got = run_py(PRELUDE + layers_setup(tmp_path) + """
m = project.relationManager()
m.addRelation(relation("r1", "", roads, towns))
m.addRelation(relation("r2", "", towns, towns, ("g", "g")))
m.addRelation(relation("r3", "", roads, roads))
out = [m.relation("r1").isValid(), type(m.relation("r1").referencingLayer()).__name__]
registry.removeMapLayer(roads.id())
out += [sorted(m.relations()), m.relation("r2").isValid()]
own = OrvRelationManager(project=None)
own.addRelation(relation("x", "", towns, towns))
registry.removeAllMapLayers()
out += [sorted(m.relations()), sorted(own.relations())]
print(json.dumps(out))
""")
    assert got == [True, "OrvVectorLayer", ["r2"], True, [], []]


def test_related_features_against_python(run_py):
    # Town names that would break a filter pasted together from text.
    towns = ["Evora", "O'Neil", 'say "hi"; DROP TABLE x', None, "x' OR '1'='1"]
    roads = [("r%d" % i, towns[i % len(towns)]) for i in range(23)]
    got = run_py(PRELUDE + """
towns_names, road_rows = %r, %r
roads = OrvVectorLayer("LineString?field=rname:string(20)&field=town:string(40)", "roads", "memory")
towns = OrvVectorLayer("Point?field=name:string(40)", "towns", "memory")
for layer, rows in ((towns, [[n] for n in towns_names]), (roads, [list(r) for r in road_rows])):
    feats = []
    for row in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes(row)
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
registry.addMapLayers([roads, towns])
rel = OrvRelation()
rel.setRelationId("r")
rel.setReferencingLayer(roads.id())
rel.setReferencedLayer(towns.id())
rel.addFieldPair("town", "name")
out = {"fields": [rel.referencingFields(), rel.referencedFields()], "related": {}, "referenced": {}}
for town in towns.getFeatures():
    out["related"][str(town["name"])] = sorted(f["rname"] for f in rel.getRelatedFeatures(town))
for road in roads.getFeatures():
    ref = rel.getReferencedFeature(road)
    out["referenced"][road["rname"]] = ref["name"] if ref.isValid() else "none"
    by_attrs = [f["name"] for f in towns.getFeatures(rel.getReferencedFeatureRequest(road.attributes()))]
    assert by_attrs == ([ref["name"]] if ref.isValid() else []), (by_attrs, road["rname"])
registry.removeMapLayer(towns.id())
out["after"] = [rel.referencedLayer(), rel.isValid(), rel.referencedFields()]
print(json.dumps(out))
""" % (towns, roads))
    assert got["fields"] == [[1], [0]]
    for town in towns:
        # A null key relates to roads with a null key too, as IS NULL does.
        expected = sorted(r for r, t in roads if t == town)
        assert got["related"][str(town)] == expected, town
    for road, town in roads:
        assert got["referenced"][road] == town, road
    assert got["after"] == [None, False, []]
