"""An atlas of 200 A4 pages, each a map of a 50,000-polygon GeoPackage layer
zoomed to one feature of a coverage layer (with a 10 % margin), exported to
one PDF: our composition (its atlas driving a map item) against Mapnik
drawing the same 200 maps into one PDF through Cairo, the same fill, outline
width and page. Both PDFs' first pages are rendered by poppler and their
painted areas compared, so the times count only when both drew the same map.
Prints the ratio (ours / Mapnik; below 1 ours is faster) and both PDF sizes:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/composer/bench_atlas_mapnik.py [--data DIR] [polygons] [pages] [pairs]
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
from benchtools import compare, overlap  # noqa: E402
from bench_render_mapnik import EXTENT, FILL, OUTLINE, write_data  # noqa: E402
from layoutbench import (PT_PER_MM, arguments, mapnik_layer, mapnik_polygon_rule, ours_fill,  # noqa: E402
                         pdf_page)

from PyQt5.QtWidgets import QApplication  # noqa: E402

app = QApplication([])
from orvo._core import (OrvComposerMap, OrvComposition, OrvCoordinateReferenceSystem, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapSettings, OrvSingleSymbolRendererV2, OrvVectorLayer)

PAGE = (210.0, 297.0)
MAP = (10, 10, 190, 277)  # x, y, width, height in millimetres on the page
MARGIN = 0.1
OUTLINE_MM = 0.25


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
    shape width x height, as the atlas fits its map to a feature."""
    xmin, ymin, xmax, ymax = box
    w, h = (xmax - xmin) * (1 + 2 * MARGIN), (ymax - ymin) * (1 + 2 * MARGIN)
    cx, cy = (xmin + xmax) / 2, (ymin + ymax) / 2
    if w / h < width / height:
        w = h * width / height
    else:
        h = w * height / width
    return cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2


def ours_atlas(path, out):
    polys = OrvVectorLayer(path + "|layername=polygons", "polygons", "ogr")
    coverage = OrvVectorLayer(path + "|layername=pages", "pages", "ogr")
    assert polys.isValid() and coverage.isValid()
    polys.setRendererV2(OrvSingleSymbolRendererV2(ours_fill(FILL, OUTLINE, OUTLINE_MM)))
    OrvMapLayerRegistry.instance().addMapLayers([polys, coverage], False)
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    settings.setLayers([polys.id()])
    c = OrvComposition(settings)
    c.setPaperSize(*PAGE)
    item = OrvComposerMap(c, *MAP)
    c.addComposerMap(item)
    item.setFrameEnabled(False)
    item.setAtlasDriven(True)
    item.setAtlasScalingMode(OrvComposerMap.Auto)
    item.setAtlasMargin(MARGIN)
    atlas = c.atlasComposition()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)

    def run():
        assert c.setAtlasMode(OrvComposition.ExportAtlas)
        assert c.exportAsPDF(out)
        c.setAtlasMode(OrvComposition.AtlasOff)
        return os.path.getsize(out)
    run.keep = (c, item, polys, coverage)
    return run


def mapnik_atlas(path, out):
    width, height = round(MAP[2] * PT_PER_MM), round(MAP[3] * PT_PER_MM)
    m = mapnik.Map(width, height)
    mapnik.load_map_from_string(m, '<Map srs="epsg:3857" background-color="white">%s</Map>' % mapnik_layer(
        "polygons", path, "polygons", mapnik_polygon_rule(FILL, OUTLINE, OUTLINE_MM)))
    ds = ogr.Open(path)
    boxes = []
    for f in ds.GetLayer("pages"):
        xmin, xmax, ymin, ymax = f.GetGeometryRef().GetEnvelope()
        boxes.append(fitted((xmin, ymin, xmax, ymax), width, height))

    def run():
        surface = cairo.PDFSurface(out, PAGE[0] * PT_PER_MM, PAGE[1] * PT_PER_MM)
        ctx = cairo.Context(surface)
        for box in boxes:
            m.zoom_to_box(mapnik.Box2d(*box))
            ctx.save()
            ctx.translate(MAP[0] * PT_PER_MM, MAP[1] * PT_PER_MM)
            mapnik.render(m, ctx)
            ctx.restore()
            ctx.show_page()
        surface.finish()
        return os.path.getsize(out)
    return run


def main():
    args = arguments(__doc__, ("polygons", 50_000, "polygons in the layer"), ("pages", 200, "atlas pages"),
                     ("pairs", 3, "timed pairs"))
    path = os.path.join(args.data, "atlas_%d_%d.gpkg" % (args.polygons, args.pages))
    if not os.path.exists(path):
        write_data(path, args.polygons)
        write_coverage(path, args.pages)
    ours_pdf, peer_pdf = os.path.join(args.data, "atlas_ours.pdf"), os.path.join(args.data, "atlas_mapnik.pdf")
    result = compare(ours_atlas(path, ours_pdf), mapnik_atlas(path, peer_pdf), pairs=args.pairs)
    same = overlap(pdf_page(ours_pdf, 1, 50), pdf_page(peer_pdf, 1, 50))
    print("atlas of %d A4 pages over %d polygons, ours / mapnik: %s; PDF %d KB (ours) / %d KB (mapnik); "
          "painted areas of page 1 overlap %.2f" % (args.pages, args.polygons, result, result.ours_result // 1024,
                                                     result.peer_result // 1024, same))
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    if same < 0.8:
        print("the pages differ too much: the comparison is not fair")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
