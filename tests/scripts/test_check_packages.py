"""The package check passes on the real tree and names the module (or
program) and the Debian package whenever something the tests use comes from
outside scripts/debian-packages.txt."""
import os
import subprocess
import textwrap

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_packages.py")
LIST = os.path.join(ROOT, "scripts", "debian-packages.txt")


def run(root, packages=None, env=None):
    argv = ["/usr/bin/python3", SCRIPT, str(root)]
    if packages is not None:
        argv += ["--packages", str(packages)]
    return subprocess.run(argv, capture_output=True, text=True, env=env)


def package_list(tmp_path, without=()):
    with open(LIST) as f:
        lines = [line for line in f if line.strip() not in without]
    path = tmp_path / "packages.txt"
    path.write_text("".join(lines))
    return path


def test_real_tree_passes():
    proc = run(ROOT)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_list_without_shapely_fails_naming_module_and_package(tmp_path):
    proc = run(ROOT, package_list(tmp_path, without={"python3-shapely"}))
    assert proc.returncode == 1
    lines = proc.stdout.splitlines()
    assert any(line.startswith("tests/") and "module shapely belongs to Debian package python3-shapely, which is not in"
               in line for line in lines), proc.stdout


def make_tree(tmp_path, source):
    root = tmp_path / "repo"
    (root / "tests" / "sub").mkdir(parents=True)
    (root / "tests" / "sub" / "helper_mod.py").write_text("")
    (root / "tests" / "sub" / "test_x.py").write_text(textwrap.dedent(source))
    return root


# Sources that need nothing outside the list.
@pytest.mark.parametrize("source", [
    "import json, os.path\nfrom collections import abc\n",
    "import orvo\nfrom orvo._core import OrvPoint\n",
    "import helper_mod\n",
    "from PyQt5.QtCore import QVariant\nfrom PyQt5 import QtCore, sip\nimport osgeo.ogr\n",
    "import pytest\nshapely = pytest.importorskip('shapely')\n",
    # c++ is reached through build-essential's dependencies and the alternatives links
    "import subprocess, shutil\nsubprocess.run(['c++', '--version'])\nshutil.which('ogr2ogr')\n",
    "import subprocess\nsubprocess.run(['/usr/bin/python3', '-c', 'pass'])\n",
])
def test_what_the_list_provides_passes(tmp_path, source):
    proc = run(make_tree(tmp_path, source), package_list(tmp_path))
    assert proc.returncode == 0, proc.stdout + proc.stderr


@pytest.mark.parametrize("source, without, message", [
    ("import shapely.geometry\n", {"python3-shapely"},
     "tests/sub/test_x.py:1: module shapely belongs to Debian package python3-shapely"),
    ("from PyQt5.QtSvg import QSvgRenderer\n", {"python3-pyqt5.qtsvg"},
     "module PyQt5.QtSvg belongs to Debian package python3-pyqt5.qtsvg"),
    ("from PyQt5 import QtSql\n", {"python3-pyqt5.qtsql"},
     "module PyQt5.QtSql belongs to Debian package python3-pyqt5.qtsql"),
    ("import pytest\n\ndef test():\n    pytest.importorskip('pyproj')\n", {"python3-pyproj"},
     "tests/sub/test_x.py:4: module pyproj belongs to Debian package python3-pyproj"),
    ("import no_such_module_for_the_check\n", set(), "module no_such_module_for_the_check is not installed"),
    ("from osgeo import no_such_submodule_for_the_check\n", set(),
     "module osgeo.no_such_submodule_for_the_check is not installed"),
    ("import subprocess\nsubprocess.run(['gpsbabel', '-V'])\n", {"gpsbabel"},
     "program gpsbabel belongs to Debian package gpsbabel, which neither is in"),
    ("import shutil\nshutil.which('no-such-program-for-the-check')\n", set(),
     "program no-such-program-for-the-check is not installed"),
])
def test_what_the_list_lacks_is_named(tmp_path, source, without, message):
    proc = run(make_tree(tmp_path, source), package_list(tmp_path, without))
    assert proc.returncode == 1
    assert message in proc.stdout, proc.stdout


def test_module_installed_by_hand_is_refused(tmp_path):
    extra = tmp_path / "site"
    extra.mkdir()
    (extra / "handmade_for_the_check.py").write_text("")
    env = dict(os.environ, PYTHONPATH=str(extra))
    proc = run(make_tree(tmp_path, "import handmade_for_the_check\n"), package_list(tmp_path), env)
    assert proc.returncode == 1
    assert "module handmade_for_the_check (%s) belongs to no Debian package" % (extra / "handmade_for_the_check.py") \
        in proc.stdout
