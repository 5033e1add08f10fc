"""Pictures on the page: SVG drawn as vectors at any size, raster images,
pictures from a local HTTP server and from a data-defined path, resize
modes, rotation, and sources that are missing, corrupt or never answer."""
import http.server
import math
import subprocess
import time

import pytest
from PyQt5.QtCore import QRectF, QSettings
from PyQt5.QtGui import QColor, QImage

from orvo._core import (OrvComposerFrame, OrvComposerHtml, OrvComposerItem, OrvComposerMap, OrvComposerObject,
                        OrvComposerPicture, OrvComposition,
                        OrvMapSettings, OrvRectangle)

import httppeer
from composer_helpers import items_of, template_of

# Left half red, right half blue, 200 x 100 user units (52.9 x 26.5 mm at 96 DPI).
SVG = b"""<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
<rect x="0" y="0" width="100" height="100" fill="#ff0000"/><rect x="100" y="0" width="100" height="100" fill="#0000ff"/></svg>"""


def png_bytes(tmp_path):
    image = QImage(40, 20, QImage.Format_RGB32)
    image.fill(QColor(0, 160, 0))
    image.setDotsPerMeterX(3780)
    image.setDotsPerMeterY(3780)
    path = str(tmp_path / "green.png")
    assert image.save(path)
    return open(path, "rb").read()


class PictureHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    content = {}

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/never":
            time.sleep(30)
            return
        if self.path in ("/announced-huge.png", "/endless.png"):
            # Says it sends 200 MB, or says nothing and sends more than a picture may hold; then stalls.
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            if self.path == "/announced-huge.png":
                self.send_header("Content-Length", str(200 << 20))
                chunks = 1
            else:
                self.send_header("Connection", "close")
                chunks = 101
            self.end_headers()
            try:
                for _ in range(chunks):
                    self.wfile.write(b"\0" * (1 << 20))
                self.wfile.flush()
                time.sleep(25)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return
        body = self.content.get(self.path)
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/svg+xml" if self.path.endswith(".svg") else "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@pytest.fixture(scope="module")
def server():
    s = httppeer.start(PictureHandler)
    yield s
    s.shutdown()


@pytest.fixture
def short_network_timeout():
    settings = QSettings()
    settings.setValue("Network/timeout", 1500)
    yield
    settings.remove("Network/timeout")


def colour_at(image, x_mm, y_mm, dpi):
    return QColor(image.pixel(round(x_mm / 25.4 * dpi), round(y_mm / 25.4 * dpi)))


def picture_at(composition, rect, path, mode=OrvComposerPicture.Stretch):
    picture = OrvComposerPicture(composition)
    composition.addComposerPicture(picture)
    picture.setResizeMode(mode)
    picture.setSceneRect(rect)
    picture.setPicturePath(path)
    return picture


def pdf_image(composition, tmp_path, dpi):
    path = str(tmp_path / "pictures.pdf")
    assert composition.exportAsPDF(path)
    stem = str(tmp_path / ("pictures%d" % dpi))
    subprocess.run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", path, stem], check=True)
    return QImage(stem + ".png")


def test_svg_is_drawn_as_vectors_at_any_size(composition, tmp_path):
    (tmp_path / "halves.svg").write_bytes(SVG)
    picture = picture_at(composition, QRectF(20, 20, 160, 80), str(tmp_path / "halves.svg"))
    assert picture.mode() == OrvComposerPicture.SVG
    # The PDF holds vector paths, no image: the edge between the halves is sharp at any resolution.
    path = str(tmp_path / "pictures.pdf")
    assert composition.exportAsPDF(path)
    images = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True, check=True).stdout
    assert len(images.strip().splitlines()) == 2
    for dpi in (30, 300):
        image = pdf_image(composition, tmp_path, dpi)
        assert colour_at(image, 25, 60, dpi).red() > 230 and colour_at(image, 25, 60, dpi).blue() < 30
        assert colour_at(image, 175, 60, dpi).blue() > 230 and colour_at(image, 175, 60, dpi).red() < 30
        # A pixel and a half on either side of the middle.
        step = 1.5 * 25.4 / dpi
        assert colour_at(image, 100 - step, 60, dpi).red() > 200 and colour_at(image, 100 + step, 60, dpi).blue() > 200


def test_raster_pictures_and_their_resize_modes(composition, tmp_path):
    (tmp_path / "green.png").write_bytes(png_bytes(tmp_path))
    path = str(tmp_path / "green.png")
    zoom = picture_at(composition, QRectF(10, 10, 100, 100), path, OrvComposerPicture.Zoom)
    assert zoom.mode() == OrvComposerPicture.RASTER
    frame = picture_at(composition, QRectF(10, 150, 100, 100), path, OrvComposerPicture.FrameToImageSize)
    # 40 x 20 pixels at the image's 3780 dots per metre.
    assert frame.rect().width() == pytest.approx(40 / 3.78, abs=0.01)
    assert frame.rect().height() == pytest.approx(20 / 3.78, abs=0.01)
    image = composition.printPageAsRaster(0, dpi=50)
    # Zoomed to the width, half as high: green above 60 mm, white below.
    assert colour_at(image, 60, 35, 50).green() > 120 and colour_at(image, 60, 35, 50).red() < 50
    assert colour_at(image, 60, 80, 50).getRgb()[:3] == (255, 255, 255)


