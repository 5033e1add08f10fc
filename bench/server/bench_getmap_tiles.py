"""GetMap of 256 x 256 PNG tiles over 200,000 polygons of a GeoPackage in 20
categories, at three scales: street (a few squares a tile), town (about
200) and region (about 12,000). Ours through OrvServer.handleRequest in
this process against Mapnik drawing and encoding the same tiles in this
process (its ogr plug-in on the same file, one rule a category, fills
without outlines, the tiles written as RGBA PNG: its png32, as ours are
RGBA), 16 tiles a scale; then the same tiles over HTTP through
the example front (one worker, one keep-alive connection) against the same
front answering every request from a trivial WSGI application with a
tile's bytes, which is the front's own cost per request. Prints, per
scale, the time per tile of each and the ratio (ours / Mapnik, the median
of interleaved pairs with its range; the aims: street at most 0.8, town
and region at most 0.7), and over HTTP
ours against Mapnik's time plus the front's own:

    /usr/bin/python3 bench/server/bench_getmap_tiles.py [polygons] [pairs]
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
from benchtools import compare, gpkg_layer, load  # noqa: E402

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


def tiles(size=None, grid=GRID):
    """grid x grid tiles of size map units (the extent's 1/GRID by
    default) around the extent's centre."""
    size = size or (EXTENT[2] - EXTENT[0]) / GRID
    x0 = (EXTENT[0] + EXTENT[2]) / 2 - grid * size / 2
    y0 = (EXTENT[1] + EXTENT[3]) / 2 - grid * size / 2
    return [(x0 + i * size, y0 + j * size, x0 + (i + 1) * size, y0 + (j + 1) * size)
            for j in range(grid) for i in range(grid)]


# Tile sides in map units: a few squares, about 200 and about 12,000 a tile.
SCALES = (("street", 400.0), ("town", 3125.0), ("region", 25000.0))


def getmap_query(box):
    return ("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:3857&LAYERS=squares&STYLES=&FORMAT=image/png"
            "&WIDTH=%d&HEIGHT=%d&BBOX=%r,%r,%r,%r" % ((TILE, TILE) + box))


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


def get_tiles(server, boxes=None):
    """The PNG bodies of GetMap for every tile (of tiles() by default)."""
    bodies = []
    for box in boxes or tiles():
        headers, body = server.handleRequest(getmap_query(box))
        assert body.startswith(b"\x89PNG"), body[:300]
        bodies.append(body)
    return bodies


def mapnik_tiles(m, boxes):
    bodies = []
    for box in boxes:
        m.zoom_to_box(mapnik.Box2d(*box))
        image = mapnik.Image(TILE, TILE)
        mapnik.render(m, image)
        bodies.append(image.tostring("png32"))
    return bodies


# A front of the example's settings answering every request with the bytes
# of one file: the front's own cost per request.
TRIVIAL_FRONT = """
import sys
sys.path.insert(0, sys.argv[1])
import server
body = open(sys.argv[2], "rb").read()


def trivial(environ, start_response):
    start_response("200 OK", [("Content-Type", "image/png"), ("Content-Length", str(len(body)))])
    return [body]


class TrivialFront(server.Front):
    def load(self):
        return trivial


args = server.argparse.Namespace(project=None, host="127.0.0.1", port=0, workers=1, project_dir=[], timeout=60)
TrivialFront(args).run()
"""


class HttpTiles:
    """GETs of tiles on one keep-alive connection to a front."""

    def __init__(self, url):
        import http.client
        import urllib.parse
        parts = urllib.parse.urlsplit(url)
        self.connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)

    def get(self, boxes):
        bodies = []
        for box in boxes:
            self.connection.request("GET", "/?" + getmap_query(box))
            response = self.connection.getresponse()
            body = response.read()
            assert response.status == 200 and body.startswith(b"\x89PNG"), body[:300]
            bodies.append(body)
        return bodies

    def close(self):
        self.connection.close()


def start_trivial_front(body_path):
    import subprocess
    proc = subprocess.Popen([sys.executable, "-c", TRIVIAL_FRONT, os.path.join(HERE, "..", "..", "examples"), body_path],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    assert line.startswith("Serving on "), line
    return proc, line.split()[-1]


def per_tile(seconds, count):
    return "%.2f ms" % (1e3 * seconds / count)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    server, path = serve_squares(count, "orvo-bench-tiles-")
    m = mapnik_map()
    lyr = mapnik.Layer("squares", "epsg:3857")
    lyr.datasource = mapnik.Ogr(file=path, layer="squares")
    lyr.styles.append("squares")
    m.layers.append(lyr)
    print("256 x 256 tiles over %d polygons in %d categories, 16 tiles a scale; %d cores, load %.1f" % (
        count, CATEGORIES, len(os.sched_getaffinity(0)), load()))

    in_process = {}
    for name, side in SCALES:
        boxes = tiles(side, 4)
        result = compare(lambda: get_tiles(server, boxes), lambda: mapnik_tiles(m, boxes), pairs=pairs)
        sizes = sum(map(len, result.ours_result)) // len(boxes), sum(map(len, result.peer_result)) // len(boxes)
        in_process[name] = result
        print("%-6s in process: ours %s, Mapnik %s a tile; ratio %.2f [%.2f-%.2f]; PNG %d / %d bytes a tile" % (
            name, per_tile(result.ours, len(boxes)), per_tile(result.peer, len(boxes)), result.ratio, result.low,
            result.high, sizes[0], sizes[1]))

    # Over HTTP: the example front serving the project, and the same front
    # answering from a trivial application.
    sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "server"))
    from serverpeers import Front
    folder = os.path.dirname(path)
    front = Front(os.path.join(folder, "tiles.orvp"))
    body_path = os.path.join(folder, "tile.png")
    with open(body_path, "wb") as f:
        f.write(in_process["street"].ours_result[0])
    trivial_proc, trivial_url = start_trivial_front(body_path)
    ours_http, trivial_http = HttpTiles(front.url), HttpTiles(trivial_url)
    try:
        for name, side in SCALES:
            boxes = tiles(side, 4)
            result = compare(lambda: ours_http.get(boxes), lambda: trivial_http.get(boxes), pairs=pairs)
            own = result.peer
            target = in_process[name].peer + own
            print("%-6s over HTTP: ours %s a tile; the front's own cost %s; ours / (Mapnik + the front's own) %.2f" % (
                name, per_tile(result.ours, len(boxes)), per_tile(own, len(boxes)), result.ours / target))
    finally:
        ours_http.close()
        trivial_http.close()
        front.stop()
        trivial_proc.terminate()
        trivial_proc.wait()


if __name__ == "__main__":
    main()
