"""Scale bars: one segment on the rendered page measures the distance it
states, on projected and geographic maps (checked against the map item's
width and an independent geodesic); units, segments and sizing modes; the
drawing styles; the link to the map going with the map; XML; and the
styles' Python face. Each case runs in its own interpreter."""
import pytest

PRELUDE = r'''
import json, re, subprocess
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QBrush, QColor, QImage, QPainter, QPen
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import *

def composition(authid):
    settings = OrvMapSettings()
    settings.setDestinationCrs(OrvCoordinateReferenceSystem(authid))
    c = OrvComposition(settings)
    c.setPaperSize(297, 210)
    return settings, c

def map_item(c, extent, x=10, y=10, width=180, height=120):
    m = OrvComposerMap(c, x, y, width, height)
    c.addComposerMap(m)
    m.setNewExtent(extent)
    return m

def scale_bar(c, m, units, per_segment, per_unit=1.0, segments=2, left=0):
    bar = OrvComposerScaleBar(c)
    c.addComposerScaleBar(bar)
    bar.setComposerMap(m)
    bar.setStyle("Single Box")
    bar.setUnits(units)
    bar.setNumMapUnitsPerScaleBarUnit(per_unit)
    bar.setNumSegments(segments)
    bar.setNumSegmentsLeft(left)
    bar.setNumUnitsPerSegment(per_segment)
    bar.setPen(QPen(Qt.NoPen))
    bar.setBrush(QBrush(QColor("#000000")))
    bar.setBrush2(QBrush(QColor("#ffffff")))
    bar.setItemPosition(20, 150)
    return bar

def measured_segment(c, bar, dpi=300):
    """The length (mm) of the black first segment in the page image."""
    img = c.printPageAsRaster(0, dpi=dpi)
    px = dpi / 25.4
    segments = bar.segmentPositions([])
    x0 = bar.pos().x() + segments[0][0]
    top = bar.pos().y() + bar.rect().height() - bar.boxContentSpace() - bar.height()
    y = int((top + bar.height() / 2) * px)
    dark = [x for x in range(int((x0 - 3) * px), int((x0 + segments[0][1] + 3) * px)) if QColor(img.pixel(x, y)).value() < 128]
    return (max(dark) - min(dark) + 1) / px, min(dark) / px

out = {}
'''


@pytest.fixture
def run(run_py):
    def go(body):
        return run_py(PRELUDE + body + "\nprint(json.dumps(out))\n")
    return go


@pytest.mark.parametrize("authid, extent, units, per_segment, per_unit, metres", [
    # Projected: a 60 km wide UTM extent; the segment states 10 km.
    ("EPSG:32633", (400000, 5500000, 460000, 5540000), "Meters", 10, 1000, 10000),
    # The same map in miles and in nautical miles.
    ("EPSG:32633", (400000, 5500000, 460000, 5540000), "Feet", 5, 5280, 5 * 1609.344),
    ("EPSG:32633", (400000, 5500000, 460000, 5540000), "NauticalMiles", 5, 1, 5 * 1852),
    # Geographic: six degrees of longitude about 50 N; 100 km on the ellipsoid.
    ("EPSG:4326", (10, 48, 16, 52), "Meters", 100, 1000, 100000),
])
def test_one_segment_on_the_page_measures_its_stated_distance(run, authid, extent, units, per_segment, per_unit, metres):
    got = run('''
settings, c = composition(%(authid)r)
m = map_item(c, OrvRectangle(*%(extent)r))
bar = scale_bar(c, m, OrvComposerScaleBar.%(units)s, %(per_segment)r, %(per_unit)r)
length, start = measured_segment(c, bar)
out = {"page": length, "stated": bar.segmentMillimeters(), "mapWidth": m.rect().width(),
       "extent": [m.extent().xMinimum(), m.extent().yMinimum(), m.extent().xMaximum(), m.extent().yMaximum()]}
''' % dict(authid=authid, extent=extent, units=units, per_segment=per_segment, per_unit=per_unit))
    x0, y0, x1, y1 = got["extent"]
    if authid == "EPSG:4326":
        from pyproj import Geod
        ground = Geod(ellps="WGS84").line_length([x0, x1], [(y0 + y1) / 2] * 2)
    else:
        ground = x1 - x0
    expected = metres / ground * got["mapWidth"]
    assert got["stated"] == pytest.approx(expected, rel=1e-6)
    # Measured in the image: within a pixel and a half at 300 dpi.
    assert got["page"] == pytest.approx(expected, abs=1.5 * 25.4 / 300)


