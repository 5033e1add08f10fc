"""Layers, settings and renders for the labeling tests."""
import math

import numpy as np

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvNullSymbolRenderer,
                        OrvMapRendererParallelJob, OrvMapRendererSequentialJob, OrvMapSettings, OrvPalLayerSettings,
                        OrvPoint, OrvRectangle, OrvVectorLayer)

SIZE = 400          # output pixels, square
EXTENT = 1000.0     # map units, square: 2.5 map units per pixel
MUPP = EXTENT / SIZE


def make_layer(kind, geometries, fields="field=name:string&field=v:double", values=None):
    vl = OrvVectorLayer("%s?crs=EPSG:3857&%s" % (kind, fields), "labels", "memory")
    feats = []
    for i, g in enumerate(geometries):
        f = OrvFeature(vl.fields())
        f.setAttributes(values[i] if values else ["L%d" % i, float(i)])
        f.setGeometry(g)
        feats.append(f)
    ok, _ = vl.dataProvider().addFeatures(feats)
    assert ok
    # Only the labels are drawn: the features themselves would add colours.
    vl.setRendererV2(OrvNullSymbolRenderer())
    return vl


def point(x, y):
    return OrvGeometry.fromPoint(OrvPoint(x, y))


def settings(field="name", **attrs):
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = field
    s.textColor = QColor(255, 0, 0)
    for k, v in attrs.items():
        setattr(s, k, v)
    return s


def render(layers, parallel=False, size=SIZE, extent=EXTENT, dpi=96):
    reg = OrvMapLayerRegistry.instance()
    for vl in layers:
        if reg.mapLayer(vl.id()) is None:
            reg.addMapLayer(vl, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(size, size))
    ms.setOutputDpi(dpi)
    ms.setExtent(OrvRectangle(0, 0, extent, extent))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([vl.id() for vl in layers])
    job = (OrvMapRendererParallelJob if parallel else OrvMapRendererSequentialJob)(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    results = job.takeLabelingResults()
    return image, results


def all_labels(results):
    return results.labelsWithinRect(OrvRectangle(-1e9, -1e9, 1e9, 1e9))


def coloured(image, test):
    """The pixels (x, y) of the image whose colour passes test(r, g, b) (arrays)."""
    from PyQt5.QtGui import QImage
    img = image.convertToFormat(QImage.Format_ARGB32)
    ptr = img.constBits()
    ptr.setsize(img.height() * img.bytesPerLine())
    a = np.frombuffer(ptr, np.uint8).reshape(img.height(), img.bytesPerLine() // 4, 4)[:, :img.width()]
    b, g, r = a[..., 0].astype(int), a[..., 1].astype(int), a[..., 2].astype(int)
    ys, xs = np.nonzero(test(r, g, b))
    return list(zip(xs.tolist(), ys.tolist()))


def is_red(r, g, b):
    return (r > 150) & (g < 100) & (b < 100)


def to_pixel(x, y):
    return x / MUPP, (EXTENT - y) / MUPP


def rects_overlap(a, b):
    return (a.xMinimum() < b.xMaximum() - 1e-9 and b.xMinimum() < a.xMaximum() - 1e-9
            and a.yMinimum() < b.yMaximum() - 1e-9 and b.yMinimum() < a.yMaximum() - 1e-9)

