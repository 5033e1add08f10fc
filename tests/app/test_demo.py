import os
import statistics


def test_demo_starts_from_the_application_object(run_py, tmp_path):
    demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo.py")
    code = "import sys\nsys.argv = ['demo', %r]\n" % str(tmp_path / "out" / "map.png")
    proc = run_py(code + open(demo).read().replace("__file__", repr(os.path.abspath(demo))), raw=True)
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.splitlines()
    assert lines[0] == "Default CRS: EPSG:4326 (internal id 3452)"
    figures = [56596, 143396, 193333, 231962, 545796]
    assert ("Population summary: 5 places, 1 without a figure, mean %.0f, median %.0f, range %.0f"
                         % (statistics.mean(figures), statistics.median(figures), max(figures) - min(figures))) in lines
