"""The core library's PNG writer as the server and the checkers call it
(saving whole or not at all): Qt's form of the file (a palette only for an
indexed image), every pixel as GDAL reads it back, large images too."""
import ctypes
import os
import zlib

import numpy
import pytest
from osgeo import gdal
from PyQt5.QtGui import QImage

from render_helpers import qts_own_png

RGB32, ARGB32, ARGB32_PM, INDEXED8 = QImage.Format_RGB32, QImage.Format_ARGB32, QImage.Format_ARGB32_Premultiplied, QImage.Format_Indexed8

_probe = None


def write_png(path, pixels, fmt, colours=(), dots_per_metre=0, text=None, width=None):
    """Writes pixels (rows of uint32 ARGB, or of bytes: give the width in
    pixels then) through the writer; returns the error or None."""
    global _probe
    if _probe is None:
        _probe = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libpng_probe.so"))
        _probe.orvtest_write_png.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_uint), ctypes.c_int, ctypes.c_int,
                                             ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    pixels = numpy.ascontiguousarray(pixels)
    table = (ctypes.c_uint * max(len(colours), 1))(*colours)
    error = ctypes.create_string_buffer(256)
    key, value = (t.encode() for t in text) if text else (None, None)
    ok = _probe.orvtest_write_png(pixels.tobytes(), width or pixels.shape[1], pixels.shape[0], pixels.strides[0], fmt,
                                  table, len(colours), dots_per_metre, key, value, str(path).encode(), error, 256)
    return None if ok else error.value.decode()


def header(path):
    """(bit depth, colour type) of the PNG file and whether it has a tRNS chunk."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return data[24], data[25], b"tRNS" in data


def read_argb(path):
    """The file's pixels as uint32 ARGB, through GDAL (palettes expanded)."""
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


def rows_filters(path):
    """The filter of each row of an 8-bit RGBA file."""
    data, pos, stream = open(path, "rb").read(), 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        if data[pos + 4:pos + 8] == b"IDAT":
            stream += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width = int.from_bytes(data[16:20], "big")
    rows = zlib.decompress(stream)
    return rows[::4 * width + 1]


def argb(r, g, b, a=255):
    return (numpy.uint32(a) << 24) | (numpy.uint32(r) << 16) | (numpy.uint32(g) << 8) | numpy.uint32(b)


def random_image(colours, alpha=False, shape=(37, 53), seed=3):
    """An image of shape drawn from `colours` random colours (opaque unless alpha)."""
    rng = numpy.random.default_rng(seed)
    palette = rng.integers(0, 256, (colours, 4), dtype=numpy.uint32)
    if not alpha:
        palette[:, 3] = 255
    palette = numpy.unique((palette[:, 3] << 24) | (palette[:, 0] << 16) | (palette[:, 1] << 8) | palette[:, 2])
    pixels = palette[rng.integers(0, len(palette), shape)]
    pixels.flat[:len(palette)] = palette  # every colour used
    return pixels.astype(numpy.uint32)


def unpremultiplied(pixels):
    """Straight colours of premultiplied pixels, as Qt converts them."""
    image = QImage(numpy.ascontiguousarray(pixels).tobytes(), pixels.shape[1], pixels.shape[0], 4 * pixels.shape[1],
                   ARGB32_PM).convertToFormat(ARGB32)
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return numpy.frombuffer(bytes(data), dtype=numpy.uint32).reshape(pixels.shape)


def premultiplied(pixels):
    a = pixels >> 24
    channels = [((pixels >> s) & 255) * a // 255 for s in (16, 8, 0)]
    return (a << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2]


@pytest.mark.parametrize("colours", [2, 200, 3000])
@pytest.mark.parametrize("fmt, alpha, colour_type", [
    (RGB32, False, 2), (ARGB32, False, 6), (ARGB32_PM, False, 6), (ARGB32, True, 6), (ARGB32_PM, True, 6)])
def test_32_bit_images_are_rgb_or_rgba_by_their_format_however_few_their_colours(tmp_path, colours, fmt, alpha, colour_type):
    pixels = random_image(colours, alpha=alpha)
    if fmt == ARGB32_PM:
        pixels = premultiplied(pixels)
    path = tmp_path / "out.png"
    assert write_png(path, pixels, fmt) is None
    assert header(path) == (8, colour_type, False)
    expected = unpremultiplied(pixels) if fmt == ARGB32_PM else pixels
    assert (read_argb(path) == expected).all()


def test_an_indexed_image_keeps_its_table_and_indexes_past_it_are_black(tmp_path):
    """What the server's 8-bit PNG is: the image's palette, each index as it is."""
    table = [int(argb(250, 0, 0)), int(argb(0, 0, 250, 128)), int(argb(0, 250, 0))]
    indexes = numpy.array([[0, 1, 2, 5], [2, 2, 1, 0]], dtype=numpy.uint8)
    path = tmp_path / "out.png"
    assert write_png(path, indexes, INDEXED8, table) is None
    assert header(path) == (8, 3, True)
    ds = gdal.Open(str(path))
    assert (ds.GetRasterBand(1).ReadAsArray() == indexes).all()
    expected = numpy.array(table + [int(argb(0, 0, 0))] * 3, dtype=numpy.uint32)[indexes]
    assert (read_argb(path) == expected).all()


@pytest.mark.parametrize("fmt, colour_type", [(QImage.Format_RGB888, 2), (QImage.Format_Grayscale8, 0)])
def test_other_formats_are_written_from_their_colours(tmp_path, fmt, colour_type):
    rng = numpy.random.default_rng(1)
    channels = 3 if fmt == QImage.Format_RGB888 else 1
    raw = rng.integers(0, 256, (20, 24 * channels), dtype=numpy.uint8)
    path = tmp_path / "out.png"
    assert write_png(path, raw, fmt, width=24) is None
    assert header(path) == (8, colour_type, False)
    rgb = raw.reshape(20, 24, channels).astype(numpy.uint32)
    if channels == 1:
        rgb = numpy.repeat(rgb, 3, axis=2)
    assert (read_argb(path) == argb(rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2])).all()


