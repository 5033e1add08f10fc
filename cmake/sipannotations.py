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

Nor does the rule of /Transfer/: an object handed to a native holder that
another native holder already owns (one a getter lent, or one handed over
before) would be deleted by both. Every /Transfer/ argument of a class
instance that the generated code parses (methods and constructors) goes
through orvoHandOver() of core/runtime/binding/orvbinding.h, the one rule
that hand-written hand-overs follow too: an object Python owns is handed
over as before, another is copied for the new holder (refused with
ValueError where its class cannot be copied). One whose hand-written code
takes the wrapper itself (/GetWrapper/), a list's items included, is handed
over by that code through the same rule (orvoHandOver(),
orvoHandOverItems()), or as it is where the object itself must pass
(orvoTransferToHolder()); code that does neither fails the build.

The handlers of an expression function's evaluation (a Python
OrvExpression.Function's func and funcV2, a scoped function's func) report a
value of no type an expression can use (object(), kept by PyQt as it is) as a
result of the wrong type, where it gave no value and no report
(orvoParseExpressionValue() of core/expressions/binding/orvexpression.h).

Two rules hold for the virtual handlers of both modules. A Python override
whose native caller gets a pointer to the object it returns without owning
it (results parsed with "H0" or "H1", and containers of such pointers) would
have that object freed as soon as the result is parsed when the override
keeps it nowhere: the override's Python object keeps it for as long as the
caller may use it (orvoKeptResult() of core/runtime/binding/orvkeptresults.h).
And every override check that finds a Python method counts a call into
Python on its thread (orvoScriptCall() of
core/runtime/binding/orvscriptcalls.h), which native loops read to hold the
interpreter lock for a batch of calls.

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
# The generator's parse of a Python override's result: format, then the
# types and destinations.
PARSED_RESULT = re.compile(r'(sipParseResultEx\(sipGILState, sipErrorHandler, sipPySelf, sipMethod, )sipResObj'
                           r'(, "([^"]*)"([^;]*)\);)')
# A container type whose elements are pointers to class instances.
POINTER_CONTAINER = re.compile(r"\bsipType_\w*?_01[01]1\w+")
# An override check as the generator writes it.
OVERRIDE_CHECK = re.compile(r"^( *sipMeth = )(sipIsPyMethod\(.*\));$", re.M)
# The virtual handler of an expression function's evaluation (either form).
EVALUATION_HANDLER = re.compile(
    r"^ ::QVariant sipVH__\w+\(sip_gilstate_t sipGILState, sipVirtErrorHandlerFunc sipErrorHandler, "
    r"sipSimpleWrapper \*sipPySelf, PyObject \*sipMethod, const  ::QVariantList& a0,"
    r"const  ::(?:OrvExpressionContext|OrvFeature)\*a1, ::OrvExpression\*a2\)\n\{\n.*?^\}\n", re.M | re.S)
EVALUATION_RESULT = ('sipParseResultEx(sipGILState, sipErrorHandler, sipPySelf, sipMethod, sipResObj, "H5", '
                     'sipType_QVariant, &sipRes);')
# An argument held by value (a number, a flag, an enumeration), declared
# without a value.
VALUE_ARGUMENT = re.compile(r"^( {8,}(?!return |delete |throw )[A-Za-z_:][\w: ]*\w a\d+);$", re.M)


# A method's parse of its arguments, and the line that opens the code run
# when they match.
PARSE = re.compile(r'^(?P<indent> *)if \((?P<call>sipParse(?:Kwd)?Args)\((?P<args>[^\n]*)\)\)\n(?P<open> *\{\n)', re.M)
# The constructors' hand-over of a /Transfer/ argument once the instance is made.
CTOR_TRANSFER = re.compile(r"^( *)sipTransferTo\((a\d+)Wrapper, \(PyObject \*\)sipSelf\);$", re.M)
INIT_FUNCTION = re.compile(r"^static void \*init_type_\w+\(.*?^\}\n", re.M | re.S)
# Flags of a class argument ('J' and a digit) in a parse format.
J_TRANSFER, J_NO_CONVERTORS, J_TRANSFER_THIS = 0x02, 0x08, 0x10
# How many values of the argument list each format character takes, for
# the characters of the formats that have a /Transfer/ argument.
FORMAT_VALUES = {"B": 3, "p": 3, "@": 1, "E": 2, "|": 0, "b": 1, "i": 1, "d": 1, "f": 1, "l": 1, "n": 1,
                 "h": 1, "t": 1, "u": 1, "m": 1, "M": 1, "c": 1, "a": 1, "w": 1, "x": 1, "X": 1}


