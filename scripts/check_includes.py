#!/usr/bin/env python3
"""The layer order of core/'s folders, lowest first, and a check that the
includes between them run one way.

The build compiles each folder against only itself and the folders below it
(core/CMakeLists.txt reads the order from here), so an include that runs
upward does not compile. This script finds the same faults without a build:
every include of a core header must be qualified by its folder
("geometry/orvgeometry.h") and name a folder at or below the includer's.
Provider plug-ins (core/providers/<key>/ with a CMakeLists.txt) are built
against the whole library and are not checked.

usage: scripts/check_includes.py [repo root]   check; exit 1 on a fault
       scripts/check_includes.py --layers      print the order
"""
import os
import re
import sys

# Lowest first. A folder not listed here is reported (and stops the build's
# configuration), so a new folder is placed on purpose.
LAYERS = [
    "runtime", "types", "crs", "stats", "app", "auth", "network",
    "geometry", "feature", "expressions", "ogc", "providers",
    "layers", "vector", "editing", "rendering", "symbology", "raster",
    "labeling", "layertree", "composer", "effects", "browser", "gps",
    "builtins",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def plugin_dirs(core):
    providers = os.path.join(core, "providers")
    if not os.path.isdir(providers):
        return set()
    return {os.path.join(providers, d) for d in os.listdir(providers)
            if os.path.exists(os.path.join(providers, d, "CMakeLists.txt"))}


def check(root):
    core = os.path.join(root, "core")
    plugins = plugin_dirs(core)
    headers = {}
    files = []
    errors = []
    for folder in sorted(os.listdir(core)):
        path = os.path.join(core, folder)
        if not os.path.isdir(path):
            continue
        if folder not in LAYERS:
            errors.append("core/%s: folder has no place in LAYERS of scripts/check_includes.py" % folder)
            continue
        for dirpath, _, names in os.walk(path):
            if any(dirpath == p or dirpath.startswith(p + os.sep) for p in plugins):
                continue
            for name in names:
                full = os.path.join(dirpath, name)
                if name.endswith(".h"):
                    headers.setdefault(name, []).append(os.path.relpath(full, core))
                if name.endswith((".h", ".cpp")):
                    files.append((folder, os.path.relpath(full, root)))
    for folder, rel in files:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = f.read()
        for header in INCLUDE.findall(text):
            if os.path.basename(header) in headers and header not in headers[os.path.basename(header)]:
                errors.append("%s includes %s: name it by its folder (%s)"
                              % (rel, header, " or ".join(headers[os.path.basename(header)])))
                continue
            target = header.split("/")[0]
            if target not in LAYERS or not os.path.exists(os.path.join(core, header)):
                continue
            if LAYERS.index(target) > LAYERS.index(folder):
                errors.append("%s includes %s: core/%s may not include core/%s" % (rel, header, folder, target))
    return errors


def main():
    if sys.argv[1:] == ["--layers"]:
        print(" ".join(LAYERS))
        return 0
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    errors = check(root)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
