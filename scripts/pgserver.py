#!/usr/bin/env python3
"""A throw-away PostgreSQL + PostGIS server for the tests and benchmarks.

    scripts/pgserver.py start DIR   starts a server in DIR (made if missing)
                                    and prints the `export` lines of its
                                    connection variables for a shell's eval
    scripts/pgserver.py stop DIR    stops it and removes DIR

The cluster is made by initdb as the `postgres` user when run as root
(initdb refuses root), in a private data directory, with a private socket
directory and a free TCP port on 127.0.0.1, so it meets no other server of
the machine. It holds the database `orvotest` with PostGIS, a login role
`orvo` with a password (for the provider, which connects as an ordinary
user) and a role `orvo_reader` that may only read. The superuser `postgres`
is trusted on the socket only; every other role gives its password.

Exported variables:
    ORVO_PGTEST_CONN      libpq connection string of the superuser
    ORVO_PGTEST_HOST      the socket directory
    ORVO_PGTEST_PORT      the port
    ORVO_PGTEST_DB        the database
    ORVO_PGTEST_USER, ORVO_PGTEST_PASSWORD              the editing role
    ORVO_PGTEST_RO_USER, ORVO_PGTEST_RO_PASSWORD        the read-only role

Python code uses `server(dir)` as a context manager instead.
"""
import contextlib
import os
import pwd
import shlex
import shutil
import socket
import subprocess
import sys
import time

PG_BIN = "/usr/lib/postgresql/15/bin"
DB = "orvotest"
USER, PASSWORD = "orvo", "orvo-test-pw"
RO_USER, RO_PASSWORD = "orvo_reader", "orvo-reader-pw"


def _as_postgres(cmd, **kw):
    """Runs cmd as the postgres user when we are root, else as ourselves."""
    if os.geteuid() == 0:
        cmd = ["runuser", "-u", "postgres", "--"] + cmd
    return subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, **kw)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _paths(base):
    return os.path.join(base, "data"), os.path.join(base, "sock"), os.path.join(base, "log")


def start(base):
    """Starts the server in base; returns its variables as a dict."""
    base = os.path.abspath(base)
    os.makedirs(base, exist_ok=True)
    data, sock, log = _paths(base)
    os.makedirs(sock, exist_ok=True)
    if os.geteuid() == 0:
        pg = pwd.getpwnam("postgres")
        for d in (base, sock):
            os.chown(d, pg.pw_uid, pg.pw_gid)
        os.chmod(base, 0o700)
    # The temporary directory above base (mktemp -d) must be passable.
    parent = os.path.dirname(base)
    if os.geteuid() == 0 and not os.stat(parent).st_mode & 0o001:
        os.chmod(parent, os.stat(parent).st_mode | 0o711)
    _as_postgres([os.path.join(PG_BIN, "initdb"), "-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8",
                  "--locale=C.UTF-8", "--no-sync"], stdout=subprocess.DEVNULL)
    with open(os.path.join(data, "pg_hba.conf"), "w") as f:
        f.write("local all postgres trust\n"
                "local all all scram-sha-256\n"
                "host all all 127.0.0.1/32 scram-sha-256\n")
    port = _free_port()
    opts = "-c listen_addresses=127.0.0.1 -c port=%d -c unix_socket_directories=%s -c fsync=off " \
           "-c synchronous_commit=off -c full_page_writes=off -c max_connections=300" % (port, shlex.quote(sock))
    try:
        _as_postgres([os.path.join(PG_BIN, "pg_ctl"), "-D", data, "-l", log, "-o", opts, "-w", "-t", "60", "start"],
                     stdout=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        if os.path.exists(log):
            sys.stderr.write(open(log).read())
        raise
    env = {
        "ORVO_PGTEST_CONN": "host=%s port=%d dbname=%s user=postgres" % (sock, port, DB),
        "ORVO_PGTEST_HOST": sock,
        "ORVO_PGTEST_PORT": str(port),
        "ORVO_PGTEST_DB": DB,
        "ORVO_PGTEST_USER": USER,
        "ORVO_PGTEST_PASSWORD": PASSWORD,
        "ORVO_PGTEST_RO_USER": RO_USER,
        "ORVO_PGTEST_RO_PASSWORD": RO_PASSWORD,
    }
    psql = [os.path.join(PG_BIN, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", sock, "-p", str(port),
            "-U", "postgres"]
    _as_postgres(psql + ["-d", "postgres", "-c", "CREATE DATABASE %s" % DB])
    setup = ";\n".join([
        "CREATE EXTENSION postgis",
        "CREATE ROLE %s LOGIN PASSWORD '%s'" % (USER, PASSWORD),
        "CREATE ROLE %s LOGIN PASSWORD '%s'" % (RO_USER, RO_PASSWORD),
        "GRANT ALL ON SCHEMA public TO %s" % USER,
        "GRANT USAGE ON SCHEMA public TO %s" % RO_USER,
        "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO %s" % RO_USER,
        "ALTER DEFAULT PRIVILEGES FOR ROLE %s IN SCHEMA public GRANT SELECT ON TABLES TO %s" % (USER, RO_USER),
    ]) + ";\n"
    _as_postgres(psql + ["-d", DB, "-c", setup], stdout=subprocess.DEVNULL)
    return env


def stop(base):
    """Stops the server of base (if it runs) and removes base."""
    base = os.path.abspath(base)
    data, _, _ = _paths(base)
    if os.path.exists(os.path.join(data, "postmaster.pid")):
        try:
            _as_postgres([os.path.join(PG_BIN, "pg_ctl"), "-D", data, "-m", "immediate", "-w", "stop"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.CalledProcessError:
            pass
    shutil.rmtree(base, ignore_errors=True)


@contextlib.contextmanager
def server(base):
    """Runs a server in base for the length of the with-block; yields its
    variables (see the module text)."""
    try:
        yield start(base)
    finally:
        stop(base)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("start", "stop"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "start":
        t0 = time.time()
        env = start(argv[2])
        for k, v in env.items():
            print("export %s=%s" % (k, shlex.quote(v)))
        sys.stderr.write("PostgreSQL test server on port %s (%.1f s)\n" % (env["ORVO_PGTEST_PORT"], time.time() - t0))
    else:
        stop(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
