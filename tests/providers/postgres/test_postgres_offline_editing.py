"""A PostgreSQL table taken offline, edited in the offline copy and
synchronised back: the server's rows read with psycopg2."""
import pytest

from orvo._core import OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvOfflineEditing, OrvProject, OrvVectorLayer


@pytest.fixture
def places(schema):
    schema.as_owner("CREATE TABLE %s.places (id serial PRIMARY KEY, name text NOT NULL, pop int, "
                    "geom geometry(Point, 4326))" % schema.name)
    for name, pop, x in (("a", 1, 0), ("b", 2, 1), ("c", None, 2)):
        schema.sql("INSERT INTO %s.places (name, pop, geom) VALUES (%%s, %%s, ST_SetSRID(ST_MakePoint(%%s, %%s), 4326))"
                   % schema.name, (name, pop, x, x))
    reg = OrvMapLayerRegistry.instance()
    reg.removeAllMapLayers()
    OrvProject.instance().clear()
    yield schema
    reg.removeAllMapLayers()
    OrvProject.instance().clear()


def rows(schema):
    return {r[0]: r[1:] for r in schema.sql("SELECT name, pop, ST_AsText(geom) FROM %s.places" % schema.name)}


@pytest.mark.parametrize("db", ["pg.gpkg", "pg.sqlite"])
def test_postgres_table_offline_and_back(places, tmp_path, db):
    s = places
    layer = OrvVectorLayer(s.uri("places", key="id", srid=4326, type="Point"), "places", "postgres")
    assert layer.isValid()
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    oe = OrvOfflineEditing()
    warnings = []
    oe.warning.connect(lambda t, m: warnings.append(m))
    assert oe.convertToOfflineProject(str(tmp_path), db, [layer.id()])
    off = OrvMapLayerRegistry.instance().mapLayersByName("places (offline)")[0]
    assert off.featureCount() == 3
    assert off.startEditing()
    ids = {f.attribute("name"): f.id() for f in off.getFeatures()}
    assert off.changeAttributeValue(ids["c"], off.fieldNameIndex("pop"), 30)
    assert off.changeGeometry(ids["a"], OrvGeometry.fromWkt("POINT (7 8)"))
    assert off.deleteFeature(ids["b"])
    f = OrvFeature(off.fields())
    f.setAttribute("name", "'; DROP TABLE places; --")
    f.setAttribute("pop", 4)
    f.setGeometry(OrvGeometry.fromWkt("POINT (3 3)"))
    assert off.addFeature(f)
    assert off.commitChanges(), off.commitErrors()
    assert set(rows(s)) == {"a", "b", "c"}

    oe.synchronize()
    assert warnings == []
    assert not oe.isOfflineProject()
    assert rows(s) == {"a": (1, "POINT(7 8)"), "c": (30, "POINT(2 2)"), "'; DROP TABLE places; --": (4, "POINT(3 3)")}
    # The new row took its key from the server.
    ids = [r[0] for r in s.sql("SELECT id FROM %s.places ORDER BY id" % s.name)]
    assert ids == [1, 3, 4]
    back = OrvMapLayerRegistry.instance().mapLayersByName("places")[0]
    assert back.providerType() == "postgres" and back.featureCount() == 3
