"""An atlas of 200 A4 pages, each a map of a 50,000-polygon GeoPackage layer
zoomed to one feature of a coverage layer (with a 10 % margin), exported to
one PDF: our composition (its atlas driving a map drawn by the custom painter
render job) against Mapnik drawing the same 200 maps into one PDF through
Cairo. Prints the ratio (ours / Mapnik; below 1 ours is faster) and both PDF
sizes:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/composer/bench_atlas_mapnik.py [polygons] [pages]
"""
import os
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import cairo  # noqa: E402
import mapnik  # noqa: E402
import numpy  # noqa: E402
from osgeo import ogr, osr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "rendering"))
from benchtools import compare  # noqa: E402
from bench_render_mapnik import EXTENT, POLYGON_STYLE, mapnik_map, ours_layers, write_data  # noqa: E402

from PyQt5.QtCore import QRectF, QSize  # noqa: E402
from PyQt5.QtGui import QColor  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

app = QApplication([])
from orvo._core import (OrvComposerItem, OrvComposition, OrvCoordinateReferenceSystem, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapRendererCustomPainterJob, OrvMapSettings, OrvRectangle, OrvVectorLayer)

PAGE = (210.0, 297.0)
MAP = QRectF(10, 10, 190, 277)  # millimetres on the page
DPI = 300
MARGIN = 0.1


def write_coverage(path, pages, seed=5):
    """pages squares of 60 km, one a page, spread over the extent."""
    rng = numpy.random.default_rng(seed)
    ds = ogr.Open(path, 1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    layer = ds.CreateLayer("pages", srs, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for i in range(pages):
        x = rng.uniform(EXTENT[0] + 60000, EXTENT[2] - 60000)
        y = rng.uniform(EXTENT[1] + 60000, EXTENT[3] - 60000)
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(0, "page %d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((%f %f,%f %f,%f %f,%f %f,%f %f))" % (
            x - 30000, y - 30000, x + 30000, y - 30000, x + 30000, y + 30000, x - 30000, y + 30000, x - 30000, y - 30000)))
        layer.CreateFeature(f)
    ds = None


def fitted(box, width, height):
    """box (xmin, ymin, xmax, ymax) grown by the margin and widened to the
    shape width x height."""
    xmin, ymin, xmax, ymax = box
    w, h = (xmax - xmin) * (1 + 2 * MARGIN), (ymax - ymin) * (1 + 2 * MARGIN)
    cx, cy = (xmin + xmax) / 2, (ymin + ymax) / 2
    if w / h < width / height:
        w = h * width / height
    else:
        h = w * height / width
    return cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2


class AtlasMap(OrvComposerItem):
    """A map item for the benchmark: draws the polygons at the atlas feature."""

    def __init__(self, composition, layer):
        super().__init__(composition)
        self.layer = layer
        self.pixels = QSize(round(MAP.width() / 25.4 * DPI), round(MAP.height() / 25.4 * DPI))

    def paint(self, painter, option, widget):
        atlas = self.composition().atlasComposition()
        box = atlas.currentGeometry().boundingBox()
        extent = fitted((box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum()), MAP.width(), MAP.height())
        ms = OrvMapSettings()
        ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
        ms.setOutputSize(self.pixels)
        ms.setOutputDpi(DPI)
        ms.setExtent(OrvRectangle(*extent))
        ms.setLayers([self.layer.id()])
        ms.setBackgroundColor(QColor(255, 255, 255))
        painter.save()
        painter.scale(25.4 / DPI, 25.4 / DPI)
        job = OrvMapRendererCustomPainterJob(ms, painter)
        job.renderSynchronously()
        painter.restore()


def ours_atlas(path, out):
    polys = ours_layers(path)[0]
    coverage = OrvVectorLayer(path + "|layername=pages", "pages", "ogr")
    assert coverage.isValid()
    OrvMapLayerRegistry.instance().addMapLayer(coverage, False)
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(*PAGE)
    item = AtlasMap(c, polys)
    c.addItem(item)
    item.setSceneRect(MAP)
    atlas = c.atlasComposition()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)

    def run():
        assert c.setAtlasMode(OrvComposition.ExportAtlas)
        assert c.exportAsPDF(out)
        c.setAtlasMode(OrvComposition.AtlasOff)
        return os.path.getsize(out)
    return run, (c, item, coverage)


def mapnik_atlas(path, out):
    width, height = round(MAP.width() / 25.4 * 72), round(MAP.height() / 25.4 * 72)
    m = mapnik_map(path, ["polygons"])
    m.resize(width, height)
    ds = ogr.Open(path)
    boxes = []
    for f in ds.GetLayer("pages"):
        xmin, xmax, ymin, ymax = f.GetGeometryRef().GetEnvelope()
        boxes.append(fitted((xmin, ymin, xmax, ymax), MAP.width(), MAP.height()))

    def run():
        surface = cairo.PDFSurface(out, PAGE[0] / 25.4 * 72, PAGE[1] / 25.4 * 72)
        ctx = cairo.Context(surface)
        for box in boxes:
            m.zoom_to_box(mapnik.Box2d(*box))
            ctx.save()
            ctx.translate(MAP.x() / 25.4 * 72, MAP.y() / 25.4 * 72)
            mapnik.render(m, ctx)
            ctx.restore()
            ctx.show_page()
        surface.finish()
        return os.path.getsize(out)
    return run


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 50_000
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    folder = tempfile.mkdtemp(prefix="orvo-atlas-bench-")
    path = os.path.join(folder, "data.gpkg")
    write_data(path, count)
    write_coverage(path, pages)
    ours, keep = ours_atlas(path, os.path.join(folder, "ours.pdf"))
    peer = mapnik_atlas(path, os.path.join(folder, "mapnik.pdf"))
    result = compare(ours, peer, pairs=3)
    print("atlas of %d pages over %d polygons, ours / mapnik: %s; PDF %d KB (ours) / %d KB (mapnik)" % (
        pages, count, result, result.ours_result // 1024, result.peer_result // 1024))


if __name__ == "__main__":
    main()
