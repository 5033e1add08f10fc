"""Tables that are one layout item: attribute tables of a GeoPackage layer
(cells read back from the exported PDF with poppler and checked against
osgeo.ogr), text tables, their look, XML, and tables written in Python."""
import re
import warnings

import pytest
from osgeo import ogr
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerAttributeTable, OrvComposerAttributeTableCompare, OrvComposerItem, OrvComposerMap,
                        OrvComposerTable, OrvComposerTableColumn, OrvComposerTextTable, OrvComposition,
                        OrvMapLayerRegistry, OrvMapSettings, OrvRectangle, OrvVectorLayer)

from composer_helpers import items_of, ogr_rows, pdf_pages_text, registered_places, template_of

pytest.importorskip("pypdf")


@pytest.fixture
def places(tmp_path):
    yield from registered_places(tmp_path, 60)


def new_table(kind, composition):
    with pytest.warns(DeprecationWarning):
        return kind(composition)


def attribute_table(composition, layer, features=20):
    table = new_table(OrvComposerAttributeTable, composition)
    composition.addComposerTable(table)
    table.setSceneRect(QRectF(10, 10, 20, 20))
    table.setVectorLayer(layer)
    table.setMaximumNumberOfFeatures(features)
    return table


def cell(value):
    return format(value, ".15g") if isinstance(value, float) else str(value)


def printed_rows(composition, tmp_path, name="table.pdf"):
    """The table rows of page 1 of the exported layout: the cells of each
    line that holds a place."""
    pdf = str(tmp_path / name)
    assert composition.exportAsPDF(pdf)
    text = pdf_pages_text(pdf)[0]
    return text, [re.sub(r"Place (\d{4})", r"Place_\1", line).split() for line in text.splitlines() if "Place " in line]


def expected_rows(rows):
    return [[cell(v).replace("Place ", "Place_") for v in row] for row in rows]


def test_attribute_table_prints_the_layers_rows_and_sizes_itself(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer, features=12)
    text, rows = printed_rows(composition, tmp_path)
    assert rows == expected_rows(ogr_rows(path, ["name", "pop", "ratio", "region"])[:12])
    assert re.search(r"name\s+pop\s+ratio\s+region", text)
    # The item is as large as the table: more rows make it taller, a larger font wider.
    height, width = table.rect().height(), table.rect().width()
    assert height > 12 * 3 and table.pos().x() == 10
    table.setMaximumNumberOfFeatures(20)
    assert table.rect().height() > height
    table.setContentFont(QFont("DejaVu Sans", 16))
    assert table.rect().width() > width and table.contentFont().pointSizeF() == 16


@pytest.mark.parametrize("setup, fields, keep", [
    (lambda t: (t.setFilterFeatures(True), t.setFeatureFilter("pop > 600")), ["name", "pop", "ratio", "region"],
     lambda r: r[1] > 600),
    (lambda t: (t.setFeatureFilter("pop > 600"),), ["name", "pop", "ratio", "region"], lambda r: True),
    (lambda t: t.setDisplayAttributes({0, 3}), ["name", "region"], lambda r: True),
    (lambda t: t.setMaximumNumberOfFeatures(5), ["name", "pop", "ratio", "region"], lambda r: True),
])
def test_filters_limits_and_fields(composition, places, tmp_path, setup, fields, keep):
    path, layer = places
    table = attribute_table(composition, layer, features=0)
    setup(table)
    limit = table.maximumNumberOfFeatures() or None
    everything = ogr_rows(path, ["name", "pop", "ratio", "region"])
    wanted = [[row[["name", "pop", "ratio", "region"].index(f)] for f in fields] for row in everything if keep(row)][:limit]
    # Sixty rows do not fit one page: compare the names that show with the first of the wanted rows.
    _, rows = printed_rows(composition, tmp_path)
    assert rows and rows == expected_rows(wanted)[:len(rows)]
    if limit and limit <= 20:
        assert len(rows) == limit


def test_headings_aliases_and_sort_columns(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer, features=15)
    with pytest.warns(DeprecationWarning):
        table.setFieldAliasMap({0: "Town", 1: "People"})
    with pytest.warns(DeprecationWarning):
        assert table.fieldAliasMap() == {0: "Town", 1: "People", 2: "ratio", 3: "region"}
    with pytest.warns(DeprecationWarning):
        assert sorted(table.displayAttributes()) == [0, 1, 2, 3]
    # Sort by region, then by population, descending.
    columns = table.columns()
    columns[3].setSortByRank(1)
    columns[1].setSortByRank(2)
    columns[1].setSortOrder(Qt.DescendingOrder)
    table.refreshAttributes()
    text, rows = printed_rows(composition, tmp_path)
    assert re.search(r"Town\s+People\s+ratio\s+region", text)
    first = ogr_rows(path, ["name", "pop", "ratio", "region"])[:15]
    first.sort(key=lambda r: -r[1])
    first.sort(key=lambda r: r[3])
    assert rows == expected_rows(first)
    assert [c.heading() for c in table.columns()] == ["Town", "People", "ratio", "region"]


