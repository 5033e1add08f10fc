"""Runs the binding generator and groups its output into a fixed number of
compilation units, so that the build knows its sources before generation and
keeps every core busy.

usage: sipgen.py <project dir> <module name> <units> <sip-build> <package dir>

The module's type stubs (.pyi) are copied into the package directory.
"""
import hashlib
import os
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


def main():
    project, name, units, sip_build, package = sys.argv[1:6]
    units = int(units)
    build = os.path.join(project, "build")
    shutil.rmtree(build, ignore_errors=True)
    subprocess.run([sip_build, "--no-compile", "--quiet", "--build-dir", build],
                   cwd=project, check=True)
    gen = os.path.join(build, name)
    sources = sorted((f for f in os.listdir(gen) if f.endswith(".cpp")),
                     key=lambda f: -os.path.getsize(os.path.join(gen, f)))
    # Largest first onto the lightest unit.
    buckets = [[0, []] for _ in range(units)]
    for f in sources:
        b = min(buckets, key=lambda x: x[0])
        b[0] += os.path.getsize(os.path.join(gen, f))
        b[1].append(f)
    out = os.path.join(project, "units")
    os.makedirs(out, exist_ok=True)
    # Every unit includes the module's API header besides its own sources.
    with open(os.path.join(gen, "sipAPI%s.h" % name), "rb") as f:
        api = f.read()
    for i, (_, files) in enumerate(buckets):
        # The digest of what the unit includes is part of its text, so a unit
        # is rewritten (and so recompiled) exactly when that content changed.
        # The build tool cannot see this by itself: the generated sources are
        # rewritten while it runs, after it has looked at their times.
        digest = hashlib.sha1(api)
        for f in sorted(files):
            with open(os.path.join(gen, f), "rb") as fh:
                digest.update(fh.read())
        text = "// Generated: a group of binding sources compiled together.\n"
        text += "// content %s\n" % digest.hexdigest()
        text += "".join('#include "%s"\n' % os.path.join(gen, f) for f in sorted(files))
        write_if_changed(os.path.join(out, "unit%d.cpp" % i), text)
    os.makedirs(package, exist_ok=True)
    shutil.copyfile(os.path.join(gen, "%s.pyi" % name), os.path.join(package, "%s.pyi" % name))
    shutil.copyfile(os.path.join(gen, "sipAPI%s.h" % name),
                    os.path.join(out, "sipAPI%s.h.stamp" % name))


if __name__ == "__main__":
    main()
