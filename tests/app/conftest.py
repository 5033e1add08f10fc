import json
import os
import subprocess
import sys
import textwrap

import pytest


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

