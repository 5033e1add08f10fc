"""The map layer base: identity, metadata, errors, scale range, reference
system and extent, and the layer's XML, exercised through a layer class
written in Python whose overrides the core library calls."""
import os
import stat

import pytest
from PyQt5.QtCore import QDateTime
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCoordinateReferenceSystem, OrvError, OrvErrorMessage, OrvMapLayer,
                        OrvRectangle)

from layer_helpers import ColourLayer


def layer_xml(layer, base=None):
    doc = QDomDocument()
    element = doc.createElement("maplayer")
    doc.appendChild(element)
    assert layer.writeLayerXML(element, doc, base) if base is not None else layer.writeLayerXML(element, doc)
    # Through text, as a project file would carry it.
    back = QDomDocument()
    assert back.setContent(doc.toString())[0]
    return back.documentElement()


def test_the_base_class_is_abstract_and_a_python_layer_defaults_to_vector():
    with pytest.raises(TypeError):
        OrvMapLayer()
    layer = ColourLayer()
    assert layer.type() == OrvMapLayer.VectorLayer
    assert (layer.name(), layer.source()) == ("", "")
    assert ColourLayer(type=OrvMapLayer.PluginLayer, lyrname="n", source="s").type() == OrvMapLayer.PluginLayer


def test_ids_are_unique_and_follow_the_name():
    layers = [ColourLayer(OrvMapLayer.VectorLayer, "roads & rails") for _ in range(200)]
    ids = {layer.id() for layer in layers}
    assert len(ids) == 200
    assert all(i.startswith("roads___rails_") for i in ids)


def test_set_name_keeps_the_original_and_signals_once_per_change():
    layer = ColourLayer(OrvMapLayer.VectorLayer, "first")
    seen = []
    layer.nameChanged.connect(lambda: seen.append(layer.name()))
    layer.setName("second")
    layer.setName("second")
    assert (layer.name(), layer.originalName(), seen) == ("second", "second", ["second"])
    assert OrvMapLayer.capitaliseLayerName("rivers") in ("rivers", "Rivers")
    with pytest.raises(TypeError):
        OrvMapLayer.capitaliseLayerName(layer, "x")


TEXT_PROPERTIES = ["shortName", "title", "abstract", "keywordList", "dataUrl", "dataUrlFormat",
                   "attribution", "attributionUrl", "metadataUrl", "metadataUrlType",
                   "metadataUrlFormat", "legendUrl", "legendUrlFormat"]


@pytest.mark.parametrize("prop", TEXT_PROPERTIES)
def test_text_properties_are_kept_silently_and_survive_the_xml(prop):
    layer = ColourLayer()
    signals = []
    for signal in (layer.nameChanged, layer.configChanged, layer.styleChanged):
        signal.connect(lambda: signals.append(1))
    value = "%s: <b>ü</b> & more" % prop
    getattr(layer, "set" + prop[0].upper() + prop[1:])(value)
    assert getattr(layer, prop)() == value and not signals
    other = ColourLayer()
    assert other.readLayerXML(layer_xml(layer))
    assert {p: getattr(other, p)() for p in TEXT_PROPERTIES} == {p: getattr(layer, p)() for p in TEXT_PROPERTIES}


def test_python_layer_state_defaults():
    layer = ColourLayer()
    assert layer.readOnly() is True
    assert layer.isSpatial() is True and layer.isEditable() is False
    assert isinstance(layer.timestamp(), QDateTime) and layer.timestamp().isNull()
    assert layer.error().isEmpty()


@pytest.mark.parametrize("layer_type", [OrvMapLayer.VectorLayer, OrvMapLayer.RasterLayer, OrvMapLayer.PluginLayer])
def test_read_sld_is_refused_by_the_base_with_the_type_number(layer_type):
    layer = ColourLayer(layer_type)
    node = QDomDocument().createElement("NamedLayer")
    expected = (False, "Layer type %d not supported" % int(layer_type))
    assert layer.readSld(node, "") == expected
    assert OrvMapLayer.readSld(layer, node, "") == expected


def test_errors_are_replaced_and_appended():
    layer = ColourLayer()
    error = OrvError("cannot open", "Provider")
    layer.setError(error)
    assert layer.error().summary() == error.summary()
    layer.appendError(OrvErrorMessage("second", "Style"))
    text = layer.error().message(OrvErrorMessage.Text)
    assert "cannot open" in text and "second" in text and text.index("cannot open") < text.index("second")
    with pytest.raises(TypeError):
        layer.setError(None)


@pytest.mark.parametrize("enabled, minimum, maximum, scale, inside", [
    (False, 1000, 5000, 1e9, True),
    (True, 1000, 5000, 1000, True),
    (True, 1000, 5000, 4999.99, True),
    (True, 1000, 5000, 5000, False),
    (True, 1000, 5000, 999, False),
])
def test_scale_range(enabled, minimum, maximum, scale, inside):
    layer = ColourLayer()
    layer.setScaleBasedVisibility(enabled)
    layer.setMinimumScale(minimum)
    layer.setMaximumScale(maximum)
    assert layer.isInScaleRange(scale) is inside
    other = ColourLayer()
    other.readLayerXML(layer_xml(layer))
    assert (other.hasScaleBasedVisibility(), other.minimumScale(), other.maximumScale()) == (enabled, minimum, maximum)


