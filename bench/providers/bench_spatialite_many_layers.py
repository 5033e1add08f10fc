"""Many layers of one SpatiaLite file: n layers opened through the
spatialite provider and each counted and read whole, against sqlite3 with
SpatiaLite's functions opening the file once and reading the same of each
table over that one connection. 16, 64, 256 and 1024 tables of 20 points, each
with its spatial index (an R-tree and its triggers, as a user's file has);
every layer's fields, count and features (id, attribute, point) are checked
equal to the peer's. Prints the pair ratios, the growth exponents of each
side, and the memory each side holds with all n layers open (the largest
resident size of a child process doing only that, less that of one doing
nothing).

Ours reads the file's catalogue through the one connection its layers
share, and each layer's rows through a pool of read connections of the
file: SQLite reads the whole schema of a file once for each connection, and
keeps a copy of it for each.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_spatialite_many_layers.py [smallest [sizes]]
"""
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import many_layers  # noqa: E402


ROWS = 20


def connect(path):
    db = sqlite3.connect(path)
    db.enable_load_extension(True)
    db.load_extension("mod_spatialite")
    db.enable_load_extension(False)
    return db


def make_file(path, n):
    """n tables as SpatiaLite makes them: the first made by its functions, the
    others by its statements for the first one, names changed (its own
    AddGeometryColumn would take minutes for a thousand tables)."""
    db = connect(path)
    with db:
        db.execute("SELECT InitSpatialMetadata(1)")
        db.execute('CREATE TABLE "t0" (id INTEGER PRIMARY KEY, name TEXT)')
        db.execute("SELECT AddGeometryColumn('t0', 'geom', 3857, 'POINT', 'XY')")
        db.execute("SELECT CreateSpatialIndex('t0', 'geom')")
        first = re.compile(r"(?<![0-9A-Za-z])t0(?![0-9])")
        schema = db.execute("SELECT type, sql FROM sqlite_master WHERE tbl_name = 't0' OR tbl_name = 'idx_t0_geom' "
                            "ORDER BY type = 'trigger'").fetchall()
        metadata = ["geometry_columns", "geometry_columns_statistics", "geometry_columns_time", "geometry_columns_auth"]
        columns = {m: [c[1] for c in db.execute("PRAGMA table_info(%s)" % m)] for m in metadata}
        for t in range(n):
            name = "t%d" % t
            if t:
                for m in metadata:
                    picked = ", ".join("?" if c == "f_table_name" else c for c in columns[m])
                    db.execute("INSERT INTO %s (%s) SELECT %s FROM %s WHERE f_table_name = 't0'" % (
                        m, ", ".join(columns[m]), picked, m), (name,))
                for _, sql in schema:
                    db.execute(first.sub(name, sql))
            db.executemany('INSERT INTO "%s" (name, geom) VALUES (?, MakePoint(?, ?, 3857))' % name,
                           [("%s-%d" % (name, i), float(i), float(t)) for i in range(ROWS)])
    db.close()


# What the two sides call the types of the tables' fields.
KINDS = {"TEXT": "text", "INTEGER": "integer", "REAL": "real"}


def ours(path, n):
    from PyQt5.QtCore import QVariant
    from orvo._core import OrvDataSourceURI, OrvVectorLayer
    kinds = {QVariant.String: "text", QVariant.LongLong: "integer", QVariant.Int: "integer", QVariant.Double: "real"}
    layers = []
    for t in range(n):
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "t%d" % t, "geom")
        layers.append(OrvVectorLayer(uri.uri(), "t%d" % t, "spatialite"))
    out = []
    for vl in layers:
        assert vl.isValid()
        keys = set(vl.dataProvider().pkAttributeIndexes())
        fields = [(f.name(), kinds[f.type()]) for i, f in enumerate(vl.fields()) if i not in keys]
        rows = sorted((f.id(), f["name"], f.geometry().asPoint().x(), f.geometry().asPoint().y()) for f in vl.getFeatures())
        out.append((fields, vl.featureCount(), rows))
    return out, layers


def peer(path, n):
    """One connection to the file, which reads each table's columns, count and rows."""
    db = connect(path)
    out = []
    for t in range(n):
        table = '"t%d"' % t
        fields = [(name, KINDS[kind.upper()]) for _, name, kind, _, _, pk in db.execute("PRAGMA table_info(%s)" % table)
                  if not pk and name != "geom"]
        count = db.execute("SELECT count(*) FROM %s" % table).fetchone()[0]
        rows = sorted(db.execute("SELECT id, name, ST_X(geom), ST_Y(geom) FROM %s" % table))
        out.append((fields, count, rows))
    return out, db


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 16
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    sizes = [smallest * 4 ** i for i in range(count)]
    many_layers(__file__, "sqlite", sizes)


if __name__ == "__main__":
    main()
