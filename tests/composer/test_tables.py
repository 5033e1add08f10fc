"""Tables laid out over frames: attribute tables read from a GeoPackage
(checked against osgeo.ogr and in the exported PDF with poppler), text
tables, columns, cell styles, the row comparator and tables written in
Python."""
import gc
import re

import pytest
from osgeo import ogr
from PyQt5.QtCore import QRectF, QSize, Qt
from PyQt5.QtGui import QColor, QFont

from orvo._core import (OrvComposerAttributeTableCompareV2, OrvComposerAttributeTableV2, OrvComposerFrame, OrvComposerHtml,
                        OrvComposerLabel, OrvComposerMultiFrame, OrvComposerTableColumn, OrvComposerTableStyle,
                        OrvComposerTableV2, OrvComposerTextTableV2, OrvComposition, OrvMapLayerRegistry, OrvMapSettings,
                        OrvMessageLog, OrvVectorLayer)

from composer_helpers import ogr_rows, pdf_pages_text, registered_places, template_of, text_table

pypdf = pytest.importorskip("pypdf")


@pytest.fixture
def places(tmp_path):
    yield from registered_places(tmp_path, 240)


def attribute_table(composition, layer, rect=QRectF(10, 10, 100, 120), mode=OrvComposerMultiFrame.ExtendToNextPage):
    table = OrvComposerAttributeTableV2(composition, False)
    frame = OrvComposerFrame(composition, table, rect.x(), rect.y(), rect.width(), rect.height())
    composition.addComposerTableFrame(table, frame)
    table.setResizeMode(mode)
    table.setMaximumNumberOfFeatures(0)
    table.setVectorLayer(layer)
    return table


def test_rows_flow_over_frames_and_pages_with_headers_repeated(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer)
    table.setHeaderMode(OrvComposerTableV2.AllFrames)
    table.setDisplayedFields(["name", "pop"])
    columns = table.columns()
    columns[0].setHeading("Town")
    columns[1].setHeading("Inhabitants")
    columns[1].setSortByRank(1)
    columns[1].setSortOrder(Qt.DescendingOrder)
    table.refreshAttributes()

    expected = sorted(ogr_rows(path, ["name", "pop"]), key=lambda r: -r[1])
    assert table.contents() == expected
    assert table.frameCount() > 2 and composition.numPages() == table.frameCount()

    pdf = str(tmp_path / "table.pdf")
    assert composition.exportAsPDF(pdf)
    pages = pdf_pages_text(pdf)
    assert len(pages) == table.frameCount()
    printed = []
    for text in pages:
        assert "Town" in text and "Inhabitants" in text
        printed += [(m.group(1), int(m.group(2))) for m in re.finditer(r"(Place \d{4})\s+(\d+)", text)]
    # Every row once, in order, none cut between pages.
    assert printed == [tuple(r) for r in expected]


@pytest.mark.parametrize("setup, expect", [
    (lambda t: (t.setFilterFeatures(True), t.setFeatureFilter("pop < 100 AND region = 'south'")),
     lambda rows: [r for r in rows if r[1] < 100 and r[3] == "south"]),
    (lambda t: t.setMaximumNumberOfFeatures(7), lambda rows: rows[:7]),
    (lambda t: (t.setDisplayedFields(["region"]), t.setUniqueRowsOnly(True)), lambda rows: [["south"], ["north"]]),
    (lambda t: t.setDisplayedFields(["ratio", "name"]), lambda rows: [[r[2], r[0]] for r in rows]),
])
def test_filters_limits_unique_rows_and_fields(composition, places, setup, expect):
    path, layer = places
    table = attribute_table(composition, layer)
    setup(table)
    table.refreshAttributes()
    assert table.contents() == expect(ogr_rows(path, ["name", "pop", "ratio", "region"]))


