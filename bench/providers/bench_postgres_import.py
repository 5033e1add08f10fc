"""Importing a GeoPackage layer into a new PostGIS table: the vector layer
importer (postgres provider) against `ogr2ogr -f PostgreSQL` of the same
file, run as a subprocess with its fast options (COPY, one transaction for
the whole layer). Both write into fresh tables of the same server with a
serial key, the attributes, a typed geometry column and a GiST index.
Pairs run interleaved; prints the median ratio (ours / ogr2ogr; at most 1.0
is the goal) with its range.

The GeoPackage (1,000,000 points with text, real and integer attributes
unless a count is given) is generated with OGR. The benchmark uses the
server of ORVO_PGTEST_CONN (as scripts/test exports it) or starts a
throw-away one with scripts/pgserver.py, removed at the end.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_postgres_import.py [features] [pairs] [gpkg]

A GeoPackage path given as third argument is kept and used again (made
when missing).
"""
import os
import subprocess
import sys
import tempfile

from osgeo import ogr, osr
import psycopg2

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare  # noqa: E402
from bench_postgres_stream import ROOT, server_env  # noqa: E402

from orvo._core import OrvVectorLayer, OrvVectorLayerImport  # noqa: E402


def make_gpkg(path, count):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("points", srs, ogr.wkbPoint)
    for name, kind in (("name", ogr.OFTString), ("value", ogr.OFTReal), ("count", ogr.OFTInteger)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    defn = layer.GetLayerDefn()
    layer.StartTransaction()
    for i in range(count):
        f = ogr.Feature(defn)
        f.SetField(0, "feature %d" % i)
        f.SetField(1, i * 0.5)
        f.SetField(2, i % 1000)
        f.SetGeometryDirectly(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (i % 360 - 180 + i * 1e-7, i % 170 - 85)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        env, base = server_env(tmp)
        try:
            run(env, tmp, count, pairs)
        finally:
            if base:
                subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "pgserver.py"), "stop", base], check=True)


def run(env, tmp, count, pairs):
    gpkg = sys.argv[3] if len(sys.argv) > 3 else os.path.join(tmp, "points.gpkg")
    if not os.path.exists(gpkg):
        make_gpkg(gpkg, count)
    host, port, db = env["ORVO_PGTEST_HOST"], env["ORVO_PGTEST_PORT"], env["ORVO_PGTEST_DB"]
    user, password = env["ORVO_PGTEST_USER"], env["ORVO_PGTEST_PASSWORD"]
    conninfo = "dbname='%s' host=%s port=%s user='%s' password='%s' sslmode=disable" % (db, host, port, user, password)
    admin = psycopg2.connect(env["ORVO_PGTEST_CONN"])
    admin.autocommit = True
    with admin.cursor() as cur:
        cur.execute("DROP SCHEMA IF EXISTS bench_import CASCADE")
        cur.execute("CREATE SCHEMA bench_import AUTHORIZATION %s" % user)

    def fresh(table):
        with admin.cursor() as cur:
            cur.execute("DROP TABLE IF EXISTS bench_import.%s" % table)
            cur.execute("CHECKPOINT")

    def check(table):
        with admin.cursor() as cur:
            cur.execute("SELECT count(*), count(geom) FROM bench_import.%s" % table)
            assert cur.fetchone() == (count, count)

    layer = OrvVectorLayer(gpkg + "|layername=points", "points", "ogr")
    assert layer.isValid()

    def ours():
        fresh("ours")

        def work():
            err, message = OrvVectorLayerImport.importLayer(
                layer, conninfo + ' key=\'id\' table="bench_import"."ours" (geom) sql=', "postgres", None)
            assert err == OrvVectorLayerImport.NoError, message
        return work

    def peer():
        fresh("peer")
        cmd = ["ogr2ogr", "-f", "PostgreSQL", "PG:" + conninfo, gpkg, "points", "-nln", "bench_import.peer",
               "-gt", "unlimited", "-lco", "GEOMETRY_NAME=geom", "-lco", "FID=id", "-lco", "SPATIAL_INDEX=GIST",
               "--config", "PG_USE_COPY", "YES"]
        return lambda: subprocess.run(cmd, check=True)

    result = compare(ours, peer, pairs, warm=False, prepared=True)
    check("ours")
    check("peer")
    print("features: %d" % count)
    print("import, ours / ogr2ogr: %s" % result)


if __name__ == "__main__":
    main()
