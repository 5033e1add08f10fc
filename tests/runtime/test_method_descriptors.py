"""Methods called on an instance go straight to the wrapped function with
the instance first, without a bound method object made and freed for each
call; read through the class or the instance they are what they were, and a
profiler still sees the calls. The virtual methods a Python class may
reimplement keep the runtime's descriptors, which is how the runtime tells a
reimplementation from the wrapped method: the family is every method of
every class of both modules, and each is checked against the virtual
handlers the generator wrote."""
import cProfile
import pathlib
import pstats
import re
import sys

import pytest
from PyQt5.QtCore import QVariant

import orvo._core as core
import orvo._server as server
from orvo._core import (OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields, OrvGeometry,
                        OrvPoint, OrvRectangle)

DERIVED = re.compile(r"^class sip\w+ : public\s+::([\w:]+)", re.M)
CHECK = re.compile(r"sipIsPyMethod\(([^;]*);")
NAME = re.compile(r"\bsipName_(\w+)\b")


def classes(module):
    """Every wrapped class of module, nested ones too."""
    seen, todo = [], [v for v in vars(module).values() if isinstance(v, type)]
    while todo:
        cls = todo.pop()
        if cls in seen or not cls.__module__.startswith(module.__name__):
            continue
        seen.append(cls)
        todo.extend(v for v in cls.__dict__.values() if isinstance(v, type))
    return seen


def looked_up(build_dir):
    """The names each derived class of the built modules looks up in Python,
    by its class's C++ name."""
    found = {}
    for module in ("_core", "_server"):
        for path in (pathlib.Path(build_dir) / "sip" / module / "build" / module).glob("*.cpp"):
            text = path.read_text()
            starts = [(m.start(), m.group(1)) for m in DERIVED.finditer(text)]
            for m in CHECK.finditer(text):
                owner = [c for s, c in starts if s < m.start()]
                if owner:
                    found.setdefault(owner[-1], set()).add(NAME.findall(m.group(1))[-1])
    return found


def cpp_name(cls):
    return cls.__qualname__.replace(".", "::")


def test_every_method_is_called_directly_unless_python_may_reimplement_it(build_dir):
    virtuals = looked_up(build_dir)
    everything = classes(core) + classes(server)
    # A class keeps the runtime's descriptor for a name its own derived class
    # or that of any class derived from it looks up.
    kept = {cls: set() for cls in everything}
    for cls in everything:
        for base in cls.__mro__:
            if base in kept:
                kept[base] |= virtuals.get(cpp_name(cls), set())
    wrong = []
    fast = 0
    for cls in everything:
        for name, value in vars(cls).items():
            kind = type(value).__module__ + "." + type(value).__qualname__
            if kind not in ("sip.methoddescriptor", "orvo._core.methoddescriptor"):
                continue
            # Static methods (whose signature names no self) keep it too: they take no instance first.
            doc = getattr(cls, name).__doc__
            static = doc is not None and not doc.startswith(name + "(self")
            want = "sip.methoddescriptor" if name in kept[cls] or static else "orvo._core.methoddescriptor"
            if kind != want:
                wrong.append("%s.%s is a %s" % (cls.__qualname__, name, kind))
            fast += kind == "orvo._core.methoddescriptor"
    assert not wrong, wrong[:20]
    assert fast > 5000
    assert type(vars(OrvExpression.NodeColumnRef)["eval"]).__module__ == "sip"
    assert type(vars(OrvPoint)["x"]).__module__ == "orvo._core"


def outcome(call):
    try:
        value = call()
    except Exception as e:  # noqa: BLE001 - the outcome compared is the error
        return type(e).__name__, str(e)
    if isinstance(value, OrvGeometry):
        return "value", value.exportToWkt()
    if isinstance(value, (OrvPoint, OrvRectangle)):
        return "value", value.toString()
    return "value", value


def direct_call(obj, name, args, kwargs):
    """obj.name(...) as source spells it, which the interpreter compiles to
    a method call (a call through getattr() or with *args would not be)."""
    spelt = ["a%d" % i for i in range(len(args))] + ["%s=k_%s" % (k, k) for k in kwargs]
    scope = {"obj": obj, **{"a%d" % i: a for i, a in enumerate(args)}, **{"k_" + k: v for k, v in kwargs.items()}}
    return eval(compile("obj.%s(%s)" % (name, ", ".join(spelt)), "<call>", "eval"), scope)


