"""Helpers shared by the GML and OGC tests."""
import json
import subprocess

from PyQt5.QtXml import QDomDocument

OGC = "http://www.opengis.net/ogc"
GML = "http://www.opengis.net/gml"


def element(xml):
    """The document element of namespace-aware parsed XML."""
    doc = QDomDocument()
    ok, msg, line, col = doc.setContent(xml, True)
    assert ok, msg
    return doc.documentElement()


def as_tree(elem):
    """(local name, attributes, text or children) of a DOM element."""
    children = []
    child = elem.firstChildElement()
    while not child.isNull():
        children.append(as_tree(child))
        child = child.nextSiblingElement()
    attrs = {}
    for i in range(elem.attributes().count()):
        a = elem.attributes().item(i).toAttr()
        if not a.name().startswith("xmlns"):
            attrs[a.name()] = a.value()
    return (elem.localName(), attrs, children if children else elem.text())


def write_gml(directory, collection, fmt):
    """A GML file written by ogr2ogr (dataset option FORMAT=fmt) from a GeoJSON collection."""
    src = directory / "places.geojson"
    src.write_text(json.dumps(collection))
    out = directory / "places.gml"
    subprocess.run(["ogr2ogr", "-f", "GML", str(out), str(src), "-dsco", "FORMAT=" + fmt], check=True)
    return out
