"""Diagram layer settings: members, ownership of the renderer and transforms, copies, XML and the layer's members."""
import gc

import pytest

from PyQt5.QtXml import QDomDocument
from PyQt5.QtCore import QVariant

from orvo._core import (OrvCoordinateReferenceSystem, OrvCoordinateTransform, OrvDiagramLayerSettings, OrvField, OrvFields,
                        OrvMapToPixel, OrvPieDiagram, OrvSingleCategoryDiagramRenderer, OrvVectorLayer)

from diagram_helpers import RED, map_to_pixel, settings


def renderer():
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a"], [RED]))
    r.setDiagram(OrvPieDiagram())
    return r


def test_members_and_accessors_share_storage():
    s = OrvDiagramLayerSettings()
    s.setPlacement(OrvDiagramLayerSettings.Line)
    assert s.placement == OrvDiagramLayerSettings.Line == s.getPlacement() == 2
    s.placement = 4
    assert s.getPlacement() == OrvDiagramLayerSettings.Horizontal
    s.placementFlags = OrvDiagramLayerSettings.OnLine | OrvDiagramLayerSettings.MapOrientation
    assert s.linePlacementFlags() == 9
    s.setDistance(2.5)
    s.setPriority(7)
    s.setZIndex(1.5)
    s.setIsObstacle(True)
    s.setShowAllDiagrams(False)
    assert (s.dist, s.priority, s.zIndex, s.obstacle, s.showAll) == (2.5, 7, 1.5, True, False)
    with pytest.raises((OverflowError, TypeError)):
        s.setLinePlacementFlags(-1)
    for getter in (s.getRenderer, s.coordinateTransform):
        assert getter() is None
    assert s.renderer is None and s.ct is None and s.xform is None


def test_fields_member_is_the_records():
    s = OrvDiagramLayerSettings()
    f = s.fields
    assert s.fields is f
    f.append(OrvField("a", QVariant.Int))
    assert OrvDiagramLayerSettings(s).fields.count() == 1


def test_unknown_placement_is_stored_and_handled():
    s = OrvDiagramLayerSettings()
    s.placement = 99
    assert int(s.placement) == 99
    doc = QDomDocument()
    root = doc.createElement("maplayer")
    s.writeXML(root, doc, None)
    back = OrvDiagramLayerSettings()
    back.readXML(root.firstChildElement("DiagramLayerSettings"), None)
    assert back.placement == OrvDiagramLayerSettings.AroundPoint


def test_renderer_attribute_keeps_the_object_alive():
    s = OrvDiagramLayerSettings()
    s.renderer = renderer()          # no other reference: the record keeps it
    gc.collect()
    assert s.renderer.rendererName() == "SingleCategory"
    assert s.getRenderer() is s.renderer
    m = map_to_pixel()
    m.setMapUnitsPerPixel(4.0)
    s.xform = m
    del m
    gc.collect()
    assert s.xform.mapUnitsPerPixel() == 4.0
    t = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"))
    s.ct = t
    assert s.coordinateTransform() is t


def test_set_renderer_hands_it_over():
    s = OrvDiagramLayerSettings()
    r = renderer()
    s.setRenderer(r)
    other = OrvDiagramLayerSettings()
    other.setRenderer(r)                            # held by s: other gets a copy
    assert other.getRenderer() is not r and s.getRenderer() is r
    assert other.getRenderer().rendererName() == "SingleCategory"
    s.setRenderer(renderer())
    assert r.rendererName() == "SingleCategory"     # the replaced renderer went back to Python
    copy = OrvDiagramLayerSettings(s)
    assert copy.getRenderer() is not None and copy.getRenderer() is not s.getRenderer()
    del s
    gc.collect()
    assert copy.getRenderer().diagram().diagramName() == "Pie"
    t = OrvCoordinateTransform(OrvCoordinateReferenceSystem("EPSG:4326"), OrvCoordinateReferenceSystem("EPSG:3857"))
    copy.setCoordinateTransform(t)
    assert copy.coordinateTransform().destCRS().authid() == "EPSG:3857"
    copy.setCoordinateTransform(None)
    assert copy.coordinateTransform() is None and t.destCRS().authid() == "EPSG:3857"


def test_xml_round_trip_and_referenced_fields():
    s = OrvDiagramLayerSettings()
    s.placement = OrvDiagramLayerSettings.OverPoint
    s.placementFlags = 6
    s.priority = 3
    s.zIndex = 2.0
    s.obstacle = True
    s.dist = 1.25
    s.xPosColumn = 1
    s.yPosColumn = 2
    s.showAll = False
    doc = QDomDocument()
    root = doc.createElement("maplayer")
    s.writeXML(root, doc, None)
    back = OrvDiagramLayerSettings()
    back.readXML(root.firstChildElement("DiagramLayerSettings"), None)
    for name in ("placement", "placementFlags", "priority", "zIndex", "obstacle", "dist", "xPosColumn", "yPosColumn", "showAll"):
        assert getattr(back, name) == getattr(s, name), name
    fields = OrvFields()
    for name in ("a", "x", "y"):
        fields.append(OrvField(name, QVariant.Double))
    s.setRenderer(renderer())
    assert sorted(s.referencedFields(fields=fields)) == ["a", "x", "y"]


def test_layer_members():
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=a:double", "d", "memory")
    assert vl.diagramRenderer() is None and vl.diagramLayerSettings() is None and not vl.diagramsEnabled()
    r = renderer()
    vl.setDiagramRenderer(r)
    assert vl.diagramRenderer() is r and vl.diagramsEnabled()
    s = OrvDiagramLayerSettings()
    s.priority = 9
    vl.setDiagramLayerSettings(s)
    held = vl.diagramLayerSettings()
    s.priority = 1
    assert held.priority == 9
    s.priority = 2
    vl.setDiagramLayerSettings(s)
    assert held.priority == 2                      # the layer keeps one record
    held.renderer = renderer()                     # a layer's record takes a copy
    gc.collect()
    assert held.renderer.rendererName() == "SingleCategory"
    vl.setDiagramRenderer(None)
    assert r.rendererName() == "SingleCategory" and not vl.diagramsEnabled()
