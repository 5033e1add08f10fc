"""The main example filters the bundled places with an expression."""
import os
import subprocess
import sys


def test_demo_filters_places_with_an_expression(tmp_path):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo.py")
    env = dict(os.environ, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path), XDG_DATA_HOME=str(tmp_path))
    proc = subprocess.run([sys.executable, demo, str(tmp_path / "out" / "map.png")], capture_output=True, text=True, env=env, timeout=60)
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.splitlines()
    start = lines.index("Places where population > 100000 AND name NOT LIKE 'L%':")
    assert lines[start + 1:start + 4] == ["  COIMBRA: 143.4k", "  BRAGA: 193.3k", "  PORTO: 232.0k"]
