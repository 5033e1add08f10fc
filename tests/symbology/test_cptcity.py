"""The cpt-city ramps, the shipped archive, its item tree and the browser
model."""
import gc
import json
import os

import pytest
from PyQt5.QtCore import QCoreApplication, QModelIndex, QObject, QSize, Qt
from PyQt5.QtWidgets import QApplication

from orvo._core import (OrvCptCityAllRampsItem, OrvCptCityArchive, OrvCptCityBrowserModel, OrvCptCityCollectionItem,
                        OrvCptCityColorRampItem, OrvCptCityColorRampV2, OrvCptCityDataItem, OrvCptCityDirectoryItem,
                        OrvCptCitySelectionItem)


@pytest.fixture
def gui_app():
    """Previews need a GUI application."""
    app = QCoreApplication.instance() or QApplication([])
    if not isinstance(app, QApplication):
        pytest.skip("a non-GUI application object already exists")
    return app


def rgb(c):
    return (c.red(), c.green(), c.blue(), c.alpha())


def test_default_ramp_reads_its_file():
    r = OrvCptCityColorRampV2()
    assert (r.schemeName(), r.variantName(), r.type()) == ("cb/div/BrBG_", "05", "cpt-city")
    assert r.fileLoaded() and r.isDiscrete() and r.hasMultiStops()
    assert r.fileName().endswith("cpt-city-orvo-min/cb/div/BrBG_05.svg")
    # five classes of the BrBG scheme, each held over a fifth
    expected = [(166, 97, 26), (223, 194, 125), (245, 245, 245), (128, 205, 193), (1, 133, 113)]
    assert [rgb(r.color(0.1 + 0.2 * i))[:3] for i in range(5)] == expected
    assert r.count() == 6
    assert r.copyingInfo()["authors"] == "ColorBrewer project"
    assert r.info()["cpt-city-gradient"] == "cb/div/BrBG_05"


def test_continuous_ramp_and_opacity():
    heat = OrvCptCityColorRampV2("orvo/heat", "")
    assert heat.fileLoaded() and not heat.isDiscrete() and not heat.hasMultiStops()
    assert rgb(heat.color(0.35)) == (200, 30, 0, 255)
    assert rgb(heat.color(0.175)) == (100, 15, 0, 255)
    fade = OrvCptCityColorRampV2("orvo/fade", "")
    assert fade.color(0.0).alpha() == 0 and fade.color(1.0).alpha() == 255


def test_naming_does_not_load():
    r = OrvCptCityColorRampV2(doLoadFile=False)
    assert not r.fileLoaded() and r.schemeName() == "cb/div/BrBG_"
    assert r.loadFile() and r.fileLoaded()
    r.setVariantList(["03", "05"])
    assert r.fileLoaded()
    r.setVariantName("03")
    assert not r.fileLoaded()
    r.setName("cb/seq/YlGn_")
    assert r.variantName() == "" and r.variantList() == [] and not r.fileLoaded()
    r.setName("cb/seq/YlGn_", "03")
    r.loadPalette()
    assert r.fileLoaded() and r.color(0.0).name() == "#f7fcb9"


def test_copy_keeps_state_and_is_independent():
    r = OrvCptCityColorRampV2("cb/seq/Blues_", ["03", "05", "07"])
    assert r.variantName() == "05" and r.fileLoaded()
    c = OrvCptCityColorRampV2(r)
    assert c.fileLoaded() and c.stops() == r.stops() and c.info() == r.info() and c.variantList() == r.variantList()
    c.setVariantList(["03"])
    assert r.variantList() == ["03", "05", "07"]
    g = r.cloneGradientRamp()
    assert g.type() == "gradient" and g.stops() == r.stops()
    held = r.variantList()
    r.setVariantList([])
    assert held == ["03", "05", "07"]


@pytest.mark.parametrize("scheme, variant", [
    ("cb/div/NoSuch_", "05"), ("../../../etc/passwd", ""), ("cb/div/BrBG_", "/../../x"), ("", ""),
])
def test_missing_or_unsafe_gradient_is_refused(scheme, variant):
    r = OrvCptCityColorRampV2(scheme, variant, False)
    assert not r.loadFile() and not r.fileLoaded()