def test_segments_labels_units_and_sizing_modes(run, tmp_path):
    got = run('''
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
bar = scale_bar(c, m, OrvComposerScaleBar.Meters, 10, 1000, segments=3, left=2)
bar.setUnitLabeling("km")
seg = bar.segmentMillimeters()
out["positions"] = bar.segmentPositions([])
out["seg"] = seg
out["first"] = bar.firstLabelString()
path = %(pdf)r
assert c.exportAsPDF(path)
out["text"] = subprocess.run(["pdftotext", "-raw", path, "-"], capture_output=True, text=True, check=True).stdout.split()
bar.setSegmentSizeMode(OrvComposerScaleBar.SegmentSizeFitWidth)
bar.setMinBarWidth(40)
bar.setMaxBarWidth(60)
out["fit"] = [bar.numUnitsPerSegment(), bar.segmentMillimeters() * (bar.numSegments() + 1)]
bar.applyDefaultSize(OrvComposerScaleBar.Meters)
out["default"] = [bar.numUnitsPerSegment(), bar.numMapUnitsPerScaleBarUnit(), bar.unitLabeling(),
                  bar.segmentSizeMode() == OrvComposerScaleBar.SegmentSizeFixed]
bar.setUnits(OrvComposerScaleBar.MapUnits)
bar.setNumMapUnitsPerScaleBarUnit(1)
bar.setNumUnitsPerSegment(5000)
out["mapUnits"] = bar.segmentMillimeters()
out["mapWidth"] = m.rect().width()
''' % {"pdf": str(tmp_path / "bar.pdf")})
    seg = got["seg"]
    assert seg == pytest.approx(10000 / 60000 * got["mapWidth"])
    # Two left segments share one segment's length, then three full ones.
    widths = [w for _, w in got["positions"]]
    assert widths == pytest.approx([seg / 2, seg / 2, seg, seg, seg])
    starts = [x for x, _ in got["positions"]]
    assert all(b - a == pytest.approx(w) for a, b, w in zip(starts, starts[1:], widths))
    assert got["first"] == "10"
    assert got["text"] == ["10", "0", "10", "20", "30", "km"]
    units, width = got["fit"]
    assert 40 <= width <= 60 + 1e-9
    assert units in (1, 2, 5, 10, 20, 50)
    assert got["default"] == [10, 1000, "km", True]
    assert got["mapUnits"] == pytest.approx(5000 / 60000 * got["mapWidth"])


@pytest.mark.parametrize("style", ["Single Box", "Double Box", "Line Ticks Up", "Line Ticks Down",
                                   "Line Ticks Middle", "Numeric"])
def test_each_style_draws_inside_the_box_it_asks_for(run, style):
    got = run('''
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
bar = scale_bar(c, m, OrvComposerScaleBar.Meters, 10, 1000)
bar.setPen(QPen(QColor("#000000"), 0.5))
bar.setStyle(%(style)r)
bar.setBackgroundEnabled(False)
img = QImage(int(bar.rect().width() * 10) + 40, int(bar.rect().height() * 10) + 40, QImage.Format_ARGB32)
img.fill(QColor("#ffffff"))
p = QPainter(img)
p.translate(20, 20)
p.scale(10, 10)
bar.paint(p, None, None)
p.end()
dark = [(x, y) for y in range(img.height()) for x in range(img.width()) if QColor(img.pixel(x, y)).value() < 128]
out = {"name": bar.style(), "dark": len(dark), "box": [bar.rect().width(), bar.rect().height()],
       "extent": [min(x for x, _ in dark), min(y for _, y in dark), max(x for x, _ in dark), max(y for _, y in dark)],
       "scale": m.scale()}
''' % {"style": style})
    assert got["name"] == style
    assert got["dark"] > 50
    x0, y0, x1, y1 = got["extent"]
    w, h = got["box"]
    assert 20 - 2 <= x0 and x1 <= 20 + w * 10 + 2 and 20 - 2 <= y0 and y1 <= 20 + h * 10 + 2


