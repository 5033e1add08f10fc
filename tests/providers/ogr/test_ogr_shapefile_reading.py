"""Shapefiles read through the ogr provider, which reads plain ones straight
from their files: every feature (id, ISO WKB, attributes) must be what OGR
itself reads from the same files, for every request the reader serves, on
well-formed, odd and damaged files alike."""
import datetime
import math
import os
import random
import struct

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QDate

from ogr_helpers import ogr_exceptions_off, open_provider
from orvo._core import OrvFeature, OrvFeatureRequest, OrvGeometry, OrvRectangle
from shapefile_bytes import (MULTIPOINT, NULL, POINT, POINTZ, POLYGON, POLYLINE, shape_content, write_dbf,
                             write_shp)

gdal.UseExceptions()

FIELDS = [("name", ogr.OFTString, 12, 0), ("n", ogr.OFTInteger, 6, 0), ("big", ogr.OFTInteger64, 15, 0),
          ("x", ogr.OFTReal, 14, 4), ("day", ogr.OFTDate, 0, 0)]


def ogr_file(directory, name, geometry_type, rows, fields=FIELDS, cpg=None):
    """A shapefile written by OGR: rows of (wkt or None, values...)."""
    path = str(directory / (name + ".shp"))
    ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    options = ["ENCODING=%s" % cpg] if cpg else []
    layer = ds.CreateLayer(name, srs, geometry_type, options=options)
    for fname, kind, width, precision in fields:
        fd = ogr.FieldDefn(fname, kind)
        if width:
            fd.SetWidth(width)
        if precision:
            fd.SetPrecision(precision)
        layer.CreateField(fd)
    for row in rows:
        f = ogr.Feature(layer.GetLayerDefn())
        for i, v in enumerate(row[1:]):
            if v is not None:
                f.SetField(i, v)
        if row[0]:
            f.SetGeometry(ogr.CreateGeometryFromWkt(row[0]))
        layer.CreateFeature(f)
    ds = None
    return path


def raw_file(directory, name, kind, shapes, rows=None, fields=(("name", "C", 8, 0),), order=None, deleted=(),
             cpg=None, ldid=0, bounds=(-1000.0, -1000.0, 1000.0, 1000.0)):
    """A shapefile put together byte by byte; shapes are (kind, parts) or raw record contents."""
    base = str(directory / name)
    contents = [s if isinstance(s, bytes) else shape_content(*s) for s in shapes]
    write_shp(base, kind, contents, order, bounds)
    write_dbf(base, list(fields), rows if rows is not None else [[b"r%d" % i] for i in range(len(shapes))],
              deleted, ldid)
    if cpg:
        with open(base + ".cpg", "w") as f:
            f.write(cpg)
    return base + ".shp"


def square(x, y, side=1.0, clockwise=True):
    ring = [(x, y), (x, y + side), (x + side, y + side), (x + side, y), (x, y)]
    return ring if clockwise else ring[::-1]


# Files of every kind the reader builds itself, of the kinds it leaves to
# OGR, and of damage it must survive.
def points(d):
    return ogr_file(d, "points", ogr.wkbPoint, [
        ("POINT (1 2)", "alpha", 7, 2 ** 40, 1.25, "2024/02/29"),
        ("POINT (-3.5 4.25)", "  padded  ", -12, -(2 ** 40), -0.5, "1999/12/31"),
        (None, None, None, None, None, None),
        ("POINT (0 0)", "", 0, 0, 0.0, None),
    ])


def lines(d):
    return ogr_file(d, "lines", ogr.wkbLineString, [
        ("LINESTRING (0 0,1 1,2 0)", "one", 1, 1, 1.0, "2001/01/01"),
        ("MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 2))", "two", 2, 2, 2.0, None),
        (None, "none", 3, 3, 3.0, None),
    ])


def polygons(d):
    return ogr_file(d, "polygons", ogr.wkbPolygon, [
        ("POLYGON ((0 0,0 10,10 10,10 0,0 0))", "square", 1, None, None, None),
        ("POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))", "holed", 2, None, None, None),
        ("MULTIPOLYGON (((20 20,20 21,21 21,21 20,20 20)),((30 30,30 31,31 31,31 30,30 30)))", "two", 3, None, None,
         None),
        (None, "empty", 4, None, None, None),
    ])