def test_malformed_gradient_files(tmp_path):
    base = tmp_path / "cpt-city-test"
    (base / "bad").mkdir(parents=True)
    (base / "bad" / "DESC.xml").write_text("<description><name>bad</name></description>")
    (base / "bad" / "truncated.svg").write_text("<svg><linearGradient><stop offset='0%' stop-color='red'/>")
    (base / "bad" / "nostops.svg").write_text("<svg xmlns='http://www.w3.org/2000/svg'><linearGradient/></svg>")
    (base / "bad" / "badoffset.svg").write_text("<svg><linearGradient><stop offset='x%' stop-color='red'/>"
                                                "<stop offset='100%' stop-color='blue'/></linearGradient></svg>")
    OrvCptCityArchive.initArchive("cpt-city-test", str(base))
    for name in ("truncated", "nostops", "badoffset"):
        r = OrvCptCityColorRampV2("bad/" + name, "", False)
        r.setArchiveBaseDir = None  # not part of the API
        assert not OrvCptCityColorRampV2("bad/" + name, "", True).fileLoaded()


def test_archive_tree(gui_app):
    a = OrvCptCityArchive()
    assert a.archiveName() == "cpt-city-orvo-min" and not a.isEmpty()
    roots = a.rootItems()
    assert [i.name() for i in roots] == ["cb", "orvo"]
    assert all(isinstance(i, OrvCptCityDirectoryItem) for i in roots)
    cb = roots[0]
    cb.populate()
    kinds = cb.children()
    assert [k.name() for k in kinds] == ["div", "qual", "seq"]
    div = kinds[0]
    div.populate()
    ramps = div.children()
    assert [r.name() for r in ramps] == ["BrBG", "PuOr", "RdYlGn"]
    brbg = ramps[0]
    assert isinstance(brbg, OrvCptCityColorRampItem) and brbg.leafCount() == 1
    ramp = brbg.ramp()
    assert ramp.variantList() == ["%02d" % i for i in range(3, 12)] and ramp.variantName() == "07"
    assert cb.leafCount() == 0 or cb.leafCount() >= 3
    assert len(cb.childrenRamps(True)) == 8
    icon = brbg.icon(QSize(50, 10))
    assert not icon.isNull()
    sels = a.selectionItems()
    assert [s.name() for s in sels] == ["Diverging", "Sequential"]
    assert sels[0].selectionsList() == ["cb/div/BrBG_", "cb/div/PuOr_", "orvo/terrain"]
    sels[0].populate()
    assert [c.path() for c in sels[0].children()] == ["cb/div/BrBG_", "cb/div/PuOr_", "orvo/terrain"]
    assert a.copyingInfo(a.copyingFileName("cb/div/BrBG_05.svg"))["license/year"] == "2002"
    assert a.description(a.descFileName("cb/div/BrBG_05.svg"))["name"] == "div"


def test_registry_and_default_archive():
    OrvCptCityArchive.clearArchives()
    assert OrvCptCityArchive.defaultArchive() is None and OrvCptCityArchive.archiveRegistry() == {}
    OrvCptCityArchive.initArchives()
    d = OrvCptCityArchive.defaultArchive()
    assert d is not None and d.archiveName() == "cpt-city-orvo-min"
    assert list(OrvCptCityArchive.archiveRegistry()) == ["cpt-city-orvo-min"]
    assert OrvCptCityArchive.defaultBaseDir() == d.baseDir()
    items = d.rootItems()
    OrvCptCityArchive.clearArchives()
    # items of a deleted archive are detached, not dangling
    with pytest.raises(RuntimeError):
        items[0].name()
    OrvCptCityArchive.initArchives()


def test_previews_without_a_gui_application(run_py):
    # No GUI application: no preview, and no abort either.
    assert run_py("""
        from orvo._core import OrvCptCityColorRampItem
        from PyQt5.QtCore import QSize
        import json
        print(json.dumps(OrvCptCityColorRampItem(None, "x", "cb/div/BrBG_", "05").icon(QSize(20, 5)).isNull()))
    """) is True


def test_python_items_defaults_and_ownership():
    class Item(OrvCptCityDataItem):
        def icon(self, *args):
            from PyQt5.QtGui import QIcon, QPixmap
            pm = QPixmap(4, 4)
            return QIcon(pm)

    it = Item(OrvCptCityDataItem.Collection, None, "n", "p")
    assert not it.acceptDrop() and not it.handleDrop(None, Qt.CopyAction) and it.actions() == [] and it.paramWidget() is None
    assert it.type() == OrvCptCityDataItem.Collection and it.type() == 1
    ramp_item = OrvCptCityColorRampItem(None, "x", "cb/div/BrBG_", "05")
    assert ramp_item.leafCount() == 1

    coll = OrvCptCityCollectionItem(None, "c", "c")
    child = OrvCptCityColorRampItem(None, "y", "cb/div/BrBG_", "03")
    coll.addChild(child)
    coll.addChild(child)
    assert coll.children() == [child] and child.parent() is None
    del child
    gc.collect()
    assert coll.children()[0].name() == "y"

    holder = OrvCptCityCollectionItem(None, "h", "h")
    kid = OrvCptCityColorRampItem(None, "k", "cb/div/BrBG_", "03")
    holder.addChildItem(kid)
    assert kid.parent() is holder
    removed = holder.removeChildItem(kid)
    assert removed is kid and holder.children() == []

    orphan = OrvCptCityCollectionItem(None, "o", "o")
    parent = OrvCptCityCollectionItem(None, "p", "p")
    orphan.setParent(parent)
    del parent
    gc.collect()
    assert orphan.parent().name() == "p"
    orphan.setParent(None)
    assert orphan.parent() is None


