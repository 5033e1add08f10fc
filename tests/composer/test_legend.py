"""Layout legends: drawn from the project's layer tree (or a tree of their
own) through the legend renderer, with the text found in the exported PDF
where it should be; columns, wrapping and a box that follows the content;
XML that gives the same legend back; and the Python side of the item and of
its text styles. Each drawing case runs in its own interpreter (one project
and one application per process)."""
import os
import subprocess

import pytest

HELPERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layertree")

PRELUDE = r'''
import json, subprocess, sys
sys.path.insert(0, %(helpers)r)
from PyQt5.QtCore import Qt
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
app = QApplication([])
from legend_helpers import categorized_layer, point_layer
from orvo._core import *

registry = OrvMapLayerRegistry.instance()
root = OrvProject.instance().layerTreeRoot()
places = categorized_layer("Places", {"alpha": "#ff0000", "beta": "#00ff00", "gamma": "#0000ff"})
roads = point_layer("Roads", colour="#ff00ff")
registry.addMapLayers([places], True)
registry.addMapLayers([roads], False)
transport = root.addGroup("Transport")
transport.addLayer(roads)

settings = OrvMapSettings()
c = OrvComposition(settings)
c.setPaperSize(210, 297)
legend = OrvComposerLegend(c)
c.addComposerLegend(legend)
legend.setItemPosition(10, 10)

def words(path):
    """The words of the PDF's first page with their boxes (points)."""
    html = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True, check=True).stdout
    import re
    out = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
        out.append([m.group(5)] + [float(m.group(i)) for i in range(1, 5)])
    return out

def export(name):
    path = %(tmp)r + "/" + name + ".pdf"
    assert c.exportAsPDF(path)
    return words(path)

out = {}
'''


@pytest.fixture
def run(run_py, tmp_path):
    def go(body):
        return run_py(PRELUDE % {"helpers": HELPERS, "tmp": str(tmp_path)} + body + "\nprint(json.dumps(out))\n")
    return go


def test_pdf_shows_title_groups_layers_and_entries_in_tree_order(run):
    got = run('''
legend.setTitle("Key to the map")
out["words"] = export("legend")
out["rect"] = [legend.rect().width(), legend.rect().height()]
out["size"] = [legend.paintAndDetermineSize(None).width(), legend.paintAndDetermineSize(None).height()]
''')
    text = [w[0] for w in got["words"]]
    assert text == ["Key", "to", "the", "map", "Places", "alpha", "beta", "gamma", "Transport", "Roads"]
    # Top to bottom in that order, inside the item's box (10 mm from the corner).
    ys = [w[2] for w in got["words"][3:]]
    assert ys == sorted(ys)
    mm = 72 / 25.4
    assert min(w[1] for w in got["words"]) >= 10 * mm
    assert max(w[3] for w in got["words"]) <= (10 + got["rect"][0]) * mm + 0.5
    assert max(w[4] for w in got["words"]) <= (10 + got["rect"][1]) * mm + 0.5
    # The box is the size the content needs.
    assert got["rect"] == pytest.approx(got["size"])


def test_box_follows_the_project_tree_and_a_frozen_tree_does_not(run):
    got = run('''
first = [legend.rect().width(), legend.rect().height()]
more = categorized_layer("A layer with a rather long name", {"x": "#ff0000", "y": "#00ff00"})
registry.addMapLayers([more], True)
grown = [legend.rect().width(), legend.rect().height()]
root.removeLayer(more)
shrunk = [legend.rect().width(), legend.rect().height()]
legend.setAutoUpdateModel(False)
frozen_names = [n.name() for n in legend.modelV2().rootGroup().children()]
other = point_layer("Later", colour="#00ffff")
registry.addMapLayers([other], True)
out["auto"] = [first, grown, shrunk]
out["frozen"] = [legend.autoUpdateModel(), frozen_names, [legend.rect().width(), legend.rect().height()]]
out["frozenWords"] = [w[0] for w in export("frozen")]
legend.setAutoUpdateModel(True)
out["followsAgain"] = "Later" in [w[0] for w in export("again")]
''')
    first, grown, shrunk = got["auto"]
    assert grown[0] > first[0] and grown[1] > first[1]
    assert shrunk == pytest.approx(first)
    auto, names, size = got["frozen"]
    assert auto is False and names == ["Places", "Transport"]
    assert size == pytest.approx(first)
    assert "Later" not in got["frozenWords"] and "Places" in got["frozenWords"]
    assert got["followsAgain"] is True


