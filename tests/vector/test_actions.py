"""Actions and their list: the by-index rules, the second list type, the
expansion of [% %] parts, and running actions with hostile values: a value
stays one argument (or one literal) and never becomes shell or Python
syntax."""
import json
import os
import sys
import time
import warnings

import pytest

from orvo._core import (OrvAction, OrvActionManager, OrvAttributeAction, OrvExpressionContext,
                        OrvExpressionContextScope, OrvExpressionContextUtils, OrvFeature, OrvPythonRunner)
from vectorutils import memory_layer

HOSTILE = [
    "; rm -rf x",
    "$(touch pwned)",
    "`touch pwned`",
    "a' ; touch pwned; echo 'b",
    'a" ; touch pwned; echo "b',
    "new\nline && touch pwned",
    "\\'); __import__('os').system('touch pwned'); ('",
    "{__import__('os').system('touch pwned')}",
    "",
    "plain",
]


@pytest.fixture
def layer():
    return memory_layer(rows=[(["first", 7, 0.5], "POINT(1 2)")])


def feature(layer, name):
    f = next(iter(layer.getFeatures()))
    f.setAttribute(0, name)
    return f


def test_manager_index_rules():
    m = OrvActionManager(None)
    assert (m.size(), m.defaultAction(), m.layer()) == (0, -1, None)
    for bad in (0, -1):
        with pytest.raises(KeyError, match=str(bad)):
            m.at(bad)
        with pytest.raises(KeyError, match=str(bad)):
            m[bad]
    for i in range(4):
        m.addAction(OrvAction.Generic, "a%d" % i, "echo %d" % i)
    with pytest.raises(KeyError, match="-1"):
        m[-1]
    for stored, shown in ((3, 3), (4, -1), (-5, -1), (0, 0)):
        m.setDefaultAction(stored)
        assert m.defaultAction() == shown
    m.setDefaultAction(3)
    kept = m.at(3)
    copy = OrvActionManager(m)
    m.clearActions()
    assert m.defaultAction() == -1 and m.size() == 0
    assert kept.name() == "a3" and copy.size() == 4 and copy.defaultAction() == 3
    copy.removeAction(0)
    assert [a.name() for a in copy.listActions()] == ["a1", "a2", "a3"]


def test_action_constructors():
    a = OrvAction(OrvAction.Unix, "n", "ls", True)
    assert (a.showInAttributeTable(), a.shortTitle(), a.iconPath(), a.capture()) == (True, "", "", True)
    b = OrvAction(OrvAction.OpenUrl, "n", "http://x", "/i.png", False, False, shortTitle="s")
    assert (b.showInAttributeTable(), b.shortTitle(), b.iconPath(), b.type()) == (False, "s", "/i.png", OrvAction.OpenUrl)
    c = OrvAction(OrvAction.Generic, "n", "x", "/i.png", False, shortTitle="t")
    assert (c.shortTitle(), c.showInAttributeTable()) == ("t", True)
    with pytest.raises(TypeError):
        OrvAction(OrvAction.Generic, "n", "x", False, shortTitle="t")
    assert OrvAction(c).action() == "x"
    assert OrvAction(OrvAction.Generic, "n", "x", False).runable()
    assert not OrvAction(OrvAction.Windows, "n", "x", False).runable()


def test_attribute_action_is_its_own_type(layer):
    aa = OrvAttributeAction(layer)
    m = OrvActionManager(layer)
    assert not isinstance(aa, OrvActionManager) and not isinstance(m, OrvAttributeAction)
    with pytest.raises(TypeError):
        OrvAttributeAction(m)
    with pytest.raises(TypeError):
        aa.addAction(OrvAction(OrvAction.Generic, "n", "x", False))
    with pytest.raises(KeyError, match="0"):
        aa[0]
    f = feature(layer, "v")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        assert aa.expandAction('[% "name" %]', f) == "v"
        m.doActionFeatureWithSubstitution(0, f, None)
    assert seen == []
    with pytest.warns(DeprecationWarning):
        m.expandAction('[% "name" %]', f)
    with pytest.warns(DeprecationWarning):
        aa.doActionFeatureWithSubstitution(0, f, None)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            m.expandAction("x", f)


def test_expansion_for_display(layer):
    m = OrvAttributeAction(layer)
    f = feature(layer, "Ann")
    assert m.expandAction('hi [% "name" %] [% "pop" * 2 %] [% $currfield %] [% bad( %]', f,
                          substitutionMap={"$currfield": 3}) == "hi Ann 14 3 [% bad( %]"
    # The old form: %name and %% (the clicked value); longer names first.
    assert m.expandAction("%name/%pop/%%", {0: "Ann", 1: 7}, 1) == "Ann/7/7"


