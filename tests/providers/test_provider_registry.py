"""The provider registry: plug-in libraries found, listed and loaded;
unknown keys refused."""
import os
import shutil

import pytest
from PyQt5 import sip

from orvo._core import OrvProviderMetadata, OrvProviderRegistry, OrvVectorDataProvider


def test_registry_lists_and_describes_the_built_providers(build_dir):
    reg = OrvProviderRegistry.instance()
    assert reg is OrvProviderRegistry.instance(pluginPath="/ignored/once/made")
    assert "memory" in reg.providerList()
    assert reg.libraryDirectory().path() == os.path.join(build_dir, "lib", "orvo", "providers")
    meta = reg.providerMetadata("memory")
    assert meta.key() == "memory" and meta.description()
    assert meta.library() == reg.library("memory") == reg.providerLibrary("memory").fileName()
    assert os.path.basename(meta.library()) == "libmemoryprovider.so"
    copy = OrvProviderMetadata(meta)
    assert (copy.key(), copy.description(), copy.library()) == (meta.key(), meta.description(), meta.library())
    assert meta.description() in reg.pluginList() and "<ol>" in reg.pluginList(asHtml=True)
    assert reg.function("memory", "classFactory") is not None
    assert reg.function("memory", "noSuchFunction") is None
    assert reg.providerCapabilities("memory") == 0


@pytest.mark.parametrize("key", ["nosuch", "", "memory/../x", "Memory"])
def test_unknown_keys_are_refused(key):
    reg = OrvProviderRegistry.instance()
    assert reg.provider(key, "Point") is None
    assert reg.providerMetadata(key) is None
    assert reg.providerLibrary(key) is None
    assert reg.library(key) == ""
    assert reg.function(key, "classFactory") is None


def test_provider_belongs_to_python():
    p = OrvProviderRegistry.instance().provider("memory", "Point?field=a:integer")
    assert isinstance(p, OrvVectorDataProvider) and p.name() == "memory"
    assert sip.ispyowned(p)
    gone = []
    p.destroyed.connect(lambda: gone.append(1))
    del p
    assert gone == [1]


def test_registry_cannot_be_constructed():
    with pytest.raises(TypeError):
        OrvProviderRegistry()


def test_loading_skips_what_is_no_provider(run_py, tmp_path, build_dir):
    plugins = tmp_path / "plugins"
    plugins.mkdir()
    shutil.copy(os.path.join(build_dir, "lib", "orvo", "providers", "libmemoryprovider.so"), plugins)
    (plugins / "libjunk.so").write_bytes(b"\x7fELF not really")
    # a real library without the entry points
    shutil.copy(os.path.join(build_dir, "tests", "libprovider_calls.so"), plugins / "libnotaprovider.so")
    (plugins / "readme.txt").write_text("not a library")
    out = run_py("""
        import json
        from orvo._core import OrvProviderRegistry
        reg = OrvProviderRegistry.instance(%r)
        p = reg.provider("memory", "None?field=a:integer")
        print(json.dumps([reg.providerList(), reg.libraryDirectory().path(), p.isValid()]))
    """ % str(plugins))
    assert out == [["memory"], str(plugins), True]
