"""Layer trees built from Python: ownership across the boundary, refused
inserts, three-state checks, XML, old legends and the registry bridge."""
import random
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvLayerTree, OrvLayerTreeGroup, OrvLayerTreeLayer, OrvLayerTreeNode,
                        OrvLayerTreeRegistryBridge, OrvLayerTreeUtils, OrvMapLayerRegistry, OrvVectorLayer)

C, U, P = Qt.Checked, Qt.Unchecked, Qt.PartiallyChecked


@pytest.fixture
def registry():
    reg = OrvMapLayerRegistry.instance()
    yield reg
    reg.removeAllMapLayers()


def memory_layer(name):
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(20)", name, "memory")
    assert layer.isValid()
    return layer


class NamedNode(OrvLayerTreeNode):
    """A Python node: the core reaches its overrides."""

    def __init__(self, name, node_type=OrvLayerTreeNode.NodeLayer):
        super().__init__(node_type)
        self._name = name
        self.clones = 0

    def name(self):
        return self._name

    def setName(self, name):
        self._name = name

    def writeXML(self, parent):
        elem = parent.ownerDocument().createElement("python-node")
        elem.setAttribute("name", self._name)
        parent.appendChild(elem)

    def dump(self):
        return "PY: %s\n" % self._name

    def clone(self):
        self.clones += 1
        return NamedNode(self._name + "-copy")


def states(group):
    return [n.isVisible() for n in group.children()]


def test_python_nodes_pass_to_the_group_and_come_back_as_themselves():
    root = OrvLayerTreeGroup("root")
    node = NamedNode("a")
    root.addChildNode(node)
    del node
    (again,) = root.children()
    assert type(again) is NamedNode and again.name() == "a" and again.parent() is root
    # The core reaches the overrides: dump, XML and clone of the whole tree.
    assert "PY: a" in root.dump()
    doc = QDomDocument()
    top = doc.createElement("top")
    doc.appendChild(top)
    root.writeXML(top)
    assert "<python-node name=\"a\"/>" in doc.toString()
    copy = root.clone()
    assert again.clones == 1 and [c.name() for c in copy.children()] == ["a-copy"]
    assert copy.parent() is None and root.children()[0] is again


def test_failing_python_clone_gives_the_core_nothing(capsys):
    class Broken(NamedNode):
        def clone(self):
            raise ValueError("no copies")

    root = OrvLayerTreeGroup()
    root.addChildNode(Broken("b"))
    copy = root.clone()
    assert copy.children() == []
    assert "no copies" in capsys.readouterr().err


def test_node_types_follow_the_class_not_the_declared_type():
    with pytest.raises(TypeError):
        OrvLayerTreeNode(OrvLayerTreeNode.NodeGroup)
    fake = NamedNode("x", OrvLayerTreeNode.NodeGroup)
    assert fake.nodeType() == OrvLayerTreeNode.NodeGroup
    assert not OrvLayerTree.isGroup(fake) and not OrvLayerTree.isLayer(fake)
    assert OrvLayerTree.isGroup(OrvLayerTreeGroup()) and OrvLayerTree.isLayer(OrvLayerTreeLayer("id"))
    assert not OrvLayerTree.isGroup(None) and not OrvLayerTree.isLayer(None)
    # Nodes made natively come back typed by their class.
    root = OrvLayerTreeGroup()
    root.addGroup("g")
    root.insertChildNode(0, OrvLayerTreeLayer("lid", "l"))
    assert [type(n) for n in root.children()] == [OrvLayerTreeLayer, OrvLayerTreeGroup]


