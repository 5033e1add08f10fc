"""Large polygons: Natural Earth's 1:10m countries (255 multi polygons,
about 1.3 M vertices) made a GeoPackage by gdal.VectorTranslate. Our ogr
provider against osgeo.ogr iterating every feature with its geometry, the
whole table and Europe's box (-12, 34, 36, 58) as a rectangle request and
as OGR's spatial filter; then Europe and the world drawn into a 2000 x 1000
PNG file by our sequential render job against Mapnik (its ogr plug-in, the
same fill and 1 px outline, writing the same RGBA PNG). Prints the ratios
(ours / theirs; below 1 ours is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_ogr_polygons.py
"""
import os
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import mapnik  # noqa: E402
from osgeo import gdal, ogr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, image_array, map_settings, ogr_iterate, ours_iterate, overlap, render_sequential, rgb  # noqa: E402

from PyQt5.QtGui import QImage  # noqa: E402

from orvo._core import (OrvFillSymbolV2, OrvMapLayerRegistry, OrvProviderRegistry,  # noqa: E402
                        OrvSingleSymbolRendererV2, OrvVectorLayer)

SOURCE = os.path.join(HERE, "..", "data", "countries-10m.json")
EUROPE = (-12.0, 34.0, 36.0, 58.0)
WORLD = (-180.0, -90.0, 180.0, 90.0)
W, H = 2000, 1000
FILL, OUTLINE = (190, 210, 170), (60, 80, 60)


def make_gpkg(path):
    gdal.UseExceptions()
    gdal.VectorTranslate(path, SOURCE, format="GPKG", layerName="countries", geometryType="MULTIPOLYGON")


MAP = """<Map srs="epsg:4326" background-color="white">
<Style name="countries"><Rule>
  <PolygonSymbolizer fill="rgb(%s)"/>
  <LineSymbolizer stroke="rgb(%s)" stroke-width="1"/>
</Rule></Style>
<Layer name="countries" srs="epsg:4326"><StyleName>countries</StyleName>
  <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%%s</Parameter>
  <Parameter name="layer">countries</Parameter></Datasource></Layer></Map>""" % (rgb(FILL), rgb(OUTLINE))


def mapnik_map(path, extent):
    from xml.sax.saxutils import escape
    m = mapnik.Map(W, H)
    mapnik.load_map_from_string(m, MAP % escape(path))
    m.zoom_to_box(mapnik.Box2d(*extent))
    return m


def map_to_png(label, layer, path, extent, tmp):
    ms = map_settings([layer], extent, (W, H), "EPSG:4326")
    m = mapnik_map(path, extent)
    ours_png, peer_png = os.path.join(tmp, "ours.png"), os.path.join(tmp, "mapnik.png")

    def ours():
        assert render_sequential(ms).save(ours_png, "PNG")
        return os.path.getsize(ours_png)

    def peer():
        image = mapnik.Image(m.width, m.height)
        mapnik.render(m, image)
        image.save(peer_png, "png32")
        return os.path.getsize(peer_png)

    result = compare(ours, peer, pairs=9)
    shared = overlap(image_array(QImage(ours_png)), image_array(QImage(peer_png)))
    print("%s map, %d x %d PNG, ours / mapnik: %s; %d / %d bytes, painted overlap %.2f" % (
        label, W, H, result, result.ours_result, result.peer_result, shared), flush=True)
    return shared > 0.85


def main():
    tmp = tempfile.mkdtemp(prefix="orvo-bench-polygons-")
    try:
        path = os.path.join(tmp, "countries.gpkg")
        make_gpkg(path)
        provider = OrvProviderRegistry.instance().provider("ogr", path + "|layername=countries")
        assert provider.isValid()
        # The peer's data set stays open as our provider does.
        ds = ogr.Open(path)
        ogr_layer = ds.GetLayer(0)
        fields = ogr_layer.GetLayerDefn().GetFieldCount()
        print("Natural Earth 1:10m countries, %d multi polygons, GeoPackage" % provider.featureCount(), flush=True)

        whole = compare(lambda: ours_iterate(provider), lambda: ogr_iterate(ogr_layer, fields=fields), pairs=9)
        assert whole.ours_result == whole.peer_result == provider.featureCount()
        print("iterate with attributes and geometries, whole table, ours / osgeo.ogr: %s   (target at most 1.0)" % whole, flush=True)
        europe = compare(lambda: ours_iterate(provider, EUROPE), lambda: ogr_iterate(ogr_layer, EUROPE, fields=fields), pairs=9)
        assert europe.ours_result == europe.peer_result
        print("iterate with attributes and geometries, Europe's box (%d countries), ours / osgeo.ogr spatial filter: %s   "
              "(target at most 1.0)" % (europe.ours_result, europe), flush=True)

        layer = OrvVectorLayer(path + "|layername=countries", "countries", "ogr")
        assert layer.isValid()
        layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({
            "color": rgb(FILL), "outline_color": rgb(OUTLINE), "outline_style": "solid",
            "outline_width": "1", "outline_width_unit": "Pixel"})))
        OrvMapLayerRegistry.instance().addMapLayers([layer], False)
        fair = map_to_png("Europe", layer, path, EUROPE, tmp)
        fair &= map_to_png("world", layer, path, WORLD, tmp)
        print("(target: Europe at most 0.55)")
        OrvMapLayerRegistry.instance().removeAllMapLayers()
        if not fair:
            print("the painted areas of the images overlap too little: the comparison is not fair")
        return 0 if fair else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