def test_python_create_children_are_taken_over():
    class Lazy(OrvCptCityCollectionItem):
        def createChildren(self):
            return [OrvCptCityColorRampItem(None, "a", "cb/div/BrBG_", "03"), OrvCptCityColorRampItem(None, "b", "orvo/heat", "")]

    lazy = Lazy(None, "lazy", "lazy")
    lazy.populate()
    gc.collect()
    assert [c.name() for c in lazy.children()] == ["a", "b"]


@pytest.mark.parametrize("view, first", [
    (OrvCptCityBrowserModel.Authors, "cb"), (OrvCptCityBrowserModel.Selections, "Diverging"),
    (OrvCptCityBrowserModel.List, "cb/div/BrBG_"),
])
def test_browser_model_views(view, first):
    OrvCptCityArchive.initArchives()
    m = OrvCptCityBrowserModel(Type=view)
    assert m.columnCount() == 2 and m.rowCount() > 0 and m.hasChildren()
    assert m.data(m.index(0, 0)) == first
    assert m.headerData(0, Qt.Horizontal) == "Name"
    assert not m.index(99, 0).isValid() and not m.index(0, 5).isValid()


def test_browser_model_tree_and_paths(gui_app):
    OrvCptCityArchive.initArchives()
    m = OrvCptCityBrowserModel()
    cb = m.index(0, 0)
    assert m.canFetchMore(cb)
    m.fetchMore(cb)
    assert m.rowCount(cb) == 3
    div = m.index(0, 0, cb)
    assert m.parent(div) == cb and m.dataItem(div).name() == "div"
    idx = m.findPath("cb/seq/Blues_")
    assert idx.isValid() and m.dataItem(idx).name() == "Blues"
    assert not m.data(m.index(idx.row(), 1, idx.parent()), Qt.DecorationRole).isNull()
    assert not m.findPath("nowhere/at/all").isValid()
    assert m.findItem(m.dataItem(div)) == div
    m.reload()
    assert m.rowCount() == 2


def test_browser_model_ownership_and_create_index():
    OrvCptCityArchive.initArchives()
    parent = QObject()
    m = OrvCptCityBrowserModel(parent)
    del m
    gc.collect()
    assert len(parent.findChildren(OrvCptCityBrowserModel)) == 1
    null = OrvCptCityBrowserModel(archive=None)
    assert null.rowCount() == 0

    class Model(OrvCptCityBrowserModel):
        def make(self, *args):
            return self.createIndex(*args)

    mm = Model(archive=None)
    i = mm.make(2, 3)
    assert (i.row(), i.column(), i.internalId(), i.model() is mm) == (2, 3, 0, True)
    obj = object()
    assert mm.make(0, 0, obj).internalId() == id(obj)
    number = 123456789
    assert mm.make(0, 0, number).internalPointer() is number


def test_indexes_from_python_are_no_items_of_the_model(run_py):
    # An integer made into an address, or any other object, would be read as
    # a data item by the model.
    assert run_py("""
        import json
        from PyQt5.QtCore import Qt
        from PyQt5.QtWidgets import QApplication
        from orvo._core import OrvCptCityArchive, OrvCptCityBrowserModel
        app = QApplication([])
        OrvCptCityArchive.initArchives()

        class Model(OrvCptCityBrowserModel):
            def make(self, *args):
                return self.createIndex(*args)

        model = Model()
        real = model.index(0, 0)
        out = [model.dataItem(real).name(), model.rowCount(real) > 0 or model.canFetchMore(real)]
        for obj in (0xDEADBEEF, 1, -1, 2 ** 63 - 1, "text", model.dataItem(real)):
            index = model.make(0, 0, obj)
            out.append([index.isValid(), model.dataItem(index) is None, model.data(index, Qt.DisplayRole),
                        model.rowCount(index), model.parent(index).isValid(), model.canFetchMore(index)])
            model.fetchMore(index)
            model.refresh(index)
        print(json.dumps(out))
    """) == ["cb", True] + [[True, True, None, 0, False, False]] * 6