def test_refused_inserts_change_nothing_and_keep_ownership():
    root = OrvLayerTreeGroup("root")
    child = root.addGroup("child")
    grandchild = child.addGroup("grandchild")
    other = OrvLayerTreeGroup("other")
    free = OrvLayerTreeGroup("free")
    cases = [
        (lambda: grandchild.addChildNode(root), ValueError),       # a tree inside itself
        (lambda: child.addChildNode(child), ValueError),
        (lambda: other.insertChildNodes(0, [free, free]), ValueError),
        (lambda: other.insertChildNodes(0, [free, "not a node"]), TypeError),
        (lambda: other.insertChildNodes(0, None), TypeError),
    ]
    for call, error in cases:
        with pytest.raises(error):
            call()
    assert other.children() == [] and free.parent() is None
    assert [n.name() for n in root.children()] == ["child"] and grandchild.parent() is child
    # The refused node still belongs to Python and can go elsewhere.
    other.insertChildNodes(0, [free, None])
    assert other.children() == [free]
    # A node that a group has goes to another as a copy.
    grandchild.setCustomProperty("k", 7)
    other.addChildNode(grandchild)
    copy = other.children()[-1]
    assert copy is not grandchild and copy.name() == "grandchild" and copy.customProperty("k") == 7
    assert grandchild.parent() is child and copy.parent() is other


def test_taken_and_removed_nodes():
    root = OrvLayerTreeGroup()
    a, b = root.addGroup("a"), root.addGroup("b")
    assert root.takeChild(a) and a.parent() is None
    assert not root.takeChild(a)
    b.addChildNode(a)  # a taken node can be moved
    assert a.parent() is b
    b.removeChildNode(a)
    for call in (a.name, lambda: b.removeChildNode(a)):
        with pytest.raises(RuntimeError):
            call()  # deleted by the tree: the handle raises
    for start, count in [(-5, 2), (10, 3), (0, 0), (0, -1)]:
        root.removeChildren(start, count)
    assert [n.name() for n in root.children()] == ["b"]
    root.removeChildren(-1, 5)
    assert root.children() == []


def test_children_list_is_a_copy():
    root = OrvLayerTreeGroup()
    root.addGroup("a")
    kids = root.children()
    kids.clear()
    assert len(root.children()) == 1


@pytest.mark.parametrize("actions, expected", [
    # (path of the node to set, state) steps; expected: group state, child states
    ([(("g",), U)], (U, [U, U])),
    ([(("g", 0), U)], (P, [U, C])),
    ([(("g", 0), U), (("g", 1), U)], (U, [U, U])),
    ([(("g", 0), U), (("g",), C)], (C, [C, C])),
    ([(("g",), P)], (P, [C, C])),  # partly checked is not pushed down
])
def test_check_states_propagate(actions, expected):
    root = OrvLayerTreeGroup("root")
    g = root.addGroup("g")
    g.insertChildNodes(0, [OrvLayerTreeLayer("a"), OrvLayerTreeLayer("b")])
    for path, state in actions:
        node = g if len(path) == 1 else g.children()[path[1]]
        node.setVisible(state)
    assert (g.isVisible(), states(g)) == expected
    assert root.isVisible() == expected[0]


def state_from_children(group):
    kids = [k.isVisible() for k in group.children()]
    if not kids:
        return None
    return C if all(k == C for k in kids) else U if all(k == U for k in kids) else P


def test_group_state_follows_every_kind_of_change():
    """A group keeps count of its children's states: after each of many
    random adds, inserts, removals, takes, checks and copies, every group
    of the tree has the state its children give."""
    rng = random.Random(4)
    root = OrvLayerTreeGroup("root")
    groups = [root, root.addGroup("a"), root.addGroup("b")]
    taken = []
    for step in range(400):
        group = rng.choice(groups)
        kids = group.children()
        action = rng.randrange(7)
        if action == 0 or not kids:
            nodes = [OrvLayerTreeLayer("l%d_%d" % (step, i)) for i in range(rng.randint(1, 3))]
            for n in nodes:
                n.setVisible(rng.choice([C, U]))
            group.insertChildNodes(rng.randint(-1, len(kids)), nodes)
        elif action == 1:
            # Layer nodes only: the groups stay for the next steps.
            at = rng.randrange(len(kids))
            count = 2 if at + 1 < len(kids) and isinstance(kids[at + 1], OrvLayerTreeLayer) else 1
            if isinstance(kids[at], OrvLayerTreeLayer):
                group.removeChildren(at, count)
        elif action == 2:
            node = rng.choice(kids)
            if isinstance(node, OrvLayerTreeLayer) and group.takeChild(node):
                taken.append(node)
        elif action == 3 and taken:
            group.addChildNode(taken.pop(rng.randrange(len(taken))))
        elif action == 4 and len(groups) < 8:
            groups.append(group.addGroup("g%d" % step))
        elif action == 5:
            rng.choice(kids).setVisible(rng.choice([C, U]))
        else:
            group.setVisible(rng.choice([C, U]))
        for g in groups + [root.clone()]:
            expected = state_from_children(g)
            if expected is not None:
                assert g.isVisible() == expected, (step, action, g.name())


