"""A plug-in layer kind over a file of features: the layer's source is a
file that OGR reads (the extent comes from it), its style one colour. A
layer whose file is missing is not valid, as a data layer would be."""
import os

from osgeo import ogr
from orvo._core import OrvPluginLayer, OrvPluginLayerRegistry, OrvPluginLayerType, OrvRectangle

KIND = "ogrfile"


class FileLayer(OrvPluginLayer):
    def __init__(self, name=""):
        super().__init__(KIND, name)
        self.colour = "red"

    def open(self, path):
        self.setSource(path)
        ds = ogr.Open(path) if os.path.exists(path) else None
        if ds is None:
            self.setValid(False)
            return False
        xmin, xmax, ymin, ymax = ds.GetLayer(0).GetExtent()
        self.setExtent(OrvRectangle(xmin, ymin, xmax, ymax))
        self.setValid(True)
        return True

    def readXml(self, node):
        # The common members (the source, already resolved) are read first.
        return self.open(self.source()) and OrvPluginLayer.readXml(self, node)

    def readSymbology(self, node, message):
        e = node.firstChildElement("colour")
        if e.isNull():
            return False, "no colour"
        self.colour = e.text()
        return True, ""

    def writeSymbology(self, node, doc, message):
        e = doc.createElement("colour")
        e.appendChild(doc.createTextNode(self.colour))
        node.appendChild(e)
        return True, ""


class FileLayerType(OrvPluginLayerType):
    def __init__(self):
        super().__init__(KIND)

    def createLayer(self, uri=None):
        layer = FileLayer()
        if uri:
            layer.open(uri)
        return layer


def register():
    registry = OrvPluginLayerRegistry.instance()
    if KIND not in registry.pluginLayerTypes():
        registry.addPluginLayerType(FileLayerType())


def write_points(path, points, driver="GeoJSON"):
    """A file of point features (name, x, y) written with OGR."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    layer = ds.CreateLayer("points", geom_type=ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for name, x, y in points:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    ds = None
    return path
