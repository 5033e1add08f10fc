"""A 1:25,000 A3 layout of 200,000 features (100,000 polygons and 100,000
lines in one GeoPackage, all on the page, each labelled with its name),
exported to PDF against Mapnik drawing the same map into an A3 PDF through
Cairo, then as a 300 DPI PNG against Mapnik's PNG of the same pixel size.
The map item fills the page, so both draw the same extent at the same size
with the same styles: fill and outline, line width, DejaVu Sans labels of the
same size, no label over another. The painted areas of both outputs are
compared so the times count only when both drew the same map. Prints the
ratios (ours / Mapnik; below 1 ours is faster), the file sizes and the labels
each placed:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/composer/bench_a3_map.py [--data DIR] [features] [pairs]
"""
import math
import os
import struct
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
from benchtools import compare, image_array, overlap  # noqa: E402
from layoutbench import (PT_PER_MM, arguments, mapnik_layer, mapnik_line_rule,  # noqa: E402
                         mapnik_polygon_rule, mapnik_text_rule, ours_fill, ours_labels, ours_line, pdf_page)

from PyQt5.QtGui import QImage  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

app = QApplication([])
from orvo._core import (OrvComposerMap, OrvComposition, OrvCoordinateReferenceSystem, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapSettings, OrvRectangle, OrvSingleSymbolRendererV2, OrvVectorLayer)

PAGE = (420.0, 297.0)  # A3 landscape, millimetres
SCALE = 25_000
# Metres on the ground: the page at 1:25,000.
EXTENT = (500_000.0, 6_000_000.0, 500_000.0 + PAGE[0] * SCALE / 1000, 6_000_000.0 + PAGE[1] * SCALE / 1000)
DPI = 300
BLOCK, BLOCK_OUTLINE, ROAD, TEXT = (222, 208, 176), (120, 100, 70), (200, 60, 40), (20, 20, 20)
OUTLINE_MM, ROAD_MM = 0.15, 0.4
BLOCK_PT, ROAD_PT = 6.0, 5.0
FAIR = 0.7  # the least overlap of the painted areas for the times to count


def write_data(path, count, seed=23):
    """count / 2 buildings (4 to 7 corners, 8 to 30 m across their radius)
    and count / 2 roads (3 to 8 vertices, steps of 30 to 90 m bending up to
    25 degrees), uniformly over the page's extent, each with a name."""
    rng = numpy.random.default_rng(seed)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    for name, kind in (("blocks", ogr.wkbPolygon), ("roads", ogr.wkbLineString)):
        layer = ds.CreateLayer(name, srs, kind, ["SPATIAL_INDEX=YES"])
        layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        defn = layer.GetLayerDefn()
        n = count // 2
        xs = rng.uniform(EXTENT[0], EXTENT[2], n)
        ys = rng.uniform(EXTENT[1], EXTENT[3], n)
        ds.StartTransaction()
        for i in range(n):
            if kind == ogr.wkbPolygon:
                k = int(rng.integers(4, 8))
                angles = numpy.sort(rng.uniform(0, 2 * math.pi, k))
                r = rng.uniform(8.0, 30.0) * rng.uniform(0.7, 1.0, k)
                ring = numpy.empty((k + 1, 2))
                ring[:k, 0], ring[:k, 1] = xs[i] + r * numpy.cos(angles), ys[i] + r * numpy.sin(angles)
                ring[k] = ring[0]
                wkb = struct.pack("<BIII", 1, 3, 1, k + 1) + ring.astype("<f8").tobytes()
                label = "B%d" % i
            else:
                k = int(rng.integers(3, 9))
                heading = rng.uniform(0, 2 * math.pi) + numpy.cumsum(rng.uniform(-0.44, 0.44, k - 1))
                steps = rng.uniform(30.0, 90.0, k - 1)
                line = numpy.empty((k, 2))
                line[0] = xs[i], ys[i]
                line[1:, 0] = xs[i] + numpy.cumsum(steps * numpy.cos(heading))
                line[1:, 1] = ys[i] + numpy.cumsum(steps * numpy.sin(heading))
                wkb = struct.pack("<BII", 1, 2, k) + line.astype("<f8").tobytes()
                label = "Rd %d" % i
            f = ogr.Feature(defn)
            f.SetField(0, label)
            f.SetGeometry(ogr.CreateGeometryFromWkb(wkb))
            layer.CreateFeature(f)
        ds.CommitTransaction()
    ds = None


def ours_composition(path):
    blocks = OrvVectorLayer(path + "|layername=blocks", "blocks", "ogr")
    roads = OrvVectorLayer(path + "|layername=roads", "roads", "ogr")
    assert blocks.isValid() and roads.isValid()
    blocks.setRendererV2(OrvSingleSymbolRendererV2(ours_fill(BLOCK, BLOCK_OUTLINE, OUTLINE_MM)))
    roads.setRendererV2(OrvSingleSymbolRendererV2(ours_line(ROAD, ROAD_MM)))
    ours_labels(blocks, "name", BLOCK_PT, TEXT)
    ours_labels(roads, "name", ROAD_PT, TEXT, curved=True)
    OrvMapLayerRegistry.instance().addMapLayers([blocks, roads], False)
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    settings.setLayers([roads.id(), blocks.id()])  # the first on top
    c = OrvComposition(settings)
    c.setPaperSize(*PAGE)
    c.setPrintResolution(DPI)
    item = OrvComposerMap(c, 0, 0, int(PAGE[0]), int(PAGE[1]))
    c.addComposerMap(item)
    item.setFrameEnabled(False)
    item.setNewExtent(OrvRectangle(*EXTENT))
    c.keep = (item, blocks, roads)
    return c