def multipoints(d):
    return ogr_file(d, "multipoints", ogr.wkbMultiPoint, [
        ("MULTIPOINT ((1 2))", "one", 1, None, None, None),
        ("MULTIPOINT ((1 2),(3 4),(5 -6))", "three", 3, None, None, None),
    ])


def no_records(d):
    return ogr_file(d, "empty", ogr.wkbPolygon, [])


def odd_polygons(d):
    return raw_file(d, "odd_polygons", POLYGON, [
        (POLYGON, [square(0, 0)]),
        (POLYGON, [square(2, 0, clockwise=False)]),
        (POLYGON, [[(0, 0), (0, 1), (1, 1), (1, 0)]]),  # not closed
        (POLYGON, [[(0, 0), (1, 1), (0, 0)]]),
        (POLYGON, [[(0, 0)]]),
        (POLYGON, [[]]),
        (NULL, ()),
        (POLYGON, [square(0, 0, 3), square(1, 1, 1, clockwise=False)]),
        (POLYGON, [square(0, 0), square(5, 5)]),
    ])


def odd_lines(d):
    return raw_file(d, "odd_lines", POLYLINE, [
        (POLYLINE, [[(0, 0), (1, 1)]]),
        (POLYLINE, [[(0, 0)]]),
        (POLYLINE, [[(0, 0), (1, 1)], [(2, 2)]]),
        (POLYLINE, [[(0, 0), (0, 0)]]),
        (POLYLINE, []),
        (POLYLINE, [[(0, 0), (float("nan"), 1)]]),
        (POINT, [[(1, 1)]]),  # a shape of another kind than the file's
    ])


def odd_points(d):
    return raw_file(d, "odd_points", POINT, [
        (POINT, [[(1, 2)]]), (POINT, [[(float("nan"), 1)]]), (NULL, ()), (POINT, [[(1e300, -1e-300)]]),
    ])


def shuffled_and_deleted(d):
    """Records out of order in the .shp, rows marked deleted in the .dbf."""
    shapes = [(POLYLINE, [[(i, 0), (i, 1), (i + 0.5, 2)]]) for i in range(8)]
    return raw_file(d, "shuffled", POLYLINE, shapes, order=[5, 2, 7, 0, 1, 6, 3, 4], deleted={1, 6})


def odd_values(d):
    fields = [("i", "N", 9, 0), ("big", "N", 18, 0), ("r", "N", 14, 4), ("f", "F", 10, 2), ("d", "D", 8, 0),
              ("s", "C", 10, 0)]
    rows = [
        [b"   12", b" 123456789012345", b"  1.5", b"-.5", b"20230102", b"  ab  "],
        [b"", b"", b"", b"", b"", b""],
        [b"*********", b"*" * 18, b"*" * 14, b"*" * 10, b"00000000", b"          "],
        [b"+7", b"-0", b"5.", b"+2.25", b"20230231", b"a\x00b"],
        [b"12abc", b"1 2", b"1e3", b"1,5", b"2023010", b"\x00\x00"],
        [b"  -", b"0x10", b"-", b".", b"0", b"a\tb"],
        [b"00012", b"999999999999999999", b"nan", b"-0.0", b"00010101", b"*"],
        [b"*12", b"+-5", b"+-5", b"--1", b" 2023010", b"~!@#$%^&*("],
    ]
    shapes = [(POINT, [[(i, i)]]) for i in range(len(rows))]
    return raw_file(d, "odd_values", POINT, shapes, rows, fields)


LATIN1_ROWS = [[b"caf\xe9"], [b"plain"], [b"\xc3\xa7a"], [b"\x80\x9f\xff"]]


def latin1_by_ldid(d):
    return raw_file(d, "latin1", POINT, [(POINT, [[(i, i)]]) for i in range(4)], LATIN1_ROWS, ldid=0x57)


def cp1252_by_cpg(d):
    return raw_file(d, "cp1252", POINT, [(POINT, [[(i, i)]]) for i in range(4)], LATIN1_ROWS, cpg="1252")


def utf8_by_cpg(d):
    rows = [[u.encode("utf-8")] for u in ("ação", "北京", "€uro", "plain")] + [[b"\xff\xfe"], [b"a\xc3"]]
    return raw_file(d, "utf8", POINT, [(POINT, [[(i, i)]]) for i in range(len(rows))], rows, cpg="UTF-8")


def no_encoding(d):
    rows = [["ação".encode("utf-8")], [b"caf\xe9"], [b"ok"]]
    return raw_file(d, "raw_text", POINT, [(POINT, [[(i, i)]]) for i in range(len(rows))], rows)


