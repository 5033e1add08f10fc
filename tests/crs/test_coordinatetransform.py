import concurrent.futures
import math
import warnings

import pytest
from PyQt5.QtCore import QCoreApplication, QElapsedTimer, QPointF
from PyQt5.QtGui import QPolygonF
from PyQt5.QtXml import QDomDocument

from orvo._core import (GEOCRS_ID, OrvCoordinateReferenceSystem, OrvCoordinateTransform,
                        OrvCoordinateTransformCache, OrvCsException, OrvPoint, OrvRectangle)

pyproj = pytest.importorskip("pyproj")
from pyproj.crs import CoordinateOperation  # noqa: E402
from pyproj.transformer import TransformerGroup  # noqa: E402

CRS = OrvCoordinateReferenceSystem
T = OrvCoordinateTransform
LCC = "+proj=lcc +lat_1=43.5 +lat_2=62 +lat_0=30 +lon_0=10 +x_0=0 +y_0=0 +ellps=intl +units=m +no_defs"


def make(src, dst):
    return T(CRS(src), CRS(dst))


def peer(src, dst):
    def crs(text):
        return text[len("PROJ4:"):] if text.startswith("PROJ4:") else text
    return pyproj.Transformer.from_crs(crs(src), crs(dst), always_xy=True)


PAIRS = [
    ("EPSG:4326", "EPSG:3857", [(10, 50), (-122.4, 37.8), (179.9, -60)]),
    ("EPSG:4326", "EPSG:32633", [(15, 52), (12.5, 41.9)]),
    ("EPSG:4326", "EPSG:2180", [(21, 52.2), (16.9, 51.1)]),
    ("EPSG:27700", "EPSG:4326", [(530000, 180000), (326000, 673000)]),
    ("EPSG:3857", "EPSG:4326", [(1113194.9, 6446275.8), (-2e7, 1e6)]),
    ("EPSG:4326", "ESRI:102100", [(5, 45)]),
    ("EPSG:4326", "PROJ4:" + LCC, [(10, 50), (25, 60)]),
]


@pytest.mark.parametrize("src, dst, points", PAIRS)
def test_points_agree_with_pyproj(src, dst, points):
    t = make(src, dst)
    expected_t = peer(src, dst)
    assert t.isInitialised() and not t.isShortCircuited()
    for x, y in points:
        ex, ey = expected_t.transform(x, y)
        for got in (t.transform(OrvPoint(x, y)), t.transform(x, y)):
            assert isinstance(got, OrvPoint)
            assert got.x() == pytest.approx(ex, abs=1e-6)
            assert got.y() == pytest.approx(ey, abs=1e-6)
        back = t.transform(got, direction=T.ReverseTransform)
        # Datum shifts are not exactly invertible: millimetres in projected units.
        assert back.x() == pytest.approx(x, abs=5e-3)
        assert back.y() == pytest.approx(y, abs=5e-3)


@pytest.mark.parametrize("src, dst, points", PAIRS)
def test_coordinate_sequences_agree_with_pyproj(src, dst, points):
    t = make(src, dst)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    ex, ey = peer(src, dst).transform(xs, ys)
    gx, gy, gz = t.transformCoords(xs, ys, [])
    assert gx == pytest.approx(list(ex), abs=1e-6)
    assert gy == pytest.approx(list(ey), abs=1e-6)
    assert gz == []
    bx, by, bz = t.transformCoords(gx, gy, [0.0] * len(xs), T.ReverseTransform)
    assert bx == pytest.approx(xs, abs=5e-3) and by == pytest.approx(ys, abs=5e-3)
    assert len(bz) == len(xs)


def test_geographic_input_is_longitude_first_whatever_the_axis_order():
    wgs84 = CRS("EPSG:4326")
    assert wgs84.axisInverted()
    p = T(wgs84, CRS("EPSG:3857")).transform(OrvPoint(10, 50))
    assert p.x() == pytest.approx(1113194.9079, abs=1e-3)
    q = T(CRS("EPSG:2180"), wgs84).transform(OrvPoint(500000, 500000))   # northing-first CRS too
    assert 18 < q.x() < 20 and 51 < q.y() < 53


def test_integer_pair_takes_the_float_overload():
    t = make("EPSG:4326", "EPSG:3857")
    assert t.transform(1, 2).x() == pytest.approx(t.transform(1.0, 2.0).x())


def test_transform_coords_holds_a_single_triple():
    t = make("EPSG:4326", "EPSG:3857")
    assert t.transformCoords(1) == (0.0, 0.0, 0.0)
    assert t.transformCoords(0, direction=T.ReverseTransform) == (0.0, 0.0, 0.0)
    for count in (2, -1, 10 ** 6):
        with pytest.raises(ValueError):
            t.transformCoords(count)
    assert t.transformInPlace() == (0.0, 0.0, 0.0)
    assert t.transformInPlace(direction=T.ReverseTransform) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize("xs, ys, zs", [([1, 2], [1], []), ([1], [1, 2], []), ([1, 2], [1, 2], [0])])
