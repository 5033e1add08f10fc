"""A postgres layer whose URI names an authentication configuration instead
of a user and password: the credentials come from the encrypted database,
reach libpq only, and never show in the layer's source or its errors."""
import pytest

# A child process with a stored configuration of the user and password
# given, and the URI naming it.
STORED = """
    import json, sys
    from PyQt5.QtWidgets import QApplication
    app = QApplication([])
    from orvo._core import *
    m = OrvAuthManager.instance()
    m.setMasterPassword("master-1")
    c = OrvAuthMethodConfig("Basic")
    c.setConfig("username", %(user)r)
    c.setConfig("password", %(password)r)
    m.storeAuthenticationConfig(c)
    uri = %(uri)r.replace("CFG", c.id())
"""

CHILD = STORED + """
    p = OrvProviderRegistry.instance().provider("postgres", uri)
    names = sorted(f["name"] for f in p.getFeatures()) if p.isValid() else None
    errors = [p.error().message(OrvErrorMessage.Text)] + list(p.errors())
    db = open(m.authenticationDbPath(), "rb").read()
    other = OrvDataSourceURI(uri)
    print(json.dumps({"valid": p.isValid(), "names": names, "source": p.dataSourceUri(False),
                      "errors": errors, "in_db": %(password)r.encode() in db,
                      "expanded": other.connectionInfo(True), "kept": other.connectionInfo(False)}))
"""


@pytest.fixture
def towns(schema):
    schema.as_owner("CREATE TABLE %s.towns (id serial PRIMARY KEY, name text, geom geometry(Point, 4326))" % schema.name)
    schema.as_owner("INSERT INTO %s.towns (name, geom) VALUES ('Bergen', 'SRID=4326;POINT(5 60)'), "
                    "('Tromsø', 'SRID=4326;POINT(19 69)')" % schema.name)
    return schema


def uri_with_authcfg(schema):
    e = schema.env
    return ("dbname='%s' host=%s port=%s sslmode=disable authcfg=CFG key='id' table=\"%s\".\"towns\" (geom) sql="
            % (e["db"], e["host"], e["port"], schema.name))


def test_layer_reads_with_credentials_of_its_configuration(towns, run_py):
    e = towns.env
    r = run_py(CHILD % {"user": e["user"], "password": e["password"], "uri": uri_with_authcfg(towns)})
    assert r["valid"] and r["names"] == ["Bergen", "Tromsø"]
    assert "authcfg=" in r["source"] and e["password"] not in r["source"]
    assert not r["in_db"]
    assert "password='%s'" % e["password"] in r["expanded"] and "authcfg" not in r["expanded"]
    assert e["password"] not in r["kept"] and "authcfg=" in r["kept"]


def test_wrong_credentials_give_an_invalid_layer_without_the_password(towns, run_py):
    e = towns.env
    r = run_py(CHILD % {"user": e["user"], "password": "not-" + e["password"], "uri": uri_with_authcfg(towns)})
    assert not r["valid"] and r["errors"]
    assert all(("not-" + e["password"]) not in m for m in r["errors"])


def test_unknown_configuration_is_an_invalid_layer(towns, run_py):
    e = towns.env
    r = run_py(CHILD % {"user": e["user"], "password": e["password"],
                        "uri": uri_with_authcfg(towns).replace("authcfg=CFG", "authcfg=zzzzzzz")})
    assert not r["valid"] and r["errors"]


FORGET = STORED + """
    first = OrvVectorLayer(uri, "towns", "postgres")
    it = first.getFeatures()          # a connection lent out while the configuration goes
    next(it)
    read = sorted(f["name"] for f in first.getFeatures())
    assert m.removeAuthenticationConfig(c.id())
    %(clear)s
    del it
    second = OrvVectorLayer(uri, "again", "postgres")
    it = first.getFeatures()
    print(json.dumps({"read": read, "second": second.isValid(),
                      "first_reads": sum(1 for _ in iter(lambda: it.nextFeature(OrvFeature()), False)),
                      "first_error": it.readError()}))
"""


@pytest.mark.parametrize("clear", ["", "m.clearAllCachedConfigs()"])
def test_a_removed_configuration_connects_nothing_more(towns, run_py, clear):
    e = towns.env
    r = run_py(FORGET % {"user": e["user"], "password": e["password"], "uri": uri_with_authcfg(towns),
                         "clear": clear})
    assert r["read"] == ["Bergen", "Tromsø"]
    # Neither a new layer nor the old one gets a connection from credentials
    # that are gone, as in a fresh process.
    assert r["second"] is False
    assert r["first_reads"] == 0
    assert "authentication configuration" in r["first_error"]
