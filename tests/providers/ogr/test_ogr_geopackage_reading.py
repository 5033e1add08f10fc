"""GeoPackage tables read through the ogr provider, which reads their rows
straight from SQLite where the request allows it: every feature (id, ISO
WKB, attributes) and their order must be what OGR itself reads from the same
file, for tables with and without a spatial index, rectangles that cover the
table's extent or not, values stored as other kinds than their column's, and
blobs OGR reads its own way; and what the provider reads through OGR alone
(a layer with a subset string is read through OGR) must hold the same
features, dates included. A view over a join, whose ids repeat, gives each
of its rows once, as OGR does."""
import math
import os
import sqlite3
import struct

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QDate, QDateTime

from ogr_helpers import ogr_exceptions_off, open_provider
from orvo._core import OrvFeatureRequest, OrvGeometry, OrvRectangle

gdal.UseExceptions()

DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data")

FIELDS = [("name", ogr.OFTString, ogr.OFSTNone), ("n", ogr.OFTInteger, ogr.OFSTNone),
          ("flag", ogr.OFTInteger, ogr.OFSTBoolean), ("small", ogr.OFTInteger, ogr.OFSTInt16),
          ("big", ogr.OFTInteger64, ogr.OFSTNone), ("x", ogr.OFTReal, ogr.OFSTNone),
          ("f32", ogr.OFTReal, ogr.OFSTFloat32)]


def gpkg(directory, name, geometry_type, rows, fields=FIELDS, options=(), epsg=3857):
    """A GeoPackage of one table written by OGR: rows of (wkt or None, values...)."""
    path = str(directory / (name + ".gpkg"))
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    layer = ds.CreateLayer(name, srs, geometry_type, options=list(options))
    for fname, kind, sub in fields:
        fd = ogr.FieldDefn(fname, kind)
        fd.SetSubType(sub)
        layer.CreateField(fd)
    layer.StartTransaction()
    for row in rows:
        f = ogr.Feature(layer.GetLayerDefn())
        for i, v in enumerate(row[1:]):
            if v is not None:
                f.SetField(i, v)
        if row[0]:
            f.SetGeometry(ogr.CreateGeometryFromWkt(row[0]))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None
    return path


def square(x, y, side=1.0):
    return "POLYGON ((%r %r,%r %r,%r %r,%r %r,%r %r))" % (x, y, x + side, y, x + side, y + side, x, y + side, x, y)


def values(i):
    return ["n%d é" % i, i - 3, i % 2, i % 100, (2 ** 40) * (i - 5), i / 8.0, i / 4.0]


# Tables of every kind the provider reads itself, with and without a spatial index.
def squares(d, options=()):
    # Squares of one grid, written in an order the spatial index does not keep.
    cells = [(i % 7, (i * 3) % 11) for i in range(60)]
    return gpkg(d, "squares", ogr.wkbPolygon, [(square(2 * c, 2 * r, 1.5),) + tuple(values(i))
                                                 for i, (c, r) in enumerate(cells)], options=options)


def squares_without_index(d):
    return squares(d, options=["SPATIAL_INDEX=NO"])


def squares_without_extent(d):
    # The table's extent is not recorded: OGR does not know it.
    path = squares(d)
    with sqlite3.connect(path) as c:
        c.execute("UPDATE gpkg_contents SET min_x = NULL, min_y = NULL, max_x = NULL, max_y = NULL")
    return path


