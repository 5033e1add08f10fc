"""Images saved as PNG through Qt (QImage.save, QImageWriter) in a process
that loaded the core library: written by the library's PNG writer, with the
same pixels Qt's own writer keeps, no bigger than its file; what that
writer does not keep (16-bit channels, colour spaces) is still Qt's."""
import os

import numpy
import pytest
from osgeo import gdal
from PyQt5.QtCore import QBuffer, QByteArray, QIODevice
from PyQt5.QtGui import QColor, QColorSpace, QImage, QImageWriter, QPainter, QPen

import orvo._core  # noqa: F401  (the writer comes with the library)
from render_helpers import qts_own_png


def drawn_map(fmt=QImage.Format_ARGB32_Premultiplied, size=(400, 300), background=0xffffffff):
    """Flat fill and antialiased lines, as a map image."""
    image = QImage(size[0], size[1], fmt)
    image.fill(QColor.fromRgba(background))
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    rng = numpy.random.default_rng(7)
    for i in range(300):
        colour = QColor.fromHsv(int(rng.integers(0, 360)), 200, 200, int(rng.integers(60, 256)))
        painter.setPen(QPen(colour, float(rng.uniform(0.5, 3))))
        x, y = rng.uniform(0, size[0], 2), rng.uniform(0, size[1], 2)
        painter.drawLine(int(x[0]), int(y[0]), int(x[1]), int(y[1]))
    painter.end()
    return image


def argb_pixels(image):
    """Straight ARGB of every pixel of the image, as Qt converts it."""
    image = image.convertToFormat(QImage.Format_ARGB32)
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return numpy.frombuffer(bytes(data), dtype=numpy.uint32).reshape(image.height(), image.width()).copy()


def bits(image):
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return bytes(data)


def gdal_pixels(path):
    """The file's pixels as straight ARGB, read by GDAL (palettes expanded)."""
    ds = gdal.Open(str(path))
    bands = [ds.GetRasterBand(i + 1).ReadAsArray().astype(numpy.uint32) for i in range(ds.RasterCount)]
    table = ds.GetRasterBand(1).GetColorTable()
    if table is not None:
        entries = numpy.array([table.GetColorEntry(i) for i in range(table.GetCount())], dtype=numpy.uint32)
        bands = [entries[bands[0], c] for c in range(4)]
    if len(bands) < 3:
        bands = [bands[0]] * 3 + bands[1:]
    if len(bands) == 3:
        bands.append(numpy.full_like(bands[0], 255))
    r, g, b, a = bands
    return (a << 24) | (r << 16) | (g << 8) | b


def header(data):
    """(bit depth, colour type) of PNG bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return data[24], data[25]


def chunks(data):
    kinds, pos = [], 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kinds.append(data[pos + 4:pos + 8].decode())
        pos += 12 + length
    return kinds


@pytest.mark.parametrize("fmt, background, kind", [
    # A drawn map over an opaque background: RGB, however the image keeps alpha.
    (QImage.Format_ARGB32_Premultiplied, 0xffffffff, (8, 2)),
    (QImage.Format_RGB32, 0xffffffff, (8, 2)),
    (QImage.Format_ARGB32, 0xffffffff, (8, 2)),
    # Over a transparent one: straight RGBA.
    (QImage.Format_ARGB32_Premultiplied, 0x00000000, (8, 6)),
    (QImage.Format_ARGB32, 0x00000000, (8, 6)),
    (QImage.Format_RGB888, 0xffffffff, (8, 2)),
    (QImage.Format_RGBA8888, 0x00000000, (8, 6)),
])
def test_a_saved_map_keeps_its_pixels_and_is_no_bigger_than_qts_file(tmp_path, fmt, background, kind):
    image = drawn_map(fmt, background=background)
    path = tmp_path / "ours.png"
    assert image.save(str(path), "PNG")
    data = path.read_bytes()
    assert header(data) == kind
    # Read back, the image is what was drawn (premultiplied colours too, which
    # the file keeps straight, rounded to the nearest), and GDAL reads it so.
    back = QImage(str(path))
    assert bits(back.convertToFormat(fmt)) == bits(image)
    assert (gdal_pixels(path) == argb_pixels(back)).all()
    qt = qts_own_png(tmp_path, image)
    assert len(data) <= os.path.getsize(qt)


@pytest.mark.parametrize("how", ["suffix", "format", "buffer", "writer"])
def test_every_way_of_saving_png_goes_through_the_writer(tmp_path, how):
    """A few colours: the writer's palette file, whichever way Qt is asked."""
    image = QImage(64, 32, QImage.Format_ARGB32)
    image.fill(QColor(200, 30, 30))
    image.setPixelColor(3, 3, QColor(0, 0, 255, 100))
    path = tmp_path / "out.png"
    if how == "suffix":
        assert image.save(str(path))
    elif how == "format":
        assert image.save(str(path), "png")
    elif how == "buffer":
        bytes_ = QByteArray()
        buffer = QBuffer(bytes_)
        buffer.open(QIODevice.WriteOnly)
        assert image.save(buffer, "PNG")
        buffer.close()
        path.write_bytes(bytes(bytes_))
    else:
        writer = QImageWriter(str(path), b"png")
        assert writer.write(image), writer.errorString()
    data = path.read_bytes()
    assert header(data) == (1, 3) and "tRNS" in chunks(data)
    assert (gdal_pixels(path) == argb_pixels(image)).all()


