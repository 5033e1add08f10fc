"""Hostile input to the postgres provider: names, values and subset strings
that try to change what a statement does; connections that fail. A canary
table must survive each case, and failures come back as invalid layers or
False results with a reason, never a crash."""
import pytest

from orvo._core import OrvFeature, OrvFeatureRequest, OrvProviderRegistry, OrvVectorDataProvider

INJECT = "'; DROP TABLE canary; --"


def provider(uri):
    return OrvProviderRegistry.instance().provider("postgres", uri)


@pytest.fixture
def canary(schema):
    schema.sql("CREATE TABLE %s.canary (x int)" % schema.name)
    schema.sql("INSERT INTO %s.canary VALUES (1)" % schema.name)
    schema.sql("GRANT SELECT ON %s.canary TO %s" % (schema.name, schema.env["user"]))
    yield schema
    assert schema.sql("SELECT count(*) FROM %s.canary" % schema.name)[0][0] == 1


@pytest.mark.parametrize("table,column", [
    ('x"; DROP TABLE canary; --', "name"),
    ("it's", 'na"me' + INJECT),
    ('"', "'"),
    ("Ünïcödé table", "ŝpace name"),
])
def test_table_and_field_names_stay_names(canary, table, column):
    s = canary
    qi = lambda n: '"%s"' % n.replace('"', '""')
    s.as_owner("CREATE TABLE %s.%s (id serial PRIMARY KEY, %s text, geom geometry(Point, 4326))" % (s.name, qi(table), qi(column)))
    s.sql("INSERT INTO %s.%s (%s, geom) VALUES (%%s, 'SRID=4326;POINT(1 2)')" % (s.name, qi(table), qi(column)), (INJECT,))
    p = provider(s.uri(table))
    assert p.isValid(), p.error().summary()
    assert [f.name() for f in p.fields()] == ["id", column]
    f = next(iter(p.getFeatures(OrvFeatureRequest())))
    assert f.attribute(column) == INJECT
    assert p.featureCount() == 1
    assert not p.extent().isEmpty() or p.extent().width() == 0
    it = p.getFeatures(OrvFeatureRequest().setFilterExpression('"%s" = \'%s\'' % (column.replace('"', '""'), INJECT.replace("'", "''"))))
    assert [g.id() for g in it] == [1]
    assert p.changeAttributeValues({1: {1: INJECT + "2"}})
    f.setAttribute("id", None)
    ok, added = p.addFeatures([f])
    assert ok, p.errors()
    assert p.renameAttributes({1: column + INJECT})
    assert p.deleteFeatures({added[0].id()})
    assert s.sql("SELECT %s FROM %s.%s" % (qi(column + INJECT), s.name, qi(table))) == [(INJECT + "2",)]


@pytest.mark.parametrize("subset,accepted", [
    ("name = 'a'", True),
    ("name = 'x'';DROP TABLE canary;--'", True),
    ("1=1; DROP TABLE canary", False),
    ("true) OR (true", False),
    ("true) UNION SELECT 1 --", False),
    ("id > 0 -- comment", False),
    ("id > 0 /* open", False),
    ("name = 'unterminated", False),
    ("name = $$x$$ OR name = $tag$y); DROP TABLE canary; --$tag$", True),
    ("EXISTS (SELECT 1 FROM {s}.canary WHERE x = id)", True),
    ("no_such_column = 1", False),
    ("pg_terminate_backend(pg_backend_pid()) OR true", None),
    ("(SELECT 1 FROM pg_sleep(0)) = 1 AND (WITH d AS (DELETE FROM canary RETURNING 1) SELECT count(*) FROM d) >= 0", False),
])
def test_subset_strings_stay_one_read_only_condition(canary, subset, accepted):
    s = canary
    s.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, name text)" % s.name)
    s.sql("INSERT INTO %s.t (name) VALUES ('a'), ('b'), ('x'';DROP TABLE canary;--')" % s.name)
    s.sql("GRANT ALL ON %s.canary TO %s" % (s.name, s.env["user"]))
    p = provider(s.uri("t", geom=None))
    assert p.isValid()
    subset = subset.format(s=s.name)
    result = p.setSubsetString(subset)
    if accepted is not None:
        assert result == accepted, p.errors()
    if result:
        assert p.subsetString() == subset
        count = s.sql("SELECT count(*) FROM %s.t WHERE %s" % (s.name, subset.replace("%", "%%")))[0][0]
        assert p.featureCount() == count
        assert len(list(p.getFeatures(OrvFeatureRequest()))) == count
    else:
        assert p.subsetString() == ""
        assert p.errors()
        assert p.featureCount() == 3


def test_subset_in_the_uri(canary):
    s = canary
    s.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, v int)" % s.name)
    s.sql("INSERT INTO %s.t (v) SELECT g FROM generate_series(1, 10) g" % s.name)
    p = provider(s.uri("t", geom=None, sql="v > 7"))
    assert p.isValid()
    assert sorted(f.attribute("v") for f in p.getFeatures(OrvFeatureRequest())) == [8, 9, 10]
    bad = provider(s.uri("t", geom=None, sql="v > 7); DROP TABLE canary; --"))
    assert not bad.isValid()
    assert "subset" in bad.error().summary().lower()


def test_wrong_password_is_an_invalid_layer_and_the_password_is_not_shown(canary):
    s = canary
    secret = "s3cret-never-shown"
    p = provider(s.uri("canary", geom=None, password=secret))
    assert not p.isValid()
    text = p.error().summary() + " ".join(p.errors())
    assert "password authentication failed" in text
    assert secret not in text
    assert list(p.getFeatures(OrvFeatureRequest())) == []
    assert not p.addFeatures([OrvFeature()])[0]


def test_server_down_is_an_invalid_layer(schema, tmp_path):
    import socket
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
    uri = schema.uri("canary", geom=None, host=str(tmp_path)).replace("port=%s" % schema.env["port"], "port=%d" % port)
    p = provider(uri)
    assert not p.isValid()
    assert "connection" in p.error().summary().lower()
    p = provider(schema.uri("canary", geom=None, host="127.0.0.1").replace("port=%s" % schema.env["port"], "port=%d" % port))
    assert not p.isValid()


@pytest.mark.parametrize("uri_table,geom,reason", [
    ("missing", "geom", "does not exist"),
    ("canary", "nogeom", "no column"),
    ("canary", "x", "not a geometry column"),
])
def test_missing_table_or_column_is_an_invalid_layer_with_reason(canary, uri_table, geom, reason):
    p = provider(canary.uri(uri_table, geom=geom))
    assert not p.isValid()
    assert reason in p.error().summary()
    assert p.featureCount() == -1
    assert list(p.getFeatures(OrvFeatureRequest())) == []


def test_key_that_is_not_a_column(canary):
    p = provider(canary.uri("canary", geom=None, key='x", "y'))
    assert not p.isValid()
    assert "key column" in p.error().summary()


def test_service_and_socket_directory(schema, tmp_path, monkeypatch):
    e = schema.env
    (tmp_path / "pg_service.conf").write_text(
        "[orvotest]\nhost=%s\nport=%s\ndbname=%s\nuser=%s\npassword=%s\n" % (e["host"], e["port"], e["db"], e["user"], e["password"]))
    monkeypatch.setenv("PGSERVICEFILE", str(tmp_path / "pg_service.conf"))
    schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY)" % schema.name)
    schema.sql("INSERT INTO %s.t DEFAULT VALUES" % schema.name)
    p = provider("service='orvotest' table=\"%s\".\"t\" sql=" % schema.name)
    assert p.isValid(), p.error().summary()
    assert p.featureCount() == 1
