#!/usr/bin/env python3
"""Checks that includes between the folders of core/ run one way: a file may
include headers of its own folder and of the folders before it in LAYERS,
never of a folder after it. Prints each include that goes back and exits 1.

usage: scripts/check_includes.py [repo root]
"""
import os
import re
import sys

# Lowest first. A folder not listed here is reported, so a new folder is
# placed on purpose.
LAYERS = [
    "runtime", "types", "crs", "stats", "app", "network",
    "geometry", "feature", "expressions", "ogc", "providers",
    "layers", "vector", "editing", "rendering", "symbology", "raster",
    "labeling", "layertree", "composer", "effects", "browser", "auth", "gps",
]

# (including file, included header): why the include may go up.
ALLOWED = {
    ("core/providers/orvvirtuallayerdefinitionutils.cpp", "orvvectorlayer.h"):
        "a virtual layer definition is derived from a vector layer's joins",
    ("core/providers/orvvirtuallayerdefinitionutils.cpp", "orvmaplayerregistry.h"):
        "the join layers of a vector layer are found by id",
    ("core/providers/virtual/orvvirtuallayerprovider.cpp", "orvvectorlayer.h"):
        "a virtual layer reads the layers of the registry that it references by id",
    ("core/providers/virtual/orvvirtuallayerprovider.cpp", "orvmaplayerregistry.h"):
        "a virtual layer finds the layers it references by id",
    ("core/providers/virtual/orvvirtuallayerprovider.cpp", "orvvectorlayerfeatureiterator.h"):
        "a virtual layer reads a referenced layer's features with its edits",
    ("core/providers/gdal/orvgdalprovider.h", "orvrasterdataprovider.h"):
        "the gdal provider is a raster data provider",
    ("core/providers/orvaggregatecalculator.cpp", "orvvectorlayer.h"):
        "an aggregate is computed over a vector layer's features; the header only declares the layer",
    ("core/crs/orvdistancearea.cpp", "orvgeometry.h"):
        "measurement of geometries; the header only declares the class",
    ("core/providers/orvtransactionlayers.cpp", "orvvectorlayer.h"):
        "a transaction hands itself to the providers of the vector layers added to it",
    ("core/providers/orvtransactionlayers.cpp", "orvmaplayerregistry.h"):
        "layers are added to a transaction by their registry id",
    ("core/feature/orvspatialindex.cpp", "orvfeatureiterator.h"):
        "an index is bulk-loaded from a feature iterator; the header only declares the class",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    core = os.path.join(root, "core")
    home = {}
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
            for name in names:
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(dirpath, name), root)
                    files.append((folder, rel))
                    if name.endswith(".h"):
                        home[name] = folder
    used = set()
    for folder, rel in files:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = f.read()
        for header in INCLUDE.findall(text):
            target = home.get(os.path.basename(header))
            if target is None or LAYERS.index(target) <= LAYERS.index(folder):
                continue
            key = (rel, os.path.basename(header))
            if key in ALLOWED:
                used.add(key)
                continue
            errors.append("%s includes %s: core/%s may not include core/%s" % (rel, header, folder, target))
    for key in sorted(set(ALLOWED) - used):
        if os.path.exists(os.path.join(root, key[0])):
            errors.append("%s no longer includes %s: remove it from ALLOWED" % key)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
