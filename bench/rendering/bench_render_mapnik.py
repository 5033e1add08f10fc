"""Drawing 100,000 random polygons and 100,000 points from one GeoPackage
into a 1600 x 1200 antialiased image: our sequential render job (the ogr
provider, a simple fill with a 1 px outline and a simple circle marker)
against Mapnik (its ogr plug-in, the same colours, widths and sizes, markers
allowed to overlap) reading the same file. The painted areas of both images must
overlap (intersection over union above 0.85) for the times to count. Prints the times of each
layer alone and of both together, and the ratios (ours / Mapnik; below 1 ours
is faster):

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \
        /usr/bin/python3 bench/rendering/bench_render_mapnik.py [features per layer]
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
from benchtools import (compare, image_array, mapnik_array, mapnik_render, overlap, painted,  # noqa: E402
                        gpkg_layer, render_sequential, rgb)

from PyQt5.QtCore import QSize  # noqa: E402
from PyQt5.QtGui import QColor  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvFillSymbolV2, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapSettings, OrvMarkerSymbolV2, OrvRectangle,
                        OrvSingleSymbolRendererV2, OrvVectorLayer)

W, H = 1600, 1200
# One map unit a metre, a thousand of them a pixel: the extent has the
# image's shape, so neither renderer widens it.
EXTENT = (0.0, 0.0, 1000.0 * W, 1000.0 * H)
FILL, OUTLINE = (74, 140, 200), (30, 60, 110)
MARKER, MARKER_OUTLINE = (220, 80, 40), (90, 20, 10)
MARKER_SIZE = 4.0  # pixels across


def write_data(path, count, seed=11):
    """count star-shaped polygons (6 to 9 vertices, 1 to 3.5 px across their
    radius) and count points, uniformly over the extent."""
    rng = numpy.random.default_rng(seed)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)

    polys, defn = gpkg_layer(ds, "polygons", ogr.wkbPolygon, "value")
    cx = rng.uniform(EXTENT[0], EXTENT[2], count)
    cy = rng.uniform(EXTENT[1], EXTENT[3], count)
    radius = rng.uniform(1000.0, 3500.0, count)
    sides = rng.integers(6, 10, count)
    ds.StartTransaction()
    for i in range(count):
        n = int(sides[i])
        angles = numpy.sort(rng.uniform(0, 2 * math.pi, n))
        r = radius[i] * rng.uniform(0.6, 1.0, n)
        xs = cx[i] + r * numpy.cos(angles)
        ys = cy[i] + r * numpy.sin(angles)
        ring = numpy.empty((n + 1, 2))
        ring[:n, 0], ring[:n, 1] = xs, ys
        ring[n] = ring[0]
        wkb = struct.pack("<BIII", 1, 3, 1, n + 1) + ring.astype("<f8").tobytes()
        f = ogr.Feature(defn)
        f.SetField(0, i % 20)
        f.SetGeometry(ogr.CreateGeometryFromWkb(wkb))
        polys.CreateFeature(f)
    ds.CommitTransaction()

    points, defn = gpkg_layer(ds, "points", ogr.wkbPoint, "value")
    px = rng.uniform(EXTENT[0], EXTENT[2], count)
    py = rng.uniform(EXTENT[1], EXTENT[3], count)
    ds.StartTransaction()
    for i in range(count):
        f = ogr.Feature(defn)
        f.SetField(0, i % 20)
        f.SetGeometry(ogr.CreateGeometryFromWkb(struct.pack("<BIdd", 1, 1, px[i], py[i])))
        points.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def ours_layers(path):
    polys = OrvVectorLayer(path + "|layername=polygons", "polygons", "ogr")
    points = OrvVectorLayer(path + "|layername=points", "points", "ogr")
    assert polys.isValid() and points.isValid()
    polys.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({
        "color": rgb(FILL), "outline_color": rgb(OUTLINE), "outline_style": "solid",
        "outline_width": "1", "outline_width_unit": "Pixel"})))
    points.setRendererV2(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({
        "name": "circle", "color": rgb(MARKER), "outline_color": rgb(MARKER_OUTLINE), "outline_style": "solid",
        "outline_width": "1", "outline_width_unit": "Pixel", "size": str(MARKER_SIZE), "size_unit": "Pixel"})))
    OrvMapLayerRegistry.instance().addMapLayers([polys, points], False)
    return polys, points


def ours_settings(layers):
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setOutputSize(QSize(W, H))
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setBackgroundColor(QColor(255, 255, 255))
    # Drawn in the order of the list: the last one on top.
    ms.setLayers([layer.id() for layer in reversed(layers)])
    ms.setFlag(OrvMapSettings.Antialiasing, True)
    return ms


POLYGON_STYLE = """<Style name="polygons"><Rule>
  <PolygonSymbolizer fill="rgb(%s)"/>
  <LineSymbolizer stroke="rgb(%s)" stroke-width="1"/>
</Rule></Style>""" % (rgb(FILL), rgb(OUTLINE))
POINT_STYLE = """<Style name="points"><Rule>
  <MarkersSymbolizer marker-type="ellipse" width="%g" height="%g" fill="rgb(%s)" stroke="rgb(%s)"
      stroke-width="1" allow-overlap="true" ignore-placement="true"/>
</Rule></Style>""" % (MARKER_SIZE, MARKER_SIZE, rgb(MARKER), rgb(MARKER_OUTLINE))
LAYER = """<Layer name="%(name)s" srs="epsg:3857"><StyleName>%(name)s</StyleName>
  <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%(path)s</Parameter>
  <Parameter name="layer">%(name)s</Parameter></Datasource></Layer>"""


def mapnik_map(path, names):
    from xml.sax.saxutils import escape
    xml = '<Map srs="epsg:3857" background-color="white">%s%s%s</Map>' % (
        POLYGON_STYLE, POINT_STYLE, "".join(LAYER % {"name": n, "path": escape(path)} for n in names))
    m = mapnik.Map(W, H)
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def against_mapnik(label, ms, m):
    result = compare(lambda: render_sequential(ms), lambda: mapnik_render(m))
    a, b = image_array(result.ours_result), mapnik_array(result.peer_result)
    # Thin outlines differ in their antialiased fringes; missing or
    # misplaced features would pull the overlap of the painted areas down.
    shared = overlap(a, b)
    print("%-20s ours / mapnik: %s; painted px %d / %d, overlap %.2f" % (
        label, result, painted(a).sum(), painted(b).sum(), shared))
    return shared > 0.85


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    tmp = tempfile.mkdtemp(prefix="orvo-bench-")
    path = os.path.join(tmp, "random.gpkg")
    write_data(path, count)
    polys, points = ours_layers(path)
    print("%d polygons and %d points, %d x %d, antialiased, one GeoPackage" % (count, count, W, H))
    fair = True
    fair &= against_mapnik("polygons", ours_settings([polys]), mapnik_map(path, ["polygons"]))
    fair &= against_mapnik("points", ours_settings([points]), mapnik_map(path, ["points"]))
    fair &= against_mapnik("polygons and points", ours_settings([polys, points]), mapnik_map(path, ["polygons", "points"]))
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    if not fair:
        print("the painted areas of the images overlap too little: the comparison is not fair")
    return 0 if fair else 1


if __name__ == "__main__":
    sys.exit(main())
