"""The layer tree model as a Qt item model: checked by Qt's own model tester
while the tree changes, walked for consistency, with legend nodes per layer
from the renderers' legend items, check states that switch categories on
and off, drag and drop that moves layers, and its flags."""
import gc
import warnings

import pytest
from PyQt5.QtCore import QModelIndex, QObject, Qt, qInstallMessageHandler
from PyQt5.QtTest import QAbstractItemModelTester

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvLayerTreeGroup, OrvLayerTreeLayer, OrvLayerTreeModel,
                        OrvLayerTreeModelLegendNode, OrvLayerTreeNode, OrvMapLayerRegistry, OrvMapSettings,
                        OrvRectangle, OrvRendererCategoryV2, OrvSingleSymbolRendererV2, OrvSymbolV2LegendNode)

from legend_helpers import categorized_layer, marker, point_layer

Flags = OrvLayerTreeModel.Flags


@pytest.fixture
def registry():
    reg = OrvMapLayerRegistry.instance()
    yield reg
    reg.removeAllMapLayers()


@pytest.fixture
def tester_failures():
    """Messages of QAbstractItemModelTester (reported as warnings)."""
    failures = []

    def handler(mode, context, message):
        if "FAIL" in message or "QAbstractItemModelTester" in message:
            failures.append(message)

    previous = qInstallMessageHandler(handler)
    yield failures
    qInstallMessageHandler(previous)


def walk(model, parent=QModelIndex()):
    """Every index below parent, checked against the model's own answers."""
    out = []
    for row in range(model.rowCount(parent)):
        idx = model.index(row, 0, parent)
        assert idx.isValid() and idx.row() == row
        assert model.parent(idx) == parent
        node = model.index2node(idx)
        legend = OrvLayerTreeModel.index2legendNode(idx)
        assert (node is None) != (legend is None)
        if node is not None:
            assert model.node2index(node) == idx
        else:
            assert model.legendNode2index(legend) == idx
        out.append((idx, node or legend))
        out.extend(walk(model, idx))
    return out


def tree_names(model, parent=QModelIndex(), depth=0):
    names = []
    for row in range(model.rowCount(parent)):
        idx = model.index(row, 0, parent)
        names.append("  " * depth + str(model.data(idx)))
        names.extend(tree_names(model, idx, depth + 1))
    return names


def test_model_tester_passes_while_the_tree_changes(registry, tester_failures):
    cats = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00", "c": "#0000ff"})
    single = point_layer("single")
    registry.addMapLayers([cats, single], False)

    root = OrvLayerTreeGroup()
    model = OrvLayerTreeModel(root)
    model.setFlags(Flags(OrvLayerTreeModel.AllowNodeChangeVisibility | OrvLayerTreeModel.AllowNodeReorder
                         | OrvLayerTreeModel.AllowLegendChangeState | OrvLayerTreeModel.ShowLegend))
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)

    group = root.addGroup("group")
    nested = group.addGroup("nested")
    layer_node = nested.addLayer(cats)
    root.insertLayer(0, single)
    assert tree_names(model) == ["single", "group", "  nested", "    cats", "      a", "      b", "      c"]
    walk(model)

    # Move a layer between groups, remove a group with layers below it,
    # rename, check and uncheck.
    clone = layer_node.clone()
    group.insertChildNode(0, clone)
    nested.removeChildNode(layer_node)
    assert tree_names(model) == ["single", "group", "  cats", "    a", "    b", "    c", "  nested"]
    walk(model)
    group.setName("renamed")
    group.setVisible(Qt.Unchecked)
    root.removeChildNode(group)
    assert tree_names(model) == ["single"]
    root.addLayer(cats)
    walk(model)
    root.removeAllChildren()
    assert model.rowCount() == 0
    del tester
    assert tester_failures == []