def test_columns_show_expressions_and_sort_by_rank(composition, places):
    path, layer = places
    table = attribute_table(composition, layer)
    region = OrvComposerTableColumn("Region")
    region.setAttribute("region")
    region.setSortByRank(1)
    doubled = OrvComposerTableColumn("Twice")
    doubled.setAttribute("pop * 2")
    doubled.setSortByRank(2)
    doubled.setSortOrder(Qt.DescendingOrder)
    table.setColumns([region, doubled])
    del region, doubled
    gc.collect()
    rows = ogr_rows(path, ["region", "pop"])
    expected = sorted(([r[0], r[1] * 2] for r in rows), key=lambda r: (r[0], -r[1]))
    assert table.contents() == expected
    # The table keeps the columns it was given, and hands out those same objects.
    assert [c.heading() for c in table.columns()] == ["Region", "Twice"]
    assert table.columns()[0] is table.columns()[0]
    table.columns().append(OrvComposerTableColumn("ignored"))
    assert len(table.columns()) == 2


def test_set_columns_refuses_none(composition, places):
    table = attribute_table(composition, places[1])
    before = [c.heading() for c in table.columns()]
    kept = OrvComposerTableColumn("kept")
    with pytest.raises(TypeError):
        table.setColumns([kept, None])
    assert [c.heading() for c in table.columns()] == before
    # The column is still Python's: it lives on with its Python object only.
    assert kept.heading() == "kept"


class Squares(OrvComposerTableV2):
    """A table written in Python: its rows come from getTableContents."""

    def __init__(self, composition, count):
        super().__init__(composition, False)
        self.count = count

    def getTableContents(self, contents):
        return True, [[i, i * i] for i in range(self.count)]

    def addFrame(self, frame, recalcFrameSizes=True):
        pass


def test_a_python_table_feeds_its_rows_and_gets_them_back(composition, tmp_path):
    table = Squares(composition, 60)
    table.setColumns([OrvComposerTableColumn("n"), OrvComposerTableColumn("square")])
    frame = OrvComposerFrame(composition, table, 10, 10, 60, 50)
    composition.addItem(frame)
    table.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    table.refreshAttributes()
    assert table.contents() == [[i, i * i] for i in range(60)]
    assert table.getTableContents([]) == (True, [[i, i * i] for i in range(60)])
    assert table.frameCount() > 1
    pdf = str(tmp_path / "squares.pdf")
    assert composition.exportAsPDF(pdf)
    assert "3481" in "".join(pdf_pages_text(pdf))


def test_the_core_tables_return_the_rows_they_read(composition, places):
    table = attribute_table(composition, places[1])
    ok, rows = table.getTableContents([])
    assert ok and rows == table.contents() and len(rows) == 240
    text = OrvComposerTextTableV2(composition, False)
    text.setColumns([OrvComposerTableColumn("a"), OrvComposerTableColumn("b")])
    text.setContents([["1", "2"], ["3"], ["4", "5", "6"]])
    assert text.getTableContents([]) == (True, [["1", "2"], ["3", ""], ["4", "5"]])


@pytest.mark.parametrize("mode, headers", [
    (OrvComposerTableV2.FirstFrame, lambda pages: [1] + [0] * (pages - 1)),
    (OrvComposerTableV2.AllFrames, lambda pages: [1] * pages),
    (OrvComposerTableV2.NoHeaders, lambda pages: [0] * pages),
])
def test_header_modes(composition, tmp_path, mode, headers):
    table = text_table(composition, [["k%03d" % i, "v%03d" % i] for i in range(80)])
    table.setHeaderMode(mode)
    pdf = str(tmp_path / "text.pdf")
    assert composition.exportAsPDF(pdf)
    pages = pdf_pages_text(pdf)
    assert len(pages) == table.frameCount() > 1
    assert [text.count("Key") for text in pages] == headers(len(pages))
    assert re.findall(r"k\d{3}", "".join(pages)) == ["k%03d" % i for i in range(80)]


@pytest.mark.parametrize("mode, message, printed", [
    (OrvComposerTableV2.HeadersOnly, "", "Key"),
    (OrvComposerTableV2.ShowMessage, "Nothing to show", "Nothing to show"),
    (OrvComposerTableV2.HideTable, "", None),
])
def test_empty_tables(composition, tmp_path, mode, message, printed):
    table = text_table(composition, [])
    table.setEmptyTableBehaviour(mode)
    table.setEmptyTableMessage(message)
    pdf = str(tmp_path / "empty.pdf")
    assert composition.exportAsPDF(pdf)
    text = pdf_pages_text(pdf)[0]
    assert (printed in text) if printed else "Key" not in text


