"""The map item: extent, scale and rotation, drawing through the render
jobs (vector into PDF), the composition's map accessors, XML and world
files, and hostile input."""
import math
import subprocess
import sys

import pytest
from PyQt5.QtCore import QPointF, QRectF, QSize, QSizeF
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerItem, OrvComposerMap, OrvComposition, OrvCoordinateReferenceSystem, OrvFeature,
                        OrvFillSymbolV2, OrvGeometry, OrvMapLayerRegistry, OrvMapRendererSequentialJob,
                        OrvMapSettings, OrvRectangle, OrvSingleSymbolRendererV2, OrvVectorLayer)

from composer_helpers import composition_xml, template_of

pypdf = pytest.importorskip("pypdf")

RED, BLUE = (255, 0, 0, 255), (0, 0, 255, 255)
EXTENT = (0, 0, 1000, 800)


def polygon_layer(name, wkts, colour):
    layer = OrvVectorLayer("Polygon?crs=EPSG:3857&field=id:integer", name, "memory")
    features = []
    for i, text in enumerate(wkts):
        f = OrvFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(OrvGeometry.fromWkt(text))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple(
        {"color": colour, "outline_style": "no"})))
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    return layer


@pytest.fixture
def layers(qapp):
    red = polygon_layer("red", ["POLYGON((200 200, 600 200, 600 600, 200 600, 200 200))"], "255,0,0,255")
    blue = polygon_layer("blue", ["POLYGON((700 100, 900 100, 900 300, 700 300, 700 100))"], "0,0,255,255")
    yield red, blue
    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.fixture
def settings(layers):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([layer.id() for layer in layers])
    ms.setExtent(OrvRectangle(*EXTENT))
    return ms


@pytest.fixture
def map_composition(settings):
    c = OrvComposition(settings)
    c.setPaperSize(210, 297)
    return c


@pytest.fixture
def map_item(map_composition):
    # 100 x 80 mm showing 1000 x 800 map units: 10 units a millimetre.
    item = OrvComposerMap(map_composition, 10, 10, 100, 80)
    map_composition.addComposerMap(item)
    item.setNewExtent(OrvRectangle(*EXTENT))
    return item