def test_columns_split_the_entries_side_by_side(run):
    got = run('''
legend.setTitle("")
one = [legend.rect().width(), legend.rect().height()]
legend.setColumnCount(2)
legend.setSplitLayer(True)
two = [legend.rect().width(), legend.rect().height()]
out["words"] = {w[0]: w[1:] for w in export("columns")}
legend.setEqualColumnWidth(True)
out["equal"] = [legend.rect().width(), legend.rect().height()]
out["sizes"] = [one, two]
''')
    (w1, h1), (w2, h2) = got["sizes"]
    assert w2 > w1 and h2 < h1
    words = got["words"]
    # The layer is split: its last entry heads the second column, level with
    # the first column's top and to the right of everything in it.
    first, second = ["Places", "alpha", "beta"], ["gamma", "Transport", "Roads"]
    assert min(words[w][0] for w in second) > max(words[w][2] for w in first)
    assert words["gamma"][1] < words["alpha"][1]
    assert [words[w][1] for w in second] == sorted(words[w][1] for w in second)
    # Equal widths make the narrower column as wide as the wider one.
    assert got["equal"][0] >= w2 and got["equal"][1] == pytest.approx(h2)


def test_wrap_character_breaks_titles_and_labels_into_lines(run):
    got = run('''
legend.setTitle("Land|use")
before = legend.rect().height()
legend.setWrapChar("|")
after = legend.rect().height()
out["words"] = {w[0]: w[1:] for w in export("wrapped")}
out["heights"] = [before, after]
''')
    before, after = got["heights"]
    assert after > before
    words = got["words"]
    assert "Land" in words and "use" in words and "Land|use" not in words
    assert words["use"][1] > words["Land"][3] - 1


def test_xml_gives_the_same_legend_with_its_own_tree(run):
    got = run('''
legend.setTitle("Saved")
legend.setColumnCount(2)
legend.setWrapChar("#")
legend.setBoxSpace(4.5)
legend.setSymbolWidth(9)
legend.setStyleMargin(OrvComposerLegendStyle.Group, OrvComposerLegendStyle.Top, 6.25)
f = legend.styleFont(OrvComposerLegendStyle.Title)
f.setPointSizeF(21)
legend.setStyleFont(OrvComposerLegendStyle.Title, f)
legend.setAutoUpdateModel(False)
legend.modelV2().rootGroup().removeChildNode(legend.modelV2().rootGroup().children()[1])
legend.setId("key")
doc = QDomDocument()
top = doc.createElement("Composer")
doc.appendChild(top)
assert c.writeXML(top, doc)
c2 = OrvComposition(settings)
assert c2.loadFromTemplate(doc)
copy = c2.getComposerItemById("key")
out["type"] = type(copy).__name__
def state(l):
    return [l.title(), l.columnCount(), l.wrapChar(), l.boxSpace(), l.symbolWidth(),
            l.style(OrvComposerLegendStyle.Group).margin(OrvComposerLegendStyle.Top),
            l.styleFont(OrvComposerLegendStyle.Title).pointSizeF(), l.autoUpdateModel(),
            [n.name() for n in l.modelV2().rootGroup().children()],
            [round(l.rect().width(), 6), round(l.rect().height(), 6)]]
out["states"] = [state(legend), state(copy)]
''')
    assert got["type"] == "OrvComposerLegend"
    original, copy = got["states"]
    assert copy == original
    assert original[8] == ["Places"]