@pytest.mark.parametrize("method, args", [
    ("setLayerName", ("x",)), ("toggleScaleBasedVisibility", (True,)), ("lastError", ()),
    ("lastErrorTitle", ()), ("cacheImage", ()), ("clearCacheImage", ()), ("onCacheImageDelete", ()),
])
def test_deprecated_methods_refuse_to_run_when_warnings_are_errors(method, args):
    import warnings
    layer = ColourLayer(OrvMapLayer.VectorLayer, "kept")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            getattr(layer, method)(*args)
    assert layer.name() == "kept" and not layer.hasScaleBasedVisibility()


def test_cache_image_is_inert():
    layer = ColourLayer()
    image = QImage(4, 4, QImage.Format_ARGB32)
    with pytest.deprecated_call():
        layer.setCacheImage(image)
    # The caller's image is still there to use.
    assert image.width() == 4
    with pytest.deprecated_call():
        assert layer.cacheImage() is None


def test_crs_is_a_copy_and_set_crs_signals_unless_asked_not_to():
    layer = ColourLayer()
    seen = []
    layer.layerCrsChanged.connect(lambda: seen.append(1))
    crs = OrvCoordinateReferenceSystem("EPSG:3857")
    layer.setCrs(crs, emitSignal=False)
    assert seen == []
    layer.setCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    assert seen == [1]
    got = layer.crs()
    got.createFromOgcWmsCrs("EPSG:3857")
    assert layer.crs().authid() == "EPSG:4326"
    with pytest.raises(TypeError):
        layer.setCrs(None)


def test_blend_mode_signals_and_survives_the_xml():
    layer = ColourLayer()
    seen = []
    layer.blendModeChanged.connect(seen.append)
    layer.setBlendMode(QPainter.CompositionMode_Multiply)
    assert seen == [QPainter.CompositionMode_Multiply]
    other = ColourLayer()
    other.readLayerXML(layer_xml(layer))
    assert other.blendMode() == QPainter.CompositionMode_Multiply


def test_layer_xml_round_trip_keeps_identity_crs_extent_and_symbology():
    layer = ColourLayer(OrvMapLayer.PluginLayer, "Rivers", "/data/rivers.gpkg|layername=rivers")
    layer.setCrs(OrvCoordinateReferenceSystem("EPSG:32633"))
    layer.setExtent(OrvRectangle(500000.123456789, 5.1e6, 510000.987654321, 5.2e6 + 1 / 3))
    layer.colour, layer.width = "#1f78b4", 0.1 + 0.2
    element = layer_xml(layer)
    assert element.attribute("type") == "plugin"

    other = ColourLayer()
    assert other.readLayerXML(element)
    assert (other.id(), other.name(), other.source()) == (layer.id(), "Rivers", layer.source())
    assert other.crs().authid() == "EPSG:32633"
    e, o = layer.extent(), other.extent()
    assert (o.xMinimum(), o.yMinimum(), o.xMaximum(), o.yMaximum()) == \
        (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum())
    assert (other.colour, other.width) == ("#1f78b4", 0.1 + 0.2)


def test_a_layer_element_without_symbology_reads_as_failure_with_the_reason():
    doc = QDomDocument()
    doc.setContent("<maplayer><id>x_1</id><layername>bare</layername></maplayer>")
    layer = ColourLayer()
    assert layer.readLayerXML(doc.documentElement()) is False
    assert layer.name() == "bare"
    assert "no colour" in layer.error().summary()


@pytest.mark.parametrize("call", [
    lambda l: l.readLayerXML(None),
    lambda l: l.writeLayerXML(None, QDomDocument()),
    lambda l: l.writeLayerXML(QDomDocument().createElement("m"), None),
])
def test_none_for_xml_arguments_is_refused(call):
    with pytest.raises(TypeError):
        call(ColourLayer())


def test_data_beside_the_project_is_written_relative_and_read_back_absolute(tmp_path):
    data = tmp_path / "data" / "places.gpkg"
    data.parent.mkdir()
    data.write_bytes(b"")
    layer = ColourLayer(OrvMapLayer.VectorLayer, "places", str(data) + "|layername=places")
    element = layer_xml(layer, base=str(tmp_path))
    assert element.firstChildElement("datasource").text() == "./data/places.gpkg|layername=places"

    moved = tmp_path / "moved"
    (moved / "data").mkdir(parents=True)
    (moved / "data" / "places.gpkg").write_bytes(b"")
    other = ColourLayer()
    assert other.readLayerXML(element, relativeBasePath=str(moved))
    assert other.source() == str(moved / "data" / "places.gpkg") + "|layername=places"

    # Without a base path the text is kept as it is.
    plain = ColourLayer()
    plain.readLayerXML(element)
    assert plain.source() == "./data/places.gpkg|layername=places"


def test_a_python_extent_override_can_call_the_base_without_recursion():
    calls = []

    class Padded(ColourLayer):
        def extent(self):
            calls.append(1)
            base = OrvMapLayer.extent(self)
            return OrvRectangle(base.xMinimum() - 1, base.yMinimum() - 1, base.xMaximum() + 1, base.yMaximum() + 1)

    layer = Padded()
    layer.setExtent(OrvRectangle(0, 0, 10, 10))
    # The core library reaches the override when it writes the metadata.
    assert "-1" in layer.metadata()
    assert calls == [1]
    assert layer.extent().xMaximum() == 11


def test_abstract_symbology_methods_through_the_class_raise():
    layer = ColourLayer()
    node = QDomDocument().createElement("x")
    with pytest.raises(TypeError, match="abstract"):
        OrvMapLayer.readSymbology(layer, node, "")
    assert layer.readSymbology(node, "") == (False, "no colour in the style")