def tree_states(node):
    return (node.isVisible(), [tree_states(k) for k in node.children()] if isinstance(node, OrvLayerTreeGroup) else None)


def test_a_mutually_exclusive_group_changes_as_a_pass_over_all_its_children_would():
    """A mutually exclusive group updates only the children a change can
    touch: after each of many random inserts (anywhere, of checked and
    unchecked layers and groups), removals, takes, checks and unchecks of
    children and of the group, a pass over all its children changes
    nothing, and at most one child is checked."""
    rng = random.Random(9)
    root = OrvLayerTreeGroup("root")
    g = OrvLayerTreeGroup("one of")
    root.addChildNode(g)
    g.setIsMutuallyExclusive(True)
    taken = []
    for step in range(600):
        kids = g.children()
        action = rng.randrange(7)
        if action == 0 or len(kids) < 2:
            nodes = []
            for i in range(rng.choice([1, 1, 2, 5])):
                if rng.random() < 0.2:
                    node = OrvLayerTreeGroup("g%d_%d" % (step, i), rng.choice([C, U]))
                    node.insertChildNodes(0, [OrvLayerTreeLayer("in%d_%d_%d" % (step, i, j)) for j in range(2)])
                else:
                    node = OrvLayerTreeLayer("l%d_%d" % (step, i))
                    node.setVisible(rng.choice([C, U]))
                nodes.append(node)
            g.insertChildNodes(rng.randint(-1, len(kids)), nodes)
        elif action == 1:
            g.removeChildren(rng.randrange(len(kids)), rng.randint(1, 2))
        elif action == 2:
            node = rng.choice(kids)
            if g.takeChild(node):
                taken.append(node)
        elif action == 3 and taken:
            g.insertChildNode(rng.randint(-1, len(kids)), taken.pop(rng.randrange(len(taken))))
        elif action in (3, 4):
            rng.choice(kids).setVisible(rng.choice([C, C, U]))
        elif action == 5:
            g.setVisible(rng.choice([C, U]))
        else:
            inner = [k for k in kids if isinstance(k, OrvLayerTreeGroup) and k.children()]
            if inner:
                rng.choice(rng.choice(inner).children()).setVisible(rng.choice([C, U]))
        seen = tree_states(g)
        g.updateChildVisibilityMutuallyExclusive()
        assert tree_states(g) == seen, (step, action)
        assert sum(k.isVisible() != U for k in g.children()) <= 1, step


def test_mutually_exclusive_group_keeps_one_child_checked():
    g = OrvLayerTreeGroup("g")
    g.insertChildNodes(0, [OrvLayerTreeLayer(x) for x in "abc"])
    g.setIsMutuallyExclusive(True, initialChildIndex=2)
    assert states(g) == [U, U, C] and g.isVisible() == C
    g.children()[0].setVisible(C)
    assert states(g) == [C, U, U]
    g.setVisible(U)
    assert states(g) == [U, U, U]
    g.setVisible(C)
    assert states(g) == [C, U, U]
    g.setIsMutuallyExclusive(False)
    g.setVisible(U)
    g.setVisible(C)
    assert states(g) == [C, C, C]


def test_signals_of_descendants_reach_the_root():
    root = OrvLayerTreeGroup()
    g = root.addGroup("g")
    heard = []
    root.visibilityChanged.connect(lambda node, state: heard.append(("vis", node.name(), state)))
    root.addedChildren.connect(lambda node, a, b: heard.append(("added", node.name(), a, b)))
    root.nameChanged.connect(lambda node, name: heard.append(("name", name)))
    layer = g.addGroup("inner")
    layer.setName("renamed")
    assert ("added", "g", 0, 0) in heard and ("name", "renamed") in heard


