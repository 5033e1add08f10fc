"""Expression filters of the spatialite provider, part of which SQLite
answers before rows are read: every request gives exactly the features
that the expression itself accepts, whatever SQLite stores in a column,
and the literals are bound, so no value changes the statement."""
import sqlite3

import pytest

from orvo._core import OrvAbstractFeatureIterator, OrvDataSourceURI, OrvFeatureRequest, OrvProviderRegistry

# SQLite converts a value to a column's kind by the declared type; "loose"
# has none and keeps what it is given; "code" compares without regard to
# case and "padded" ignores trailing blanks.
COLUMNS = ("name TEXT, pop INTEGER, ratio REAL, amount NUMERIC, loose, "
           "code VARCHAR(10) COLLATE NOCASE, padded TEXT COLLATE RTRIM")
ROWS = [
    ("Lisboa", 545796, 1.25, 10, 5, "PT", "a"),
    ("Porto", 231800, None, 2.5, "5", "pt", "a  "),
    ("lisboa", 100, 0.5, "7", "abc", "Pt", "b"),
    (None, 0, -1.5, None, None, None, None),
    ("Évora", 7, 2, 1e3, 5.0, "ÉV", "é"),
    ("50% off", None, 2.0, -3, 12, "x", "50%"),
    ("x'; DROP TABLE canary; --", 1, 1, 1, 1, "x", "x"),
    ("北京", 21540000, 3.5, 0, "北", "CN", "北"),
]

EXPRESSIONS = [
    '"pop" > 100',
    '"pop" <> 7',
    'NOT ("pop" = 7)',
    '"pop" IS NULL',
    'NULL IS "ratio"',
    '"ratio" >= 1.25',
    '"ratio" = 2',
    '"pop" = 21540000.0',
    '545796 <= "pop"',
    '"amount" < 3',
    '"amount" = 7',
    '"name" = \'Lisboa\'',
    '"name" <> \'Lisboa\'',
    '"name" IN (\'Lisboa\', \'北京\')',
    '"name" NOT IN (\'Lisboa\')',
    '"pop" NOT IN (7, 545796)',
    '"name" = \'x\'\'; DROP TABLE canary; --\'',
    '"name" LIKE \'L%\'',
    '"name" LIKE \'l%\'',
    '"name" LIKE \'50\\% off\'',
    '"name" LIKE \'50_ off\'',
    'NOT ("name" LIKE \'L%\')',
    '"name" ILIKE \'LISBOA\'',
    '"code" = \'pt\'',
    'NOT ("code" = \'pt\')',
    '"code" IN (\'pt\')',
    '"padded" = \'a\'',
    '"padded" <> \'a\'',
    '"loose" = 5',
    '"loose" = \'5\'',
    '"pop" > 100 AND "name" LIKE \'L%\'',
    'upper("name") = \'LISBOA\' AND "pop" > 0',
    '"pop" = 7 OR "ratio" IS NULL',
    '("pop" > 0 OR "name" IS NULL) AND NOT ("name" IN (\'Porto\'))',
    '"name" > \'M\'',
    '"pop" = \'7\'',
    '"nosuch" = 1 AND "pop" > 0',
]


def make_db(path):
    with sqlite3.connect(str(path)) as db:
        db.execute("CREATE TABLE places (id INTEGER PRIMARY KEY, %s)" % COLUMNS)
        db.executemany("INSERT INTO places (name, pop, ratio, amount, loose, code, padded) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       ROWS)
        db.execute("CREATE TABLE canary (a INTEGER)")
        db.execute("INSERT INTO canary VALUES (42)")
    return path


def open_provider(path, subset=""):
    uri = OrvDataSourceURI()
    uri.setDatabase(str(path))
    uri.setDataSource("", "places", "", subset, "id")
    p = OrvProviderRegistry.instance().provider("spatialite", uri.uri())
    assert p.isValid()
    return p


@pytest.mark.parametrize("subset", ["", '"pop" > 5'])
def test_filtered_requests_give_what_the_expression_accepts(tmp_path, subset, accepted_ids):
    path = make_db(tmp_path / "places.sqlite")
    p = open_provider(path, subset)
    for text in EXPRESSIONS:
        request = OrvFeatureRequest().setFilterExpression(text)
        got = {f.id() for f in p.getFeatures(request)}
        assert got == accepted_ids(p, text), (subset, text)
    with sqlite3.connect(str(path)) as db:
        assert db.execute("SELECT a FROM canary").fetchall() == [(42,)]


@pytest.mark.parametrize("text, status", [
    ('"pop" > 100 AND "name" = \'Lisboa\'', OrvAbstractFeatureIterator.Compiled),
    ('"name" = \'x\'\'); DELETE FROM places; --\'', OrvAbstractFeatureIterator.Compiled),
    ('"code" IN (\'pt\', \'cn\') OR "ratio" IS NULL', OrvAbstractFeatureIterator.Compiled),
    ('"pop" > 100 AND upper("name") = \'LISBOA\'', OrvAbstractFeatureIterator.PartiallyCompiled),
    # No affinity: SQLite compares what it stored, 5 and '5' apart.
    ('"loose" = 5', OrvAbstractFeatureIterator.NoCompilation),
    # Case and trailing blanks may be ignored: a negated string match is not taken.
    ('NOT ("name" = \'Lisboa\')', OrvAbstractFeatureIterator.NoCompilation),
    ('"name" LIKE \'50\\% off\'', OrvAbstractFeatureIterator.NoCompilation),
    ('"name" > \'M\'', OrvAbstractFeatureIterator.NoCompilation),
    # A condition's truth: taken where a null counts as false, not under NOT.
    ('CASE WHEN "pop" > 100 THEN TRUE ELSE FALSE END OR "ratio" IS NULL', OrvAbstractFeatureIterator.Compiled),
    ('NOT (CASE WHEN "pop" > 100 THEN TRUE ELSE FALSE END)', OrvAbstractFeatureIterator.NoCompilation),
    ('CASE WHEN "pop" > 100 THEN FALSE ELSE TRUE END', OrvAbstractFeatureIterator.NoCompilation),
])
def test_what_sqlite_answers(tmp_path, text, status, accepted_ids):
    p = open_provider(make_db(tmp_path / "places.sqlite"))
    iterator = p.getFeatures(OrvFeatureRequest().setFilterExpression(text))
    assert iterator.compileStatus() == status
    assert {f.id() for f in iterator} == accepted_ids(p, text)


def test_the_layers_iterator_tells_what_the_provider_compiled(tmp_path):
    from orvo._core import OrvVectorLayer
    path = make_db(tmp_path / "places.sqlite")
    uri = OrvDataSourceURI()
    uri.setDatabase(str(path))
    uri.setDataSource("", "places", "", "", "id")
    layer = OrvVectorLayer(uri.uri(), "places", "spatialite")
    assert layer.isValid()
    for text, status in (('"pop" > 100', OrvAbstractFeatureIterator.Compiled),
                         ('"pop" > 100 AND upper("name") = \'LISBOA\'', OrvAbstractFeatureIterator.PartiallyCompiled),
                         ('"loose" = 5', OrvAbstractFeatureIterator.NoCompilation)):
        request = OrvFeatureRequest().setFilterExpression(text)
        assert layer.dataProvider().getFeatures(request).compileStatus() == status, text
        it = layer.getFeatures(request)
        assert it.compileStatus() == status, text
        assert {f.id() for f in it} == {f.id() for f in layer.dataProvider().getFeatures(request)}
