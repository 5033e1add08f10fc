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


def export_atlas(composition, coverage, feature_filter, path):
    """Exports the atlas of the features of coverage that pass the filter as
    the PDF path."""
    from orvo._core import OrvComposition
    atlas = composition.atlasComposition()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)
    atlas.setFilterFeatures(True)
    atlas.setFeatureFilter(feature_filter)
    assert composition.setAtlasMode(OrvComposition.ExportAtlas)
    assert composition.exportAsPDF(path)
    return path
