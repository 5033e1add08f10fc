"""Streaming a whole PostGIS table: the postgres provider against OGR's
PostgreSQL driver (osgeo.ogr) reading the same table, each touching every
feature's id, attributes and geometry. Prints the times and the ratio
(ours / OGR; at most 1.0 is the goal).

The table (1,000,000 rows unless a count is given) is generated on the
server with generate_series. The benchmark uses the server of
ORVO_PGTEST_CONN (as scripts/test exports it) or starts a throw-away one
with scripts/pgserver.py, removed at the end.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_postgres_stream.py [rows]
"""
import os
import subprocess
import sys
import tempfile

from osgeo import ogr
import psycopg2

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvFeatureRequest, OrvProviderRegistry  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def server_env(tmp):
    if os.environ.get("ORVO_PGTEST_CONN"):
        return {k: v for k, v in os.environ.items() if k.startswith("ORVO_PGTEST_")}, None
    base = os.path.join(tmp, "server")
    out = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "pgserver.py"), "start", base],
                         check=True, capture_output=True, text=True).stdout
    env = {}
    for line in out.splitlines():
        key, _, value = line[len("export "):].partition("=")
        env[key] = value.strip("'")
    return env, base


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        env, base = server_env(tmp)
        try:
            run(env, rows)
        finally:
            if base:
                subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "pgserver.py"), "stop", base], check=True)


def run(env, rows):
    conn = psycopg2.connect(env["ORVO_PGTEST_CONN"])
    conn.autocommit = True
    with conn.cursor() as cur:
        cur.execute("DROP TABLE IF EXISTS public.bench_stream")
        cur.execute("CREATE TABLE public.bench_stream (id serial PRIMARY KEY, name text, value float8, "
                    "count int4, geom geometry(Point, 4326))")
        cur.execute("INSERT INTO public.bench_stream (name, value, count, geom) "
                    "SELECT 'feature ' || g, g * 0.5, g %% 1000, "
                    "ST_SetSRID(ST_MakePoint(g %% 360 - 180, g %% 170 - 85), 4326) FROM generate_series(1, %s) g",
                    (rows,))
        cur.execute("GRANT SELECT ON public.bench_stream TO %s" % env["ORVO_PGTEST_USER"])
        cur.execute("VACUUM ANALYZE public.bench_stream")
    conn.close()

    host, port, db = env["ORVO_PGTEST_HOST"], env["ORVO_PGTEST_PORT"], env["ORVO_PGTEST_DB"]
    user, password = env["ORVO_PGTEST_USER"], env["ORVO_PGTEST_PASSWORD"]
    uri = ("dbname='%s' host=%s port=%s user='%s' password='%s' sslmode=disable key='id' srid=4326 type=Point "
           'table="public"."bench_stream" (geom) sql=' % (db, host, port, user, password))
    provider = OrvProviderRegistry.instance().provider("postgres", uri)
    assert provider.isValid(), provider.error().summary()

    def ours():
        n = 0
        for f in provider.getFeatures(OrvFeatureRequest()):
            f.id()
            f.attributes()
            f.geometry()
            n += 1
        return n

    ds = ogr.Open("PG:host=%s port=%s dbname=%s user=%s password=%s tables=public.bench_stream"
                  % (host, port, db, user, password))
    layer = ds.GetLayerByName("bench_stream")

    def theirs():
        n = 0
        layer.ResetReading()
        count = layer.GetLayerDefn().GetFieldCount()
        for f in layer:
            f.GetFID()
            [f.GetField(i) for i in range(count)]
            f.GetGeometryRef()
            n += 1
        return n

    result = compare(ours, theirs, pairs=3)
    assert result.ours_result == result.peer_result == rows, (result.ours_result, result.peer_result)
    print(f"every feature, postgres provider / osgeo.ogr PostgreSQL driver: {result}")


if __name__ == "__main__":
    main()
