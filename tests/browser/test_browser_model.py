"""The browser model over real folders, checked by Qt's own model tester."""
import os
import shutil

import pytest
from osgeo import ogr
from PyQt5.QtCore import QMimeData, QModelIndex, QSettings, Qt

from orvo._core import (OrvBrowserModel, OrvDataCollectionItem, OrvDataItem, OrvDbFilterProxyModel,
                        OrvDirectoryItem, OrvFavouritesItem, OrvLayerItem, OrvMimeDataUtils, OrvVectorLayer)

from browser_helpers import wait_for


@pytest.fixture
def model_on(app, scan, tmp_path):
    """A model whose only folder is the given favourite (the home folder and
    the file system's root are hidden)."""
    made = []

    def make(folder):
        scan(hidden=[os.path.expanduser("~"), "/"])
        QSettings().setValue("browser/favourites", [str(folder)])
        m = OrvBrowserModel()
        made.append(m)
        return m

    yield make
    QSettings().remove("browser/favourites")


def walk(model, index=QModelIndex()):
    """Expands everything (waiting for the workers) and returns {path: item}."""
    out = {}
    for row in range(model.rowCount(index)):
        child = model.index(row, 0, index)
        if model.canFetchMore(child):
            model.fetchMore(child)
            assert wait_for(lambda: model.dataItem(child).state() == OrvDataItem.Populated)
        out[model.data(child, OrvBrowserModel.PathRole)] = model.dataItem(child)
        out.update(walk(model, child))
    return out


def test_model_shows_the_tree(model_on, gisdir):
    model = model_on(gisdir)
    assert [model.data(model.index(r, 0)) for r in range(model.rowCount())] == ["Favourites"]
    items = walk(model)
    assert str(gisdir / "towns.gpkg") + "|layername=parks" in items
    idx = model.findItem(items[str(gisdir / "roads.shp")])
    assert model.dataItem(idx) is items[str(gisdir / "roads.shp")]
    assert model.parent(idx) == model.findItem(items[str(gisdir / "roads.shp")].parent())
    assert model.flags(idx) & Qt.ItemIsDragEnabled
    assert model.findPath(str(gisdir / "roads.shp")) == QModelIndex()  # under "favourites:" paths
    assert OrvBrowserModel.PathRole == Qt.UserRole and OrvBrowserModel.CommentRole == Qt.UserRole + 1


def test_mime_round_trip_opens_the_same_layer(model_on, gisdir):
    model = model_on(gisdir)
    items = walk(model)
    wanted = [str(gisdir / "roads.shp"), str(gisdir / "towns.gpkg") + "|layername=towns"]
    mime = model.mimeData([model.findItem(items[p]) for p in wanted])
    assert OrvMimeDataUtils.isUriList(mime)
    uris = OrvMimeDataUtils.decodeUriList(mime)
    assert [u.uri for u in uris] == wanted and {u.providerKey for u in uris} == {"ogr"}
    for u in uris:
        layer = OrvVectorLayer(u.uri, u.name, u.providerKey)
        assert layer.isValid()
        path, _, name = u.uri.partition("|layername=")
        ds = ogr.Open(path)
        peer = ds.GetLayerByName(name) if name else ds.GetLayer(0)
        assert layer.featureCount() == peer.GetFeatureCount()


