"""Function objects, parameters, the registry and Python functions called by the evaluator."""
import concurrent.futures
import gc
import json
import os
import subprocess
import sys
import threading

import pytest
from PyQt5.QtCore import QVariant

from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeature, OrvField,
                        OrvFields)

Function = OrvExpression.Function
Parameter = OrvExpression.Parameter


class Doubler(Function):
    def __init__(self, name="py_double"):
        super().__init__(name, 1, "Custom", "Doubles a number.")
        self.calls = 0
        self.threads = set()

    def funcV2(self, values, context, parent):
        self.calls += 1
        self.threads.add(threading.get_ident())
        return values[0] * 2


@pytest.fixture
def registered():
    made = []

    def register(f):
        assert OrvExpression.registerFunction(f)
        made.append(f.name())
        return f

    yield register
    for name in made:
        OrvExpression.unregisterFunction(name)


def test_python_function_called_from_native_evaluation(registered):
    f = registered(Doubler())
    e = OrvExpression("py_double(21) + 1")
    assert not e.hasParserError(), e.parserErrorString()
    assert e.evaluate() == 43
    assert f.calls == 1
    assert OrvExpression.isFunctionName("PY_DOUBLE")
    assert OrvExpression.Functions()[OrvExpression.functionIndex("py_double")] is f


def test_registered_function_stays_alive_without_python_references(registered):
    registered(Doubler("py_kept"))
    gc.collect()
    assert OrvExpression("py_kept(4)").evaluate() == 8
    assert OrvExpression.unregisterFunction("py_kept")
    e = OrvExpression("py_kept(4)")
    assert e.hasParserError() and "function is not known: py_kept" in e.parserErrorString()
    assert e.evaluate() is None


def test_python_function_called_from_other_threads(registered):
    f = registered(Doubler("py_threaded"))
    e = OrvExpression("py_threaded(5)")
    results = []

    def work():
        for _ in range(50):
            results.append(OrvExpression(e).evaluate())

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [10] * 200
    assert f.calls == 200
    assert threading.get_ident() not in f.threads


def test_function_deleted_while_parsed_expression_still_refers_to_it():
    f = Doubler("py_gone")
    assert OrvExpression.registerFunction(f)
    e = OrvExpression("py_gone(1)")
    assert OrvExpression.unregisterFunction("py_gone")
    del f
    gc.collect()
    assert e.evaluate() is None
    assert e.hasEvalError()


def test_python_function_errors_are_reported_not_raised(registered, capsys):
    class Broken(Function):
        def funcV2(self, values, context, parent):
            raise RuntimeError("boom")

    registered(Broken("py_broken", 0, "Custom"))
    e = OrvExpression("py_broken()")
    assert e.evaluate() is None
    assert "boom" in capsys.readouterr().err


def test_feature_form_func_is_reached_from_context_evaluation(registered):
    class Old(Function):
        def func(self, values, feature, parent):
            return "feature" if feature is not None else "none"

    registered(Old("py_old", 0, "Custom"))
    assert OrvExpression("py_old()").evaluate() == "none"


def test_function_without_implementation_gives_an_error(registered):
    registered(Function("py_empty", 0, "Custom"))
    e = OrvExpression("py_empty()")
    assert e.evaluate() is None
    assert "has no implementation" in e.evalErrorString()


def test_null_arguments_unless_handled(registered):
    registered(Doubler("py_nulls"))

    class Handles(Function):
        def funcV2(self, values, context, parent):
            return "got %r" % (values,)

    registered(Handles("py_handles", 1, "Custom", handlesNull=True))
    assert OrvExpression("py_nulls(NULL)").evaluate() is None
    assert OrvExpression("py_handles(NULL)").evaluate() == "got [None]"


class Values(Function):
    """Answers the values it was handed."""
    def __init__(self, name, params, **kw):
        super().__init__(name, params, "Custom", **kw)

    def funcV2(self, values, context, parent):
        return repr([v.dump() if isinstance(v, OrvExpression.Node) else v for v in values])


@pytest.mark.parametrize("call, handed", [
    ("py_values(1)", [1, 10, "c"]),
    ("py_values(1, 2)", [1, 2, "c"]),
    ("py_values(1, 2, 'x')", [1, 2, "x"]),
    ("py_values(a:=1)", [1, 10, "c"]),
    ("py_values(c:='x', a:=1)", [1, 10, "x"]),
    ("py_values(b:=2, a:=1)", [1, 2, "c"]),
    ("py_values(1, c:='x')", [1, 10, "x"]),
])
def test_left_out_optional_parameters_get_their_defaults(registered, call, handed):
    params = [Parameter("a"), Parameter("b", True, 10), Parameter("c", True, "c")]
    registered(Values("py_values", params))
    e = OrvExpression(call)
    assert e.evaluate() == repr(handed), e.evalErrorString()
    # Lazy functions are handed the defaults as nodes.
    registered(Values("py_lazy_values", params, lazyEval=True))
    lazy = OrvExpression(call.replace("py_values", "py_lazy_values"))
    assert lazy.evaluate() == repr([OrvExpression.quotedValue(v) for v in handed]), lazy.evalErrorString()