def test_wrapping_makes_rows_taller_and_keeps_the_text(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer)
    table.setDisplayedFields(["name"])
    table.setMaximumNumberOfFeatures(3)
    table.setWrapString(" ")
    single = table.totalSize().height()
    table.setWrapString("")
    one_line = table.totalSize().height()
    # Each of the three rows takes a second line.
    line = table.contentFont().pointSizeF() * 0.3
    assert single > one_line + 3 * line
    table.columns()[0].setWidth(8)
    table.setWrapBehaviour(OrvComposerTableV2.WrapText)
    table.refreshAttributes()
    assert table.totalSize().width() < 15 and table.totalSize().height() > one_line + 3 * line
    pdf = str(tmp_path / "wrap.pdf")
    assert composition.exportAsPDF(pdf)
    assert re.findall(r"Place\s+(\d{4})", pdf_pages_text(pdf)[0]) == ["0000", "0001", "0002"]


def test_cell_styles_colour_their_cells(qapp):
    composition = OrvComposition(OrvMapSettings())
    composition.setPaperSize(100, 100)
    table = text_table(composition, [["a", "b"], ["c", "d"], ["e", "f"]], height=80)
    table.setCellMargin(3)
    odd = table.cellStyle(OrvComposerTableV2.OddRows)
    odd.enabled = True
    odd.cellBackgroundColor = QColor(255, 0, 0)
    header = OrvComposerTableStyle()
    header.enabled = True
    header.cellBackgroundColor = QColor(0, 0, 255)
    table.setCellStyle(OrvComposerTableV2.HeaderRow, header)
    header.cellBackgroundColor = QColor(0, 255, 0)
    assert table.cellStyle(OrvComposerTableV2.HeaderRow).cellBackgroundColor == QColor(0, 0, 255)
    del table
    gc.collect()
    image = composition.printPageAsRaster(0, QSize(400, 400))
    # Along the left edge of the table, inside the first column's margin: header, rows 1 to 3.
    fills = {(0, 0, 255), (255, 0, 0), (255, 255, 255)}
    column = [c for c in (QColor(image.pixel(44, y)).getRgb()[:3] for y in range(43, 400)) if c in fills]
    runs = [c for i, c in enumerate(column) if i == 0 or c != column[i - 1]]
    assert runs[:4] == [(0, 0, 255), (255, 0, 0), (255, 255, 255), (255, 0, 0)]


@pytest.mark.parametrize("column, ascending, a, b, expected", [
    (0, True, [1, "x"], [2, "a"], True),
    (1, True, [1, "x"], [2, "a"], False),
    (1, False, [1, "x"], [2, "a"], True),
    (0, True, [None, 1], [0, 1], True),
    (0, True, [3.5], [3.5], False),
])
def test_row_comparator(column, ascending, a, b, expected):
    compare = OrvComposerAttributeTableCompareV2()
    compare.setSortColumn(column)
    compare.setAscending(ascending)
    assert compare(a, b) is expected
    assert OrvComposerAttributeTableCompareV2(compare)(a, b) is expected


@pytest.mark.parametrize("column", [2, -1, 100])
def test_row_comparator_checks_the_sort_column(column):
    compare = OrvComposerAttributeTableCompareV2()
    compare.setSortColumn(column)
    with pytest.raises(IndexError):
        compare([1, 2], [3, 4])


def test_tables_come_back_from_xml(composition, places, qapp):
    table = attribute_table(composition, places[1])
    table.setDisplayedFields(["name", "pop"])
    table.setFilterFeatures(True)
    table.setFeatureFilter("pop > 500")
    table.setHeaderFont(QFont("DejaVu Serif", 14))
    table.cellStyle(OrvComposerTableV2.EvenRows).enabled = True
    table.columns()[1].setSortByRank(1)
    table.refreshAttributes()
    text = text_table(composition, [["a", "b"], ["c", "d"]])
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    tables = {type(f.multiFrame()).__name__: f.multiFrame() for f in copy.itemsModel().zOrderList() if isinstance(f, OrvComposerFrame)}
    again = tables["OrvComposerAttributeTableV2"]
    assert again.vectorLayer() is not None and again.featureFilter() == "pop > 500"
    assert again.contents() == table.contents() and again.frameCount() == table.frameCount()
    assert again.headerFont().family() == "DejaVu Serif" and again.cellStyle(OrvComposerTableV2.EvenRows).enabled
    assert tables["OrvComposerTextTableV2"].contents() == text.contents()