def job_image(settings, extent, size, dpi, rotation=0.0):
    ms = OrvMapSettings(settings)
    ms.setExtent(OrvRectangle(*extent))
    ms.setOutputSize(size)
    ms.setOutputDpi(dpi)
    ms.setRotation(rotation)
    ms.setBackgroundColor(QColor(255, 255, 255))
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def differing_share(a, b):
    assert a.size() == b.size()
    a = a.convertToFormat(QImage.Format_ARGB32)
    b = b.convertToFormat(QImage.Format_ARGB32)
    differ = 0
    for y in range(0, a.height(), 2):
        for x in range(0, a.width(), 2):
            ca, cb = QColor(a.pixel(x, y)), QColor(b.pixel(x, y))
            if max(abs(ca.red() - cb.red()), abs(ca.green() - cb.green()), abs(ca.blue() - cb.blue())) > 60:
                differ += 1
    return differ / ((a.width() // 2) * (a.height() // 2))


def rgba(image, x, y):
    return QColor(image.pixel(int(x), int(y))).getRgb()


def test_constructors_and_ownership(map_composition):
    first = OrvComposerMap(map_composition, 10, 20, 100, 80)
    second = OrvComposerMap(map_composition)
    alone = OrvComposerMap(None)
    assert (first.pos().x(), first.pos().y(), first.rect().width(), first.rect().height()) == (10, 20, 100, 80)
    assert first.type() == second.type() == OrvComposerItem.ComposerMap == 65641
    assert alone.composition() is None
    for args in [(), (map_composition, 10)]:
        with pytest.raises(TypeError):
            OrvComposerMap(*args)
    # Maps are numbered in turn; a map added with a number taken gets a free one.
    map_composition.addComposerMap(first)
    map_composition.addComposerMap(second)
    assert {first.id(), second.id()} == {0, 1}


def test_maps_come_back_as_maps(map_composition, map_item):
    OrvComposerItem.setId(map_item, "main map")
    assert isinstance(map_composition.getComposerItemById("main map"), OrvComposerMap)
    assert map_composition.getComposerMapById(map_item.id()) is map_item
    assert map_composition.getComposerMapById(99) is None
    other = OrvComposerMap(map_composition, 0, 0, 10, 10)
    map_composition.addComposerMap(other, setDefaultPreviewStyle=False)
    assert other.previewMode() == OrvComposerMap.Rectangle and map_item.previewMode() == OrvComposerMap.Cache
    assert map_composition.composerMapItems() == [map_item, other] or set(map_composition.composerMapItems()) == {map_item, other}
    map_composition.removeComposerItem(other)
    assert map_composition.composerMapItems() == [map_item]


def test_a_map_added_is_announced(map_composition):
    added = []
    map_composition.composerMapAdded.connect(added.append)
    item = OrvComposerMap(map_composition, 0, 0, 50, 50)
    map_composition.addComposerMap(item)
    assert added == [item]


def test_scale_and_units_follow_the_extent(map_item):
    assert map_item.scale() == pytest.approx(10000)
    assert map_item.mapUnitsToMM() == pytest.approx(0.1)
    map_item.setNewScale(25000)
    e = map_item.extent()
    assert (e.width(), e.height()) == pytest.approx((2500, 2000))
    assert (e.center().x(), e.center().y()) == pytest.approx((500, 400))
    assert map_item.scale() == pytest.approx(25000)


def test_set_new_extent_fits_the_item_to_the_extent(map_item):
    map_item.setNewExtent(OrvRectangle(0, 0, 1000, 500))
    assert map_item.rect().width() == pytest.approx(100)
    assert map_item.rect().height() == pytest.approx(50)
    # zoomToExtent keeps the item and grows the extent to its shape.
    map_item.zoomToExtent(OrvRectangle(0, 0, 100, 100))
    e = map_item.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == pytest.approx((-50, 0, 150, 100))


@pytest.mark.parametrize("extent", [
    (float("nan"), 0, 10, 10), (0, 0, float("inf"), 10), (5, 5, 5, 10), (0, 3, 10, 3),
])
def test_extents_without_area_or_finite_corners_are_refused(map_item, extent):
    before = map_item.extent().toString()
    for call in (map_item.setNewExtent, map_item.zoomToExtent, map_item.setNewAtlasFeatureExtent):
        call(OrvRectangle(*extent))
    assert map_item.extent().toString() == before
    assert map_item.scale() == pytest.approx(10000)


def test_inverted_corners_are_put_right(map_item):
    map_item.setNewExtent(OrvRectangle(1000, 800, 0, 0))
    e = map_item.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, 0, 1000, 800)


@pytest.mark.parametrize("rotation", [0, 30, 90])
def test_visible_polygon_is_the_render_jobs(map_item, settings, rotation):
    map_item.setMapRotation(rotation)
    ms = OrvMapSettings(settings)
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setOutputSize(QSize(1000, 800))
    ms.setRotation(rotation)
    ours = [c for p in map_item.visibleExtentPolygon() for c in (p.x(), p.y())]
    theirs = [c for p in ms.visiblePolygon() for c in (p.x(), p.y())]
    assert ours == pytest.approx(theirs, abs=1e-6)
    assert map_item.mapRotation() == rotation


@pytest.mark.parametrize("dpi, rotation", [(96, 0), (150, 0), (96, 30)])
def test_the_item_draws_what_the_render_job_draws(map_composition, map_item, settings, dpi, rotation):
    map_item.setMapRotation(rotation)
    page = map_composition.renderRectAsRaster(QRectF(10, 10, 100, 80), dpi=dpi)
    reference = job_image(settings, EXTENT, page.size(), dpi, rotation)
    assert differing_share(page, reference) < 0.01
    # The red square's centre (400, 400) lies where the item says.
    point = map_item.mapToItemCoords(QPointF(400, 400))
    assert rgba(page, point.x() * dpi / 25.4, point.y() * dpi / 25.4) == RED


def test_pdf_export_draws_the_map_as_vectors(map_composition, map_item, tmp_path):
    path = tmp_path / "map.pdf"
    assert map_composition.exportAsPDF(str(path))
    page = pypdf.PdfReader(str(path)).pages[0]
    resources = page["/Resources"]
    xobjects = resources.get("/XObject", {}) if resources else {}
    assert not any(xobjects[name].get_object().get("/Subtype") == "/Image" for name in xobjects)
    # Rasterised at two resolutions, the squares stay where they are.
    for dpi in (50, 150):
        out = tmp_path / ("page%d" % dpi)
        subprocess.run(["pdftoppm", "-png", "-r", str(dpi), "-singlefile", str(path), str(out)], check=True)
        image = QImage(str(out) + ".png")
        mm = dpi / 25.4
        assert rgba(image, (10 + 40) * mm, (10 + 40) * mm) == RED
        assert rgba(image, (10 + 80) * mm, (10 + 60) * mm) == BLUE
        assert rgba(image, (10 + 10) * mm, (10 + 10) * mm) == (255, 255, 255, 255)


def page_through_svg(composition, size):
    """The first page drawn onto an SVG of size pixels, that SVG drawn onto
    an image by Qt's SVG renderer; and the SVG's text."""
    from PyQt5.QtCore import QBuffer, QByteArray, QIODevice
    from PyQt5.QtSvg import QSvgGenerator, QSvgRenderer
    data = QByteArray()
    buffer = QBuffer(data)
    buffer.open(QIODevice.WriteOnly)
    generator = QSvgGenerator()
    generator.setOutputDevice(buffer)
    generator.setSize(size)
    generator.setViewBox(QRectF(0, 0, size.width(), size.height()))
    painter = QPainter(generator)
    composition.renderPage(painter, 0)
    painter.end()
    image = QImage(size, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    QSvgRenderer(data).render(painter)
    painter.end()
    return image, bytes(data).decode()


@pytest.fixture
def green_raster(tmp_path):
    from osgeo import gdal, osr
    path = str(tmp_path / "green.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 50, 50, 3, gdal.GDT_Byte)
    ds.SetGeoTransform((-5000, 200, 0, 5000, 0, -200))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds.SetProjection(srs.ExportToWkt())
    for band, value in zip((1, 2, 3), (0, 160, 0)):
        ds.GetRasterBand(band).Fill(value)
    ds = None
    from orvo._core import OrvRasterLayer
    layer = OrvRasterLayer(path, "green")
    assert layer.isValid()
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    return layer


@pytest.mark.parametrize("content", ["vectors", "raster"])
def test_a_map_drawn_to_svg_stays_inside_its_frame(request, map_composition, map_item, layers, content):
    """The SVG device clips nothing: a polygon (outlined) or a raster far
    larger than the map's extent is cut to the map's frame by the map."""
    if content == "vectors":
        big = polygon_layer("big", ["POLYGON((-5000 -5000, 5000 -5000, 5000 5000, -5000 5000, -5000 -5000))"], "0,160,0,255")
        big.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple(
            {"color": "0,160,0,255", "outline_color": "0,0,0,255", "outline_width": "1"})))
    else:
        big = request.getfixturevalue("green_raster")
    map_item.setKeepLayerSet(True)
    map_item.setLayerSet([layer.id() for layer in layers] + [big.id()])
    dpi = 50
    expected = map_composition.printPageAsRaster(0, dpi=dpi)
    image, svg = page_through_svg(map_composition, expected.size())
    mm = dpi / 25.4
    # beside the frame (10..110 x 10..90 mm) the page stays white; inside, the map
    for x, y in ((5, 5), (120, 50), (50, 100), (150, 200)):
        assert rgba(image, x * mm, y * mm) == (255, 255, 255, 255)
    assert rgba(image, 15 * mm, 15 * mm)[:3] == (0, 160, 0)
    assert rgba(image, (10 + 40) * mm, (10 + 40) * mm) == RED
    assert differing_share(image, expected) < 0.02
    assert ("<image" in svg) == (content == "raster")


def test_a_kept_layer_set_and_style_overrides_are_drawn(map_composition, map_item, layers):
    red, blue = layers
    map_item.setKeepLayerSet(True)
    map_item.setLayerSet([blue.id()])
    assert map_item.layerSet() == [blue.id()]
    page = map_composition.renderRectAsRaster(QRectF(10, 10, 100, 80), dpi=50)
    mm = 50 / 25.4
    assert rgba(page, 40 * mm, 40 * mm) == (255, 255, 255, 255)
    assert rgba(page, 80 * mm, 60 * mm) == BLUE
    # The blue layer drawn in the red layer's style, the layer itself unchanged.
    red_style = red.styleManager()
    red_style.addStyleFromLayer("kept")
    map_item.setKeepLayerStyles(True)
    map_item.setLayerStyleOverrides({blue.id(): red_style.style("kept").xmlData()})
    assert map_item.layerStyleOverrides() == {blue.id(): red_style.style("kept").xmlData()}
    page = map_composition.renderRectAsRaster(QRectF(10, 10, 100, 80), dpi=50)
    assert rgba(page, 80 * mm, 60 * mm) == RED
    assert blue.rendererV2().symbol().color().getRgb() == BLUE


def test_world_files_follow_a_rotated_map(map_composition, map_item, tmp_path):
    from osgeo import gdal
    map_item.setMapRotation(90)
    map_composition.setWorldFileMap(map_item)
    assert map_composition.worldFileMap() is map_item
    path = str(tmp_path / "page.png")
    assert map_composition.printPageAsRaster(0, dpi=254).save(path)
    map_composition.georeferenceOutput(path, dpi=254)
    ds = gdal.Open(path)
    a, b, c, d, e, f = ds.GetGeoTransform()
    # Pixel (100, 100), the item's top left corner (10 mm in), is the map's top left corner.
    corner = map_item.visibleExtentPolygon()[0]
    assert [a + 100 * b + 100 * c, d + 100 * e + 100 * f] == pytest.approx([corner.x(), corner.y()], abs=1e-6)


XML_CASES = {
    "extent": lambda m: m.setNewExtent(OrvRectangle(100, 200, 1100, 1000)),
    "rotation": lambda m: m.setMapRotation(12.5),
    "layer set": lambda m: (m.setKeepLayerSet(True), m.setLayerSet(["a", "b"])),
    "preview": lambda m: m.setPreviewMode(OrvComposerMap.Render),
    "atlas": lambda m: (m.setAtlasDriven(True), m.setAtlasScalingMode(OrvComposerMap.Predefined), m.setAtlasMargin(0.25)),
    "preset": lambda m: (m.setFollowVisibilityPreset(True), m.setFollowVisibilityPresetName("summer")),
    "styles": lambda m: (m.setKeepLayerStyles(True), m.setLayerStyleOverrides({"a": "<style/>"})),
    "canvas items": lambda m: m.setDrawCanvasItems(False),
}


@pytest.mark.parametrize("change", XML_CASES.values(), ids=XML_CASES.keys())
def test_xml_round_trip(map_composition, map_item, settings, change):
    change(map_item)
    before = composition_xml(map_composition)
    copy = OrvComposition(settings)
    assert copy.loadFromTemplate(template_of(map_composition))
    maps = copy.composerMapItems()
    assert len(maps) == 1 and isinstance(maps[0], OrvComposerMap)
    assert composition_xml(copy) == before
    read = maps[0]
    for getter in ("extent", "mapRotation", "layerSet", "keepLayerSet", "previewMode", "atlasDriven",
                   "atlasScalingMode", "followVisibilityPresetName", "layerStyleOverrides", "drawCanvasItems", "id"):
        ours, theirs = getattr(map_item, getter)(), getattr(read, getter)()
        if getter == "extent":
            ours, theirs = ours.toString(), theirs.toString()
        assert ours == theirs, getter


def test_the_world_file_map_is_read_back(map_composition, map_item, settings):
    map_composition.setWorldFileMap(map_item)
    copy = OrvComposition(settings)
    assert copy.loadFromTemplate(template_of(map_composition))
    assert copy.worldFileMap() is copy.composerMapItems()[0]


@pytest.mark.parametrize("size", [(0, 0), (0, 50), (50, 0)])
def test_a_map_without_area_exports(map_composition, tmp_path, size):
    item = OrvComposerMap(map_composition, 10, 10, *size)
    map_composition.addComposerMap(item)
    item.setNewExtent(OrvRectangle(*EXTENT))
    assert item.scale() == 0 and item.mapUnitsToMM() == 0
    assert map_composition.exportAsPDF(str(tmp_path / "empty.pdf"))
    assert not map_composition.printPageAsRaster(0, dpi=20).isNull()


def test_preview_images_are_cached(map_composition, map_item):
    image = QImage(400, 400, QImage.Format_ARGB32_Premultiplied)
    image.fill(0)
    painter = QPainter(image)
    painter.scale(2, 2)
    map_composition.render(painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200))
    painter.end()
    # The preview (not an export) shows the cached image of the map.
    assert rgba(image, 2 * (10 + 40), 2 * (10 + 40)) == RED
    map_item.setPreviewMode(OrvComposerMap.Rectangle)
    image.fill(0)
    painter = QPainter(image)
    painter.scale(2, 2)
    map_composition.render(painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200))
    painter.end()
    assert rgba(image, 2 * (10 + 40), 2 * (10 + 40)) != RED


