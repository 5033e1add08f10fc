import os
import shutil
import time

import pytest

from toolrun import run

# Variables that make Qt's desktop services pick a desktop-specific opener.
_DESKTOP_VARS = ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                 "BROWSER", "DEFAULT_BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")


@pytest.fixture(scope="module")
def linkview(bin_dir):
    return os.path.join(bin_dir, "linkview")


@pytest.fixture
def opener(tmp_path):
    """A stand-in for the desktop's URL opener: records its arguments."""
    bindir = tmp_path / "bin"
    bindir.mkdir()
    log = tmp_path / "opened"
    script = bindir / "xdg-open"
    script.write_text('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >> "%s"\n' % log)
    script.chmod(0o755)
    env = {k: v for k, v in os.environ.items() if k not in _DESKTOP_VARS}
    env["PATH"] = "%s:%s" % (bindir, env["PATH"])
    env["XDG_RUNTIME_DIR"] = str(tmp_path)
    env["HOME"] = str(tmp_path)
    return env, log


def _opened(log):
    # The opener runs detached; it has normally written before linkview's
    # one-second wait ends, but give a slow machine some slack.
    for _ in range(100):
        if log.exists() and log.read_text().endswith("\n"):
            return log.read_text().splitlines()
        time.sleep(0.1)
    return []


@pytest.mark.parametrize("url, expected", [
    ("https://example.invalid/path?q=1", "https://example.invalid/path?q=1"),
    ("https://example.invalid/a b", "https://example.invalid/a%20b"),
    ("file:///tmp/some%20file.txt", "file:///tmp/some%20file.txt"),
    # Text beyond ASCII comes in the locale's encoding and is percent-encoded
    # once, as urllib.parse.quote encodes it.
    ("https://example.invalid/wiki/K\u00f6ln", "https://example.invalid/wiki/K%C3%B6ln"),
    ("https://example.invalid/\u00c7a\u011f?q=\u0131", "https://example.invalid/%C3%87a%C4%9F?q=%C4%B1"),
])
@pytest.mark.skipif(shutil.which("xvfb-run") is None, reason="xvfb-run is not installed")
def test_url_reaches_the_desktop_opener(linkview, opener, url, expected):
    env, log = opener
    env["QT_QPA_PLATFORM"] = "xcb"
    env["LC_ALL"] = "C.UTF-8"
    p = run(["xvfb-run", "-a", linkview, url, "https://example.invalid/second"], env=env, timeout=60)
    assert p.returncode == 0, p.stderr
    assert _opened(log) == [expected]


def test_missing_argument(linkview):
    p = run([linkview])
    assert p.returncode == 1
    assert p.stderr == b"URL argument missing\n"
    assert p.stdout == b""


def test_no_display_is_not_a_crash(linkview, opener):
    # Without any display Qt 5 cannot reach a desktop; the program still
    # makes the call and ends normally.
    env, _ = opener
    p = run([linkview, "https://example.invalid/"], env=env, timeout=60)
    assert p.returncode == 0, p.stderr
