"""A vector layer's style written as an SLD document (exported or saved to a
file), read by an independent XML parser and loaded into a fresh layer that
then draws the same image; layers without an SLD form say so."""
import os

import pytest
from lxml import etree
from osgeo import gdal
from PyQt5.QtXml import QDomDocument, QDomNode

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvGraduatedSymbolRendererV2, OrvNullSymbolRenderer,
                        OrvRasterLayer, OrvRendererCategoryV2, OrvRendererRangeV2, OrvRuleBasedRendererV2,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)

from renderer_helpers import colour_at, marker, point_layer, render

SLD = "{http://www.opengis.net/sld}"
SE = "{http://www.opengis.net/se}"
OGC = "{http://www.opengis.net/ogc}"
ROWS = [(20, 20, "a", 1.0), (50, 50, "b", 2.0), (80, 20, "c", 3.0), (80, 80, "d", 4.0)]
Rule = OrvRuleBasedRendererV2.Rule


def dot(colour):
    # Sized in pixels, which SLD keeps as they are (millimetres it turns
    # into pixels of 0.28 mm, which this render's pixels are not).
    return marker(colour, size="9", unit="Pixel")


def rule_based():
    root = Rule(None)
    root.appendChild(Rule(dot("#ff0000"), filterExp="\"cls\" = 'a'"))
    root.appendChild(Rule(dot("#0000ff"), filterExp='"v" >= 3'))
    root.appendChild(Rule(dot("#00ff00"), elseRule=True))
    return OrvRuleBasedRendererV2(root)


RENDERERS = {
    "single": (lambda: OrvSingleSymbolRendererV2(dot("#ff0000")), 1),
    "categorized": (lambda: OrvCategorizedSymbolRendererV2("cls", [
        OrvRendererCategoryV2("a", dot("#ff0000"), "a"),
        OrvRendererCategoryV2("c", dot("#0000ff"), "c")]), 2),
    "graduated": (lambda: OrvGraduatedSymbolRendererV2("v", [
        OrvRendererRangeV2(1.0, 2.0, dot("#ff0000"), "low"),
        OrvRendererRangeV2(2.0, 4.0, dot("#0000ff"), "high")]), 2),
    "rule-based": (rule_based, 3),
}


def exported(export):
    def write(layer, path):
        doc = QDomDocument()
        assert export(layer, doc) == ""
        return doc.toByteArray().data()
    return write


def saved(layer, path):
    message, ok = layer.saveSldStyle(str(path))
    assert ok, message
    assert os.listdir(path.parent) == [path.name]
    return path.read_bytes()


def read_through_class(layer, path):
    # What a Python subclass reaches when it calls the class's own reader.
    doc = QDomDocument()
    assert doc.setContent(path.read_bytes(), True)[0]
    named = doc.documentElement().firstChildElement("NamedLayer")
    assert OrvVectorLayer.readSld(layer, named, "")
    return "", True


def written_into_a_named_layer(layer, path, props=None):
    """An SLD document of the caller's making, the layer writing its named
    layer's content into the caller's element."""
    doc = QDomDocument()
    assert doc.setContent('<StyledLayerDescriptor version="1.1.0" xmlns="http://www.opengis.net/sld" '
                          'xmlns:se="http://www.opengis.net/se" xmlns:ogc="http://www.opengis.net/ogc"/>')[0]
    named = doc.createElement("NamedLayer")
    result = layer.writeSld(named, doc, "") if props is None else layer.writeSld(named, doc, "", props=props)
    assert result == (True, "")
    doc.documentElement().appendChild(named)
    return doc.toByteArray().data()


# Python subclasses that override these call the class's own as OrvVectorLayer.f(self, ...).
WRITERS = {"export": exported(lambda layer, doc: layer.exportSldStyle(doc, "")),
           "class-export": exported(lambda layer, doc: OrvVectorLayer.exportSldStyle(layer, doc, "")),
           "save": saved, "write": written_into_a_named_layer}
READERS = {"load": lambda layer, path: layer.loadSldStyle(str(path)), "class-read": read_through_class}


@pytest.mark.parametrize("read", READERS)
@pytest.mark.parametrize("write", WRITERS)
@pytest.mark.parametrize("kind", RENDERERS)
def test_layer_style_travels_as_sld_into_a_fresh_layer(tmp_path, kind, write, read):
    make, rules = RENDERERS[kind]
    layer = point_layer(ROWS)
    layer.setRendererV2(make())
    path = tmp_path / "style.sld"
    text = WRITERS[write](layer, path)

    root = etree.fromstring(text)
    assert (root.tag, root.get("version")) == (SLD + "StyledLayerDescriptor", "1.1.0")
    named, = root.findall(SLD + "NamedLayer")
    assert named.findtext(SE + "Name") == layer.name() == "points"
    style, = named.findall(SLD + "UserStyle")
    assert len(style.findall(SE + "FeatureTypeStyle/" + SE + "Rule")) == rules

    path.write_bytes(text)
    fresh = point_layer(ROWS)
    message, ok = READERS[read](fresh, path)
    assert ok, message
    expected, errors = render([layer])
    assert errors == []
    img, errors = render([fresh])
    assert errors == [] and img == expected
    assert {colour_at(img, x, 100 - y) for x, y, *_ in ROWS} != {"#ffffff"}


def test_written_named_layer_takes_the_callers_properties():
    layer = point_layer(ROWS)
    layer.setRendererV2(rule_based())
    path = SLD + "NamedLayer/" + SLD + "UserStyle/" + SE + "FeatureTypeStyle/" + SE + "Rule"

    def above_two(rule):
        return any(c.findtext(OGC + "PropertyName") == "w" and c.findtext(OGC + "Literal") == "2"
                   for c in rule.iter(OGC + "PropertyIsGreaterThan"))

    # a filter given in the properties limits every rule
    rules = etree.fromstring(written_into_a_named_layer(layer, None, props={"filter": '"w" > 2'})).findall(path)
    assert len(rules) == 3 and all(above_two(rule) for rule in rules)
    plain = etree.fromstring(written_into_a_named_layer(layer, None)).findall(path)
    assert len(plain) == 3 and not any(above_two(rule) for rule in plain)
    assert layer.writeSld(QDomNode(), QDomDocument(), "") == (False, "There is no node to write the SLD into")


@pytest.fixture
def raster(tmp_path):
    path = str(tmp_path / "r.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 2, 2, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 2, 0, -1))
    ds = None
    layer = OrvRasterLayer(path, "r")
    assert layer.isValid()
    os.remove(path)
    return layer


@pytest.mark.parametrize("make, message", [
    (lambda raster: raster, "Layer type 1 not supported"),
    (lambda raster: with_renderer(OrvNullSymbolRenderer()), "The layer's renderer has no SLD form"),
], ids=["raster", "null-renderer"])
def test_layers_without_an_sld_form_say_so_and_write_nothing(tmp_path, raster, make, message):
    layer = make(raster)
    assert layer.exportSldStyle(QDomDocument(), "") == message
    if isinstance(layer, OrvVectorLayer):
        doc = QDomDocument()
        named = doc.createElement("NamedLayer")
        assert layer.writeSld(named, doc, "") == (False, message) and not named.hasChildNodes()
    assert layer.saveSldStyle(str(tmp_path / "x.sld")) == (message, False)
    assert os.listdir(tmp_path) == []


def with_renderer(renderer):
    layer = point_layer(ROWS)
    layer.setRendererV2(renderer)
    return layer
