"""Labeling 50,000 points and 5,000 curved lines on a 1600x1200 map: the
time of our render job's labeling pass against Mapnik's TextSymbolizer
(allow_overlap false) on the same data, with the number of labels each
placed. Run: python3 bench/rendering/bench_labeling.py"""
import math
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import best_of  # noqa: E402

from PyQt5.QtCore import QSize  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapRendererSequentialJob, OrvMapSettings, OrvPalLayerSettings, OrvPoint, OrvRectangle,
                        OrvVectorLayer)

W, H = 1600, 1200
EXTENT = (0.0, 0.0, 16000.0, 12000.0)
N_POINTS, N_LINES = 50000, 5000


def data():
    rnd = random.Random(7)
    points = [(rnd.uniform(0, 16000), rnd.uniform(0, 12000), "P%d" % i) for i in range(N_POINTS)]
    lines = []
    for i in range(N_LINES):
        x, y = rnd.uniform(0, 16000), rnd.uniform(0, 12000)
        a = rnd.uniform(0, 2 * math.pi)
        r = rnd.uniform(300, 900)
        pts = [(x + r * math.cos(a + k * 0.05), y + r * math.sin(a + k * 0.05)) for k in range(20)]
        lines.append((pts, "Line %d" % i))
    return points, lines


def orvo_layers(points, lines):
    pl = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string", "points", "memory")
    feats = []
    for x, y, name in points:
        f = OrvFeature(pl.fields())
        f.setAttributes([name])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
        feats.append(f)
    pl.dataProvider().addFeatures(feats)
    ll = OrvVectorLayer("LineString?crs=EPSG:3857&field=name:string", "lines", "memory")
    feats = []
    for pts, name in lines:
        f = OrvFeature(ll.fields())
        f.setAttributes([name])
        f.setGeometry(OrvGeometry.fromPolyline([OrvPoint(x, y) for x, y in pts]))
        feats.append(f)
    ll.dataProvider().addFeatures(feats)
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = "name"
    s.obstacle = False
    s.writeToLayer(pl)
    s.placement = OrvPalLayerSettings.Curved
    s.placementFlags = OrvPalLayerSettings.OnLine
    s.writeToLayer(ll)
    return pl, ll


def run_orvo(layers, labels=True):
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(W, H))
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([lyr.id() for lyr in layers] if labels else [])
    ms.setFlag(OrvMapSettings.DrawLabeling, labels)
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    res = job.takeLabelingResults()
    return len(res.labelsWithinRect(OrvRectangle(-1e9, -1e9, 1e9, 1e9))) if res else 0


def run_mapnik(points, lines):
    import mapnik
    tmp = tempfile.mkdtemp()
    pcsv = os.path.join(tmp, "p.csv")
    with open(pcsv, "w") as f:
        f.write("wkt,name\n")
        for x, y, name in points:
            f.write('"POINT(%f %f)",%s\n' % (x, y, name))
    lcsv = os.path.join(tmp, "l.csv")
    with open(lcsv, "w") as f:
        f.write("wkt,name\n")
        for pts, name in lines:
            f.write('"LINESTRING(%s)",%s\n' % (",".join("%f %f" % p for p in pts), name))
    m = mapnik.Map(W, H)
    xml = ['<Map srs="epsg:3857">']
    for name, path, placement in (("points", pcsv, "point"), ("lines", lcsv, "line")):
        xml.append('<Style name="%s"><Rule><TextSymbolizer face-name="DejaVu Sans Book" size="13" '
                   'allow-overlap="false" placement="%s">[name]</TextSymbolizer></Rule></Style>' % (name, placement))
        xml.append('<Layer name="%s" srs="epsg:3857"><StyleName>%s</StyleName>'
                   '<Datasource><Parameter name="type">csv</Parameter><Parameter name="file">%s</Parameter>'
                   '</Datasource></Layer>' % (name, name, path))
    xml.append('</Map>')
    mapnik.load_map_from_string(m, "".join(xml))
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    image = mapnik.Image(W, H)

    def render():
        mapnik.render(m, image)
        return None
    return render


def main():
    app = QApplication.instance() or QApplication([])  # noqa: F841 (fonts need it)
    points, lines = data()
    layers = orvo_layers(points, lines)
    reg = OrvMapLayerRegistry.instance()
    for lyr in layers:
        reg.addMapLayer(lyr, False)
    t_blank, _ = best_of(lambda: run_orvo(layers, labels=False))
    t_orvo, placed = best_of(lambda: run_orvo(layers))
    print("orvo: %d points + %d curved lines, %d labels placed in %.3f s (labeling pass alone %.3f s)"
          % (N_POINTS, N_LINES, placed, t_orvo, t_orvo - t_blank))
    try:
        render = run_mapnik(points, lines)
    except ImportError:
        print("mapnik: not installed (python3-mapnik); no ratio")
        return
    t_mapnik, _ = best_of(render)
    print("mapnik: %.3f s" % t_mapnik)
    print("ratio orvo/mapnik: %.2f" % (t_orvo / t_mapnik))


if __name__ == "__main__":
    main()