def test_the_map_link_goes_with_the_map_and_styles_outlive_their_bar_safely(run, tmp_path):
    got = run('''
import gc
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
bar = scale_bar(c, m, OrvComposerScaleBar.Meters, 10, 1000)
out["linked"] = bar.composerMap() is m
c.removeComposerItem(m, False)
m.deleteLater()
del m
app.processEvents()
from PyQt5.QtCore import QCoreApplication, QEvent
QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
gc.collect()
out["unlinked"] = [bar.composerMap() is None, bar.segmentMillimeters()]
out["exported"] = c.exportAsPDF(%(pdf)r)

style = OrvTicksScaleBarStyle(bar)
style.setTickPosition(OrvTicksScaleBarStyle.TicksDown)
copy = OrvTicksScaleBarStyle(style)
out["names"] = [style.name(), copy.name(), OrvSingleBoxScaleBarStyle(bar).name(), OrvNumericScaleBarStyle(bar).name()]
c.removeComposerItem(bar, False)
bar.deleteLater()
del bar
QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
gc.collect()
img = QImage(50, 50, QImage.Format_ARGB32)
p = QPainter(img)
style.draw(p)
style.drawLabels(p)
p.end()
out["orphan"] = [style.calculateBoxSize().isEmpty(), style.name()]

class Mine(OrvScaleBarStyle):
    def name(self):
        return "Mine"
    def draw(self, painter, xOffset=0):
        pass
errors = []
for make in (lambda: OrvScaleBarStyle(None), lambda: OrvTicksScaleBarStyle(OrvSingleBoxScaleBarStyle(None))):
    try:
        make()
        errors.append(None)
    except TypeError:
        errors.append("TypeError")
out["python"] = [Mine(None).name(), errors]
''' % {"pdf": str(tmp_path / "unlinked.pdf")})
    assert got["linked"] is True
    assert got["unlinked"] == [True, 0]
    assert got["exported"] is True
    assert got["names"] == ["Line Ticks Down", "Line Ticks Down", "Single Box", "Numeric"]
    assert got["orphan"] == [True, "Line Ticks Down"]
    assert got["python"] == ["Mine", ["TypeError", "TypeError"]]


def test_xml_keeps_the_settings_and_the_map_link(run):
    got = run('''
from PyQt5.QtXml import QDomDocument
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
bar = scale_bar(c, m, OrvComposerScaleBar.Feet, 3, 5280, segments=4, left=1)
bar.setUnitLabeling("miles")
bar.setStyle("Double Box")
bar.setAlignment(OrvComposerScaleBar.Middle)
bar.setId("bar")
doc = QDomDocument()
top = doc.createElement("Composer")
doc.appendChild(top)
assert c.writeXML(top, doc)
c2 = OrvComposition(settings)
assert c2.loadFromTemplate(doc)
copy = c2.getComposerItemById("bar")
def state(b):
    return [type(b).__name__, b.style(), b.units() == OrvComposerScaleBar.Feet, b.numSegments(), b.numSegmentsLeft(),
            b.numUnitsPerSegment(), b.numMapUnitsPerScaleBarUnit(), b.unitLabeling(),
            b.alignment() == OrvComposerScaleBar.Middle, round(b.segmentMillimeters(), 9),
            b.composerMap() is not None and b.composerMap().composition() is b.composition()]
out["states"] = [state(bar), state(copy)]
''')
    original, copy = got["states"]
    assert copy == original
    assert original[-1] is True


