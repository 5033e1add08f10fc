"""Export of a composition: PDF pages at the paper size (checked with
poppler and pypdf), images at a resolution, SVG, and the world files of
georeferenced images (checked with GDAL)."""
import os
import stat
import subprocess
import threading

import pytest
from osgeo import gdal
from PyQt5.QtCore import QBuffer, QByteArray, QIODevice, QRectF, QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtSvg import QSvgGenerator
from PyQt5.QtWidgets import QGraphicsScene

from orvo._core import OrvComposerItem, OrvComposerMap, OrvComposition, OrvMapSettings, OrvRectangle

pypdf = pytest.importorskip("pypdf")


def box(composition, x, y, w, h, color=QColor(200, 30, 30)):
    item = OrvComposerItem(x, y, w, h, composition)
    composition.addItem(item)
    item.setBackgroundColor(color)
    item.setFrameEnabled(True)
    item.setFrameOutlineWidth(1)
    return item


def pdf_pages(path):
    """(width, height) in millimetres of each page, as poppler reads them."""
    info = subprocess.run(["pdfinfo", "-l", "100", path], capture_output=True, text=True, check=True).stdout
    sizes = []
    for line in info.splitlines():
        if line.startswith("Page") and "size:" in line:
            w, _, h = line.split("size:")[1].split()[:3]
            sizes.append((float(w) * 25.4 / 72, float(h) * 25.4 / 72))
    return sizes


def test_pdf_pages_are_at_the_paper_size(composition, tmp_path):
    composition.setPaperSize(297, 210)
    composition.setNumPages(3)
    box(composition, 20, 20, 100, 50)
    path = str(tmp_path / "layout.pdf")
    assert composition.exportAsPDF(path)
    # PDF sizes are whole points: within a third of a millimetre.
    sizes = pdf_pages(path)
    assert len(sizes) == 3 and all(s == pytest.approx((297, 210), abs=0.36) for s in sizes)
    reader = pypdf.PdfReader(path)
    assert len(reader.pages) == 3
    assert [float(v) * 25.4 / 72 for v in reader.pages[0].mediabox[2:]] == pytest.approx([297, 210], abs=0.36)


def test_vector_items_stay_vector_unless_printed_as_raster(composition, tmp_path):
    box(composition, 20, 20, 100, 50)
    vector, raster = str(tmp_path / "vector.pdf"), str(tmp_path / "raster.pdf")
    assert composition.exportAsPDF(vector)
    composition.setPrintAsRaster(True)
    composition.setPrintResolution(72)
    assert composition.exportAsPDF(raster)

    def images(path):
        page = pypdf.PdfReader(path).pages[0]
        return len(page.images)

    assert images(vector) == 0 and images(raster) == 1


