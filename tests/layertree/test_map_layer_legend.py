"""Map layer legends: the default vector legend gives a node per renderer
legend item, Python legends reach the model, default legends keep their
layer, and the utilities keep node order and user labels on the node."""
import gc

import pytest
from PyQt5.QtCore import Qt

from orvo._core import (OrvDefaultPluginLayerLegend, OrvDefaultRasterLayerLegend, OrvDefaultVectorLayerLegend,
                        OrvLayerTreeGroup, OrvLayerTreeLayer, OrvLayerTreeModel, OrvLayerTreeModelLegendNode,
                        OrvMapLayerLegend, OrvMapLayerLegendUtils, OrvMapLayerRegistry, OrvSimpleLegendNode,
                        OrvSymbolV2LegendNode)

from legend_helpers import categorized_layer, point_layer

Utils = OrvMapLayerLegendUtils


@pytest.fixture
def registry():
    reg = OrvMapLayerRegistry.instance()
    yield reg
    reg.removeAllMapLayers()


def labels(nodes):
    return [n.data(Qt.DisplayRole) for n in nodes]


def test_default_vector_legend_follows_the_renderer():
    layer = categorized_layer("cats", {"x": "#ff0000", "y": "#00ff00", "z": "#0000ff"})
    node_layer = OrvLayerTreeLayer(layer)
    legend = layer.legend()
    assert isinstance(legend, OrvMapLayerLegend)
    assert legend is layer.legend()
    nodes = legend.createLayerTreeModelLegendNodes(node_layer)
    assert labels(nodes) == ["x", "y", "z"]
    assert all(isinstance(n, OrvSymbolV2LegendNode) for n in nodes)
    # Made for the caller: Python owns them.
    del nodes
    gc.collect()

    made = OrvMapLayerLegend.defaultVectorLegend(layer).createLayerTreeModelLegendNodes(node_layer)
    assert labels(made) == ["x", "y", "z"]
    with pytest.raises(TypeError):
        OrvMapLayerLegend.createLayerTreeModelLegendNodes(OrvMapLayerLegend.defaultVectorLegend(layer), node_layer)


def test_default_legend_keeps_its_layer():
    legend = OrvDefaultVectorLayerLegend(categorized_layer("cats", {"x": "#ff0000"}))
    gc.collect()
    node_layer = OrvLayerTreeLayer("gone", "gone")
    assert labels(legend.createLayerTreeModelLegendNodes(node_layer)) == ["x"]


def test_python_subclass_of_a_default_legend_adds_nodes(registry):
    class Extra(OrvDefaultVectorLayerLegend):
        def createLayerTreeModelLegendNodes(self, node_layer):
            nodes = OrvDefaultVectorLayerLegend.createLayerTreeModelLegendNodes(self, node_layer)
            return nodes + [OrvSimpleLegendNode(node_layer, "extra")]

    layer = categorized_layer("cats", {"x": "#ff0000"})
    registry.addMapLayer(layer, False)
    layer.setLegend(Extra(layer))
    gc.collect()
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    assert labels(model.layerLegendNodes(node_layer)) == ["x", "extra"]


def test_python_legend_without_implementation_gives_no_nodes(registry, capsys):
    class Lazy(OrvMapLayerLegend):
        pass

    layer = point_layer("layer")
    registry.addMapLayer(layer, False)
    layer.setLegend(Lazy())
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    assert model.layerLegendNodes(node_layer) == []
    assert "createLayerTreeModelLegendNodes" in capsys.readouterr().err


def test_replaced_legend_is_deleted_and_model_refreshes(registry):
    layer = categorized_layer("cats", {"x": "#ff0000", "y": "#00ff00"})
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    old = layer.legend()
    assert model.rowCount(model.node2index(node_layer)) == 2

    class One(OrvMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nl):
            return [OrvSimpleLegendNode(nl, "only")]

    layer.setLegend(One())
    assert labels(model.layerLegendNodes(node_layer)) == ["only"]
    with pytest.raises(RuntimeError):
        old.createLayerTreeModelLegendNodes(node_layer)


def test_node_order_and_user_labels(registry):
    layer = categorized_layer("cats", {"x": "#ff0000", "y": "#00ff00", "z": "#0000ff"})
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)

    assert not Utils.hasLegendNodeOrder(node_layer)
    Utils.setLegendNodeOrder(node_layer, [2, 0, 7])  # 7 is out of range: left out
    assert Utils.legendNodeOrder(node_layer) == [2, 0, 7]
    order = Utils.legendNodeOrder(node_layer)
    order.append(1)
    assert Utils.legendNodeOrder(node_layer) == [2, 0, 7]
    Utils.setLegendNodeUserLabel(node_layer, 0, "first")
    assert Utils.hasLegendNodeUserLabel(node_layer, 0) and not Utils.hasLegendNodeUserLabel(node_layer, 1)
    assert Utils.legendNodeUserLabel(node_layer, 0) == "first"
    # The model shows the stored order and labels.
    assert labels(model.layerLegendNodes(node_layer)) == ["z", "first"]

    nodes = layer.legend().createLayerTreeModelLegendNodes(node_layer)
    Utils.applyLayerNodeProperties(node_layer, nodes)
    assert labels(nodes) == ["first", "y", "z"]  # labels set, list order kept

    Utils.setLegendNodeOrder(node_layer, [])
    assert Utils.hasLegendNodeOrder(node_layer) and Utils.legendNodeOrder(node_layer) == []
    assert model.layerLegendNodes(node_layer) == []


def test_default_raster_legend_shows_the_renderer_colours(registry, tmp_path):
    from osgeo import gdal
    from orvo._core import OrvRasterLayer, OrvRasterSymbolLegendNode
    path = str(tmp_path / "pal.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 4, 2, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 2, 0, -1))
    table = gdal.ColorTable()
    for value, rgb in enumerate([(0, 0, 0), (255, 0, 0), (0, 128, 0), (0, 0, 255)]):
        table.SetColorEntry(value, rgb + (255,))
    band = ds.GetRasterBand(1)
    band.SetRasterColorTable(table)
    band.SetCategoryNames(["nothing", "fire", "grass", "water"])
    band.WriteRaster(0, 0, 4, 2, bytes([0, 1, 2, 3, 3, 2, 1, 0]))
    ds = None
    layer = OrvRasterLayer(path, "pal")
    assert layer.isValid()
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    nodes = model.layerLegendNodes(node_layer)
    assert all(isinstance(n, OrvRasterSymbolLegendNode) for n in nodes)
    expected = [(label, colour.name()) for label, colour in layer.legendSymbologyItems()]
    assert [n.data(Qt.DisplayRole) for n in nodes] == [label for label, _ in expected]
    assert labels(nodes)[:4] == ["nothing", "fire", "grass", "water"]


def test_raster_and_plugin_legends_are_made():
    assert isinstance(OrvMapLayerLegend.defaultRasterLegend(None), OrvMapLayerLegend)
    legend = OrvDefaultRasterLayerLegend(None)
    assert legend.createLayerTreeModelLegendNodes(OrvLayerTreeLayer("id", "n")) == []
    assert OrvDefaultPluginLayerLegend(None).createLayerTreeModelLegendNodes(OrvLayerTreeLayer("id", "n")) == []