def test_builtin_defaults_answer_as_the_call_without_them():
    for left_out, given in [("round(2.5)", "round(2.5, 0)"), ("round(value:=2.5)", "round(2.5)"),
                            ("wordwrap('a b c', 3)", "wordwrap('a b c', 3, ' ')"),
                            ("geom_to_wkt(buffer(geom_from_wkt('POINT(0 0)'), 1))",
                             "geom_to_wkt(buffer(geom_from_wkt('POINT(0 0)'), 1, 8))")]:
        a, b = OrvExpression(left_out).evaluate(), OrvExpression(given).evaluate()
        assert (a, type(a)) == (b, type(b)), (left_out, given)


def test_registration_rules(registered):
    assert not OrvExpression.registerFunction(Doubler("upper"))  # a built-in name
    f = registered(Doubler("py_once"))
    assert not OrvExpression.registerFunction(f)
    assert not OrvExpression.unregisterFunction("upper")
    assert not OrvExpression.unregisterFunction("no_such_function")
    assert not OrvExpression.registerFunction(None)
    # Every function that is not built in goes, also those other tests of
    # this process registered (the context functions among them).
    builtin = set(OrvExpression.BuiltinFunctions())
    registered_now = [f.name() for f in OrvExpression.Functions() if f.name() not in builtin]
    assert "py_once" in registered_now
    n = OrvExpression.functionCount()
    OrvExpression.cleanRegisteredFunctions()
    assert OrvExpression.functionCount() == n - len(registered_now)
    assert not any(OrvExpression.isFunctionName(name) for name in registered_now)


def test_function_attributes():
    f = Function("f", 2, "", "help")
    assert f.group() == "" and f.groups() == [] and not f.isDeprecated()
    assert f.params() == 2 and f.minParams() == 2
    g = Function("g", [Parameter("a"), Parameter("b"), Parameter("c", optional=True, defaultValue=3)], ["Math", "deprecated"])
    assert g.params() == 3 and g.minParams() == 2
    assert g.isDeprecated() and g.group() == "Math"
    assert not Function("h", 0, ["Deprecated"]).isDeprecated()
    assert [p.name() for p in g.parameters()] == ["a", "b", "c"]
    assert g.parameters()[2].defaultValue() == 3
    assert Function("upper", 1, "String").helptext() == OrvExpression.helptext("upper")
    assert "Converts a string to upper case." in OrvExpression.helptext("upper")
    assert OrvExpression.helptext("nope") == "function help for nope missing"
    assert Function("x", 1, "G", usesGeometry=True, lazyEval=True, handlesNull=True, isContextual=True,
                    referencedColumns=["a"]).referencedColumns() == ["a"]


def test_parameters_compare_by_name_ignoring_case():
    assert Parameter("Name") == Parameter("name", True, 5)
    assert not (Parameter("a") != Parameter("A"))
    assert Parameter("a") != Parameter("b")
    assert (Parameter("a") == "a") is False


def test_builtin_names_and_groups():
    names = OrvExpression.BuiltinFunctions()
    for n in ("upper", "coalesce", "if", "to_int", "$id", "var"):
        assert n in names
    assert OrvExpression.group("GeometryGroup") == "Geometry"
    assert OrvExpression.group("Math") == "Math"


def test_special_columns_are_deprecated_but_work():
    with pytest.warns(DeprecationWarning):
        OrvExpression.setSpecialColumn("$answer", 42)
    try:
        assert OrvExpression.hasSpecialColumn("$answer")
        assert OrvExpression("$answer + 1").evaluate() == 43
        with pytest.warns(DeprecationWarning):
            assert OrvExpression.specialColumn("$answer") == 42
        assert [f.name() for f in OrvExpression.specialColumns()] == ["$answer"]
    finally:
        with pytest.warns(DeprecationWarning):
            OrvExpression.unsetSpecialColumn("$answer")
    assert not OrvExpression.hasSpecialColumn("$answer")


def people():
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String))
    fields.append(OrvField("pop", QVariant.Int))
    f = OrvFeature(fields, 7)
    f.setAttributes(["Aveiro", 800])
    return fields, f


def test_columns_from_a_feature():
    fields, f = people()
    ctx = OrvExpressionContext()
    ctx.setFeature(f)
    ctx.setFields(fields)
    e = OrvExpression('"pop" * 2 > 1000 AND name LIKE \'A%\'')
    assert e.prepare(ctx)
    assert e.evaluate(ctx) is True
    assert OrvExpression("$id").evaluate(ctx) == 7
    assert OrvExpression("attribute($currentfeature, 'name')").evaluate(ctx) == "Aveiro"
    assert ctx.feature().id() == 7 and ctx.fields().count() == 2
    with pytest.warns(DeprecationWarning):
        assert OrvExpression('"name"').evaluate(f) == "Aveiro"
    with pytest.warns(DeprecationWarning):
        assert OrvExpression('upper("name")').evaluate(f, fields) == "AVEIRO"
    e = OrvExpression('"nope"')
    with pytest.warns(DeprecationWarning):
        assert not e.prepare(fields)
    assert "Column 'nope' not found" in e.evalErrorString()
    with pytest.warns(DeprecationWarning):
        assert OrvExpression.isValid('"nope" + 1', fields, "") == (False, "Column 'nope' not found")


