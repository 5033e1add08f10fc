"""The main example runs end to end on the bundled data."""
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(__file__), "..")


def test_demo_runs_on_bundled_data(tmp_path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path),
               XDG_DATA_HOME=str(tmp_path / "data"), XDG_CONFIG_HOME=str(tmp_path / "config"))
    run = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo.py")], env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    table = lines[lines.index("place          population") + 1:][:6]
    assert [line.split()[0] for line in table] == ["Faro", "Evora", "Coimbra", "Braga", "Porto", "Lisbon"]
    assert "Lisbon to Porto on the ellipsoid: 273.9 km" in run.stdout