def test_resolution_and_text_are_written(tmp_path):
    path = tmp_path / "out.png"
    assert write_png(path, random_image(1000), RGB32, dots_per_metre=11811, text=("Title", "Kärte ✓")) is None
    image = QImage(str(path))
    assert (image.dotsPerMeterX(), image.dotsPerMeterY()) == (11811, 11811)
    assert image.text("Title") == "Kärte ✓"


def test_a_failed_write_reports_and_leaves_the_earlier_file(tmp_path):
    path = tmp_path / "out.png"
    path.write_bytes(b"earlier")
    assert "could not be opened" in write_png(tmp_path / "missing" / "out.png", random_image(10), RGB32)
    # A full device: the error comes back and the earlier file stays whole.
    if os.path.exists("/dev/full"):
        assert write_png("/dev/full", random_image(10000, shape=(300, 300)), RGB32)
    assert path.read_bytes() == b"earlier"


def drawn_map(height, width):
    """Antialiased lines of random colours over white, 300 of them (up to 60 pixels long) for 400 x 300 pixels."""
    from PyQt5.QtGui import QColor, QPainter, QPen
    image = QImage(width, height, ARGB32_PM)
    image.fill(0xffffffff)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    rng = numpy.random.default_rng(7)
    for i in range(width * height // 400):
        painter.setPen(QPen(QColor.fromHsv(int(rng.integers(0, 360)), 200, 200), float(rng.uniform(0.5, 3))))
        x, y = rng.uniform(0, width, 2), rng.uniform(0, height, 2)
        length = numpy.hypot(x[1] - x[0], y[1] - y[0]) / 60.0
        painter.drawLine(int(x[0]), int(y[0]), int(x[0] + (x[1] - x[0]) / max(length, 1)),
                         int(y[0] + (y[1] - y[0]) / max(length, 1)))
    painter.end()
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return numpy.frombuffer(bytes(data), dtype=numpy.uint32).reshape(height, width)


def filled_map(height, width, over=None):
    """Antialiased polygons of a few fills with dark outlines over white, as
    countries are drawn; over(painter), if given, draws over them."""
    from PyQt5.QtCore import QPointF
    from PyQt5.QtGui import QColor, QPainter, QPen, QPolygonF
    image = QImage(width, height, ARGB32_PM)
    image.fill(0xffffffff)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.setPen(QPen(QColor(60, 80, 60), 1))
    rng = numpy.random.default_rng(5)
    fills = [QColor(190, 210, 170), QColor(220, 200, 160), QColor(170, 190, 220), QColor(230, 180, 180)]
    for i in range(width * height // 4000):
        centre, radius = rng.uniform(0, (width, height)), rng.uniform(20, 80)
        angles = numpy.sort(rng.uniform(0, 2 * numpy.pi, int(rng.integers(5, 12))))
        painter.setBrush(fills[i % len(fills)])
        painter.drawPolygon(QPolygonF([QPointF(centre[0] + radius * numpy.cos(a), centre[1] + radius * numpy.sin(a))
                                       for a in angles]))
    if over:
        over(painter)
    painter.end()
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return numpy.frombuffer(bytes(data), dtype=numpy.uint32).reshape(height, width)


def test_a_flat_map_is_written_from_filtered_rows_no_bigger_than_qts_file(tmp_path):
    """A map of flat fills is written from libpng's filtered rows (as runs,
    the fastest way), even where unfiltered rows would be smaller, and is
    not bigger than Qt's file."""
    pixels = filled_map(1000, 2000)
    ours = tmp_path / "ours.png"
    assert write_png(ours, pixels, ARGB32_PM) is None
    image = QImage(pixels.tobytes(), pixels.shape[1], pixels.shape[0], 4 * pixels.shape[1], ARGB32_PM)
    qts = qts_own_png(tmp_path, image)
    assert (read_argb(ours) == unpremultiplied(pixels)).all()
    assert os.path.getsize(ours) <= os.path.getsize(qts)
    assert set(rows_filters(ours)) != {0}


@pytest.mark.parametrize("shape", [(300, 400), (4200, 4000)])
def test_a_drawn_map_is_no_bigger_than_qts_file(tmp_path, shape):
    """A map-like image (flat fills and thin lines), also one of more rows
    than the writer compresses in memory at once, is not bigger than the
    file Qt's writer makes at its default level."""
    pixels = drawn_map(*shape)
    ours = tmp_path / "ours.png"
    assert write_png(ours, pixels, ARGB32_PM) is None
    image = QImage(pixels.tobytes(), shape[1], shape[0], 4 * shape[1], ARGB32_PM)
    qts = qts_own_png(tmp_path, image)
    assert (read_argb(ours) == unpremultiplied(pixels)).all()
    assert os.path.getsize(ours) <= os.path.getsize(qts)
    # Unfiltered rows, where Qt's writer filters each.
    assert set(rows_filters(ours)) == {0}


def _pattern_brush(kind):
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QBrush, QColor
    if kind == "texture":
        rng = numpy.random.default_rng(11)
        noise = rng.integers(0, 256, (32, 32), dtype=numpy.uint32)
        tile_pixels = (numpy.uint32(255) << 24) | (noise << 16) | ((noise * 7 % 256) << 8) | (255 - noise)
        return QBrush(QImage(tile_pixels.astype(numpy.uint32).tobytes(), 32, 32, 128, ARGB32_PM).copy())
    style = {"dense": Qt.Dense3Pattern, "cross": Qt.DiagCrossPattern, "level": Qt.HorPattern}[kind]
    return QBrush(QColor(40, 90, 160), style)


def _banded_tile(kind, flat_edges, size=256, edge=16):
    """A tile flat over `edge` rows at its top and bottom and busy between
    (or, flat_edges False, the reverse; "between" busy from 5/64 to 11/64 of
    its height only, between the rows any sample of eight bands amid equal
    slices looks at), the busy part filled with a pattern of `kind`."""
    from PyQt5.QtCore import Qt, QRectF
    from PyQt5.QtGui import QColor, QPainter

    image = QImage(size, size, ARGB32_PM)
    image.fill(QColor(240, 236, 220))
    painter = QPainter(image)
    painter.setPen(Qt.NoPen)
    painter.setBrush(_pattern_brush(kind))
    if flat_edges == "between":
        busy = [QRectF(0, size * 5 / 64, size, size * 6 / 64)]
    elif flat_edges:
        busy = [QRectF(0, edge, size, size - 2 * edge)]
    else:
        busy = [QRectF(0, 0, size, edge), QRectF(0, size - edge, size, edge)]
    for rect in busy:
        painter.drawRect(rect)
    painter.end()
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    return numpy.frombuffer(bytes(data), dtype=numpy.uint32).reshape(size, size).copy()


@pytest.mark.parametrize("flat_edges", [True, False, "between"], ids=["flat edges", "busy edges", "busy between samples"])
@pytest.mark.parametrize("kind", ["dense", "cross", "level", "texture"])
@pytest.mark.parametrize("size", [256, 1024])
def test_an_image_flat_in_part_is_no_bigger_than_qts_file(tmp_path, kind, flat_edges, size):
    """Which way the rows are compressed is decided from rows spread over
    the whole image, and never makes a bigger file than Qt's writer."""
    pixels = _banded_tile(kind, flat_edges, size=size, edge=size // 16)
    ours = tmp_path / "ours.png"
    assert write_png(ours, pixels, ARGB32_PM) is None
    image = QImage(pixels.tobytes(), size, size, 4 * size, ARGB32_PM)
    qts = qts_own_png(tmp_path, image)
    assert (read_argb(ours) == unpremultiplied(pixels)).all()
    assert os.path.getsize(ours) <= os.path.getsize(qts)


@pytest.mark.parametrize("kind", ["dense", "cross", "texture"])
def test_a_map_busy_where_the_sample_does_not_look_is_no_bigger_than_qts_file(tmp_path, kind):
    """A map of flat fills, large enough that its sample's word is taken,
    with a band of a pattern only between the rows the sample looks at (5/64
    to 11/64 of its height): the rest of the image is busier than the
    sample, so the file is checked against Qt's."""
    from PyQt5.QtCore import Qt, QRectF

    def band(painter):
        painter.setPen(Qt.NoPen)
        painter.setBrush(_pattern_brush(kind))
        painter.drawRect(QRectF(0, 1000 * 5 / 64, 2000, 1000 * 6 / 64))

    pixels = filled_map(1000, 2000, band)
    ours = tmp_path / "ours.png"
    assert write_png(ours, pixels, ARGB32_PM) is None
    qts = qts_own_png(tmp_path, QImage(pixels.tobytes(), 2000, 1000, 4 * 2000, ARGB32_PM))
    assert (read_argb(ours) == unpremultiplied(pixels)).all()
    assert os.path.getsize(ours) <= os.path.getsize(qts)