def test_rotation_turns_the_picture_in_its_frame(composition, tmp_path):
    (tmp_path / "halves.svg").write_bytes(SVG)
    picture = picture_at(composition, QRectF(50, 50, 100, 100), str(tmp_path / "halves.svg"))
    turned = []
    picture.pictureRotationChanged.connect(turned.append)
    picture.setPictureRotation(90)
    assert turned == [90] and picture.pictureRotation() == 90
    with pytest.warns(DeprecationWarning):
        assert picture.rotation() == 90
    image = composition.printPageAsRaster(0, dpi=50)
    # Turned a quarter clockwise: red on top, blue below.
    assert colour_at(image, 100, 60, 50).red() > 200 and colour_at(image, 100, 140, 50).blue() > 200


def test_pictures_from_a_web_server(composition, tmp_path, server):
    PictureHandler.content["/halves.svg"] = SVG
    PictureHandler.content["/green.png"] = png_bytes(tmp_path)
    svg = picture_at(composition, QRectF(10, 10, 80, 40), server.url + "/halves.svg")
    png = picture_at(composition, QRectF(10, 100, 80, 40), server.url + "/green.png")
    missing = picture_at(composition, QRectF(10, 200, 80, 40), server.url + "/nothing.png")
    assert (svg.mode(), png.mode(), missing.mode()) == (OrvComposerPicture.SVG, OrvComposerPicture.RASTER, OrvComposerPicture.Unknown)
    image = composition.printPageAsRaster(0, dpi=50)
    assert colour_at(image, 20, 30, 50).red() > 200 and colour_at(image, 50, 120, 50).green() > 120


def test_a_url_that_never_answers_times_out_and_the_layout_exports(composition, tmp_path, server, short_network_timeout):
    start = time.monotonic()
    picture = picture_at(composition, QRectF(10, 10, 50, 50), server.url + "/never")
    assert time.monotonic() - start < 10
    assert picture.mode() == OrvComposerPicture.Unknown
    assert composition.exportAsPDF(str(tmp_path / "out.pdf"))


@pytest.mark.parametrize("path", ["/announced-huge.png", "/endless.png"])
def test_a_picture_too_large_is_dropped_as_it_arrives(composition, server, path):
    settings = QSettings()
    settings.setValue("Network/timeout", 20000)
    try:
        start = time.monotonic()
        picture = picture_at(composition, QRectF(10, 10, 50, 50), server.url + path)
        # Given up once past the limit, not when the server stops sending.
        assert time.monotonic() - start < 10
    finally:
        settings.remove("Network/timeout")
    assert picture.mode() == OrvComposerPicture.Unknown


@pytest.mark.parametrize("content", [None, b"", b"<svg><rect width='10' height=", b"\x89PNG\r\n\x1a\n" + b"\x00" * 64, b"GIF89a\xff\xff\xff\xff"])
def test_missing_or_corrupt_pictures_draw_a_placeholder(composition, tmp_path, content):
    path = tmp_path / "bad.svg"
    if content is not None:
        path.write_bytes(content)
    picture = picture_at(composition, QRectF(10, 10, 50, 50), str(path))
    assert picture.mode() == OrvComposerPicture.Unknown
    assert composition.exportAsPDF(str(tmp_path / "out.pdf"))
    image = composition.printPageAsRaster(0, dpi=50)
    # The frame is crossed out in grey, not left blank.
    assert colour_at(image, 35, 35, 50).getRgb()[:3] != (255, 255, 255)


def test_a_data_defined_path_chooses_the_picture(composition, tmp_path):
    (tmp_path / "halves.svg").write_bytes(SVG)
    (tmp_path / "green.png").write_bytes(png_bytes(tmp_path))
    picture = picture_at(composition, QRectF(10, 10, 50, 50), str(tmp_path / "green.png"))
    assert picture.mode() == OrvComposerPicture.RASTER
    picture.setDataDefinedProperty(OrvComposerObject.PictureSource, True, True, "'%s' || '/halves.svg'" % tmp_path, "")
    picture.refreshDataDefinedProperty()
    assert picture.mode() == OrvComposerPicture.SVG
    picture.refreshPicture(context=None)
    assert picture.mode() == OrvComposerPicture.SVG and picture.picturePath().endswith("green.png")


