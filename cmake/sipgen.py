"""Runs the binding generator and groups its output into a fixed number of
compilation units, so that the build knows its sources before generation and
keeps every core busy.

usage: sipgen.py [--stock | --untrimmed] <project dir> <module name> <units> <package dir>

--stock runs the generator as it is shipped, without the shortcuts below
(the indexed look-ups and the trimmed conversion; several times slower);
--untrimmed leaves out the trimmed conversion only. Both give the same
code as the default, as the tests check.

Each generated source goes to the unit picked by a hash of its file name, so
a source stays in its unit whatever else is added, removed or grows: an edit
to one method body changes one generated source and recompiles one unit.

The generator rewrites every file on each run; its output is copied into the
folder the units include only where a file's content changed, so unchanged
sources keep their times and a later build does not recompile them.

The generator runs in this process with its name look-ups indexed
(sipindex.py), which keeps its time near linear in the number of classes.
Its conversion of the parsed module for the code writer looks each object
up in lists, so its time grows with the square of what it converts; it is
handed the parsed module without what the module's code cannot use (the
members of imported classes that none of the module's classes derives
from, the functions of imported modules), and the rest of the run sees the
whole parsed module again.

The module's string pool gives every name an offset, which the generator
writes into the module's API header; a new name (a new method, argument or
enumerator) moves the offsets of many others and so would change the header
and recompile every unit. The offsets are taken out of the header: the
"names" unit defines one constant per name, and each unit declares the names
its own sources use. The header then changes only when a type is added or
removed, or a module-wide code block changes.

The module's type stubs (.pyi) are copied into the package directory.

A .sip file changed while the generator ran would be missed: the build
tool takes the inputs' times after the run as the times the outputs were
made from. The times of the files the parser read are taken as it reads
them and again at the end; if one changed, the generation runs again.
"""
import filecmp
import hashlib
import os
import re
import shutil
import sys

import sipversion
# The generator may have changed since the build was configured: check it
# before the replacements below reach into its private parts.
sipversion.check()

import sipindex  # noqa: E402
import sipannotations  # noqa: E402

NAME_DEFINES = re.compile(
    r"^#define sipNameNr_(\w+) (\d+)\n#define sipName_\1 &sipStrings_\w+\[\2\]\n", re.M)
NAME_USE = re.compile(r"\bsipName(?:Nr)?_(\w+)")
NUMBERED_NAME = re.compile(r"\b(sipName(?:Nr)?_)(\d+)\b")
POOL_CHAR = re.compile(r"'\\?(.)'|\b(0)\b")


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w") as f:
        f.write(text)