def test_python_face_of_the_legend_and_its_styles(run):
    got = run('''
import gc
from PyQt5.QtGui import QColor
added = []
c.composerLegendAdded.connect(lambda l: added.append(type(l).__name__))
l2 = OrvComposerLegend(c)
c.addComposerLegend(l2)
s = legend.style(OrvComposerLegendStyle.Title)
s.setMargin(OrvComposerLegendStyle.Bottom, 99)
r = legend.rstyle(OrvComposerLegendStyle.SymbolLabel)
r.setMargin(OrvComposerLegendStyle.Left, 7.5)
r.rfont().setPointSizeF(17)
del legend
gc.collect()
item = c.getComposerItemByUuid(l2.uuid())
legend = [i for i in c.items() if isinstance(i, OrvComposerLegend) and i is not l2][0]
out["kept"] = [legend.style(OrvComposerLegendStyle.Title).margin(OrvComposerLegendStyle.Bottom),
               legend.style(OrvComposerLegendStyle.SymbolLabel).margin(OrvComposerLegendStyle.Left),
               legend.styleFont(OrvComposerLegendStyle.SymbolLabel).pointSizeF(), r.margin(OrvComposerLegendStyle.Left)]
legend.setSplitLayer(True)
out["types"] = [added, OrvComposerItem.ComposerLegend, legend.type(), type(item).__name__,
                type(legend.splitLayer()).__name__, legend.splitLayer(), type(legend.equalColumnWidth()).__name__,
                type(legend.modelV2()).__name__, isinstance(legend.modelV2(), OrvLayerTreeModel)]
legend.setFontColor(QColor("#123456"))
out["color"] = legend.fontColor().name()
style = OrvComposerLegendStyle()
style.setMargin(OrvComposerLegendStyle.Top, 2.5)
copy = OrvComposerLegendStyle(style)
copy.setMargin(OrvComposerLegendStyle.Top, 5)
copy.rfont().setPointSizeF(30)
out["style"] = [style.margin(OrvComposerLegendStyle.Top), copy.margin(OrvComposerLegendStyle.Top),
                style.font().pointSizeF() != 30, copy.font().pointSizeF(),
                OrvComposerLegendStyle.styleName(OrvComposerLegendStyle.Title),
                OrvComposerLegendStyle.styleFromName("symbolLabel") == OrvComposerLegendStyle.SymbolLabel,
                OrvComposerLegendStyle.styleLabel(OrvComposerLegendStyle.Group)]
errors = []
for call in (lambda: legend.setStyle(OrvComposerLegendStyle.Title, None), lambda: OrvComposerLegendStyle(None),
             lambda: legend.setTitle(t="x"), lambda: legend.setStyleMargin(OrvComposerLegendStyle.Title, "wide")):
    try:
        call()
        errors.append(None)
    except TypeError:
        errors.append("TypeError")
out["errors"] = errors
''')
    assert got["kept"] == [pytest.approx(3.5), 7.5, 17, 7.5]
    assert got["types"] == [["OrvComposerLegend"], 65640, 65640, "OrvComposerLegend", "int", 1, "int",
                            "OrvLegendModelV2", True]
    assert got["color"] == "#123456"
    assert got["style"] == [2.5, 5, True, 30, "title", True, "Group"]
    assert got["errors"] == ["TypeError"] * 4


# Trees at known places (EPSG:3857 metres): two of the five kinds lie in the
# west (x < 1000), the others further east.
TREES = r'''
from orvo._core import OrvComposerMap, OrvCoordinateReferenceSystem, OrvRectangle
kinds = {"ash": "#ff0000", "birch": "#00ff00", "cedar": "#0000ff", "elm": "#ffff00", "yew": "#00ffff"}
trees = categorized_layer("Trees", kinds, rows=[(100, 100, "ash"), (500, 300, "birch"), (900, 800, "ash"),
                                                  (5000, 100, "cedar"), (8000, 500, "elm"), (9000, 900, "yew")])
registry.addMapLayers([trees], False)

def layout(crs="EPSG:3857"):
    """A composition whose map shows the trees, and a legend of them alone."""
    ms = OrvMapSettings()
    ms.setCrsTransformEnabled(crs != "EPSG:3857")
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    comp = OrvComposition(ms)
    comp.setPaperSize(210, 297)
    m = OrvComposerMap(comp, 10, 120, 150, 100)
    comp.addComposerMap(m)
    m.setKeepLayerSet(True)
    m.setLayerSet([trees.id()])
    key = OrvComposerLegend(comp)
    comp.addComposerLegend(key)
    key.setItemPosition(10, 10)
    key.setAutoUpdateModel(False)
    tree = key.modelV2().rootGroup()
    tree.removeAllChildren()
    tree.addLayer(trees)
    return ms, comp, m, key

def pages(path):
    """The words of each page of a PDF."""
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
    return [p.split() for p in text.split("\f") if p.strip()]

KINDS = ["ash", "birch", "cedar", "elm", "yew"]
def shown(words):
    return [w for w in words if w in KINDS]
'''


