"""Contexts, scopes, scoped functions, scale and optional expressions, intervals."""
import gc

import pytest
from PyQt5.QtCore import QSettings
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvExpressionContextUtils,
                        OrvInterval, OrvOptionalExpression, OrvScaleExpression, OrvScopedExpressionFunction)

StaticVariable = OrvExpressionContextScope.StaticVariable


class Greeting(OrvScopedExpressionFunction):
    def __init__(self):
        super().__init__("greet", 1, "Custom")

    def func(self, values, context, parent):
        return "hello %s from %s" % (values[0], context.variable("place"))

    def clone(self):
        return Greeting()


def test_variables_resolve_from_the_last_scope():
    ctx = OrvExpressionContext()
    assert ctx.scopeCount() == 0 and ctx.scopes() == []
    outer = OrvExpressionContextScope("outer")
    outer.setVariable("place", "Porto")
    outer.setVariable("n", 1)
    inner = OrvExpressionContextScope(name="inner")
    inner.setVariable("n", 2)
    assert (ctx << outer << inner) is ctx
    assert ctx.scopes() == [outer, inner]
    assert ctx.variable("n") == 2 and ctx.variable("place") == "Porto"
    assert ctx.activeScopeForVariable("place") is outer
    assert ctx.indexOfScope(inner) == 1 and ctx.indexOfScope("outer") == 0 and ctx.indexOfScope(None) == -1
    assert OrvExpression("(@n * 10) || @place").evaluate(ctx) == "20Porto"
    assert OrvExpression("@missing").evaluate(ctx) is None
    assert ctx.variableNames() == ["n", "place"]
    del outer, inner
    gc.collect()
    assert ctx.lastScope().name() == "inner"  # the context owns its scopes
    popped = ctx.popScope()
    assert popped.name() == "inner" and ctx.scopeCount() == 1
    assert ctx.variable("n") == 1
    ctx.appendScope(None)
    assert ctx.scopeCount() == 1
    with pytest.raises(TypeError):
        ctx << 1


def test_copied_contexts_are_independent():
    ctx = OrvExpressionContext()
    s = OrvExpressionContextScope("s")
    s.setVariable("a", 1)
    ctx.appendScope(s)
    copy = OrvExpressionContext(ctx)
    s.setVariable("a", 2)
    assert copy.variable("a") == 1 and ctx.variable("a") == 2


def test_static_variables_and_read_only_flags():
    v = StaticVariable()
    assert (v.name, v.value, v.readOnly) == ("", None, False)
    v = StaticVariable("x", 5, readOnly=True)
    s = OrvExpressionContextScope()
    s.addVariable(v)
    assert s.isReadOnly("x") and s.variable("x") == 5 and s.variableCount() == 1
    s.setVariable("x", 6)
    assert s.isReadOnly("x") and s.variable("x") == 6
    v.name = "y"
    assert v.name == "y"
    s.setVariable("_hidden", 1)
    assert s.filteredVariableNames() == ["x"] and s.variableNames() == ["_hidden", "x"]
    assert s.removeVariable("x") and not s.removeVariable("x")
    with pytest.raises(TypeError):
        s.addVariable(None)


def test_scoped_function_owned_by_the_scope_and_called_with_the_context():
    s = OrvExpressionContextScope()
    f = Greeting()
    assert f.isContextual()
    s.addFunction("greet", f)
    assert s.function("greet") is f
    # A second scope given the function gets a copy of its own.
    other = OrvExpressionContextScope()
    other.addFunction("greet", f)
    assert other.function("greet") is not f and isinstance(other.function("greet"), Greeting)
    s.addFunction("nothing", None)
    assert s.functionNames() == ["greet"] and not s.hasFunction("nothing")
    del f
    gc.collect()
    s.setVariable("place", "Faro")
    ctx = OrvExpressionContext()
    ctx.appendScope(s)
    assert ctx.hasFunction("greet") and ctx.functionNames() == ["greet"]
    assert ctx.function("greet").func(["you"], ctx, None) == "hello you from Faro"
    copy = OrvExpressionContext(ctx)  # copies clone the functions through Python
    assert copy.function("greet") is not ctx.function("greet")
    assert copy.function("greet").func(["me"], copy, None) == "hello me from Faro"
    with pytest.raises(TypeError):
        OrvScopedExpressionFunction("x", 0, "g")


