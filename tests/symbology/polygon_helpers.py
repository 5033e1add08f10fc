"""Memory polygon layers and fill symbols for the renderer tests."""
from PyQt5.QtGui import QColor

from orvo._core import OrvFeature, OrvFillSymbolV2, OrvGeometry, OrvVectorLayer


def polygon_layer(rows, fields="field=cls:string&field=h:double", crs="EPSG:3857"):
    """A memory polygon layer; rows are (wkt, attributes...)."""
    layer = OrvVectorLayer("Polygon?crs=%s&%s" % (crs, fields), "polygons", "memory")
    assert layer.isValid()
    features = []
    for wkt, *attrs in rows:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        f.setAttributes(list(attrs))
        features.append(f)
    ok, _ = layer.dataProvider().addFeatures(features)
    assert ok
    layer.updateExtents()
    return layer


def fill(colour):
    c = QColor(colour)
    return OrvFillSymbolV2.createSimple({"color": "%d,%d,%d" % (c.red(), c.green(), c.blue()), "outline_style": "no"})


def square(x0, y0, x1, y1):
    return "Polygon((%g %g, %g %g, %g %g, %g %g, %g %g))" % (x0, y0, x1, y0, x1, y1, x0, y1, x0, y0)