def _format_tokens(fmt):
    """The format's tokens: (characters, index of their first value)."""
    tokens, i, value = [], 0, 0
    while i < len(fmt):
        ch = fmt[i]
        if ch == "J":
            flags = ord(fmt[i + 1]) - ord("0")
            n = 2 + (0 if flags & J_NO_CONVERTORS else 1) + (1 if flags & J_TRANSFER_THIS else 0)
            tokens.append((fmt[i:i + 2], value))
            i, value = i + 2, value + n
            continue
        if ch not in FORMAT_VALUES:
            raise AnnotationError("parse format %r: unknown character %r" % (fmt, ch))
        tokens.append((ch, value))
        i, value = i + 1, value + FORMAT_VALUES[ch]
    return tokens


# What hand-written code calls to hand an argument over itself.
HANDS_OVER = re.compile(r"\b(?:orvoHandOver|orvoHandOverItems|orvoHandOverList|orvoHandOverSequence|orvoTransferToHolder)\(")


def _block(text, start, indent):
    """The code from start up to the line that closes the block opened at
    indent."""
    end = text.find("\n%s}\n" % indent, start)
    return text[start:end if end >= 0 else len(text)]


def _handed_over(text, wrapped_too=True):
    """The text with every class argument that a method's parse hands over
    (/Transfer/) going through orvoHandOver() instead. A /Transfer/
    argument whose wrapper the hand-written code takes (/GetWrapper/) is
    not handed over by the parse, which would hand an object of another
    holder over as it is (a list's items as well): the code hands it over
    through orvoHandOver() (orvoHandOverItems() for a list), or
    orvoTransferToHolder() where the object itself must pass, and a
    method whose code does neither is an error. A module without the
    helpers (wrapped_too false) keeps the parse's hand-over of those."""
    def parse(m):
        args = m.group("args").split(", ")
        fmt_index = next(i for i, a in enumerate(args) if a.startswith('"'))
        fmt = args[fmt_index][1:-1]
        if not re.search(r"J[2367:;>?]", fmt):
            return m.group(0)
        values = args[fmt_index + 1:]
        tokens = _format_tokens(fmt)
        owner = "sipSelf" if tokens[0][0] in ("B", "p") else "Py_None"
        new_fmt, inserts, code = "", [], []
        stripped = False
        for k, (tok, first) in enumerate(tokens):
            flags = ord(tok[1]) - ord("0") if tok[0] == "J" else 0
            wrapped = k > 0 and tokens[k - 1][0] == "@"
            if tok[0] == "J" and flags & J_TRANSFER and wrapped and wrapped_too:
                new_fmt += "J" + chr(ord("0") + (flags & ~J_TRANSFER))
                stripped = True
                continue
            if tok[0] != "J" or not flags & J_TRANSFER or not flags & J_NO_CONVERTORS or wrapped:
                new_fmt += tok
                continue
            var = values[first + 1]
            if not re.fullmatch(r"&a\d+", var):
                raise AnnotationError("parse of %r: unexpected value %r" % (fmt, var))
            var = var[1:]
            new_fmt += "@J" + chr(ord("0") + (flags & ~J_TRANSFER))
            inserts.append((first, "&%sWrapper" % var))
            code.append("if (orvoHandOver(%s, %sWrapper, %s) < 0)\n    return SIP_NULLPTR;"
                        % (var, var, owner))
        if stripped and not HANDS_OVER.search(_block(m.string, m.end(), m.group("indent"))):
            raise AnnotationError("parse of %r: a /Transfer, GetWrapper/ argument that the method's code does not "
                                  "hand over (orvoHandOver)" % fmt)
        if not code:
            if not stripped:
                return m.group(0)
            args = args[:fmt_index] + ['"%s"' % new_fmt] + values
            return "%s%sif (%s(%s))\n%s" % ("", m.group("indent"), m.group("call"), ", ".join(args), m.group("open"))
        for first, value in reversed(inserts):
            values.insert(first, value)
        args = args[:fmt_index] + ['"%s"' % new_fmt] + values
        indent, inner = m.group("indent"), m.group("open")[:-2] + "    "
        declarations = "".join("%sPyObject *%s = SIP_NULLPTR;\n" % (indent, v[1:])
                               for _, v in inserts)
        body = "".join("%s%s\n" % (inner, line) for c in code for line in c.split("\n"))
        return "%s%sif (%s(%s))\n%s%s" % (declarations, indent, m.group("call"), ", ".join(args),
                                         m.group("open"), body)

    text = PARSE.sub(parse, text)

    def init(m):
        function = m.group(0)
        handed = CTOR_TRANSFER.findall(function)
        if not handed:
            return function
        # The constructor's overloads in order; each hands over its own.
        blocks = re.split(r"(?=^    \{\n)", function, flags=re.M)
        out = []
        for block in blocks:
            names = [v for _, v in CTOR_TRANSFER.findall(block)]
            if names:
                opening = PARSE.search(block)
                if not opening:
                    raise AnnotationError("a constructor's parse not found")
                inner = opening.group("open")[:-2] + "    "
                body = "".join("%sconst int %sHanded = orvoHandOver(%s, %sWrapper, SIP_NULLPTR);\n"
                               "%sif (%sHanded < 0)\n%s    return SIP_NULLPTR;\n"
                               % (inner, v, v, v, inner, v, inner) for v in names)
                block = block[:opening.end()] + body + block[opening.end():]
                block = CTOR_TRANSFER.sub(r"\1if (\2Handed)\n\1    orvoTransferToHolder(\2Wrapper, (PyObject *)sipSelf);", block)
            out.append(block)
        return "".join(out)

    return INIT_FUNCTION.sub(init, text)


