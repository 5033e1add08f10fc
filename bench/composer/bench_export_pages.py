"""PDF export time and memory against the number of pages (1, 10, 100 by
default): each page holds 40 framed boxes, a line of text and a map item
drawing 2,000 polygons of a memory layer (each page's map at its own extent). Each count runs
in a child interpreter of its own, so its peak memory is its own; prints the
export time, the time a page, the growth of the peak memory over a one-page
export and the PDF size. Linear time and a flat memory mean no page is kept
once it is written:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/composer/bench_export_pages.py [pages...]
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402

CHILD = r'''
import json, os, resource, sys, tempfile, time
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor
app = QApplication([])
from orvo._core import (OrvComposerItem, OrvComposerMap, OrvComposerUtils, OrvComposition, OrvCoordinateReferenceSystem,
                        OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvMapSettings, OrvRectangle, OrvVectorLayer)


class Caption(OrvComposerItem):
    def paint(self, painter, option, widget):
        OrvComposerUtils.drawText(painter, QRectF(0, 0, self.rect().width(), self.rect().height()),
                                  "Page caption", app.font())


pages = int(sys.argv[1])
layer = OrvVectorLayer("Polygon?crs=EPSG:3857&field=n:integer", "blocks", "memory")
features = []
for i in range(2000):
    x, y = (i % 50) * 200.0, (i // 50) * 200.0
    f = OrvFeature(layer.fields())
    f.setAttributes([i])
    f.setGeometry(OrvGeometry.fromWkt("POLYGON((%g %g,%g %g,%g %g,%g %g))" % (x, y, x + 150, y + 20, x + 120, y + 170, x, y)))
    features.append(f)
assert layer.dataProvider().addFeatures(features)[0]
OrvMapLayerRegistry.instance().addMapLayer(layer, False)
settings = OrvMapSettings()
settings.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
settings.setLayers([layer.id()])
c = OrvComposition(settings)
c.setPaperSize(210, 297)
c.setNumPages(pages)
step = 297 + c.spaceBetweenPages()
keep = []
for page in range(pages):
    for i in range(40):
        item = OrvComposerItem(10 + (i % 8) * 24, page * step + 20 + (i // 8) * 50, 20, 40, c)
        c.addItem(item)
        item.setFrameEnabled(True)
        item.setBackgroundColor(QColor(20 + i * 5, 100, 200 - i * 4))
    caption = Caption(c)
    c.addItem(caption)
    caption.setSceneRect(QRectF(10, page * step + 5, 190, 10))
    keep.append(caption)
    map_item = OrvComposerMap(c)
    c.addComposerMap(map_item)
    map_item.setSceneRect(QRectF(10, page * step + 190, 190, 95))
    map_item.setNewExtent(OrvRectangle(page % 5 * 1000.0, 0, page % 5 * 1000.0 + 6000, 3000))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
path = os.path.join(tempfile.mkdtemp(), "pages.pdf")
start = time.perf_counter()
assert c.exportAsPDF(path)
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps([seconds, before, after, os.path.getsize(path)]))
'''


def run(pages):
    out = subprocess.run([sys.executable, "-c", CHILD, str(pages)], capture_output=True, text=True, check=True,
                         env=dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp(prefix="orvo-bench-")))
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    counts = [int(a) for a in sys.argv[1:]] or [1, 10, 100]
    base = None
    for pages in counts:
        seconds, before, after, size = min((run(pages) for _ in range(3)), key=lambda r: r[0])
        growth = after - before
        base = growth if base is None else base
        print("%4d pages: %.3f s (%.1f ms a page), peak memory +%d KB during the export (+%d KB over one page), PDF %d KB; load %.1f" % (
            pages, seconds, 1000 * seconds / pages, growth, growth - base, size // 1024, load()))


if __name__ == "__main__":
    main()