def test_map_units_per_bar_unit_size_the_bar_at_once_as_a_reload_does(run):
    got = run('''
from PyQt5.QtXml import QDomDocument
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
bar = scale_bar(c, m, OrvComposerScaleBar.Meters, 1000)
bar.setPen(QPen(QColor("#000000")))
bar.setId("bar")
before = [bar.segmentMillimeters(), bar.rect().width()]
bar.setNumMapUnitsPerScaleBarUnit(2)
doc = QDomDocument()
top = doc.createElement("Composer")
doc.appendChild(top)
assert c.writeXML(top, doc)
c2 = OrvComposition(settings)
assert c2.loadFromTemplate(doc)
copy = c2.getComposerItemById("bar")
image = lambda comp: comp.printPageAsRaster(0, dpi=100)
out = {"before": before, "after": [bar.segmentMillimeters(), bar.rect().width()],
       "reloaded": [copy.segmentMillimeters(), copy.rect().width()],
       "same page": image(c) == image(c2)}
''')
    assert got["after"][0] == pytest.approx(2 * got["before"][0])
    assert got["after"][1] > got["before"][1]
    assert got["after"] == pytest.approx(got["reloaded"])
    assert got["same page"]


@pytest.mark.parametrize("route", ["template", "project"])
def test_a_bar_without_outline_or_with_hatched_fills_comes_back_so(run, tmp_path, route):
    # The bars drawn from what was read are those drawn before: no outline
    # where the pen is Qt.NoPen, a dashed one, and hatched boxes.
    got = run('''
from PyQt5.QtCore import QFileInfo
from PyQt5.QtXml import QDomDocument
settings, c = composition("EPSG:32633")
m = map_item(c, OrvRectangle(400000, 5500000, 460000, 5540000))
pens = [QPen(Qt.NoPen), QPen(QColor("#204080"), 0.8, Qt.DashLine, Qt.RoundCap, Qt.RoundJoin)]
for i, pen in enumerate(pens):
    bar = scale_bar(c, m, OrvComposerScaleBar.Meters, 10, 1000, segments=3)
    bar.setItemPosition(20, 140 + 25 * i)
    bar.setFrameEnabled(False)
    bar.setBackgroundEnabled(False)
    bar.setId("bar%%d" %% i)
    bar.setPen(pen)
    bar.setBrush(QBrush(QColor("#a00000"), Qt.BDiagPattern))
    bar.setBrush2(QBrush(QColor("#00a000"), Qt.NoBrush if i else Qt.CrossPattern))
c2 = OrvComposition(settings)
if %(route)r == "template":
    doc = QDomDocument()
    top = doc.createElement("Composer")
    doc.appendChild(top)
    assert c.writeXML(top, doc)
    assert c2.loadFromTemplate(doc)
else:
    project = OrvProject.instance()
    store = lambda doc: c.writeXML(doc.documentElement(), doc)
    project.writeProject.connect(store)
    assert project.write(QFileInfo(%(path)r))
    project.writeProject.disconnect(store)
    project.clear()
    loaded = []
    project.readProject.connect(lambda doc: loaded.append(c2.loadFromTemplate(doc)))
    assert project.read(QFileInfo(%(path)r)) and loaded == [True]
def looks(b):
    p, b1, b2 = b.pen(), b.brush(), b.brush2()
    return [int(p.style()), p.color().name(), round(p.widthF(), 6), int(p.capStyle()), int(p.joinStyle()),
            int(b1.style()), b1.color().name(), int(b2.style()), b2.color().name()]
out["looks"] = [[looks(x.getComposerItemById("bar%%d" %% i)) for i in range(2)] for x in (c, c2)]
out["same page"] = c.printPageAsRaster(0, dpi=100) == c2.printPageAsRaster(0, dpi=100)
''' % {"route": route, "path": str(tmp_path / "bars.orvp")})
    original, copy = got["looks"]
    assert original[0][0] == 0 and original[1][0] == 2
    assert copy == original
    assert got["same page"]