def run_and_wait(path, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path):
            time.sleep(0.05)
            with open(path) as fh:
                text = fh.read()
            if text:
                return json.loads(text)
        time.sleep(0.05)
    raise AssertionError("the action did not run")


@pytest.mark.parametrize("capture", [True, False])
@pytest.mark.parametrize("value", HOSTILE)
def test_command_values_stay_single_arguments(layer, tmp_path, monkeypatch, value, capture):
    monkeypatch.chdir(tmp_path)
    out = tmp_path / "argv.json"
    script = "import json,sys; open(sys.argv[1] + '.tmp','w').write(json.dumps(sys.argv[2:])); __import__('os').rename(sys.argv[1] + '.tmp', sys.argv[1])"
    text = "%s -c \"%s\" '%s' [%% \"name\" %%] 'x [%% \"name\" %%] y'" % (sys.executable, script, out)
    m = layer.actions()
    m.addAction(OrvAction.Generic, "argv", text, capture)
    m.doActionFeature(0, feature(layer, value))
    assert run_and_wait(str(out)) == [value, "x %s y" % value]
    assert not (tmp_path / "pwned").exists() and not os.path.exists("x")


@pytest.mark.parametrize("value", HOSTILE)
def test_shell_script_gets_values_as_parameters(layer, tmp_path, monkeypatch, value):
    monkeypatch.chdir(tmp_path)
    out = tmp_path / "out.txt"
    # The value inside the script: unquoted, in double quotes and in single quotes.
    text = "sh -c 'printf \"%%s|%%s|\" [%% \"name\" %%] \"<[%% \"name\" %%]>\" > %s; printf '\"'\"'<[%% \"name\" %%]>'\"'\"' >> %s'" % (out, out)
    m = layer.actions()
    m.addAction(OrvAction.Unix, "sh", text, True)
    m.doActionFeature(0, feature(layer, value))
    assert out.read_text() == "%s|<%s>|<%s>" % (value, value, value)
    assert not (tmp_path / "pwned").exists()


class Runner(OrvPythonRunner):
    def __init__(self):
        super().__init__()
        self.namespace = {}

    def runCommand(self, command, messageOnError=""):
        exec(command, self.namespace)
        return True

    def evalCommand(self, command, result):
        return True


@pytest.mark.parametrize("value", HOSTILE)
def test_python_actions_get_values_as_literals(layer, tmp_path, monkeypatch, value):
    monkeypatch.chdir(tmp_path)
    runner = Runner()
    OrvPythonRunner.setInstance(runner)
    try:
        code = ("got = [[% \"name\" %], '[% \"name\" %]', \"[% \"name\" %]\", '''<[% \"name\" %]>''', "
                "f'[% \"name\" %]', [% \"pop\" %], [% NULL %]]  # [% \"name\" %]")
        m = layer.actions()
        m.addAction(OrvAction.GenericPython, "py", code)
        m.doActionFeature(0, feature(layer, value))
        assert runner.namespace["got"] == [value, value, value, "<%s>" % value, value, 7, None]
        assert not (tmp_path / "pwned").exists()
    finally:
        OrvPythonRunner.setInstance(Runner())


def test_raw_string_with_a_quote_is_not_run(layer, tmp_path):
    runner = Runner()
    OrvPythonRunner.setInstance(runner)
    m = layer.actions()
    m.addAction(OrvAction.GenericPython, "py", "got = r'[% \"name\" %]'")
    m.doActionFeature(0, feature(layer, "it's"))
    assert "got" not in runner.namespace
    m.doActionFeature(0, feature(layer, "fine"))
    assert runner.namespace["got"] == "fine"


def test_actions_with_context_and_substitution(layer, tmp_path):
    runner = Runner()
    OrvPythonRunner.setInstance(runner)
    m = layer.actions()
    m.addAction(OrvAction.GenericPython, "py", "got = ([% @extra %], [% \"pop\" %], [% $currfield %])")
    f = feature(layer, "z")
    ctx = OrvExpressionContextUtils.createFeatureBasedContext(f, layer.fields())
    scope = OrvExpressionContextScope("s")
    scope.setVariable("extra", "e")
    ctx.appendScope(scope)
    m.doAction(0, f, ctx, substitutionMap={"$currfield": "k'"})
    assert runner.namespace["got"] == ("e", 7, "k'")
    scope2 = OrvExpressionContextScope()
    scope2.setVariable("extra", 1)
    # $currfield: the value of the clicked field (here "pop").
    m.doActionFeature(0, f, defaultValueIndex=1, scope=scope2)
    assert runner.namespace["got"] == (1, 7, 7)
