"""A categorized render of 100,000 polygons in 20 categories against
Mapnik's renderer with one rule a category. Both read the same shapefile
(ours through the OGR provider, Mapnik through its shape plug-in) and draw
antialiased fills without outlines into a 1024 x 1024 image; both images
must agree on where each category's colour lies. Prints both times and the
ratio (ours / Mapnik; below 1 ours is faster):

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \
        /usr/bin/python3 bench/symbology/bench_categorized_render.py [polygons]
"""
import math
import os
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import mapnik  # noqa: E402
from osgeo import ogr, osr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, mapnik_render, render_sequential  # noqa: E402

from PyQt5.QtCore import QSize  # noqa: E402
from PyQt5.QtGui import QColor  # noqa: E402

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFillSymbolV2, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapSettings, OrvRectangle, OrvRendererCategoryV2,
                        OrvVectorLayer)

SIZE = 1024
CATEGORIES = 20
EXTENT = (0.0, 0.0, 1000.0, 1000.0)


def colour(i):
    c = QColor.fromHsv(int(360 * i / CATEGORIES) % 360, 200, 220)
    return c.red(), c.green(), c.blue()


def write_polygons(path, count):
    """count small squares on a grid over the extent; category = (row + column) % 20."""
    side = int(math.ceil(math.sqrt(count)))
    cell = (EXTENT[2] - EXTENT[0]) / side
    drv = ogr.GetDriverByName("ESRI Shapefile")
    ds = drv.CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    lyr = ds.CreateLayer("squares", srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn("cls", ogr.OFTInteger))
    defn = lyr.GetLayerDefn()
    n = 0
    for row in range(side):
        for col in range(side):
            if n == count:
                break
            x0, y0 = EXTENT[0] + col * cell, EXTENT[1] + row * cell
            x1, y1 = x0 + 0.8 * cell, y0 + 0.8 * cell
            f = ogr.Feature(defn)
            f.SetField("cls", (row + col) % CATEGORIES)
            f.SetGeometry(ogr.CreateGeometryFromWkt(
                "POLYGON((%f %f,%f %f,%f %f,%f %f,%f %f))" % (x0, y0, x1, y0, x1, y1, x0, y1, x0, y0)))
            lyr.CreateFeature(f)
            n += 1
    ds = None


def ours_setup(path):
    layer = OrvVectorLayer(path, "squares", "ogr")
    assert layer.isValid()
    cats = []
    for i in range(CATEGORIES):
        r, g, b = colour(i)
        symbol = OrvFillSymbolV2.createSimple({"color": "%d,%d,%d" % (r, g, b), "outline_style": "no"})
        cats.append(OrvRendererCategoryV2(i, symbol, str(i)))
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer.id()])
    ms.setFlag(OrvMapSettings.Antialiasing, True)
    return layer, ms


def mapnik_setup(path):
    m = mapnik.Map(SIZE, SIZE, "epsg:3857")
    m.background = mapnik.Color("white")
    style = mapnik.Style()
    for i in range(CATEGORIES):
        rule = mapnik.Rule()
        rule.filter = mapnik.Expression("[cls] = %d" % i)
        sym = mapnik.PolygonSymbolizer()
        sym.fill = mapnik.Color("rgb(%d,%d,%d)" % colour(i))
        rule.symbols.append(sym)
        style.rules.append(rule)
    m.append_style("squares", style)
    lyr = mapnik.Layer("squares", "epsg:3857")
    lyr.datasource = mapnik.Shapefile(file=path)
    lyr.styles.append("squares")
    m.layers.append(lyr)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def agree(ours, theirs, samples=400):
    """Share of sample pixels (inside squares) of the same category colour in both images."""
    same = total = 0
    step = SIZE // int(math.sqrt(samples))
    for y in range(step // 2, SIZE, step):
        for x in range(step // 2, SIZE, step):
            a = QColor(ours.pixel(x, y))
            b = theirs.get_pixel(x, y, get_color=True)
            if (a.red(), a.green(), a.blue()) == (255, 255, 255):
                continue
            total += 1
            same += abs(a.red() - b.r) < 8 and abs(a.green() - b.g) < 8 and abs(a.blue() - b.b) < 8
    return same / max(total, 1)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-")
    path = os.path.join(tmp, "squares.shp")
    write_polygons(path, count)
    layer, ms = ours_setup(path)
    m = mapnik_setup(path)
    result = compare(lambda: render_sequential(ms), lambda: mapnik_render(m))
    share = agree(result.ours_result, result.peer_result)
    print("%d polygons, %d categories, %d x %d, antialiased" % (count, CATEGORIES, SIZE, SIZE))
    print("ours / mapnik: %s" % result)
    print("same colours at %.0f%% of the sampled pixels" % (100 * share))
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    return 0 if share > 0.9 else 1


if __name__ == "__main__":
    sys.exit(main())