def sync_tree(src, dst):
    """Makes dst hold what src holds, touching only the files that differ."""
    os.makedirs(dst, exist_ok=True)
    wanted = set(os.listdir(src))
    for entry in os.listdir(dst):
        if entry not in wanted:
            path = os.path.join(dst, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    for entry in wanted:
        s, d = os.path.join(src, entry), os.path.join(dst, entry)
        if os.path.isdir(s):
            if os.path.exists(d) and not os.path.isdir(d):
                os.remove(d)
            sync_tree(s, d)
        elif not (os.path.isfile(d) and filecmp.cmp(s, d, shallow=False)):
            if os.path.isdir(d):
                shutil.rmtree(d)
            shutil.copyfile(s, d)


# A variable's setter as the generator writes it, and the table entry naming
# the variable it sets.
SETTER = re.compile(r"^(static int (varset_\w+)\(void \*\w*, PyObject \*sipPy, PyObject \*\w*\)\n\{\n)", re.M)
SETTER_ENTRY = re.compile(r"\{\w+Variable, sipName_(\w+), \(PyMethodDef \*\)\w+, \(PyMethodDef \*\)(varset_\w+),")


def refuse_deletion(text):
    """Makes every variable setter of a generated source refuse deletion.

    Python deletes an attribute by calling its setter with no value; the
    generated setters (and hand-written %SetCode) would convert that missing
    value. Each setter now raises AttributeError first and keeps the value.
    """
    names = {setter: name for name, setter in SETTER_ENTRY.findall(text)}

    def guard(m):
        name = names.get(m.group(2), "attribute")
        return (m.group(1) + "    if (!sipPy)\n    {\n"
                '        PyErr_SetString(PyExc_AttributeError, "cannot delete attribute \'%s\'");\n'
                "        return -1;\n    }\n\n" % name)

    return SETTER.sub(guard, text)


# A method as the generator writes it: its head, and its body to the brace
# that closes it.
METHOD = re.compile(r"^(static PyObject \*meth_\w+\(PyObject \*sipSelf, PyObject \*sipArgs(?:, PyObject \*sipKwds)?\)\n\{\n)(.*?^\})",
                    re.M | re.S)
BOUND_SELF = re.compile(r"&sipSelf, sipType_(\w+)")
NO_METHOD = re.compile(r"sipNoMethod\(sipParseErr, sipName_\w+, sipName_(\w+)")


def check_self(text):
    """Makes every method that takes a bound instance check its type first.

    A method object can be bound to any object (through its descriptor's
    __get__, or a mixin's), and the generated code takes the object's memory
    for the instance of its class. Each such method now raises TypeError
    first (orvoSelfFits(), core/runtime/binding/orvselfcheck.h).
    """
    def guard(m):
        body = m.group(2)
        bound, name = BOUND_SELF.search(body), NO_METHOD.search(body)
        if not bound or not name:
            return m.group(0)
        return (m.group(1) + "    if (!orvoSelfFits(sipSelf, sipType_%s, sipName_%s))\n        return SIP_NULLPTR;\n\n"
                % (bound.group(1), name.group(1)) + body)

    return METHOD.sub(guard, text)


# A call that parses arguments, at the head of the block it guards, and the
# variants among what it parses.
PARSE = re.compile(r"^( *)(if \(sipParse(?:Kwd)?Args\(.*\)\)\n)\1\{\n", re.M)
VARIANT_ARG = re.compile(r"sipType_QVariant, &(\w+), &(\w+State)")


def normalize_variants(text):
    """Gives every QVariant argument a method parses the one conversion of
    Python values (orvoNormalizeArgument(),
    core/runtime/binding/orvpythonvalues.h): a numpy number, a Decimal, a
    str subclass, bytes or a date that PyQt keeps as a Python object
    becomes the value it stands for."""
    def insert(m):
        args = VARIANT_ARG.findall(m.group(2))
        if not args:
            return m.group(0)
        indent = m.group(1) + "    "
        return m.group(0) + "".join("%sorvoNormalizeArgument(%s, %s);\n" % (indent, a, s) for a, s in args)

    return PARSE.sub(insert, text)


def patch_sources(gen, final):
    """Makes the setters refuse deletion, and points the line directives
    that name the generated files at where they end up (final)."""
    for f in os.listdir(gen):
        if f.endswith((".cpp", ".h")):
            path = os.path.join(gen, f)
            with open(path) as fh:
                text = fh.read()
            patched = check_self(refuse_deletion(text))
            # The core module's own arguments; the server's go through the core's conversions.
            if os.path.basename(gen) == "_core":
                patched = normalize_variants(patched)
            patched = sipannotations.patch(gen, f, patched) if f.endswith(".cpp") else text
            patched = patched.replace('"%s%s' % (gen, os.sep), '"%s%s' % (final, os.sep))
            if patched != text:
                with open(path, "w") as fh:
                    fh.write(patched)


def unit_of(source, units):
    """The unit of a generated source: fixed by its name alone."""
    return int(hashlib.sha1(source.encode()).hexdigest()[:8], 16) % units


# What the module's generated code reads of an imported class that none of
# its classes derives from: its name, type and flags, not its members.
IMPORTED_CLASS_MEMBERS = ("members", "overloads", "ctors", "visible_members",
                          "virtual_overloads", "casts", "properties")


class imported_members_hidden:
    """Hides, while it is open, the members of the imported classes that
    none of the main module's classes derives from, and the functions of
    the imported modules."""

    def __init__(self, spec):
        self.spec = spec
        self.hidden = []

    def __enter__(self):
        main = self.spec.module
        bases = set()
        for klass in self.spec.classes:
            if klass.iface_file.module is main:
                bases.update(id(k) for k in klass.mro)
        for klass in self.spec.classes:
            if klass.iface_file.module is not main and id(klass) not in bases:
                for attr in IMPORTED_CLASS_MEMBERS:
                    self._hide(klass, attr)
        for module in main.all_imports:
            self._hide(module, "global_functions")
            self._hide(module, "overloads")
        return self.spec

    def _hide(self, obj, attr):
        self.hidden.append((obj, attr, getattr(obj, attr)))
        setattr(obj, attr, [])

    def __exit__(self, *exc):
        for obj, attr, value in self.hidden:
            setattr(obj, attr, value)


def convert_trimmed(py2c):
    def convert(spec, encoding):
        with imported_members_hidden(spec):
            return py2c(spec, encoding)
    return convert


def watch_reads():
    """Records the time of each .sip file as the parser reads it."""
    from sipbuild.generator.parser.parser_manager import ParserManager
    read = ParserManager._read
    times = {}

    def timed_read(self, sip_file, raw_sip_file):
        try:
            times.setdefault(os.path.abspath(sip_file), os.stat(sip_file).st_mtime_ns)
        except OSError:
            pass
        return read(self, sip_file, raw_sip_file)

    ParserManager._read = timed_read
    return times


def changed_since_read(times):
    """The files read whose time is no longer the one they were read at."""
    changed = []
    for path, mtime in times.items():
        try:
            if os.stat(path).st_mtime_ns != mtime:
                changed.append(path)
        except OSError:
            changed.append(path)
    return changed


def generate(project, fresh, mode=None):
    """Runs the generator (as sip-build --no-compile would) into fresh."""
    # The project's own annotations are part of the declarations: every
    # mode reads them.
    sipannotations.install()
    if mode != "--stock":
        sipindex.install()
    if mode is None:
        from sipbuild import bindings
        bindings.py2c = convert_trimmed(bindings.py2c)
    from sipbuild.tools.build import main as sip_build
    cwd, argv = os.getcwd(), sys.argv
    os.chdir(project)
    sys.argv = ["sip-build", "--no-compile", "--quiet", "--build-dir", fresh]
    try:
        sip_build()
    finally:
        os.chdir(cwd)
        sys.argv = argv


def take_out_names(gen, name):
    """Removes the string pool offsets from the API header; returns them.

    The header's line directives that lead back into the header itself are
    renumbered for the lines that are left, so that they do not move with
    the number of names either."""
    path = os.path.join(gen, "sipAPI%s.h" % name)
    with open(path) as f:
        text = f.read()
    offsets = dict(NAME_DEFINES.findall(text))
    lines = NAME_DEFINES.sub("", text).split("\n")
    own = re.compile(r'#line \d+ "(.*%ssipAPI%s\.h)"$' % (re.escape(os.sep), re.escape(name)))
    for i, line in enumerate(lines):
        m = own.match(line)
        if m:
            lines[i] = '#line %d "%s"' % (i + 2, m.group(1))
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return offsets


def string_pool(module_source, name):
    """The module's string pool, as the characters the generator wrote."""
    with open(module_source) as f:
        text = f.read()
    start = text.index("const char sipStrings_%s[] = {" % name)
    body = text[text.index("{", start) + 1:text.index("\n};", start)]
    return "".join(c if c else "\0" for c, _ in POOL_CHAR.findall(body))


def name_numbered_strings(gen, name, offsets):
    """Renames the names the generator numbers by their offset (strings that
    are not identifiers, such as container type names) after their text, so
    that they keep their names when other strings move them."""
    pool = string_pool(os.path.join(gen, "sip%scmodule.cpp" % name), name)
    renamed = {}
    for n in [n for n in offsets if n.isdigit()]:
        start = int(n)
        text = pool[start:pool.index("\0", start)]
        renamed[n] = "s" + hashlib.sha1(text.encode()).hexdigest()[:16]
        offsets[renamed[n]] = offsets.pop(n)

    def rename(m):
        return m.group(1) + renamed.get(m.group(2), m.group(2))

    for f in os.listdir(gen):
        if f.endswith((".cpp", ".h")):
            path = os.path.join(gen, f)
            with open(path) as fh:
                text = fh.read()
            new = NUMBERED_NAME.sub(rename, text)
            if new != text:
                with open(path, "w") as fh:
                    fh.write(new)


def name_declarations(name, used, offsets):
    """What a unit needs to use the names in used."""
    lines = ["extern const char sipStrings_%s[];\n" % name]
    for n in sorted(used):
        if n in offsets:
            lines.append("extern const int sipNameNr_%s_%s;\n"
                         "#define sipNameNr_%s sipNameNr_%s_%s\n"
                         "#define sipName_%s (&sipStrings_%s[sipNameNr_%s_%s])\n"
                         % (name, n, n, name, n, n, name, name, n))
    return "".join(lines)


DERIVED_CLASS = re.compile(r"^class sip\w+ : public\s+::([\w:]+)", re.M)
PY_METHOD_CHECK = re.compile(r"sipIsPyMethod\(([^;]*);")
NAME_ARG = re.compile(r"\bsipName_(\w+)\b")


def virtual_methods(gen):
    """The Python names each class's derived class looks up as its
    reimplementations (its virtual methods), by the class's C++ name."""
    found = {}
    for f in sorted(os.listdir(gen)):
        if not f.endswith(".cpp"):
            continue
        with open(os.path.join(gen, f)) as fh:
            text = fh.read()
        classes = [(m.start(), m.group(1)) for m in DERIVED_CLASS.finditer(text)]
        for m in PY_METHOD_CHECK.finditer(text):
            owner = [c for start, c in classes if start < m.start()]
            names = NAME_ARG.findall(m.group(1))
            if owner and names:
                found.setdefault(owner[-1], set()).add(names[-1])
    return found


def virtuals_table(name, found):
    """The definition of the module's table of virtual methods: one string a
    class, its C++ name and then its methods' names, separated by spaces."""
    rows = "".join('    "%s",\n' % " ".join([c] + sorted(found[c])) for c in sorted(found))
    return ("extern const char *const orvoVirtuals_%s[];\n"
            "const char *const orvoVirtuals_%s[] = {\n%s    nullptr\n};\n" % (name, name, rows))


def write_unit(path, gen, files, api, name, offsets):
    """Writes a unit that includes the generated sources files."""
    # The digest of what the unit includes is part of its text, so a unit
    # is rewritten (and so recompiled) exactly when that content changed.
    # The build tool cannot see this by itself: the generated sources are
    # rewritten while it runs, after it has looked at their times.
    digest = hashlib.sha1(api)
    used = set()
    for f in files:
        with open(os.path.join(gen, f), "rb") as fh:
            source = fh.read()
        digest.update(source)
        used.update(NAME_USE.findall(source.decode("utf-8", "replace")))
    text = "// Generated: a group of binding sources compiled together.\n"
    text += "// content %s\n" % digest.hexdigest()
    text += name_declarations(name, used, offsets)
    text += "".join('#include "%s"\n' % os.path.join(gen, f) for f in files)
    write_if_changed(path, text)


def main():
    args = sys.argv[1:]
    mode = args.pop(0) if args[0] in ("--stock", "--untrimmed") else None
    project, name, units, package = args
    units = int(units)
    fresh = os.path.join(project, "fresh")
    build = os.path.join(project, "build")
    shutil.rmtree(fresh, ignore_errors=True)
    times = watch_reads()
    generate(project, fresh, mode)
    changed = changed_since_read(times)
    if changed:
        runs = int(os.environ.get("ORVO_SIPGEN_RUN", "1"))
        if runs >= 5:
            sys.exit("sipgen.py: .sip files kept changing while the bindings were generated: %s"
                     % ", ".join(changed))
        print("sipgen.py: %s changed while the bindings were generated; generating again"
              % ", ".join(changed), flush=True)
        os.environ["ORVO_SIPGEN_RUN"] = str(runs + 1)
        os.execv(sys.executable, [sys.executable] + sys.argv)
    patch_sources(os.path.join(fresh, name), os.path.join(build, name))
    offsets = take_out_names(os.path.join(fresh, name), name)
    name_numbered_strings(os.path.join(fresh, name), name, offsets)
    sync_tree(fresh, build)
    shutil.rmtree(fresh, ignore_errors=True)
    gen = os.path.join(build, name)
    # The module's own source (its tables and string pool) changes with
    # every new name, so it is a unit of its own; the others go to the unit
    # their name hashes to.
    module_source = "sip%scmodule.cpp" % name
    groups = [[] for _ in range(units)]
    for f in sorted(os.listdir(gen)):
        if f.endswith(".cpp") and f != module_source:
            groups[unit_of(f, units)].append(f)
    out = os.path.join(project, "units")
    os.makedirs(out, exist_ok=True)
    # Every unit includes the module's API header besides its own sources.
    with open(os.path.join(gen, "sipAPI%s.h" % name), "rb") as f:
        api = f.read()
    for i, files in enumerate(groups):
        write_unit(os.path.join(out, "unit%d.cpp" % i), gen, files, api, name, offsets)
    write_unit(os.path.join(out, "module.cpp"), gen, [module_source], api, name, offsets)
    names = "".join("extern const int sipNameNr_%s_%s = %s;\n" % (name, n, offsets[n])
                    for n in sorted(offsets))
    write_if_changed(os.path.join(out, "names.cpp"), "// Generated: the offsets of the module's names, and the"
                     " virtual methods of its classes.\n" + names + virtuals_table(name, virtual_methods(gen)))
    os.makedirs(package, exist_ok=True)
    shutil.copyfile(os.path.join(gen, "%s.pyi" % name), os.path.join(package, "%s.pyi" % name))
    # Written on every run: the output that tells the build tool the
    # generator ran (the units keep their times when nothing changed).
    with open(os.path.join(out, "%s.stamp" % name), "w"):
        pass


if __name__ == "__main__":
    main()
