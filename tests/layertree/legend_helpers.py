"""Layers with known renderers for the legend tests."""
from PyQt5.QtGui import QColor

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFeature, OrvGeometry, OrvMarkerSymbolV2, OrvPoint,
                        OrvRendererCategoryV2, OrvSingleSymbolRendererV2, OrvVectorLayer)


def marker(colour, size="4", shape="square"):
    c = QColor(colour)
    return OrvMarkerSymbolV2.createSimple({"name": shape, "color": "%d,%d,%d" % (c.red(), c.green(), c.blue()),
                                           "size": size, "outline_style": "no"})


def point_layer(name, rows=(), colour="#808080"):
    """A memory point layer (field "cls") drawn with one square marker."""
    layer = OrvVectorLayer("Point?crs=EPSG:3857&field=cls:string", name, "memory")
    assert layer.isValid()
    features = []
    for x, y, cls in rows:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        f.setAttributes([cls])
        features.append(f)
    if features:
        ok, _ = layer.dataProvider().addFeatures(features)
        assert ok
        layer.updateExtents()
    layer.setRendererV2(OrvSingleSymbolRendererV2(marker(colour)))
    return layer


def categorized_layer(name, colours, rows=()):
    """A point layer with one category (value, label and colour) per entry
    of colours, in its order."""
    layer = point_layer(name, rows)
    cats = [OrvRendererCategoryV2(value, marker(colour), value) for value, colour in colours.items()]
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    return layer