def tree_xml(root):
    doc = QDomDocument()
    top = doc.createElement("tree")
    doc.appendChild(top)
    root.writeXML(top)
    return doc, top.firstChildElement()


def test_xml_round_trip():
    root = OrvLayerTreeGroup("root")
    g = root.addGroup("g & <h>")
    g.setExpanded(False)
    g.setCustomProperty("k", 3)
    g.insertChildNodes(0, [OrvLayerTreeLayer("id1", "one"), OrvLayerTreeLayer("id2", "two")])
    g.children()[1].setVisible(U)
    g2 = root.addGroup("exclusive")
    g2.insertChildNodes(0, [OrvLayerTreeLayer("id3", "three"), OrvLayerTreeLayer("id4", "four")])
    g2.setIsMutuallyExclusive(True, 1)
    doc, elem = tree_xml(root)

    parsed = ET.fromstring(doc.toString())
    grp = parsed.find("layer-tree-group/layer-tree-group")
    assert grp.get("name") == "g & <h>" and grp.get("checked") == "Qt::PartiallyChecked" and grp.get("expanded") == "0"
    assert [(e.get("id"), e.get("checked")) for e in grp.findall("layer-tree-layer")] == [
        ("id1", "Qt::Checked"), ("id2", "Qt::Unchecked")]

    back = OrvLayerTreeGroup.readXML(elem)
    assert back.dump() == root.dump()
    assert back.findGroup("g & <h>").customProperty("k") == 3
    assert back.findGroup("exclusive").isMutuallyExclusive()
    assert back.findLayerIds() == ["id1", "id2", "id3", "id4"]
    assert type(OrvLayerTreeNode.readXML(elem)) is OrvLayerTreeGroup


@pytest.mark.parametrize("text", ["<nothing/>", "<layer-tree-layer/>", "<layer-tree-group name='x'><bogus/><layer-tree-group/></layer-tree-group>"])
def test_odd_xml_reads_safely(text):
    doc = QDomDocument()
    assert doc.setContent(text)[0]
    elem = doc.documentElement()
    group = OrvLayerTreeGroup.readXML(elem)
    if elem.tagName() != "layer-tree-group":
        assert group is None
    else:
        assert len(group.children()) == 1
    assert OrvLayerTreeGroup.readXML(QDomDocument().documentElement()) is None


def test_layer_nodes_follow_their_layer(registry):
    layer = memory_layer("first")
    node = OrvLayerTreeLayer(layer.id(), "stored")
    assert node.layer() is None and node.name() == "stored"
    loaded = []
    node.layerLoaded.connect(lambda: loaded.append(True))
    registry.addMapLayer(layer, False)
    assert node.layer() is layer and node.name() == "first" and loaded
    node.setName("renamed")
    assert layer.name() == "renamed"
    registry.removeMapLayer(layer.id())
    assert node.layer() is None and node.layerName() == "renamed"

    # A layer deleted under its node leaves None, not a dangling layer.
    other = memory_layer("second")
    direct = OrvLayerTreeLayer(other)
    assert direct.layer() is other
    del other
    assert direct.layer() is None


def test_registry_bridge(registry):
    root = OrvLayerTreeGroup()
    bridge = OrvLayerTreeRegistryBridge(root)
    added = []
    bridge.addedLayersToLayerTree.connect(lambda layers: added.append([l.name() for l in layers]))
    a, b, c = memory_layer("a"), memory_layer("b"), memory_layer("c")
    ids = [a.id(), b.id(), c.id()]
    registry.addMapLayers([a, b])
    assert root.findLayerIds() == ids[:2] and added == [["a", "b"]]

    bridge.setNewLayersVisible(False)
    sub = root.addGroup("sub")
    bridge.setLayerInsertionPoint(sub, 0)
    registry.addMapLayer(c)
    assert sub.findLayerIds() == [ids[2]] and sub.findLayer(ids[2]).isVisible() == U

    # Moving a node keeps its layer; removing its last node removes the layer.
    node = root.findLayer(ids[0])
    root.takeChild(node)
    sub.addChildNode(node)
    assert registry.mapLayer(ids[0]) is not None
    sub.removeChildNode(node)
    assert registry.mapLayer(ids[0]) is None

    # Removal from the registry takes the nodes out of the tree.
    registry.removeMapLayer(ids[1])
    assert root.findLayer(ids[1]) is None and registry.mapLayer(ids[2]) is not None

    bridge.setEnabled(False)
    assert not bridge.isEnabled()
    registry.addMapLayer(memory_layer("d"))
    assert len(root.findLayers()) == 1


