"""The binding generator driver (cmake/sipgen.py).

Its trimmed conversion gives the code the whole specification gives; a new
method changes the sources of its class and of the module and the name
offsets, and nothing the other units include; its indexed name-clash check
refuses what the generator as shipped refuses. (A whole run as shipped takes
minutes: `sipgen.py --stock` compares the rest by hand.)"""
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIPGEN = ROOT / "cmake" / "sipgen.py"
UNITS = 61


def start_sipgen(project, *flags):
    return subprocess.Popen(
        [sys.executable, str(SIPGEN), *flags, str(project), "_core", str(UNITS), str(project / "package")],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def finish(proc):
    out, _ = proc.communicate(timeout=900)
    assert proc.returncode == 0, out
    return out


def new_project(path, build_dir):
    """A generator project for orvo._core beside the build's own."""
    path.mkdir()
    (path / "pyproject.toml").write_text(
        (pathlib.Path(build_dir) / "sip" / "_core" / "pyproject.toml").read_text())
    return path


DIGEST = re.compile(r"^// content \w+\n", re.M)


def tree(project):
    """The generated files (sources, header, units) with the project's own
    folder taken out of their text, so two projects compare. A unit's digest
    of what it includes is left out: the included files are compared."""
    files = {}
    for sub in ("build/_core", "units"):
        for f in sorted((project / sub).iterdir()):
            if f.suffix != ".stamp":
                files[sub + "/" + f.name] = DIGEST.sub("", f.read_text().replace(str(project), "<project>"))
    return files


@pytest.fixture(scope="module")
def generated(tmp_path_factory, build_dir):
    """The module generated three ways, in parallel: by the driver, by the
    driver converting the whole specification, and by the driver with one method
    added to OrvPoint (a copy of its .sip file in the project folder, which
    the generator finds before the tree's)."""
    base = tmp_path_factory.mktemp("sipgen")
    fast = new_project(base / "fast", build_dir)
    whole = new_project(base / "whole", build_dir)
    edited = new_project(base / "edited", build_dir)
    sip = (ROOT / "core" / "types" / "orvpoint.sip").read_text()
    anchor = "    double y() const;\n"
    assert anchor in sip
    copy = edited / "core" / "types" / "orvpoint.sip"
    copy.parent.mkdir(parents=True)
    copy.write_text(sip.replace(anchor, anchor + textwrap.dedent("""\
        double addedSum() const;
    %MethodCode
        sipRes = sipCpp->x() + sipCpp->y();
    %End
    """)))
    procs = [start_sipgen(fast), start_sipgen(whole, "--untrimmed"), start_sipgen(edited)]
    for proc in procs:
        finish(proc)
    # The generator names the copy by the path it found it at, relative to
    # the project folder: the tree's file stands for it.
    found = '"%s"' % copy.relative_to(edited)
    edited_tree = {f: text.replace(found, '"%s"' % (ROOT / "core" / "types" / "orvpoint.sip"))
                   for f, text in tree(edited).items()}
    return tree(fast), tree(whole), edited_tree


def test_trimmed_conversion_gives_the_same_code(generated):
    fast, whole, _ = generated
    assert sorted(fast) == sorted(whole)
    differing = [f for f in fast if fast[f] != whole[f]]
    assert differing == []


def test_a_new_method_changes_only_its_class_the_module_and_the_names(generated):
    fast, _, edited = generated
    assert sorted(fast) == sorted(edited)
    changed = sorted(f for f in fast if fast[f] != edited[f])
    point_unit = [f for f in fast if f.startswith("units/unit") and "sip_coreOrvPoint.cpp\"" in fast[f]]
    assert len(point_unit) == 1
    # The unit of the module source changes only by its digest (left out).
    assert changed == sorted(["build/_core/_core.pyi", "build/_core/sip_coreOrvPoint.cpp",
                              "build/_core/sip_corecmodule.cpp", "units/names.cpp"] + point_unit)
    assert "addedSum" in edited["build/_core/sip_coreOrvPoint.cpp"]


PYPROJECT = """\
[build-system]
requires = ["sip >=6.7, <7"]
build-backend = "sipbuild.api"

[tool.sip.metadata]
name = "clash"

[tool.sip.bindings.clash]
sip-file = "clash.sip"
"""


@pytest.mark.parametrize("body, thing", [
    ("class Holder\n{\npublic:\n    enum Kind { A, B };\n    void Kind();\n};\n", "an enum"),
    ("class Holder\n{\npublic:\n    enum Kind { A, B };\n    void B();\n};\n", "an enum member"),
    ("class Holder\n{\npublic:\n    class Part\n    {\n    };\n    void Part();\n};\n", "a class or namespace"),
    # A class named (as a base) before it is defined gets its scope later.
    ("class User : Holder::Part\n{\n};\nclass Holder\n{\npublic:\n    class Part\n    {\n    };\n"
     "    void Part();\n};\n", "a class or namespace"),
    ("class Holder\n{\npublic:\n    int size;\n    void size();\n};\n", "a variable"),
    ("enum Kind { A, B };\nvoid Kind();\n", "an enum"),
], ids=["enum", "enum-member", "nested-class", "class-defined-late", "variable", "module-enum"])
@pytest.mark.parametrize("stock", [False, True], ids=["driver", "stock"])
def test_clashing_names_are_refused(tmp_path, body, thing, stock):
    (tmp_path / "pyproject.toml").write_text(PYPROJECT)
    (tmp_path / "clash.sip").write_text("%Module(name=clash)\n\n" + body)
    flags = ["--stock"] if stock else []
    proc = subprocess.run(
        [sys.executable, str(SIPGEN), *flags, str(tmp_path), "clash", "2", str(tmp_path / "package")],
        capture_output=True, text=True, timeout=300)
    assert proc.returncode != 0
    assert "there is already %s in scope called" % thing in proc.stdout + proc.stderr


def test_a_sip_file_changed_after_it_was_read_is_reported(tmp_path):
    # The build tool would take the outputs as made from the changed file;
    # the driver generates again when a file it read has changed since.
    (tmp_path / "pyproject.toml").write_text(PYPROJECT)
    (tmp_path / "clash.sip").write_text("%Module(name=clash)\n\n%Include part.sip\n")
    (tmp_path / "part.sip").write_text("class Holder\n{\npublic:\n    void f();\n};\n")
    script = textwrap.dedent("""\
        import os, sys
        sys.path.insert(0, sys.argv[1])
        import sipgen
        times = sipgen.watch_reads()
        sipgen.generate(sys.argv[2], os.path.join(sys.argv[2], "fresh"))
        print("before", sipgen.changed_since_read(times))
        part = os.path.join(sys.argv[2], "part.sip")
        os.utime(part, ns=(times[part] + 10**9, times[part] + 10**9))
        print("after", [os.path.basename(p) for p in sipgen.changed_since_read(times)])
        """)
    proc = subprocess.run([sys.executable, "-c", script, str(SIPGEN.parent), str(tmp_path)],
                          capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert "before []" in proc.stdout
    assert "after ['part.sip']" in proc.stdout