def test_prepare_reports_a_function_its_context_cannot_resolve():
    # A scoped function of the name exists, so the name parses; the context
    # given holds none.
    elsewhere = Greeting()
    e = OrvExpression("greet('you')")
    assert not e.hasParserError()
    assert not e.prepare(OrvExpressionContext())
    assert "function is not known: greet" in e.evalErrorString()
    s = OrvExpressionContextScope()
    s.addFunction("greet", Greeting())
    s.setVariable("place", "Faro")
    ctx = OrvExpressionContext()
    ctx.appendScope(s)
    assert e.prepare(ctx) and e.evalErrorString() == ""
    assert e.evaluate(ctx) == "hello you from Faro"


def test_global_and_project_variables(tmp_path):
    QSettings.setPath(QSettings.IniFormat, QSettings.UserScope, str(tmp_path))
    QSettings.setDefaultFormat(QSettings.IniFormat)
    OrvExpressionContextUtils.setGlobalVariables({})
    OrvExpressionContextUtils.setGlobalVariable("team", "gis")
    scope = OrvExpressionContextUtils.globalScope()
    assert scope.name() == "Global" and scope.variable("team") == "gis"
    assert scope.isReadOnly("orvo_version") and not scope.isReadOnly("team")
    with pytest.raises(TypeError):
        OrvExpressionContextUtils.setGlobalVariables({"a": 1})
    OrvExpressionContextUtils.setProjectVariables({"title": "Demo"})
    OrvExpressionContextUtils.setProjectVariable("year", 2024)
    ctx = OrvExpressionContext()
    ctx << OrvExpressionContextUtils.globalScope() << OrvExpressionContextUtils.projectScope()
    assert OrvExpression("@team || ' ' || @title || ' ' || @year").evaluate(ctx) == "gis Demo 2024"
    OrvExpressionContextUtils.setProjectVariables({})


def test_register_context_functions_is_repeatable():
    assert OrvExpressionContextUtils.registerContextFunctions() is None
    count = OrvExpression.functionCount()
    OrvExpressionContextUtils().registerContextFunctions()
    assert OrvExpression.functionCount() == count
    ctx = OrvExpressionContext()
    ctx << OrvExpressionContextUtils.projectScope()
    scope = OrvExpressionContextScope()
    scope.setVariable("place", "Faro")
    ctx << scope
    assert OrvExpression("var('place') || eval('@place')").evaluate(ctx) == "FaroFaro"


def test_cached_values_and_highlighting():
    ctx = OrvExpressionContext()
    ctx.setCachedValue("k", [1, 2])
    assert ctx.hasCachedValue("k") and ctx.cachedValue("k") == [1, 2]
    ctx.clearCachedValues()
    assert not ctx.hasCachedValue("k")
    ctx.setHighlightedVariables(["a"])
    assert ctx.isHighlightedVariable("a") and not ctx.isHighlightedVariable("b")
    ctx.setOriginalValueVariable(12)
    assert OrvExpression("@value + 1").evaluate(ctx) == 13
    assert OrvExpressionContext.EXPR_ORIGINAL_VALUE == "value"


@pytest.mark.parametrize("kind, exponent", [
    (OrvScaleExpression.Linear, 1), (OrvScaleExpression.Area, 0.5), (OrvScaleExpression.Flannery, 0.57),
    (OrvScaleExpression.Exponential, 2),
])
def test_scale_expressions_round_trip(kind, exponent):
    s = OrvScaleExpression(kind, '"pop"', 0, 100, 1, 10, nullSize=0.5, exponent=exponent)
    assert int(s) == 1
    parsed = OrvScaleExpression(s.expression())
    for x in (parsed, OrvScaleExpression(s)):
        assert x.type() == kind and x.baseExpression() == '"pop"'
        assert (x.minValue(), x.maxValue(), x.minSize(), x.maxSize(), x.nullSize()) == (0, 100, 1, 10, 0.5)
        assert x.exponent() == pytest.approx(exponent)
    assert s.size(0) == 1 and s.size(100) == 10 and s.size(1000) == 10
    assert s.size(50) == pytest.approx(1 + 0.5 ** exponent * 9)


def test_scale_expression_from_other_text():
    s = OrvScaleExpression("1 + 1")
    assert s.type() == OrvScaleExpression.Unknown and int(s) == 0
    assert s.evaluate() == 2
    assert OrvScaleExpression(OrvScaleExpression.Linear, "x", 0, 1, 0, 1).nullSize() == 0


