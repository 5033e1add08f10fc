"""The data item classes: flags, defaults, ownership, Python overrides."""
import gc
import sys
import warnings

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, Qt

from orvo._core import (OrvCoordinateReferenceSystem, OrvDataCollectionItem, OrvDataItem, OrvDirectoryItem,
                        OrvErrorItem, OrvFavouritesItem, OrvLayerItem, OrvMapLayer, OrvProjectItem, OrvZipItem)

Caps = OrvDataItem.Capabilities


@pytest.mark.parametrize("expr, expected", [
    (lambda: OrvDataItem.Fertile | OrvDataItem.Fast, 6),
    (lambda: Caps(2) | 8, 10),
    (lambda: Caps(6) & 4, 4),
    (lambda: ~Caps(), -1),
    (lambda: Caps(OrvDataItem.Collapse), 8),
])
def test_capabilities_values(expr, expected):
    v = expr()
    assert isinstance(v, Caps) and int(v) == expected


def test_capabilities_rules():
    assert (OrvDataItem.Fertile | OrvDataItem.Fast) == Caps(6)
    assert not Caps() and Caps(1)
    with pytest.raises(TypeError):
        8 | Caps(2)
    item = OrvDataItem(OrvDataItem.Collection, None, "n", "p")
    with pytest.raises(TypeError):
        item.setCapabilities(6)
    item.setCapabilities(OrvDataItem.Fast)
    assert int(item.capabilities2()) == 4
    item.setCapabilities(Caps(OrvDataItem.Fertile | OrvDataItem.SetCrs))
    assert int(item.capabilities2()) == 3


def test_plain_item_defaults(app):
    item = OrvDataItem(OrvDataItem.Collection, None, "name", "/path")
    assert (item.type(), item.name(), item.path(), item.parent(), item.children()) == (OrvDataItem.Collection, "name", "/path", None, [])
    assert item.acceptDrop() is False and item.handleDrop(None, Qt.CopyAction) is False
    assert item.actions() == [] and item.paramWidget() is None
    assert item.setCrs(OrvCoordinateReferenceSystem()) is False
    with pytest.warns(DeprecationWarning):
        assert item.capabilities() == OrvDataItem.NoCapabilities
    with pytest.warns(DeprecationWarning):
        assert item.isPopulated() is False
    item.setState(OrvDataItem.Populated)
    with pytest.warns(DeprecationWarning):
        assert item.isPopulated() is True
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            item.capabilities()
    assert OrvDataItem.pathComponent("a/b\\c") == "a|b|c"


def test_none_arguments_are_harmless():
    item = OrvDataCollectionItem(None, "c")
    item.addChildItem(None)
    item.deleteChildItem(None)
    assert item.removeChildItem(None) is None
    assert item.equal(None) is False
    assert item.children() == []
    with pytest.raises(TypeError):
        item.addChild(None)
    with pytest.raises(TypeError):
        item.populate([item, None])
    fav = OrvFavouritesItem(None, "f")
    fav.removeDirectory(None)
    with pytest.raises(TypeError):
        fav.removeDirectory(OrvFavouritesItem(None, "other"))


def destroyed_flag(obj):
    flag = []
    obj.destroyed.connect(lambda: flag.append(True))
    return flag


def test_ownership_of_items_made_in_python():
    # Without a parent Python owns the item; with one the native side does.
    free = OrvDataItem(OrvDataItem.Collection, None, "free", "")
    gone = destroyed_flag(free)
    del free
    gc.collect()
    assert gone
    parent = OrvDataItem(OrvDataItem.Collection, None, "p", "")
    child = OrvDataItem(OrvDataItem.Collection, parent, "c", "")
    assert child.parent() is parent and not sip.ispyowned(child)
    kept = destroyed_flag(child)
    del child
    gc.collect()
    assert not kept
    # Other kinds stay Python's even with a parent, until they are added.
    layer = OrvLayerItem(parent, "l", "p", "uri", OrvLayerItem.Polygon, "ogr")
    assert sip.ispyowned(layer)
    parent.addChildItem(layer)
    assert not sip.ispyowned(layer) and parent.children() == [layer]
    taken = parent.removeChildItem(layer)
    assert taken is layer and sip.ispyowned(layer) and parent.children() == []
    dropped = destroyed_flag(layer)
    del layer, taken
    gc.collect()
    assert dropped