def _has_helpers(gen, module, cache={}):
    """Whether the module's code sees the helpers the rules call (the core
    module; a module that imports it does not)."""
    if gen not in cache:
        cache[gen] = '#include "runtime/binding/orvbinding.h"' in _api_header(gen, module)
    return cache[gen]


def keeps_result(fmt, types):
    """Whether a handler's result format (with the types that follow it)
    hands the native caller pointers that Python keeps owning."""
    return re.search(r"H[01]", fmt) is not None or ("H5" in fmt and POINTER_CONTAINER.search(types) is not None)


def _virtual_calls(gen, module, text):
    """The text with the rules of every module's virtual handlers and
    override checks."""
    def keep(m):
        if not keeps_result(m.group(3), m.group(4)):
            return m.group(0)
        return m.group(1) + "orvoKeptResult(sipPySelf, sipMethod, sipResObj)" + m.group(2)

    new = PARSED_RESULT.sub(keep, text)
    new = OVERRIDE_CHECK.sub(r"\1orvoScriptCall(\2);", new)
    if new != text:
        for header in ("runtime/binding/orvkeptresults.h", "runtime/binding/orvscriptcalls.h"):
            if '#include "%s"' % header not in _api_header(gen, module):
                raise AnnotationError("module %s: its virtual handlers need %s" % (module, header))
    return new


def _api_header(gen, module, cache={}):
    """The text of the module's API header."""
    if gen not in cache:
        with open(os.path.join(gen, "sipAPI%s.h" % module)) as f:
            cache[gen] = f.read()
    return cache[gen]


def patch(gen, source, text):
    """The text of a generated source (file name source in the folder gen)
    with the rules of the annotations of the class it defines, if any."""
    module = os.path.basename(gen)
    klass = source[len("sip%s" % module):-len(".cpp")]
    text = _virtual_calls(gen, module, text)
    if not _has_helpers(gen, module):
        if _handed_over(text, wrapped_too=False) != text:
            raise AnnotationError("%s: /Transfer/ arguments need the helpers of core/runtime/binding/orvbinding.h"
                                  % klass)
        if klass in lenient_classes or any(True in b for b, _ in wrappers.get(klass, {}).values()):
            raise AnnotationError("%s: /%s/ and /%s/ need the helpers of core/runtime/binding/orvbinding.h"
                                  % (klass, LENIENT, BORROWED))
        return text
    text = _handed_over(text)
    text = EVALUATION_HANDLER.sub(lambda m: m.group(0).replace(
        EVALUATION_RESULT, "orvoParseExpressionValue(sipGILState, sipErrorHandler, sipPySelf, sipMethod, sipResObj, &sipRes);"),
        text)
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
