"""Layers for the render job tests: a Python layer whose Python renderer
draws known shapes, and the native shape layer of native/shape_layer.cpp."""
import ctypes
import json
import os
import pathlib
import subprocess
import sys
import time

from PyQt5.QtCore import QPointF, QSize, Qt
from PyQt5.QtGui import QColor, QPolygonF

from orvo._core import (OrvCoordinateReferenceSystem, OrvMapLayer, OrvMapLayerRegistry, OrvMapLayerRenderer,
                        OrvMapSettings, OrvPoint, OrvRectangle)

BACKGROUND = QColor(255, 255, 255)


class ShapeRenderer(OrvMapLayerRenderer):
    """Fills each polygon of its layer (in the layer's CRS) in its colour;
    may first wait (watching for a stop request) or raise."""

    def __init__(self, layer_id, shapes, context, wait=0.0, fail=None, log=None):
        super().__init__(layer_id)
        self.shapes, self.context, self.wait, self.fail, self.log = shapes, context, wait, fail, log

    def render(self):
        if self.log is not None:
            self.log.append(self.layerID())
        end = time.monotonic() + self.wait
        while time.monotonic() < end:
            if self.context.renderingStopped():
                return False
            time.sleep(0.005)
        if self.fail:
            raise RuntimeError(self.fail)
        painter = self.context.painter()
        m2p = self.context.mapToPixel()
        ct = self.context.coordinateTransform()
        painter.setPen(Qt.NoPen)
        for coords, colour in self.shapes:
            poly = QPolygonF()
            for x, y in coords:
                p = OrvPoint(x, y)
                if ct is not None:
                    p = ct.transform(p)
                p = m2p.transform(p)
                poly.append(QPointF(p.x(), p.y()))
            painter.setBrush(QColor(colour))
            painter.drawPolygon(poly)
        return True


class ShapeLayer(OrvMapLayer):
    def __init__(self, shapes, crs="EPSG:3857", wait=0.0, fail=None, renderer=True, log=None):
        super().__init__(OrvMapLayer.PluginLayer, "shapes")
        self.shapes, self.wait, self.fail, self.give_renderer, self.log = shapes, wait, fail, renderer, log
        self.setCrs(OrvCoordinateReferenceSystem(crs))
        xs = [x for coords, _ in shapes for x, _ in coords] or [0]
        ys = [y for coords, _ in shapes for _, y in coords] or [0]
        self.setExtent(OrvRectangle(min(xs), min(ys), max(xs), max(ys)))
        self.setValid(True)

    def createMapRenderer(self, context):
        if not self.give_renderer:
            return None
        return ShapeRenderer(self.id(), self.shapes, context, self.wait, self.fail, self.log)

    def readSymbology(self, node, message):
        return True, ""

    def writeSymbology(self, node, doc, message):
        return True, ""


def rect(xmin, ymin, xmax, ymax):
    return [(xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax)]


def register(*layers):
    OrvMapLayerRegistry.instance().addMapLayers(list(layers), False)
    return [layer.id() for layer in layers]


def unregister_all():
    OrvMapLayerRegistry.instance().removeAllMapLayers()


_native = None


def native_layer(rect_, argb, crs="EPSG:3857", squares=0, busy_ms=0):
    """Adds a native shape layer to the registry; returns its id."""
    global _native
    if _native is None:
        _native = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libshape_layer.so"))
        _native.orvtest_add_shape_layer.argtypes = [ctypes.c_char_p] + [ctypes.c_double] * 4 + [
            ctypes.c_uint, ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    buf = ctypes.create_string_buffer(256)
    _native.orvtest_add_shape_layer(crs.encode(), *rect_, argb, squares, busy_ms, buf, 256)
    return buf.value.decode()


def settings(layer_ids, extent=(0, 0, 100, 100), size=(100, 100), crs="EPSG:3857", antialias=False):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    ms.setExtent(OrvRectangle(*extent))
    ms.setOutputSize(QSize(*size))
    ms.setBackgroundColor(BACKGROUND)
    ms.setLayers(layer_ids)
    ms.setFlag(OrvMapSettings.Antialiasing, antialias)
    return ms


def pixel(image, x, y):
    return QColor(image.pixel(x, y)).getRgb()


def qts_own_pngs(folder, images, writer_texts=()):
    """The files Qt's own writer makes of each (name, image, quality) in a
    process without the library, as {name: path}: the image's pixels, colour
    table, offset, resolution and text keys go to the child as they are, and
    the (key, text) pairs of writer_texts to its QImageWriter. An image Qt's
    writer refuses has no file."""
    specs = []
    for name, image, quality in images:
        raw = folder / (name + ".raw")
        data = image.constBits()
        data.setsize(image.sizeInBytes())
        raw.write_bytes(bytes(data))
        specs.append({"raw": str(raw), "out": str(folder / (name + ".png")), "width": image.width(),
                      "height": image.height(), "bpl": image.bytesPerLine(), "format": int(image.format()),
                      "table": [int(c) for c in image.colorTable()], "offset": [image.offset().x(), image.offset().y()],
                      "dpm": [image.dotsPerMeterX(), image.dotsPerMeterY()],
                      "texts": {k: image.text(k) for k in image.textKeys()}, "quality": quality,
                      "writer_texts": list(writer_texts)})
    spec_path = folder / "qt-specs.json"
    spec_path.write_text(json.dumps(specs))
    script = """import json, os, sys
from PyQt5.QtCore import QPoint
from PyQt5.QtGui import QImage, QImageWriter
assert 'orvo' not in sys.modules
for spec in json.load(open(sys.argv[1])):
    data = open(spec['raw'], 'rb').read()
    image = QImage(data, spec['width'], spec['height'], spec['bpl'], QImage.Format(spec['format'])).copy()
    if spec['table']:
        image.setColorTable(spec['table'])
    image.setOffset(QPoint(*spec['offset']))
    image.setDotsPerMeterX(spec['dpm'][0])
    image.setDotsPerMeterY(spec['dpm'][1])
    for key, value in spec['texts'].items():
        image.setText(key, value)
    writer = QImageWriter(spec['out'], b'png')
    writer.setQuality(spec['quality'])
    for key, value in spec['writer_texts']:
        writer.setText(key, value)
    if not writer.write(image):
        os.remove(spec['out'])
"""
    subprocess.run([sys.executable, "-c", script, str(spec_path)], check=True, env=dict(os.environ, PYTHONPATH=""))
    return {spec["out"].rsplit("/", 1)[1][:-4]: pathlib.Path(spec["out"]) for spec in specs if os.path.exists(spec["out"])}


def qts_own_png(folder, image, name="qt", quality=-1):
    """The file Qt's own writer makes of the image, in a process without the library."""
    return qts_own_pngs(folder, [(name, image, quality)])[name]