def utf8_written_by_ogr(d):
    return ogr_file(d, "utf8_ogr", ogr.wkbPoint, [("POINT (%d 0)" % i, s, i, None, None, None)
                                                  for i, s in enumerate(["Évora", "北京", "x'; --", "plain"])],
                    cpg="UTF-8")


def many_squares(d):
    """More records than one read window holds."""
    rows = [("POLYGON ((%d %d,%d %d,%d %d,%d %d,%d %d))" % (x, y, x, y + 1, x + 1, y + 1, x + 1, y, x, y),
             "c%d" % (x % 20), x * 100 + y, None, x / 7.0, None) for x in range(60) for y in range(60)]
    return ogr_file(d, "squares", ogr.wkbPolygon, rows)


def patched(path, suffix, offset, data):
    with open(path[:-3] + suffix, "r+b") as f:
        f.seek(offset)
        f.write(data)
    return path


def truncated_shp(d):
    path = shuffled_and_deleted(d)
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.truncate(size - 70)
    return path


def bad_shx_offsets(d):
    path = raw_file(d, "bad_offsets", POLYLINE, [(POLYLINE, [[(i, 0), (i, 1)]]) for i in range(5)])
    patched(path, "shx", 100 + 8 * 1, struct.pack(">i", 10 ** 8))  # far past the end
    patched(path, "shx", 100 + 8 * 2, struct.pack(">i", 53))  # into the middle of a record
    patched(path, "shx", 100 + 8 * 3 + 4, struct.pack(">i", 10 ** 6))  # length past the end
    return path


def bad_part_counts(d):
    shapes = [(POLYLINE, [[(i, 0), (i, 1), (i, 2)]]) for i in range(5)]
    path = raw_file(d, "bad_parts", POLYLINE, shapes)
    record = 100 + 8 + 4  # past the file header, the record header and the shape type
    size = 8 + 44 + 4 + 48
    patched(path, "shp", record + 32, struct.pack("<i", 2 ** 30))  # parts of record 0
    patched(path, "shp", record + size + 36, struct.pack("<i", 2 ** 30))  # points of record 1
    patched(path, "shp", record + 2 * size + 40, struct.pack("<i", 7))  # part start of record 2
    patched(path, "shp", record + 3 * size + 32, struct.pack("<i", -1))  # parts of record 3
    return path