def test_add_child_keeps_order_and_tells():
    parent = OrvDataCollectionItem(None, "p")
    seen = []
    parent.beginInsertItems.connect(lambda p, a, b: seen.append((p.name(), a, b)))
    for name in ("b", "c", "a"):
        parent.addChildItem(OrvErrorItem(None, name, ""))
    assert [c.name() for c in parent.children()] == ["a", "b", "c"]
    assert seen == [("p", 0, 0), ("p", 1, 1), ("p", 0, 0)]
    assert all(c.parent() is parent for c in parent.children())
    # addChild appends as it is: no parent, no signal.
    extra = OrvErrorItem(None, "0", "")
    parent.addChild(extra)
    assert parent.children()[-1] is extra and extra.parent() is None and len(seen) == 3


class TwoLayers(OrvDataCollectionItem):
    def createChildren(self):
        return [OrvLayerItem(self, "one", "p1", "u1", OrvLayerItem.Point, "ogr"),
                OrvLayerItem(self, "two", "p2", "u2", OrvLayerItem.Line, "ogr")]


class Broken(OrvDataCollectionItem):
    def createChildren(self):
        return [OrvLayerItem(self, "one", "p1", "u1", OrvLayerItem.Point, "ogr"), None]


def test_python_children_pass_to_the_native_side(capsys):
    item = TwoLayers(None, "t")
    item.populate(True)
    kids = item.children()
    assert [c.name() for c in kids] == ["one", "two"] and not any(sip.ispyowned(c) for c in kids)
    flags = [destroyed_flag(c) for c in kids]
    del kids
    gc.collect()
    assert not any(flags) and len(item.children()) == 2
    bad = Broken(None, "b")
    bad.populate(True)
    assert bad.children() == [] and bad.state() == OrvDataItem.Populated
    assert "createChildren" in capsys.readouterr().err


class Refreshing(OrvDataCollectionItem):
    calls = []

    def refresh(self, children=None):
        self.calls.append(children)


def test_overridden_refresh_takes_both_forms():
    r = Refreshing(None, "r")
    r.refresh()
    r.refresh([])
    assert Refreshing.calls == [None, []]


class Icon(OrvDirectoryItem):
    def icon(self):
        from PyQt5.QtGui import QIcon
        return QIcon()


def test_kinds_reach_python_as_themselves(app, gisdir):
    d = OrvDirectoryItem(None, "d", str(gisdir))
    d.populate(True)
    kinds = {type(c) for c in d.children()}
    assert {OrvDirectoryItem, OrvLayerItem, OrvZipItem, OrvProjectItem, OrvDataCollectionItem} <= kinds
    for c in d.children():
        assert c.parent() is d
    assert OrvDirectoryItem.Type == 6 and OrvDataItem.Type.Project == 5
    assert OrvLayerItem(None, "l", "p", "u", OrvLayerItem.Raster, "gdal").mapLayerType() == OrvMapLayer.RasterLayer


def test_layer_item_values():
    item = OrvLayerItem(None, "name", "path", "uri", OrvLayerItem.Polygon, "ogr")
    assert (item.uri(), item.providerKey(), item.layerName(), item.comments()) == ("uri", "ogr", "name", "")
    item.setName("other")
    assert item.layerName() == "other"
    crs = item.supportedCRS()
    crs.append("EPSG:4326")
    assert item.supportedCRS() == []
    assert isinstance(item.mapLayerType(), OrvMapLayer.LayerType)


def test_deleting_a_parent_detaches_kept_children(run_py, gisdir):
    out = run_py('''
        import json
        from PyQt5.QtWidgets import QApplication
        from PyQt5.QtCore import QCoreApplication
        app = QApplication([])
        from orvo._core import OrvDirectoryItem
        d = OrvDirectoryItem(None, "d", %r)
        d.populate(True)
        kept = d.children()
        d.depopulate()
        QCoreApplication.sendPostedEvents(None, 52)  # QEvent.DeferredDelete
        result = []
        for c in kept:
            try:
                c.name()
                result.append("alive")
            except RuntimeError:
                result.append("deleted")
        d.populate(True)
        child = d.children()[0]
        del d
        import gc; gc.collect()
        QCoreApplication.processEvents()
        try:
            child.parent(); result.append("alive")
        except RuntimeError:
            result.append("deleted")
        print(json.dumps(result))
    ''' % str(gisdir))
    assert set(out) == {"deleted"}


def test_static_delete_later(app):
    from PyQt5.QtCore import QCoreApplication
    parent = OrvDataCollectionItem(None, "p")
    items = [OrvErrorItem(None, n, "") for n in "ab"]
    for i in items:
        parent.addChildItem(i)
    flags = [destroyed_flag(i) for i in items]
    lst = list(items)
    OrvDataItem.deleteLater(lst)
    assert lst == items and parent.children() == []
    QCoreApplication.sendPostedEvents(None, 52)  # QEvent.DeferredDelete
    QCoreApplication.processEvents()
    assert all(flags)