TREE_CHILD = """
import gc, json
from orvo._core import *

class Leaf(OrvCptCityColorRampItem):
    # A Python part the tree calls: it must live as long as the item does.
    def leafCount(self):
        return 10

class Fresh(OrvCptCityCollectionItem):
    # New children at every call, as a plug-in's tree makes them.
    def createChildren(self):
        return [Leaf(self, name, "cb/div/BrBG_", "05") for name in ("a", "b")]

class Kept(OrvCptCityCollectionItem):
    # The same children at every call.
    def __init__(self, *args):
        super().__init__(*args)
        self.kids = [Leaf(None, name, "cb/div/BrBG_", "05") for name in ("a", "b")]

    def createChildren(self):
        return self.kids

def drop(first, second):
    del first[:]
    gc.collect()
    del second[:]
    gc.collect()

out = {}
for order in ("parent first", "children first"):
    for kind in (Fresh, Kept, OrvCptCityDirectoryItem):
        parent = kind(None, "cb", "cb")
        parent.populate()
        parent.refresh()
        parent.refresh()
        children = parent.children()
        seen = [sorted(c.name() for c in children), parent.leafCount(), children[0].parent() is parent]
        if kind is OrvCptCityDirectoryItem:
            children[0].populate()
            children[0].refresh()
            children[0].refresh()
            seen.append(len(children[0].children()))
        holders = [[parent], children] if order == "parent first" else [children, [parent]]
        del parent, children
        drop(*holders)
        out["%s, %s" % (kind.__name__, order)] = seen
print(json.dumps(out))
"""


def test_trees_of_python_and_core_children_populate_refresh_and_go_in_any_order(run_py):
    out = run_py(TREE_CHILD, env={"MALLOC_PERTURB_": "165"})
    for order in ("parent first", "children first"):
        assert out["Fresh, " + order] == out["Kept, " + order] == [["a", "b"], 20, True]
        assert out["OrvCptCityDirectoryItem, " + order] == [["div", "qual", "seq"], 0, True, 3]


ODD_CHILDREN_CHILD = """
import gc, json
from orvo._core import *

class Odd(OrvCptCityCollectionItem):
    def createChildren(self):
        return RETURNED(self)

other = OrvCptCityCollectionItem(None, "other", "other")
held = OrvCptCityColorRampItem(None, "held", "cb/div/BrBG_", "03")
other.addChildItem(held)
root = OrvCptCityCollectionItem(None, "root", "root")
twice = OrvCptCityColorRampItem(None, "twice", "cb/div/BrBG_", "03")
cases = {
    "itself": lambda item: [item],
    "its parent": lambda item: [item.parent()],
    "a child of another item": lambda item: [held],
    "one item twice": lambda item: [twice, twice],
}
out = {}
for name, returned in cases.items():
    RETURNED = returned
    item = Odd(None, name, name)
    root.addChildItem(item)
    item.populate()
    item.refresh()
    out[name] = [c.name() for c in item.children()]
    root.deleteChildItem(item)
    gc.collect()
out["held"] = [[c.name() for c in other.children()], held.parent() is other]
del other, held, twice, root
gc.collect()
print(json.dumps(out))
"""


def test_children_another_item_holds_or_that_would_hold_their_parent_are_refused(run_py):
    proc = run_py(ODD_CHILDREN_CHILD, env={"MALLOC_PERTURB_": "165"}, raw=True)
    assert proc.returncode == 0, proc.stderr
    out = json.loads(proc.stdout.strip().splitlines()[-1])
    assert {k: out[k] for k in ("itself", "its parent", "a child of another item", "one item twice")} == {
        "itself": [], "its parent": [], "a child of another item": [], "one item twice": []}
    assert out["held"] == [["held"], True]
    # Each is refused when the item populates and again when it refreshes.
    assert proc.stderr.count("ValueError") == 8, proc.stderr


PARENTS_CHILD = """
import gc, json
from orvo._core import *
out = []
parent = OrvCptCityCollectionItem(None, "p", "p")
child = OrvCptCityColorRampItem(parent, "c", "cb/div/BrBG_", "03")
del parent
gc.collect()
out.append(child.parent() is None or child.parent().name())
archive = OrvCptCityArchive()
adopted = OrvCptCityColorRampItem(archive.rootItems()[0], "a", "cb/div/BrBG_", "03")
every = OrvCptCityAllRampsItem(None, "all", archive.rootItems())
del archive
gc.collect()
out.append(adopted.parent())
every.populate()
out.append(every.rowCount())
print(json.dumps(out))
"""


def test_an_item_outliving_its_parent_or_the_items_it_lists_reads_none_of_them(run_py):
    assert run_py(PARENTS_CHILD, env={"MALLOC_PERTURB_": "165"}) == [True, None, 0]
