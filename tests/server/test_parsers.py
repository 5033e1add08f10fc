"""The project parsers, the configuration cache and the capabilities cache
as Python reaches them."""
import gc
import os

import pytest
from PyQt5.QtGui import QFont
from PyQt5.QtXml import QDomDocument


def project_document(project):
    doc = QDomDocument()
    with open(project, encoding="utf-8") as f:
        assert doc.setContent(f.read())
    return doc


def test_project_parser_keeps_its_document(project):
    from orvo import _server

    doc = project_document(project)
    parser = _server.OrvServerProjectParser(doc, project)
    copy = _server.OrvServerProjectParser(parser)
    del doc
    gc.collect()
    assert parser.projectTitle() == copy.projectTitle() == "Places of Portugal"
    # Copies share the document's nodes.
    title = parser.xmlDocument().documentElement().firstChildElement("title")
    title.firstChild().setNodeValue("Changed")
    assert copy.xmlDocument().documentElement().firstChildElement("title").text() == "Changed"
    del parser
    gc.collect()
    assert sorted(copy.projectLayerElementsByName()) == ["dem", "places"]
    assert _server.OrvServerProjectParser(None, project).xmlDocument() is None


def test_project_parser_layers_and_sets(project):
    from orvo import _core, _server

    parser = _server.OrvServerProjectParser(project_document(project), project)
    assert parser.mapLayerFromLayerId("no such id") is None
    elements = parser.projectLayerElementsById()
    layer = parser.mapLayerFromLayerId(parser.wfsLayers()[0])
    assert isinstance(layer, _core.OrvVectorLayer) and layer.isValid()
    assert parser.mapLayerFromLayerId(parser.wfsLayers()[0]) is layer
    crs = set()
    assert parser.crsSetForLayer(list(elements.values())[0], crs) and crs == set()
    assert parser.restrictedLayers() == []
    assert parser.projectCRS().authid() == "EPSG:4326"
    assert parser.wfsLayerNames() == ["places"] and parser.wcsLayerNames() == ["dem"]


def test_config_cache(project):
    from orvo import _server

    cache = _server.OrvConfigCache.instance()
    assert cache is _server.OrvConfigCache.instance()
    with pytest.raises(TypeError):
        _server.OrvConfigCache()
    with pytest.raises(TypeError):
        _server.OrvConfigCache.instance(1)
    wms = cache.wmsConfiguration(project, None)
    assert type(wms) is _server.OrvWMSConfigParser
    assert cache.wmsConfiguration(project, None, parameterMap={"a": "b"}) is wms
    with pytest.raises(TypeError):
        cache.wcsConfiguration(project)
    assert cache.wcsConfiguration(project, None).wcsLayers()
    assert sorted(cache.wfsConfiguration(project, None).wfstInsertLayers()) == cache.wfsConfiguration(project, None).wfsLayers()
    assert cache.serverConfiguration("/no/such/project.orvp") is None
    assert wms.maxWidth() == -1
    from orvo import _core
    assert wms.outputUnits() == _core.OrvMapRenderer.Pixels


def test_wms_project_parser_overrides_reach_native_calls(project, capfd):
    from orvo import _core, _server

    with pytest.raises(TypeError):
        _server.OrvWMSProjectParser(project, None)
    with pytest.raises(TypeError):
        _server.OrvWMSConfigParser()

    class Parser(_server.OrvWMSProjectParser):
        def tileRenderMode(self):
            return True

        def mapLayerFromStyle(self, name, style, useCache=True):
            self.asked = (name, style)
            return _server.OrvWMSProjectParser.mapLayerFromStyle(self, "places", "")

        def serviceUrl(self):
            return "http://override/" + _server.OrvWMSProjectParser.serviceUrl(self)

        def legendItemFont(self):
            return QFont("DejaVu Sans", 31)

    parser = Parser(project, None)
    crs = _core.OrvCoordinateReferenceSystem("EPSG:4326")
    # layerSet is the library's own code: it calls the override.
    ids = parser.layerSet(["anything"], ["x"], crs)
    assert parser.asked == ("anything", "x") and len(ids) == 1
    assert parser.serviceUrl() == "http://override/"
    assert parser.legendItemFont().pointSize() == 31
    copy = Parser(parser)
    assert copy.nLayers() == parser.nLayers() == 2

    class Broken(_server.OrvWMSProjectParser):
        def tileRenderMode(self):
            return True

        def mapLayerFromStyle(self, name, style, useCache=True):
            raise RuntimeError("broken override")

    with pytest.raises(Exception):
        Broken(project, None).layerSet(["places"], [""], crs)
    assert "broken override" in capfd.readouterr().err