def test_pictures_come_back_from_xml(composition, tmp_path):
    (tmp_path / "halves.svg").write_bytes(SVG)
    picture = picture_at(composition, QRectF(10, 10, 50, 30), str(tmp_path / "halves.svg"), OrvComposerPicture.Clip)
    picture.setPictureAnchor(OrvComposerItem.Middle)
    picture.setSvgFillColor(QColor(1, 2, 3))
    picture.setPictureRotation(30)
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    back = items_of(copy, OrvComposerPicture)[0]
    assert back.picturePath() == str(tmp_path / "halves.svg") and back.mode() == OrvComposerPicture.SVG
    assert back.resizeMode() == OrvComposerPicture.Clip and back.pictureAnchor() == OrvComposerItem.Middle
    assert back.svgFillColor().getRgb()[:3] == (1, 2, 3) and back.pictureRotation() == 30
    assert back.rect() == QRectF(0, 0, 50, 30)


@pytest.mark.parametrize("with_html", [False, True])
def test_pictures_follow_their_map_as_soon_as_a_template_is_read(composition, with_html):
    """No event loop need run between reading a layout and drawing it (a
    server prints it at once, maybe on a thread that has none); an HTML
    frame, whose page loads while the layout is read, runs one before the
    map is read, and the picture keeps its link for it."""
    arrow = OrvComposerPicture(composition)
    composition.addComposerPicture(arrow)
    map_item = OrvComposerMap(composition, 10, 10, 100, 100)
    composition.addComposerMap(map_item)
    map_item.setNewExtent(OrvRectangle(0, 0, 10, 10))
    arrow.setRotationMap(map_item.id())
    if with_html:
        html = OrvComposerHtml(composition, False)
        composition.addComposerHtmlFrame(html, OrvComposerFrame(composition, html, 20, 120, 100, 40))
        html.setContentMode(OrvComposerHtml.ManualHtml)
        html.setHtml("<p>text</p>")
        html.loadHtml()
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    back, copied_map = items_of(copy, OrvComposerPicture)[0], items_of(copy, OrvComposerMap)[0]
    assert back.rotationMap() == copied_map.id()
    copied_map.setMapRotation(40)
    assert back.pictureRotation() == pytest.approx(40)


class Recorder(OrvComposerPicture):
    def __init__(self, composition):
        super().__init__(composition)
        self.modes = []

    def setResizeMode(self, mode):
        self.modes.append(mode)
        OrvComposerPicture.setResizeMode(self, mode)


def test_python_pictures_receive_the_picture_calls(composition):
    source = OrvComposerPicture(composition)
    composition.addComposerPicture(source)
    source.setResizeMode(OrvComposerPicture.ZoomResizeFrame)
    doc = template_of(composition)
    element = doc.elementsByTagName("ComposerPicture").at(0).toElement()
    picture = Recorder(composition)
    # Reading the XML, the core sets the resize mode through the Python override.
    assert picture.readXML(element, doc)
    assert picture.modes == [OrvComposerPicture.ZoomResizeFrame] and picture.resizeMode() == 3
    assert isinstance(picture.modes[0], OrvComposerPicture.ResizeMode)
    assert OrvComposerPicture.type(picture) == 65643
    with pytest.raises(TypeError):
        OrvComposerPicture(0.0, 0.0, 10.0, 10.0, composition)


@pytest.mark.parametrize("crs, north_mode, expected", [
    ("EPSG:3857", OrvComposerPicture.GridNorth, 30),
    ("EPSG:3857", OrvComposerPicture.TrueNorth, 30),
    # UTM 29N at 5 degrees west of its central meridian: grid north and true north differ.
    ("EPSG:32629", OrvComposerPicture.GridNorth, 30),
    ("EPSG:32629", OrvComposerPicture.TrueNorth, None),
])
def test_a_north_arrow_follows_its_map(qapp, crs, north_mode, expected):
    from orvo._core import OrvComposerMap, OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvPoint, OrvRectangle
    pyproj = pytest.importorskip("pyproj")
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    composition = OrvComposition(settings)
    map_item = OrvComposerMap(composition, 10, 10, 100, 100)
    composition.addComposerMap(map_item)
    centre = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem(crs)).transform(OrvPoint(-14, 50))
    map_item.setNewExtent(OrvRectangle(centre.x() - 1000, centre.y() - 1000, centre.x() + 1000, centre.y() + 1000))
    arrow = OrvComposerPicture(composition)
    composition.addComposerPicture(arrow)
    arrow.setNorthMode(north_mode)
    arrow.setNorthOffset(5)
    arrow.setRotationMap(map_item.id())
    assert arrow.useRotationMap() and arrow.rotationMap() == map_item.id()
    map_item.setMapRotation(30)
    if expected is None:
        # True north from pyproj: the grid bearing of a step north from the centre.
        to_utm = pyproj.Transformer.from_crs("EPSG:4326", crs, always_xy=True)
        x0, y0 = to_utm.transform(-14, 50)
        x1, y1 = to_utm.transform(-14, 50.001)
        expected = 30 + math.degrees(math.atan2(x1 - x0, y1 - y0))
        assert abs(expected - 30) > 2
    assert arrow.pictureRotation() == pytest.approx(expected + 5, abs=0.05)
