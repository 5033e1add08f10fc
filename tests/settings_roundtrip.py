"""Round trips of settings: every setter of an object that has a getter of
the same name is given a value other than the one it holds, and the getters
are read before and after the object went through a route (XML, a style, a
project, a template). A setting added later without its XML shows up here
as a difference, without a test of its own."""
import math

from PyQt5.QtCore import QPointF, QRectF, QSizeF, Qt
from PyQt5.QtGui import QBrush, QColor, QFont, QPainter, QPen

import orvo._core as core


def getter_of(obj, setter):
    """The getter that answers the setter's value (setX: x, isX, hasX), or None."""
    rest = setter[3:]
    for name in (rest[:1].lower() + rest[1:], "is" + rest, "has" + rest, rest):
        if name != setter and callable(getattr(obj, name, None)):
            return name
    return None


# Members that name no value of their own (masks, "mixed" answers).
_NOT_VALUES = ("Mixed", "MPenJoinStyle", "MPenCapStyle", "MPenStyle", "CustomDashLine")


def _enum_members(value):
    kind = type(value)
    members = []
    owners = [getattr(core, n) for n in dir(core) if n.startswith("Orv")] + [Qt, QPainter]
    for owner in owners:
        for name in dir(owner):
            try:
                v = getattr(owner, name)
            except Exception:
                continue
            if type(v) is kind and v not in members and name not in _NOT_VALUES:
                members.append(v)
    return sorted(members)


def other_value(value):
    """A value of the same kind as value and different from it, or None when
    the kind is not one these tests vary."""
    if isinstance(value, bool):
        return not value
    if type(value).__module__ not in ("builtins",) and isinstance(value, int):
        members = [m for m in _enum_members(value) if m != value]
        return members[0] if members else None
    if isinstance(value, int):
        return value + 3
    if type(value).__module__ not in ("builtins",) and hasattr(value, "__int__") and not isinstance(value, float):
        try:
            return type(value)(int(value) ^ 1)  # a set of flags: its first flag turned over
        except TypeError:
            return None
    if isinstance(value, float):
        return value * 1.5 + 1.25 if math.isfinite(value) else 2.5
    if isinstance(value, QColor):
        return QColor(12, 34, 56, 200) if value.name() != "#0c2238" else QColor(200, 10, 20)
    if isinstance(value, QPointF):
        return QPointF(value.x() + 1.5, value.y() - 2.25)
    if isinstance(value, QSizeF):
        return QSizeF(value.width() + 3.5, value.height() + 1.5)
    if isinstance(value, core.OrvMapUnitScale):
        return core.OrvMapUnitScale(0.001, 2000.0)
    if isinstance(value, QPen):
        # Every part of the pen at once: its style, colour, width, join and cap.
        pen = QPen(value)
        pen.setStyle(Qt.DashDotLine if value.style() != Qt.DashDotLine else Qt.DotLine)
        pen.setColor(other_value(value.color()))
        pen.setWidthF(value.widthF() + 0.75)
        pen.setJoinStyle(Qt.RoundJoin if value.joinStyle() != Qt.RoundJoin else Qt.BevelJoin)
        pen.setCapStyle(Qt.RoundCap if value.capStyle() != Qt.RoundCap else Qt.FlatCap)
        return pen
    if isinstance(value, QBrush):
        return QBrush(other_value(value.color()), Qt.Dense4Pattern if value.style() != Qt.Dense4Pattern else Qt.CrossPattern)
    if isinstance(value, QFont):
        f = QFont(value)
        f.setPointSizeF(value.pointSizeF() + 3 if value.pointSizeF() > 0 else 13)
        f.setBold(not value.bold())
        return f
    if isinstance(value, list) and all(isinstance(v, float) for v in value):
        return [1.5, 2.25, 0.5]
    return None


def comparable(value):
    """A plain form of a getter's result, or None for results not compared
    (objects these tests do not take apart)."""
    if isinstance(value, (bool, str)) or value is None:
        return value
    if isinstance(value, int) or (type(value).__module__ not in ("builtins",) and hasattr(value, "__int__")
                                  and not isinstance(value, (float, QColor, QFont, QPen, QBrush))):
        return int(value)
    if isinstance(value, float):
        return round(value, 9) if math.isfinite(value) else repr(value)
    if isinstance(value, QColor):
        return value.name(QColor.HexArgb)
    if isinstance(value, QPen):
        return ("pen", int(value.style()), value.color().name(QColor.HexArgb), round(value.widthF(), 9),
                int(value.joinStyle()), int(value.capStyle()), [round(d, 9) for d in value.dashPattern()])
    if isinstance(value, QBrush):
        return ("brush", int(value.style()), value.color().name(QColor.HexArgb))
    if isinstance(value, QPointF):
        return (round(value.x(), 9), round(value.y(), 9))
    if isinstance(value, QSizeF):
        return (round(value.width(), 9), round(value.height(), 9))
    if isinstance(value, QRectF):
        return tuple(round(v, 6) for v in (value.x(), value.y(), value.width(), value.height()))
    if isinstance(value, core.OrvMapUnitScale):
        return ("scale", value.minScale, value.maxScale)
    if isinstance(value, QFont):
        return value.toString()
    if isinstance(value, (list, tuple)) and all(isinstance(v, (int, float, str)) for v in value):
        return [comparable(v) for v in value]
    return None


