"""Drawing 200,000 random line strings (3 to 20 vertices each) of one
GeoPackage into a 2000 x 2000 antialiased image and writing it as a PNG: our
sequential render job (the ogr provider, a categorized renderer on an
integer field with five line widths) against Mapnik (its ogr plug-in, one
rule a class with the same colours, widths, caps and joins) reading the same
file. The painted areas of both images must overlap (intersection over
union above 0.85) for the times to count.

Timed apart and together: the drawing; the PNG writing of the drawn image
(ours through QImage.save, which is what a script calls, since a render job
hands out a QImage, and which the library's PNG writer answers; Mapnik's
save_to_file with "png32", its RGBA PNG; and, for its time and size only, Qt's own writer
saving the same image in a process without the library); both in a row; the
same three with our map drawn into an opaque image (RGB32, written as an RGB
PNG) against Mapnik's RGBA image and PNG; and a whole WMS GetMap of the same
map as a PNG through our server (drawing and our own PNG writer) against
Mapnik drawing and writing. The output says which image and PNG format each
side makes. Prints the ratios
(ours / Mapnik; below 1 ours is faster; the aims: drawing and writing at
most 0.7, drawing at most 0.55), the file sizes and the load:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python taskset -c 4-7 \\
        /usr/bin/python3 bench/rendering/bench_lines_mapnik.py [lines] [pairs]
"""
import math
import os
import struct
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import mapnik  # noqa: E402
import numpy  # noqa: E402
from osgeo import ogr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import (compare, image_array, load, mapnik_array, mapnik_render, overlap,  # noqa: E402
                        gpkg_layer, render_sequential, rgb)

from PyQt5.QtCore import QFileInfo, QSize  # noqa: E402
from PyQt5.QtGui import QColor, QImage  # noqa: E402

from orvo._core import (OrvCategorizedSymbolRendererV2, OrvCoordinateReferenceSystem, OrvLineSymbolV2,  # noqa: E402
                        OrvMapLayerRegistry, OrvMapSettings, OrvProject, OrvRectangle, OrvRendererCategoryV2,
                        OrvVectorLayer)

SIZE = 2000
# One map unit a metre, a thousand of them a pixel.
EXTENT = (0.0, 0.0, 1000.0 * SIZE, 1000.0 * SIZE)
# The five classes: width in pixels and colour.
CLASSES = [(0.5, (40, 40, 40)), (1.0, (200, 60, 40)), (1.5, (40, 120, 200)), (2.0, (60, 160, 60)),
           (3.0, (230, 160, 30))]
CAP, JOIN = ("flat", "butt"), ("bevel", "bevel")  # ours, Mapnik's


def write_lines(path, count, seed=23):
    """count random walks of 3 to 20 vertices (steps of 2 to 25 px), starting
    uniformly over the extent; class = a random integer 0-4."""
    rng = numpy.random.default_rng(seed)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lines, defn = gpkg_layer(ds, "lines", ogr.wkbLineString, "cls")
    starts = rng.uniform(EXTENT[0], EXTENT[2], (count, 2))
    vertices = rng.integers(3, 21, count)
    classes = rng.integers(0, len(CLASSES), count)
    ds.StartTransaction()
    for i in range(count):
        n = int(vertices[i])
        steps = rng.uniform(2000.0, 25000.0, n - 1)
        angles = rng.uniform(0, 2 * math.pi, n - 1)
        xy = numpy.empty((n, 2))
        xy[0] = starts[i]
        xy[1:, 0] = starts[i][0] + numpy.cumsum(steps * numpy.cos(angles))
        xy[1:, 1] = starts[i][1] + numpy.cumsum(steps * numpy.sin(angles))
        f = ogr.Feature(defn)
        f.SetField(0, int(classes[i]))
        f.SetGeometry(ogr.CreateGeometryFromWkb(struct.pack("<BII", 1, 2, n) + xy.astype("<f8").tobytes()))
        lines.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ours_layer(path):
    layer = OrvVectorLayer(path + "|layername=lines", "lines", "ogr")
    assert layer.isValid()
    cats = []
    for i, (width, colour) in enumerate(CLASSES):
        symbol = OrvLineSymbolV2.createSimple({"line_color": rgb(colour), "line_width": str(width),
                                               "line_width_unit": "Pixel", "capstyle": CAP[0], "joinstyle": JOIN[0]})
        cats.append(OrvRendererCategoryV2(i, symbol, str(i)))
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", cats))
    OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    return layer


