"""The column models and sort-column proxy models of both generations of
attribute tables stay consistent (QAbstractItemModelTester, in a child
interpreter: the tester aborts the process on a fault) while columns are
added, removed, moved and sorted, and the tables follow them."""
import os
import subprocess
import sys
import textwrap

import pytest

SCENARIO = textwrap.dedent('''
    import gc, warnings
    from PyQt5.QtCore import QModelIndex, Qt
    from PyQt5.QtTest import QAbstractItemModelTester
    from PyQt5.QtWidgets import QApplication
    app = QApplication([])
    warnings.simplefilter("ignore", DeprecationWarning)
    from orvo._core import *

    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string&field=pop:integer&field=region:string", "t", "memory")
    features = []
    for name, pop, region in (("Braga", 193, "north"), ("Faro", 64, "south"), ("Porto", 232, "north"), ("Evora", 57, "south")):
        f = OrvFeature(layer.fields())
        f.setAttributes([name, pop, region])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    composition = OrvComposition(OrvMapSettings())

    if KIND == "V2":
        table = OrvComposerAttributeTableV2(composition, False)
        frame = OrvComposerFrame(composition, table, 10, 10, 100, 100)
        composition.addComposerTableFrame(table, frame)
        Model, Proxy = OrvComposerAttributeTableColumnModelV2, OrvComposerTableSortColumnsProxyModelV2
        rows = lambda: table.contents()
    else:
        table = OrvComposerAttributeTable(composition)
        composition.addComposerTable(table)
        Model, Proxy = OrvComposerAttributeTableColumnModel, OrvComposerTableSortColumnsProxyModel
        rows = None
    table.setVectorLayer(layer)
    table.setMaximumNumberOfFeatures(0)

    model = Model(table)
    sorted_proxy = Proxy(table, Proxy.ShowSortedColumns)
    unsorted_proxy = Proxy(table, Proxy.ShowUnsortedColumns)
    for proxy in (sorted_proxy, unsorted_proxy):
        proxy.setSourceModel(model)
    testers = [QAbstractItemModelTester(m, QAbstractItemModelTester.FailureReportingMode.Fatal)
               for m in (model, sorted_proxy, unsorted_proxy)]

    def names(m):
        return [m.data(m.index(r, 0, QModelIndex()), Qt.DisplayRole) for r in range(m.rowCount())]

    assert Model.ShiftUp == 0 and Model.ShiftDown == 1
    assert Proxy.ShowSortedColumns == 0 and Proxy.ShowUnsortedColumns == 1
    assert names(model) == ["name", "pop", "region"] and model.columnCount() == 3
    assert [model.headerData(s, Qt.Horizontal) for s in range(3)] == ["Attribute", "Heading", "Alignment"]
    assert names(sorted_proxy) == [] and names(unsorted_proxy) == ["name", "pop", "region"]

    # Sort by region, then by population descending.
    region, pop = model.columnFromIndex(model.index(2, 0, QModelIndex())), model.columnFromIndex(model.index(1, 0, QModelIndex()))
    assert model.indexFromColumn(region).row() == 2 and model.indexFromColumn(None).isValid() is False
    model.setColumnAsSorted(region, Qt.AscendingOrder)
    model.setColumnAsSorted(pop, Qt.DescendingOrder)
    assert (region.sortByRank(), pop.sortByRank()) == (1, 2)
    assert names(sorted_proxy) == ["region", "pop"] and names(unsorted_proxy) == ["name"]
    assert sorted_proxy.columnCount() == 2 and unsorted_proxy.columnCount() == 1
    assert sorted_proxy.data(sorted_proxy.index(1, 1, QModelIndex()), Qt.DisplayRole) == "Descending"
    assert sorted_proxy.columnFromIndex(sorted_proxy.index(0, 0, QModelIndex())) is region
    # Rows of the proxy itself, as the indexes of its rows give them.
    assert [sorted_proxy.columnFromRow(r) for r in range(2)] == [region, pop]
    assert [sorted_proxy.columnFromRow(r) for r in (2, 7, -1)] == [None, None, None]
    assert unsorted_proxy.columnFromRow(0).attribute() == "name" and unsorted_proxy.columnFromRow(1) is None
    assert sorted_proxy.columnFromSourceIndex(model.index(0, 0, QModelIndex())).attribute() == "name"
    if rows:
        assert [r[0] for r in rows()] == ["Porto", "Braga", "Faro", "Evora"]

    # Population decides first; then it goes back to ascending through the proxy.
    assert model.moveColumnInSortRank(pop, Model.ShiftUp)
    assert not model.moveColumnInSortRank(pop, Model.ShiftUp)
    assert names(sorted_proxy) == ["pop", "region"]
    assert [sorted_proxy.columnFromRow(r) for r in range(2)] == [
        sorted_proxy.columnFromIndex(sorted_proxy.index(r, 0, QModelIndex())) for r in range(2)] == [pop, region]
    assert sorted_proxy.setData(sorted_proxy.index(0, 1, QModelIndex()), int(Qt.AscendingOrder))
    assert pop.sortOrder() == Qt.AscendingOrder
    if rows:
        assert [r[0] for r in rows()] == ["Evora", "Faro", "Braga", "Porto"]
    model.setColumnAsUnsorted(pop)
    assert pop.sortByRank() == 0 and region.sortByRank() == 1
    assert names(sorted_proxy) == ["region"] and names(unsorted_proxy) == ["name", "pop"]

    # Columns added, edited, moved and removed.
    assert model.insertRows(1, 2)
    assert model.rowCount() == 5
    assert model.setData(model.index(1, 0, QModelIndex()), "pop * 2")
    assert model.setData(model.index(1, 1, QModelIndex()), "Twice")
    assert model.setData(model.index(1, 2, QModelIndex()), int(Qt.AlignRight))
    assert not model.setData(model.index(1, 2, QModelIndex()), 12345)
    assert model.data(model.index(1, 2, QModelIndex()), Qt.DisplayRole) == "Right"
    assert model.flags(model.index(1, 1, QModelIndex())) & Qt.ItemIsEditable
    assert model.moveRow(1, Model.ShiftUp) and not model.moveRow(0, Model.ShiftUp)
    assert not model.moveRow(4, Model.ShiftDown)
    assert names(model)[:2] == ["pop * 2", "name"]
    assert model.removeRows(2, 2) and not model.removeRows(2, 10)
    assert names(model) == ["pop * 2", "name", "region"]
    assert [c.attribute() for c in table.columns()] == ["pop * 2", "name", "region"]
    if rows:
        assert [r[0] for r in rows()] == [386, 464, 128, 114]
        assert [r[1] for r in rows()] == ["Braga", "Porto", "Faro", "Evora"]
    assert names(sorted_proxy) == ["region"] and names(unsorted_proxy) == ["Twice", "name"]

    model.resetToLayer()
    assert names(model) == ["name", "pop", "region"] and names(sorted_proxy) == []
    sorted_proxy.resetFilter()

    # A column the model removed: its wrapper raises instead of reading freed memory.
    gone = model.columnFromIndex(model.index(0, 0, QModelIndex()))
    assert model.removeRows(0, 1)
    gc.collect()
    try:
        gone.heading()
    except RuntimeError:
        pass
    else:
        raise AssertionError("a deleted column answered")

    # The table goes: the models are empty and stay usable.
    if KIND == "V2":
        composition.removeMultiFrame(table)
        table.deleteLater()
    else:
        composition.removeComposerItem(table, False)
    del table
    from PyQt5.QtCore import QCoreApplication, QEvent
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    gc.collect()
    assert model.rowCount() == 0 and names(sorted_proxy) == [] and names(unsorted_proxy) == []
    assert not model.insertRows(0, 1)
    model.resetToLayer()
    print("ok")
''')


