#!/usr/bin/env python3
"""Counts how much of the binding declarations is hand-written C++.

Counts the non-blank, non-comment lines of every .sip file under the given
folders (core/ by default), and of those the lines inside code blocks (the
lines between a block directive and its %End). Prints both and their ratio,
and with -v the code-block lines per file, most first.

usage: scripts/sip_share.py [-v] [folder...]
"""
import os
import re
import sys

CODE_BLOCKS = (
    "%MethodCode", "%ConvertToTypeCode", "%ConvertFromTypeCode", "%ModuleCode",
    "%ModuleHeaderCode", "%VirtualCatcherCode", "%GetCode", "%SetCode",
    "%TypeCode", "%TypeHeaderCode",
)
# Other directives closed by %End: their lines count as binding lines only.
OTHER_BLOCK = re.compile(r"^\s*%[A-Za-z]+(Code|Docstring)\b|^\s*%(Docstring|RaiseCode|VirtualErrorHandler)\b")


def count(path):
    """(binding lines, code-block lines) of one .sip file."""
    total = code = 0
    in_code = in_other = in_comment = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if in_comment:
                if "*/" in line:
                    in_comment = False
                    line = line.split("*/", 1)[1].strip()
                else:
                    continue
            if line.startswith("/*"):
                if "*/" not in line:
                    in_comment = True
                continue
            if not line or line.startswith("//"):
                continue
            total += 1
            if in_code or in_other:
                if line == "%End":
                    in_code = in_other = False
                elif in_code:
                    code += 1
                continue
            word = line.split()[0]
            if word in CODE_BLOCKS:
                in_code = True
            elif OTHER_BLOCK.match(line):
                in_other = True
    return total, code


def main(argv):
    verbose = "-v" in argv
    roots = [a for a in argv if a != "-v"] or ["core"]
    files = sorted(os.path.join(d, f) for r in roots for d, _, fs in os.walk(r)
                   for f in fs if f.endswith(".sip"))
    rows = [(p,) + count(p) for p in files]
    total = sum(r[1] for r in rows)
    code = sum(r[2] for r in rows)
    if verbose:
        for p, t, c in sorted(rows, key=lambda r: -r[2]):
            print("%6d %6d  %s" % (c, t, p))
    share = 100.0 * code / total if total else 0.0
    print("%d files, %d binding lines, %d in code blocks: %.1f%%" % (len(files), total, code, share))


if __name__ == "__main__":
    main(sys.argv[1:])
