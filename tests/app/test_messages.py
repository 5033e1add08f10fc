import gc

import pytest

from orvo._core import (OrvLogger, OrvMessageLog, OrvMessageLogConsole, OrvMessageOutput,
                        OrvMessageOutputConsole, OrvPythonRunner, OrvRuntimeProfiler)


def test_message_log_signal_carries_message_tag_and_level():
    log = OrvMessageLog.instance()
    assert OrvMessageLog.instance() is log
    got = []
    log.messageReceived.connect(lambda *a: got.append(a))
    try:
        OrvMessageLog.logMessage("plain")
        OrvMessageLog.logMessage("tagged", "Tag", OrvMessageLog.CRITICAL)
        OrvMessageLog.logMessage("info", level=OrvMessageLog.INFO)
    finally:
        log.messageReceived.disconnect()
    assert got == [("plain", "", OrvMessageLog.WARNING), ("tagged", "Tag", OrvMessageLog.CRITICAL),
                   ("info", "", OrvMessageLog.INFO)]
    with pytest.raises(TypeError):
        OrvMessageLog()


def test_console_log_writes_each_message_to_stderr(run_py):
    proc = run_py("""
        from orvo._core import OrvMessageLog, OrvMessageLogConsole
        console = OrvMessageLogConsole()
        OrvMessageLog.logMessage("first", "Tag")
        console.logMessage("direct", "Other", OrvMessageLog.INFO)
    """, raw=True)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr.splitlines() == ["Tag[1]: first", "Other[0]: direct"]


def test_logger_takes_level_and_file_from_the_environment(run_py, tmp_path):
    log_file = tmp_path / "orvo.log"
    proc = run_py("""
        from orvo._core import OrvLogger
        print(OrvLogger.debugLevel(), OrvLogger.logFile())
        OrvLogger.debug("shown", 2, file=b"mod.py", function=b"f", line=7)
        OrvLogger.debug("hidden", 3)
        OrvLogger.debug("count", 5, 1)
        OrvLogger.debug("nofile", 1, file=None)
        OrvLogger.warning("careful")
        OrvLogger.fatal("fatal but the process goes on")
        print("alive")
    """, env={"ORVO_DEBUG": "2", "ORVO_LOG_FILE": str(log_file)}, raw=True)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == ["2 %s" % log_file, "alive"]
    lines = [line.split(" ", 1)[1] for line in log_file.read_text().splitlines()]
    assert lines == ["mod.py:7 (f): shown", "count: 5", "nofile", "Warning: careful",
                     "Fatal: fatal but the process goes on"]
    assert "hidden" not in proc.stderr and "mod.py:7 (f): shown" in proc.stderr


def test_logger_without_environment_is_quiet(run_py):
    proc = run_py("""
        from orvo._core import OrvLogger
        OrvLogger.debug("x")
        print(OrvLogger.debugLevel(), repr(OrvLogger.logFile()))
    """, env={"ORVO_DEBUG": "", "ORVO_LOG_FILE": ""}, raw=True)
    assert proc.stdout.strip() == "0 ''" and proc.stderr == ""


class RecordingOutput(OrvMessageOutput):
    def __init__(self):
        super().__init__()
        self.calls = []

    def setMessage(self, text, kind):
        self.calls.append(("setMessage", text, kind))

    def appendMessage(self, text):
        self.calls.append(("appendMessage", text))

    def setTitle(self, title):
        self.calls.append(("setTitle", title))

    def showMessage(self, blocking=True):
        self.calls.append(("showMessage", blocking))


def test_python_message_output_receives_the_calls():
    out = RecordingOutput()
    out.setTitle("T")
    out.setMessage("<b>x</b>", OrvMessageOutput.MessageHtml)
    out.appendMessage("y")
    out.showMessage(False)
    assert out.calls == [("setTitle", "T"), ("setMessage", "<b>x</b>", OrvMessageOutput.MessageHtml),
                         ("appendMessage", "y"), ("showMessage", False)]
    assert isinstance(out.calls[1][2], OrvMessageOutput.MessageType)
    with pytest.raises(TypeError):
        OrvMessageOutput()
    with pytest.raises(TypeError):
        OrvMessageOutput.setTitle(out, "abstract")


def test_console_output_and_static_show_message(run_py):
    proc = run_py("""
        from orvo._core import OrvMessageOutput, OrvMessageOutputConsole
        c = OrvMessageOutputConsole()
        done = []
        c.destroyed.connect(lambda: done.append(1))
        c.setTitle("Title")
        c.setMessage("Hello <b>world</b>", OrvMessageOutput.MessageHtml)
        c.appendMessage("!")
        c.showMessage()
        OrvMessageOutput.showMessage("Second", "plain <b>text</b>", OrvMessageOutput.MessageText)
        out = OrvMessageOutput.createMessageOutput()
        del out
        import gc; gc.collect()
        print(done)
    """, raw=True)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr.splitlines() == ["Title:", "Hello world!", "Second:", "plain <b>text</b>"]
    assert proc.stdout.strip() == "[1]"


