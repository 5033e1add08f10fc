import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvCoordinateReferenceSystem, OrvDatumTransformStore, OrvLayerCoordinateTransform


def entries(store):
    doc = QDomDocument()
    root = doc.createElement("project")
    doc.appendChild(root)
    store.writeXML(root, doc)
    info = root.firstChildElement("layer_coordinate_transform_info")
    found = {}
    e = info.firstChildElement("layer_coordinate_transform")
    while not e.isNull():
        found[e.attribute("layerid")] = (e.attribute("srcAuthId"), e.attribute("destAuthId"),
                                         int(e.attribute("srcDatumTransform")), int(e.attribute("destDatumTransform")))
        e = e.nextSiblingElement("layer_coordinate_transform")
    return found, root


def test_entries_written_and_read_back():
    store = OrvDatumTransformStore(OrvCoordinateReferenceSystem("EPSG:4326"))
    store.addEntry("roads_1", "EPSG:4230", "EPSG:4326", 1311, -1)
    store.addEntry("rivers \"2\" <&>", "EPSG:27700", "EPSG:4326", -1, 1195)
    found, root = entries(store)
    assert found == {"roads_1": ("EPSG:4230", "EPSG:4326", 1311, -1),
                     "rivers \"2\" <&>": ("EPSG:27700", "EPSG:4326", -1, 1195)}
    other = OrvDatumTransformStore(OrvCoordinateReferenceSystem("EPSG:4326"))
    other.readXML(root)
    assert entries(other)[0] == found
    store.clear()
    assert entries(store)[0] == {}
    other.readXML(QDomDocument().createElement("empty"))
    assert entries(other)[0] == {}


def test_copy_is_independent():
    store = OrvDatumTransformStore(OrvCoordinateReferenceSystem("EPSG:3857"))
    store.addEntry("a", "EPSG:4230", "EPSG:3857", 1311, -1)
    copy = OrvDatumTransformStore(store)
    store.addEntry("b", "EPSG:4230", "EPSG:3857", 1612, -1)
    copy.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:4326"))
    assert set(entries(store)[0]) == {"a", "b"}
    assert set(entries(copy)[0]) == {"a"}


@pytest.mark.parametrize("args", [(None,), ("EPSG:4326",), ()])
def test_store_needs_a_crs_or_a_store(args):
    with pytest.raises(TypeError):
        OrvDatumTransformStore(*args)


def test_layer_coordinate_transform_record():
    t = OrvLayerCoordinateTransform()
    assert (t.srcAuthId, t.destAuthId, t.srcDatumTransform, t.destDatumTransform) == ("", "", 0, 0)
    t.srcAuthId = "EPSG:4230"
    t.destAuthId = "EPSG:4326"
    t.srcDatumTransform = 3
    assert t.srcAuthId == "EPSG:4230" and t.srcDatumTransform == 3
    with pytest.raises(TypeError):
        t.srcDatumTransform = "three"
    assert t.srcDatumTransform == 3
    with pytest.raises(TypeError):
        t.destAuthId = 5
    assert t.destAuthId == "EPSG:4326"
    copy = OrvLayerCoordinateTransform(t)
    t.srcAuthId = "EPSG:27700"
    assert copy.srcAuthId == "EPSG:4230" and copy.srcDatumTransform == 3