def mixed(d):
    wkts = ["POINT (1 2)", "POINT Z (1 2 3)", "POINT M (1 2 4)", "POINT ZM (1 2 3 4)", "POINT EMPTY",
            "LINESTRING (0 0,1 1,2 0)", "LINESTRING ZM (0 0 1 2,1 1 3 4)", "LINESTRING EMPTY",
            "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2),(6 6,8 6,8 8,6 6))",
            "POLYGON Z ((0 0 5,10 0 6,10 10 7,0 0 5))", "POLYGON M ((0 0 5,10 0 6,10 10 7,0 0 5))", "POLYGON EMPTY",
            "MULTIPOINT ((1 2),(3 4))", "MULTIPOINT Z ((1 2 3),(4 5 6))", "MULTILINESTRING M ((0 0 1,1 1 2),(2 2 3,3 3 4))",
            "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.2 5.1,5.8 5.1,5.8 5.7,5.2 5.1)))",
            "MULTIPOLYGON ZM (((0 0 1 2,1 0 1 2,1 1 1 2,0 0 1 2)))", "MULTIPOLYGON EMPTY", "MULTIPOINT (EMPTY,(1 2))",
            "CIRCULARSTRING (0 0,1 1,2 0)", "CURVEPOLYGON (CIRCULARSTRING (0 0,2 0,2 2,0 2,0 0))",
            "GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))", None,
            # an L whose box meets the rectangles of the requests, but not the L
            "POLYGON ((20 20,30 20,30 21,21 21,21 30,20 30,20 20))",
            # parts far off beside: the L; a square around those rectangles (no vertex in them);
            # one with a hole they lie in; lines across them
            "MULTIPOLYGON (((100 100,101 100,101 101,100 100)),((20 20,30 20,30 21,21 21,21 30,20 30,20 20)))",
            "MULTIPOLYGON (((100 100,101 100,101 101,100 100)),((24 24,50 24,50 50,24 50,24 24)))",
            "MULTIPOLYGON (((100 100,101 100,101 101,100 100)),((22 22,60 22,60 60,22 60,22 22),(23 23,45 23,45 45,23 45,23 23)))",
            "MULTILINESTRING ((100 100,101 101),(20 30,50 30))"]
    return gpkg(d, "mixed", ogr.wkbUnknown, [(w,) + tuple(values(i)) for i, w in enumerate(wkts)])


def sql_literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, bytes):
        return "X'%s'" % value.hex()
    if isinstance(value, str):
        return "CAST(X'%s' AS TEXT)" % value.encode("utf-8").hex()
    if isinstance(value, float) and math.isinf(value):
        return "9e999"
    return repr(value)


def update(path, table, changes):
    """Sets (fid, column, value) in the file through OGR's own connection,
    where the spatial index's triggers find their functions."""
    with ogr_exceptions_off():
        ds = ogr.Open(path, 1)
        # The index's triggers complain of blobs that are not geometries.
        gdal.PushErrorHandler("CPLQuietErrorHandler")
        for fid, column, value in changes:
            ds.ExecuteSQL('UPDATE "%s" SET "%s" = %s WHERE fid = %d' % (table, column, sql_literal(value), fid))
        gdal.PopErrorHandler()
        ds = None
    with sqlite3.connect(path) as c:
        for fid, column, value in changes:
            stored = c.execute('SELECT "%s" FROM "%s" WHERE fid = ?' % (column, table), (fid,)).fetchone()[0]
            # (Other values take the column's affinity.)
            assert stored == value if column == "geom" else stored is not None or value is None, (fid, column)


def odd_values(d):
    # Values stored as another kind than their column's, as SQLite lets
    # other programs store them.
    path = squares(d)
    update(path, "squares", [(1, "n", "12a"), (2, "n", 2 ** 40), (3, "n", 1.5), (4, "x", 7), (5, "x", "abc"),
                                   (6, "name", 42), (7, "name", b"bytes"), (8, "big", 2.5), (9, "flag", 2 ** 33),
                                   (10, "flag", "yes"), (11, "name", "a\x00b"), (12, "name", ""), (13, "n", None),
                                   (14, "small", 70000), (15, "x", float("inf")), (16, "f32", 1e300)])
    return path


def gp_blob(wkb, flags=0x01, envelope=b""):
    return b"GP\x00" + bytes([flags]) + struct.pack("<i", 3857) + envelope + wkb


