"""A class's method or attribute object applied to an object of another
type raises TypeError naming the class and the type given, as Python's own
descriptors do (vars(str)['upper'](5)), where it took the object's memory
for an instance and crashed: for every kind of descriptor (a plain method,
a virtual one kept as the runtime's, a static method, an attribute, the
server module's) and every kind of object, called straight, bound with
__get__, read with inspect.getattr_static. In a child interpreter, which a
crash would end."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent(r'''
    import inspect, json, sys
    from orvo import _core, _server
    from orvo._core import *

    class Sub(OrvPoint):
        pass

    # (class, name, how it is used once bound: the arguments of a call, or
    # "get"/"set" for an attribute)
    DESCRIPTORS = {
        "plain method": (OrvPoint, "x", ()),
        "plain method with arguments": (OrvGeometry, "buffer", (1.0, 8)),
        "virtual kept as the runtime's": (OrvFeatureRendererV2, "symbolForFeature2", (OrvFeature(), OrvRenderContext())),
        "attribute": (OrvVectorJoinInfo, "targetFieldName", "get"),
        "attribute written": (OrvVectorJoinInfo, "targetFieldName", "set"),
        "server method": (_server.OrvServer, "putenv", ("A", "B")),
        "server virtual": (_server.OrvServerFilter, "requestReady", ()),
    }
    OBJECTS = {
        "another wrapped class": lambda: OrvRectangle(0, 0, 1, 1),
        "None": lambda: None,
        "int": lambda: 5,
        "float": lambda: 2.5,
        "str": lambda: "text",
        "bytes": lambda: b"\x00\x01",
        "list": lambda: [],
        "object": lambda: object(),
    }

    def use(descriptor, obj, args, how):
        if args == "get":
            return descriptor.__get__(obj, type(obj))
        if args == "set":
            return descriptor.__set__(obj, "k")
        if how == "call":
            return descriptor(obj, *args)
        return descriptor.__get__(obj, type(obj))(*args)

    out = {}
    for kind, (cls, name, args) in DESCRIPTORS.items():
        for what, make in OBJECTS.items():
            for how, get in (("vars", lambda: vars(cls)[name]), ("static", lambda: inspect.getattr_static(cls, name))):
                for way in (("get",) if isinstance(args, str) else ("call", "bind")):
                    try:
                        use(get(), make(), args, way)
                        result = "no error"
                    except TypeError as e:
                        result = "TypeError: " + str(e)
                    except Exception as e:
                        result = type(e).__name__ + ": " + str(e)
                    out["%s|%s|%s|%s" % (kind, what, how, way)] = result
    # What is right still works: an instance of the class and of a subclass.
    out["plain on a subclass"] = vars(OrvPoint)["x"](Sub(3, 4))
    out["bound on the class"] = vars(OrvPoint)["x"].__get__(OrvPoint(5, 6))()
    join = OrvVectorJoinInfo()
    vars(OrvVectorJoinInfo)["targetFieldName"].__set__(join, "key")
    out["attribute on the class"] = join.targetFieldName
    out["static through an object"] = vars(OrvGeometry)["fromWkt"].__get__(5)("Point (1 2)").exportToWkt()
    print(json.dumps(out))
''')


@pytest.fixture(scope="module")
def outcomes():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_every_descriptor_refuses_an_object_of_another_type(outcomes):
    checked = [k for k in outcomes if k.count("|") == 3]
    assert len(checked) == 7 * 8 * 2 * 2 - 2 * 8 * 2
    wrong = {}
    for key in checked:
        kind, what, how, way = key.split("|")
        cls = {"server method": "OrvServer", "server virtual": "OrvServerFilter", "attribute": "OrvVectorJoinInfo",
               "attribute written": "OrvVectorJoinInfo", "plain method": "OrvPoint",
               "virtual kept as the runtime's": "OrvFeatureRendererV2"}.get(kind, "OrvGeometry")
        given = {"another wrapped class": "OrvRectangle", "None": "NoneType", "object": "object"}.get(what, what)
        result = outcomes[key]
        if way == "call" and result == "TypeError: 'sip.methoddescriptor' object is not callable":
            continue  # the runtime's own descriptor is not called straight
        if what == "None" and way in ("bind", "get"):
            # Bound to None is read through the class: unbound, or the attribute's own refusal.
            if not result.startswith(("TypeError", "AttributeError")):
                wrong[key] = result
            continue
        if not (result.startswith("TypeError: ") and "'%s'" % cls in result and "'%s'" % given in result):
            wrong[key] = result
    assert not wrong, wrong


def test_what_applies_still_works(outcomes):
    assert outcomes["plain on a subclass"] == 3.0
    assert outcomes["bound on the class"] == 5.0
    assert outcomes["attribute on the class"] == "key"
    assert outcomes["static through an object"] == "Point (1 2)"
