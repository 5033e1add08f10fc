"""Calls every method of a set of orvo._core classes with odd arguments.

Run as a child interpreter by test_odd_argument_sweep.py:

    python3 odd_calls.py START SKIP CLASS [CLASS...]

The calls are numbered in a fixed order (from the methods' signatures only,
nothing is executed to count them); calls numbered below START are skipped,
and so are the calls of the methods SKIP names ("Class.method,..."), so that
after a crash or a hang the parent starts a new child after the call that
failed, leaving out the rest of that method. Before each call the child
prints "S <number> <Class.method>", then "T <call>" once its arguments are
made, and flushes; a call that ends in an error the user must never see
(MemoryError from a runaway allocation, SystemError from the binding) is
printed as "F <error>". "E" ends the run.

The arguments are built from each overload's signature: for every parameter
in turn its odd values (None, negative and huge integers, NaN and infinite
floats, empty and odd strings, enumeration values outside the enumeration,
null and empty objects, wrong types) with plausible values in the other
places, then the whole overload with None and with a wrong type in every
place.
"""

import gc
import math
import os
import re
import sys

from PyQt5 import QtCore, QtGui, QtNetwork, QtSql, QtWidgets, QtXml
from PyQt5 import sip

import orvo._core as core

# Calls that are never made, with the reason. Keys are "Class.method",
# "Class.__init__" for the constructor, or "Class" for all of a class.
EXCLUDED = {
    # Starts an event loop that waits for events nobody sends.
    "OrvApplication.exec_": "starts the application's event loop",
    # Tears the core library down; the calls after it would run against a
    # library that is gone, which is the documented end of a session.
    "OrvApplication.exitOrvo": "tears the core library down for the rest of the process",
    "OrvNetworkAccessManager.sendGet": "sends an HTTP request",
}

# Calls that fail here and are being mended by another piece of work, with
# the reason; they are skipped until the mend lands.
KNOWN = {
    # Pointer members of settings records: a wrong type is not refused yet.
    "OrvPalLayerSettings.ct": "pointer member takes any value",
    "OrvPalLayerSettings.xform": "pointer member takes any value",
    "OrvPalLayerSettings.mCurFeat": "pointer member takes any value",
    "OrvPalLayerSettings.extentGeom": "pointer member takes any value",
    "OrvDiagramLayerSettings.ct": "pointer member takes any value",
    "OrvDiagramLayerSettings.xform": "pointer member takes any value",
    "OrvDiagramLayerSettings.renderer": "pointer member takes any value",
}

QT_MODULES = (QtCore, QtGui, QtWidgets, QtXml, QtNetwork, QtSql)
NAN, INF = float("nan"), float("inf")
LONG_TEXT = "x" * 70000


class Text(str):
    """A string argument whose repr stays short in reports."""

    def __repr__(self):
        if self == LONG_TEXT:
            return "'x'*%d" % len(self)
        return str.__repr__(self)


class Made:
    """A value made when the call runs (a fresh object per call), described
    by the expression that makes it."""

    def __init__(self, text, make):
        self.text, self.make = text, make

    def __repr__(self):
        return self.text


class WrongType:
    def __repr__(self):
        return "object()"


WRONG = WrongType()


