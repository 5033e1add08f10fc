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

The parser checks every new name against the enumerations, variables and
classes of its scope; it scans the whole of each list (PyQt5's included)
for every function it reads. The check here looks only at the items of the
scope, filed by an index that follows the lists.

While the resolver orders the classes (each after its bases), it asks
whether a class is already placed by comparing it with every placed class
field by field; the placed classes are also kept in a set of identities for
that question.
"""
import sys
from types import SimpleNamespace

from sipbuild.generator import utils
from sipbuild.generator.parser import parser_manager
from sipbuild.generator.parser.parser_manager import ParserManager
from sipbuild.generator.resolver import resolver
from sipbuild.generator.specification import ArgumentType, CachedName, MappedType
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


class _ScopeIndex:
    """The items of a list the parser fills, filed by the identity of their
    scope. The parser inserts at the front of the lists or appends to them,
    which the index follows; anything else refiles every item. An item's
    scope can be set after it is filed (a class used before it is defined,
    the items of a template instantiation): refile() and reset() are called
    where the parser does that. The order of a scope's items is not kept:
    the check gives the same message for each of them."""

    def __init__(self):
        self._reset()

    def _reset(self):
        self._list = None
        self._size = 0
        self._first = self._last = None
        self._filed = {}
        self._buckets = {}

    def reset(self):
        self._reset()

    def refile(self, item):
        if id(item) in self._filed:
            self._file(item)

    def _file(self, item):
        key = id(item.scope)
        old = self._filed.get(id(item))
        if old is not None:
            if old[1] == key:
                return
            del self._buckets[old[1]][id(item)]
        self._filed[id(item)] = (item, key)
        self._buckets.setdefault(key, {})[id(item)] = item

    def scope_items(self, items, scope):
        size = len(items)
        if items is not self._list or not self._size or not size:
            self._reset()
            new = items
        elif size == self._size and items[0] is self._first and items[-1] is self._last:
            new = ()
        elif size > self._size and items[size - self._size] is self._first and items[-1] is self._last:
            new = items[:size - self._size]
        elif size > self._size and items[0] is self._first and items[self._size - 1] is self._last:
            new = items[self._size:]
        else:
            self._reset()
            new = items
        for item in new:
            self._file(item)
        self._list, self._size = items, size
        if size:
            self._first, self._last = items[0], items[-1]
        return self._buckets.get(id(scope), {}).values()


def _check_attributes(enums, variables, classes):
    """ParserManager.check_attributes looking only at the enumerations,
    variables and classes of the scope: the same clashes are reported."""

    def check_attributes(self, p, symbol, py_name, is_function=False, ignore=None):
        spec = self.spec
        if not spec.is_strict:
            return
        scope = self.scope

        def clash(thing):
            self.parser_error(p, symbol,
                    "there is already {0} in scope called '{1}'".format(thing, py_name))

        for ed in enums.scope_items(spec.enums, scope):
            if ed.py_name is None:
                continue
            if ed.py_name.name == py_name:
                clash("an enum")
            if not ed.is_scoped:
                for emd in ed.members:
                    if emd.py_name.name == py_name:
                        clash("an enum member")

        if not is_function:
            if scope is None:
                members, thing = self.module_state.module.global_functions, "a function"
            else:
                members, thing = scope.members, "a method"
            for md in members:
                if md.py_name.name == py_name:
                    clash(thing)
                    break

        if isinstance(scope, MappedType):
            return

        for vd in variables.scope_items(spec.variables, scope):
            if vd.py_name.name == py_name:
                clash("a variable")
                break

        for cd in classes.scope_items(spec.classes, scope):
            if cd is ignore or cd.external:
                continue
            if cd.py_name.name == py_name:
                clash("a class or namespace")

        if scope is None:
            for xd in spec.exceptions:
                if xd.py_name is not None and xd.py_name == py_name:
                    clash("an exception")
                    break
        else:
            for pd in scope.properties:
                if pd.name.name == py_name:
                    clash("a property")
                    break

    return check_attributes


class _PlacedClasses(list):
    """The resolver's list of ordered classes while it is being filled: a
    class is found in it by identity (no two class objects of one parsed
    module are equal), not by comparing every field."""

    def __init__(self, items=()):
        super().__init__(items)
        self._ids = {id(k) for k in items}

    def append(self, klass):
        self._ids.add(id(klass))
        super().append(klass)

    def __contains__(self, klass):
        return id(klass) in self._ids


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

    indexes = _ScopeIndex(), _ScopeIndex(), _ScopeIndex()
    ParserManager.check_attributes = _check_attributes(*indexes)
    new_class, instantiate_class = ParserManager.new_class, parser_manager.instantiate_class

    def filed_new_class(self, *args, **kwargs):
        klass = new_class(self, *args, **kwargs)
        indexes[2].refile(klass)
        return klass

    def filed_instantiate_class(*args, **kwargs):
        try:
            return instantiate_class(*args, **kwargs)
        finally:
            for index in indexes:
                index.reset()

    ParserManager.new_class = filed_new_class
    parser_manager.instantiate_class = filed_instantiate_class

    # The ordering fills spec.classes (emptied just before) through
    # _set_mro; the types are resolved next, with a plain list again.
    set_mro, resolve_module = resolver._set_mro, resolver._resolve_module

    def placing_set_mro(spec, klass, error_log, seen=None):
        if type(spec.classes) is list:
            spec.classes = _PlacedClasses(spec.classes)
        set_mro(spec, klass, error_log, seen=seen)

    def resolve_placed_module(spec, mod, error_log, seen=None):
        if type(spec.classes) is _PlacedClasses:
            spec.classes = list(spec.classes)
        resolve_module(spec, mod, error_log, seen=seen)

    original_cached_name = utils.cached_name
    for module in list(sys.modules.values()):
        if module is not None and module.__name__.startswith("sipbuild.generator") \
                and getattr(module, "cached_name", None) is original_cached_name:
            module.cached_name = cached_name
    resolver._set_mro = placing_set_mro
    resolver._resolve_module = resolve_placed_module
    resolver._set_string_pool_offsets = set_string_pool_offsets
    resolver._search_classes = search_classes
    resolver._search_enums = search_enums
    resolver.search_typedefs = indexed_typedefs
    resolver._search_mapped_types = search_mapped_types