def odd_blobs(d):
    # Blobs OGR reads its own way (or not at all), in place of some squares.
    path = squares(d)
    poly = struct.pack("<BIII", 1, 3, 1, 4) + struct.pack("<8d", 0, 0, 1, 0, 1, 1, 0, 0)
    poly_be = struct.pack(">BIII", 0, 3, 1, 4) + struct.pack(">8d", 0, 0, 1, 0, 1, 1, 0, 0)
    poly_25d = struct.pack("<BIII", 1, 0x80000003, 1, 4) + struct.pack("<12d", 0, 0, 1, 1, 0, 2, 1, 1, 3, 0, 0, 1)
    nan_point = struct.pack("<BI2d", 1, 1, float("nan"), float("nan"))
    multi_of_lines = struct.pack("<BII", 1, 6, 1) + struct.pack("<BII4d", 1, 2, 2, 0, 0, 1, 1)
    envelope = struct.pack("<4d", 0, 1, 0, 1)
    blobs = [gp_blob(poly), gp_blob(poly_be), gp_blob(poly_25d), gp_blob(nan_point),
             gp_blob(multi_of_lines), gp_blob(poly, flags=0x03, envelope=envelope),
             gp_blob(poly, flags=0x11), gp_blob(poly, flags=0x21), gp_blob(poly[:-8]), b"GP", b"", poly,
             gp_blob(poly, flags=0x0f), gp_blob(struct.pack("<BII", 1, 3, 0)), gp_blob(poly + b"trailing")]
    # Empty geometries of every kind and dimension, with the flag that says so or not.
    empties = [struct.pack("<BII", 1, code, 0) for code in (2, 3, 4, 5, 6, 1002, 1003, 2006, 3005, 0x80000003, 0x80000006)]
    empties += [struct.pack(">BII", 0, 6, 0), struct.pack(">BII", 0, 0x80000002, 0)]
    blobs += [gp_blob(wkb) for wkb in empties] + [gp_blob(wkb, flags=0x11) for wkb in empties[2:6]]
    blobs += [gp_blob(empties[4], flags=0x13, envelope=envelope), gp_blob(nan_point, flags=0x11),
              gp_blob(struct.pack("<BI", 1, 6)), gp_blob(struct.pack("<BII", 1, 7, 0))]
    update(path, "squares", [(fid, "geom", blob) for fid, blob in enumerate(blobs, start=1)])
    return path


def lengths_and_nans(d):
    # Lines and rings of every length the reader takes apart in groups and
    # one by one, and lines with a coordinate not a number at each place
    # (OGR reads those its own way), in place of squares.
    path = squares(d)

    def line(points):
        return struct.pack("<BII", 1, 2, len(points)) + b"".join(struct.pack("<2d", x, y) for x, y in points)

    def ring(n):
        points = [(3 + 4 * math.cos(2 * math.pi * i / n), 4 + 3 * math.sin(2 * math.pi * i / n)) for i in range(n - 1)]
        return struct.pack("<I", n) + b"".join(struct.pack("<2d", x, y) for x, y in points + points[:1])

    zigzag = [(2.5 + i, 3.0 + (i % 3) * 2.5) for i in range(13)]
    blobs = [line(zigzag[:n]) for n in range(2, 14)]
    blobs += [struct.pack("<BII", 1, 3, 1) + ring(n) for n in range(4, 14)]
    blobs.append(struct.pack("<BII", 1, 6, 4) + b"".join(struct.pack("<BII", 1, 3, 2) + ring(n) + ring(n + 3) for n in (4, 5, 6, 7)))
    for k in range(9):
        for axis in (0, 1):
            points = [list(p) for p in zigzag[:9]]
            points[k][axis] = float("nan")
            blobs.append(line(points))
    update(path, "squares", [(fid, "geom", gp_blob(blob)) for fid, blob in enumerate(blobs, start=1)])
    return path


def with_dates(d):
    # A kind the provider leaves to OGR.
    fields = FIELDS + [("day", ogr.OFTDate, ogr.OFSTNone), ("at", ogr.OFTDateTime, ogr.OFSTNone)]
    rows = [(square(i, 0),) + tuple(values(i)) + ("2024/02/%02d" % (i + 1), "2024/02/01 10:%02d:30.5+01" % i)
            for i in range(20)]
    return gpkg(d, "dated", ogr.wkbPolygon, rows, fields=fields)


def empty_table(d):
    return gpkg(d, "empty", ogr.wkbPolygon, [])


def attributes_only(d):
    return gpkg(d, "table", ogr.wkbNone, [(None,) + tuple(values(i)) for i in range(12)])


def odd_names(d):
    fields = [('we"ird name', ogr.OFTString, ogr.OFSTNone), ("Ünï 'q'", ogr.OFTInteger, ogr.OFSTNone)]
    rows = [(square(2 * i, 0), "v%d" % i, i) for i in range(10)]
    return gpkg(d, 'a "table" of squares', ogr.wkbPolygon, rows, fields=fields)