g = OrvGeometry.fromWkt("Point (1 2)")
p = OrvPoint(3, 4)

# Each call made the direct way and through the bound method the class's
# descriptor gives (what the runtime's own descriptor gives), with the same
# outcome.
CALLS = {
    "no arguments": (p, "x", (), {}),
    "arguments": (p, "sqrDist", (OrvPoint(0, 0),), {}),
    "too many": (p, "x", (5,), {}),
    "wrong kind": (p, "sqrDist", ("a",), {}),
    "keyword": (OrvRectangle(0, 0, 2, 2), "buffer", (), {"width": 1.0}),
    "unknown keyword": (OrvRectangle(0, 0, 2, 2), "buffer", (), {"nope": 1.0}),
    "no keywords taken": (p, "x", (), {"a": 1}),
    "static through an instance": (g, "fromWkt", ("Point (5 6)",), {}),
    "overloads": (g, "transform", ("not a transform",), {}),
}


@pytest.mark.parametrize("case", sorted(CALLS))
def test_a_direct_call_does_what_the_bound_method_does(case):
    obj, name, args, kwargs = CALLS[case]
    bound = vars(type(obj))[name].__get__(obj, type(obj))
    assert type(bound).__name__ == "builtin_function_or_method"
    assert outcome(lambda: direct_call(obj, name, args, kwargs)) == outcome(lambda: bound(*args, **kwargs))


def test_methods_read_through_the_class_work_unbound_and_static():
    assert OrvPoint.x(p) == 3.0
    assert OrvGeometry.fromWkt("Point (7 8)").asPoint() == OrvPoint(7, 8)
    with pytest.raises(TypeError):
        OrvPoint.x()
    assert repr(vars(OrvPoint)["x"]) == "<built-in method x>"
    assert OrvPoint.x.__doc__ == vars(OrvPoint)["x"].__get__(None, OrvPoint).__doc__


def test_a_python_override_of_a_plain_method_wins_on_its_instances():
    class Mine(OrvPoint):
        def x(self):
            return "mine"

    assert Mine(1, 2).x() == "mine" and Mine(1, 2).y() == 2.0


def test_virtual_methods_not_reimplemented_give_the_native_result():
    # A tree made of Python-made nodes: the core calls each node's eval,
    # which is the wrapped one; a NULL operand stays NULL through it.
    fields = OrvFields()
    for name in ("s", "b"):
        fields.append(OrvField(name, QVariant.String))
    ctx = OrvExpressionContext()
    ctx.setFields(fields)
    f = OrvFeature(fields, 1)
    f.setAttributes(["ABC", None])
    ctx.setFeature(f)
    parsed = OrvExpression('"s" ILIKE "b"')
    node = parsed.rootNode()
    made = OrvExpression.NodeBinaryOperator(node.op(), OrvExpression.NodeColumnRef("s"),
                                            OrvExpression.NodeColumnRef("b"))
    assert parsed.evaluate(ctx) is None
    assert made.eval(OrvExpression('"s"'), ctx) is None


def test_a_profiler_sees_each_call_and_its_errors():
    profile = cProfile.Profile()
    profile.enable()
    for _ in range(7):
        p.x()
        g.asPoint()
    profile.disable()
    counts = {fn[2]: stat[0] for fn, stat in pstats.Stats(profile).stats.items()}
    assert counts.get("<built-in method x>") == 7 and counts.get("<built-in method asPoint>") == 7

    events = []

    def hook(frame, event, arg):
        if event.startswith("c_") and getattr(arg, "__name__", "") == "sqrDist":
            events.append(event)

    sys.setprofile(hook)
    try:
        p.sqrDist(OrvPoint(0, 0))
        with pytest.raises(TypeError):
            p.sqrDist("a")
    finally:
        sys.setprofile(None)
    assert events == ["c_call", "c_return", "c_call", "c_exception"]
