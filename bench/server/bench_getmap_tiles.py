"""GetMap of 256 x 256 PNG tiles over 200,000 polygons of a GeoPackage in 20
categories: one server process against Mapnik drawing and encoding the same
tiles in this process (its ogr plug-in on the same file, one rule a
category, fills without outlines). Prints the time of the 64 tiles of each
and the ratio (ours / Mapnik; the aim: at most 1.0 in time per tile):

    /usr/bin/python3 bench/server/bench_getmap_tiles.py [polygons]
"""
import math
import os
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import mapnik  # noqa: E402
from osgeo import ogr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, gpkg_layer  # noqa: E402

CATEGORIES = 20
EXTENT = (0.0, 0.0, 100000.0, 100000.0)
GRID = 8  # tiles across and down
TILE = 256


def colour(i):
    from PyQt5.QtGui import QColor

    c = QColor.fromHsv(int(360 * i / CATEGORIES) % 360, 200, 220)
    return c.red(), c.green(), c.blue()


def write_polygons(path, count):
    """count small squares on a grid; category = (row + column) % 20."""
    side = int(math.ceil(math.sqrt(count)))
    cell = (EXTENT[2] - EXTENT[0]) / side
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr, defn = gpkg_layer(ds, "squares", ogr.wkbPolygon, "cls")
    lyr.StartTransaction()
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
    lyr.CommitTransaction()
    ds = None


def write_project(folder, path):
    from PyQt5.QtCore import QFileInfo
    from orvo._core import (OrvCategorizedSymbolRendererV2, OrvFillSymbolV2, OrvMapLayerRegistry, OrvProject,
                            OrvRendererCategoryV2, OrvVectorLayer)

    layer = OrvVectorLayer(path + "|layername=squares", "squares", "ogr")
    assert layer.isValid()
    cats = []
    for i in range(CATEGORIES):
        symbol = OrvFillSymbolV2.createSimple({"color": "%d,%d,%d" % colour(i), "outline_style": "no"})
        cats.append(OrvRendererCategoryV2(i, symbol, str(i)))
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    project = OrvProject.instance()
    project.clear()
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    project.writeEntry("Server", "/WMS/CrsList", ["EPSG:3857"])
    project_path = os.path.join(folder, "tiles.orvp")
    assert project.write(QFileInfo(project_path))
    project.clear()
    return project_path


def tiles():
    size = (EXTENT[2] - EXTENT[0]) / GRID
    return [(EXTENT[0] + i * size, EXTENT[1] + j * size, EXTENT[0] + (i + 1) * size, EXTENT[1] + (j + 1) * size)
            for j in range(GRID) for i in range(GRID)]


def mapnik_map():
    m = mapnik.Map(TILE, TILE, "epsg:3857")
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
    return m


APP = []  # the application, kept for the process's length


def serve_squares(count, prefix):
    """A map server on a project of count squares in a new GeoPackage:
    (the server, the GeoPackage's path)."""
    from PyQt5.QtWidgets import QApplication
    APP.append(QApplication.instance() or QApplication([]))
    from orvo import _server

    folder = tempfile.mkdtemp(prefix=prefix)
    path = os.path.join(folder, "squares.gpkg")
    write_polygons(path, count)
    project = write_project(folder, path)
    server = _server.OrvServer()
    server.init()
    server.serverInterface().setConfigFilePath(project)
    return server, path


def get_tiles(server):
    """The PNG bodies of GetMap for every tile."""
    bodies = []
    for box in tiles():
        headers, body = server.handleRequest(
            "SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:3857&LAYERS=squares&STYLES=&FORMAT=image/png"
            "&WIDTH=%d&HEIGHT=%d&BBOX=%r,%r,%r,%r" % ((TILE, TILE) + box))
        assert body.startswith(b"\x89PNG"), body[:300]
        bodies.append(body)
    return bodies


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    server, path = serve_squares(count, "orvo-bench-tiles-")

    def ours():
        return get_tiles(server)

    m = mapnik_map()
    lyr = mapnik.Layer("squares", "epsg:3857")
    lyr.datasource = mapnik.Ogr(file=path, layer="squares")
    lyr.styles.append("squares")
    m.layers.append(lyr)

    def peer():
        bodies = []
        for box in tiles():
            m.zoom_to_box(mapnik.Box2d(*box))
            image = mapnik.Image(TILE, TILE)
            mapnik.render(m, image)
            bodies.append(image.tostring("png"))
        return bodies

    result = compare(ours, peer, pairs=5)
    print("%d tiles of %d x %d over %d polygons in %d categories" % (GRID * GRID, TILE, TILE, count, CATEGORIES))
    print("GetMap / Mapnik: %s" % result)


if __name__ == "__main__":
    main()