def test_null_attribute_is_null():
    fields, f = people()
    f.setAttributes([None, None])
    ctx = OrvExpressionContextUtils_create(f, fields)
    assert OrvExpression('"pop" IS NULL AND "name" IS NULL').evaluate(ctx) is True
    assert OrvExpression('"pop" + 1').evaluate(ctx) is None


def OrvExpressionContextUtils_create(f, fields):
    from orvo._core import OrvExpressionContextUtils
    return OrvExpressionContextUtils.createFeatureBasedContext(f, fields)


def test_help_text_of_a_registered_python_function(registered):
    registered(Doubler("py_helped"))
    assert OrvExpression.helptext("py_helped") == ("<h3>py_helped</h3>\n"
                                                   "<div class=\"description\">Doubles a number.</div>")
    # Without a text of its own, the registry has none either (and does not loop).
    registered(Function("py_silent", 1, "Custom"))
    assert OrvExpression.helptext("py_silent") == "function help for py_silent missing"
    assert Function("py_silent", 1, "Custom").helptext() == "function help for py_silent missing"


# Each built-in function is called with every count of arguments below the
# least it takes (none, for those of any number), through a call node made in
# code (the parser refuses such calls) and through the function's own entry
# point. The functions run one after another in child processes, each answer
# printed as it comes; a child that crashes is charged to the function it was
# running (that case fails alone) and a new child goes on with the rest.
TOO_FEW_ARGUMENTS = r"""
import json, sys
from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature, OrvFields
for name in sys.argv[1:]:
    index = OrvExpression.functionIndex(name)
    f = OrvExpression.Functions()[index]
    ctx = OrvExpressionContext()
    ctx.setFeature(OrvFeature(OrvFields(), 1))
    out = []
    for n in range(max(f.minParams(), 1)):
        args = OrvExpression.NodeList()
        for _ in range(n):
            args.append(OrvExpression.NodeLiteral(1))
        parent = OrvExpression()
        value = OrvExpression.NodeFunction(index, args).eval(parent, ctx)
        out.append(["node", n, value, parent.evalErrorString()])
        parent = OrvExpression()
        value = f.funcV2([1] * n, ctx, parent)
        out.append(["func", n, value, parent.evalErrorString()])
    print(json.dumps([name, out], default=str), flush=True)
"""


def _builtin_names():
    """Built-in functions (aliases once) that take arguments."""
    builtin = set(OrvExpression.BuiltinFunctions())
    return [f.name() for f in OrvExpression.Functions()
            if f.name() in builtin and (f.params() < 0 or f.minParams() > 0)]


@pytest.fixture(scope="module")
def too_few_runs(tmp_path_factory):
    """Each function's answers, or the exit code and error output of the
    child that died running it."""
    home = tmp_path_factory.mktemp("too_few")
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
               QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))

    def run(names):
        results = {}
        while names:
            proc = subprocess.run([sys.executable, "-c", TOO_FEW_ARGUMENTS, *names], env=env, cwd=str(home),
                                  capture_output=True, text=True, timeout=600)
            for line in proc.stdout.splitlines():
                if line.startswith("["):
                    name, out = json.loads(line)
                    results[name] = (0, out, "")
            names = [n for n in names if n not in results]
            if names:
                results[names.pop(0)] = (proc.returncode or 1, None, proc.stderr[-2000:])
        return results

    names = _builtin_names()
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for part in pool.map(run, [names[0::2], names[1::2]]):
            results.update(part)
    return results


@pytest.mark.parametrize("name", _builtin_names())
def test_builtin_function_with_too_few_arguments(too_few_runs, name):
    returncode, answers, stderr = too_few_runs[name]
    assert returncode == 0, (name, returncode, stderr)
    f = OrvExpression.Functions()[OrvExpression.functionIndex(name)]
    for road, n, value, error in answers:
        # Functions of any number of arguments may take none (format is
        # checked below); a lazy function's entry point for values never
        # reaches its body.
        if f.params() < 0 or (road == "func" and f.lazyEval()):
            continue
        assert value is None and error == ("Function %s was called with too few arguments (expected at least %d, got %d)"
                                           % (name, f.minParams(), n)), (road, n, value, error)


def test_format_without_arguments(run_py):
    assert run_py("""
        import json
        from orvo._core import OrvExpression
        e = OrvExpression("format()")
        print(json.dumps([e.hasParserError(), e.evaluate(), e.evalErrorString(),
                          OrvExpression("format('%1-%2', 'a', 2)").evaluate()]))
    """) == [False, None, "Function format was called with too few arguments (expected at least 1, got 0)", "a-2"]