def _own(obj, name):
    """Whether name is one of the system's own methods (not Qt's)."""
    for cls in type(obj).__mro__:
        if name in cls.__dict__:
            return cls.__name__.startswith("Orv")
    return False


def setters(obj, skip=(), own_only=False):
    """(setter, getter) names of obj whose getter takes no argument; with
    own_only, those the system defines (not the Qt base classes')."""
    pairs = []
    for name in sorted(dir(obj)):
        if not name.startswith("set") or len(name) < 4 or not name[3].isupper() or name in skip:
            continue
        if own_only and not _own(obj, name):
            continue
        getter = getter_of(obj, name)
        if getter and getter not in skip:
            pairs.append((name, getter))
    return pairs


def vary(obj, skip=(), own_only=False):
    """Gives each setting of obj a value other than its own; returns the
    names of the getters that took one."""
    varied = []
    for setter, getter in setters(obj, skip, own_only):
        try:
            current = getattr(obj, getter)()
        except TypeError:
            continue
        new = other_value(current)
        if new is None:
            continue
        try:
            getattr(obj, setter)(new)
        except TypeError:
            continue
        varied.append(getter)
    return varied


def state(obj, skip=(), extra=(), own_only=False):
    """The results of the getters of obj's settings (and of the extra
    getters named), by name, where they compare."""
    out = {}
    names = [getter for _, getter in setters(obj, skip, own_only)] + list(extra)
    for name in names:
        try:
            value = getattr(obj, name)()
        except TypeError:
            continue
        value = comparable(value)
        if value is not None:
            out[name] = value
    return out


def differences(before, after):
    """The getters whose results differ: {name: (before, after)}."""
    return {k: (before.get(k), after.get(k)) for k in sorted(set(before) | set(after)) if before.get(k) != after.get(k)}


# What the files a user saves name, for the round trips through a moved
# folder. Each provider of the registry is in one of the two tables: those
# whose sources name a file (each is given a source in the moved-folder
# tests), and those that read no file, with why.
FILE_PROVIDERS = ("delimitedtext", "gdal", "ogr", "spatialite", "virtual")
NO_FILE_PROVIDERS = {"memory": "features in memory", "postgres": "a database server"}

# The settings that name a file, by the type that holds them (a symbol
# layer's registry name, an item's or a record's class) and their getter.
# The moved-folder tests give each a file of the folder; a getter that
# names a file (its name speaks of a path, a file, a marker or a form) and
# is missing here fails the guard.
FILE_SETTINGS = {
    ("SvgMarker", "path"), ("SVGFill", "svgFilePath"), ("RasterFill", "imageFilePath"),
    ("OrvPalLayerSettings", "shapeSVGFile"), ("OrvVectorLayer", "annotationForm"), ("OrvVectorLayer", "editForm"),
    ("OrvEditFormConfig", "uiForm"), ("OrvEditFormConfig", "initFilePath"),
    ("OrvComposerPicture", "picturePath"), ("OrvComposerPicture", "pictureFile"), ("OrvComposerArrow", "startMarker"), ("OrvComposerArrow", "endMarker"),
}
# Getters whose name speaks of a file and whose value names none.
NOT_FILE_SETTINGS = {("OrvVectorLayer", "editFormInit"), ("OrvVectorLayer", "dataUrlFormat"),
                     ("OrvVectorLayer", "metadataUrlFormat"), ("OrvVectorLayer", "legendUrlFormat"),
                     ("OrvEditFormConfig", "initFunction")}
FILE_WORDS = ("path", "file", "marker", "form", "image", "svg")


def file_getters(obj, names):
    """The names among names whose words speak of a file and whose value on obj is a string."""
    found = set()
    for name in names:
        if not any(w in name.lower() for w in FILE_WORDS) or name.startswith("set"):
            continue
        try:
            value = getattr(obj, name)
            value = value() if callable(value) else value
        except TypeError:
            continue
        if isinstance(value, str):
            found.add(name)
    return found
