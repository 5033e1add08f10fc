import os
import stat


def test_run_process_shows_program_output_and_uses_no_shell(run_py, tmp_path):
    marker = tmp_path / "marker"
    proc = run_py("""
        from PyQt5.QtCore import QTimer
        from orvo._core import OrvApplication, OrvRunProcess
        app = OrvApplication(["prog"], False)
        p = OrvRunProcess.create('echo "two words" $HOME; touch %s', True)
        del p  # the runner lives on until its program is done
        QTimer.singleShot(1500, app.quit)
        app.exec_()
    """ % marker, raw=True)
    assert proc.returncode == 0, proc.stderr
    assert "two words $HOME; touch %s" % marker in proc.stderr
    assert "Done (exit code 0)" in proc.stderr
    assert not marker.exists()


def test_run_process_reports_a_missing_program(run_py):
    proc = run_py("""
        from PyQt5.QtCore import QTimer
        from orvo._core import OrvApplication, OrvRunProcess, OrvMessageLogConsole
        app = OrvApplication(["prog"], False)
        console = OrvMessageLogConsole()
        OrvRunProcess.create("/nonexistent/program arg", True)
        OrvRunProcess.create("", False)
        QTimer.singleShot(500, app.quit)
        app.exec_()
    """, raw=True)
    assert proc.returncode == 0, proc.stderr
    assert 'Unable to run command "/nonexistent/program arg"' in proc.stderr
    assert "No program to run" in proc.stderr


def test_context_help_hands_the_identifier_to_the_help_viewer(run_py, tmp_path):
    prefix = tmp_path / "prefix"
    libexec = prefix / "lib" / "orvo"
    libexec.mkdir(parents=True)
    received = tmp_path / "received"
    viewer = libexec / "orvo_help"
    viewer.write_text("#!/bin/sh\nwhile read line; do echo \"$line\" >> %s; done\n" % received)
    viewer.chmod(viewer.stat().st_mode | stat.S_IXUSR)
    proc = run_py("""
        from PyQt5.QtCore import QTimer
        from orvo._core import OrvApplication, OrvContextHelp
        app = OrvApplication(["prog"], False)
        OrvApplication.setPrefixPath(%r, True)
        OrvContextHelp.run("layer_properties")
        OrvContextHelp.run("two\\nlines")
        QTimer.singleShot(800, app.quit)
        app.exec_()
    """ % str(prefix), raw=True)
    assert proc.returncode == 0, proc.stderr
    assert received.read_text().splitlines() == ["layer_properties", "twolines"]


def test_context_help_without_viewer_is_logged(run_py, tmp_path):
    proc = run_py("""
        from orvo._core import OrvApplication, OrvContextHelp, OrvMessageLogConsole
        OrvApplication.setPrefixPath(%r, True)
        console = OrvMessageLogConsole()
        OrvContextHelp.run("x")
    """ % str(tmp_path / "empty"), raw=True)
    assert proc.returncode == 0, proc.stderr
    assert "help viewer" in proc.stderr and "not installed" in proc.stderr