def test_legend_nodes_come_from_the_renderer_and_check_states_switch_categories(registry):
    layer = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00"})
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)

    nodes = model.layerLegendNodes(node_layer)
    assert [type(n) for n in nodes] == [OrvSymbolV2LegendNode, OrvSymbolV2LegendNode]
    assert [n.data(Qt.DisplayRole) for n in nodes] == ["a", "b"]
    assert [n.data(OrvLayerTreeModelLegendNode.RuleKeyRole) for n in nodes] == ["0", "1"]
    # Roles count from Qt.UserRole.
    assert OrvLayerTreeModelLegendNode.RuleKeyRole == Qt.UserRole
    assert OrvLayerTreeModelLegendNode.ParentRuleKeyRole == Qt.UserRole + 2

    idx = model.legendNode2index(nodes[1])
    # Without the flag, legend check states are neither shown nor changed.
    assert model.data(idx, Qt.CheckStateRole) is None
    assert not model.setData(idx, Qt.Unchecked, Qt.CheckStateRole)
    model.setFlag(OrvLayerTreeModel.AllowLegendChangeState)
    idx = model.legendNode2index(model.layerLegendNodes(node_layer)[1])
    assert model.flags(idx) & Qt.ItemIsUserCheckable
    assert model.data(idx, Qt.CheckStateRole) == Qt.Checked
    changed = []
    model.dataChanged.connect(lambda a, b: changed.append(a.row()))
    assert model.setData(idx, Qt.Unchecked, Qt.CheckStateRole)
    assert model.data(idx, Qt.CheckStateRole) == Qt.Unchecked
    assert 1 in changed
    # The renderer no longer draws category "b".
    assert not layer.rendererV2().legendSymbolItemChecked("1")
    assert layer.rendererV2().legendSymbolItemChecked("0")

    nodes = model.layerLegendNodes(node_layer)
    nodes[0].uncheckAllItems()
    assert not any(layer.rendererV2().legendSymbolItemChecked(k) for k in ("0", "1"))
    nodes[0].checkAllItems()
    assert all(layer.rendererV2().legendSymbolItemChecked(k) for k in ("0", "1"))


@pytest.mark.parametrize("state", [99, -1, 3, "x", None])
def test_out_of_range_check_states_are_refused(registry, state):
    layer = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00"})
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    group = root.addGroup("g")
    node_layer = group.addLayer(layer)
    model = OrvLayerTreeModel(root)
    model.setFlags(Flags(OrvLayerTreeModel.AllowNodeChangeVisibility | OrvLayerTreeModel.AllowLegendChangeState))
    changes = []
    root.visibilityChanged.connect(lambda node, s: changes.append(s))
    for node in (group, node_layer):
        assert not model.setData(model.node2index(node), state, Qt.CheckStateRole)
        if isinstance(state, int):
            with pytest.raises(ValueError):
                node.setVisible(state)
        assert node.isVisible() == Qt.Checked
    legend = model.legendNode2index(model.layerLegendNodes(node_layer)[0])
    assert not model.setData(legend, state, Qt.CheckStateRole)
    assert layer.rendererV2().legendSymbolItemChecked("0")
    assert changes == []
    # The three states are taken.
    assert model.setData(model.node2index(node_layer), Qt.PartiallyChecked, Qt.CheckStateRole)
    assert node_layer.isVisible() == Qt.PartiallyChecked


def test_single_symbol_shows_in_the_layer_row_and_renderer_change_refreshes(registry, tester_failures):
    layer = point_layer("single")
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)

    layer_index = model.node2index(node_layer)
    assert model.rowCount(layer_index) == 0
    embedded = model.legendNodeEmbeddedInParent(node_layer)
    assert isinstance(embedded, OrvSymbolV2LegendNode)
    assert model.legendNode2index(embedded) == layer_index
    assert model.layerLegendNodes(node_layer) == [embedded]
    assert model.layerLegendNodes(node_layer, skipNodeEmbeddedInParent=True) == []

    # A new renderer gives new legend nodes, announced to views.
    cats = [OrvRendererCategoryV2(v, marker(c), v) for v, c in (("a", "#ff0000"), ("b", "#0000ff"))]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    assert model.rowCount(layer_index) == 2
    assert model.legendNodeEmbeddedInParent(node_layer) is None
    assert [model.data(model.index(r, 0, layer_index)) for r in range(2)] == ["a", "b"]
    walk(model)
    # The old node was deleted with its legend: its wrapper says so.
    with pytest.raises(RuntimeError):
        embedded.data(Qt.DisplayRole)
    del tester
    assert tester_failures == []


def test_layer_deleted_under_its_node_empties_its_legend(registry, tester_failures):
    layer = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00"})
    registry.addMapLayer(layer)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)
    assert model.rowCount(model.node2index(node_layer)) == 2
    registry.removeMapLayers([layer.id()])
    assert node_layer.layer() is None
    assert model.rowCount(model.node2index(node_layer)) == 0
    assert model.data(model.node2index(node_layer)) == "cats"
    walk(model)
    del tester
    assert tester_failures == []