def test_hostile_sources_give_errors_and_the_layout_still_exports(composition, places, tmp_path):
    path, layer = places
    table = attribute_table(composition, layer)
    table.setFilterFeatures(True)
    table.setFeatureFilter("pop >")
    assert table.contents() == [] and "does not parse" in table.errors()[0]
    table.setFeatureFilter("")
    assert len(table.contents()) == 240
    # The layer goes: the table is left empty, and still draws its header.
    OrvMapLayerRegistry.instance().removeMapLayer(layer.id())
    gc.collect()
    assert table.vectorLayer() is None and table.contents() == []
    pdf = str(tmp_path / "gone.pdf")
    assert composition.exportAsPDF(pdf)
    assert "name" in pdf_pages_text(pdf)[0]
    # A layer whose file is missing.
    missing = OrvVectorLayer(str(tmp_path / "missing.gpkg") + "|layername=places", "missing", "ogr")
    table.setVectorLayer(missing)
    assert table.contents() == []
    assert composition.exportAsPDF(pdf)


def test_only_features_visible_in_a_map_item(composition, places):
    from PyQt5.QtCore import QCoreApplication, QEvent
    from orvo._core import OrvComposerMap, OrvRectangle
    path, layer = places
    table = attribute_table(composition, layer)
    table.setDisplayedFields(["name"])
    item = OrvComposerMap(composition, 120, 10, 80, 80)
    composition.addComposerMap(item)
    table.setComposerMap(item)
    table.setDisplayOnlyVisibleFeatures(True)

    def inside(xmin, ymin, xmax, ymax):
        source = ogr.Open(path)
        return [[f["name"]] for f in source.GetLayer(0)
                if xmin <= f.GetGeometryRef().GetX() <= xmax and ymin <= f.GetGeometryRef().GetY() <= ymax]

    for extent in ((-9.01, 36.99, -8.74, 37.26), (-7.02, 37.075, -6.48, 37.3)):
        item.setNewExtent(OrvRectangle(*extent))
        # Unsorted rows come in the provider's order for an area: compared as sets.
        assert sorted(table.contents()) == inside(*extent) and table.contents()
    assert table.composerMap() is item
    # The map goes: the table drops its link and shows every feature again.
    composition.removeComposerItem(item, False)
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    assert table.composerMap() is None and len(table.contents()) == 240


def test_a_table_cut_at_the_page_bound_fails_the_export(composition, tmp_path):
    """Rows that would need more pages than a layout holds are not left
    out in silence: the export fails, and the message names the bound and
    the rows; once the rows fit again the export goes through."""
    from orvo._core import OrvMessageLog
    log = OrvMessageLog.instance()
    got = []
    log.messageReceived.connect(lambda *a: got.append(a[0]))
    try:
        # Each 10 mm frame holds at most three rows: 40,000 rows need more than 10,000 pages.
        table = text_table(composition, [["k%05d" % i, "v"] for i in range(40000)], height=10)
        assert table.frameCount() == composition.numPages() == 10000
        pdf = tmp_path / "cut.pdf"
        assert not composition.exportAsPDF(str(pdf))
        assert not pdf.exists()
        cut = [m for m in got if "10000 pages" in m]
        assert cut and all("to 40000 are left out" in m for m in cut), got
        assert any(m.startswith("The layout was not exported: ") for m in cut), got
        table.setContents([["k%05d" % i, "v"] for i in range(30)])
        assert composition.exportAsPDF(str(pdf))
        assert re.findall(r"k\d{5}", "".join(pdf_pages_text(str(pdf)))) == ["k%05d" % i for i in range(30)]
    finally:
        log.messageReceived.disconnect()


def tall_row_table(composition):
    """Forty rows in frames 20 mm high, the eleventh of 30 lines."""
    rows = [["k%05d" % i, "\n".join(["line"] * 30) if i == 10 else "v"] for i in range(40)]
    return text_table(composition, rows, height=20), ["k%05d" % i for i in range(40)]


def no_height_table(composition):
    """Frames given no height, which take the height of a row."""
    return text_table(composition, [["k%05d" % i, "v"] for i in range(40)], height=0), ["k%05d" % i for i in range(40)]