def ours_settings(layer):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer.id()])
    ms.setFlag(OrvMapSettings.Antialiasing, True)
    return ms


def mapnik_map(path):
    from xml.sax.saxutils import escape
    rules = "".join('<Rule><Filter>[cls] = %d</Filter><LineSymbolizer stroke="rgb(%s)" stroke-width="%g" '
                    'stroke-linecap="%s" stroke-linejoin="%s"/></Rule>' % (i, rgb(colour), width, CAP[1], JOIN[1])
                    for i, (width, colour) in enumerate(CLASSES))
    xml = ('<Map srs="epsg:3857" background-color="white"><Style name="lines">%s</Style>'
           '<Layer name="lines" srs="epsg:3857"><StyleName>lines</StyleName><Datasource>'
           '<Parameter name="type">ogr</Parameter><Parameter name="file">%s</Parameter>'
           '<Parameter name="layer">lines</Parameter></Datasource></Layer></Map>' % (rules, escape(path)))
    m = mapnik.Map(SIZE, SIZE)
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def image_format(image):
    return {QImage.Format_RGB32: "RGB32", QImage.Format_ARGB32: "ARGB32",
            QImage.Format_ARGB32_Premultiplied: "ARGB32 premultiplied"}.get(image.format(), str(image.format()))


def write_project(folder, path):
    """A project serving the lines (the layers drawn before are dropped)."""
    project = OrvProject.instance()
    project.clear()
    ours_layer(path)
    project.writeEntry("Server", "/WMS/CrsList", ["EPSG:3857"])
    project.writeEntry("Server", "/WMS/MaxWidth", SIZE)
    project.writeEntry("Server", "/WMS/MaxHeight", SIZE)
    path = os.path.join(folder, "lines.orvp")
    assert project.write(QFileInfo(path))
    return path


def size_kb(path):
    return os.path.getsize(path) // 1024


def png_kind(data):
    """The pixel format a PNG file (or its bytes) stores, from its header."""
    if isinstance(data, str):
        with open(data, "rb") as f:
            data = f.read(32)
    depth, colour = data[24], data[25]
    return "%s %d-bit" % ({0: "grey", 2: "RGB", 3: "palette", 4: "grey+alpha", 6: "RGBA"}.get(colour, "?"), depth)


QT_OWN_WRITER = """
import os, statistics, sys, time
from PyQt5.QtGui import QImage
assert "orvo" not in sys.modules
raw, width, height, fmt, out, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
data = open(raw, "rb").read()
image = QImage(data, width, height, 4 * width, QImage.Format(fmt)).copy()
times = []
for i in range(runs):
    start = time.perf_counter()
    assert image.save(out, "PNG")
    times.append(time.perf_counter() - start)
print(statistics.median(times), os.path.getsize(out))
"""


