import json
import os
import subprocess
import sys
import textwrap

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


@pytest.fixture(scope="session", autouse=True)
def orvo_user_dirs(tmp_path_factory):
    """Points the user data and settings folders (CRS databases, QSettings)
    at a temporary directory for the whole session."""
    base = tmp_path_factory.mktemp("xdg")
    saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
    os.environ["XDG_DATA_HOME"] = str(base / "data")
    os.environ["XDG_CONFIG_HOME"] = str(base / "config")
    yield base
    for key, value in saved.items():
        if value is None:
            os.environ.pop(key, None)
        else:
            os.environ[key] = value


@pytest.fixture
def run_py(tmp_path):
    """Runs Python code in a fresh interpreter (one application object per
    process) with every user path in tmp_path; returns the JSON the code
    prints on its last line, or the finished process with raw=True."""
    home = tmp_path / "home"
    home.mkdir(exist_ok=True)

    def run(code, env=None, raw=False):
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
                              cwd=str(tmp_path), capture_output=True, text=True, timeout=60)
        if raw:
            return proc
        assert proc.returncode == 0, proc.stderr
        return json.loads(proc.stdout.strip().splitlines()[-1])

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

