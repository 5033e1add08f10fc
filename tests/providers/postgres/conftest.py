"""The PostgreSQL test server's connections and schemas (its variables:
the pg_env fixture of tests/conftest.py)."""
import uuid

import psycopg2
import psycopg2.errors
import pytest


@pytest.fixture
def pg(pg_env):
    """A superuser connection (autocommit): the oracle and the set-up hand."""
    conn = psycopg2.connect(pg_env["conn"])
    conn.autocommit = True
    yield conn
    conn.close()


class Schema:
    """A schema of its own for one test, owned by the editing role."""

    def __init__(self, pg, env):
        self.pg, self.env = pg, env
        self.name = "t_" + uuid.uuid4().hex[:12]
        self.sql("CREATE SCHEMA %s AUTHORIZATION %s" % (self.name, env["user"]))
        self.sql("GRANT USAGE ON SCHEMA %s TO %s" % (self.name, env["ro_user"]))
        self.sql("ALTER DEFAULT PRIVILEGES FOR ROLE %s IN SCHEMA %s GRANT SELECT ON TABLES TO %s"
                 % (env["user"], self.name, env["ro_user"]))

    def sql(self, statement, args=None):
        """Runs statement as the superuser; returns the rows, if any."""
        with self.pg.cursor() as cur:
            cur.execute(statement, args)
            return cur.fetchall() if cur.description else None

    def as_owner(self, statement, args=None):
        """Runs statement as the editing role (so it owns what it makes)."""
        return self.sql("SET ROLE %s; %s; RESET ROLE" % (self.env["user"], statement), args)

    def conninfo(self, user=None, password=None, host=None):
        e = self.env
        return "dbname='%s' host=%s port=%s user='%s' password='%s' sslmode=disable" % (
            e["db"], host or e["host"], e["port"], user or e["user"],
            e["password"] if password is None else password)

    def uri(self, table, geom="geom", key=None, sql="", srid=None, type=None, user=None, password=None,
            host=None, schema=None, extra=""):
        """The provider's URI text of schema.table."""
        parts = [self.conninfo(user, password, host)]
        if key:
            parts.append("key='%s'" % key.replace("\\", "\\\\").replace("'", "\\'"))
        if srid:
            parts.append("srid=%s" % srid)
        if type:
            parts.append("type=%s" % type)
        if extra:
            parts.append(extra)
        q = lambda s: '"%s"' % s.replace('"', '""')
        table_part = "table=%s.%s" % (q(schema or self.name), q(table))
        if geom:
            table_part += " (%s)" % q(geom)
        parts.append(table_part)
        parts.append("sql=" + sql)
        return " ".join(parts)

    def drop(self):
        # A test that failed while a layer was still reading leaves that
        # connection idle in its transaction, holding locks on the schema's
        # tables: the drop would wait on them for ever. It waits a while,
        # then ends the sessions whose locks it waits on and drops again,
        # so that the failure is reported instead of hanging the run.
        try:
            self.sql("SET lock_timeout = '10s'; DROP SCHEMA %s CASCADE" % self.name)
        except psycopg2.errors.LockNotAvailable:
            self.sql("SELECT pg_terminate_backend(l.pid) FROM pg_locks l"
                     " JOIN pg_class c ON c.oid = l.relation"
                     " JOIN pg_namespace n ON n.oid = c.relnamespace"
                     " WHERE n.nspname = %s AND l.pid <> pg_backend_pid()", (self.name,))
            self.sql("SET lock_timeout = 0; DROP SCHEMA %s CASCADE" % self.name)
        finally:
            self.sql("RESET lock_timeout")


@pytest.fixture
def schema(pg, pg_env):
    s = Schema(pg, pg_env)
    yield s
    s.drop()
