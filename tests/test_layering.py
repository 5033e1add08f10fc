"""The build compiles each folder of core/ against only itself and the
folders below it: an include that runs up the layers does not compile, one
that runs down does. Each case compiles a one-line source with the real
compile command of a file of the folder (compile_commands.json)."""
import json
import os
import shlex
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


@pytest.fixture(scope="module")
def commands(build_dir):
    path = os.path.join(build_dir, "compile_commands.json")
    if not os.path.exists(path):
        pytest.fail("no compile_commands.json in %s" % build_dir)
    with open(path) as f:
        return json.load(f)


def folder_command(commands, folder):
    """The compile command (and its directory) of a source of core/<folder>,
    or of a batch of them in a unity build."""
    prefix = os.path.join(ROOT, "core", folder) + os.sep
    for entry in commands:
        unity = os.sep + "Unity" + os.sep in entry["file"]
        if (unity or entry["file"].startswith(prefix)) and "orvo_core_%s.dir" % folder in entry["command"]:
            return shlex.split(entry["command"]), entry["directory"]
    pytest.fail("no compile command for core/%s" % folder)


def compile_include(commands, folder, header, tmp_path):
    args, cwd = folder_command(commands, folder)
    source = tmp_path / "probe.cpp"
    source.write_text('#include "%s"\n' % header)
    # The compiler itself (no cache launcher), the folder's flags, and the
    # probe in place of the file; nothing is written.
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    kept = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.endswith((".cpp", ".cc", ".cxx")):
            continue
        kept.append(a)
    return subprocess.run([args[0]] + kept + ["-fsyntax-only", str(source)],
                          cwd=cwd, capture_output=True, text=True)


@pytest.mark.parametrize("folder, header", [
    ("types", "geometry/orvgeometry.h"),
    ("geometry", "vector/orvvectorlayer.h"),
    ("providers", "vector/orvvectorlayer.h"),
    ("vector", "symbology/renderers/orvfeaturerendererv2.h"),
    ("symbology", "labeling/orvpallabeling.h"),
    ("symbology", "effects/orveffectstack.h"),
    ("effects", "builtins/orvbuiltins.h"),
])
def test_upward_include_fails(commands, folder, header, tmp_path):
    assert os.path.exists(os.path.join(ROOT, "core", header))
    proc = compile_include(commands, folder, header, tmp_path)
    assert proc.returncode != 0
    assert header in proc.stderr and "No such file" in proc.stderr, proc.stderr


@pytest.mark.parametrize("folder, header", [
    ("geometry", "types/orvpoint.h"),
    ("vector", "providers/orvfeatureiterator.h"),
    ("labeling", "symbology/symbols/orvsymbolv2.h"),
    ("symbology", "rendering/orvpainteffectregistry.h"),
    ("vector", "vector/orvvectorlayerfactories.h"),
])
def test_downward_and_own_includes_compile(commands, folder, header, tmp_path):
    proc = compile_include(commands, folder, header, tmp_path)
    assert proc.returncode == 0, proc.stderr
