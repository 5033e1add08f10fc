"""Legend nodes: the base class and its Python subclasses (the core reaches
their overrides), the symbol node built from a renderer's legend item, and
the simple, image, raster symbol and WMS nodes."""
import gc

import pytest
from PyQt5.QtCore import QEventLoop, QObject, QPointF, QSize, QSizeF, Qt, QTimer
from PyQt5.QtGui import QColor, QIcon, QImage, QPainter
from PyQt5.QtWidgets import QApplication

from orvo._core import (OrvImageLegendNode, OrvLayerTreeGroup, OrvLayerTreeLayer, OrvLayerTreeModel,
                        OrvLayerTreeModelLegendNode, OrvLegendSettings, OrvLegendSymbolItemV2, OrvMapLayerLegend,
                        OrvMapLayerRegistry, OrvMarkerSymbolV2, OrvRasterSymbolLegendNode, OrvSimpleLegendNode,
                        OrvSymbolV2LegendNode, OrvWMSLegendNode)

import httppeer
from legend_helpers import categorized_layer, marker, point_layer

ItemContext = OrvLayerTreeModelLegendNode.ItemContext
ItemMetrics = OrvLayerTreeModelLegendNode.ItemMetrics


@pytest.fixture
def registry():
    reg = OrvMapLayerRegistry.instance()
    yield reg
    reg.removeAllMapLayers()


class LabelNode(OrvLayerTreeModelLegendNode):
    def data(self, role):
        return "python label" if role == Qt.DisplayRole else None


def test_roles_count_from_user_role():
    roles = OrvLayerTreeModelLegendNode.LegendNodeRoles
    assert (OrvLayerTreeModelLegendNode.RuleKeyRole, OrvLayerTreeModelLegendNode.SymbolV2LegacyRuleKeyRole,
            OrvLayerTreeModelLegendNode.ParentRuleKeyRole) == (Qt.UserRole, Qt.UserRole + 1, Qt.UserRole + 2)
    assert isinstance(OrvLayerTreeModelLegendNode.RuleKeyRole, roles)


def test_records_defaults_and_cached_members():
    m = ItemMetrics()
    assert m.symbolSize == QSizeF(-1, -1) and m.labelSize == QSizeF(-1, -1)
    a = m.labelSize
    m.labelSize = QSizeF(3, 4)
    assert a is m.labelSize and a == QSizeF(3, 4)
    c = ItemContext()
    assert c.painter is None and c.point == QPointF(0, 0) and c.labelXOffset == 0.0
    with pytest.raises(TypeError):
        c.point = None
    c.painter = None
    with pytest.raises(TypeError):
        c.labelXOffset = "wide"
    c.labelXOffset = 2.5
    copy = ItemContext(c)
    assert copy.labelXOffset == 2.5


def test_base_is_abstract_and_python_subclass_keeps_defaults():
    with pytest.raises(TypeError):
        OrvLayerTreeModelLegendNode(None)
    layer_node = OrvLayerTreeLayer("some-id", "name")
    node = LabelNode(layer_node)
    assert node.layerNode() is layer_node
    assert node.isScaleOK(1000.0) is True
    node.setUserLabel("mine")
    assert node.userLabel() == "mine"
    node.setEmbeddedInParent(True)
    assert node.isEmbeddedInParent()
    assert node.invalidateMapBasedData() is None
    assert node.model() is None
    assert node.flags() == Qt.ItemIsEnabled
    with pytest.raises(TypeError):
        OrvLayerTreeModelLegendNode.data(node, 0)


def test_layer_node_deleted_under_a_legend_node():
    layer_node = OrvLayerTreeLayer("some-id", "name")
    node = LabelNode(layer_node)
    from PyQt5 import sip
    sip.delete(layer_node)
    assert node.layerNode() is None


class PyLegend(OrvMapLayerLegend):
    def __init__(self, make):
        super().__init__()
        self.make = make

    def createLayerTreeModelLegendNodes(self, node_layer):
        return self.make(node_layer)


