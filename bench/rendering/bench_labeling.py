"""Labeling 50,000 points and 5,000 curved lines on a 1600x1200 map: the time
of a whole render with labels (our sequential render job against Mapnik's
TextSymbolizer, allow-overlap false, on the same data and font), with the
number of labels each placed, and the time of our label placement alone for
the 50,000 point candidates.

Counting Mapnik's labels: Mapnik renders once more with a label collision
detector of its own, which then holds the boxes it placed: one box per point
label, one box per character of a label along a line. Point names are six
characters ("P00042", a box of about 50 pixels) and line names five
("L0042"), so boxes wider than 25 pixels are point labels and the narrow
ones, divided by five, line labels. Ours come from the labeling results.

Ours never places a label that sticks out of the map; Mapnik does unless
told to avoid the edges, so its count with avoid-edges is printed too.

Both engines give a label the box of its glyphs' ink (about 10 pixels high
for capitals and digits in this font); both sides' share of the map covered
by placed label boxes is printed beside the counts.

Run: python3 bench/rendering/bench_labeling.py"""
import math
import os
import random
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import compare, median_time  # noqa: E402

from PyQt5.QtCore import QSize  # noqa: E402
from PyQt5.QtGui import QColor, QFont, QImage, QPainter  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvMapLayerRegistry,  # noqa: E402
                        OrvMapRendererSequentialJob, OrvMapSettings, OrvNullSymbolRenderer, OrvPalLabeling,
                        OrvPalLayerSettings, OrvPoint, OrvRectangle, OrvRenderContext, OrvVectorLayer)

W, H = 1600, 1200
EXTENT = (0.0, 0.0, 16000.0, 12000.0)
N_POINTS, N_LINES = 50000, 5000
LINE_NAME_CHARS = 5
FONT_PX = 13  # Mapnik's size; ours is 9.75 pt at 96 dpi


def data():
    rnd = random.Random(7)
    points = [(rnd.uniform(0, 16000), rnd.uniform(0, 12000), "P%05d" % i) for i in range(N_POINTS)]
    lines = []
    for i in range(N_LINES):
        x, y = rnd.uniform(0, 16000), rnd.uniform(0, 12000)
        a = rnd.uniform(0, 2 * math.pi)
        r = rnd.uniform(300, 900)
        pts = [(x + r * math.cos(a + k * 0.05), y + r * math.sin(a + k * 0.05)) for k in range(20)]
        lines.append((pts, "L%04d" % i))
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
    font = QFont("DejaVu Sans")
    font.setPointSizeF(FONT_PX * 72.0 / 96.0)
    s.textFont = font
    s.writeToLayer(pl)
    s.placement = OrvPalLayerSettings.Curved
    s.placementFlags = OrvPalLayerSettings.OnLine
    s.writeToLayer(ll)
    # Labels only, as on the Mapnik side.
    for lyr in (pl, ll):
        lyr.setRendererV2(OrvNullSymbolRenderer())
    return pl, ll


def map_settings(layers):
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(W, H))
    ms.setOutputDpi(96)
    ms.setExtent(OrvRectangle(*EXTENT))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([lyr.id() for lyr in layers])
    return ms


def run_orvo(layers):
    ms = map_settings(layers)
    ms.setFlag(OrvMapSettings.DrawLabeling, True)
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    res = job.takeLabelingResults()
    placed = res.labelsWithinRect(OrvRectangle(-1e9, -1e9, 1e9, 1e9)) if res else []
    by_layer = {}
    for p in placed:
        by_layer[p.layerID] = by_layer.get(p.layerID, 0) + 1
    # Map units to pixels: 10 map units a pixel.
    area = sum(p.labelRect.width() * p.labelRect.height() for p in placed) / 100.0
    return [by_layer.get(lyr.id(), 0) for lyr in layers] + [area]