def split_top(text):
    """Splits "a, b[c, d], e" at the commas outside brackets."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


SIGNATURE = re.compile(r"^[\w.]+\((.*)\)(?: -> .*)?$")


def signatures(doc, with_self):
    """[(params, required count)] of each overload a generated docstring
    lists; params are (name, type text)."""
    result = []
    for line in (doc or "").splitlines():
        m = SIGNATURE.match(line.strip())
        if not m:
            continue
        params, required = [], 0
        for part in split_top(m.group(1)):
            if part == "self" or part.startswith("*"):
                continue
            name, _, rest = part.partition(": ")
            type_text, _, default = rest.partition(" = ")
            params.append((name, type_text or "Any"))
            if not default:
                required = len(params)
        result.append((params, required))
    return result


def resolve(name):
    """The Python type a docstring type name stands for, or None."""
    name = name.replace("PyQt5.", "")
    head, *rest = name.split(".")
    for scope in (core,) + QT_MODULES:
        obj = getattr(scope, head, None)
        if obj is None:
            continue
        for part in rest:
            obj = getattr(obj, part, None)
            if obj is None:
                break
        if isinstance(obj, type):
            return obj
    return None


def is_enum(t):
    return type(t).__name__ == "enumtype"


class NoValue(Exception):
    """No object of a class can be made from plain values."""


class Lazy:
    """An object of a wrapped class, made fresh for every call; which
    constructor makes it is found out the first time it is needed (so that
    nothing is constructed while the calls are counted)."""

    def __init__(self, values, cls):
        self.values, self.cls = values, cls

    def make(self):
        made = self.values.maker(self.cls)
        if made is None:
            raise NoValue(self.cls.__qualname__)
        return made.make()

    def __repr__(self):
        made = self.values.makers.get(self.cls)
        return repr(made) if made else "<%s>" % self.cls.__qualname__


class Values:
    """Plausible and odd values per docstring type."""

    def __init__(self, classes):
        self.classes = classes
        self.makers = {}
        self.empty = {}  # class: Made of its default-constructed object, or None

    # -- objects of wrapped classes -------------------------------------
    def maker(self, t):
        """A Made that builds a fresh object of t (or of a concrete
        subclass), or None where none can be built from plain values."""
        if t in self.makers:
            return self.makers[t]
        self.makers[t] = None  # while it is being found: no cycles
        made = None
        recipe = RECIPES.get(t.__qualname__)
        if t.__qualname__ in KNOWN:
            made = None  # its objects are not safe to hand around yet
        elif recipe is not None:
            made = Made(recipe[0], recipe[1])
        elif re.match(r"instance\(\) -> ", getattr(vars(t).get("instance"), "__doc__", None) or ""):
            made = Made("%s.instance()" % t.__qualname__, t.instance)  # a singleton
        elif not (issubclass(t, QtCore.QObject) and t.__module__.startswith("PyQt5")):
            made = self.construct(t)
            if made is None and t.__module__ == "orvo._core":
                for sub in self.classes:
                    if sub is not t and issubclass(sub, t):
                        made = self.maker(sub)
                        if made is not None:
                            break
        self.makers[t] = made
        return made

    def construct(self, t):
        overloads = sorted(signatures(t.__doc__, False), key=lambda s: s[1])
        for params, required in overloads:
            args = [self.plausible(type_text) for _, type_text in params[:required]]
            if NONE_AVAILABLE in args:
                continue
            try:
                obj = t(*realise(args))
            except Exception:
                continue
            del obj
            text = "%s(%s)" % (t.__qualname__, ", ".join(map(repr, args)))
            return Made(text, lambda t=t, args=args: t(*realise(args)))
        return None

    # -- values per type ---------------------------------------------------
    def plausible(self, type_text):
        t = type_text.strip()
        if t.startswith(("typing.Optional[", "Optional[")):
            return self.plausible(t[t.index("[") + 1:-1])
        if t.startswith("Union["):
            return self.plausible(split_top(t[6:-1])[0])
        if t.startswith(("List[", "Iterable[", "Sequence[")):
            inner = self.plausible(t[t.index("[") + 1:-1])
            return [] if inner is NONE_AVAILABLE else [inner]
        if t.startswith("Dict["):
            return {}
        if t.startswith("Tuple["):
            vs = [self.plausible(x) for x in split_top(t[6:-1])]
            return NONE_AVAILABLE if NONE_AVAILABLE in vs else tuple(vs)
        simple = {"int": 0, "float": 1.0, "bool": True, "str": Text("x"), "bytes": b"x",
                  "Any": 1, "object": 1, "None": None}
        if t in simple:
            return simple[t]
        if t.startswith("Callable"):
            return lambda *a: None
        cls = resolve(t)
        if cls is None:
            return NONE_AVAILABLE
        if is_enum(cls):
            return cls(0)
        if issubclass(cls, QtCore.QObject) and cls.__module__.startswith("PyQt5"):
            return None
        return Lazy(self, cls)

    def odd(self, type_text):
        t = type_text.strip()
        if t.startswith(("typing.Optional[", "Optional[")):
            return self.odd(t[t.index("[") + 1:-1])
        if t.startswith("Union["):
            return self.odd(split_top(t[6:-1])[0])
        if t.startswith(("List[", "Iterable[", "Sequence[")):
            inner = t[t.index("[") + 1:-1]
            return [[], [None], [WRONG]] + [[v] for v in self.odd(inner)[:3] if v is not None]
        if t.startswith("Dict["):
            k, v = (split_top(t[5:-1]) + ["Any", "Any"])[:2]
            return [{self.plausible(k): None}] + [{o: self.plausible(v)} for o in self.odd(k)[:3]
                                                  if o is not None and not isinstance(o, (Made, list, dict))]
        if t == "int":
            return [-1, -(2 ** 31), 2 ** 31 - 1, 2 ** 62]
        if t == "float":
            return [NAN, INF, -INF, -1e300, 0.0]
        if t == "str":
            return [Text(""), Text("\x00"), Text("\U0001f600%1%n\\"), Text(LONG_TEXT)]
        if t == "bytes":
            return [b"", b"\x00" * 3, b"\xff" * 9]
        if t in ("Any", "object"):
            return [None, WRONG, 2 ** 100, NAN, [None], {None: 1}]
        if t in ("bool", "None") or t.startswith(("Tuple[", "Callable")):
            return [None]
        cls = resolve(t)
        if cls is None:
            return [None]
        if is_enum(cls):
            return [cls(-1), cls(2 ** 31 - 1)]
        values = [None]
        # Where the plausible object is a telling one (a polygon, a layer with
        # data), its empty or invalid form is an odd value too.
        if cls.__module__.startswith("PyQt5") and not issubclass(cls, QtCore.QObject) or \
                cls.__qualname__ in RECIPES and cls.__module__ == "orvo._core":
            if cls not in self.empty:
                try:
                    cls()
                    self.empty[cls] = Made("%s()" % cls.__qualname__, cls)
                except Exception:
                    self.empty[cls] = None
            if self.empty[cls] is not None:
                values.append(self.empty[cls])
        return values


NONE_AVAILABLE = object()


def realise(args):
    out = []
    for a in args:
        if isinstance(a, (Made, Lazy)):
            out.append(a.make())
        elif isinstance(a, list):
            out.append(realise(a))
        elif isinstance(a, tuple):
            out.append(tuple(realise(a)))
        elif isinstance(a, WrongType):
            out.append(object())
        else:
            out.append(a)
    return out


def temp_raster():
    """A small GeoTIFF written with GDAL's own Python binding."""
    from osgeo import gdal
    path = os.path.abspath("sweep.tif")
    if not os.path.exists(path):
        ds = gdal.GetDriverByName("GTiff").Create(path, 4, 3, 1, gdal.GDT_Byte)
        ds.SetGeoTransform((10, 1, 0, 50, 0, -1))
        ds.GetRasterBand(1).Fill(7)
        ds = None
    return path


