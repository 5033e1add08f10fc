"""The include-order check rejects an include that goes back down the
folder order or does not name its folder, and passes on the real tree."""
import os
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_includes.py")


def run(root):
    return subprocess.run([sys.executable, SCRIPT, str(root)], capture_output=True, text=True)


def make_tree(tmp_path, files):
    for rel, text in files.items():
        path = tmp_path / "core" / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return tmp_path


def test_real_tree_passes():
    proc = run(ROOT)
    assert proc.returncode == 0, proc.stdout


@pytest.mark.parametrize("files, message", [
    ({"types/orvpoint.h": '#include "geometry/orvgeometry.h"\n', "geometry/orvgeometry.h": ""},
     "core/types/orvpoint.h includes geometry/orvgeometry.h: core/types may not include core/geometry"),
    ({"runtime/a.cpp": '#include "feature/sub/b.h"\n', "feature/sub/b.h": ""},
     "core/runtime/a.cpp includes feature/sub/b.h: core/runtime may not include core/feature"),
    ({"geometry/a.cpp": '#include "p.h"\n', "types/p.h": ""},
     "core/geometry/a.cpp includes p.h: name it by its folder (types/p.h)"),
    ({"misc/a.h": ""}, "core/misc: folder has no place in LAYERS"),
])
def test_back_includes_and_unplaced_folders_are_rejected(tmp_path, files, message):
    proc = run(make_tree(tmp_path, files))
    assert proc.returncode == 1
    assert message in proc.stdout


def test_includes_that_go_down_pass(tmp_path):
    proc = run(make_tree(tmp_path, {"geometry/g.h": '#include "types/p.h"\n#include <vector>\n', "types/p.h": ""}))
    assert proc.returncode == 0, proc.stdout