def test_overrides_reach_the_core_and_failures_give_defaults(registry, capsys):
    class Failing(LabelNode):
        def isScaleOK(self, scale):
            raise ValueError("no scale for you")

    layer = point_layer("layer")
    registry.addMapLayer(layer, False)
    # Nodes made in Python and returned without another reference live in the model.
    layer.setLegend(PyLegend(lambda nl: [Failing(nl), LabelNode(nl)]))
    gc.collect()
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    nodes = model.layerLegendNodes(node_layer)
    assert [n.data(Qt.DisplayRole) for n in nodes] == ["python label", "python label"]
    # The scale filter asks the nodes: the failing override counts as False.
    model.setLegendFilterByScale(1000.0)
    assert len(model.layerLegendNodes(node_layer)) == 1
    assert "no scale for you" in capsys.readouterr().err


@pytest.mark.parametrize("result", [None, 42, ["not a node"]])
def test_legend_returning_junk_gives_no_nodes(registry, capsys, result):
    layer = point_layer("layer")
    registry.addMapLayer(layer, False)
    layer.setLegend(PyLegend(lambda nl: result))
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    assert model.layerLegendNodes(node_layer) == []
    assert "TypeError" in capsys.readouterr().err


def test_legend_returning_a_tuple_with_none(registry):
    layer = point_layer("layer")
    registry.addMapLayer(layer, False)
    layer.setLegend(PyLegend(lambda nl: (LabelNode(nl), None)))
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    assert len(model.layerLegendNodes(node_layer)) == 1


def test_symbol_node_from_a_legend_item():
    layer = categorized_layer("cats", {"a": "#ff0000"})
    item = layer.rendererV2().legendSymbolItemsV2()[0]
    layer_node = OrvLayerTreeLayer(layer)
    node = OrvSymbolV2LegendNode(layer_node, item)
    assert node.data(Qt.DisplayRole) == "a"
    assert node.data(OrvLayerTreeModelLegendNode.RuleKeyRole) == "0"
    assert node.flags() & Qt.ItemIsUserCheckable
    assert node.data(Qt.CheckStateRole) == Qt.Checked
    assert node.setData(Qt.Unchecked, Qt.CheckStateRole)
    assert not layer.rendererV2().legendSymbolItemChecked("0")
    assert node.isScaleOK(1e9) == item.isScaleOK(1e9)
    with pytest.raises(TypeError):
        OrvSymbolV2LegendNode(layer_node, None)

    node.setIconSize(QSize(16, 16))
    assert node.iconSize() == QSize(16, 16)
    with pytest.raises(TypeError):
        node.setIconSize(None)
    assert node.minimumIconSize().width() >= 16

    node.setUserLabel("mine")
    assert (node.userLabel(), node.data(Qt.DisplayRole)) == ("mine", "mine")

    old = node.symbol()
    assert isinstance(old, OrvMarkerSymbolV2)
    new = marker("#0000ff")
    node.setSymbol(new)
    del new
    gc.collect()
    assert node.symbol().color().name() == "#0000ff"
    # The renderer's entry got the symbol too, so the map draws it.
    assert layer.rendererV2().categories()[0].symbol().color().name() == "#0000ff"
    with pytest.raises(RuntimeError):
        old.color()

    owner = QObject()
    OrvSymbolV2LegendNode(layer_node, item, parent=owner)
    gc.collect()
    assert len(owner.children()) == 1


def test_simple_image_raster_and_wms_nodes(tmp_path):
    layer_node = OrvLayerTreeLayer("some-id", "name")
    simple = OrvSimpleLegendNode(layer_node, "label", key="k")
    assert simple.data(Qt.DisplayRole) == "label"
    assert simple.data(OrvLayerTreeModelLegendNode.RuleKeyRole) == "k"
    assert simple.data(Qt.DecorationRole) is None
    with pytest.raises(TypeError):
        OrvSimpleLegendNode(layer_node, "label", None)
    assert OrvSimpleLegendNode(layer_node, "label", QIcon(), None, "k").data(OrvLayerTreeModelLegendNode.RuleKeyRole) == "k"

    with pytest.raises(TypeError):
        OrvImageLegendNode(layer_node, None)
    image = QImage(10, 20, QImage.Format_ARGB32)
    node = OrvImageLegendNode(layer_node, image)
    settings = OrvLegendSettings()
    assert node.drawSymbol(settings, None, 5.0) == settings.wmsLegendSize()
    assert node.data(Qt.SizeHintRole) == QSize(10, 20)

    owner = QObject()
    raster = OrvRasterSymbolLegendNode(layer_node, QColor("#123456"), "band", owner)
    assert raster.data(Qt.DisplayRole) == "band"
    assert raster.parent() is owner
    assert raster.drawSymbol(settings, None, 5.0) == settings.symbolSize()

    wms = OrvWMSLegendNode(layer_node)
    assert wms.invalidateMapBasedData() is None
    assert wms.data(Qt.DecorationRole) is None  # no layer, no graphic


