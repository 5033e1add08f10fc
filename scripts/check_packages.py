#!/usr/bin/env python3
"""Checks that what the tests, benchmarks and examples need from outside the
repository comes from Debian packages named in scripts/debian-packages.txt, so
that a fresh machine that installs the list can run them.

- Every third-party module imported under tests/, bench/ and examples/ (import
  statements and pytest.importorskip, read with ast; the standard library, our
  own orvo package and modules that live in those folders are left out) must
  resolve, for the interpreter running this script, to a file owned by a
  package that is itself in the list.
- Every program started by name there (the first item of a literal argument
  list given to subprocess, or a name given to shutil.which) must be a file
  owned by a package in the list, by a package those depend on, or by an
  essential package.

Prints one line per fault and exits 1.

usage: /usr/bin/python3 scripts/check_packages.py [--packages FILE] [repo root]
"""
import argparse
import ast
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys

FOLDERS = ("tests", "bench", "examples")
OWN_PACKAGES = {"orvo"}
SUBPROCESS_CALLS = {"run", "Popen", "call", "check_call", "check_output"}


def python_files(root):
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d != "__pycache__")
            for name in sorted(filenames):
                if name.endswith(".py"):
                    yield os.path.join(dirpath, name)


def local_modules(root):
    """Names that resolve to modules inside the scanned folders: helper
    modules that tests import from their own folder."""
    names = set()
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            names.update(f[:-3] for f in filenames if f.endswith(".py"))
            names.update(d for d in dirnames if os.path.exists(os.path.join(dirpath, d, "__init__.py")))
    return names


def dotted_prefixes(name):
    parts = name.split(".")
    return [".".join(parts[:i]) for i in range(1, len(parts) + 1)]


def scan(path):
    """(modules, programs) used by one file: modules as dotted names mapped to
    a line number, programs likewise."""
    with open(path, "rb") as f:
        tree = ast.parse(f.read(), filename=path)
    modules, programs = {}, {}

    def note(table, name, node):
        table.setdefault(name, node.lineno)

    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                for name in dotted_prefixes(alias.name):
                    note(modules, name, node)
        elif isinstance(node, ast.ImportFrom):
            if node.level or not node.module:
                continue
            for name in dotted_prefixes(node.module):
                note(modules, name, node)
            # "from package import name": name may be a submodule.
            for alias in node.names:
                if alias.name != "*":
                    note(modules, node.module + "." + alias.name + "?", node)
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.args:
            owner = node.func.value.id if isinstance(node.func.value, ast.Name) else None
            first = node.args[0]
            if owner == "pytest" and node.func.attr == "importorskip" and isinstance(first, ast.Constant) \
                    and isinstance(first.value, str):
                for name in dotted_prefixes(first.value):
                    note(modules, name, node)
            elif owner == "shutil" and node.func.attr == "which" and isinstance(first, ast.Constant) \
                    and isinstance(first.value, str):
                note(programs, first.value, node)
            elif owner == "subprocess" and node.func.attr in SUBPROCESS_CALLS \
                    and isinstance(first, (ast.List, ast.Tuple)) and first.elts \
                    and isinstance(first.elts[0], ast.Constant) and isinstance(first.elts[0].value, str):
                note(programs, first.elts[0].value, node)
    return modules, programs


def locate(name):
    """Where the import system would load a module from (its finder record),
    without importing it or its parents; None when it cannot be found."""
    parent, _, leaf = name.rpartition(".")
    if not parent:
        return importlib.machinery.PathFinder.find_spec(name) or importlib.util.find_spec(name)
    parent_found = locate(parent)
    if parent_found is None or not parent_found.submodule_search_locations:
        return None
    return importlib.machinery.PathFinder.find_spec(name, list(parent_found.submodule_search_locations))


def module_file(located):
    if located.origin and os.path.isabs(located.origin):
        return located.origin
    # A namespace package: any file inside it tells its owner.
    for location in located.submodule_search_locations or []:
        for entry in sorted(os.listdir(location)):
            if os.path.isfile(os.path.join(location, entry)):
                return os.path.join(location, entry)
    return None


def path_variants(path):
    """The path, and its twin across the merged /usr (dpkg records the name
    the package shipped)."""
    variants = [path]
    for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/"), ("/usr/lib/", "/lib/")):
        if path.startswith(a):
            variants.append(b + path[len(a):])
        elif path.startswith(b):
            variants.append(a + path[len(b):])
    return variants


def link_chain(path):
    """The path and the names its symbolic links lead to (e.g. through the
    alternatives system), each with its twin across the merged /usr."""
    chain, seen = [], set()
    while path and path not in seen:
        seen.add(path)
        chain.extend(path_variants(path))
        if not os.path.islink(path):
            break
        path = os.path.normpath(os.path.join(os.path.dirname(path), os.readlink(path)))
    return chain


