"""Helpers of the composer tests: XML snapshots of a composition."""
import xml.etree.ElementTree as ET

from PyQt5.QtXml import QDomDocument


def composition_xml(composition):
    """The composition's XML in canonical form (attributes sorted), comparable
    between processes."""
    doc = QDomDocument()
    root = doc.createElement("Composer")
    doc.appendChild(root)
    assert composition.writeXML(root, doc)
    return ET.canonicalize(doc.toString(), strip_text=True)


def template_of(composition):
    doc = QDomDocument()
    root = doc.createElement("Composer")
    doc.appendChild(root)
    assert composition.writeXML(root, doc)
    return doc


def items_of(composition, kind):
    """The composition's items of a Python class, top first."""
    return [i for i in composition.itemsModel().zOrderList() if isinstance(i, kind)]