def test_drag_and_drop_moves_layers(registry, tester_failures):
    layers = [point_layer(name) for name in ("one", "two", "three")]
    registry.addMapLayers(layers, False)
    root = OrvLayerTreeGroup()
    for layer in layers:
        root.addLayer(layer)
    group = root.addGroup("group")
    model = OrvLayerTreeModel(root)
    model.setFlag(OrvLayerTreeModel.AllowNodeReorder)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)

    assert "application/orvo.layertreemodeldata" in model.mimeTypes()
    assert model.supportedDropActions() & Qt.MoveAction
    dragged = [model.index(0, 0), model.index(2, 0)]
    data = model.mimeData(dragged)
    group_index = model.node2index(group)
    assert model.flags(group_index) & Qt.ItemIsDropEnabled
    assert not model.flags(model.index(1, 0)) & Qt.ItemIsDropEnabled  # a layer takes no drops
    assert model.dropMimeData(data, Qt.MoveAction, -1, 0, group_index)
    # As a view does after a move: the dragged rows go.
    assert model.removeRows(2, 1)
    assert model.removeRows(0, 1)
    assert tree_names(model) == ["two", "group", "  one", "  three"]
    moved = model.index2node(model.index(0, 0, model.node2index(group)))
    assert isinstance(moved, OrvLayerTreeLayer) and moved.layer() is layers[0]

    # Drops onto a layer, with foreign data or out-of-range rows are refused or clamped.
    assert not model.dropMimeData(model.mimeData([model.index(0, 0)]), Qt.MoveAction, 0, 0, model.index(0, 0))
    assert model.dropMimeData(model.mimeData([model.index(0, 0)]), Qt.CopyAction, 99, 0, QModelIndex())
    assert tree_names(model)[-1] == "two"
    assert not model.removeRows(5, 1)
    assert not model.removeRows(0, 1, model.index(0, 0))
    walk(model)
    del tester
    assert tester_failures == []


@pytest.mark.parametrize("bad", [
    (5, 0), (-1, 0), (0, 1), (0, -1),
])
def test_out_of_range_indexes_are_invalid(registry, bad):
    root = OrvLayerTreeGroup()
    root.addGroup("only")
    model = OrvLayerTreeModel(root)
    assert not model.index(*bad).isValid()
    assert model.index2node(model.index(*bad)) is root  # invalid means the root


def test_stale_index_of_a_removed_node_is_not_followed():
    root = OrvLayerTreeGroup()
    root.addGroup("gone")
    model = OrvLayerTreeModel(root)
    stale = model.index(0, 0)
    root.removeAllChildren()
    gc.collect()
    assert model.index2node(stale) is None
    assert model.rowCount(stale) == 0
    assert not model.parent(stale).isValid()
    assert model.data(stale) is None


def test_model_keeps_its_root_alive_and_survives_its_deletion():
    model = OrvLayerTreeModel(OrvLayerTreeGroup("temporary"))
    gc.collect()
    root = model.rootGroup()
    assert root is not None and root.name() == "temporary"
    root.addGroup("child")
    assert model.rowCount() == 1

    owned = OrvLayerTreeGroup()
    owned.addGroup("a")
    other = OrvLayerTreeModel(owned)
    owned.deleteLater  # a QObject
    from PyQt5 import sip
    sip.delete(owned)
    assert other.rootGroup() is None
    assert other.rowCount() == 0


def test_flags_and_their_operators():
    model = OrvLayerTreeModel(OrvLayerTreeGroup())
    assert isinstance(model.flags(), Flags)
    assert int(model.flags()) == OrvLayerTreeModel.ShowLegend
    assert isinstance(model.flags(QModelIndex()), Qt.ItemFlags)
    model.setFlags(OrvLayerTreeModel.ShowLegend)
    with pytest.raises(TypeError):
        model.setFlags(5)
    model.setFlags(Flags(5))
    assert model.testFlag(OrvLayerTreeModel.ShowLegendAsTree)
    combined = OrvLayerTreeModel.ShowLegend | OrvLayerTreeModel.AllowNodeReorder
    assert combined == 4097 and not isinstance(combined, Flags)
    assert int(Flags(1) | OrvLayerTreeModel.AllowNodeReorder) == 4097
    assert int(OrvLayerTreeModel.ShowLegend | Flags(4096)) == 4097
    with pytest.raises(TypeError):
        4096 | Flags(1)
    shared = Flags(1)
    alias = shared
    shared |= OrvLayerTreeModel.ShowLegendAsTree
    assert int(alias) == 5 and alias is shared
    shared = Flags(1)
    alias = shared
    shared |= 4
    assert int(shared) == 5 and int(alias) == 1
    shared &= 4
    assert int(shared) == 4
    assert Flags(1) == OrvLayerTreeModel.ShowLegend
    assert not (Flags(1) == 1)
    assert int(~Flags()) == -1 and not bool(Flags())
    assert int(Flags(3) ^ 1) == 2 and int(Flags(6) & 2) == 2
    model.setFlag(OrvLayerTreeModel.AllowNodeRename, on=False)
    assert not model.testFlag(OrvLayerTreeModel.AllowNodeRename)


def test_deprecated_methods_warn_then_act():
    model = OrvLayerTreeModel(OrvLayerTreeGroup())
    with pytest.warns(DeprecationWarning):
        model.setAutoCollapseSymbologyNodes(3)
    assert model.autoCollapseLegendNodes() == 3
    with pytest.warns(DeprecationWarning):
        assert model.legendFilterByMap() is None
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            model.autoCollapseSymbologyNodes()
        with pytest.raises(TypeError):
            model.autoCollapseSymbologyNodes("wrong")


