"""Runs the binding generator and groups its output into a fixed number of
compilation units, so that the build knows its sources before generation and
keeps every core busy.

usage: sipgen.py <project dir> <module name> <units> <sip-build> <package dir>

Each generated source goes to the unit picked by a hash of its file name, so
a source stays in its unit whatever else is added, removed or grows: an edit
to one method body changes one generated source and recompiles one unit.

The generator rewrites every file on each run; its output is copied into the
folder the units include only where a file's content changed, so unchanged
sources keep their times and a later build does not recompile them.

The module's type stubs (.pyi) are copied into the package directory.
"""
import filecmp
import hashlib
import os
import re
import shutil
import subprocess
import sys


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


def patch_sources(gen):
    for f in os.listdir(gen):
        if f.endswith(".cpp"):
            path = os.path.join(gen, f)
            with open(path) as fh:
                text = fh.read()
            patched = refuse_deletion(text)
            if patched != text:
                with open(path, "w") as fh:
                    fh.write(patched)


def unit_of(source, units):
    """The unit of a generated source: fixed by its name alone."""
    return int(hashlib.sha1(source.encode()).hexdigest()[:8], 16) % units


def main():
    project, name, units, sip_build, package = sys.argv[1:6]
    units = int(units)
    fresh = os.path.join(project, "fresh")
    build = os.path.join(project, "build")
    shutil.rmtree(fresh, ignore_errors=True)
    subprocess.run([sip_build, "--no-compile", "--quiet", "--build-dir", fresh],
                   cwd=project, check=True)
    patch_sources(os.path.join(fresh, name))
    sync_tree(fresh, build)
    shutil.rmtree(fresh, ignore_errors=True)
    gen = os.path.join(build, name)
    groups = [[] for _ in range(units)]
    for f in sorted(os.listdir(gen)):
        if f.endswith(".cpp"):
            groups[unit_of(f, units)].append(f)
    out = os.path.join(project, "units")
    os.makedirs(out, exist_ok=True)
    # Every unit includes the module's API header besides its own sources.
    with open(os.path.join(gen, "sipAPI%s.h" % name), "rb") as f:
        api = f.read()
    for i, files in enumerate(groups):
        # The digest of what the unit includes is part of its text, so a unit
        # is rewritten (and so recompiled) exactly when that content changed.
        # The build tool cannot see this by itself: the generated sources are
        # rewritten while it runs, after it has looked at their times.
        digest = hashlib.sha1(api)
        for f in files:
            with open(os.path.join(gen, f), "rb") as fh:
                digest.update(fh.read())
        text = "// Generated: a group of binding sources compiled together.\n"
        text += "// content %s\n" % digest.hexdigest()
        text += "".join('#include "%s"\n' % os.path.join(gen, f) for f in files)
        write_if_changed(os.path.join(out, "unit%d.cpp" % i), text)
    os.makedirs(package, exist_ok=True)
    shutil.copyfile(os.path.join(gen, "%s.pyi" % name), os.path.join(package, "%s.pyi" % name))
    # Written on every run: the output that tells the build tool the
    # generator ran (the units keep their times when nothing changed).
    with open(os.path.join(out, "%s.stamp" % name), "w"):
        pass


if __name__ == "__main__":
    main()