def qts_own_writer(image, folder, runs):
    """(median seconds, bytes) of Qt's own writer saving the image, in a process without the library."""
    import subprocess
    raw = os.path.join(folder, "qt.raw")
    data = image.constBits()
    data.setsize(image.sizeInBytes())
    with open(raw, "wb") as f:
        f.write(bytes(data))
    out = subprocess.run([sys.executable, "-c", QT_OWN_WRITER, raw, str(image.width()), str(image.height()),
                          str(int(image.format())), os.path.join(folder, "qt.png"), str(runs)],
                         capture_output=True, text=True, check=True, env=dict(os.environ, PYTHONPATH=""))
    seconds, size = out.stdout.split()
    return float(seconds), int(size)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    tmp = tempfile.mkdtemp(prefix="orvo-bench-lines-")
    path = os.path.join(tmp, "lines.gpkg")
    write_lines(path, count)
    layer = ours_layer(path)
    ms, m = ours_settings(layer), mapnik_map(path)
    print("%d line strings (3-20 vertices, widths %s px), %d x %d, antialiased, one GeoPackage; %d cores, load %.1f" % (
        count, "/".join("%g" % w for w, _ in CLASSES), SIZE, SIZE, len(os.sched_getaffinity(0)), load()))

    ours_png, peer_png = os.path.join(tmp, "ours.png"), os.path.join(tmp, "mapnik.png")

    def ours_both():
        assert render_sequential(ms).save(ours_png, "PNG")

    def peer_both():
        mapnik_render(m).save(peer_png, "png32")

    def rows(label):
        """Drawing, PNG writing and both, in the map settings' image format."""
        drawn = compare(lambda: render_sequential(ms), lambda: mapnik_render(m), pairs=pairs)
        shared = overlap(image_array(drawn.ours_result), mapnik_array(drawn.peer_result))
        print("%-20s ours / mapnik: %s; painted areas overlap %.2f" % (label + "drawing", drawn, shared))
        image, peer_image = drawn.ours_result, drawn.peer_result

        def ours_write():
            assert image.save(ours_png, "PNG")

        written = compare(ours_write, lambda: peer_image.save(peer_png, "png32"), pairs=pairs)
        print("%-20s ours / mapnik: %s; %d KB (ours) / %d KB (mapnik)" % (
            label + "PNG writing", written, size_kb(ours_png), size_kb(peer_png)))
        qt_seconds, qt_size = qts_own_writer(image, tmp, pairs)
        print("%-20s Qt's own writer: %.3f s, %d KB (median of %d, a process without the library)" % (
            "", qt_seconds, qt_size // 1024, pairs))
        both = compare(ours_both, peer_both, pairs=pairs)
        print("%-20s ours / mapnik: %s" % (label + "drawing and writing", both))
        print("  (ours: %s image, %s PNG; mapnik: RGBA image, %s PNG)" % (
            image_format(image), png_kind(ours_png), png_kind(peer_png)))
        return drawn, shared

    drawn, shared = rows("")
    # The same map drawn into an opaque image, a setting of ours that a
    # script writing an opaque map may use; Mapnik has no opaque image and
    # writes RGBA whether asked for "png", "png24" or "png32".
    ms.setOutputImageFormat(QImage.Format_RGB32)
    shared32 = rows("opaque ")[1]
    ms.setOutputImageFormat(QImage.Format_ARGB32_Premultiplied)

    from orvo import _server
    server = _server.OrvServer()
    server.init()
    server.serverInterface().setConfigFilePath(write_project(tmp, path))
    request = ("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:3857&LAYERS=lines&STYLES=&FORMAT=image/png"
               "&WIDTH=%d&HEIGHT=%d&BBOX=%r,%r,%r,%r" % ((SIZE, SIZE) + EXTENT))

    def ours_getmap():
        body = server.handleRequest(request)[1]
        assert body.startswith(b"\x89PNG"), body[:300]
        return body

    served = compare(ours_getmap, peer_both, pairs=pairs)
    served_image = QImage.fromData(served.ours_result, "PNG")
    served_shared = overlap(image_array(served_image), mapnik_array(drawn.peer_result))
    print("GetMap PNG           ours / mapnik: %s; %d KB (ours, %s) / %d KB (mapnik); painted areas overlap %.2f" % (
        served, len(served.ours_result) // 1024, png_kind(served.ours_result), size_kb(peer_png), served_shared))
    OrvProject.instance().clear()
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    fair = shared > 0.85 and shared32 > 0.85 and served_shared > 0.85
    if not fair:
        print("the painted areas of the images overlap too little: the comparison is not fair")
    return 0 if fair else 1


if __name__ == "__main__":
    sys.exit(main())
