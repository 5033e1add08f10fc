"""Images saved as PNG through Qt (QImage.save, QImageWriter) in a process
that loaded the core library: the file Qt's own writer makes of the image
in a process without the library (colour type, bit depth, palette, every
value as Qt, GDAL and Pillow read it back, offset, resolution, text keys),
never bigger than it at the same quality."""
import io
import os
import zlib

import numpy
import pytest
from osgeo import gdal
from PIL import Image
from PyQt5.QtCore import QBuffer, QByteArray, QIODevice, QPoint, QRectF, Qt
from PyQt5.QtGui import QColor, QColorSpace, QImage, QImageWriter, QPainter, QPen

import orvo._core  # noqa: F401  (the writer comes with the library)
from render_helpers import qts_own_png, qts_own_pngs

# Every format an image can have, from the enumeration itself.
FORMATS = sorted((value for name, value in vars(QImage).items()
                  if name.startswith("Format_") and isinstance(value, QImage.Format) and value != QImage.Format_Invalid),
                 key=int)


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


def flat_tile(size=256, background=0xffffffff):
    """A map tile of flat squares with antialiased edges (nearly all of its filtered rows zeros)."""
    image = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor.fromRgba(background))
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.setPen(Qt.NoPen)
    for i in range(12):
        painter.setBrush(QColor.fromHsv(30 * i, 200, 220))
        painter.drawRect(QRectF(13.3 + 41.7 * (i % 6), 17.1 + 97.9 * (i // 6), 29.4, 61.2))
    painter.end()
    return image


def from_argb(pixels):
    """An ARGB32 image of a uint32 array."""
    pixels = numpy.ascontiguousarray(pixels, dtype=numpy.uint32)
    return QImage(pixels.tobytes(), pixels.shape[1], pixels.shape[0], 4 * pixels.shape[1], QImage.Format_ARGB32).copy()


def few_colours(alpha):
    """Blocks of five colours; with alpha, two of them translucent or clear."""
    colours = numpy.array([0xffc81e1e, 0xff1e1ec8, 0xfff0f0f0, 0x64287830 if alpha else 0xff287830,
                           0x00000000 if alpha else 0xff000000], dtype=numpy.uint32)
    y, x = numpy.mgrid[0:48, 0:64]
    return from_argb(colours[(x // 7 + y // 5) % 5])


def smooth():
    """A continuous-tone picture: the hillshade of a fractal terrain."""
    rng = numpy.random.default_rng(5)
    ky, kx = numpy.meshgrid(numpy.fft.fftfreq(200), numpy.fft.fftfreq(300), indexing="ij")
    k = numpy.maximum(kx ** 2 + ky ** 2, 1e-6)
    z = numpy.real(numpy.fft.ifft2((rng.normal(size=k.shape) + 1j * rng.normal(size=k.shape)) / k ** 1.1))
    z = 2000 * (z - z.min()) / (z.max() - z.min())
    dy, dx = numpy.gradient(z, 30.0)
    slope, aspect = numpy.arctan(numpy.hypot(dx, dy)), numpy.arctan2(-dx, dy)
    shade = numpy.sin(numpy.radians(45)) * numpy.cos(slope) + \
        numpy.cos(numpy.radians(45)) * numpy.sin(slope) * numpy.cos(numpy.radians(315) - aspect)
    v = numpy.clip(255 * shade, 0, 255).astype(numpy.uint32)
    return from_argb(0xff000000 | (v << 16) | ((v * 9 // 10) << 8) | (v * 7 // 10))


def alpha_pairs():
    """Every (alpha, value) pair of premultiplied pixels (blue kept within alpha)."""
    a, v = numpy.mgrid[0:256, 0:256].astype(numpy.uint32)
    pixels = (a << 24) | (v << 16) | (v << 8) | numpy.minimum(v, a)
    return QImage(pixels.tobytes(), 256, 256, 1024, QImage.Format_ARGB32_Premultiplied).copy()


def grey_ramp():
    image = QImage(40, 30, QImage.Format_Indexed8)
    image.setColorTable([QColor(i, i, i).rgb() for i in range(256)])
    for y in range(30):
        for x in range(40):
            image.setPixel(x, y, (x * 6 + y) % 256)
    return image


def mono_mask():
    """A mask whose first pixel is set."""
    source = QImage(33, 9, QImage.Format_ARGB32)
    source.fill(0)
    for x in range(0, 33, 3):
        source.setPixelColor(x, x % 9, QColor(10, 20, 30))
    mask = source.createAlphaMask()
    assert mask.format() == QImage.Format_MonoLSB or mask.format() == QImage.Format_Mono
    assert mask.pixelIndex(0, 0) == 1
    return mask


SOURCES = {"few": lambda: few_colours(False), "few_alpha": lambda: few_colours(True),
           "map": lambda: drawn_map(QImage.Format_ARGB32), "map_alpha": lambda: drawn_map(QImage.Format_ARGB32, background=0),
           "smooth": smooth, "tile": flat_tile, "tile_alpha": lambda: flat_tile(background=0)}


# Text keys of every kind of chunk Qt's writer makes of them: tEXt, zTXt
# (from 40 characters), iTXt plain and compressed (text past Latin-1 or with
# controls), keys made keywords (Latin-1, runs of spaces and controls one
# space, at most 79 characters), text cut at a null character, text long
# enough for the full window.
TEXTS = {"Title": "Kärte ✓", "Author": "Ünal", "Empty": "",
         "Comment": "A comment long enough to be compressed in the file, as Qt does it",
         "Description": "Straßen und Wege ✓ " * 4, "Tabbed": "a\tb", "Lines": "one\ntwo",
         "Légende ✓": "Kärte", "Légende ✓ long": "✓" * 45, "  Spaced \x7f  key\x01 ": "v ✓",
         "K" * 90: "a key longer than a keyword", "Nul": "a\0b", "Nul long": "\0" + "z" * 50,
         "Nul then text": "a\0" + "✓" * 45,
         "Big": "".join(chr(0x20 + (i * 7919) % 0x5e) for i in range(17000))}


def decorated(image):
    """The image with an offset, a resolution and text keys, which the file keeps."""
    image.setOffset(QPoint(5, 7))
    image.setDotsPerMeterX(11811)
    image.setDotsPerMeterY(5906)
    for key, value in TEXTS.items():
        image.setText(key, value)
    return image


def cases():
    """(name, image) of every format from every source, and the shapes each format has only on its own."""
    out = []
    for fmt in FORMATS:
        for source, make in SOURCES.items():
            out.append(("%s-%d" % (source, int(fmt)), make().convertToFormat(fmt)))
    for fmt in (QImage.Format_ARGB32_Premultiplied, QImage.Format_RGBA8888_Premultiplied, QImage.Format_ARGB32):
        out.append(("alpha_pairs-%d" % int(fmt), alpha_pairs().convertToFormat(fmt)))
    out.append(("grey_ramp", grey_ramp()))
    for fmt in (QImage.Format_Mono, QImage.Format_MonoLSB):
        out.append(("mono_mask-%d" % int(fmt), mono_mask().convertToFormat(fmt)))
    return [(name, decorated(image)) for name, image in out]


CASES = cases()


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """{name: (ours, Qt's)} of every case, ours saved here through QImage.save."""
    folder = tmp_path_factory.mktemp("png-plugin")
    qts = qts_own_pngs(folder, [("qt-" + name, image, -1) for name, image in CASES])
    out = {}
    for name, image in CASES:
        ours = folder / ("ours-%s.png" % name)
        assert image.save(str(ours), "PNG")
        out[name] = ours, qts["qt-" + name]
    return out


def chunks(data):
    """{kind: [contents]} of PNG bytes."""
    out, pos = {}, 8
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        out.setdefault(data[pos + 4:pos + 8].decode(), []).append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    return out


def bits(image):
    """The bytes of the image's pixels, row by row (without the padding of its rows)."""
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    rows = numpy.frombuffer(bytes(data), dtype=numpy.uint8).reshape(image.height(), image.bytesPerLine())
    used = image.width() * image.depth()
    rows = rows[:, :(used + 7) // 8].copy()
    if used % 8:
        keep = 8 - used % 8  # the bits of the last byte past the row
        rows[:, -1] &= (0xff << keep) & 0xff if image.format() != QImage.Format_MonoLSB else 0xff >> keep
    return rows.tobytes()


def gdal_read(path):
    ds = gdal.Open(str(path))
    bands = [ds.GetRasterBand(i + 1) for i in range(ds.RasterCount)]
    table = bands[0].GetColorTable()
    return ([b.ReadAsArray() for b in bands], [b.GetColorInterpretation() for b in bands],
            None if table is None else [table.GetColorEntry(i) for i in range(table.GetCount())])


def pillow_read(path):
    with Image.open(path) as image:
        return image.mode, numpy.asarray(image), image.getpalette(), image.info.get("transparency")


@pytest.mark.parametrize("name", [name for name, _ in CASES])
def test_the_file_is_qts_own_as_every_reader_sees_it(files, name):
    ours, qts = files[name]
    mine, theirs = ours.read_bytes(), qts.read_bytes()
    # Colour type and bit depth, the palette and its alpha, offset and resolution.
    assert (mine[24], mine[25]) == (theirs[24], theirs[25])
    a, b = chunks(mine), chunks(theirs)
    for kind in ("PLTE", "tRNS", "oFFs", "pHYs", "tEXt", "zTXt", "iTXt"):
        assert a.get(kind) == b.get(kind), kind
    back, qt_back = QImage(str(ours)), QImage(str(qts))
    assert back.format() == qt_back.format() and bits(back) == bits(qt_back)
    assert back.colorTable() == qt_back.colorTable()
    assert back.offset() == qt_back.offset() == QPoint(5, 7)
    assert {k: back.text(k) for k in back.textKeys()} == {k: qt_back.text(k) for k in qt_back.textKeys()}
    assert back.text("Title") == "Kärte ✓"
    mine_gdal, theirs_gdal = gdal_read(ours), gdal_read(qts)
    assert len(mine_gdal[0]) == len(theirs_gdal[0]) and mine_gdal[1:] == theirs_gdal[1:]
    assert all((x == y).all() for x, y in zip(mine_gdal[0], theirs_gdal[0]))
    mine_pil, theirs_pil = pillow_read(ours), pillow_read(qts)
    assert mine_pil[0] == theirs_pil[0] and (mine_pil[1] == theirs_pil[1]).all() and mine_pil[2:] == theirs_pil[2:]
    assert len(mine) <= len(theirs)
    # Filtered rows are filtered as libpng filters them for Qt's writer, row for row.
    rows, qt_rows = zlib.decompress(b"".join(a["IDAT"])), zlib.decompress(b"".join(b["IDAT"]))
    assert len(rows) == len(qt_rows)
    if mine[25] not in (3,) and mine[24] >= 8 and any(rows[i] for i in range(0, len(rows), len(rows) // back.height())):
        assert rows == qt_rows


def test_a_map_reads_as_four_bands_of_its_colours(files):
    """What a script reading its map back relies on: RGBA, the colours in [..., :3]."""
    ours, _ = files["map-%d" % int(QImage.Format_ARGB32_Premultiplied)]
    mode, pixels, _, _ = pillow_read(ours)
    assert mode == "RGBA" and pixels.shape == (300, 400, 4)
    bands, interpretation, table = gdal_read(ours)
    assert len(bands) == 4 and table is None
    assert interpretation == [gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand, gdal.GCI_AlphaBand]
    assert (pixels[0, 0] == [255, 255, 255, 255]).all()


@pytest.mark.parametrize("source", ["map", "smooth"])
@pytest.mark.parametrize("fmt", [QImage.Format_ARGB32_Premultiplied, QImage.Format_RGB32])
def test_no_quality_makes_a_bigger_file_than_qts(tmp_path, source, fmt):
    image = SOURCES[source]().convertToFormat(fmt)
    qualities = (-1, 0, 20, 50, 80, 100)
    qts = qts_own_pngs(tmp_path, [("qt%d" % q, image, q) for q in qualities])
    sizes = {}
    for quality in qualities:
        ours = tmp_path / ("ours%d.png" % quality)
        assert image.save(str(ours), "PNG", quality)
        back, qt_back = QImage(str(ours)), QImage(str(qts["qt%d" % quality]))
        assert bits(back) == bits(qt_back)
        sizes[quality] = os.path.getsize(ours)
        assert sizes[quality] <= os.path.getsize(qts["qt%d" % quality]), quality
    # 100 stores the rows as they are.
    assert sizes[100] > 3 * image.width() * image.height() > sizes[0]


@pytest.mark.parametrize("how", ["suffix", "format", "buffer", "writer"])
def test_every_way_of_saving_png_goes_through_the_writer(tmp_path, how):
    """Every way Qt is asked writes the same file; Qt's writer would filter
    the map's rows, which the library's leaves unfiltered."""
    image = drawn_map()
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
    qts = qts_own_png(tmp_path, image).read_bytes()
    assert data[24:26] == qts[24:26] == bytes([8, 6])
    assert len(data) < len(qts)
    with Image.open(io.BytesIO(data)) as back, Image.open(io.BytesIO(qts)) as qt_back:
        assert (numpy.asarray(back) == numpy.asarray(qt_back)).all()


def test_a_writers_text_keys_are_qts(tmp_path):
    """QImageWriter.setText's keys, which reach the writer as one description
    ("key: text" pairs): read as Qt reads them (a key with a colon is cut
    there, one with a space before it is a Description), over the image's own
    keys of the same name."""
    image = decorated(drawn_map())
    texts = [("Author", "Ünal Ö"), ("Software", "maps ✓"), ("a:b", "cut"), ("a b:c", "whole"), ("Colon", ": kept"),
             ("Spaced", "  many   spaces\n here "), ("Long", "✓ " * 30)]
    path = tmp_path / "out.png"
    writer = QImageWriter(str(path), b"png")
    for key, value in texts:
        writer.setText(key, value)
    assert writer.write(image), writer.errorString()
    qts = qts_own_pngs(tmp_path, [("qt", image, -1)], writer_texts=texts)["qt"]
    a, b = chunks(path.read_bytes()), chunks(qts.read_bytes())
    for kind in ("tEXt", "zTXt", "iTXt"):
        assert a.get(kind) == b.get(kind), kind
    back = QImage(str(path))
    assert (back.text("Author"), back.text("Software"), back.text("Spaced")) == ("Ünal Ö", "maps ✓", "many spaces here")
    assert (back.text("a"), back.text("Description")) == (": cut", "a b:c: whole")


@pytest.mark.parametrize("key", [" ", "\x01", "\0x", "\x7f\xa0 "])
def test_a_key_that_makes_no_keyword_is_refused_as_by_qt(tmp_path, key):
    image = drawn_map(size=(40, 30))
    image.setText("Fine", "v")
    image.setText(key, "v")
    assert qts_own_pngs(tmp_path, [("qt", image, -1)]) == {}
    written = QByteArray()
    buffer = QBuffer(written)
    buffer.open(QIODevice.WriteOnly)
    assert not image.save(buffer, "PNG")
    assert written.isEmpty()  # not even the part before the text


@pytest.mark.parametrize("fmt", [QImage.Format_RGBA64, QImage.Format_Grayscale16, QImage.Format_A2RGB30_Premultiplied])
def test_images_of_more_than_8_bits_a_channel_stay_qts(tmp_path, fmt):
    image = QImage(40, 30, fmt)
    image.fill(QColor.fromRgbF(0.1234, 0.5678, 0.9012))
    path = tmp_path / "out.png"
    assert image.save(str(path), "PNG")
    qt = qts_own_png(tmp_path, image)
    assert path.read_bytes() == qt.read_bytes()
    assert path.read_bytes()[24] == (8 if fmt == QImage.Format_A2RGB30_Premultiplied else 16)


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