def test_pdf_pixels_match_the_image_of_the_same_page(composition, tmp_path):
    box(composition, 20, 30, 100, 50, QColor(20, 60, 200))
    box(composition, 60, 150, 40, 100, QColor(240, 200, 0))
    path = str(tmp_path / "page.pdf")
    assert composition.exportAsPDF(path)
    subprocess.run(["pdftoppm", "-r", "40", "-png", "-singlefile", path, str(tmp_path / "poppler")], check=True)
    poppler = QImage(str(tmp_path / "poppler.png")).convertToFormat(QImage.Format_RGB32)
    ours = composition.printPageAsRaster(0, dpi=40).convertToFormat(QImage.Format_RGB32)
    assert abs(poppler.width() - ours.width()) <= 1 and abs(poppler.height() - ours.height()) <= 1
    w, h = min(poppler.width(), ours.width()), min(poppler.height(), ours.height())
    differing = sum(1 for x in range(0, w, 2) for y in range(0, h, 2)
                    if max(abs(a - b) for a, b in zip(QColor(poppler.pixel(x, y)).getRgb(), QColor(ours.pixel(x, y)).getRgb())) > 60)
    assert differing < 0.02 * (w // 2) * (h // 2)
    # The blue box is where it was put: 20 mm from the left, 30 mm from the top.
    assert QColor(poppler.pixel(round(70 / 25.4 * 40), round(55 / 25.4 * 40))).blue() > 150


def test_images_of_pages_and_regions(composition):
    item = box(composition, 10, 10, 50, 50, QColor(0, 255, 0))
    image = composition.printPageAsRaster(0, QSize(210, 297))
    assert (image.width(), image.height()) == (210, 297)
    assert QColor(image.pixel(30, 30)).getRgb()[:3] == (0, 255, 0)
    assert QColor(image.pixel(100, 200)).getRgb()[:3] == (255, 255, 255)
    sized = composition.printPageAsRaster(0, QSize(105, 150))
    assert (sized.width(), sized.height()) == (105, 150)
    region = composition.renderRectAsRaster(QRectF(10, 10, 50, 50), QSize(50, 50))
    assert region.size() == QSize(50, 50) and QColor(region.pixel(25, 25)).green() == 255
    # Excluded items are left out of exports; the selection is never drawn.
    item.setExcludeFromExports(True)
    item.setSelected(True)
    assert QColor(composition.printPageAsRaster(0, QSize(210, 297)).pixel(30, 30)).getRgb()[:3] == (255, 255, 255)
    assert item.isSelected()


@pytest.mark.parametrize("call", [
    lambda c: c.printPageAsRaster(0, dpi=100000),
    lambda c: c.printPageAsRaster(0, QSize(100000, 100000)),
    lambda c: c.printPageAsRaster(5),
    lambda c: c.printPageAsRaster(-1),
    lambda c: c.renderRectAsRaster(QRectF(0, 0, 0, 0)),
])
def test_images_that_cannot_be_made_are_null(composition, call):
    assert call(composition).isNull()


def test_export_to_an_unwritable_place_fails_and_keeps_the_old_file(composition, tmp_path):
    assert composition.exportAsPDF(str(tmp_path / "missing" / "layout.pdf")) is False
    assert composition.exportAsPDF("") is False
    assert composition.exportAsPDF(str(tmp_path)) is False and tmp_path.is_dir()
    folder = tmp_path / "locked"
    folder.mkdir()
    old = folder / "layout.pdf"
    old.write_bytes(b"old")
    folder.chmod(stat.S_IRUSR | stat.S_IXUSR)
    try:
        if os.access(str(folder), os.W_OK):
            pytest.skip("running with rights that ignore folder permissions")
        assert composition.exportAsPDF(str(old)) is False
        assert old.read_bytes() == b"old"
    finally:
        folder.chmod(stat.S_IRWXU)


def test_svg_through_qtsvg_is_vector(composition):
    box(composition, 20, 20, 100, 50)
    data = QByteArray()
    buffer = QBuffer(data)
    buffer.open(QIODevice.WriteOnly)
    generator = QSvgGenerator()
    generator.setOutputDevice(buffer)
    generator.setResolution(96)
    generator.setSize(QSize(round(210 / 25.4 * 96), round(297 / 25.4 * 96)))
    painter = QPainter(generator)
    composition.renderPage(painter, 0)
    painter.end()
    svg = bytes(data).decode()
    assert "<image" not in svg and ("<path" in svg or "<rect" in svg or "<polygon" in svg)


def differing_share(a, b, step=2, tolerance=60):
    """The share of pixels (every step-th) whose channels differ by more than tolerance."""
    a, b = a.convertToFormat(QImage.Format_RGB32), b.convertToFormat(QImage.Format_RGB32)
    assert abs(a.width() - b.width()) <= 1 and abs(a.height() - b.height()) <= 1
    w, h = min(a.width(), b.width()), min(a.height(), b.height())
    points = [(x, y) for x in range(0, w, step) for y in range(0, h, step)]
    return sum(1 for x, y in points
               if max(abs(p - q) for p, q in zip(QColor(a.pixel(x, y)).getRgb(), QColor(b.pixel(x, y)).getRgb())) > tolerance) / len(points)


@pytest.mark.parametrize("target", ["image", "svg"])
def test_a_page_is_rendered_over_the_painters_whole_device(composition, target):
    box(composition, 20, 30, 100, 50, QColor(20, 60, 200))
    box(composition, 150, 250, 50, 40, QColor(240, 200, 0))
    expected = composition.printPageAsRaster(0, dpi=50)
    image = QImage(expected.size(), QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    if target == "svg":
        # Drawn onto an SVG of the page's pixel size, then that SVG onto the image.
        from PyQt5.QtSvg import QSvgRenderer
        data = QByteArray()
        buffer = QBuffer(data)
        buffer.open(QIODevice.WriteOnly)
        generator = QSvgGenerator()
        generator.setOutputDevice(buffer)
        generator.setSize(expected.size())
        generator.setViewBox(QRectF(0, 0, expected.width(), expected.height()))
        svg_painter = QPainter(generator)
        composition.renderPage(svg_painter, 0)
        svg_painter.end()
        QSvgRenderer(data).render(painter)
    else:
        composition.renderPage(painter, 0)
    painter.end()
    assert differing_share(image, expected) < 0.02


def pdf_images(path, tmp_path, dpi=20):
    """The pages of a PDF file as poppler draws them."""
    prefix = str(tmp_path / os.path.basename(path))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-png", path, prefix], check=True)
    names = sorted(n for n in os.listdir(str(tmp_path)) if n.startswith(os.path.basename(path) + "-"))
    return [QImage(str(tmp_path / n)) for n in names]


@pytest.fixture
def two_page_layout(composition):
    composition.setPrintResolution(100)
    composition.setNumPages(2)
    box(composition, 20, 30, 100, 50, QColor(20, 60, 200))
    box(composition, 60, 150, 40, 100, QColor(240, 200, 0))
    box(composition, 30, 297 + composition.spaceBetweenPages() + 40, 120, 60, QColor(20, 160, 20))
    return composition


def print_with_print(composition, printer, path):
    composition.beginPrintAsPDF(printer, path)
    assert composition.print(printer)


def print_with_do_print(composition, printer, path):
    composition.beginPrintAsPDF(printer, path)
    painter = QPainter(printer)
    composition.doPrint(printer, painter)
    assert painter.end()


@pytest.mark.parametrize("paper", [(210, 297), (297, 210)])
@pytest.mark.parametrize("printing", [print_with_print, print_with_do_print])
def test_printing_to_a_pdf_printer_gives_the_exported_pages(two_page_layout, tmp_path, paper, printing):
    from PyQt5.QtPrintSupport import QPrinter
    composition = two_page_layout
    composition.setPaperSize(*paper)
    exported, printed = str(tmp_path / "exported.pdf"), str(tmp_path / "printed.pdf")
    assert composition.exportAsPDF(exported)
    printer = QPrinter()
    printing(composition, printer, printed)
    assert printer.resolution() == 100 and printer.fullPage()
    sizes = pdf_pages(printed)
    assert sizes == pdf_pages(exported) and len(sizes) == 2
    assert all(s == pytest.approx(paper, abs=0.36) for s in sizes)
    for ours, theirs in zip(pdf_images(printed, tmp_path), pdf_images(exported, tmp_path)):
        assert differing_share(ours, theirs) < 0.01
    # The green box is on the second page.
    second = pdf_images(printed, tmp_path)[1]
    assert QColor(second.pixel(round(90 / 25.4 * 20), round(70 / 25.4 * 20))).green() > 120


def test_do_print_starts_a_new_page_when_asked(two_page_layout, tmp_path):
    from PyQt5.QtPrintSupport import QPrinter
    composition = two_page_layout
    path = str(tmp_path / "printed.pdf")
    printer = QPrinter()
    composition.beginPrintAsPDF(printer, path)
    painter = QPainter(printer)
    composition.doPrint(printer, painter)
    composition.doPrint(printer, painter, startNewPage=True)
    assert painter.end()
    assert len(pdf_pages(path)) == 4
    first, _, third, _ = pdf_images(path, tmp_path)
    assert differing_share(first, third) == 0


def test_printing_evaluates_the_data_defined_paper_size_when_asked(composition, tmp_path):
    from PyQt5.QtPrintSupport import QPrinter
    from orvo._core import OrvComposerObject
    composition.setDataDefinedProperty(OrvComposerObject.PaperWidth, True, True, "100", "")
    composition.setDataDefinedProperty(OrvComposerObject.PaperHeight, True, True, "50", "")
    printer = QPrinter()
    composition.beginPrintAsPDF(printer, str(tmp_path / "plain.pdf"))
    assert composition.print(printer)
    assert pdf_pages(str(tmp_path / "plain.pdf")) == [pytest.approx((210, 297), abs=0.36)]
    printer = QPrinter()
    composition.beginPrintAsPDF(printer, str(tmp_path / "evaluated.pdf"))
    assert composition.print(printer, evaluateDDPageSize=True)
    assert pdf_pages(str(tmp_path / "evaluated.pdf")) == [pytest.approx((100, 50), abs=0.36)]


@pytest.fixture
def reference_map(composition):
    def make(x, y, w, h, extent):
        map_item = OrvComposerMap(composition, x, y, w, h)
        composition.addComposerMap(map_item)
        map_item.setNewExtent(OrvRectangle(*extent))
        return map_item
    return make


@pytest.mark.parametrize("dpi", [25, 96])
def test_world_files_georeference_exported_images(composition, reference_map, tmp_path, dpi):
    # 100 x 50 mm showing 1000 x 500 map units: 10 units a millimetre.
    map_item = reference_map(10, 20, 100, 50, (1000, 2000, 2000, 2500))
    composition.setWorldFileMap(map_item)
    assert composition.worldFileMap() is map_item or composition.worldFileMap().uuid() == map_item.uuid()
    path = str(tmp_path / "page.png")
    assert composition.printPageAsRaster(0, dpi=dpi).save(path)
    composition.georeferenceOutput(path, dpi=dpi)
    assert (tmp_path / "page.pgw").exists()
    ds = gdal.Open(path)
    unit = 254.0 / dpi
    # The page's top left corner lies 10 mm left of and 20 mm above the map's.
    expected = (1000 - 100, unit, 0.0, 2500 + 200, 0.0, -unit)
    assert ds.GetGeoTransform() == pytest.approx(expected, abs=1e-6)


def test_world_file_parameters_without_a_map_are_zero(composition):
    assert composition.computeWorldFileParameters() == (0.0,) * 6
    assert composition.computeWorldFileParameters(QRectF(0, 0, 100, 50)) == (0.0,) * 6
    composition.georeferenceOutput("nowhere.png")


def on_a_python_thread(call):
    """call()'s result, called on a thread Qt did not start (it has no event loop)."""
    results = []
    thread = threading.Thread(target=lambda: results.append(call()))
    thread.start()
    thread.join()
    assert results, "the call raised on its thread"
    return results[0]


def test_compositions_draw_on_threads_qt_did_not_start(qapp, tmp_path):
    path = str(tmp_path / "thread.pdf")

    def make_and_export():
        c = OrvComposition(OrvMapSettings())
        c.setPaperSize(210, 297)
        box(c, 10, 10, 50, 50, QColor(0, 255, 0))
        return c.printPageAsRaster(0, QSize(210, 297)), c.exportAsPDF(path)

    image, written = on_a_python_thread(make_and_export)
    assert QColor(image.pixel(30, 30)).getRgb() == (0, 255, 0, 255)
    assert QColor(image.pixel(100, 200)).getRgb() == (255, 255, 255, 255)
    assert written
    subprocess.run(["pdftoppm", "-r", "25.4", "-png", "-singlefile", path, str(tmp_path / "poppler")], check=True)
    poppler = QImage(str(tmp_path / "poppler.png"))
    assert QColor(poppler.pixel(30, 30)).getRgb()[:3] == (0, 255, 0)
    assert QColor(poppler.pixel(100, 200)).getRgb()[:3] == (255, 255, 255)


def test_an_export_whose_items_the_scene_cannot_find_fails(qapp, tmp_path):
    """A tree index is built on a timer, which never runs on a thread
    without an event loop: its lookup finds no item, and the export fails
    instead of giving blank pages."""
    path = tmp_path / "blank.pdf"

    def export():
        c = OrvComposition(OrvMapSettings())
        c.setItemIndexMethod(QGraphicsScene.BspTreeIndex)
        box(c, 10, 10, 50, 50)
        return c.printPageAsRaster(0, QSize(210, 297)), c.exportAsPDF(str(path))

    image, written = on_a_python_thread(export)
    assert image.isNull()
    assert not written and not path.exists()


def test_pages_exported_one_after_another_are_those_the_scene_draws(composition, tmp_path):
    """A layout of several pages is exported from an index of each page's
    items; every page is the one the scene draws (through renderPage, page
    by page into a PDF of its own): stacked, turned, faint and hidden items,
    and one over two pages, on the pages they are on."""
    from PyQt5.QtCore import QMarginsF, QSizeF
    from PyQt5.QtGui import QPageSize, QPdfWriter
    composition.setPrintResolution(100)
    composition.setNumPages(3)
    step = 297 + composition.spaceBetweenPages()
    box(composition, 20, 30, 100, 80, QColor(20, 60, 200))
    box(composition, 60, 60, 100, 80, QColor(240, 200, 0))
    box(composition, 30, step + 40, 80, 40, QColor(20, 160, 20)).setItemRotation(30)
    box(composition, 50, step - 40, 60, 80, QColor(200, 30, 30))
    box(composition, 40, 2 * step + 50, 100, 100, QColor(120, 0, 160)).setTransparency(50)
    box(composition, 40, 2 * step + 180, 50, 50, QColor(0, 0, 0)).hide()
    exported, drawn = str(tmp_path / "exported.pdf"), str(tmp_path / "drawn.pdf")
    assert composition.exportAsPDF(exported)
    writer = QPdfWriter(drawn)
    writer.setResolution(100)
    writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize.Millimeter, "", QPageSize.ExactMatch))
    writer.setPageMargins(QMarginsF(0, 0, 0, 0))
    painter = QPainter(writer)
    for page in range(3):
        if page:
            writer.newPage()
        composition.renderPage(painter, page)
    assert painter.end()
    ours, scene = pdf_images(exported, tmp_path, dpi=30), pdf_images(drawn, tmp_path, dpi=30)
    assert len(ours) == len(scene) == 3
    for a, b in zip(ours, scene):
        assert differing_share(a, b, step=1, tolerance=40) < 0.01
    # The yellow box is over the blue one, the red one on the first two pages, the hidden one nowhere.
    mm = 30 / 25.4
    assert QColor(ours[0].pixel(round(90 * mm), round(90 * mm))).getRgb()[:3] == pytest.approx((240, 200, 0), abs=12)
    assert QColor(ours[0].pixel(round(80 * mm), round(280 * mm))).red() > 150
    assert QColor(ours[1].pixel(round(80 * mm), round(20 * mm))).red() > 150
    assert QColor(ours[2].pixel(round(65 * mm), round(205 * mm))).getRgb()[:3] == pytest.approx((255, 255, 255), abs=12)
