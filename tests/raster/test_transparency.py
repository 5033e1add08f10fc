"""Raster transparency: records, list copies, the alpha of values and
triples under the rules, and the XML round trip."""
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvRasterTransparency

Single = OrvRasterTransparency.TransparentSingleValuePixel
Three = OrvRasterTransparency.TransparentThreeValuePixel


def single(lo, hi, pct):
    p = Single()
    p.min, p.max, p.percentTransparent = lo, hi, pct
    return p


def three(r, g, b, pct):
    p = Three()
    p.red, p.green, p.blue, p.percentTransparent = r, g, b, pct
    return p


def test_records():
    p = Single()
    assert (p.min, p.max, p.percentTransparent) == (0.0, 0.0, 0.0)
    p.min = 3
    assert p.min == 3.0 and isinstance(p.min, float)
    with pytest.raises(TypeError):
        p.max = "x"
    assert p.max == 0.0
    q = Single(p)
    q.min = 9
    assert p.min == 3.0
    assert (Three().red, Three().percentTransparent) == (0.0, 0.0)


def test_lists_are_copies():
    t = OrvRasterTransparency()
    assert t.isEmpty()
    t.setTransparentThreeValuePixelList([three(1, 2, 3, 50)])
    got = t.transparentThreeValuePixelList()
    got[0].red = 99
    assert t.transparentThreeValuePixelList()[0].red == 1.0
    with pytest.raises(TypeError):
        t.setTransparentSingleValuePixelList([None])
    t.setTransparentSingleValuePixelList([])
    assert not t.isEmpty()
    copy = OrvRasterTransparency(t)
    copy.setTransparentThreeValuePixelList([])
    assert len(t.transparentThreeValuePixelList()) == 1 and copy.isEmpty()


def test_alpha_values():
    t = OrvRasterTransparency()
    t.setTransparentSingleValuePixelList([single(10, 20, 50), single(15, 16, 100), single(30, 25, 25)])
    # The last rule that holds the value wins; bounds included either way round.
    assert t.alphaValue(12.0) == 128
    assert t.alphaValue(15.5) == 0
    assert t.alphaValue(20.0) == 128
    assert t.alphaValue(27.0) == 191
    assert t.alphaValue(40.0) == 255
    assert t.alphaValue(12.0, theGlobalTransparency=100) == 50
    assert t.alphaValue(40.0, 100) == 100
    t.setTransparentThreeValuePixelList([three(1, 2, 3, 80)])
    assert t.alphaValue(1.0, 2.0, 3.0) == 51
    assert t.alphaValue(1.0, 2.0, 3.0, theGlobalTransparency=128) == 26
    assert t.alphaValue(1.0, 2.0, 4.0) == 255
    t.initializeTransparentPixelList(7.0)
    assert [(p.min, p.max, p.percentTransparent) for p in t.transparentSingleValuePixelList()] == [(7.0, 7.0, 100.0)]
    assert t.alphaValue(7.0) == 0 and t.alphaValue(12.0) == 255
    t.initializeTransparentPixelList(4.0, 5.0, 6.0)
    assert t.alphaValue(4.0, 5.0, 6.0) == 0 and t.alphaValue(1.0, 2.0, 3.0) == 255


def test_xml_round_trip():
    t = OrvRasterTransparency()
    t.setTransparentSingleValuePixelList([single(-1.5, 2.25, 40), single(100, 200, 100)])
    t.setTransparentThreeValuePixelList([three(255, 0, 10, 60)])
    doc = QDomDocument()
    root = doc.createElement("renderer")
    doc.appendChild(root)
    t.writeXML(doc, root)
    back = QDomDocument()
    assert back.setContent(doc.toString())[0]
    r = OrvRasterTransparency()
    r.readXML(back.documentElement())
    assert [(p.min, p.max, p.percentTransparent) for p in r.transparentSingleValuePixelList()] == [(-1.5, 2.25, 40.0), (100.0, 200.0, 100.0)]
    assert [(p.red, p.green, p.blue, p.percentTransparent) for p in r.transparentThreeValuePixelList()] == [(255.0, 0.0, 10.0, 60.0)]
    bad = QDomDocument()
    assert bad.setContent('<rasterTransparency><singleValuePixelList><pixelListEntry min="x" max="1" percentTransparent="5"/>'
                          '<pixelListEntry min="1" max="2" percentTransparent="5"/></singleValuePixelList></rasterTransparency>')[0]
    r.readXML(bad.documentElement())
    assert len(r.transparentSingleValuePixelList()) == 1 and r.transparentThreeValuePixelList() == []
