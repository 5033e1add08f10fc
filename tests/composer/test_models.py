"""The composer model and proxy model stay consistent (QAbstractItemModelTester)
while items are added, removed, regrouped and reordered."""
import pytest
from PyQt5.QtCore import QModelIndex, Qt
from PyQt5.QtTest import QAbstractItemModelTester

from orvo._core import (OrvComposerItem, OrvComposerItemGroup, OrvComposerModel, OrvComposerProxyModel)


def add_item(composition, item_id):
    item = OrvComposerItem(0, 0, 10, 10, composition)
    composition.addItem(item)
    item.setId(item_id)
    return item


def ids(model):
    return [model.data(model.index(row, OrvComposerModel.ItemId), Qt.DisplayRole) for row in range(model.rowCount())]


def test_the_models_stay_consistent_through_edits(composition):
    model = composition.itemsModel()
    proxy = OrvComposerProxyModel(composition)
    testers = [QAbstractItemModelTester(m, QAbstractItemModelTester.FailureReportingMode.Fatal) for m in (model, proxy)]
    a, b, c = (add_item(composition, n) for n in "abc")
    assert ids(model) == ["c", "b", "a"]
    composition.moveItemToBottom(c)
    assert ids(model) == ["b", "a", "c"]
    composition.raiseItem(a)
    assert ids(model) == ["a", "b", "c"]
    group = composition.groupItems([a, b])
    assert ids(model)[0] == "<item>" and model.rowCount() == 4
    composition.undoStack().undo()
    assert model.rowCount() == 3
    composition.removeComposerItem(c)
    assert ids(model) == ["a", "b"]
    composition.undoStack().undo()
    assert ids(model) == ["a", "b", "c"]
    composition.removeComposerItem(a, createCommand=False)
    assert ids(model) == ["b", "c"]
    # Check states and ids are edited through the model.
    index = model.indexForItem(b, OrvComposerModel.LockStatus)
    assert model.setData(index, Qt.Checked, Qt.CheckStateRole) and b.positionLock()
    assert model.setData(model.indexForItem(b, OrvComposerModel.ItemId), "renamed", Qt.EditRole) and b.id() == "renamed"
    assert model.flags(index) & Qt.ItemIsUserCheckable
    del testers


def test_the_proxy_filters_by_type_and_excepted_items(composition):
    a, b = add_item(composition, "a"), add_item(composition, "b")
    group = composition.groupItems([a, b])
    c = add_item(composition, "c")
    proxy = OrvComposerProxyModel(composition)
    QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert proxy.rowCount() == 4
    proxy.setFilterType(OrvComposerItem.ComposerItemGroup)
    assert proxy.filterType() == OrvComposerItem.ComposerItemGroup and proxy.rowCount() == 1
    assert isinstance(proxy.itemFromSourceIndex(proxy.mapToSource(proxy.index(0, 0))), OrvComposerItemGroup)
    proxy.setFilterType(OrvComposerItem.ComposerItem)
    proxy.setExceptedItemList((a, c))
    excepted = proxy.exceptedItemList()
    excepted.append(b)
    assert proxy.rowCount() == 2 and len(proxy.exceptedItemList()) == 2
    with pytest.raises(TypeError):
        proxy.setExceptedItemList(None)
    assert proxy.sourceLayerModel() is not None


@pytest.mark.parametrize("make", [
    lambda c: OrvComposerModel(None),
    lambda c: OrvComposerProxyModel(None),
    lambda c: c.itemsModel().addItemAtTop(None),
])
def test_models_refuse_none_where_they_need_an_object(composition, make):
    with pytest.raises(TypeError):
        make(composition)


def test_the_model_declares_its_item_model_calls(composition):
    add_item(composition, "a")
    model = composition.itemsModel()
    index = model.index(0, OrvComposerModel.ItemId)
    assert model.data(index, Qt.DisplayRole) == "a"
    # The role is required, as the composer model declares it.
    with pytest.raises(TypeError):
        model.data(index)
    with pytest.raises(TypeError):
        model.setData(index, "b")
    assert model.headerData(OrvComposerModel.ItemId, Qt.Horizontal) == model.headerData(OrvComposerModel.ItemId, Qt.Horizontal, Qt.DisplayRole)
    assert model.rowCount() == 1 and model.columnCount() == 3
    assert model.parent(index).isValid() is False


def test_python_overrides_reach_the_core_through_the_class(composition):
    a = add_item(composition, "a")

    class Shouting(OrvComposerModel):
        def data(self, index, role):
            value = OrvComposerModel.data(self, index, role)
            return value.upper() if isinstance(value, str) else value

        def flags(self, index):
            return OrvComposerModel.flags(self, index) & ~Qt.ItemIsEditable

    model = Shouting(composition)
    model.addItemAtTop(a)
    index = model.index(0, OrvComposerModel.ItemId)
    assert model.data(index, Qt.DisplayRole) == "A"
    assert OrvComposerModel.flags(model, index) & Qt.ItemIsEditable
    assert not model.flags(index) & Qt.ItemIsEditable
    # Qt's own callers see the overrides.
    assert model.itemData(index)[Qt.DisplayRole] == "A"
