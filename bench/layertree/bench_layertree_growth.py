"""Growth of two layer tree jobs with their size, ours alone (no peer
builds a layer tree), at three sizes 4x apart, with the growth exponent
log(t2/t1)/log(4) between them:

- n layer nodes added one by one to one group (the group's check state
  follows each), against the same n nodes added in groups of 9; the
  group's state is checked after every size (all checked, then partly
  checked once one node is unchecked);
- n layer nodes added one by one to one mutually exclusive group, then
  each of them checked in turn; after each job exactly one node is checked
  (the first, then the last);
- the layer tree model's legend of a categorized renderer with n classes
  (refreshLayerLegend), whose rows are checked to be the n classes.

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/layertree/bench_layertree_growth.py [nodes] [classes]

(the smallest sizes; by default 2,500 nodes and 2,000 classes)
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import load, median_time  # noqa: E402

from PyQt5.QtCore import Qt  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvLayerTreeGroup, OrvLayerTreeLayer,  # noqa: E402
                        OrvLayerTreeModel, OrvMarkerSymbolV2, OrvRendererCategoryV2, OrvVectorLayer)

app = QApplication.instance() or QApplication([])


def exponents(times):
    return ", ".join("%.2f" % (math.log(times[i + 1] / times[i]) / math.log(4)) for i in range(len(times) - 1))


def add_nodes(n, per_group):
    root = OrvLayerTreeGroup()
    group = root.addGroup("layers")
    target = group
    for i in range(n):
        if per_group and i % per_group == 0:
            target = group.addGroup("g%d" % i)
        target.addChildNode(OrvLayerTreeLayer("layer%d" % i, "layer %d" % i))
    assert group.isVisible() == Qt.Checked
    first = group.findLayers()[0]
    first.setVisible(Qt.Unchecked)
    assert group.isVisible() == Qt.PartiallyChecked and len(group.findLayers()) == n
    return root


def add_exclusive(n):
    root = OrvLayerTreeGroup()
    group = root.addGroup("one of")
    group.setIsMutuallyExclusive(True)
    for i in range(n):
        group.addChildNode(OrvLayerTreeLayer("layer%d" % i, "layer %d" % i))
    return root, group


def checked_children(group):
    return [i for i, node in enumerate(group.children()) if node.isVisible() != Qt.Unchecked]


def check_each(group):
    for node in group.children():
        node.setVisible(Qt.Checked)


def legend_of(n):
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=kind:integer", "classes", "memory")
    categories = [OrvRendererCategoryV2(i, OrvMarkerSymbolV2.createSimple({"color": "%d,0,0" % (i % 256)}), "class %d" % i)
                  for i in range(n)]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("kind", categories))
    root = OrvLayerTreeGroup()
    node = root.addLayer(layer)
    model = OrvLayerTreeModel(root)

    def build():
        model.refreshLayerLegend(node)
        return model.rowCount(model.node2index(node))
    return layer, model, build


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 2500
    classes = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    sizes = [nodes, 4 * nodes, 16 * nodes]
    one, nines = [], []
    for n in sizes:
        t1, _ = median_time(lambda: add_nodes(n, 0))
        t9, _ = median_time(lambda: add_nodes(n, 9))
        one.append(t1)
        nines.append(t9)
        print("  %d nodes: one group %.3f s, groups of 9 %.3f s (load %.1f)" % (n, t1, t9, load()), flush=True)
    print("nodes added to one group: sizes %s; exponent %s (groups of 9: %s)" % (sizes, exponents(one), exponents(nines)))

    adding, checking = [], []
    for n in sizes:
        ta, (root, group) = median_time(lambda: add_exclusive(n))
        assert checked_children(group) == [0] and group.isVisible() == Qt.Checked
        tc, _ = median_time(lambda: check_each(group))
        assert checked_children(group) == [n - 1]
        adding.append(ta)
        checking.append(tc)
        print("  %d nodes: mutually exclusive group, adding %.3f s, checking each %.3f s (load %.1f)" % (n, ta, tc, load()), flush=True)
    print("mutually exclusive group: sizes %s; exponent of adding %s, of checking each %s"
          % (sizes, exponents(adding), exponents(checking)))

    sizes = [classes, 4 * classes, 16 * classes]
    legend = []
    for n in sizes:
        layer, model, build = legend_of(n)
        t, rows = median_time(build)
        assert rows == n, rows
        legend.append(t)
        print("  %d classes: legend %.3f s (load %.1f)" % (n, t, load()), flush=True)
        del model
    print("legend of n classes: sizes %s; exponent %s" % (sizes, exponents(legend)))


if __name__ == "__main__":
    main()
