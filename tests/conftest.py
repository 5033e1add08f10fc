import atexit
import json
import os
import pathlib
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time

# The build tree is found from one variable, ORVO_BUILD_DIR, as scripts/test
# sets it (scripts/lib.sh's default, <repo>/build, when it is unset, so that a
# plain `pytest` from the repo root works too). It is put back in the
# environment, so every test and every child process finds the same build.
_build = os.path.abspath(os.environ.get("ORVO_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "build"))
os.environ["ORVO_BUILD_DIR"] = _build
# The built package lives in the build tree; scripts/test puts it on
# PYTHONPATH, and this keeps a plain `pytest` working too.
_python = os.path.join(_build, "python")
if _python not in sys.path:
    sys.path.insert(0, _python)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import pytest  # noqa: E402


@pytest.fixture(scope="session")
def build_dir():
    """The build tree, where the tools and libraries are."""
    return _build


@pytest.fixture(scope="session")
def build_reachable_by_others():
    """Whether a user other than the build's owner can reach the Python
    modules of the build: every folder above them searchable by others
    (a checkout in a private temporary folder is not)."""
    import stat
    path = pathlib.Path(_build, "python").resolve()
    for folder in [path, *path.parents]:
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
    return True


# The user data and settings folders (CRS databases, QSettings) point at a
# temporary directory before any test module is imported: Qt keeps the
# settings folder it saw first, so setting it in a fixture would be too late
# for settings read while the tests are collected.
_user_dirs = tempfile.mkdtemp(prefix="orvo-user-")
_saved_user_env = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
os.environ["XDG_DATA_HOME"] = os.path.join(_user_dirs, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(_user_dirs, "config")


def _drop_user_dirs():
    for key, value in _saved_user_env.items():
        if value is None:
            os.environ.pop(key, None)
        else:
            os.environ[key] = value
    shutil.rmtree(_user_dirs, ignore_errors=True)


atexit.register(_drop_user_dirs)


@pytest.fixture(scope="session", autouse=True)
def orvo_user_dirs():
    """The temporary folder that holds the user data and settings folders
    for the whole session."""
    return pathlib.Path(_user_dirs)


@pytest.fixture
def run_py(tmp_path):
    """Runs Python code in a fresh interpreter (one application object per
    process) with every user path in tmp_path; returns the JSON the code
    prints on its last line, or the finished process with raw=True."""
    home = tmp_path / "home"
    home.mkdir(exist_ok=True)

    def run(code, env=None, raw=False, timeout=60):
        full_env = dict(os.environ)
        full_env.update({
            "HOME": str(home),
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_RUNTIME_DIR": str(tmp_path),
            "QT_QPA_PLATFORM": "offscreen",
            "PYTHONPATH": os.pathsep.join(p for p in sys.path if p),
        })
        full_env.update(env or {})
        proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=full_env,
                              cwd=str(tmp_path), capture_output=True, text=True, timeout=timeout)
        if raw:
            return proc
        assert proc.returncode == 0, proc.stderr
        return json.loads(proc.stdout.strip().splitlines()[-1])

    return run


@pytest.fixture
def planted_link(tmp_path):
    """plant(name): a sticky folder that everyone may write to, as the
    temporary folder is, holding at name a link to a file outside it that
    holds b"untouched"; returns (folder, link, victim)."""
    def plant(name):
        shared = tmp_path / "shared"
        shared.mkdir(exist_ok=True)
        os.chmod(shared, 0o1777)
        victim = tmp_path / "victim"
        victim.write_bytes(b"untouched")
        link = shared / name
        link.symlink_to(victim)
        return shared, link, victim
    return plant


class SmallDisk:
    """A small file system of its own (a tmpfs) at `path`: fill(left) takes
    all of its space but `left` bytes, free() gives it back,
    read_only(True/False) remounts it."""

    def __init__(self, path):
        self.path = path
        self.filler = path / ".filler"

    def available(self):
        st = os.statvfs(self.path)
        return st.f_bavail * st.f_frsize

    def fill(self, left=0):
        self.free()
        with open(self.filler, "wb") as f:
            room = self.available() - left
            while room > 0:
                try:
                    f.write(b"\0" * min(room, 1 << 20))
                    f.flush()
                except OSError:
                    break
                room = self.available() - left
        assert self.available() <= left + 4096

    def free(self):
        if self.filler.exists():
            self.filler.unlink()

    def read_only(self, on):
        subprocess.run(["mount", "-o", "remount,%s" % ("ro" if on else "rw"), str(self.path)], check=True)


@pytest.fixture
def small_disk(tmp_path):
    """A 24 MiB tmpfs mounted for the test and unmounted after it; the test
    is skipped where it cannot be mounted (no root, no mount rights)."""
    mount_point = tmp_path / "disk"
    mount_point.mkdir()
    proc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m,mode=0755", "orvo-test", str(mount_point)],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        pytest.skip("a small file system cannot be mounted here: %s" % (proc.stderr.strip() or "mount failed"))
    try:
        yield SmallDisk(mount_point)
    finally:
        subprocess.run(["mount", "-o", "remount,rw", str(mount_point)], capture_output=True)
        subprocess.run(["umount", "-l", str(mount_point)], check=True)


@pytest.fixture
def immutable(tmp_path):
    """immutable(path) makes a file immutable (chattr +i) until the test
    ends; the test is skipped where the file system or the rights do not
    allow it."""
    made = []

    def make(path):
        proc = subprocess.run(["chattr", "+i", str(path)], capture_output=True, text=True)
        if proc.returncode != 0:
            pytest.skip("files cannot be made immutable here: %s" % (proc.stderr.strip() or "chattr failed"))
        made.append(path)

    yield make
    for path in made:
        subprocess.run(["chattr", "-i", str(path)], check=True)


# The child of run_cases: runs the cases (Python expressions, one a line)
# from a given index, printing "S i" before and "D i <result>" after each.
_CASES_CHILD = textwrap.dedent(r'''
    import sys
    from PyQt5.QtCore import QVariant
    from PyQt5.QtXml import QDomDocument
    from orvo._core import *
    nan, inf = float("nan"), float("inf")
    exec(open(sys.argv[2]).read())

    def show(r):
        if isinstance(r, OrvGeometry):
            return "G " + r.exportToWkt(6)
        if isinstance(r, OrvAbstractGeometryV2):
            return "A " + r.asWkt(6)
        return repr(r)

    cases = open(sys.argv[1]).read().split("\n")
    for i in range(int(sys.argv[3]), len(cases)):
        print("S", i, flush=True)
        try:
            result = show(eval(cases[i]))
        except Exception as e:  # a clear error is an answer too
            result = "raised %s: %s" % (type(e).__name__, e)
        print("D", i, result.replace("\n", " ")[:300], flush=True)
''')


@pytest.fixture(scope="session")
def pg_env():
    """The PostgreSQL test server's variables: scripts/test starts a
    throw-away server (scripts/pgserver.py) and exports its ORVO_PGTEST_*
    variables. Outside scripts/test, with no server variable, the tests that
    need it skip; under scripts/test (ORVO_PGTEST_REQUIRED) they fail instead."""
    if not os.environ.get("ORVO_PGTEST_CONN"):
        if os.environ.get("ORVO_PGTEST_REQUIRED"):
            pytest.fail("ORVO_PGTEST_REQUIRED is set but no PostgreSQL test server variables are")
        pytest.skip("no PostgreSQL test server: run through scripts/test or export ORVO_PGTEST_CONN")
    keys = ("CONN", "HOST", "PORT", "DB", "USER", "PASSWORD", "RO_USER", "RO_PASSWORD")
    return {k.lower(): os.environ["ORVO_PGTEST_" + k] for k in keys}


@pytest.fixture
def run_cases(tmp_path):
    """Evaluates Python expressions (with orvo._core's names, nan and inf,
    and what a prelude defines) in child interpreters, under a memory limit
    and a deadline per case, so that a crash or a hang fails one case and
    not pytest. Returns {case: repr of the result (geometries as "G <WKT>"),
    "raised <type>: <message>", "crashed (<status>) ..." or "hung"}; after a
    case that crashed or hung a new child goes on with the next one."""
    per_case_seconds, memory_limit = 30, 4 << 30

    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))

    def run(cases, prelude=""):
        assert not any("\n" in c for c in cases)
        (tmp_path / "cases.txt").write_text("\n".join(cases))
        (tmp_path / "prelude.py").write_text(textwrap.dedent(prelude))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        results, start = {}, 0
        while start < len(cases):
            child = subprocess.Popen([sys.executable, "-c", _CASES_CHILD, str(tmp_path / "cases.txt"),
                                      str(tmp_path / "prelude.py"), str(start)], env=env, text=True,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit_memory)
            current, deadline = None, time.monotonic() + 60  # start-up
            while True:
                ready, _, _ = select.select([child.stdout], [], [], max(0.0, deadline - time.monotonic()))
                line = child.stdout.readline() if ready else None
                if line:
                    kind, index, *rest = line.rstrip("\n").split(" ", 2)
                    current = int(index)
                    if kind == "S":
                        deadline = time.monotonic() + per_case_seconds
                    else:
                        results[cases[current]] = rest[0] if rest else ""
                    continue
                if line is None:
                    child.kill()
                child.wait()
                err = child.stderr.read().strip().splitlines()
                if current is None:
                    pytest.fail("the child failed before its first case: %s" % err[-3:])
                if cases[current] not in results:
                    results[cases[current]] = "hung" if line is None else "crashed (%d) %s" % (child.returncode, err[-1:])
                start = current + 1
                break
            child.stdout.close()
            child.stderr.close()
        return results

    return run


@pytest.fixture
def place_fields():
    """Fields of the place records used by the GML and JSON tests."""
    from PyQt5.QtCore import QVariant
    from orvo._core import OrvField, OrvFields
    f = OrvFields()
    f.append(OrvField("name", QVariant.String))
    f.append(OrvField("pop", QVariant.Int))
    f.append(OrvField("area", QVariant.Double))
    return f



@pytest.fixture
def places(tmp_path):
    """The places layer (six points, a name and a population each) of a
    copy of data/places.gpkg, read through the ogr provider."""
    from orvo._core import OrvVectorLayer
    path = str(tmp_path / "src.gpkg")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "data", "places.gpkg"), path)
    layer = OrvVectorLayer(path + "|layername=places", "places", "ogr")
    assert layer.isValid()
    return layer
