"""Orvo: GIS scripting from Python.

The classes live in the extension modules ``orvo._core`` (and ``orvo._server``
for the map server); ``from orvo._core import *`` is the usual start.
"""

from orvo import _core


def _native_base(cls):
    """The first class of the module that cls derives from."""
    return next(c for c in cls.__mro__ if c.__module__.startswith("orvo._"))


def _copy_or_refuse(native):
    """A clone() for script classes that leave it out.

    Maps draw copies of renderers and symbol layers. A script class without
    a clone() of its own would be copied as its library base and drawn as
    that: instead, the copy is made through the base's copy constructor, so
    that it keeps the script class and its attributes. A base that cannot
    be copied that way is refused with a clear error, logged and reported
    by the map that draws it.
    """
    def clone(self):
        copy = type(self).__new__(type(self))
        try:
            native.__init__(copy, self)
        except TypeError:
            message = ("{} derives from {} without a clone() of its own: maps draw copies, "
                       "so it cannot be drawn".format(type(self).__qualname__, native.__name__))
            _core.OrvMessageLog.logMessage(message, "Rendering")
            raise NotImplementedError(message) from None
        copy.__dict__.update(self.__dict__)
        return copy
    clone.__qualname__ = native.__name__ + ".clone"
    return clone


def _give_clone(cls, **kwargs):
    native = _native_base(cls)
    if cls is native:
        return
    script_classes = cls.__mro__[:cls.__mro__.index(native)]
    if not any("clone" in vars(c) for c in script_classes):
        cls.clone = _copy_or_refuse(native)


for _base in (_core.OrvFeatureRendererV2, _core.OrvSymbolLayerV2):
    _base.__init_subclass__ = classmethod(_give_clone)
del _base
