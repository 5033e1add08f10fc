"""Memory layers with known features and a render through a map render job,
for the renderer tests."""
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvMapRendererSequentialJob, OrvMapSettings,
                        OrvMarkerSymbolV2, OrvPoint, OrvRectangle, OrvVectorLayer)

WHITE = QColor(255, 255, 255)


def point_layer(rows, fields="field=cls:string&field=v:double", crs="EPSG:3857"):
    """A memory point layer; rows are (x, y, attributes...)."""
    layer = OrvVectorLayer("Point?crs=%s&%s" % (crs, fields), "points", "memory")
    assert layer.isValid()
    features = []
    for x, y, *attrs in rows:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        f.setAttributes(list(attrs))
        features.append(f)
    ok, _ = layer.dataProvider().addFeatures(features)
    assert ok
    layer.updateExtents()
    return layer


def marker(colour, size="3", shape="square", unit=None):
    c = QColor(colour)
    props = {"name": shape, "color": "%d,%d,%d" % (c.red(), c.green(), c.blue()), "size": size, "outline_style": "no"}
    if unit:
        props["size_unit"] = unit
    return OrvMarkerSymbolV2.createSimple(props)


def render(layers, extent=(0, 0, 100, 100), size=(100, 100)):
    """The image of the layers over a white background: one map unit is one
    pixel for the default extent and size, y upwards."""
    registry = OrvMapLayerRegistry.instance()
    for layer in layers:
        if registry.mapLayer(layer.id()) is None:
            registry.addMapLayer(layer, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(OrvRectangle(*extent))
    ms.setBackgroundColor(WHITE)
    ms.setLayers([layer.id() for layer in layers])
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage(), [e.message for e in job.errors()]


def colour_at(img, x, y):
    return QColor(img.pixel(x, y)).name()


def count_colour(img, colour):
    rgb = QColor(colour).rgb()
    return sum(1 for y in range(img.height()) for x in range(img.width()) if img.pixel(x, y) == rgb)