def test_only_features_visible_in_a_map_item_and_the_map_link_goes_with_the_map(composition, places, tmp_path):
    from PyQt5.QtCore import QCoreApplication, QEvent
    path, layer = places
    table = attribute_table(composition, layer, features=0)
    table.setDisplayAttributes({0})
    item = OrvComposerMap(composition, 120, 200, 60, 60)
    composition.addComposerMap(item)
    item.setNewExtent(OrvRectangle(-9.01, 36.99, -8.84, 37.16))
    table.setComposerMap(item)
    table.setDisplayOnlyVisibleFeatures(True)
    assert table.composerMap() is item and table.displayOnlyVisibleFeatures()
    source = ogr.Open(path)
    inside = sorted("Place_" + f["name"][6:] for f in source.GetLayer(0)
                    if -9.01 <= f.GetGeometryRef().GetX() <= -8.84 and 36.99 <= f.GetGeometryRef().GetY() <= 37.16)
    _, rows = printed_rows(composition, tmp_path)
    assert inside and sorted(r[0] for r in rows) == inside
    composition.removeComposerItem(item, False)
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    assert table.composerMap() is None
    _, rows = printed_rows(composition, tmp_path, "all.pdf")
    assert len(rows) > len(inside)


def test_text_table_rows_headers_grid_and_fonts(qapp, tmp_path):
    composition = OrvComposition(OrvMapSettings())
    composition.setPaperSize(100, 60)
    table = new_table(OrvComposerTextTable, composition)
    composition.addItem(table)
    table.setHeaderLabels(["Town", "Region"])
    table.addRow(["Braga", "north"])
    table.addRow([])
    table.addRow(["Faro", "south", "extra"])
    assert [c.heading() for c in table.columns()] == ["Town", "Region"]
    assert table.type() == OrvComposerItem.ComposerTextTable == 65650
    text = pdf_pages_text(export(composition, tmp_path))[0]
    lines = [line.split() for line in text.splitlines() if line.strip()]
    assert lines == [["Town", "Region"], ["Braga", "north"], ["Faro", "south"]]

    def red_pixels():
        image = QImage(400, 240, QImage.Format_ARGB32)
        image.fill(Qt.white)
        painter = QPainter(image)
        composition.renderPage(painter, 0)
        painter.end()
        return sum(1 for x in range(0, 400, 2) for y in range(0, 240, 2) if image.pixelColor(x, y).red() > 200
                   and image.pixelColor(x, y).green() < 80)

    table.setGridColor(QColor(255, 0, 0))
    table.setGridStrokeWidth(1.0)
    assert table.gridColor() == QColor(255, 0, 0) and table.showGrid()
    assert red_pixels() > 20
    table.setShowGrid(False)
    assert red_pixels() == 0
    table.setShowGrid(True)
    table.setHeaderFontColor(QColor(255, 0, 0))
    table.setGridColor(QColor(0, 0, 255))
    assert red_pixels() > 0
    table.setLineTextDistance(3.0)
    assert table.lineTextDistance() == 3.0
    table.setHeaderHAlignment(OrvComposerTable.HeaderRight)
    assert table.headerHAlignment() == OrvComposerTable.HeaderRight


def export(composition, tmp_path, name="text.pdf"):
    pdf = str(tmp_path / name)
    assert composition.exportAsPDF(pdf)
    return pdf


def test_tables_come_back_from_xml(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer, features=8)
    table.setDisplayAttributes({0, 1})
    table.setFilterFeatures(True)
    table.setFeatureFilter("pop < 500")
    table.setHeaderFont(QFont("DejaVu Serif", 14))
    table.setGridColor(QColor(10, 20, 30))
    text = new_table(OrvComposerTextTable, composition)
    composition.addItem(text)
    text.setHeaderLabels(["Key", "Value"])
    text.addRow(["alpha", "1"])
    text.setSceneRect(QRectF(150, 10, 10, 10))
    text.refreshAttributes()
    before = pdf_pages_text(export(composition, tmp_path, "before.pdf"))

    copy = OrvComposition(OrvMapSettings())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert copy.loadFromTemplate(template_of(composition))
    again, = items_of(copy, OrvComposerAttributeTable)
    assert again.vectorLayer() is layer and again.featureFilter() == "pop < 500" and again.filterFeatures()
    assert again.maximumNumberOfFeatures() == 8 and again.headerFont().family() == "DejaVu Serif"
    assert again.gridColor() == QColor(10, 20, 30) and again.rect() == table.rect()
    text_again, = items_of(copy, OrvComposerTextTable)
    assert [c.heading() for c in text_again.columns()] == ["Key", "Value"]
    assert pdf_pages_text(export(copy, tmp_path, "after.pdf")) == before
    assert "alpha" in before[0] and "Place" in before[0]