def test_draw_returns_the_scale_factor(map_item, settings):
    image = QImage(200, 160, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    factor = map_item.draw(painter, OrvRectangle(*EXTENT), QSizeF(200, 160), 25.4)
    painter.end()
    assert factor == pytest.approx(1.0)
    assert rgba(image, 80, 80) == RED
    with pytest.raises(TypeError):
        map_item.draw(painter, None, QSizeF(1, 1), 1.0)


def test_requested_extent_is_written_into_the_argument(map_item):
    r = OrvRectangle()
    assert map_item.requestedExtent(r) is None
    assert r.toString() == map_item.extent().toString()
    with pytest.raises(TypeError):
        map_item.requestedExtent(None)
    current = map_item.currentMapExtent()
    map_item.setNewScale(20000)
    assert current.width() == pytest.approx(2000)


def test_a_map_outlives_its_python_reference():
    code = """
import gc
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import OrvComposerMap, OrvComposition, OrvMapSettings, OrvRectangle
c = OrvComposition(OrvMapSettings())
c.addComposerMap(OrvComposerMap(c, 0, 0, 50, 50))
gc.collect()
m = c.composerMapItems()[0]
m.setNewExtent(OrvRectangle(0, 0, 10, 10))
print(m.scale() > 0)
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "True"


def test_python_subclasses_are_called_by_the_layout(map_composition, tmp_path):
    calls = []

    class Map(OrvComposerMap):
        def paint(self, painter, option, widget):
            calls.append("paint")
            OrvComposerMap.paint(self, painter, option, widget)

        def writeXML(self, elem, doc):
            calls.append("writeXML")
            return OrvComposerMap.writeXML(self, elem, doc)

    item = Map(map_composition, 10, 10, 50, 50)
    map_composition.addComposerMap(item)
    assert map_composition.exportAsPDF(str(tmp_path / "sub.pdf"))
    composition_xml(map_composition)
    assert "paint" in calls and "writeXML" in calls
    assert map_composition.composerMapItems() == [item]


def test_the_integer_zoom_is_deprecated(map_item):
    with pytest.warns(DeprecationWarning):
        map_item.zoomContent(1, 50.0, 40.0)
    assert map_item.extent().width() == pytest.approx(500)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        map_item.zoomContent(2.0, QPointF(50, 40))
    assert map_item.extent().width() == pytest.approx(1000)