def memory_layer():
    layer = core.OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer",
                                "places", "memory")
    f = core.OrvFeature(layer.fields())
    f.setAttributes(["a", 1])
    f.setGeometry(core.OrvGeometry.fromPoint(core.OrvPoint(10, 50)))
    layer.dataProvider().addFeatures([f])
    return layer


def feature():
    fields = core.OrvFields()
    fields.append(core.OrvField("name", QtCore.QVariant.String))
    f = core.OrvFeature(fields, 1)
    f.setAttributes(["a"])
    f.setGeometry(core.OrvGeometry.fromWkt("LINESTRING(0 0, 1 1, 2 0)"))
    return f


KEPT = []  # what the objects made for the calls refer to without keeping it


def geometry_engine():
    geometry = core.OrvGeometry.fromWkt("POLYGON((0 0,4 0,4 4,0 4,0 0))").geometry().clone()
    KEPT.append(geometry)
    return core.OrvGeometry.createGeometryEngine(geometry)


MEMORY_URI = "Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer"

# Objects more telling than what the plainest constructor makes.
RECIPES = {
    "OrvVectorDataProvider": ("OrvProviderRegistry.instance().provider('memory', %r)" % MEMORY_URI,
                              lambda: core.OrvProviderRegistry.instance().provider("memory", MEMORY_URI)),
    "OrvRasterDataProvider": ("OrvProviderRegistry.instance().provider('gdal', 'sweep.tif')",
                              lambda: core.OrvProviderRegistry.instance().provider("gdal", temp_raster())),
    "OrvGeometryEngine": ("OrvGeometry.createGeometryEngine(<polygon>)", geometry_engine),
    "OrvApplication": ("OrvApplication.instance()", lambda: QtCore.QCoreApplication.instance()),
    "OrvGeometry": ("OrvGeometry.fromWkt('POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))')",
                    lambda: core.OrvGeometry.fromWkt("POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))")),
    "OrvVectorLayer": ("<memory point layer with one feature>", memory_layer),
    "OrvRasterLayer": ("OrvRasterLayer('sweep.tif', 'r')", lambda: core.OrvRasterLayer(temp_raster(), "r")),
    "OrvFeature": ("<feature with a field and a line>", feature),
    "OrvCoordinateReferenceSystem": ("OrvCoordinateReferenceSystem('EPSG:4326')",
                                     lambda: core.OrvCoordinateReferenceSystem("EPSG:4326")),
    "OrvRectangle": ("OrvRectangle(0, 0, 4, 3)", lambda: core.OrvRectangle(0, 0, 4, 3)),
    "QImage": ("QImage(8, 8, QImage.Format_ARGB32_Premultiplied)",
               lambda: QtGui.QImage(8, 8, QtGui.QImage.Format_ARGB32_Premultiplied)),
}


