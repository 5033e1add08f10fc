"""Editing through the postgres provider: every change read back with SQL;
a failing edit changes nothing."""
import pytest
import shapely.wkt

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvField, OrvFields, OrvGeometry, OrvProviderRegistry,
                        OrvVectorDataProvider, OrvVectorLayer)
from PyQt5.QtCore import QVariant


def provider(uri):
    return OrvProviderRegistry.instance().provider("postgres", uri)


@pytest.fixture
def roads(schema):
    schema.as_owner("CREATE TABLE %s.roads (gid serial PRIMARY KEY, name varchar(40) NOT NULL DEFAULT 'unnamed', "
                    "lanes int4, geom geometry(LineString, 3857))" % schema.name)
    schema.sql("INSERT INTO %s.roads (name, lanes, geom) VALUES ('a', 1, 'SRID=3857;LINESTRING(0 0, 1 1)'), "
               "('b', 2, 'SRID=3857;LINESTRING(5 5, 6 7)')" % schema.name)
    p = provider(schema.uri("roads"))
    assert p.isValid(), p.error().summary()
    return p, schema


def rows(schema, table="roads"):
    return schema.sql("SELECT gid, name, lanes, ST_AsText(geom) FROM %s.%s ORDER BY gid" % (schema.name, table))


def new_feature(p, name, lanes, wkt):
    f = OrvFeature(p.fields())
    f.setAttribute("name", name)
    f.setAttribute("lanes", lanes)
    if wkt:
        f.setGeometry(OrvGeometry.fromWkt(wkt))
    return f


def test_capabilities_of_an_owned_table(roads):
    p, _ = roads
    caps = p.capabilities()
    for cap in (OrvVectorDataProvider.AddFeatures, OrvVectorDataProvider.DeleteFeatures,
                OrvVectorDataProvider.ChangeAttributeValues, OrvVectorDataProvider.ChangeGeometries,
                OrvVectorDataProvider.AddAttributes, OrvVectorDataProvider.DeleteAttributes,
                OrvVectorDataProvider.RenameAttributes, OrvVectorDataProvider.SelectAtId,
                OrvVectorDataProvider.TransactionSupport):
        assert caps & cap, cap
    assert p.pkAttributeIndexes() == [0]
    assert p.transaction() is None


def test_add_change_delete_round_trip(roads):
    p, schema = roads
    ok, added = p.addFeatures([new_feature(p, "Ré'x; DROP TABLE roads; --", 4, "LINESTRING(2 2, 3 4)"),
                               new_feature(p, None, None, None)])
    assert ok, p.errors()
    ids = [f.id() for f in added]
    assert ids == [3, 4]
    assert rows(schema)[2:] == [(3, "Ré'x; DROP TABLE roads; --", 4, "LINESTRING(2 2,3 4)"),
                                (4, "unnamed", None, None)]
    assert schema.sql("SELECT ST_SRID(geom) FROM %s.roads WHERE gid = 3" % schema.name)[0][0] == 3857

    assert p.changeAttributeValues({3: {2: 6, 1: "renamed"}})
    assert p.changeGeometryValues({1: OrvGeometry.fromWkt("LINESTRING(9 9, 10 10)")})
    assert p.changeFeatures({2: {2: None}}, {2: OrvGeometry.fromWkt("LINESTRING(0 1, 1 0)")})
    r = {row[0]: row for row in rows(schema)}
    assert r[3][1:3] == ("renamed", 6)
    assert r[1][3] == "LINESTRING(9 9,10 10)"
    assert r[2][2:] == (None, "LINESTRING(0 1,1 0)")

    assert p.deleteFeatures({1, 4})
    assert [row[0] for row in rows(schema)] == [2, 3]
    assert p.featureCount() == 2
    # What the provider reads is what is there.
    got = {f.id(): f for f in p.getFeatures(OrvFeatureRequest())}
    assert sorted(got) == [2, 3]
    assert shapely.wkt.loads(got[3].geometry().exportToWkt()).equals(shapely.wkt.loads("LINESTRING(2 2, 3 4)"))


@pytest.mark.parametrize("edit", ["add", "change", "delete", "geometry"])
def test_a_failing_edit_changes_nothing(roads, edit):
    p, schema = roads
    before = rows(schema)
    if edit == "add":
        # The second feature breaks the column's type: neither goes in.
        ok = p.addFeatures([new_feature(p, "fine", 1, "LINESTRING(0 0, 1 0)"),
                            new_feature(p, "bad", "not a number", None)])[0]
    elif edit == "change":
        ok = p.changeAttributeValues({1: {2: 7}, 2: {1: "x" * 100}})
    elif edit == "delete":
        ok = p.deleteFeatures({1, 424242})
    else:
        ok = p.changeGeometryValues({1: OrvGeometry.fromWkt("POINT(1 1)")})
    assert not ok
    assert p.errors()
    assert rows(schema) == before