def test_bridge_outlives_its_root(registry):
    root = OrvLayerTreeGroup()
    bridge = OrvLayerTreeRegistryBridge(root)
    del root
    registry.addMapLayer(memory_layer("x"))  # nothing to add to; no crash
    assert bridge.isEnabled()


@pytest.mark.parametrize("state, text", [(C, "Qt::Checked"), (U, "Qt::Unchecked"), (P, "Qt::PartiallyChecked")])
def test_check_state_texts(state, text):
    assert OrvLayerTreeUtils.checkStateToXml(state) == text
    assert OrvLayerTreeUtils.checkStateFromXml(text) == state
    assert OrvLayerTreeUtils.checkStateFromXml("nonsense") == C


def test_old_legend_round_trip():
    root = OrvLayerTreeGroup()
    g = root.addGroup("g")
    g.insertChildNodes(0, [OrvLayerTreeLayer("l1", "one"), OrvLayerTreeLayer("l2", "two")])
    root.insertChildNode(0, OrvLayerTreeLayer("l0", "zero"))
    g.children()[0].setVisible(U)
    doc = QDomDocument()
    legend = OrvLayerTreeUtils.writeOldLegend(doc, root, True, ["l2", "l0", "l1"])
    ok, custom, order = OrvLayerTreeUtils.readOldLegendLayerOrder(legend, [])
    assert (ok, custom, order) == (True, True, ["l2", "l0", "l1"])
    legend = OrvLayerTreeUtils.writeOldLegend(doc, root, False, [])
    assert OrvLayerTreeUtils.readOldLegendLayerOrder(legend, ["stale"]) == (True, False, ["l0", "l1", "l2"])

    back = OrvLayerTreeGroup()
    assert OrvLayerTreeUtils.readOldLegend(back, legend)
    assert back.findLayerIds() == ["l0", "l1", "l2"] and back.findGroup("g").isVisible() == P
    assert OrvLayerTreeUtils.invisibleLayerList(back) == ["l1"]
    assert not OrvLayerTreeUtils.readOldLegend(None, legend)


def test_tree_utilities(registry):
    root = OrvLayerTreeGroup()
    a, b = memory_layer("a"), memory_layer("b")
    registry.addMapLayers([a, b], False)
    root.addLayer(a)
    root.addGroup("g").addChildNode(OrvLayerTreeLayer("missing"))
    below = OrvLayerTreeUtils.insertLayerBelow(root, a, b)
    assert [n.name() for n in root.children()] == ["a", "b", "g"] and below.layer() is b
    assert OrvLayerTreeUtils.insertLayerBelow(root, memory_layer("x"), b) is None

    node = root.findLayer(a.id())
    assert OrvLayerTreeUtils.legendFilterByExpression(node) == ("", False)
    OrvLayerTreeUtils.setLegendFilterByExpression(node, '"name" = \'x\'')
    assert OrvLayerTreeUtils.legendFilterByExpression(node) == ('"name" = \'x\'', True)
    assert OrvLayerTreeUtils.hasLegendFilterExpression(root)

    assert not OrvLayerTreeUtils.layersEditable(root.findLayers())
    a.startEditing()
    assert OrvLayerTreeUtils.layersEditable(root.findLayers())
    assert not OrvLayerTreeUtils.layersModified(root.findLayers())
    with pytest.raises(TypeError):
        OrvLayerTreeUtils.layersEditable([root])

    OrvLayerTreeUtils.removeInvalidLayers(root)
    assert root.findLayerIds() == [a.id(), b.id()]
    root.removeChildrenGroupWithoutLayers()
    assert root.findGroup("g") is None
    a.rollBack()