def test_mime_records():
    item = OrvLayerItem(None, "n", "p", "u", OrvLayerItem.Point, "ogr")
    u = OrvMimeDataUtils.Uri(item)
    assert (u.layerType, u.providerKey, u.name, u.uri) == ("vector", "ogr", "n", "u")
    u.supportedCrs = ["EPSG:4326", "EPSG:3857"]
    copy = OrvMimeDataUtils.Uri(u)
    copy.name = "other"
    assert u.name == "n" and copy.supportedCrs == ["EPSG:4326", "EPSG:3857"]
    back = OrvMimeDataUtils.Uri(u.data())
    assert (back.uri, back.supportedCrs) == ("u", ["EPSG:4326", "EPSG:3857"])
    with pytest.raises(TypeError):
        u.supportedCrs = None
    assert u.supportedCrs == ["EPSG:4326", "EPSG:3857"]
    empty = OrvMimeDataUtils.Uri(None)
    assert (empty.uri, empty.layerType) == ("", "")
    assert OrvMimeDataUtils.decodeUriList(OrvMimeDataUtils.encodeUriList([])) == []
    with pytest.raises(TypeError):
        OrvMimeDataUtils.encodeUriList([u, None])
    assert OrvMimeDataUtils.decodeUriList(None) == [] and OrvMimeDataUtils.isUriList(None) is False
    damaged = QMimeData()
    damaged.setData("application/x-vnd.orvo.uri", b"\xff\xff\xff\x00garbage")
    assert OrvMimeDataUtils.decodeUriList(damaged) == []


class Bin(OrvDataCollectionItem):
    dropped = []

    def acceptDrop(self):
        return True

    def handleDrop(self, data, action):
        Bin.dropped.append([u.uri for u in OrvMimeDataUtils.decodeUriList(data)])
        return True


def test_drops_go_to_the_item(model_on, gisdir):
    model = model_on(gisdir)
    favourites = model.dataItem(model.index(0, 0))
    target = Bin(None, "bin")
    favourites.addChildItem(target)
    idx = model.findItem(target)
    assert model.flags(idx) & Qt.ItemIsDropEnabled
    mime = OrvMimeDataUtils.encodeUriList([OrvMimeDataUtils.Uri(OrvLayerItem(None, "n", "p", "u1", 1, "ogr"))])
    assert model.dropMimeData(mime, Qt.CopyAction, -1, -1, idx)
    assert Bin.dropped == [["u1"]]
    assert not model.dropMimeData(mime, Qt.CopyAction, -1, -1, model.index(0, 0))


class Forger(OrvBrowserModel):
    def forged(self):
        return [self.dataItem(self.createIndex(0, 0, 7)), self.dataItem(self.createIndex(0, 0, object())),
                self.data(self.createIndex(0, 0, 12345678)), self.parent(self.createIndex(0, 0, 99))]


def test_indexes_made_elsewhere_stand_for_no_item(model_on, gisdir):
    model_on(gisdir)
    f = Forger()
    assert f.forged() == [None, None, None, QModelIndex()]
    f.beginInsertItems(None, 0, 0)
    f.endInsertItems()
    f.endRemoveItems()
    f.hidePath(None)
    f.connectItem(None)
    assert f.rowCount() == 1


def test_favourites_and_hidden_paths(model_on, gisdir):
    model = model_on(gisdir)
    favourites = model.dataItem(model.index(0, 0))
    assert isinstance(favourites, OrvFavouritesItem)
    model.fetchMore(model.index(0, 0))
    assert wait_for(lambda: favourites.state() == OrvDataItem.Populated)
    model.addFavouriteDirectory(str(gisdir / "sub"))
    assert [c.dirPath() for c in favourites.children()] == [str(gisdir), str(gisdir / "sub")]
    model.removeFavourite(model.findItem(favourites.children()[1]))
    assert QSettings().value("browser/favourites") == [str(gisdir)]
    top = favourites.children()[0]
    top.populate(True)
    roads = [c for c in top.children() if c.name() == "roads.shp"][0]
    model.hidePath(roads)
    assert str(gisdir / "roads.shp") in QSettings().value("browser/hiddenPaths")
    assert "roads.shp" not in [c.name() for c in top.children()]