# A host that only the proxy knows: a graphic from it came through the proxy.
LEGEND_HOST = "http://legend.invalid"


class LegendGateway(httppeer.ProxyHandler):
    """A forwarding proxy that answers for the legend host itself."""
    graphic = httppeer.png_body(QColor(0, 128, 0), 12, 7)

    def do_GET(self):
        if not self.path.startswith(LEGEND_HOST + "/"):
            return super().do_GET()
        self.server.log.append(self.path)
        found = self.path == LEGEND_HOST + "/legend.png"
        body = self.graphic if found else b"not here"
        self.send_response(200 if found else 404)
        self.send_header("Content-Type", "image/png" if found else "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@pytest.fixture
def legend_proxy():
    """The application's network settings send every request through a forwarding proxy."""
    app = QApplication.instance() or QApplication([])  # noqa: F841 (kept while the test waits for replies)
    with httppeer.application_proxy(LegendGateway) as proxy:
        yield proxy
    del app


@pytest.mark.parametrize("path, size", [("/legend.png", QSize(12, 7)), ("/missing.png", None)])
def test_wms_legend_graphic_comes_through_the_applications_network_settings(legend_proxy, path, size):
    layer = point_layer("wms")
    layer.setLegendUrl(LEGEND_HOST + path)
    layer_node = OrvLayerTreeLayer(layer)
    node = OrvWMSLegendNode(layer_node)
    loop = QEventLoop()
    node.dataChanged.connect(loop.quit)
    QTimer.singleShot(10000, loop.quit)
    assert node.data(Qt.SizeHintRole) == QSize(0, 0)  # asked for, not there yet
    loop.exec_()

    assert legend_proxy.log == [LEGEND_HOST + path]
    settings = OrvLegendSettings()
    settings.setWmsLegendSize(QSizeF(12, 7))
    canvas = QImage(20, 10, QImage.Format_RGB32)
    canvas.fill(QColor(255, 255, 255))
    painter = QPainter(canvas)
    ctx = ItemContext()
    ctx.painter = painter
    assert node.drawSymbol(settings, ctx, 7) == QSizeF(12, 7)
    painter.end()
    if size is None:
        # What cannot be read shows nothing, and is not asked for again.
        assert node.data(Qt.SizeHintRole) == QSize(0, 0)
        assert QColor(canvas.pixel(5, 3)).getRgb()[:3] == (255, 255, 255)
        assert legend_proxy.log == [LEGEND_HOST + path]
    else:
        assert node.data(Qt.SizeHintRole) == size
        assert QColor(canvas.pixel(5, 3)).getRgb()[:3] == (0, 128, 0)


def test_a_style_override_gives_the_legend_its_symbols(registry):
    layer = point_layer("layer", colour="#ff0000")
    assert layer.styleManager().addStyleFromLayer("red")
    source = categorized_layer("c", {"a": "#00ff00", "b": "#0000ff"})
    layer.setRendererV2(source.rendererV2().clone())
    registry.addMapLayer(layer, False)
    root = OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = OrvLayerTreeModel(root)
    colours = lambda: [n.symbol().color().name() for n in model.layerLegendNodes(node_layer)]
    assert colours() == ["#00ff00", "#0000ff"]
    changes = []
    layer.rendererChanged.connect(lambda: changes.append(1))
    model.setLayerStyleOverrides({layer.id(): "red"})
    assert colours() == ["#ff0000"]
    model.refreshLayerLegend(node_layer)
    assert colours() == ["#ff0000"]
    # The layer keeps its own style and says nothing of the legend's.
    assert layer.rendererV2().type() == "categorizedSymbol" and changes == []
    model.setLayerStyleOverrides({})
    assert colours() == ["#00ff00", "#0000ff"]