def test_quality_picks_the_compression(tmp_path):
    image = drawn_map()
    sizes = {}
    for quality in (0, 50, 100, -1):
        path = tmp_path / ("q%d.png" % quality)
        assert image.save(str(path), "PNG", quality)
        assert (gdal_pixels(path) == argb_pixels(image)).all()
        sizes[quality] = os.path.getsize(path)
    # 100 stores the rows as they are; 0 is zlib's smallest.
    assert sizes[100] > 3 * image.width() * image.height()
    assert sizes[0] <= sizes[50] < sizes[100]
    assert sizes[-1] < sizes[100]


def test_text_keys_and_resolution_are_kept(tmp_path):
    image = drawn_map()
    image.setText("Title", "Kärte ✓")
    image.setDotsPerMeterX(11811)
    image.setDotsPerMeterY(5906)
    path = tmp_path / "out.png"
    writer = QImageWriter(str(path), b"png")
    writer.setText("Author", "Ünal")
    assert writer.write(image), writer.errorString()
    back = QImage(str(path))
    assert (back.text("Title"), back.text("Author")) == ("Kärte ✓", "Ünal")
    assert (back.dotsPerMeterX(), back.dotsPerMeterY()) == (11811, 5906)


@pytest.mark.parametrize("fmt", [QImage.Format_RGBA64, QImage.Format_Grayscale16, QImage.Format_A2RGB30_Premultiplied])
def test_images_of_more_than_8_bits_a_channel_stay_qts(tmp_path, fmt):
    image = QImage(40, 30, fmt)
    image.fill(QColor.fromRgbF(0.1234, 0.5678, 0.9012))
    path = tmp_path / "out.png"
    assert image.save(str(path), "PNG")
    qt = qts_own_png(tmp_path, image)
    assert path.read_bytes() == qt.read_bytes()
    assert header(path.read_bytes())[0] == (8 if fmt == QImage.Format_A2RGB30_Premultiplied else 16)


def test_an_image_with_a_colour_space_stays_qts(tmp_path):
    image = drawn_map(QImage.Format_ARGB32)
    image.setColorSpace(QColorSpace(QColorSpace.AdobeRgb))
    path = tmp_path / "out.png"
    assert image.save(str(path), "PNG")
    assert "iCCP" in chunks(path.read_bytes())
    assert QImage(str(path)).colorSpace() == QColorSpace(QColorSpace.AdobeRgb)


def test_a_failed_write_is_reported(tmp_path):
    image = drawn_map()
    assert not image.save(str(tmp_path / "missing" / "out.png"), "PNG")
    if os.path.exists("/dev/full"):
        writer = QImageWriter("/dev/full", b"png")
        assert not writer.write(drawn_map(size=(600, 600)))