def test_optional_expressions():
    o = OrvOptionalExpression()
    assert not o and not o.enabled()
    o = OrvOptionalExpression(OrvExpression("1 + 1"))
    assert o and o.data().expression() == "1 + 1"
    assert o.data() is not o.data()
    same = OrvOptionalExpression(OrvExpression("1 + 1"), True)
    assert (o == same) == 1 and type(o == same) is int
    same.setEnabled(False)
    assert (o == same) == 0
    assert (o == 5) is False
    copy = OrvOptionalExpression(o)
    copy.setEnabled(False)
    assert o.enabled()
    with pytest.raises(TypeError):
        o.setData(None)
    doc = QDomDocument()
    el = doc.createElement("prop")
    o.writeXml(el)
    back = OrvOptionalExpression()
    back.readXml(el)
    assert back.enabled() and back.data().expression() == "1 + 1"


def test_intervals():
    i = OrvExpression.Interval(3600)
    assert (i.hours(), i.minutes(), i.seconds()) == (1.0, 60.0, 3600.0)
    assert OrvExpression.Interval(86400).days() == 1.0
    assert OrvExpression.Interval(seconds=31557600).years() == 1.0
    assert OrvExpression.Interval(2592000).months() == 1.0 and OrvExpression.Interval(604800).weeks() == 1.0
    i.setValid(False)
    assert not i.isValid() and i.seconds() == 3600
    assert OrvExpression.Interval(5) == OrvExpression.Interval(5)
    assert not (OrvExpression.Interval(5) != OrvExpression.Interval(5))
    assert (OrvExpression.Interval(5) == 5) is False
    assert OrvExpression.Interval.fromString("2 days").days() == 2
    node = OrvExpression.NodeBinaryOperator(OrvExpression.boPlus, None, None)
    from PyQt5.QtCore import QDate, QDateTime, QTime
    start = QDateTime(QDate(2020, 1, 1), QTime(0, 0))
    assert node.computeDateTimeFromInterval(start, OrvInterval(86400)) == QDateTime(QDate(2020, 1, 2), QTime(0, 0))
    with pytest.raises(TypeError):
        node.computeDateTimeFromInterval(start, OrvExpression.Interval(86400))
    with pytest.raises(TypeError):
        node.computeDateTimeFromInterval(5, OrvInterval(1))


@pytest.mark.parametrize("text, days", [
    ("to_date('2020-01-10') - to_date('2020-01-01')", 9),
    ("to_interval('3 days') - to_interval('1 day')", 2),
    ("age('2020-01-02', '2020-01-01')", 1),
])
def test_interval_values(text, days):
    v = OrvExpression(text).evaluate()
    assert isinstance(v, OrvInterval) and v.days() == days


@pytest.mark.parametrize("text, expected", [
    ("day(to_date('2020-01-10') - to_date('2020-01-01'))", 9.0),
    ("hour(to_interval('90 minutes'))", 1.5),
    ("to_interval('1 day') > to_interval('2 hours')", True),
    ("to_datetime('2020-01-01T00:00:00') + to_interval('1 day 2 hours') = to_datetime('2020-01-02T02:00:00')", True),
    ("to_datetime('2020-01-02T00:00:00') - to_interval('1 day') = to_datetime('2020-01-01T00:00:00')", True),
])
def test_interval_arithmetic(text, expected):
    assert OrvExpression(text).evaluate() == expected


class Twice(OrvScopedExpressionFunction):
    """A scoped function without clone()."""

    def __init__(self):
        super().__init__("twice", 1, "Custom")

    def func(self, values, context, parent):
        return values[0] * 2


def test_scoped_functions_live_while_a_scope_holds_them():
    ctx = OrvExpressionContext()
    ctx.appendScope(OrvExpressionContextScope("s"))
    # Added through a passing handle of a scope the context made: the
    # function outlives both that handle and the caller's name for it.
    f = Twice()
    ctx.lastScope().addFunction("twice", f)
    del f
    gc.collect()
    assert ctx.function("twice").func([21], ctx, None) == 42
    # A copy shares a function that gives no clone; one that gives a clone gets it.
    greet = Greeting()
    ctx.lastScope().addFunction("greet", greet)
    copy = OrvExpressionContext(ctx)
    assert copy.function("twice") is ctx.function("twice")
    assert copy.function("greet") is not greet and isinstance(copy.function("greet"), Greeting)
    del ctx, greet
    gc.collect()
    copy.lastScope().setVariable("place", "Braga")
    assert copy.function("twice").func([5], copy, None) == 10
    assert copy.function("greet").func(["me"], copy, None) == "hello me from Braga"
    # A function replaced under its name goes with the last scope that holds it.
    scope = OrvExpressionContextScope()
    scope.addFunction("twice", Twice())
    scope.addFunction("twice", Greeting())
    assert isinstance(scope.function("twice"), Greeting)