def test_coordinate_sequences_of_different_lengths_are_refused(xs, ys, zs):
    with pytest.raises(ValueError):
        make("EPSG:4326", "EPSG:3857").transformCoords(xs, ys, zs)


def test_coordinate_sequences_must_hold_numbers():
    with pytest.raises(TypeError):
        make("EPSG:4326", "EPSG:3857").transformCoords(["a"], [1], [])


@pytest.mark.parametrize("call", [
    lambda t: t.transform(0, 91),
    lambda t: t.transform(OrvPoint(0, -95)),
    lambda t: t.transformCoords([1, 2, 3], [1, 91, 2], []),
    lambda t: t.transformBoundingBox(OrvRectangle(-10, 91, 10, 95)),
])
def test_out_of_domain_raises_cs_exception_with_the_proj_message(call):
    t = make("EPSG:4326", "EPSG:3857")
    with pytest.raises(pyproj.exceptions.ProjError) as peer_error:
        peer("EPSG:4326", "EPSG:3857").transform(0, 91, errcheck=True)
    with pytest.raises(OrvCsException) as error:
        call(t)
    message = str(error.value)
    assert message
    if "bounding box" not in message:
        assert "Invalid coordinate" in message and "Invalid coordinate" in str(peer_error.value)


@pytest.mark.parametrize("x, y", [(math.nan, 1.0), (1.0, math.inf), (-math.inf, math.nan)])
def test_non_finite_input_is_refused_and_signalled(x, y):
    t = make("EPSG:4326", "EPSG:3857")
    signals = []
    t.invalidTransformInput.connect(lambda: signals.append(1))
    with pytest.raises(OrvCsException, match="not finite"):
        t.transform(x, y)
    with pytest.raises(OrvCsException):
        t.transformBoundingBox(OrvRectangle(0, 0, 1, 1) if math.isfinite(x + y) else OrvRectangle(x, 0, 1, y))
    assert signals


def test_polygon_is_transformed_in_place():
    t = make("EPSG:4326", "EPSG:3857")
    poly = QPolygonF([QPointF(10, 50), QPointF(11, 51), QPointF(12, 50)])
    assert t.transformPolygon(poly) is None
    ex, ey = peer("EPSG:4326", "EPSG:3857").transform([10, 11, 12], [50, 51, 50])
    assert [p.x() for p in poly] == pytest.approx(list(ex))
    assert [p.y() for p in poly] == pytest.approx(list(ey))


def test_failed_polygon_is_an_unknown_error_and_left_unchanged():
    t = make("EPSG:4326", "EPSG:3857")
    poly = QPolygonF([QPointF(10, 50), QPointF(0, 91)])
    with pytest.raises(Exception) as error:
        t.transformPolygon(poly)
    assert not isinstance(error.value, OrvCsException)
    assert [(p.x(), p.y()) for p in poly] == [(10, 50), (0, 91)]


def test_rectangle_transform_uses_the_corners():
    t = make("EPSG:4326", "EPSG:3857")
    r = t.transform(OrvRectangle(10, 40, 20, 50))
    assert isinstance(r, OrvRectangle)
    (x0, x1), (y0, y1) = peer("EPSG:4326", "EPSG:3857").transform([10, 20], [40, 50])
    assert (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()) == pytest.approx((x0, y0, x1, y1))


@pytest.mark.parametrize("src, dst, box", [
    ("EPSG:4326", "EPSG:3857", (-10, -10, 10, 10)),
    ("EPSG:3857", "EPSG:4326", (1e6, 5e6, 2e6, 6e6)),
    ("EPSG:4326", "EPSG:3035", (-10, 35, 30, 70)),
    ("EPSG:32633", "EPSG:4326", (300000, 5000000, 700000, 5600000)),
])
def test_bounding_box_agrees_with_pyproj(src, dst, box):
    r = make(src, dst).transformBoundingBox(OrvRectangle(*box))
    expected = peer(src, dst).transform_bounds(*box, densify_pts=21)
    assert (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()) == pytest.approx(expected, rel=1e-9)
    # Densified: a curved edge bulges past what the corners give.
    corners = make(src, dst).transform(OrvRectangle(*box))
    assert r.width() >= corners.width() - 1e-6 and r.height() >= corners.height() - 1e-6


