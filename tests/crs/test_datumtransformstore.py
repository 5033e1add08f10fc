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


def test_entries_and_transforms_of_layers():
    from osgeo import osr
    from orvo._core import OrvPoint, OrvVectorLayer
    store = OrvDatumTransformStore(OrvCoordinateReferenceSystem("EPSG:4326"))
    same = OrvVectorLayer("Point?crs=EPSG:4326", "same", "memory")
    other = OrvVectorLayer("Point?crs=EPSG:3857", "other", "memory")
    store.addEntry(other.id(), "EPSG:3857", "EPSG:4326", -1, -1)
    assert store.hasEntryForLayer(other) and not store.hasEntryForLayer(same)
    assert not store.hasEntryForLayer(None) and store.transformation(None) is None
    # No transform where the layer is in the destination CRS already.
    assert store.transformation(same) is None
    t = store.transformation(other)
    assert t is not None
    p = t.transform(OrvPoint(1113194.9079327357, 2273030.926987689))
    src, dst = osr.SpatialReference(), osr.SpatialReference()
    src.ImportFromEPSG(3857)
    dst.ImportFromEPSG(4326)
    dst.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    x, y, _ = osr.CoordinateTransformation(src, dst).TransformPoint(1113194.9079327357, 2273030.926987689)
    assert (p.x(), p.y()) == pytest.approx((x, y), abs=1e-9)
    # The transform belongs to the store's cache: dropping the wrapper leaves it.
    del t
    assert store.transformation(other).transform(OrvPoint(0, 0)).x() == pytest.approx(0)
