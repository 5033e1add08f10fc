"""The relation manager: relations kept by value and id, looked up by
layer and name, removed with their layers, and the project's own one."""
import json

from test_project import PRELUDE

SETUP = """
helpers.write_points(%r, [("a", 0.0, 0.0), ("b", 1.0, 1.0)])
roads = add_file_layer(%r, "roads")
towns = add_file_layer(%r, "towns")
def relation(rid, name, referencing, referenced):
    r = OrvRelation()
    r.setRelationId(rid)
    r.setRelationName(name)
    r.setReferencingLayer(referencing.id())
    r.setReferencedLayer(referenced.id())
    r.addFieldPair("f", "g")
    return r
"""


def layers_setup(tmp_path):
    path = str(tmp_path / "p.geojson")
    return SETUP % (path, path, path)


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
       ids(m.referencingRelations(roads)), ids(m.referencingRelations(layer=towns, fieldIdx=0)), ids(m.referencingRelations()),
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
    assert got == [["r1", "r2"], "same", "", ["r1", "r2"], ["r1"], ["r2"], ["r1", "r2"], ["r2"], ["r1", "r2"], 2,
                   "same", [], ["a", "b"], "TypeError", "TypeError", ["a", "b"], {}]


def test_relations_leave_with_their_layers(run_py, tmp_path):
    got = run_py(PRELUDE + layers_setup(tmp_path) + """
m = project.relationManager()
m.addRelation(relation("r1", "", roads, towns))
m.addRelation(relation("r2", "", towns, towns))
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
    assert got == [True, "FileLayer", ["r2"], True, [], []]