def test_bounding_box_across_the_antimeridian():
    t = make("EPSG:3832", "EPSG:4326")   # Mercator centred on the Pacific
    box = OrvRectangle(2e6, -1e6, 4e6, 1e6)
    west, _, east, _ = peer("EPSG:3832", "EPSG:4326").transform_bounds(2e6, -1e6, 4e6, 1e6)
    assert west > east   # the peer's way of saying it crosses 180 degrees
    whole = t.transformBoundingBox(box)
    assert (whole.xMinimum(), whole.xMaximum()) == (-180, 180)
    crossing = t.transformBoundingBox(box, handle180Crossover=True)
    assert crossing.xMinimum() == pytest.approx(west)
    assert crossing.xMaximum() == pytest.approx(east + 360)
    assert crossing.xMaximum() > 180


def test_same_or_invalid_crs_passes_coordinates_through():
    same = make("EPSG:4326", "EPSG:4326")
    assert same.isShortCircuited()
    assert same.transform(1.5, 2.5).x() == 1.5
    for t in (T(), T(CRS(), CRS("EPSG:3857"))):
        assert t.isShortCircuited()
        assert t.transform(OrvPoint(1e9, -1e9)).y() == -1e9
        assert t.transformCoords([1.0], [2.0], []) == ([1.0], [2.0], [])


def test_constructors_and_setters():
    wkt3857 = CRS("EPSG:3857").toWkt()
    for t in (T(GEOCRS_ID, CRS("EPSG:3857").srsid()),
              T(CRS("EPSG:4326").toWkt(), wkt3857),
              T(4326, wkt3857),
              T(4326, wkt3857, CRS.EpsgCrsId),
              T(GEOCRS_ID, wkt3857, theSourceCRSType=CRS.InternalCrsId)):
        assert t.sourceCrs().authid() == "EPSG:4326"
        assert t.destCRS().authid() == "EPSG:3857"
        assert t.transform(10, 50).x() == pytest.approx(1113194.9079, abs=1e-3)
    t = T()
    t.setSourceCrs(CRS("EPSG:4326"))
    t.setDestCRS(CRS("EPSG:32633"))
    assert t.transform(15, 0).x() == pytest.approx(500000)
    t.setDestCRSID(CRS("EPSG:3857").srsid())
    assert t.destCRS().authid() == "EPSG:3857"
    copy = t.destCRS()
    copy.createFromOgcWmsCrs("EPSG:2180")
    assert t.destCRS().authid() == "EPSG:3857"
    with pytest.raises(TypeError):
        T(None, CRS("EPSG:4326"))


def test_clone_is_independent_and_owned_by_python():
    t = make("EPSG:4326", "EPSG:3857")
    t.setSourceDatumTransform(5)
    c = t.clone()
    assert c is not t and c.sourceDatumTransform() == 5
    t.setDestCRS(CRS("EPSG:32633"))
    assert c.destCRS().authid() == "EPSG:3857"
    del t
    assert c.transform(10, 50).x() == pytest.approx(1113194.9079, abs=1e-3)


def test_datum_transform_numbers_are_plain_fields():
    t = make("EPSG:4326", "EPSG:3857")
    assert (t.sourceDatumTransform(), t.destinationDatumTransform()) == (-1, -1)
    t.setSourceDatumTransform(3)
    t.setDestinationDatumTransform(7)
    assert (t.sourceDatumTransform(), t.destinationDatumTransform()) == (3, 7)


@pytest.mark.parametrize("code", [1311, 1612])
def test_chosen_datum_transformation_is_used(code):
    name = CoordinateOperation.from_epsg(code).name
    expected = [tr for tr in TransformerGroup(4230, 4326, always_xy=True).transformers if name + " " in tr.description + " "]
    assert expected
    ex, ey = expected[0].transform(10, 50)
    t = make("EPSG:4230", "EPSG:4326")
    t.setSourceDatumTransform(code)
    t.initialise()
    p = t.transform(10, 50)
    assert (p.x(), p.y()) == pytest.approx((ex, ey), abs=1e-9)


def test_datum_transform_string():
    text = T.datumTransformString(1311)
    assert "+proj=helmert" in text
    assert T.datumTransformString(-1) == "" and T.datumTransformString(999999) == ""


def proj_db_deprecated(code):
    import sqlite3
    from pyproj.datadir import get_data_dir
    db = sqlite3.connect("file:%s/proj.db?mode=ro" % get_data_dir(), uri=True)
    try:
        [(flag,)] = db.execute("SELECT deprecated FROM coordinate_operation_view WHERE auth_name = 'EPSG' AND code = ?",
                               (code,)).fetchall()
    finally:
        db.close()
    return bool(flag)