@pytest.mark.parametrize("kind", ["V2", "V1"])
def test_column_models_and_sort_proxies(kind):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([sys.executable, "-c", "KIND = %r\n" % kind + SCENARIO], capture_output=True, text=True,
                            env=env, timeout=120)
    assert result.returncode == 0 and result.stdout.strip().endswith("ok"), result.stdout + result.stderr


def test_models_take_only_their_own_generation_of_table(qapp):
    import warnings
    from orvo._core import (OrvComposerAttributeTable, OrvComposerAttributeTableColumnModel,
                            OrvComposerAttributeTableColumnModelV2, OrvComposerAttributeTableV2, OrvComposition,
                            OrvComposerTableSortColumnsProxyModel, OrvComposerTableSortColumnsProxyModelV2,
                            OrvMapSettings)
    from PyQt5.QtCore import QObject
    composition = OrvComposition(OrvMapSettings())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        old = OrvComposerAttributeTable(composition)
    new = OrvComposerAttributeTableV2(composition, False)
    with pytest.raises(TypeError):
        OrvComposerAttributeTableColumnModelV2(old)
    with pytest.raises(TypeError):
        OrvComposerAttributeTableColumnModel(new)
    with pytest.raises(TypeError):
        OrvComposerTableSortColumnsProxyModel(new, OrvComposerTableSortColumnsProxyModel.ShowSortedColumns)
    with pytest.raises(TypeError):
        OrvComposerTableSortColumnsProxyModelV2(old, OrvComposerTableSortColumnsProxyModelV2.ShowSortedColumns)
    # No table: empty models.
    for model in (OrvComposerAttributeTableColumnModelV2(None), OrvComposerAttributeTableColumnModel(None)):
        assert model.rowCount() == 0 and not model.insertRows(0, 1)
        model.resetToLayer()
    # A parent owns the model.
    parent = QObject()
    model = OrvComposerAttributeTableColumnModelV2(new, parent=parent)
    assert model in parent.children()
    proxy = OrvComposerTableSortColumnsProxyModelV2(new, OrvComposerTableSortColumnsProxyModelV2.ShowUnsortedColumns, parent)
    assert proxy.headerData(0, 1) == "Attribute"
