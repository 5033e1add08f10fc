"""Annotations of our own for the binding declarations, each a rule that
would otherwise be a code block repeated at every use.

/LenientFields/ (class): some records (label and diagram settings) are read
by the engine leniently: an integer field is clamped or taken as a default
where it is out of range, an enumeration field with a value no member has is
read as a default member. Python may store any integer in their integer and
enumeration attributes, and the field keeps its low 32 bits (an enumeration
keeps values no member has), as a C cast would. Attributes with their own
%SetCode keep it.

/Borrowed/ (method): the method returns an object its instance owns (a
child, a part, a member). The result's Python object keeps the instance
alive, so the result is never read after its owner went (orvoBorrowed() of
core/runtime/binding/orvbinding.h). Every overload of a method with the same
Python name in a class says it or none does.

/Factory/ (method, SIP's own): the caller owns the object returned. Where
that object already has a Python object (one a Python override or factory
made and handed over), that one is returned and Python owns it again, so
the object never gets a second Python owner (orvoNewObject() of
core/runtime/binding/orvbinding.h). Applies where every overload of the method
is a factory.

One rule needs no annotation: every method that returns a new DOM element
hands Python an element whose wrapper keeps the element's document alive
(orvoNewDomElement() of core/runtime/orvbinding.sip). Qt's elements do not
keep their document, and one not yet in the document's tree (what the XML
writers return, built with the document passed in) would otherwise read
freed memory once Python drops that document.

Two more rules need none either. A Python override of a /Factory/ virtual
hands the native caller an object for it to own: an object that another
native holder already has is refused (orvoUnownedResult() of
core/runtime/binding/orvbinding.h), reported as a failing override is, and
the caller gets none, rather than two owners deleting it twice. And every
argument held by value starts zeroed, so an /Out/ value the native call
leaves alone comes back as 0 (or False, or the enumeration's zero member),
never as whatever the stack held.

install() teaches the generator's parser the annotations and notes where
they are used; patch() rewrites the generated sources accordingly.
"""
import os
import re

LENIENT = "LenientFields"
BORROWED = "Borrowed"

# The names of the classes with lenient fields as the generator's file names
# spell them (scopes run together).
lenient_classes = set()
# For each class (as file names spell it): the names of its methods'
# wrappers -> the set of /Borrowed/ and the set of /Factory/ values of their
# overloads.
wrappers = {}


class AnnotationError(Exception):
    pass


def _file_name(scope):
    return str(scope.iface_file.fq_cpp_name).replace("::", "")


def install():
    from sipbuild.generator.parser import annotations, rules
    from sipbuild.generator.parser.parser_manager import ParserManager

    if LENIENT in rules._CLASS_ANNOTATIONS:
        return
    rules._CLASS_ANNOTATIONS += (LENIENT,)
    rules._FUNCTION_ANNOTATIONS += (BORROWED,)
    annotations._ANNOTATION_TYPES[LENIENT] = annotations.boolean()
    annotations._ANNOTATION_TYPES[BORROWED] = annotations.boolean()
    define_class = ParserManager.define_class
    add_function = ParserManager.add_function

    def define(self, p, symbol, class_key, scoped_name, annos, superclasses=None):
        define_class(self, p, symbol, class_key, scoped_name, annos, superclasses)
        if annos.get(LENIENT):
            lenient_classes.add(_file_name(self.scope))

    def add(self, p, symbol, cpp_name, result, arg_list, annos, **kw):
        if self.scope is not None and not self.skipping:
            py_name = self.get_py_name(cpp_name, annos)
            wrapper = "%s_%s" % (str(self.scope.iface_file.fq_cpp_name).replace("::", "_"), py_name)
            borrowed, factory = wrappers.setdefault(_file_name(self.scope), {}).setdefault(wrapper, (set(), set()))
            borrowed.add(bool(annos.get(BORROWED)))
            factory.add(bool(annos.get("Factory")))
            if len(borrowed) > 1:
                raise AnnotationError("%s.%s: /%s/ on some overloads only" % (self.scope.py_name, py_name, BORROWED))
        return add_function(self, p, symbol, cpp_name, result, arg_list, annos, **kw)

    ParserManager.define_class = define
    ParserManager.add_function = add


# The generator's conversion of an int or enumeration attribute's new value.
CONVERSION = re.compile(
    r"^(    sipVal = )(?:sipLong_AsInt\(sipPy\)|(\([^()]+\))sipConvertToEnum\(sipPy, sipType_\w+\));$", re.M)
SETTER = re.compile(r"^static int varset_\w+\(void \*\w*, PyObject \*sipPy, PyObject \*\w*\)\n\{\n.*?^\}\n",
                    re.M | re.S)
METHOD = re.compile(r"^static PyObject \*meth_(\w+)\(PyObject \*(sipSelf)?, .*?^\}\n", re.M | re.S)
RESULT = re.compile(r"return sipConvertFromType\((.+?),(sipType_\w+),SIP_NULLPTR\);")
NEW_RESULT = re.compile(r"return sipConvertFromNewType\((.+?),(sipType_\w+),SIP_NULLPTR\);")
DOM_ELEMENT_RESULT = re.compile(r"sipConvertFromNewType\((\w+),sipType_QDomElement,SIP_NULLPTR\)")
# The generator's conversion of a /Factory/ virtual's Python result.
FACTORY_RESULT = re.compile(r"(sipParseResultEx\(sipGILState, sipErrorHandler, sipPySelf, sipMethod, )sipResObj(, \"H2\")")
# An argument held by value (a number, a flag, an enumeration), declared
# without a value.
VALUE_ARGUMENT = re.compile(r"^( {8,}(?!return |delete |throw )[A-Za-z_:][\w: ]*\w a\d+);$", re.M)


def _has_helpers(gen, module, cache={}):
    """Whether the module's code sees the helpers the rules call (the core
    module; a module that imports it does not)."""
    if gen not in cache:
        with open(os.path.join(gen, "sipAPI%s.h" % module)) as f:
            cache[gen] = '#include "runtime/binding/orvbinding.h"' in f.read()
    return cache[gen]


def patch(gen, source, text):
    """The text of a generated source (file name source in the folder gen)
    with the rules of the annotations of the class it defines, if any."""
    module = os.path.basename(gen)
    klass = source[len("sip%s" % module):-len(".cpp")]
    if not _has_helpers(gen, module):
        if klass in lenient_classes or any(True in b for b, _ in wrappers.get(klass, {}).values()):
            raise AnnotationError("%s: /%s/ and /%s/ need the helpers of core/runtime/binding/orvbinding.h"
                                  % (klass, LENIENT, BORROWED))
        return text
    text = DOM_ELEMENT_RESULT.sub(r"orvoNewDomElement(\1)", text)
    text = FACTORY_RESULT.sub(r"\1orvoUnownedResult(sipResObj)\2", text)
    text = VALUE_ARGUMENT.sub(r"\1{};", text)
    if klass in lenient_classes:
        text = SETTER.sub(lambda m: CONVERSION.sub(
            lambda c: "%s%sorvoLowBits(sipPy);" % (c.group(1), c.group(2) or ""), m.group(0)), text)
    methods = wrappers.get(klass)
    if methods:
        def method(m):
            borrowed, factory = methods.get(m.group(1), ((), ()))
            text = m.group(0)
            if True in borrowed and m.group(2):
                text = RESULT.sub(r"return orvoBorrowed(\1, \2, sipSelf);", text)
            if factory == {True}:
                text = NEW_RESULT.sub(r"return orvoNewObject(\1, \2);", text)
            return text
        text = METHOD.sub(method, text)
    return text