def view_of_join(d, handed_back=False):
    """A view registered as the file's first feature table, over a join of
    one parent to many children: its fid (the parent's) repeats. With
    handed_back, rows of it that OGR reads its own way: a parent's curve and
    a child's text in a REAL column."""
    path = str(d / "joined.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    parents = ds.CreateLayer("parents", srs, ogr.wkbUnknown)
    for i in range(1, 5):
        f = ogr.Feature(parents.GetLayerDefn())
        wkt = "CIRCULARSTRING (0 0,1 1,2 0)" if handed_back and i == 2 else square(2 * i, 0, 1.5)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        parents.CreateFeature(f)
    children = ds.CreateLayer("children", None, ogr.wkbNone)
    children.CreateField(ogr.FieldDefn("parent", ogr.OFTInteger))
    for name, kind, sub in FIELDS:
        fd = ogr.FieldDefn(name, kind)
        fd.SetSubType(sub)
        children.CreateField(fd)
    for i in range(1, 25):
        f = ogr.Feature(children.GetLayerDefn())
        f.SetField("parent", i % 4 + 1)
        for k, v in enumerate(values(i)):
            f.SetField(k + 1, v)
        children.CreateFeature(f)
    ds = None
    names = ", ".join('c."%s"' % name for name, _, _ in FIELDS)
    with sqlite3.connect(path) as c:
        if handed_back:
            c.execute("UPDATE children SET x = 'text' WHERE fid IN (7, 22)")
        c.execute("CREATE VIEW joined AS SELECT p.fid AS fid, p.geom AS geom, %s "
                  "FROM parents p JOIN children c ON c.parent = p.fid ORDER BY c.fid" % names)
        # Listed first, the view is the file's layer 0.
        c.execute("INSERT INTO gpkg_contents (rowid, table_name, data_type, identifier, srs_id) "
                  "VALUES (0, 'joined', 'features', 'joined', 3857)")
        c.execute("INSERT INTO gpkg_geometry_columns VALUES ('joined', 'geom', 'GEOMETRY', 3857, 0, 0)")
    assert gdal.OpenEx(path).GetLayer(0).GetName() == "joined"
    return path


def view_with_rows_handed_back(d):
    return view_of_join(d, handed_back=True)


FILES = [squares, squares_without_index, squares_without_extent, mixed, odd_values, odd_blobs, lengths_and_nans, with_dates, empty_table,
         attributes_only, odd_names, view_of_join, view_with_rows_handed_back]

RECTS = {
    "inside": (3.2, 3.2, 9.7, 15.1),
    "on edges": (2, 2, 4, 6),  # edges and corners touched exactly
    "covering": (-100, -100, 100, 100),  # the whole extent: OGR then does not ask the index
    "missing": (500, 500, 600, 600),
    "through the L": (25, 25, 40, 40),
}


def normalized(value):
    if isinstance(value, QDate):
        return value.toString("yyyy-MM-dd") if value.isValid() else None
    if isinstance(value, QDateTime):
        return value.toString("yyyy-MM-ddTHH:mm:ss.zzz t") if value.isValid() else None
    if isinstance(value, float) and math.isnan(value):
        return "NaN"
    return value


def ogr_features(path, rect=None, subset=None, geometry=True):
    """What OGR reads: (fid, ISO WKB, values of the plain kinds)."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    if rect:
        layer.SetSpatialFilterRect(*rect)
    with ogr_exceptions_off():
        gdal.PushErrorHandler("CPLQuietErrorHandler")
        try:
            return [ogr_feature(f, subset, geometry) for f in layer]
        finally:
            gdal.PopErrorHandler()


def ogr_feature(f, subset, geometry):
    g = f.GetGeometryRef()
    wkb = bytes(g.ExportToIsoWkb(ogr.wkbNDR)) if g is not None and geometry else None
    row = []
    for i in range(f.GetFieldCount()):
        if (subset is not None and i not in subset) or not f.IsFieldSetAndNotNull(i):
            row.append(None)
        elif f.GetFieldType(i) in (ogr.OFTDate, ogr.OFTDateTime):
            row.append("date")
        elif f.GetFieldDefnRef(i).GetSubType() == ogr.OFSTBoolean:
            row.append(bool(f.GetField(i)))
        else:
            row.append(normalized(f.GetField(i)))
    return f.GetFID(), wkb, row


def our_features(path, request, dates="date", uri=None):
    provider = open_provider(uri or path)
    assert provider.isValid(), provider.error().message()
    out = []
    for f in provider.getFeatures(request):
        g = f.geometry()
        wkb = bytes(g.asWkb()) if g is not None and not g.isEmpty() else None
        row = [dates if dates and isinstance(v, (QDate, QDateTime)) and v.isValid() else normalized(v)
               for v in f.attributes()]
        out.append((f.id(), wkb, row))
    return out


def same_through_ogr(path, request):
    """Whether the provider reads the features it reads itself when it reads
    through OGR alone: with a subset string that holds every row (its query
    then differs from OGR's own, so the order is not compared here)."""
    ours = our_features(path, request(), dates=None)
    theirs = our_features(path, request(), dates=None, uri=path + "|subset=1 = 1")
    return sorted(ours, key=repr) == sorted(theirs, key=repr)


REQUESTS = {
    "all": (lambda: OrvFeatureRequest(), {}),
    "no geometry": (lambda: OrvFeatureRequest().setFlags(OrvFeatureRequest.NoGeometry), {"geometry": False}),
    "subset": (lambda: OrvFeatureRequest().setSubsetOfAttributes([0, 2, 5]), {"subset": {0, 2, 5}}),
    "no attributes": (lambda: OrvFeatureRequest().setSubsetOfAttributes([]), {"subset": set()}),
}
for _name, _rect in RECTS.items():
    REQUESTS["rect " + _name] = (lambda r=_rect: OrvFeatureRequest().setFilterRect(OrvRectangle(*r)), {"rect": _rect})
REQUESTS["rect, no geometry, subset"] = (
    lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(*RECTS["inside"])).setSubsetOfAttributes([1])
    .setFlags(OrvFeatureRequest.Flags(OrvFeatureRequest.NoGeometry) | OrvFeatureRequest.SubsetOfAttributes),
    {"rect": RECTS["inside"], "subset": {1}, "geometry": False})


@pytest.mark.parametrize("request_name", sorted(REQUESTS))
@pytest.mark.parametrize("make", FILES, ids=[f.__name__ for f in FILES])
def test_features_and_their_order_are_what_ogr_reads(tmp_path, make, request_name):
    path = make(tmp_path)
    request, oracle = REQUESTS[request_name]
    ours = our_features(path, request())
    assert ours == ogr_features(path, **oracle)
    assert same_through_ogr(path, request)


@pytest.mark.parametrize("make", [squares, odd_names, view_of_join, empty_table], ids=lambda f: f.__name__)
def test_reads_of_one_data_set_one_after_another_are_what_ogr_reads(tmp_path, make):
    # The data set stays open from one provider's read to the next, and
    # what a read learned of it serves the next reads of the same columns.
    # (Fields 0 and 3 alone are read from the columns that also hold the
    # first two fields' kinds.)
    requests = dict(REQUESTS, **{"0 and 3": (lambda: OrvFeatureRequest().setSubsetOfAttributes([0, 3]), {"subset": {0, 3}})})
    path = make(tmp_path)
    for name in ["all", "0 and 3", "subset", "all", "no geometry", "no attributes", "0 and 3", "all", "rect inside", "all"]:
        request, oracle = requests[name]
        assert our_features(path, request()) == ogr_features(path, **oracle), name


@pytest.mark.parametrize("name", ["naturalearth_lowres", "nc", "NY8_utm18", "olinda1", "naturalearth_cities"])
def test_public_files_made_geopackages_read_as_ogr_reads_them(tmp_path, name):
    path = str(tmp_path / (name + ".gpkg"))
    gdal.VectorTranslate(path, os.path.join(DATA, name + ".shp"), format="GPKG")
    ds = gdal.OpenEx(path)
    x0, x1, y0, y1 = ds.GetLayer(0).GetExtent()
    ds = None
    w, h = x1 - x0, y1 - y0
    rects = [None, (x0 + w / 3, y0 + h / 3, x0 + w / 2, y0 + h / 2), (x0 - 1, y0 - 1, x1 + 1, y1 + 1),
             (x0 + w * 0.7, y0, x1, y0 + h * 0.2)]
    for rect in rects:
        request = OrvFeatureRequest().setFilterRect(OrvRectangle(*rect)) if rect else OrvFeatureRequest()
        ours = our_features(path, request)
        assert ours == ogr_features(path, rect=rect), rect
        assert same_through_ogr(path, lambda: OrvFeatureRequest(request))


def test_iterators_rewind_and_run_side_by_side(tmp_path):
    path = squares(tmp_path)
    provider = open_provider(path)
    rect = OrvRectangle(*RECTS["inside"])
    a = provider.getFeatures(OrvFeatureRequest())
    b = provider.getFeatures(OrvFeatureRequest().setFilterRect(rect))
    first = [next(a).id() for _ in range(5)]
    in_rect = [f.id() for f in b]
    assert in_rect == [fid for fid, _, _ in ogr_features(path, rect=RECTS["inside"])]
    assert a.rewind() and b.rewind()
    assert [f.id() for f in a] == list(range(1, 61))
    assert first == [1, 2, 3, 4, 5]
    assert [f.id() for f in b] == in_rect


def test_a_table_changed_between_reads_is_read_as_it_is_now(tmp_path):
    path = squares(tmp_path)
    provider = open_provider(path)
    request = lambda: OrvFeatureRequest().setFilterRect(OrvRectangle(*RECTS["inside"]))  # noqa: E731
    before = [f.id() for f in provider.getFeatures(request())]
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    layer = ds.GetLayer(0)
    layer.DeleteFeature(before[0])
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt(square(5, 5)))
    layer.CreateFeature(f)
    ds = None
    assert [f.id() for f in provider.getFeatures(request())] == [fid for fid, _, _ in ogr_features(path, rect=RECTS["inside"])]


