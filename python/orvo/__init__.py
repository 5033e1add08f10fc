"""Orvo: GIS scripting from Python.

The classes live in the extension modules ``orvo._core`` (and ``orvo._server``
for the map server); ``from orvo._core import *`` is the usual start.
"""

from orvo import _core


def _native_base(cls):
    """The first class of the module that cls derives from."""
    return next(c for c in cls.__mro__ if c.__module__.startswith("orvo._"))


def _script_class(c):
    """Whether c is a class of a script (not the library's, the runtime's or Python's own)."""
    return not c.__module__.startswith(("orvo._", "sip", "PyQt5.sip", "builtins"))


def _set_state(copy, state):
    """Gives copy the state of an object as copy.copy() does (its __setstate__,
    or its dictionary and the values of its slots)."""
    setter = getattr(copy, "__setstate__", None)
    if setter is not None:
        setter(state)
        return
    slots = None
    if isinstance(state, tuple) and len(state) == 2:
        state, slots = state
    if state:
        copy.__dict__.update(state)
    for name, value in (slots or {}).items():
        setattr(copy, name, value)


def _copy_or_refuse(native):
    """A clone() for script classes that leave it out.

    Maps draw copies of renderers and symbol layers. A script class without
    a clone() of its own would be copied as its library base and drawn as
    that: instead, the copy is made through the base's copy constructor, so
    that it keeps the script class and its state (its attributes and slots,
    as copy.copy() takes them). A base that cannot be copied that way is
    refused with a clear error, logged and reported by the map that draws it.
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
        _set_state(copy, self.__getstate__())
        return copy
    clone.__qualname__ = native.__name__ + ".clone"
    return clone


def _clone_giver(base):
    """The __init_subclass__ of base: a script class that has no clone()
    from any class of its own (a base or a mixin, wherever it stands among
    the bases, as the library finds a reimplementation) gets the copying
    one; then the classes after base go on with theirs."""
    def give_clone(cls, **kwargs):
        native = _native_base(cls)
        if cls is not native and not any("clone" in vars(c) for c in cls.__mro__ if _script_class(c)):
            cls.clone = _copy_or_refuse(native)
        super(base, cls).__init_subclass__(**kwargs)
    return classmethod(give_clone)


for _base in (_core.OrvFeatureRendererV2, _core.OrvSymbolLayerV2):
    _base.__init_subclass__ = _clone_giver(_base)
del _base