TESTER = r'''
import os, sys, shutil, json
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QCoreApplication, QSettings, QModelIndex
from PyQt5.QtTest import QAbstractItemModelTester
app = QApplication([])
from orvo._core import OrvBrowserModel, OrvDataItem
folder = sys.argv[1]
s = QSettings()
s.setValue("browser/hiddenPaths", [os.path.expanduser("~"), "/"])
s.setValue("browser/favourites", [folder])
model = OrvBrowserModel()
# Fatal: any broken rule of the item-model contract aborts this process.
tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)

def spin(n=50):
    for _ in range(n):
        QCoreApplication.processEvents()
        import time; time.sleep(0.01)

def expand(index=QModelIndex(), depth=0):
    for r in range(model.rowCount(index)):
        child = model.index(r, 0, index)
        if model.canFetchMore(child):
            model.fetchMore(child)
        spin(5)
        if depth < 3:
            expand(child, depth + 1)

expand(); spin()
# The folders change under the model: files come and go, a folder goes.
open(os.path.join(folder, "new.geojson"), "w").write('{"type":"FeatureCollection","features":[]}')
os.remove(os.path.join(folder, "wells.geojson"))
shutil.rmtree(os.path.join(folder, "sub"))
spin(100)
model.refresh()
spin(100)
expand(); spin()
names = [model.data(model.index(r, 0, model.index(0, 0, model.index(0, 0)))) for r in range(model.rowCount(model.index(0, 0, model.index(0, 0))))]
model.reload(); spin()
expand(); spin()
print(json.dumps(names))
'''


def test_model_tester_while_folders_change(run_py, gisdir, tmp_path):
    script = tmp_path / "tester.py"
    script.write_text(TESTER)
    proc = run_py("import runpy, sys; sys.argv = ['t', %r]; runpy.run_path(%r, run_name='__main__')"
                  % (str(gisdir), str(script)), raw=True)
    assert proc.returncode == 0, proc.stderr[-2000:]
    import json
    names = json.loads(proc.stdout.strip().splitlines()[-1])
    assert "new.geojson" in names and "wells.geojson" not in names and "sub" not in names


def test_db_filter_proxy():
    from PyQt5.QtGui import QStandardItem, QStandardItemModel
    source = QStandardItemModel()
    conn = QStandardItem("gis on localhost")
    for schema_name, tables in (("public", ["roads", "rivers"]), ("admin", ["towns", "road_signs"])):
        schema = QStandardItem(schema_name)
        for t in tables:
            schema.appendRow(QStandardItem(t))
        conn.appendRow(schema)
    source.appendRow(conn)
    proxy = OrvDbFilterProxyModel()
    proxy.setSourceModel(source)

    def shown(index=QModelIndex()):
        out = []
        for r in range(proxy.rowCount(index)):
            i = proxy.index(r, 0, index)
            out.append(proxy.data(i))
            out += shown(i)
        return out

    proxy._setFilterWildcard("ROAD*")
    assert shown() == ["gis on localhost", "public", "roads", "admin", "road_signs"]
    proxy._setFilterRegExp("^r.*s$")
    assert shown() == ["gis on localhost", "public", "roads", "rivers", "admin", "road_signs"]
    proxy._setFilterRegExp("([")  # invalid: nothing matches
    assert shown() == []
    proxy._setFilterWildcard("")
    assert len(shown()) == 7


class ForgingProxy(OrvDbFilterProxyModel):
    def forged(self):
        return [self.data(self.createIndex(0, 0, 7)), self.createIndex(5, 5).isValid()]


def test_proxy_indexes_made_elsewhere_are_harmless(run_py):
    out = run_py('''
        import json
        from PyQt5.QtGui import QStandardItem, QStandardItemModel
        from orvo._core import OrvDbFilterProxyModel
        class P(OrvDbFilterProxyModel):
            def forged(self):
                return [self.data(self.createIndex(0, 0, 7)), self.createIndex(5, 5).isValid(),
                        self.parent(self.createIndex(0, 0)).isValid()]
        source = QStandardItemModel()
        source.appendRow(QStandardItem("a"))
        p = P()
        p.setSourceModel(source)
        print(json.dumps(p.forged()))
    ''')
    assert out == ["a", False, False]