def test_item_kinds_are_deprecated_and_the_base_is_abstract(composition):
    for kind in (OrvComposerAttributeTable, OrvComposerTextTable):
        with warnings.catch_warnings():
            warnings.simplefilter("error", DeprecationWarning)
            with pytest.raises(DeprecationWarning):
                kind(composition)
        with pytest.raises(TypeError):
            kind()
    with pytest.raises(TypeError):
        OrvComposerTable(composition)
    table = new_table(OrvComposerAttributeTable, composition)
    assert table.type() == OrvComposerAttributeTable.type(table) == 65649
    doc = QDomDocument()
    with pytest.raises(TypeError, match="abstract"):
        OrvComposerTable.writeXML(table, doc.createElement("x"), doc)


class Ledger(OrvComposerTable):
    """A table kind written in Python: it keeps its own XML and counts how often the core resizes it."""

    def __init__(self, composition):
        super().__init__(composition)
        self.adjusted = 0
        self.setColumns([OrvComposerTableColumn("Entry")])

    def writeXML(self, elem, doc):
        e = doc.createElement("Ledger")
        e.setAttribute("entries", "3")
        elem.appendChild(e)
        return self.tableWriteXML(e, doc)

    def readXML(self, elem, doc):
        return self.tableReadXML(elem, doc)

    def adjustFrameToSize(self):
        self.adjusted += 1
        OrvComposerTable.adjustFrameToSize(self)


def test_a_python_table_kind_is_called_by_the_core(composition):
    with pytest.warns(DeprecationWarning):
        ledger = Ledger(composition)
    composition.addItem(ledger)
    assert ledger.type() == 65648 and OrvComposerTable.type(ledger) == 65648
    doc = template_of(composition)
    assert doc.elementsByTagName("Ledger").item(0).toElement().attribute("entries") == "3"
    # The table lays itself out anew and the core resizes the item through the override.
    before = ledger.adjusted
    ledger.setHeaderFont(QFont("DejaVu Sans", 20))
    assert ledger.adjusted > before and ledger.rect().height() > 5
    ledger.setColumns([OrvComposerTableColumn("A"), OrvComposerTableColumn("B")])
    assert [c.heading() for c in ledger.columns()] == ["A", "B"]
    # A kind without its own XML is reported and writes nothing; the layout still saves.
    class Bare(OrvComposerTable):
        pass
    with pytest.warns(DeprecationWarning):
        bare = Bare(composition)
    composition.addItem(bare)
    assert template_of(composition).elementsByTagName("Ledger").count() == 1


def test_set_columns_refuses_none_and_keeps_the_columns(composition):
    table = new_table(OrvComposerTextTable, composition)
    keep = OrvComposerTableColumn("kept")
    for bad in (None, [keep, None]):
        with pytest.raises(TypeError):
            table.setColumns(bad)
    assert keep.heading() == "kept" and table.columns() == []
    table.setColumns([keep])
    assert table.columns() == [keep] and table.columns() is not table.columns()


def test_row_comparator_value():
    compare = OrvComposerAttributeTableCompare()
    compare.setSortColumn(-3)
    compare.setAscending(False)
    copy = OrvComposerAttributeTableCompare(compare)
    assert isinstance(copy, OrvComposerAttributeTableCompare)
    with pytest.raises(TypeError):
        compare({0: 1}, {0: 2})


def test_a_table_over_a_layer_that_goes_still_exports(composition, places, tmp_path):
    import gc
    path, layer = places
    table = attribute_table(composition, layer)
    OrvMapLayerRegistry.instance().removeMapLayer(layer.id())
    gc.collect()
    assert table.vectorLayer() is None
    _, rows = printed_rows(composition, tmp_path)
    assert rows == []
    missing = OrvVectorLayer(str(tmp_path / "missing.gpkg") + "|layername=places", "missing", "ogr")
    table.setVectorLayer(missing)
    _, rows = printed_rows(composition, tmp_path, "missing.pdf")
    assert rows == []