def test_threads_reading_one_layer_each_read_what_ogr_reads(tmp_path):
    import threading
    path = squares(tmp_path)
    provider = open_provider(path)
    rects = list(RECTS.values())
    expected = {r: ogr_features(path, rect=r) for r in rects}
    wrong, errors = [], []

    def read(k):
        try:
            for i in range(40):
                r = rects[(k + i) % len(rects)]
                got = []
                for f in provider.getFeatures(OrvFeatureRequest().setFilterRect(OrvRectangle(*r))):
                    g = f.geometry()
                    got.append((f.id(), bytes(g.asWkb()) if g is not None and not g.isEmpty() else None,
                                [normalized(v) for v in f.attributes()]))
                if got != expected[r]:
                    wrong.append(r)
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=read, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors and not wrong


# Geometries whose bounding box is not the envelope of all their points (a
# hole outside its shell), or whose sides lie at zero of either sign.
BOXED = [
    "POLYGON ((1 1,4 1,4 4,1 4,1 1),(6 6,7 6,7 7,6 6))",
    "MULTIPOLYGON (((1 1,2 1,2 2,1 1)),((5 -3,9 -3,9 8,5 -3),(20 20,21 20,21 21,20 20)))",
    "POLYGON ((0 -1,3 -1,3 2,0 -1))",
    "POLYGON ((-0.0 1,3 1,3 -0.0,-0.0 1))",
    "MULTIPOLYGON (((-0.0 1,2 1,2 3,-0.0 1)),((0 5,2 5,2 6,0 5)))",
    "LINESTRING (1.5 -2.25,8 3,-4 1e-300)",
    "MULTILINESTRING ((0 0,1 1),(-0.0 -0.0,3 4))",
    "POINT (-0.0 2)",
    "MULTIPOINT ((3 4),(-1 9),(2.5 -7))",
    "POLYGON Z ((1 1 5,4 1 6,4 4 7,1 1 5),(9 9 1,10 9 1,10 10 1,9 9 1))",
]


@pytest.mark.parametrize("rect", [None, (-50, -50, 50, 50), (0.5, 0.5, 6.5, 6.5)], ids=["all", "covering", "part"])
def test_bounding_boxes_are_what_the_geometries_work_out(tmp_path, rect):
    # The reader keeps the box it finds on the way where it tests a
    # rectangle: it must be the one the geometry itself works out, bit for
    # bit, holes outside the shell left out and zeros of their own sign.
    path = gpkg(tmp_path, "boxed", ogr.wkbUnknown, [(w,) + tuple(values(i)) for i, w in enumerate(BOXED)])
    request = OrvFeatureRequest(OrvRectangle(*rect)) if rect else OrvFeatureRequest()
    provider = open_provider(path)
    seen = 0
    for f in provider.getFeatures(request):
        g = f.geometry()
        fresh = OrvGeometry()
        fresh.fromWkb(g.asWkb())
        sides = lambda b: struct.pack("<4d", b.xMinimum(), b.yMinimum(), b.xMaximum(), b.yMaximum())
        assert sides(g.boundingBox()) == sides(fresh.boundingBox()), g.asWkt()
        seen += 1
    assert seen == len(ogr_features(path, rect=rect))
