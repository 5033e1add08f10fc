"""Fixtures of the geometry tests: the message log's GEOS and reader
messages, and PostGIS on the test server as the peer."""
import psycopg2
import pytest

from orvo._core import OrvMessageLog


@pytest.fixture
def logged():
    """(tag, message) of every message logged while the test runs."""
    got = []
    keep = lambda message, tag, level: got.append((tag, message))
    OrvMessageLog.instance().messageReceived.connect(keep)
    yield got
    OrvMessageLog.instance().messageReceived.disconnect(keep)


@pytest.fixture(scope="module")
def postgis(pg_env):
    """postgis(sql, *args): the first value of the first row PostGIS
    answers; postgis.error(sql, *args): the first line of the error it
    raises, None when it raises none."""
    conn = psycopg2.connect(pg_env["conn"])
    conn.autocommit = True

    def query(sql, *args):
        with conn.cursor() as cur:
            cur.execute(sql, args)
            return cur.fetchone()[0]

    def error(sql, *args):
        try:
            query(sql, *args)
        except psycopg2.Error as e:
            return str(e).strip().splitlines()[0]
        return None

    query.error = error
    yield query
    conn.close()