def place_points(layer, features):
    """The label engine alone on the point layer: register every feature, place, draw."""
    ms = map_settings([layer])
    image = QImage(W, H, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    ctx = OrvRenderContext.fromMapSettings(ms)
    ctx.setPainter(painter)
    engine = OrvPalLabeling()
    engine.init(ms)
    engine.prepareLayer(layer, [], ctx)
    for f in features:
        engine.registerFeature(layer.id(), f, ctx)
    engine.drawLabeling(ctx)
    painter.end()
    results = engine.takeResults()
    engine.exit()
    return len(results.labelsWithinRect(OrvRectangle(-1e9, -1e9, 1e9, 1e9)))


def mapnik_map(points, lines, avoid_edges=False):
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
        xml.append('<Style name="%s"><Rule><TextSymbolizer face-name="DejaVu Sans Book" size="%d" '
                   'allow-overlap="false" avoid-edges="%s" placement="%s">[name]</TextSymbolizer></Rule></Style>'
                   % (name, FONT_PX, "true" if avoid_edges else "false", placement))
        xml.append('<Layer name="%s" srs="epsg:3857"><StyleName>%s</StyleName>'
                   '<Datasource><Parameter name="type">csv</Parameter><Parameter name="file">%s</Parameter>'
                   '</Datasource></Layer>' % (name, name, path))
    xml.append('</Map>')
    mapnik.load_map_from_string(m, "".join(xml))
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def mapnik_counts(m):
    import mapnik
    detector = mapnik.LabelCollisionDetector(m)
    mapnik.render_with_detector(m, mapnik.Image(W, H), detector)
    boxes = detector.boxes()
    widths = [b.width() for b in boxes]
    points = sum(1 for w in widths if w > 25)
    glyphs = len(widths) - points
    area = sum(b.width() * b.height() for b in boxes)
    return points, glyphs / float(LINE_NAME_CHARS), area


def main():
    app = QApplication.instance() or QApplication([])  # noqa: F841 (fonts need it)
    warnings.simplefilter("ignore", DeprecationWarning)
    points, lines = data()
    layers = orvo_layers(points, lines)
    reg = OrvMapLayerRegistry.instance()
    for lyr in layers:
        reg.addMapLayer(lyr, False)

    feats = list(layers[0].getFeatures())
    t_place, n_place = median_time(lambda: place_points(layers[0], feats))
    print("orvo engine alone: %d point features registered, placed and drawn in %.3f s (%d labels)"
          % (N_POINTS, t_place, n_place))

    try:
        import mapnik
    except ImportError:
        t_orvo, (p_orvo, l_orvo, a_orvo) = median_time(lambda: run_orvo(layers))
        print("orvo render job: %d labels placed (%d point, %d line) in %.3f s" % (p_orvo + l_orvo, p_orvo, l_orvo, t_orvo))
        print("mapnik: not installed (python3-mapnik); no ratio")
        return
    m = mapnik_map(points, lines)
    image = mapnik.Image(W, H)
    result = compare(lambda: run_orvo(layers), lambda: mapnik.render(m, image), pairs=3)
    p_orvo, l_orvo, a_orvo = result.ours_result
    print("orvo render job: %d labels placed (%d point, %d line); label boxes cover %.0f%% of the map"
          % (p_orvo + l_orvo, p_orvo, l_orvo, 100.0 * a_orvo / (W * H)))
    p_m, l_m, a_m = mapnik_counts(m)
    print("mapnik render: %d labels placed (%d point, %g line); label boxes cover %.0f%% of the map"
          % (p_m + l_m, p_m, l_m, 100.0 * a_m / (W * H)))
    # Ours places no label that sticks out of the map; Mapnik does unless told to avoid the edges.
    p_e, l_e, _ = mapnik_counts(mapnik_map(points, lines, avoid_edges=True))
    print("mapnik with avoid-edges (labels wholly on the map, as ours): %d labels placed (%d point, %g line)"
          % (p_e + l_e, p_e, l_e))
    print("labels placed orvo/mapnik: %.2f (%.2f against avoid-edges)"
          % ((p_orvo + l_orvo) / max(1.0, p_m + l_m), (p_orvo + l_orvo) / max(1.0, p_e + l_e)))
    print("time, orvo / mapnik: %s" % result)


if __name__ == "__main__":
    main()