def ours_pdf(c, out):
    def run():
        assert c.exportAsPDF(out)
        return os.path.getsize(out)
    return run


def ours_png(c, out):
    def run():
        image = c.printPageAsRaster(0, dpi=DPI)
        assert image.save(out, "PNG")
        return image
    return run


def mapnik_map(path, width, height):
    m = mapnik.Map(width, height)
    xml = '<Map srs="epsg:3857" background-color="white">%s%s</Map>' % (
        mapnik_layer("blocks", path, "blocks", mapnik_polygon_rule(BLOCK, BLOCK_OUTLINE, OUTLINE_MM)
                     + mapnik_text_rule("name", BLOCK_PT, TEXT)),
        mapnik_layer("roads", path, "roads", mapnik_line_rule(ROAD, ROAD_MM) + mapnik_text_rule("name", ROAD_PT, TEXT, curved=True)))
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def mapnik_pdf(path, out):
    m = mapnik_map(path, round(PAGE[0] * PT_PER_MM), round(PAGE[1] * PT_PER_MM))

    def run():
        surface = cairo.PDFSurface(out, PAGE[0] * PT_PER_MM, PAGE[1] * PT_PER_MM)
        mapnik.render(m, cairo.Context(surface))
        surface.finish()
        return os.path.getsize(out)
    return run


def mapnik_png(path, out, width, height):
    m = mapnik_map(path, width, height)

    def run():
        image = mapnik.Image(width, height)
        mapnik.render(m, image, DPI / 72.0)
        image.save(out, "png32")
        return image
    return run


def mapnik_labels(path):
    """The labels Mapnik places on the PDF page: its collision detector holds
    one box a label over a polygon (wider than 8 points here) and one a
    character of a label along a line."""
    m = mapnik_map(path, round(PAGE[0] * PT_PER_MM), round(PAGE[1] * PT_PER_MM))
    detector = mapnik.LabelCollisionDetector(m)
    mapnik.render_with_detector(m, mapnik.Image(m.width, m.height), detector)
    widths = [b.width() for b in detector.boxes()]
    polygons = sum(1 for w in widths if w > 8)
    return polygons, len(widths) - polygons


def ours_labels_placed(c):
    """The labels our map item places on the page (its render at 72 dpi, the PDF's points), polygons and lines."""
    from PyQt5.QtCore import QSizeF
    from orvo._core import OrvMapRendererSequentialJob
    item, blocks, roads = c.keep
    job = OrvMapRendererSequentialJob(item.mapSettings(OrvRectangle(*EXTENT), QSizeF(PAGE[0] * PT_PER_MM,
                                                                                      PAGE[1] * PT_PER_MM), 72))
    job.start()
    job.waitForFinished()
    placed = job.takeLabelingResults().labelsWithinRect(OrvRectangle(*EXTENT))
    return sum(1 for p in placed if p.layerID == blocks.id()), sum(1 for p in placed if p.layerID == roads.id())


def main():
    args = arguments(__doc__, ("features", 200_000, "features, half polygons and half lines"), ("pairs", 3, "timed pairs"))
    path = os.path.join(args.data, "a3_%d.gpkg" % args.features)
    if not os.path.exists(path):
        write_data(path, args.features)
    c = ours_composition(path)
    print("A3 at 1:%d, %d features (%d polygons, %d lines) with labels" % (SCALE, args.features, args.features // 2,
                                                                         args.features // 2))

    pdfs = os.path.join(args.data, "a3_ours.pdf"), os.path.join(args.data, "a3_mapnik.pdf")
    result = compare(ours_pdf(c, pdfs[0]), mapnik_pdf(path, pdfs[1]), pairs=args.pairs)
    same = overlap(pdf_page(pdfs[0], 1, 50), pdf_page(pdfs[1], 1, 50))
    print("PDF, ours / mapnik: %s; PDF %d KB (ours) / %d KB (mapnik); painted areas overlap %.2f" % (
        result, result.ours_result // 1024, result.peer_result // 1024, same))
    fair = same > FAIR

    pngs = os.path.join(args.data, "a3_ours.png"), os.path.join(args.data, "a3_mapnik.png")
    size = c.printPageAsRaster(0, dpi=DPI).size()
    result = compare(ours_png(c, pngs[0]), mapnik_png(path, pngs[1], size.width(), size.height()), pairs=args.pairs)
    same = overlap(image_array(QImage(pngs[0])), image_array(QImage(pngs[1])))
    print("PNG %dx%d at %d DPI, ours / mapnik: %s; PNG %d KB (ours) / %d KB (mapnik); painted areas overlap %.2f" % (
        size.width(), size.height(), DPI, result, os.path.getsize(pngs[0]) // 1024, os.path.getsize(pngs[1]) // 1024, same))
    fair &= same > FAIR
    ours_counts, (polygons, glyphs) = ours_labels_placed(c), mapnik_labels(path)
    print("labels placed: ours %d over polygons, %d along lines; mapnik %d over polygons, %d characters along lines"
          " (about %d labels)" % (ours_counts + (polygons, glyphs, glyphs / 7.5)))
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    if not fair:
        print("the outputs differ too much: the comparison is not fair")
    return 0 if fair else 1


if __name__ == "__main__":
    sys.exit(main())