def test_legend_linked_to_a_map_lists_only_what_the_map_shows(run, tmp_path):
    got = run(TREES + '''
ms, comp, m, key = layout()
m.zoomToExtent(OrvRectangle(0, 0, 1000, 1000))
key.setComposerMap(m)
out["linked"] = key.composerMap() is m
everything = key.rect().height()
key.setLegendFilterByMapEnabled(True)
filtered = key.rect().height()
assert comp.exportAsPDF(%(west)r)
# A tree planted in view is listed on the next export.
f = OrvFeature(trees.fields())
f.setGeometry(OrvGeometry.fromPoint(OrvPoint(300, 200)))
f.setAttributes(["elm"])
assert trees.dataProvider().addFeatures([f])[0]
assert comp.exportAsPDF(%(planted)r)
# Moving the map changes the entries; switching the filter off shows all.
m.zoomToExtent(OrvRectangle(4000, 0, 10000, 1000))
assert comp.exportAsPDF(%(east)r)
key.setLegendFilterByMapEnabled(False)
assert comp.exportAsPDF(%(all)r)
out["pages"] = [shown(pages(p)[0]) for p in (%(west)r, %(planted)r, %(east)r, %(all)r)]
out["heights"] = [everything, filtered]
''' % {"west": str(tmp_path / "west.pdf"), "east": str(tmp_path / "east.pdf"), "all": str(tmp_path / "all.pdf"),
       "planted": str(tmp_path / "planted.pdf")})
    assert got["linked"] is True
    assert got["pages"] == [["ash", "birch"], ["ash", "birch", "elm"], ["cedar", "elm", "yew"],
                            ["ash", "birch", "cedar", "elm", "yew"]]
    # The box shrinks with the entries it no longer lists.
    assert got["heights"][1] < got["heights"][0]


def test_a_legend_linked_to_a_map_follows_a_refresh_of_the_layout(run):
    got = run(TREES + '''
ms, comp, m, key = layout()
m.zoomToExtent(OrvRectangle(0, 0, 1000, 1000))
key.setComposerMap(m)
key.setLegendFilterByMapEnabled(True)
before = key.rect().height()
f = OrvFeature(trees.fields())
f.setGeometry(OrvGeometry.fromPoint(OrvPoint(300, 200)))
f.setAttributes(["elm"])
assert trees.dataProvider().addFeatures([f])[0]
unchanged = key.rect().height()
comp.refreshItems()
out["heights"] = [before, unchanged, key.rect().height()]
''')
    before, unchanged, refreshed = got["heights"]
    # The new kind is listed once the layout is refreshed, not before.
    assert unchanged == before and refreshed > before


# Three triangular zones; each box also holds a tree that lies outside its
# triangle, so a test of the box alone lists too much.
ZONES = r'''
zones = OrvVectorLayer("Polygon?crs=EPSG:3857&field=name:string", "Zones", "memory")
shapes = {"west": "POLYGON((0 0, 1000 0, 0 1000, 0 0))",        # ash (100 100); birch (500 600) is outside
          "middle": "POLYGON((4000 0, 6000 0, 4000 1000, 4000 0))",  # cedar (5000 100); birch (5800 900) is outside
          "east": "POLYGON((7000 0, 10000 0, 7000 1000, 7000 0))"}   # elm (8000 500); yew (9800 900) is outside
feats = []
for name, wkt in shapes.items():
    f = OrvFeature(zones.fields())
    f.setAttributes([name])
    f.setGeometry(OrvGeometry.fromWkt(wkt))
    feats.append(f)
assert zones.dataProvider().addFeatures(feats)[0]
zones.updateExtents()
registry.addMapLayers([zones], False)
trees.dataProvider().deleteFeatures([f.id() for f in trees.getFeatures()])
rows = [(100, 100, "ash"), (500, 600, "birch"), (5000, 100, "cedar"), (5800, 900, "birch"), (8000, 500, "elm"), (9800, 900, "yew")]
new = []
for x, y, kind in rows:
    f = OrvFeature(trees.fields())
    f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
    f.setAttributes([kind])
    new.append(f)
assert trees.dataProvider().addFeatures(new)[0]
trees.updateExtents()
'''