class Runner(OrvPythonRunner):
    def __init__(self, log):
        super().__init__()
        self.log = log

    def runCommand(self, command, messageOnError=""):
        self.log.append((command, messageOnError))
        return command != "fail"

    def evalCommand(self, command, result):
        return True, repr(eval(command, {}))


def test_python_runner_reaches_the_installed_runner():
    log = []
    try:
        OrvPythonRunner.setInstance(None)
        assert not OrvPythonRunner.isValid()
        assert OrvPythonRunner.run("x") is False
        OrvPythonRunner.setInstance(Runner(log))
        gc.collect()  # the core owns the runner now
        assert OrvPythonRunner.isValid()
        assert OrvPythonRunner.run("print(1)", messageOnError="oops") is True
        assert OrvPythonRunner.run("fail") is False
        assert OrvPythonRunner.eval("6 * 7") == (True, "42")
        assert log == [("print(1)", "oops"), ("fail", "")]
        with pytest.raises(TypeError):
            OrvPythonRunner.runCommand(Runner([]), "x")
    finally:
        OrvPythonRunner.setInstance(None)


def test_python_runner_made_from_another():
    class Copied(Runner):
        def __init__(self, other, log):
            OrvPythonRunner.__init__(self, other)
            self.log = log

    log = []
    try:
        OrvPythonRunner.setInstance(Copied(Runner([]), log))
        gc.collect()
        assert OrvPythonRunner.run("copied") is True and log == [("copied", "")]
        with pytest.raises(TypeError):
            Copied(None, [])
    finally:
        OrvPythonRunner.setInstance(None)


def test_python_runner_whose_method_raises_gives_false(capsys):
    class Broken(OrvPythonRunner):
        def runCommand(self, command, messageOnError=""):
            raise RuntimeError("broken runner")

        def evalCommand(self, command, result):
            raise RuntimeError("broken eval")
    try:
        OrvPythonRunner.setInstance(Broken())
        assert OrvPythonRunner.run("x") is False
        assert OrvPythonRunner.eval("x") == (False, "")
    finally:
        OrvPythonRunner.setInstance(None)
    err = capsys.readouterr().err
    assert "broken runner" in err and "broken eval" in err


class Answering(OrvPythonRunner):
    def __init__(self, answer):
        super().__init__()
        self.answer = answer
        self.seen = []

    def runCommand(self, command, messageOnError=""):
        return True

    def evalCommand(self, command, result):
        self.seen.append((command, result))
        return self.answer


# evalCommand may give the success alone, leaving the text as it was, or
# (success, text); anything else is an invalid result, reported, and False.
@pytest.mark.parametrize("answer, expected, invalid", [
    (True, (True, ""), False),
    (False, (False, ""), False),
    ((True, "42"), (True, "42"), False),
    ((False, "no"), (False, "no"), False),
    ("not a tuple", (False, ""), True),
    (1, (False, ""), True),
    ((True, 5), (False, ""), True),
    ((True,), (False, ""), True),
    (None, (False, ""), True),
])
def test_python_runner_eval_results(capsys, answer, expected, invalid):
    runner = Answering(answer)
    try:
        OrvPythonRunner.setInstance(runner)
        assert OrvPythonRunner.eval("6 * 7") == expected
    finally:
        OrvPythonRunner.setInstance(None)
    assert runner.seen == [("6 * 7", "")]
    assert ("invalid result" in capsys.readouterr().err) == invalid


def test_profiler_records_grouped_times_and_copies_are_independent():
    p = OrvRuntimeProfiler()
    p.beginGroup("load")
    p.start("read")
    p.start("parse")
    p.end()
    p.end()
    p.endGroup()
    p.start("draw")
    p.end()
    times = p.profileTimes()
    assert [t[0] for t in times] == ["load/parse", "load/read", "draw"]
    assert all(isinstance(t, list) and isinstance(t[1], float) and t[1] >= 0 for t in times)
    assert times[1][1] >= times[0][1]
    assert p.totalTime() == pytest.approx(sum(t[1] for t in times))
    q = OrvRuntimeProfiler(p)
    q.clear()
    assert len(p.profileTimes()) == 3 and q.profileTimes() == []
    assert OrvRuntimeProfiler.instance() is OrvRuntimeProfiler.instance()
