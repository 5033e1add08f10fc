"""Data source URIs: parsing, composing, quoting of hostile values."""
import warnings

import pytest

from orvo._core import OrvDataSourceURI, OrvWKBTypes, Orvo


def parts(u):
    return dict(host=u.host(), port=u.port(), service=u.service(), database=u.database(), user=u.username(),
                password=u.password(), sslmode=u.sslMode(), authcfg=u.authConfigId(), schema=u.schema(),
                table=u.table(), geom=u.geometryColumn(), key=u.keyColumn(), sql=u.sql(), srid=u.srid(),
                type=u.newWkbType(), estimated=u.useEstimatedMetadata(), noselect=u.selectAtIdDisabled(),
                driver=u.driver())


@pytest.mark.parametrize("text, expected", [
    ("dbname='gis' host=localhost port=5432 user='u' password='p' sslmode=disable key='id' srid=4326 type=Point "
     "table=\"public\".\"places\" (geom) sql=",
     dict(database="gis", host="localhost", port="5432", user="u", password="p", sslmode=OrvDataSourceURI.SSLdisable,
          key="id", srid="4326", type=OrvWKBTypes.Point, schema="public", table="places", geom="geom", sql="")),
    ("service='prod' dbname='gis' table=\"t\" sql=pop > 10 AND name = 'x y'",
     dict(service="prod", database="gis", table="t", sql="pop > 10 AND name = 'x y'")),
    ("host=/var/run/postgresql dbname='gis' sslmode=verify-full",
     dict(host="/var/run/postgresql", database="gis", sslmode=OrvDataSourceURI.SSLverifyFull)),
    ("dbname='/path/db.sqlite' table=\"places\" (geom) sql=",
     dict(database="/path/db.sqlite", table="places", geom="geom")),
    ("dbname='it''s' user=bob\\ smith", dict(database="it", user="bob smith")),
    ("dbname='a\\'b' estimatedmetadata=true selectatid=false type=MultiPolygonZ",
     dict(database="a'b", estimated=True, noselect=True, type=OrvWKBTypes.MultiPolygonZ)),
    ("table=public.places", dict(schema="public", table="places")),
    ("sslmode=require", dict(sslmode=OrvDataSourceURI.SSLrequire)),
    ("sslmode=verify-ca authcfg=ab12cd", dict(sslmode=OrvDataSourceURI.SSLverifyCA, authcfg="ab12cd")),
])
def test_parse_and_round_trip(text, expected):
    u = OrvDataSourceURI(text)
    got = parts(u)
    for k, v in expected.items():
        assert got[k] == v, k
    assert parts(OrvDataSourceURI(u.uri())) == got
    again = OrvDataSourceURI()
    again.setEncodedUri(bytes(u.encodedUri()).decode())
    assert parts(again) == got


HOSTILE = ["it's", "back\\slash", "two words", "x' host=evil.example port=1", "'; DROP TABLE x; --",
           "\"quoted\"", "", "trailing\\", "line\nbreak", "é ü 中文", "a=b", "(geom)", ") sql=DROP"]


@pytest.mark.parametrize("value", HOSTILE)
def test_hostile_values_keep_their_place(value):
    u = OrvDataSourceURI()
    u.setConnection("db.example", "5432", value, value, value)
    u.setDataSource(value, value or "t", value, "x = 1", value)
    back = OrvDataSourceURI(u.uri())
    assert (back.host(), back.port()) == ("db.example", "5432")
    assert (back.database(), back.username(), back.password()) == (value, value, value)
    assert (back.schema(), back.table(), back.geometryColumn(), back.keyColumn()) == (value, value or "t", value, value)
    assert back.sql() == "x = 1"
    conn = OrvDataSourceURI(u.connectionInfo())
    assert (conn.host(), conn.password()) == ("db.example", value)


def test_connection_forms():
    u = OrvDataSourceURI()
    u.setConnection("svc", "gis", "u", "p")
    assert (u.service(), u.database(), u.username(), u.password(), u.sslMode(), u.authConfigId()) == \
        ("svc", "gis", "u", "p", OrvDataSourceURI.SSLprefer, "")
    assert u.connectionInfo() == "service=svc dbname='gis' user='u' password='p'"
    assert u.connectionInfo(False) == u.connectionInfo(expandAuthConfig=False) == u.uri(expandAuthConfig=False)
    u.setConnection("h", "1", "d", "u", "p", sslmode=OrvDataSourceURI.SSLdisable, authConfigId="cfg")
    assert (u.host(), u.port(), u.sslMode(), u.authConfigId()) == ("h", "1", OrvDataSourceURI.SSLdisable, "cfg")
    assert OrvDataSourceURI.SSLprefer == 0 and OrvDataSourceURI.SSLverifyFull == 5


@pytest.mark.parametrize("text, expected", [
    ("dbname='gis' password='se cr\\'et' user='u'", "dbname='gis' user='u'"),
    ("password=plain host=h", "host=h"),
    ("host=h", "host=h"),
])
def test_remove_password(text, expected):
    assert OrvDataSourceURI.removePassword(text) == expected


def test_params_and_copies():
    u = OrvDataSourceURI()
    u.setParam("layer", "a")
    u.setParamList("layer", ["b", "c"])
    assert u.hasParam("layer") and u.param("layer") in ("a", "b", "c") and sorted(u.params("layer")) == ["a", "b", "c"]
    u.setParam("bad name", "x")  # names that could not be read back are refused
    u.setParam("password", "x")  # so are the keys the URI itself uses
    assert not u.hasParam("bad name") and u.password() == ""
    with pytest.raises(TypeError):
        u.setParam("layer", ["a"])
    copy = OrvDataSourceURI(u)
    assert copy.removeParam("layer") == 3
    assert u.hasParam("layer") and not copy.hasParam("layer")
    assert sorted(OrvDataSourceURI(u.uri()).params("layer")) == ["a", "b", "c"]
    assert u.quotedTablename() == '""'
    u.setDataSource("s", 'my "t"', "g")
    assert u.quotedTablename() == '"s"."my ""t"""'


def test_geometry_type_setters():
    u = OrvDataSourceURI()
    with pytest.warns(DeprecationWarning):
        u.setWkbType(Orvo.WKBPolygon)
    assert u.newWkbType() == OrvWKBTypes.Polygon
    u.setWkbType(OrvWKBTypes.LineStringZ)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert u.newWkbType() == OrvWKBTypes.LineStringZ
    with pytest.warns(DeprecationWarning):
        assert u.wkbType() == Orvo.WKBLineString25D


def test_any_text_parses_and_composes_stably():
    """Whatever text is read, writing it out and reading it again gives the
    same parts: nothing read from a URI can move into another part."""
    import random
    rnd = random.Random(7)
    alphabet = ["'", '"', "\\", " ", "=", "(", ")", ".", "a", "b", "1", "é", "host", "table", "sql", "dbname",
                "password", "sslmode", "key", "type", "Point", "srid", "\n", "\t", "service", "x"]
    for _ in range(2000):
        text = "".join(rnd.choice(alphabet) for _ in range(rnd.randint(0, 30)))
        u = OrvDataSourceURI(text)
        again = OrvDataSourceURI(u.uri())
        assert parts(again) == parts(u), (text, u.uri())
