"""Indexed name look-ups for the binding generator's resolver.

The resolver finds the class, enumeration, typedef or mapped type a name
stands for by scanning the whole list of each (PyQt5's imported ones
included) for every argument of every overload in every scope it searches,
so its cost grows with the number of types times the number of look-ups.
install() replaces those scans with dictionary look-ups that give the same
answer: the first item of the list, in list order, that the resolver's own
test accepts. Only the items filed under the name's last component are
tested, since no other item can pass.

The generator's name cache and string pool are indexed the same way: a
name is found in the cache by a dictionary, and a name that is the tail of
a longer one is found among the tails of the names already placed.

The lists grow while the resolver runs (template instantiations are inserted
at the front), so an index is rebuilt whenever its list's length changed.
"""
import sys
from types import SimpleNamespace

from sipbuild.generator import utils
from sipbuild.generator.resolver import resolver
from sipbuild.generator.specification import ArgumentType, CachedName
from sipbuild.generator.utils import same_base_type


class _Index:
    """Items of one list filed by a key, each bucket in list order."""

    def __init__(self, key):
        self._key = key
        self._list = None
        self._size = -1
        self._buckets = {}

    def candidates(self, items, key):
        if items is not self._list or len(items) != self._size:
            buckets = {}
            for item in items:
                k = self._key(item)
                if k is not None:
                    buckets.setdefault(k, []).append(item)
            self._list, self._size, self._buckets = items, len(items), buckets
        return self._buckets.get(key, ())


def _last(scoped_name):
    """The last component of a scoped name: equal for any two names that the
    resolver takes as the same (absolute, relative or matched in a scope)."""
    return scoped_name._name[-1] if scoped_name is not None and scoped_name._name else None


def _type_key(arg):
    """The key of an argument type for same_base_type(): the last component
    of the name it refers to, or the kind of a type that has no name."""
    kind = arg.type
    d = arg.definition
    if kind in (ArgumentType.CLASS, ArgumentType.MAPPED):
        return _last(d.iface_file.fq_cpp_name)
    if kind is ArgumentType.ENUM:
        return _last(d.fq_cpp_name)
    if kind is ArgumentType.TEMPLATE:
        return _last(d.cpp_name)
    if kind in (ArgumentType.DEFINED, ArgumentType.STRUCT, ArgumentType.UNION):
        return _last(d)
    return kind


def install():
    classes = _Index(lambda k: _last(k.iface_file.fq_cpp_name))
    enums = _Index(lambda e: _last(e.fq_cpp_name))
    typedefs = _Index(lambda t: _last(t.fq_cpp_name))
    mapped = _Index(lambda m: _type_key(m.type))
    search_typedefs = resolver.search_typedefs

    def search_classes(spec, mod, scoped_name, type):
        for klass in classes.candidates(spec.classes, _last(scoped_name)):
            if klass.external and klass.iface_file.module is not mod:
                continue
            if klass.iface_file.fq_cpp_name == scoped_name:
                type.type = ArgumentType.CLASS
                type.definition = klass
                type.type_hints = resolver._merged_type_hints(type.type_hints, klass.type_hints)
                break

    def search_enums(spec, scoped_name, type):
        for enum in enums.candidates(spec.enums, _last(scoped_name)):
            if enum.fq_cpp_name == scoped_name:
                type.type = ArgumentType.ENUM
                type.definition = enum
                break

    def indexed_typedefs(spec, cpp_name, type):
        # The original is called on the typedefs filed under the name, in
        # their order, so it applies the same one in the same way.
        found = typedefs.candidates(spec.typedefs, _last(cpp_name))
        if found:
            search_typedefs(SimpleNamespace(typedefs=found), cpp_name, type)

    def search_mapped_types(spec, mod, type, scoped_name=None):
        if scoped_name is not None:
            orig_name = type.definition
            type.definition = scoped_name
            type.type = ArgumentType.DEFINED
        for mapped_type in mapped.candidates(spec.mapped_types, _type_key(type)):
            if same_base_type(mapped_type.type, type):
                break
        else:
            if scoped_name is not None:
                type.definition = orig_name
                type.type = ArgumentType.NONE
            return
        resolver._replace_template_type(mapped_type, type)

    def cached_name(spec, name):
        # The cache's own lines (by length) are kept as the generator keeps
        # them; the dictionary only finds an entry without scanning its line.
        index = spec.__dict__.setdefault("_orvo_names", {})
        nd = index.get(name)
        if nd is None:
            nd = index[name] = CachedName(name)
            spec.name_cache.setdefault(len(name), []).append(nd)
        return nd

    def set_string_pool_offsets(spec):
        # The names come longest first; a name is placed at the tail of the
        # first longer placed name that ends with it, else after the others.
        offset = 0
        tails = {}
        for name in spec.name_cache:
            if not name.used:
                continue
            host = tails.get(name.name)
            if host is not None:
                name.is_substring = True
                name.offset = host.offset + len(host.name) - len(name.name)
                continue
            name.offset = offset
            offset += len(name.name) + 1
            for i in range(1, len(name.name)):
                tails.setdefault(name.name[i:], name)

    original_cached_name = utils.cached_name
    for module in list(sys.modules.values()):
        if module is not None and module.__name__.startswith("sipbuild.generator") \
                and getattr(module, "cached_name", None) is original_cached_name:
            module.cached_name = cached_name
    resolver._set_string_pool_offsets = set_string_pool_offsets
    resolver._search_classes = search_classes
    resolver._search_enums = search_enums
    resolver.search_typedefs = indexed_typedefs
    resolver._search_mapped_types = search_mapped_types