PRIVATE_STEPS = ["addDrawingOrder", "addLayerStyles", "addLayers", "addOWSLayerStyles", "addOWSLayers", "annotationPosition",
                 "cleanupSvgAnnotationItems", "cleanupTextAnnotationItems", "composerByName", "createSvgAnnotationItems",
                 "createTextAnnotationItems", "drawAnnotationRectangle", "getCapaServiceUrl", "identifyDisabledLayers",
                 "projectLayerTreeGroup"]


def wms_parser(project, **methods):
    """A WMS project parser made in Python, with methods overridden."""
    from orvo import _server

    body = {"tileRenderMode": lambda self: True}
    body.update(methods)
    return type("Parser", (_server.OrvWMSProjectParser,), body)(project, None)


@pytest.mark.parametrize("name", PRIVATE_STEPS)
def test_private_steps_of_the_wms_project_parser_refuse_every_call(project, name):
    from orvo import _server

    for step in (getattr(_server.OrvWMSProjectParser, name), getattr(wms_parser(project), name)):
        for args in ((), (1, "x")):
            with pytest.raises(TypeError, match=r"OrvWMSProjectParser\.%s\(\) is a private method" % name):
                step(*args)
        with pytest.raises(TypeError):
            step(key=None)


def test_disabled_layers_are_the_parsers_own_whatever_a_subclass_says(project):
    def everything_disabled(self):
        self.asked = True
        return [layer.id() for layer in self.mapLayerFromStyle("places", "")]

    parser = wms_parser(project, identifyDisabledLayers=everything_disabled)
    doc = QDomDocument()
    capability = doc.createElement("Capability")
    doc.appendChild(capability)
    # The library's own code reads the disabled layers to mark layers queryable.
    parser.layersAndStylesCapabilities(capability, doc, "1.3.0")
    layers = capability.elementsByTagName("Layer")
    queryable = {layers.at(i).firstChildElement("Name").text(): layers.at(i).toElement().attribute("queryable")
                 for i in range(layers.size())}
    assert queryable["places"] == "1" and not hasattr(parser, "asked")


def test_group_layers_combine_the_crs_and_boxes_of_their_children(project_dir, qapp):
    import os
    import xml.etree.ElementTree as ET

    from orvo import _server
    from serverpeers import write_project

    path = write_project(os.path.join(project_dir, "extent"), entries=[
        ("/WMS/CrsList", ["EPSG:4326", "EPSG:3857"]), ("/WMS/Extent", ["-9", "37", "-7", "40"])])
    parser = _server.OrvServerProjectParser(project_document(path), path)
    doc = QDomDocument()
    doc.setContent("<Layer><Name>g</Name>"
                   "<Layer><CRS>EPSG:4326</CRS><CRS>EPSG:3857</CRS><EX_GeographicBoundingBox><westBoundLongitude>-10</westBoundLongitude>"
                   "<eastBoundLongitude>-8</eastBoundLongitude><southBoundLatitude>38</southBoundLatitude><northBoundLatitude>39</northBoundLatitude>"
                   "</EX_GeographicBoundingBox></Layer>"
                   "<Layer><CRS>EPSG:4326</CRS><EX_GeographicBoundingBox><westBoundLongitude>-9</westBoundLongitude>"
                   "<eastBoundLongitude>-6</eastBoundLongitude><southBoundLatitude>36</southBoundLatitude><northBoundLatitude>41</northBoundLatitude>"
                   "</EX_GeographicBoundingBox></Layer></Layer>")

    def combined(**kwargs):
        copy = doc.cloneNode(True).toDocument()
        group = copy.documentElement()
        parser.combineExtentAndCrsOfGroupChildren(group, copy, **kwargs)
        root = ET.fromstring(copy.toString())
        box = root.find("EX_GeographicBoundingBox")
        return ([e.text for e in root.findall("CRS")], [float(box.findtext(k)) for k in (
            "westBoundLongitude", "southBoundLatitude", "eastBoundLongitude", "northBoundLatitude")],
            [e.tag for e in root])

    crs, box, tags = combined()
    # The CRSs every child has; the union of their boxes, before the children.
    assert crs == ["EPSG:4326"] and box == [-10, 36, -6, 41]
    assert tags == ["Name", "CRS", "EX_GeographicBoundingBox", "BoundingBox", "Layer", "Layer"]
    # Within the project's extent when asked.
    assert combined(considerMapExtent=True)[1] == [-9, 37, -7, 40]