@pytest.mark.parametrize("crs", ["EPSG:3857", "EPSG:4326"])
@pytest.mark.parametrize("linked", [True, False])
def test_atlas_pages_list_only_what_their_feature_holds(run, tmp_path, crs, linked):
    got = run(TREES + ZONES + '''
ms, comp, m, key = layout(%(crs)r)
m.setAtlasDriven(True)
m.setAtlasMargin(0.5)
if %(linked)r:
    key.setComposerMap(m)
key.setLegendFilterOutAtlas(True)
atlas = comp.atlasComposition()
atlas.setCoverageLayer(zones)
atlas.setEnabled(True)
atlas.setSortFeatures(True)
atlas.setSortKeyAttributeName("name")
assert comp.setAtlasMode(OrvComposition.ExportAtlas)
assert comp.exportAsPDF(%(pdf)r)
out["pages"] = [shown(p) for p in pages(%(pdf)r)]
comp.setAtlasMode(OrvComposition.AtlasOff)
assert comp.exportAsPDF(%(after)r)
out["after"] = [shown(p) for p in pages(%(after)r)]
''' % {"crs": crs, "linked": linked, "pdf": str(tmp_path / "atlas.pdf"), "after": str(tmp_path / "after.pdf")})
    # Sorted by zone name: east, middle, west.
    assert got["pages"] == [["elm"], ["cedar"], ["ash"]]
    assert got["after"] == [["ash", "birch", "cedar", "elm", "yew"]]


def test_the_map_link_is_kept_in_xml_and_goes_with_the_map(run, tmp_path):
    got = run(TREES + '''
from PyQt5.QtCore import QCoreApplication, QEvent
ms, comp, m, key = layout()
m.zoomToExtent(OrvRectangle(0, 0, 1000, 1000))
key.setComposerMap(m)
key.setLegendFilterByMapEnabled(True)
key.setId("key")
doc = QDomDocument()
top = doc.createElement("Composer")
doc.appendChild(top)
assert comp.writeXML(top, doc)
# The legend comes before the map in the document: the link waits for it.
legend_elem = top.elementsByTagName("ComposerLegend").at(0)
parent = legend_elem.parentNode()
parent.insertBefore(legend_elem, parent.firstChild())
comp2 = OrvComposition(ms)
assert comp2.loadFromTemplate(doc)
copy = comp2.getComposerItemById("key")
out["copy"] = [copy.composerMap() is not None and copy.composerMap().composition() is comp2,
               copy.legendFilterByMapEnabled()]
assert comp2.exportAsPDF(%(copy)r)
out["copyWords"] = shown(pages(%(copy)r)[0])

comp.removeComposerItem(m, False)
m.deleteLater()
del m
QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
out["unlinked"] = key.composerMap() is None
assert comp.exportAsPDF(%(gone)r)
out["goneWords"] = shown(pages(%(gone)r)[0])
key.setComposerMap(None)
out["none"] = key.composerMap() is None
''' % {"copy": str(tmp_path / "copy.pdf"), "gone": str(tmp_path / "gone.pdf")})
    assert got["copy"] == [True, True]
    assert got["copyWords"] == ["ash", "birch"]
    assert got["unlinked"] is True
    # Without its map the legend lists everything again.
    assert got["goneWords"] == ["ash", "birch", "cedar", "elm", "yew"]
    assert got["none"] is True