def stable(value):
    """A text of a value that does not depend on what has been made yet."""
    if isinstance(value, Lazy):
        return "<%s>" % value.cls.__qualname__
    if isinstance(value, (list, tuple)):
        return "[%s]" % ", ".join(map(stable, value))
    if isinstance(value, dict):
        return "{%s}" % ", ".join("%s: %s" % (stable(k), stable(v)) for k, v in value.items())
    return repr(value)


def calls_of(values, doc, with_self):
    """The argument tuples of one method (or constructor) whose generated
    docstring is doc, in a fixed order."""
    overloads = signatures(doc, with_self)
    tuples = []
    if not overloads:
        tuples = [(), (None,), (Text(""),), (-1,), (WRONG,)]
    for params, required in overloads:
        base = [values.plausible(t) for _, t in params]
        base = [None if v is NONE_AVAILABLE else v for v in base]
        tuples.append(tuple(base[:required]))
        if len(params) > required:
            tuples.append(tuple(base))
        for i, (_, t) in enumerate(params):
            for v in values.odd(t):
                args = list(base)
                args[i] = v
                tuples.append(tuple(args[:max(required, i + 1)]))
        if params:
            tuples.append(tuple(None for _ in params))
            tuples.append(tuple(WRONG for _ in params))
    seen, unique = set(), []
    for args in tuples:
        key = stable(args)
        if key not in seen:
            seen.add(key)
            unique.append(args)
    return unique


def own_methods(cls):
    """Names of the methods our module defines on cls (not what PyQt5 or
    sip define, nor signals)."""
    pyqt = [b for b in cls.__mro__ if b.__module__.startswith(("PyQt5", "sip"))]
    names = []
    for name, value in vars(cls).items():
        if name.startswith("__") and name.endswith("__"):
            continue
        if type(value).__name__ not in ("methoddescriptor", "builtin_function_or_method"):
            continue
        if any(name in vars(b) for b in pyqt) and not declared_here(cls, name):
            continue
        names.append(name)
    return names


CORE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "core")
_declarations = {}


def declarations():
    """{top-level class name: text of its declaration in our .sip files}."""
    if not _declarations:
        for folder, _, files in os.walk(CORE):
            for name in files:
                if name.endswith(".sip"):
                    with open(os.path.join(folder, name), errors="replace") as f:
                        text = f.read()
                    for m in re.finditer(r"^(?:class|struct|namespace)\s+(\w+).*?^};", text, re.M | re.S):
                        _declarations[m.group(1)] = _declarations.get(m.group(1), "") + m.group(0)
    return _declarations


def declared_here(cls, name):
    """Whether our declaration of cls names method `name` (a virtual of a
    PyQt5 base that our class implements, not one sip exposes for it)."""
    text = declarations().get(cls.__qualname__.split(".")[0], "")
    return re.search(r"[\s*&]%s\s*\(" % re.escape(name), text) is not None