def test_a_commit_failing_at_its_additions_changes_nothing(roads):
    # The values, deletions and the new column go in first; the additions
    # are refused: the commit must take them all back.
    _, schema = roads
    schema.sql("CREATE FUNCTION %s.refuse() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'no new roads'; END $$" % schema.name)
    schema.sql("CREATE TRIGGER refuse BEFORE INSERT ON %s.roads FOR EACH ROW EXECUTE FUNCTION %s.refuse()"
               % (schema.name, schema.name))
    columns = "SELECT column_name FROM information_schema.columns WHERE table_schema = %s AND table_name = 'roads'"
    before, before_columns = rows(schema), schema.sql(columns, (schema.name,))
    layer = OrvVectorLayer(schema.uri("roads"), "roads", "postgres")
    assert layer.isValid() and layer.startEditing()
    assert layer.changeAttributeValue(1, 1, "changed")
    assert layer.deleteFeature(2)
    assert layer.addAttribute(OrvField("note", QVariant.String, "text"))
    f = OrvFeature(layer.fields())
    f.setAttributes([None, "new", 3, "n"])
    assert layer.addFeature(f)
    assert not layer.commitChanges()
    assert any("no new roads" in e for e in layer.commitErrors()), layer.commitErrors()
    assert not any("taken back" in e for e in layer.commitErrors()), layer.commitErrors()
    assert rows(schema) == before and schema.sql(columns, (schema.name,)) == before_columns
    buf = layer.editBuffer()
    assert buf.changedAttributeValues() == {1: {1: "changed"}} and buf.deletedFeatureIds() == [2]
    assert len(buf.addedFeatures()) == 1 and [a.name() for a in buf.addedAttributes()] == ["note"]
    assert [a.name() for a in layer.fields().toList()] == ["gid", "name", "lanes", "note"]


def test_fields_added_renamed_and_deleted(roads):
    p, schema = roads
    assert p.addAttributes([OrvField("note", QVariant.String, "varchar", 12),
                            OrvField('odd "name"; --', QVariant.Double, "", 8, 3),
                            OrvField("count", QVariant.LongLong)])
    cols = schema.sql("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale "
                      "FROM information_schema.columns WHERE table_schema = %s AND table_name = 'roads' "
                      "ORDER BY ordinal_position", (schema.name,))
    assert cols[-3:] == [("note", "character varying", 12, None, None),
                         ('odd "name"; --', "numeric", None, 8, 3),
                         ("count", "bigint", None, 64, 0)]
    assert [f.name() for f in p.fields()][-3:] == ["note", 'odd "name"; --', "count"]
    odd = p.fields().indexFromName('odd "name"; --')
    assert p.changeAttributeValues({1: {odd: 12.345}})
    assert float(schema.sql('SELECT "odd ""name""; --" FROM %s.roads WHERE gid = 1' % schema.name)[0][0]) == 12.345

    assert p.renameAttributes({odd: "ratio", p.fields().indexFromName("note"): "remark"})
    names = [f.name() for f in p.fields()]
    assert "ratio" in names and "remark" in names and 'odd "name"; --' not in names
    f = next(iter(p.getFeatures(OrvFeatureRequest(1))))
    assert float(f.attribute("ratio")) == 12.345

    assert p.deleteAttributes([p.fields().indexFromName("ratio"), p.fields().indexFromName("count")])
    cols = [c[0] for c in schema.sql("SELECT column_name FROM information_schema.columns WHERE table_schema = %s "
                                     "AND table_name = 'roads' ORDER BY ordinal_position", (schema.name,))]
    assert cols == ["gid", "name", "lanes", "geom", "remark"]
    # Deleting the key is refused.
    assert not p.deleteAttributes([0])


def test_read_only_role_gets_failures_and_nothing_changes(roads, pg_env):
    p, schema = roads
    ro = provider(schema.uri("roads", user=pg_env["ro_user"], password=pg_env["ro_password"]))
    assert ro.isValid(), ro.error().summary()
    assert len(list(ro.getFeatures(OrvFeatureRequest()))) == 2
    assert not ro.capabilities() & (OrvVectorDataProvider.EditingCapabilities)
    before = rows(schema)
    assert not ro.addFeatures([new_feature(ro, "x", 1, None)])[0]
    assert not ro.deleteFeatures({1})
    assert not ro.changeAttributeValues({1: {1: "changed"}})
    assert not ro.addAttributes([OrvField("x", QVariant.Int)])
    assert rows(schema) == before


def test_subset_strings_are_read_in_read_only_transactions(roads):
    p, schema = roads
    seq = "%s.roads_gid_seq" % schema.name
    before = schema.sql("SELECT last_value FROM %s" % seq)
    # The condition is the user's own SQL; reading with it cannot write.
    p.setSubsetString("nextval('%s') > 0" % seq)
    assert p.featureCount() == -1
    with pytest.raises(OSError, match="read-only transaction"):
        list(p.getFeatures(OrvFeatureRequest()))
    assert any("read-only transaction" in e for e in p.errors())
    assert schema.sql("SELECT last_value FROM %s" % seq) == before


def test_spatial_and_attribute_indexes(roads):
    p, schema = roads
    assert p.createSpatialIndex()
    assert p.createAttributeIndex(2)
    defs = [r[0] for r in schema.sql("SELECT indexdef FROM pg_indexes WHERE schemaname = %s AND tablename = 'roads'",
                                     (schema.name,))]
    assert any("USING gist (geom)" in d for d in defs)
    assert any("(lanes)" in d for d in defs)
