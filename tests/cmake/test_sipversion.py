"""The driver's replacements of private parts of the binding generator hold
for one release: configuring the build, and running the driver, stop with a
clear message under any other."""
import importlib.util
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location("sipversion", ROOT / "cmake" / "sipversion.py")
sipversion = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sipversion)


@pytest.fixture
def other_release(tmp_path):
    """An environment whose generator package claims another release."""
    fake = tmp_path / "fake" / "sipbuild"
    fake.mkdir(parents=True)
    (fake / "__init__.py").write_text('SIP_VERSION_STR = "6.9.1"\n')
    env = dict(os.environ, PYTHONPATH=str(tmp_path / "fake"))
    return env


def test_the_installed_release_is_the_one_written_for():
    assert sipversion.installed() == sipversion.GENERATOR_VERSION


@pytest.mark.parametrize("command", [
    lambda tmp: ["cmake", "-S", str(ROOT), "-B", str(tmp / "build"), "-G", "Ninja"],
    lambda tmp: ["/usr/bin/python3", str(ROOT / "cmake" / "sipgen.py"), str(tmp), "_core", "8", str(tmp / "package")],
], ids=["configure", "driver"])
def test_another_release_stops_with_a_message(tmp_path, other_release, command):
    proc = subprocess.run(command(tmp_path), env=other_release, capture_output=True, text=True, timeout=300)
    out = proc.stdout + proc.stderr
    assert proc.returncode != 0, out
    assert "release 6.9.1" in out and "of release %s only" % sipversion.GENERATOR_VERSION in out, out
    assert "Traceback" not in out
