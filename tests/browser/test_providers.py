"""Item providers written in Python, in the registry the browser asks."""
import gc
import threading

import pytest
from PyQt5 import sip

from orvo._core import (OrvDataItem, OrvDataItemProvider, OrvDataItemProviderRegistry, OrvDirectoryItem,
                        OrvLayerItem)

from browser_helpers import wait_for


class NotesProvider(OrvDataItemProvider):
    """Makes a layer item of every .txt file, and records where it was asked."""

    def __init__(self):
        super().__init__()
        self.calls = []

    def name(self):
        return "notes"

    def capabilities(self):
        return 1  # files

    def createDataItem(self, path, parent):
        self.calls.append((path, parent, threading.current_thread() is threading.main_thread()))
        if path.endswith(".txt"):
            return OrvLayerItem(parent, "note", path, "file://" + path, OrvLayerItem.TableLayer, "delimitedtext")
        return None


@pytest.fixture
def registered():
    registry = OrvDataItemProviderRegistry.instance()
    added = []

    def add(provider):
        registry.addProvider(provider)
        added.append(provider)
        return provider

    yield add
    for p in added:
        registry.removeProvider(p)


def test_registry_lists_its_providers(registered):
    registry = OrvDataItemProviderRegistry.instance()
    names = [p.name() for p in registry.providers()]
    assert names[:2] == ["OGR", "GDAL"]
    p = registered(NotesProvider())
    assert registry.providers()[-1] is p and not sip.ispyowned(p)
    registry.addProvider(p)
    assert registry.providers().count(p) == 1
    with pytest.raises(TypeError):
        registry.addProvider(None)
    registry.removeProvider(None)
    with pytest.raises(TypeError):
        OrvDataItemProvider()
    with pytest.raises(TypeError):
        OrvDataItemProviderRegistry()


def test_python_provider_items_join_the_tree(app, gisdir, scan, registered):
    p = registered(NotesProvider())
    d = OrvDirectoryItem(None, "d", str(gisdir))
    d.populate(True)
    notes = [c for c in d.children() if c.name() == "note"]
    assert len(notes) == 1 and notes[0].parent() is d and not sip.ispyowned(notes[0])
    asked = {path for path, parent, _ in p.calls}
    assert str(gisdir / "readme.txt") in asked and all(parent is d for _, parent, _ in p.calls)
    flag = []
    notes[0].destroyed.connect(lambda: flag.append(1))
    del notes
    gc.collect()
    assert not flag


def test_python_provider_runs_on_the_main_thread(app, gisdir, scan, registered):
    p = registered(NotesProvider())
    top = OrvDirectoryItem(None, "top", str(gisdir.parent))
    top.populate(True)
    data = [c for c in top.children() if c.name() == "data"][0]
    p.calls.clear()
    data.populate()  # a core-made folder: listed on a worker
    assert wait_for(lambda: data.state() == OrvDataItem.Populated)
    assert p.calls and all(main for _, _, main in p.calls)
    assert [c.name() for c in data.children()].count("note") == 1


class Faulty(OrvDataItemProvider):
    def name(self):
        return "faulty"

    def createDataItem(self, path, parent):
        return "not an item"


class Wrong(Faulty):
    def capabilities(self):
        return 1


def test_faulty_provider_is_reported_and_skipped(app, gisdir, scan, registered, capsys):
    registered(Faulty())
    registered(Wrong())
    d = OrvDirectoryItem(None, "d", str(gisdir))
    d.populate(True)
    err = capsys.readouterr().err
    assert "capabilities" in err  # the missing method
    assert "createDataItem" in err or "OrvDataItem" in err  # the wrong result
    assert "towns.gpkg" in [c.name() for c in d.children()]
    with pytest.raises((NotImplementedError, TypeError), match="abstract"):
        OrvDataItemProvider.name(NotesProvider())