class Upper(OrvScopedExpressionFunction):
    """Shadows the registry's upper() where a scope holds it."""

    def __init__(self, tag):
        super().__init__("upper", 1, "Custom")
        self.tag = tag

    def func(self, values, context, parent):
        return "%s:%s" % (self.tag, values[0])

    def clone(self):
        return Upper(self.tag)


def test_expression_text_calls_scoped_functions_by_name():
    outer, inner = OrvExpressionContextScope("outer"), OrvExpressionContextScope("inner")
    outer.setVariable("place", "Faro")
    outer.addFunction("greet", Greeting())
    outer.addFunction("twice", Twice())
    ctx = OrvExpressionContext()
    ctx << outer << inner
    e = OrvExpression("greet('Ana') || ' / ' || TWICE(@n)")
    assert not e.hasParserError(), e.parserErrorString()
    inner.setVariable("n", 4)
    assert e.evaluate(ctx) == "hello Ana from Faro / 8"
    assert not e.hasEvalError()
    # Innermost scope first, then the registry.
    assert OrvExpression("upper('a')").evaluate(ctx) == "A"
    outer.addFunction("upper", Upper("outer"))
    assert OrvExpression("upper('a')").evaluate(ctx) == "outer:a"
    inner.addFunction("upper", Upper("inner"))
    assert OrvExpression("upper('a')").evaluate(ctx) == "inner:a"
    # The expression tree keeps the name, so a copy or a dump reparsed still finds it.
    assert OrvExpression(OrvExpression(e.dump())).evaluate(ctx) == "hello Ana from Faro / 8"


@pytest.mark.parametrize("text, error", [
    ("greet('x')", "function is not known: greet"),
    ("twice(1, 2)", "function twice was called with the wrong number of arguments (expected 1, got 2)"),
    ("twice(x:=1)", "twice does not support named parameters"),
])
def test_scoped_function_calls_that_find_no_function_fail_when_evaluated(text, error):
    scope = OrvExpressionContextScope("s")
    scope.addFunction("twice", Twice())
    elsewhere = Greeting()  # a greet() exists, in no scope of the context
    ctx = OrvExpressionContext()
    ctx << scope
    e = OrvExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    assert e.evaluate(ctx) is None
    assert e.hasEvalError() and error in e.evalErrorString()
    assert e.evaluate() is None and e.hasEvalError()


SCOPE_DELETED_BY_CONTEXT = """
    import gc, json
    from orvo._core import OrvExpressionContext, OrvExpressionContextScope, OrvExpressionContextUtils
    ctx = OrvExpressionContext()
    scope = {make}
    {hand}
    del ctx
    gc.collect()
    try:
        scope.setVariable("x", 1)
        print(json.dumps("no error"))
    except RuntimeError as e:
        print(json.dumps(str(e)))
"""


@pytest.mark.parametrize("make", ["OrvExpressionContextScope('s')", "OrvExpressionContextUtils.globalScope()"])
@pytest.mark.parametrize("hand", ["ctx.appendScope(scope)", "ctx << scope"])
def test_scope_deleted_by_its_context_raises(run_py, make, hand):
    message = run_py(SCOPE_DELETED_BY_CONTEXT.format(make=make, hand=hand))
    assert message == "wrapped C/C++ object of type OrvExpressionContextScope has been deleted"


def test_a_scope_belongs_to_one_context():
    ctx = OrvExpressionContext()
    scope = OrvExpressionContextScope("s")
    scope.setVariable("v", 5)
    ctx << scope
    # A scope that a context holds goes to another as a copy of its own.
    for hand in (lambda c: c.appendScope(scope), lambda c: c << scope):
        second = OrvExpressionContext()
        hand(second)
        copy = second.scope(0)
        assert copy is not scope and (copy.name(), copy.variable("v")) == ("s", 5)
        assert ctx.scopes() == [scope]
    other = OrvExpressionContext()
    other.appendScope(ctx.popScope())  # given back by the first, it may go to another
    assert other.scopes() == [scope] and ctx.scopeCount() == 0