def owners_of(paths):
    """For each path, the Debian packages owning the first owned name of its
    link chain; empty when none. One dpkg query for all."""
    chains = {path: link_chain(path) for path in paths}
    wanted = sorted({p for chain in chains.values() for p in chain})
    owned = {}
    if wanted:
        proc = subprocess.run(["dpkg-query", "-S"] + wanted, capture_output=True, text=True)
        for line in proc.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            pkgs, _, name = line.rpartition(": ")
            if name in wanted:
                owned.setdefault(name, [p.strip().split(":")[0] for p in pkgs.split(",")])
    return {path: next((owned[p] for p in chain if p in owned), []) for path, chain in chains.items()}


def read_list(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")]


def installed_packages():
    """Installed packages: name -> (dependency groups, essential), and virtual
    name -> providers."""
    proc = subprocess.run(["dpkg-query", "-W", "-f",
                           "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Pre-Depends}\t${Depends}\t${Provides}\n"],
                          capture_output=True, text=True, check=True)
    packages, providers = {}, {}

    def names(field):
        groups = []
        for group in field.split(","):
            alternatives = [re.split(r"[\s(:]", alt.strip(), maxsplit=1)[0] for alt in group.split("|")]
            alternatives = [a for a in alternatives if a]
            if alternatives:
                groups.append(alternatives)
        return groups

    for line in proc.stdout.splitlines():
        name, status, essential, pre, depends, provides = (line.split("\t") + [""] * 6)[:6]
        if not status.startswith("ii"):
            continue
        packages[name] = (names(pre) + names(depends), essential == "yes")
        for group in names(provides):
            providers.setdefault(group[0], []).append(name)
    return packages, providers


def dependency_closure(listed, packages, providers):
    """The listed packages and every installed package they depend on."""
    closure, todo = set(), list(listed)
    while todo:
        name = todo.pop()
        if name in closure:
            continue
        closure.add(name)
        for group in packages.get(name, ([], False))[0]:
            for alt in group:
                # An installed alternative or provider is the one apt chose.
                choice = [alt] if alt in packages else providers.get(alt, [])
                if choice:
                    todo.extend(choice)
                    break
    return closure


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--packages", help="the package list (default: scripts/debian-packages.txt of the root)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    list_path = args.packages or os.path.join(root, "scripts", "debian-packages.txt")
    listed = set(read_list(list_path))
    list_name = os.path.relpath(list_path, root) if not args.packages else list_path

    # Modules are resolved as the tests see them, not from this folder.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != here]

    local = local_modules(root) | OWN_PACKAGES
    stdlib = set(sys.stdlib_module_names)
    modules, programs = {}, {}
    for path in python_files(root):
        rel = os.path.relpath(path, root)
        used_modules, used_programs = scan(path)
        for name, line in used_modules.items():
            if name.split(".")[0].rstrip("?") not in local | stdlib:
                modules.setdefault(name, "%s:%d" % (rel, line))
        for name, line in used_programs.items():
            if "/" not in name:
                programs.setdefault(name, "%s:%d" % (rel, line))

    errors = []
    module_files = {}
    for name in sorted(modules):
        where = modules[name]
        optional = name.endswith("?")  # a name imported from a package: a submodule or not
        name = name.rstrip("?")
        located = locate(name)
        if located is None:
            parent, _, leaf = name.rpartition(".")
            if optional:
                # Not a submodule on disk: fine if the package has the name.
                parent_found = locate(parent)
                if parent_found is None or not parent_found.submodule_search_locations:
                    continue  # not a package: the name is an attribute (or the module is reported)
                try:
                    if hasattr(importlib.import_module(parent), leaf):
                        continue
                except Exception:
                    continue  # the package itself is reported
            elif parent and locate(parent) is None:
                continue  # reported for the package
            errors.append("%s: module %s is not installed for %s" % (where, name, sys.executable))
            continue
        path = module_file(located)
        if path is not None:  # None: built into the interpreter
            module_files.setdefault(name, (where, path))
    program_files = {}
    for name in sorted(programs):
        path = shutil.which(name)
        if path is None:
            errors.append("%s: program %s is not installed" % (programs[name], name))
        else:
            program_files[name] = (programs[name], path)

    found = owners_of([path for _, path in list(module_files.values()) + list(program_files.values())])
    for name, (where, path) in sorted(module_files.items()):
        if not found[path]:
            errors.append("%s: module %s (%s) belongs to no Debian package" % (where, name, path))
        elif not listed.intersection(found[path]):
            errors.append("%s: module %s belongs to Debian package %s, which is not in %s"
                          % (where, name, " or ".join(found[path]), list_name))

    if program_files:
        packages, providers = installed_packages()
        allowed = dependency_closure(listed, packages, providers)
        for name, (where, path) in sorted(program_files.items()):
            if not found[path]:
                errors.append("%s: program %s (%s) belongs to no Debian package" % (where, name, path))
            elif not any(p in allowed or packages.get(p, ([], False))[1] for p in found[path]):
                errors.append("%s: program %s belongs to Debian package %s, which neither is in %s "
                              "nor comes with a package there" % (where, name, " or ".join(found[path]), list_name))

    for e in errors:
        print(e)
    if errors:
        print("%d module(s) or program(s) come from outside the package list" % len(errors))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