def short_shx(d):
    """The .shx header counts fewer records than the file holds."""
    path = shuffled_and_deleted(d)
    return patched(path, "shx", 24, struct.pack(">i", (100 + 8 * 5) // 2))


def short_dbf(d):
    path = raw_file(d, "short_dbf", POINT, [(POINT, [[(i, i)]]) for i in range(6)])
    patched(path, "dbf", 4, struct.pack("<I", 4))
    return path


def logical_column(d):
    fields = [("ok", "L", 1, 0), ("name", "C", 8, 0), ("n", "N", 4, 0)]
    rows = [[b"T", b"yes", b"1"], [b"F", b"no", b"2"], [b"?", b"", b""]]
    return raw_file(d, "logical", POINT, [(POINT, [[(i, i)]]) for i in range(3)], rows, fields)


def dbf_header_longer(d):
    """The .dbf header claims one more column's room than its columns take."""
    path = raw_file(d, "long_header", POINT, [(POINT, [[(i, i)]]) for i in range(40)],
                    [[b"abcdefgh"]] * 40)
    return patched(path, "dbf", 8, struct.pack("<H", 32 + 32 + 1 + 32))


def measured_points(d):
    return raw_file(d, "point_z", POINTZ, [(POINTZ, [[(1, 2, 3)]]), (POINTZ, [[(4, 5, 6)]])])


FILES = [points, lines, polygons, multipoints, no_records, odd_polygons, odd_lines, odd_points, shuffled_and_deleted,
         odd_values, latin1_by_ldid, cp1252_by_cpg, utf8_by_cpg, no_encoding, utf8_written_by_ogr, many_squares,
         truncated_shp, bad_shx_offsets, bad_part_counts, short_shx, short_dbf, logical_column, dbf_header_longer,
         measured_points]


def normalized(value):
    if isinstance(value, QDate):
        return (value.year(), value.month(), value.day()) if value.isValid() else None
    if isinstance(value, float) and math.isnan(value):
        return "NaN"
    return value


def ogr_value(f, i):
    if not f.IsFieldSetAndNotNull(i):
        return None
    if f.GetFieldType(i) == ogr.OFTDate:
        y, m, d = f.GetFieldAsDateTime(i)[:3]
        try:
            datetime.date(y, m, d)
        except ValueError:
            return None  # a date that does not exist reads null
        return (y, m, d)
    value = f.GetField(i)
    if isinstance(value, str):
        # Bytes that are not UTF-8 come as U+FFFD, one for each.
        value = value.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    return normalized(value)


# Where a reading ends for an error (a record that cannot be read), after the features read before it.
READ_ERROR = "read error"


def within_rect(features):
    """features less their READ_ERROR: under a rectangle OGR reads whole the
    records whose stored box misses it, and fails on the damaged ones, which
    the provider, reading their box only, need not read."""
    return [f for f in features if f != READ_ERROR]


def ogr_features(path, rect=None, subset=None, geometry=True):
    """What OGR reads (its rings closed), its complaints about damaged
    records kept quiet as the provider keeps them; READ_ERROR last when
    OGR's reading ended for an error."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    if rect:
        layer.SetSpatialFilterRect(*rect)
    out = []
    with ogr_exceptions_off():
        gdal.PushErrorHandler("CPLQuietErrorHandler")
        try:
            while True:
                gdal.ErrorReset()
                f = layer.GetNextFeature()
                if f is None:
                    if gdal.GetLastErrorType() >= gdal.CE_Failure:
                        out.append(READ_ERROR)
                    break
                g = f.GetGeometryRef()
                if g is not None:
                    g.CloseRings()  # as every reader closes a ring
                wkb = bytes(g.ExportToIsoWkb(ogr.wkbNDR)) if g is not None and geometry else None
                values = [ogr_value(f, i) if subset is None or i in subset else None
                          for i in range(f.GetFieldCount())]
                out.append((f.GetFID(), wkb, values))
        finally:
            gdal.PopErrorHandler()
    return out


def our_features(path, request, provider=None):
    provider = provider or open_provider(path)
    assert provider.isValid(), provider.error().message()
    out = []
    try:
        for f in provider.getFeatures(request):
            g = f.geometry()
            wkb = bytes(g.asWkb()) if g is not None and not g.isEmpty() else None
            out.append((f.id(), wkb, [normalized(v) for v in f.attributes()]))
    except OSError:
        out.append(READ_ERROR)
    return out


REQUESTS = {
    "all": (lambda: OrvFeatureRequest(), {}),
    "no geometry": (lambda: OrvFeatureRequest().setFlags(OrvFeatureRequest.NoGeometry), {"geometry": False}),
    "subset": (lambda: OrvFeatureRequest().setSubsetOfAttributes([0, 2]), {"subset": {0, 2}}),
    "rect": (lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(0.5, 0.5, 25, 25)),
             {"rect": (0.5, 0.5, 25, 25)}),
    # edges and corners touched exactly, holes and segments crossed without a vertex inside
    "rect on edges": (lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(1, 1, 3, 2)), {"rect": (1, 1, 3, 2)}),
    "rect inside": (lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(2.5, 2.5, 3.5, 3.5)),
                    {"rect": (2.5, 2.5, 3.5, 3.5)}),
    "rect, no geometry": (lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(-5, -5, 4.2, 0.5))
                          .setFlags(OrvFeatureRequest.Flags(OrvFeatureRequest.NoGeometry) | OrvFeatureRequest.ExactIntersect),
                          {"rect": (-5, -5, 4.2, 0.5), "geometry": False}),
}


@pytest.mark.parametrize("request_name", sorted(REQUESTS))
@pytest.mark.parametrize("make", FILES, ids=[f.__name__ for f in FILES])
def test_features_are_what_ogr_reads(tmp_path, make, request_name):
    path = make(tmp_path)
    request, oracle = REQUESTS[request_name]
    ours, theirs = our_features(path, request()), ogr_features(path, **oracle)
    if "rect" in oracle:
        ours, theirs = within_rect(ours), within_rect(theirs)
    assert ours == theirs


def test_rectangles_outside_the_file_bounds_find_what_ogr_finds(tmp_path):
    # The .shp header claims bounds (0 0, 1 1) whatever its records hold.
    shapes = [(POINT, [[(5 + i, 5)]]) for i in range(4)] + [(POLYLINE, [[(0.5, 0.5), (9, 9)]])]
    path = raw_file(tmp_path, "bounds", POINT, shapes, bounds=(0, 0, 1, 1))
    for rect in [(4, 4, 20, 20), (0.9, 0.9, 20, 20), (1, 1, 6, 6), (-10, -10, 0, 0)]:
        request = OrvFeatureRequest().setFilterRect(OrvRectangle(*rect))
        assert our_features(path, request) == ogr_features(path, rect=rect)


@pytest.mark.parametrize("kind", [POLYLINE, POLYGON, MULTIPOINT])
def test_the_boxes_records_store_filter_rectangles_as_ogr_lets_them(tmp_path, kind):
    # Wrong stored boxes: OGR drops a record whose box misses the rectangle
    # before it looks at its vertices, but not for every box.
    nan = float("nan")
    boxes = [(20, 20, 30, 30), (1, 20, 2, 30), (10, 1, 20, 2), (1, 1, 2, -5), (1, 224, 1, 2), (7, 1, 7, 2),
             (1, 7, 2, 7), (3, 1, 2, 2), (nan, 1, 2, 2), (10, nan, 20, 2), (nan, nan, nan, nan), (1, 1, 2, 2)]
    ring = [(1, 1), (1, 2), (2, 2), (1, 1)]
    path = raw_file(tmp_path, "boxes", kind, [shape_content(kind, [ring], bbox=box) for box in boxes])
    rect = (0, 0, 5, 5)
    got = our_features(path, OrvFeatureRequest().setFilterRect(OrvRectangle(*rect)))
    assert got == ogr_features(path, rect=rect)
    assert [fid for fid, _, _ in got] == [4, 5, 6, 7, 8, 10, 11]


def test_iterators_rewind_and_run_side_by_side(tmp_path):
    path = many_squares(tmp_path)
    provider = open_provider(path)
    a = provider.getFeatures(OrvFeatureRequest())
    b = provider.getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(10.5, 10.5, 11.5, 11.5)))
    first = [next(a).id() for _ in range(5)]
    assert sorted(f.id() for f in b) == [10 * 60 + 10, 10 * 60 + 11, 11 * 60 + 10, 11 * 60 + 11]
    assert a.rewind()
    assert [f.id() for f in a] == list(range(3600))
    assert first == list(range(5))


@pytest.mark.parametrize("make", [points, lines, multipoints, many_squares, shuffled_and_deleted],
                         ids=lambda f: f.__name__)
def test_plain_shapefiles_are_read_without_ogr(tmp_path, make):
    path = make(tmp_path)
    expected = ogr_features(path)
    provider = open_provider(path)
    # With OGR's shapefile driver gone, only a reader of the provider's own can read them.
    driver = ogr.GetDriverByName("ESRI Shapefile")
    driver.Deregister()
    try:
        got = our_features(path, OrvFeatureRequest(), provider)
    finally:
        driver.Register()
    assert got == expected


# Part starts whose differences pass the range of int: taken as rising
# starts they would reach far outside the record's ten points. Read in a
# child, where such a read can do no harm to the tests.
READ_WRAPPING_PART_STARTS = """
import json, resource, struct, sys
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
sys.path[:0] = %(path)r
from shapefile_bytes import POLYLINE, shape_content
from test_ogr_shapefile_reading import ogr_features, our_features, raw_file
import pathlib
from orvo._core import OrvFeatureRequest
points = [(float(i), float(i %% 3)) for i in range(10)]
bad = struct.pack("<i4dii", POLYLINE, 0, 0, 9, 2, 3, 10) + struct.pack("<3i", *%(starts)r)
bad += b"".join(struct.pack("<dd", x, y) for x, y in points)
shapes = [(POLYLINE, [points[:4], points[4:]]), bad, (POLYLINE, [points[:2]])]
path = raw_file(pathlib.Path(%(dir)r), "wrapping", POLYLINE, shapes)
ours, theirs = our_features(path, OrvFeatureRequest()), ogr_features(path)
print(json.dumps({"same": ours == theirs, "ids": [f[0] for f in ours]}))
"""


@pytest.mark.parametrize("starts", [(0, 2 ** 31 - 1, -10), (0, -2 ** 31 + 5, 4), (0, 5, 2 ** 31 - 1)])
def test_part_starts_that_wrap_are_read_as_ogr_reads_them(run_py, tmp_path, starts):
    here = os.path.dirname(os.path.abspath(__file__))
    out = run_py(READ_WRAPPING_PART_STARTS % {"path": [here], "starts": starts, "dir": str(tmp_path)})
    assert out["same"] and out["ids"] == [0, 1, 2]


def test_a_file_truncated_while_it_is_read_gives_no_crash_and_no_wrong_shapes(tmp_path):
    path = many_squares(tmp_path)
    before = {fid: wkb for fid, wkb, _ in ogr_features(path)}
    provider = open_provider(path)
    it = provider.getFeatures(OrvFeatureRequest())
    first = [next(it).id() for _ in range(10)]
    with open(path, "r+b") as f:
        f.truncate(100 + 136 * 20 + 50)
    rest = []
    for f in it:
        g = f.geometry()
        rest.append((f.id(), bytes(g.asWkb()) if g is not None and not g.isEmpty() else None))
    assert first == list(range(10))
    ids = [fid for fid, _ in rest]
    assert ids == sorted(set(ids)) and all(fid >= 10 for fid in ids)
    # What could still be read is what was there; the rest comes without a shape.
    assert all(wkb in (None, before[fid]) for fid, wkb in rest)


def test_edits_through_the_provider_read_back_as_ogr_reads_them(tmp_path):
    path = lines(tmp_path)
    provider = open_provider(path)
    assert provider.deleteFeatures([2])
    new = OrvFeature(provider.fields(), 0)
    new.setAttributes(["added", 4, 2 ** 33, 0.25, QDate(2020, 5, 17)])
    new.setGeometry(OrvGeometry.fromWkt("LINESTRING (5 5,6 6)"))
    assert provider.addFeatures([new])[0], provider.errors()
    longer = OrvGeometry.fromWkt("LINESTRING (0 0,1 1,2 0,3 1,4 0,5 1)")
    assert provider.changeGeometryValues({0: longer})
    assert provider.changeAttributeValues({1: {0: "changed", 1: None}})
    got = our_features(path, OrvFeatureRequest(), provider)
    assert got == ogr_features(path)
    assert [values[:2] for _, _, values in got] == [["one", 1], ["changed", None], ["added", 4]]
    assert got[0][1] == bytes(longer.asWkb())


def test_shapefiles_with_a_spatial_index_answer_rectangles_as_ogr_does(tmp_path):
    path = many_squares(tmp_path)
    provider = open_provider(path)
    assert provider.createSpatialIndex()
    assert os.path.exists(path[:-3] + "qix")
    for rect in [(10.5, 10.5, 11.5, 11.5), (-1, -1, 100, 100), (59.5, 0, 70, 0.5)]:
        got = our_features(path, OrvFeatureRequest().setFilterRect(OrvRectangle(*rect)), provider)
        assert got == ogr_features(path, rect=rect)
    assert len(our_features(path, OrvFeatureRequest(), provider)) == 3600


@pytest.mark.parametrize("seed", range(6))
def test_randomly_damaged_files_read_as_ogr_reads_them(tmp_path, seed):
    """Bytes changed at random in one of the three files, with a fixed seed:
    whatever OGR makes of the damage, the provider makes the same."""
    rng = random.Random(seed)
    makers = [points, lines, polygons, multipoints, odd_polygons, odd_values, shuffled_and_deleted, utf8_by_cpg,
              many_squares]
    for case in range(25):
        directory = tmp_path / str(case)
        directory.mkdir()
        path = rng.choice(makers)(directory)
        damaged = path[:-3] + rng.choice(["shp", "shx", "dbf"])
        with open(damaged, "rb") as f:
            data = bytearray(f.read())
        for _ in range(rng.randint(1, 4)):
            data[rng.randrange(len(data))] = rng.randrange(256)
        if rng.random() < 0.2:
            data = data[:rng.randrange(len(data))]
        with open(damaged, "wb") as f:
            f.write(data)
        provider = open_provider(path)
        if not provider.isValid():
            continue
        x, y = rng.uniform(-2, 8), rng.uniform(-2, 8)
        rect = (x, y, x + rng.uniform(0, 6), y + rng.uniform(0, 6))
        assert our_features(path, OrvFeatureRequest(), provider) == ogr_features(path), (case, damaged)
        request = OrvFeatureRequest().setFilterRect(OrvRectangle(*rect))
        assert within_rect(our_features(path, request, provider)) == within_rect(ogr_features(path, rect=rect)), (case, damaged, rect)