# Preferred ones (PROJ ranks them first between their CRSs), others, and
# deprecated ones.
@pytest.mark.parametrize("code", [1133, 1149, 1188, 1311, 1612, 1173, 15934, 1086, 1115])
def test_datum_transform_crs_info_matches_proj(code):
    op = CoordinateOperation.from_epsg(code)
    info = op.to_json_dict()
    src, dst = (int(info[k]["id"]["code"]) for k in ("source_crs", "target_crs"))
    with warnings.catch_warnings():
        # pyproj warns of grids it lacks and of what PROJ strings lose
        warnings.simplefilter("ignore")
        first = TransformerGroup(src, dst).transformers[0].to_json_dict().get("id", {})
        src_proj = pyproj.CRS.from_epsg(src).to_proj4()
        dst_proj = pyproj.CRS.from_epsg(dst).to_proj4()
    # The four texts are passed in and come back written, after the number.
    assert T.datumTransformCrsInfo(code, "", "", "", "") == (
        True, code, src_proj, dst_proj, op.remarks, op.scope,
        first == {"authority": "EPSG", "code": code}, proj_db_deprecated(code))


@pytest.mark.parametrize("code", [999999, -1])
def test_datum_transform_crs_info_of_unknown_number(code):
    # Nothing is written: the texts come back as they went in.
    assert T.datumTransformCrsInfo(code, "a", "b", "", "d") == (False, 0, "a", "b", "", "d", False, False)


def test_xml_round_trip():
    t = T(CRS("EPSG:4230"), CRS("PROJ4:" + LCC))
    t.setSourceDatumTransform(1311)
    doc = QDomDocument()
    root = doc.createElement("project")
    doc.appendChild(root)
    assert t.writeXML(root, doc)
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString())
    back = T()
    assert back.readXML(parsed.documentElement().firstChildElement("coordinatetransform"))
    assert back.sourceCrs() == t.sourceCrs()
    assert back.destCRS().toProj4() == t.destCRS().toProj4()
    assert back.sourceDatumTransform() == 1311 and back.destinationDatumTransform() == -1
    p, q = t.transform(10, 50), back.transform(10, 50)
    assert (p.x(), p.y()) == (q.x(), q.y())
    assert T().readXML(doc.createElement("nothing")) is False


def test_transform_cache():
    cache = OrvCoordinateTransformCache.instance()
    a = cache.transform("EPSG:4326", "EPSG:3857")
    assert (a.sourceDatumTransform(), a.destinationDatumTransform()) == (-1, -1)
    assert cache.transform("EPSG:4326", "EPSG:3857") is a
    b = cache.transform("EPSG:4230", "EPSG:4326", srcDatumTransform=1311)
    assert b.sourceDatumTransform() == 1311
    assert cache.transform("EPSG:4230", "EPSG:4326") is not b
    assert cache.transform("EPSG:4326", "EPSG:nonsense") is None
    del a
    a = cache.transform("EPSG:4326", "EPSG:3857")
    cache.invalidateCrs("EPSG:3857")
    fresh = cache.transform("EPSG:4326", "EPSG:3857")
    assert fresh is not a
    # The dropped transform still works for whoever holds it.
    assert a.transform(10, 50).x() == pytest.approx(fresh.transform(10, 50).x())


def test_one_transform_from_many_threads():
    t = make("EPSG:4326", "EPSG:3857")
    points = [(i * 0.5 - 90, i * 0.25 - 45) for i in range(200)]
    ex, ey = peer("EPSG:4326", "EPSG:3857").transform([p[0] for p in points], [p[1] for p in points])
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        got = list(pool.map(lambda p: t.transform(*p), points))
    assert [g.x() for g in got] == pytest.approx(list(ex))
    assert [g.y() for g in got] == pytest.approx(list(ey))


def test_python_subclass_gets_timer_events():
    app = QCoreApplication.instance() or QCoreApplication([])

    class Ticking(T):
        def __init__(self):
            super().__init__(CRS("EPSG:4326"), CRS("EPSG:3857"))
            self.ticks = 0

        def timerEvent(self, event):
            self.ticks += 1
            T.timerEvent(self, event)   # the base implementation, not this override again

    t = Ticking()
    timer = t.startTimer(0)
    clock = QElapsedTimer()
    clock.start()
    while not t.ticks and clock.elapsed() < 5000:
        app.processEvents()
    t.killTimer(timer)
    assert t.ticks >= 1
    assert t.transform(10, 50).x() == pytest.approx(1113194.9079, abs=1e-3)


def test_transform_cache_cannot_be_made_from_python():
    with pytest.raises(TypeError):
        OrvCoordinateTransformCache()


def test_signal_receivers_are_counted():
    t = make("EPSG:4326", "EPSG:3857")
    assert t.receivers(t.invalidTransformInput) == 0
    t.invalidTransformInput.connect(lambda: None)
    assert t.receivers(t.invalidTransformInput) == 1
    assert t.sender() is None and t.senderSignalIndex() == -1