def fitting_table(composition):
    return text_table(composition, [["k%05d" % i, "v"] for i in range(200)], height=30), ["k%05d" % i for i in range(200)]


def no_height_html(composition):
    html = OrvComposerHtml(composition, False)
    frame = OrvComposerFrame(composition, html, 20, 20, 120, 0)
    composition.addComposerHtmlFrame(html, frame)
    html.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    html.setContentMode(OrvComposerHtml.ManualHtml)
    html.setHtml("<body>%s</body>" % "".join("<p>k%05d</p>" % i for i in range(40)))
    html.loadHtml()
    return html, ["k%05d" % i for i in range(40)]


@pytest.mark.parametrize("make, fits", [
    (fitting_table, True),
    (tall_row_table, False),
    (no_height_table, True),
    (no_height_html, False),
])
def test_no_export_answers_success_with_rows_missing(composition, tmp_path, make, fits):
    """Content whose next frame would hold none of what comes next (a row
    taller than the frames, frames without height) is not cut in silence:
    the PDF export fails with a message saying where, and an export that
    succeeds holds every row, as poppler reads the PDF."""
    got = []
    log = OrvMessageLog.instance()
    log.messageReceived.connect(lambda *a: got.append(a[0]))
    try:
        frames, keys = make(composition)
        pdf = tmp_path / "out.pdf"
        ok = composition.exportAsPDF(str(pdf))
        assert ok == fits, got
        if ok:
            assert re.findall(r"k\d{5}", "".join(pdf_pages_text(str(pdf)))) == keys
        else:
            assert not pdf.exists()
            assert any(m.startswith("The layout was not exported: ") and "cannot go on in a new frame" in m for m in got), got
    finally:
        log.messageReceived.disconnect()


def test_frames_know_their_places_through_removals(composition):
    """frameIndex() names each frame's place in the chain after frames are
    removed from its middle and its end, deleted by the composition, and
    added again as the rows grow; a frame of another table has none."""
    table = text_table(composition, [["k%05d" % i, "v"] for i in range(300)], height=20)
    other = text_table(composition, [["o", "v"]], height=20)

    def places_hold():
        frames = [table.frame(i) for i in range(table.frameCount())]
        assert [table.frameIndex(f) for f in frames] == list(range(len(frames)))
        assert table.frameIndex(other.frame(0)) == -1

    count = table.frameCount()
    assert count > 20
    places_hold()
    table.removeFrame(5)
    table.removeFrame(table.frameCount() - 1)
    places_hold()
    composition.removeComposerItem(table.frame(3), False)
    places_hold()
    table.setContents([["k%05d" % i, "v"] for i in range(600)])
    assert table.frameCount() > count
    places_hold()


def page_label(composition, page, text):
    label = OrvComposerLabel(composition)
    composition.addComposerLabel(label)
    label.setText(text)
    label.setSceneRect(QRectF(120, (page - 1) * (composition.paperHeight() + composition.spaceBetweenPages()) + 30, 50, 10))
    return label


@pytest.mark.parametrize("others, kept", [
    ([], None),
    (["shown"], 20),
    (["shown", "hidden", "removed"], 20),
    (["shown", "hidden", "removed", "transparent"], 20),
    (["hidden", "transparent"], None),
])
def test_a_shrinking_table_takes_away_the_pages_it_leaves_empty(composition, others, kept):
    """Frames past the last row go with the last pages they leave empty:
    a page holding any other item is kept (and so the pages before it),
    while hidden, removed and transparent items keep none."""
    table = text_table(composition, [["k%05d" % i, "v"] for i in range(200)], height=20)
    total = composition.numPages()
    assert total >= 28 and table.frameCount() == total
    for kind, page in zip(["shown", "hidden", "removed", "transparent"], [20, 24, 26, 27]):
        if kind not in others:
            continue
        label = page_label(composition, page, kind)
        if kind == "hidden":
            label.setVisible(False)
        elif kind == "removed":
            composition.removeComposerItem(label, True)
        elif kind == "transparent":
            label.setOpacity(0)
    table.setContents([["k%05d" % i, "v"] for i in range(8)])
    pages = kept or table.frameCount()
    assert 1 < table.frameCount() < 8 and composition.numPages() == pages
    assert not composition.pageIsEmpty(pages)
