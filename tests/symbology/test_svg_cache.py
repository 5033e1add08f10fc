"""The SVG cache: parameters substituted, renderings measured in pixels,
placeholders for missing and malformed files, entries that stay valid."""
import os

import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor, QImage, QPainter, QPicture

from orvo._core import OrvSvgCache, OrvSvgCacheEntry, OrvSymbolLayerV2Utils

GREEN, BLUE = QColor(0, 255, 0), QColor(0, 0, 255)


def pixel(img, x, y):
    return QColor(img.pixel(x, y)).getRgb()[:3]


def test_star_rendered_with_parameters():
    cache = OrvSvgCache()
    img, fits = cache.svgAsImage("/crosses/Star1.svg", 60, GREEN, BLUE, 1, 1, 1)
    assert fits and (img.width(), img.height()) == (60, 60)
    assert pixel(img, 30, 35) == (0, 255, 0)
    assert QColor.fromRgba(img.pixel(1, 1)).alpha() == 0
    content = bytes(cache.svgContent("/crosses/Star1.svg", 60, GREEN, BLUE, 1, 1, 1)).decode()
    assert 'fill="#00ff00"' in content and 'stroke="#0000ff"' in content and "param(" not in content
    # stroke width in viewbox units: 1 unit * 2 scale * 100 viewbox / 50 size
    content = bytes(cache.svgContent("/crosses/Star1.svg", 50, GREEN, BLUE, 1, 2, 1)).decode()
    assert 'stroke-width="4"' in content
    img2, _ = cache.svgAsImage("/crosses/Star1.svg", 20, GREEN, BLUE, 1, 1, 2)
    assert img2.width() == 40


def test_aspect_ratio_and_viewbox():
    cache = OrvSvgCache()
    assert cache.svgViewboxSize("/symbol/pin.svg", 30, GREEN, BLUE, 0, 1, 1).width() == 60
    img, _ = cache.svgAsImage("/symbol/pin.svg", 30, GREEN, BLUE, 0, 1, 1)
    assert (img.width(), img.height()) == (30, 50)


def test_picture_centred_on_origin():
    cache = OrvSvgCache()
    pic = cache.svgAsPicture("/symbol/square.svg", 20, QColor(255, 0, 0), BLUE, 0, 1, 1)
    img = QImage(40, 40, QImage.Format_ARGB32)
    img.fill(0)
    p = QPainter(img)
    p.translate(20, 20)
    p.drawPicture(0, 0, pic)
    p.end()
    assert pixel(img, 20, 20) == (255, 0, 0) and pixel(img, 11, 11) == (255, 0, 0)
    assert QColor.fromRgba(img.pixel(5, 5)).alpha() == 0


def test_contains_params_with_defaults():
    cache = OrvSvgCache()
    fill, outline = QColor(), QColor()
    assert cache.containsParams("/crosses/Star1.svg", fill, outline) == (True, True, True, 2.0)
    assert fill.name() == "#ff0000" and outline.name() == "#000000"
    v3 = cache.containsParamsV3("/crosses/Star1.svg", QColor(), QColor())
    assert len(v3) == 13 and [type(v3[i]) for i in (4, 9, 12)] == [float] * 3
    assert v3[:5] == (True, True, True, True, 1.0)
    with pytest.warns(DeprecationWarning):
        assert len(cache.containsParamsV2("/crosses/Star1.svg", QColor(), QColor())) == 7
    assert cache.containsParams("/symbol/fixed.svg", QColor(), QColor()) == (False, False, False, 0.0)


@pytest.mark.parametrize("content", [
    None,  # missing file
    b"<svg><circle r='3'",  # truncated
    b"not xml at all",
    b"<html><body/></html>",
    b"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1e30 1e30'><rect width='1e30' height='1e30' fill='param(fill)'/></svg>",
    b"<svg>" + b"<g>" * 5000 + b"</g>" * 5000 + b"</svg>",
])
def test_bad_files_draw_the_placeholder_or_their_content(tmp_path, content):
    path = tmp_path / "bad.svg"
    if content is not None:
        path.write_bytes(content)
    cache = OrvSvgCache()
    img, _ = cache.svgAsImage(str(path), 40, GREEN, BLUE, 1, 1, 1)
    assert (img.width(), img.height()) == (40, 40)
    assert cache.svgContent(str(path), 40, GREEN, BLUE, 1, 1, 1)


def test_placeholder_look(tmp_path):
    img, _ = OrvSvgCache().svgAsImage(str(tmp_path / "missing.svg"), 100, GREEN, BLUE, 1, 1, 1)
    assert pixel(img, 50, 50) == (224, 0, 0)  # the red cross
    assert pixel(img, 50, 20) == (200, 200, 200)  # the grey square


def test_huge_requests_are_bounded(tmp_path):
    cache = OrvSvgCache()
    img, fits = cache.svgAsImage("/symbol/square.svg", 1e9, GREEN, BLUE, 1, 1, 1)
    assert img.width() <= 4096 and not fits
    img, _ = cache.svgAsImage("/symbol/square.svg", float("nan"), GREEN, BLUE, 1, 1, 1)
    assert img.width() >= 1
    big = tmp_path / "big.svg"
    big.write_bytes(b"<svg>" + b" " * (11 << 20) + b"</svg>")
    assert cache.getImageData(str(big)) == b""


def test_entries_handed_out_are_copies():
    class Cache(OrvSvgCache):
        pass

    cache = Cache()
    entry = cache.cacheEntry("/crosses/Star1.svg", 10, GREEN, BLUE, 1, 1, 1)
    cache.cacheImage(entry)
    assert entry.image.width() == 10 and entry.nextEntry is None
    for i in range(200):
        cache.svgAsImage("/symbol/square.svg", 100 + i, GREEN, BLUE, 1, 1, 1)
    cache.trimToMaximumSize()
    cache.takeEntryFromList(entry)
    assert entry.image.width() == 10 and entry.file == "/crosses/Star1.svg"
    again = cache.cacheEntry("/crosses/Star1.svg", 10, GREEN, BLUE, 1, 1, 1)
    assert again == entry and not (again != entry) and entry != OrvSvgCacheEntry()
    assert not (entry == None)  # noqa: E711


def test_entry_attributes():
    e = OrvSvgCacheEntry()
    assert e.image is None and e.picture is None and e.nextEntry is None
    img = QImage(4, 3, QImage.Format_ARGB32)
    e.image = img
    del img
    assert (e.image.width(), e.image.height()) == (4, 3)
    e.picture = QPicture()
    e.picture = None
    with pytest.raises(TypeError):
        e.image = "nope"
    other = OrvSvgCacheEntry("f.svg", 1, 2, 3, 4, GREEN, BLUE)
    e.nextEntry = other
    del other
    assert e.nextEntry.file == "f.svg"
    held = e.fill
    e.fill = QColor(1, 2, 3)
    assert e.fill.name() == "#010203"
    assert e.dataSize() >= 48


def test_svg_files_are_listed_and_named():
    files = OrvSymbolLayerV2Utils.listSvgFiles()
    star = [f for f in files if f.endswith("crosses/Star1.svg")]
    assert star and os.path.isfile(star[0])
    assert OrvSymbolLayerV2Utils.symbolPathToName(star[0]) == "crosses/Star1.svg"
    assert OrvSymbolLayerV2Utils.symbolNameToPath("/crosses/Star1.svg") == star[0]
    assert OrvSymbolLayerV2Utils.symbolNameToPath("../../etc/passwd") == "../../etc/passwd"
