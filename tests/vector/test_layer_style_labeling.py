"""The label settings of a layer travel with its style: named style files,
styles in the data source, and the layer's style manager carry them, and
a layer's project element keeps every other custom property beside them."""
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvPalLayerSettings, OrvVectorLayer

from test_layer_db_styles import make_gpkg, open_layer


def label(layer, field="name"):
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = field
    s.bufferDraw = True
    s.placement = OrvPalLayerSettings.OverPoint
    s.setDataDefinedProperty(OrvPalLayerSettings.Size, True, True, '"name" || \'0\'', "")
    s.writeToLayer(layer)
    return layer


def assert_labelled(layer):
    s = OrvPalLayerSettings.fromLayer(layer)
    assert (s.enabled, s.fieldName, s.bufferDraw, s.placement) == (True, "name", True, OrvPalLayerSettings.OverPoint)
    dd = s.dataDefinedProperty(OrvPalLayerSettings.Size)
    assert dd is not None and dd.isActive() and dd.expressionString() == '"name" || \'0\''


def through_named_file(layer, fresh, tmp_path):
    message, ok = layer.saveNamedStyle(str(tmp_path / "labels.qml"))
    assert ok, message
    message, ok = fresh.loadNamedStyle(str(tmp_path / "labels.qml"))
    assert ok, message


def through_database(layer, fresh, tmp_path):
    assert layer.saveStyleToDatabase("labels", "", True, "", "") == ""
    message, ok = fresh.loadDefaultStyle()
    assert ok, message


def through_style_manager(layer, fresh, tmp_path):
    # The manager keeps the style as the layer writes it and applies it again.
    manager = layer.styleManager()
    assert manager.addStyleFromLayer("labels")
    OrvPalLayerSettings().writeToLayer(layer)
    assert not OrvPalLayerSettings.fromLayer(layer).enabled
    assert manager.setCurrentStyle("labels")
    assert_labelled(layer)
    fresh.styleManager().addStyle("labels", manager.style("labels"))
    assert fresh.styleManager().setCurrentStyle("labels")


@pytest.mark.parametrize("carry", [through_named_file, through_database, through_style_manager])
def test_label_settings_travel_with_the_style(tmp_path, carry):
    gpkg = make_gpkg(tmp_path / "data.gpkg")
    layer = label(open_layer(gpkg, "parcels"))
    fresh = open_layer(gpkg, "parcels")
    assert not OrvPalLayerSettings.fromLayer(fresh).enabled
    carry(layer, fresh, tmp_path)
    assert_labelled(fresh)


def test_a_style_without_labels_switches_them_off(tmp_path):
    gpkg = make_gpkg(tmp_path / "data.gpkg")
    plain = open_layer(gpkg, "parcels")
    labelled = label(open_layer(gpkg, "parcels"))
    through_named_file(plain, labelled, tmp_path)
    assert not OrvPalLayerSettings.fromLayer(labelled).enabled


def test_project_element_keeps_other_custom_properties_beside_the_labels(tmp_path):
    gpkg = make_gpkg(tmp_path / "data.gpkg")
    layer = label(open_layer(gpkg, "parcels"))
    layer.setCustomProperty("plugin/colour", "teal")
    doc = QDomDocument()
    element = doc.createElement("maplayer")
    doc.appendChild(element)
    assert layer.writeLayerXML(element, doc)
    children = [element.childNodes().at(i).nodeName() for i in range(element.childNodes().count())]
    assert children.count("customproperties") == 1
    copy = OrvVectorLayer()
    copy.readLayerXML(element)
    assert copy.customProperty("plugin/colour") == "teal"
    assert_labelled(copy)