def test_map_view_data_styles_and_fonts():
    model = OrvLayerTreeModel(OrvLayerTreeGroup())
    model.setLegendMapViewData(0.5, 96, 2500.0)
    assert model.legendMapViewData() == (0.5, 96, 2500.0)
    model.setLayerStyleOverrides({"layer1": "<style/>"})
    assert model.layerStyleOverrides() == {"layer1": "<style/>"}
    model.setLegendFilterByScale(1000.0)
    assert model.legendFilterByScale() == 1000.0


def test_scale_and_map_filters_hide_legend_nodes(registry):
    layer = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00"},
                              rows=[(10, 10, "a"), (90, 90, "b")])
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    ms = OrvMapSettings()
    from PyQt5.QtCore import QSize
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 50, 50))  # only "a" is in view
    ms.setLayers([layer.id()])
    model.setLegendFilterByMap(ms)
    assert model.legendFilterMapSettings() is not None
    assert [n.data(Qt.DisplayRole) for n in model.layerLegendNodes(node_layer)] == ["a"]
    assert len(model.layerOriginalLegendNodes(node_layer)) == 2
    model.setLegendFilterByMap(None)
    assert model.legendFilterMapSettings() is None
    assert len(model.layerLegendNodes(node_layer)) == 2


@pytest.mark.parametrize("use_expressions, shown", [(True, ["a"]), (False, ["a", "b"])])
def test_map_filter_follows_the_layers_filter_expression(registry, use_expressions, shown):
    from PyQt5.QtCore import QSize
    from orvo._core import OrvLayerTreeUtils
    layer = categorized_layer("cats", {"a": "#ff0000", "b": "#00ff00", "c": "#0000ff"},
                              rows=[(10, 10, "a"), (20, 20, "b"), (90, 90, "c")])
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    OrvLayerTreeUtils.setLegendFilterByExpression(node_layer, "\"cls\" <> 'b'")
    model = OrvLayerTreeModel(root)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(OrvRectangle(0, 0, 50, 50))  # "c" is out of view
    ms.setLayers([layer.id()])
    model.setLegendFilter(ms, useExtent=True, useExpressions=use_expressions)
    assert [n.data(Qt.DisplayRole) for n in model.layerLegendNodes(node_layer)] == shown


def test_python_subclass_overrides_reach_views():
    class Counting(OrvLayerTreeModel):
        def rowCount(self, parent=QModelIndex()):
            return OrvLayerTreeModel.rowCount(self, parent)

        def data(self, index, role=Qt.DisplayRole):
            if role == Qt.DisplayRole and index.isValid():
                return "x" + OrvLayerTreeModel.data(self, index, role)
            return OrvLayerTreeModel.data(self, index, role)

    root = OrvLayerTreeGroup()
    root.addGroup("g")
    model = Counting(root)
    assert model.rowCount() == 1
    assert model.data(model.index(0, 0)) == "xg"
    owner = QObject()
    OrvLayerTreeModel(root, parent=owner)
    gc.collect()
    assert len(owner.children()) == 1


def test_legend_as_tree_nests_rules_under_their_parents(registry, tester_failures):
    from orvo._core import OrvRuleBasedRendererV2
    Rule = OrvRuleBasedRendererV2.Rule
    layer = point_layer("rules")
    root_rule = Rule(None)
    small = Rule(None, filterExp='"cls" = \'a\'', label="small")
    small.appendChild(Rule(marker("#ff0000"), label="red"))
    small.appendChild(Rule(marker("#00ff00"), label="green"))
    root_rule.appendChild(small)
    root_rule.appendChild(Rule(marker("#0000ff"), label="blue"))
    layer.setRendererV2(OrvRuleBasedRendererV2(root_rule))
    registry.addMapLayer(layer, False)

    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Warning)
    assert tree_names(model) == ["rules", "  small", "  red", "  green", "  blue"]
    model.setFlag(OrvLayerTreeModel.ShowLegendAsTree)
    assert tree_names(model) == ["rules", "  small", "    red", "    green", "  blue"]
    walk(model)
    red = model.layerLegendNodes(node_layer)[1]
    idx = model.legendNode2index(red)
    assert model.data(idx) == "red" and model.data(model.parent(idx)) == "small"
    # A new renderer keeps the nesting; switching the flag off flattens again.
    layer.setRendererV2(OrvRuleBasedRendererV2(root_rule.clone()))
    assert tree_names(model) == ["rules", "  small", "    red", "    green", "  blue"]
    model.setFlag(OrvLayerTreeModel.ShowLegendAsTree, False)
    assert tree_names(model) == ["rules", "  small", "  red", "  green", "  blue"]
    walk(model)
    del tester
    assert tester_failures == []
