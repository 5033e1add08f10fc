import os
import signal
import subprocess

import pytest

from toolrun import run


@pytest.fixture(scope="module")
def runwrap(bin_dir):
    return os.path.join(bin_dir, "runwrap")


def test_without_command_exits_1_silently(runwrap):
    p = run([runwrap])
    assert (p.returncode, p.stdout, p.stderr) == (1, b"", b"")


@pytest.mark.parametrize("kind", ["missing", "not_executable", "directory"])
def test_command_that_cannot_run_exits_127(runwrap, tmp_path, kind):
    if kind == "missing":
        cmd = "no-such-command-here"
    elif kind == "not_executable":
        f = tmp_path / "script"
        f.write_text("#!/bin/sh\necho ran\n")
        f.chmod(0o644)
        cmd = str(f)
    else:
        cmd = str(tmp_path)
    p = run([runwrap, cmd, "arg"])
    assert p.returncode == 127
    assert p.stdout == b""
    assert p.stderr == ("%s: Command not found\n" % cmd).encode()


def test_arguments_reach_the_command_unchanged(runwrap, tmp_path):
    args = ["one", "two words", "", "-x", "*", "$HOME"]
    p = run([runwrap, "sh", "-c", 'for a in "$0" "$@"; do printf "<%s>" "$a"; done', *args])
    assert p.returncode == 0
    assert p.stdout.decode() == "".join("<%s>" % a for a in args)


def test_command_is_found_on_the_search_path_and_keeps_its_status(runwrap, tmp_path):
    script = tmp_path / "mytool"
    script.write_text('#!/bin/sh\necho "name=$0"\nexit 7\n')
    script.chmod(0o755)
    env = dict(os.environ, PATH="%s:%s" % (tmp_path, os.environ["PATH"]))
    p = run([runwrap, "mytool"], env=env)
    assert p.returncode == 7
    assert p.stdout.decode().strip() == "name=%s" % script


def _ignore_int_quit():
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)


def _ignored_signals(status_text):
    for line in status_text.splitlines():
        if line.startswith("SigIgn:"):
            mask = int(line.split()[1], 16)
            return {s for s in (signal.SIGINT, signal.SIGQUIT) if mask & (1 << (s - 1))}
    raise AssertionError("no SigIgn line")


def test_ignored_signals_are_restored_to_default(runwrap):
    # Without runwrap the command inherits the parent's ignored signals...
    direct = run(["cat", "/proc/self/status"], preexec_fn=_ignore_int_quit)
    assert _ignored_signals(direct.stdout.decode()) == {signal.SIGINT, signal.SIGQUIT}
    # ...through runwrap it gets both at their default.
    wrapped = run([runwrap, "cat", "/proc/self/status"], preexec_fn=_ignore_int_quit)
    assert wrapped.returncode == 0
    assert _ignored_signals(wrapped.stdout.decode()) == set()


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGQUIT])
def test_command_dies_of_the_signal(runwrap, sig):
    child = subprocess.Popen([runwrap, "sh", "-c", "echo ready; exec sleep 30"], stdout=subprocess.PIPE,
                             preexec_fn=_ignore_int_quit)
    try:
        assert child.stdout.readline() == b"ready\n"
        child.send_signal(sig)
        assert child.wait(20) == -sig
    finally:
        child.kill()
        child.wait()
        child.stdout.close()