def test_capabilities_cache_keeps_copies():
    from orvo import _server

    cache = _server.OrvCapabilitiesCache()
    doc = QDomDocument()
    doc.setContent("<caps><title>One</title></caps>")
    cache.insertCapabilitiesDocument("p.orvp", "k", doc)
    cache.insertCapabilitiesDocument("p.orvp", "none", None)
    doc.documentElement().setAttribute("changed", "yes")
    del doc
    gc.collect()
    found = cache.searchCapabilitiesDocument("p.orvp", "k")
    assert found.documentElement().firstChildElement("title").text() == "One"
    assert not found.documentElement().hasAttribute("changed")
    assert cache.searchCapabilitiesDocument("p.orvp", "none") is None
    cache.removeCapabilitiesDocument("p.orvp")
    assert cache.searchCapabilitiesDocument("p.orvp", "k") is None
    with pytest.raises(TypeError):
        _server.OrvCapabilitiesCache(1)


def caps_document(title):
    doc = QDomDocument()
    doc.setContent("<caps><title>%s</title></caps>" % title)
    return doc


def caps_title(found):
    return found.documentElement().firstChildElement("title").text() if found is not None else None


def test_capabilities_cache_keeps_the_documents_used_last():
    from orvo import _server

    cache = _server.OrvCapabilitiesCache()
    for i in range(10):
        cache.insertCapabilitiesDocument("p.orvp", "k%d" % i, caps_document("doc %d" % i))
    kept = cache.searchCapabilitiesDocument("p.orvp", "k0")
    # Used again, k0 outlives k1 when an eleventh document comes.
    cache.insertCapabilitiesDocument("p.orvp", "k10", caps_document("doc 10"))
    assert caps_title(cache.searchCapabilitiesDocument("p.orvp", "k1")) is None
    assert [caps_title(cache.searchCapabilitiesDocument("p.orvp", "k%d" % i)) for i in (0, 2, 9, 10)] == \
        ["doc 0", "doc 2", "doc 9", "doc 10"]
    # A document found before stays readable once the cache lets it go.
    for i in range(11, 30):
        cache.insertCapabilitiesDocument("p.orvp", "k%d" % i, caps_document("doc %d" % i))
    assert cache.searchCapabilitiesDocument("p.orvp", "k0") is None
    gc.collect()
    assert caps_title(kept) == "doc 0"
    # Projects: the forty used last.
    for i in range(40):
        cache.insertCapabilitiesDocument("q%d.orvp" % i, "k", caps_document("q%d" % i))
    assert cache.searchCapabilitiesDocument("p.orvp", "k29") is None
    assert caps_title(cache.searchCapabilitiesDocument("q0.orvp", "k")) == "q0"


def test_capabilities_cache_drops_the_documents_of_a_changed_file(tmp_path):
    from orvo import _server

    path = str(tmp_path / "p.orvp")
    with open(path, "w") as f:
        f.write("<orvo-project/>")
    cache = _server.OrvCapabilitiesCache()
    cache.insertCapabilitiesDocument(path, "k", caps_document("before"))
    assert caps_title(cache.searchCapabilitiesDocument(path, "k")) == "before"
    with open(path, "w") as f:
        f.write("<orvo-project version='2'/>")
    assert cache.searchCapabilitiesDocument(path, "k") is None


def test_config_cache_lets_go_of_the_projects_used_least_recently(project, tmp_path):
    import shutil

    from orvo import _server

    copies = [str(tmp_path / ("copy%d.orvp" % i)) for i in range(41)]
    for path in copies:
        shutil.copy(project, path)
    cache = _server.OrvConfigCache.instance()
    first = cache.serverConfiguration(copies[0])
    assert first.projectTitle() == "Places of Portugal"
    for path in copies[1:]:
        assert cache.serverConfiguration(path).projectTitle() == "Places of Portugal"
    # Let go (its document and layers), yet a valid object, and read again
    # on its next use.
    assert first.projectTitle() != "Places of Portugal" and not first.projectLayerElements()
    assert cache.serverConfiguration(copies[0]) is first
    assert first.projectTitle() == "Places of Portugal"


def test_capabilities_name_the_project_as_cleaned(server):
    body = server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=././/./project.orvp")[1]
    assert b"MAP=project.orvp" in body and b"MAP=./" not in body
