"""Helpers of the composer tests: XML snapshots of a composition."""
import subprocess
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


def write_places(path, count):
    """A GeoPackage of points named "Place NNNN" with a population, a ratio and a region."""
    from osgeo import ogr, osr
    driver = ogr.GetDriverByName("GPKG")
    ds = driver.CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("places", srs, ogr.wkbPoint)
    for name, kind in (("name", ogr.OFTString), ("pop", ogr.OFTInteger), ("ratio", ogr.OFTReal), ("region", ogr.OFTString)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    ds.StartTransaction()
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", "Place %04d" % i)
        f.SetField("pop", (i * 7919) % 1000)
        f.SetField("ratio", i / 8.0)
        f.SetField("region", "north" if i % 3 else "south")
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%f %f)" % (-9 + (i % 50) * 0.05, 37 + (i // 50) * 0.05)))
        layer.CreateFeature(f)
    ds.CommitTransaction()
    ds = None
    return str(path)


def ogr_rows(path, fields):
    from osgeo import ogr
    ds = ogr.Open(path)
    return [[f.GetField(name) for name in fields] for f in ds.GetLayer(0)]


def pdf_pages_text(path):
    import pypdf
    pages = len(pypdf.PdfReader(path).pages)
    return [subprocess.run(["pdftotext", "-layout", "-f", str(p), "-l", str(p), path, "-"], capture_output=True, text=True,
                           check=True).stdout for p in range(1, pages + 1)]


def registered_places(tmp_path, count):
    """Yields (path, layer) for a GeoPackage of count places whose layer is in
    the registry, and takes the layer out again if a test has not."""
    from orvo._core import OrvMapLayerRegistry, OrvVectorLayer

    path = write_places(tmp_path / "places.gpkg", count)
    layer = OrvVectorLayer(path + "|layername=places", "places", "ogr")
    assert layer.isValid()
    registry = OrvMapLayerRegistry.instance()
    registry.addMapLayer(layer)
    layer_id = layer.id()
    yield path, layer
    if registry.mapLayer(layer_id):
        registry.removeMapLayer(layer_id)


def text_table(composition, rows, height=60):
    """A text table of two columns holding rows, its first frame (80 mm wide,
    height high) at (10, 10), extended to the next page as the rows need."""
    from orvo._core import OrvComposerFrame, OrvComposerMultiFrame, OrvComposerTableColumn, OrvComposerTextTableV2
    table = OrvComposerTextTableV2(composition, False)
    table.setColumns([OrvComposerTableColumn("Key"), OrvComposerTableColumn("Value")])
    frame = OrvComposerFrame(composition, table, 10, 10, 80, height)
    composition.addItem(frame)
    composition.addMultiFrame(table)
    table.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    table.setContents(rows)
    return table