def module_classes():
    found = []

    def walk(scope):
        for value in vars(scope).values():
            if isinstance(value, type) and value.__module__ == "orvo._core" and value not in found \
                    and not is_enum(value):
                found.append(value)
                walk(value)
    walk(core)
    return found


CALL, ATTRIBUTE = "call", "attribute"
ATTRIBUTE_VALUES = [None, -1, 2 ** 31 - 1, -(2 ** 31), 2 ** 62, NAN, Text(""), Text(LONG_TEXT), WRONG, [None]]


def skipped(cls, method):
    keys = {cls.__qualname__, "%s.%s" % (cls.__qualname__, method)}
    return any(k in EXCLUDED or k in KNOWN for k in keys)


def plan(class_names):
    """The calls of the given top-level classes (nested classes with their
    outer one) and module functions, in a fixed order: (owner, method or
    attribute name, object to call it on or None, CALL or ATTRIBUTE,
    arguments or the one value to write). The method name "__init__" stands
    for the constructor."""
    everything = module_classes()
    values = Values(everything)
    for name in class_names:
        top = getattr(core, name)
        if not isinstance(top, type):
            for args in calls_of(values, top.__doc__, False):
                yield None, name, None, CALL, args
            continue
        group = [c for c in everything if c.__qualname__.startswith(name + ".")]
        for cls in [top] + group:
            if not skipped(cls, "__init__"):
                for args in calls_of(values, cls.__doc__, False):
                    yield cls, "__init__", None, CALL, args
            for method in own_methods(cls):
                if skipped(cls, method):
                    continue
                doc = getattr(cls, method).__doc__ or ""
                static = type(vars(cls)[method]).__name__ == "builtin_function_or_method" or \
                    (bool(doc) and not re.search(r"\(self\b", doc))
                for args in calls_of(values, doc, not static):
                    yield cls, method, (None if static else Lazy(values, cls)), CALL, args
            # Attributes: each odd value is written, then read back.
            for name, value in vars(cls).items():
                if type(value).__name__ != "variabledescriptor" or skipped(cls, name):
                    continue
                for odd in ATTRIBUTE_VALUES:
                    yield cls, name, Lazy(values, cls), ATTRIBUTE, (odd,)


def main():
    start, skip, class_names = int(sys.argv[1]), set(sys.argv[2].split(",")), sys.argv[3:]
    app = core.OrvApplication(["sweep"], True)  # noqa: F841 (kept for the run)
    core.OrvApplication.initOrvo()
    out = sys.stdout
    for number, (cls, method, self_value, kind, args) in enumerate(plan(class_names)):
        if number < start:
            continue
        owner = cls.__qualname__ if cls is not None else "orvo._core"
        if "%s.%s" % (owner, method) in skip:
            continue
        out.write("S %d %s.%s\n" % (number, owner, method))
        out.flush()
        target = None
        try:
            if method == "__init__":
                target, method = cls, None
            elif self_value is not None:
                target = self_value.make()
            else:
                target = cls if cls is not None else core
            real = realise(args)
        except NoValue:
            continue
        except Exception:
            # Making a plausible object failed in this state of the process:
            # nothing to call.
            continue
        if kind == ATTRIBUTE:
            call = "%s.%s = %r, then read" % (repr(self_value), method, args[0])
        else:
            call = "%s(%s)" % (owner if method is None else "%s.%s" % (
                owner if self_value is None else repr(self_value), method), ", ".join(map(repr, args)))
        out.write("T %s\n" % call.replace("\n", "\\n")[:500])
        out.flush()
        try:
            if kind == ATTRIBUTE:
                try:
                    setattr(target, method, real[0])
                finally:
                    getattr(target, method)
            else:
                (target if method is None else getattr(target, method))(*real)
        except (MemoryError, SystemError) as e:
            out.write("F %s: %s\n" % (type(e).__name__, str(e)[:200].replace("\n", " ")))
        except BaseException:
            pass
        target = real = None
        if number % 50 == 0:
            gc.collect()
    gc.collect()
    out.write("E\n")
    out.flush()


if __name__ == "__main__":
    main()
