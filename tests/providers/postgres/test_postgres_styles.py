"""Styles kept in the database of a PostgreSQL layer, checked with SQL."""
import pytest

from orvo._core import OrvFillSymbolV2, OrvSingleSymbolRendererV2, OrvVectorLayer


@pytest.fixture
def parcels(schema, pg_env):
    # The styles table lives in the public schema, which PostgreSQL 15 no
    # longer lets every role create tables in.
    schema.sql("GRANT CREATE ON SCHEMA public TO %s" % pg_env["user"])
    for table in ("parcels", "lots"):
        schema.as_owner("CREATE TABLE %s.%s (gid serial PRIMARY KEY, geom geometry(Polygon, 4326))" % (schema.name, table))
    yield schema
    schema.sql("DELETE FROM public.layer_styles WHERE f_table_schema = %s", (schema.name,))


def layer(schema, table="parcels", colour=None):
    lyr = OrvVectorLayer(schema.uri(table, key="gid"), table, "postgres")
    assert lyr.isValid()
    if colour:
        lyr.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": colour})))
    return lyr


def test_save_list_load(parcels, pg_env):
    lyr = layer(parcels, colour="255,0,0")
    assert lyr.saveStyleToDatabase("red", "it's red", False, "", "") == ""
    lyr.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": "0,0,255"})))
    assert lyr.saveStyleToDatabase("blue", "", True, "", "") == ""
    layer(parcels, "lots", "0,0,0").saveStyleToDatabase("lots", "", True, "", "")

    rows = parcels.sql("SELECT f_table_catalog, f_table_name, f_geometry_column, stylename, useasdefault, description "
                       "FROM public.layer_styles WHERE f_table_schema = %s ORDER BY id", (parcels.name,))
    db = pg_env["db"]
    assert rows == [(db, "parcels", "geom", "red", False, "it's red"), (db, "parcels", "geom", "blue", True, ""),
                    (db, "lots", "geom", "lots", True, "")]

    count, ids, names, _, message = lyr.listStylesInDatabase()
    assert (count, names[:2], message) == (2, ["blue", "red"], "")
    assert "lots" in names[2:]

    fresh = layer(parcels)
    assert fresh.loadDefaultStyle()[1]
    assert fresh.rendererV2().symbol().color().name() == "#0000ff"
    style, message = fresh.getStyleFromDatabase(ids[1], "")
    assert message == "" and "255,0,0" in style


def test_refused_by_the_server(parcels, pg_env):
    """A role without rights on the styles table gets the server's message, and nothing changes."""
    layer(parcels, colour="255,0,0").saveStyleToDatabase("red", "", True, "", "")
    parcels.sql("REVOKE ALL ON public.layer_styles FROM %s" % pg_env["ro_user"])
    reader = OrvVectorLayer(parcels.uri("parcels", key="gid", user=pg_env["ro_user"], password=pg_env["ro_password"]),
                            "parcels", "postgres")
    assert reader.isValid()
    reader.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": "0,0,255"})))
    assert "permission denied" in reader.saveStyleToDatabase("blue", "", True, "", "")
    count, ids, names, descriptions, message = reader.listStylesInDatabase()
    assert count == -1 and "permission denied" in message
    assert parcels.sql("SELECT stylename, useasdefault FROM public.layer_styles WHERE f_table_schema = %s",
                       (parcels.name,)) == [("red", True)]
