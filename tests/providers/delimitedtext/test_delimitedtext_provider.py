"""The delimited text provider: records written by Python's csv module read
back as the module reads them, type detection, geometry columns, requests
and the spatial index against brute force, read-only behaviour, and
malformed files in child processes."""
import csv
import datetime
import hashlib
import os
import random

import pytest
from PyQt5.QtCore import QDate, QDateTime, QUrl
from shapely import wkt as shapely_wkt
from shapely.geometry import box

from orvo._core import (OrvFeature, OrvFeatureRequest, OrvGeometry, OrvProviderRegistry, OrvRectangle,
                        OrvVectorDataProvider, Orvo)


def open_csv(path, **options):
    query = "&".join("%s=%s" % (k, QUrl.toPercentEncoding(str(v)).data().decode()) for k, v in options.items())
    return OrvProviderRegistry.instance().provider("delimitedtext", QUrl.fromLocalFile(str(path)).toString() + "?" + query)


def records(p, request=None):
    return [(f.id(), f.attributes()) for f in p.getFeatures(request or OrvFeatureRequest())]


def write(path, rows, **kwargs):
    encoding = kwargs.pop("encoding", "utf-8")
    with open(path, "w", newline="", encoding=encoding) as f:
        csv.writer(f, **kwargs).writerows(rows)


AWKWARD = [
    ["plain", "with, comma", 'with "quotes"', "multi\nline", "crlf\r\ninside"],
    ["", "  spaced  ", "é ñ 漢字 🙂", '"', ","],
    ["x" * 5000, "a;b\tc", "'single'", "\\back\\slash", "end"],
]


@pytest.mark.parametrize("dialect", [
    dict(),
    dict(delimiter=";"),
    dict(delimiter="\t", lineterminator="\n"),
    dict(delimiter="|", quoting=csv.QUOTE_ALL),
    dict(lineterminator="\r"),
])
def test_records_read_as_the_csv_module_reads_them(tmp_path, dialect):
    path = tmp_path / "t.csv"
    header = ["a", "b", "c", "d", "e"]
    write(path, [header] + AWKWARD, **dialect)
    options = dict(type="csv", detectTypes="no")
    if "delimiter" in dialect:
        options["delimiter"] = "\\t" if dialect["delimiter"] == "\t" else dialect["delimiter"]
    p = open_csv(path, **options)
    assert p.isValid(), p.errors()
    assert [f.name() for f in p.fields().toList()] == header
    with open(path, newline="", encoding="utf-8") as f:
        expected = list(csv.reader(f, **{k: v for k, v in dialect.items() if k != "lineterminator"}))[1:]
    # A writer ending records with CR leaves a lone LF unquoted: both readers end a record there.
    expected = [row + [""] * (len(header) - len(row)) for row in expected]
    got = records(p)
    assert [fid for fid, _ in got] == list(range(1, len(expected) + 1))
    # An empty field is a null value, a quoted empty one an empty string; the rest is the text itself.
    quoted = dialect.get("quoting") == csv.QUOTE_ALL
    assert [attrs for _, attrs in got] == [[v if v != "" or quoted else None for v in row] for row in expected]
    assert p.featureCount() == len(expected)


@pytest.mark.parametrize("delimiter, char", [(";,", ";"), (";,", ","), ("\\t|", "\t"), ("\\t|", "|")])
def test_each_character_of_the_delimiter_ends_a_field(tmp_path, delimiter, char):
    # The csv module, with the one character the file uses, is the oracle.
    path = tmp_path / "t.csv"
    write(path, [["a", "b", "c"], ["1", "x y", "3"], ["4", "", "6"]], delimiter=char, quoting=csv.QUOTE_MINIMAL)
    p = open_csv(path, delimiter=delimiter, detectTypes="no")
    assert p.isValid(), p.errors()
    with open(path, newline="") as f:
        header, *rows = csv.reader(f, delimiter=char)
    assert [f.name() for f in p.fields().toList()] == header
    assert [a for _, a in records(p)] == [[v or None for v in row] for row in rows]


@pytest.mark.parametrize("delimiter", ["::", ";;", ",;,", "\\t\\t"])
def test_a_delimiter_giving_a_character_twice_is_refused(tmp_path, delimiter):
    # Not split at each character into empty fields, as if it were a set.
    path = tmp_path / "t.csv"
    path.write_text("a::b\n1::2\n")
    p = open_csv(path, delimiter=delimiter)
    assert not p.isValid()
    assert any("twice" in e for e in p.errors()), p.errors()


def test_header_names_are_made_unique_and_blank_ones_numbered(tmp_path):
    path = tmp_path / "t.csv"
    write(path, [["name", "", "Name", "name"], [1, 2, 3, 4]])
    p = open_csv(path)
    assert [f.name() for f in p.fields().toList()] == ["name", "field_2", "Name_2", "name_3"]


def test_without_header_fields_are_numbered_and_ragged_rows_padded(tmp_path):
    path = tmp_path / "t.csv"
    path.write_text("1,2\n3,4,5\n6\n")
    p = open_csv(path, useHeader="no")
    assert [f.name() for f in p.fields().toList()] == ["field_1", "field_2", "field_3"]
    assert [a for _, a in records(p)] == [[1, 2, None], [3, 4, 5], [6, None, None]]


def test_rows_longer_than_the_header_are_cut_and_reported(tmp_path):
    path = tmp_path / "t.csv"
    path.write_text("a,b\n1,2,3\n4\n")
    p = open_csv(path)
    assert [a for _, a in records(p)] == [[1, 2], [4, None]]
    assert any("more fields than the header" in e for e in p.errors())


def test_detected_types_against_python_parsing(tmp_path):
    rng = random.Random(5)
    rows = [["i", "big", "d", "date", "dt", "s", "mixed", "empty", "nan"]]
    for n in range(200):
        rows.append([rng.randint(-10**6, 10**6), rng.randint(2**40, 2**50), rng.uniform(-1e6, 1e6),
                     datetime.date(2000, 1, 1) + datetime.timedelta(days=n),
                     datetime.datetime(2020, 5, 1, 12, 30) + datetime.timedelta(minutes=7 * n),
                     "s%d" % n, n if n % 50 else "x", "", "nan"])
    rows[7][0] = ""  # an empty value keeps the column's type
    path = tmp_path / "t.csv"
    write(path, rows)
    p = open_csv(path, detectTypes="yes")
    types = {f.name(): f.typeName() for f in p.fields().toList()}
    assert types == {"i": "integer", "big": "longlong", "d": "double", "date": "date", "dt": "datetime",
                     "s": "text", "mixed": "text", "empty": "text", "nan": "text"}
    for (fid, attrs), row in zip(records(p), rows[1:]):
        i, big, d, date, dt, s, mixed, empty, nan = attrs
        assert i == (int(row[0]) if row[0] != "" else None)
        assert big == row[1] and d == float(repr(row[2])) and s == row[5]
        assert date == QDate(row[3].year, row[3].month, row[3].day)
        assert dt.toPyDateTime() == row[4]
        assert mixed == str(row[6]) and empty is None and nan == "nan"


def ogr_read(path):
    """Field types, rows and points as OGR's CSV driver reads the file."""
    from osgeo import gdal
    ds = gdal.OpenEx(str(path), gdal.OF_VECTOR,
                     open_options=["AUTODETECT_TYPE=YES", "X_POSSIBLE_NAMES=x", "Y_POSSIBLE_NAMES=y"])
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    types = {defn.GetFieldDefn(i).GetName(): defn.GetFieldDefn(i).GetTypeName() for i in range(defn.GetFieldCount())}
    # An empty field is a null value here, an empty string there.
    rows = [({k: None if v == "" else v for k, v in f.items().items()},
             (f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY())) for f in layer]
    return types, rows


def test_a_decimal_comma_is_read_as_ogr_reads_it(tmp_path):
    rows = [["name", "v", "i", "mixed", "x", "y"],
            ["a", "1,5", "3", "1,5", "1,25", "2,5"],
            ["b", "-2,25", "-4", "x", "-3", "4,75"],
            ["c", "7", "", "2", "0,5", "-0,125"],
            ["d", "", "12", "", "10", "11"]]
    path = tmp_path / "t.csv"
    write(path, rows, delimiter=";")
    p = open_csv(path, delimiter=";", decimalPoint=",", xField="x", yField="y")
    assert p.isValid(), p.errors()
    ogr_types, ogr_rows = ogr_read(path)
    names = {"Real": "double", "Integer": "integer", "String": "text"}
    types = {f.name(): f.typeName() for f in p.fields().toList()}
    assert types == {name: names[t] for name, t in ogr_types.items()}
    assert types == {"name": "text", "v": "double", "i": "integer", "mixed": "text", "x": "double", "y": "double"}
    got = [(dict(zip(types, f.attributes())), (f.geometry().asPoint().x(), f.geometry().asPoint().y()))
           for f in p.getFeatures(OrvFeatureRequest())]
    assert got == ogr_rows
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (-3, -0.125, 10, 11)


def test_a_decimal_point_of_its_own_types_and_reads_only_its_numbers(tmp_path):
    # A comma delimiter splits first: a value with a decimal comma is quoted.
    rows = [["quoted", "dotted", "plain", "grouped"],
            ["1,5", "1.5", "1", "1.234,5"],
            ["-0,25", "2,5", "2", "7"],
            ["3", "3", "3", "8"]]
    path = tmp_path / "t.csv"
    write(path, rows, quoting=csv.QUOTE_NONNUMERIC)
    with open(path, newline="") as f:
        texts = list(csv.reader(f))[1:]
    p = open_csv(path, decimalPoint=",")
    types = {f.name(): f.typeName() for f in p.fields().toList()}
    # A point is no decimal point here (it may group thousands): such a column stays text.
    assert types == {"quoted": "double", "dotted": "text", "plain": "integer", "grouped": "text"}
    assert [a for _, a in records(p)] == [[float(q.replace(",", ".")), d, int(n), g] for q, d, n, g in texts]
    # Without the option the same values are text, as before.
    p = open_csv(path)
    assert {f.name(): f.typeName() for f in p.fields().toList()} == \
        {"quoted": "text", "dotted": "text", "plain": "integer", "grouped": "text"}


@pytest.mark.parametrize("encoding, option", [("latin-1", "ISO-8859-1"), ("cp1252", "windows-1252"),
                                              ("utf-8-sig", "UTF-8"), ("utf-8", None)])
def test_encodings(tmp_path, encoding, option):
    path = tmp_path / "t.csv"
    text = "café œuvre" if encoding == "cp1252" else "café naïve"
    write(path, [["name", "n"], [text, 1]], encoding=encoding)
    p = open_csv(path, **({"encoding": option} if option else {}))
    assert p.isValid(), p.errors()
    assert [f.name() for f in p.fields().toList()] == ["name", "n"]  # no byte order mark in the first name
    assert records(p) == [(1, [text, 1])]


@pytest.mark.parametrize("encoding", ["UTF-16", "UTF-32LE", "no-such-codec"])
def test_encodings_that_cannot_be_split_are_refused(tmp_path, encoding):
    path = tmp_path / "t.csv"
    path.write_text("a\n1\n")
    p = open_csv(path, encoding=encoding)
    assert not p.isValid() and "Encoding" in " ".join(p.errors())


@pytest.fixture
def points(tmp_path):
    rng = random.Random(11)
    rows = [["id", "lon", "lat", "wkt"]]
    for i in range(500):
        x, y = rng.uniform(-10, 10), rng.uniform(40, 50)
        rows.append([i, x, y, "POINT (%r %r)" % (x, y) if i % 7 else "LINESTRING (%r %r, %r %r)" % (x, y, x + 1, y + 1)])
    rows.append([500, "", "", ""])  # a record without geometry
    path = tmp_path / "points.csv"
    write(path, rows)
    return path, rows[1:]


def test_xy_columns_give_points_crs_and_extent(points):
    path, rows = points
    p = open_csv(path, xField="lon", yField="lat", crs="EPSG:4326")
    assert p.isValid() and p.geometryType() == Orvo.WKBPoint and p.crs().authid() == "EPSG:4326"
    xs = [r[1] for r in rows if r[1] != ""]
    ys = [r[2] for r in rows if r[1] != ""]
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (min(xs), min(ys), max(xs), max(ys))
    feats = list(p.getFeatures(OrvFeatureRequest()))
    assert len(feats) == 501 and feats[-1].geometry() is None
    assert feats[3].geometry().asPoint().x() == rows[3][1]
    assert feats[3].attributes()[:3] == [3, rows[3][1], rows[3][2]]  # coordinates stay attributes


def test_wkt_column_gives_geometries_and_is_not_an_attribute(points):
    path, rows = points
    p = open_csv(path, wktField="wkt")
    assert p.isValid() and p.geometryType() == Orvo.WKBUnknown  # points and lines
    assert [f.name() for f in p.fields().toList()] == ["id", "lon", "lat"]
    for f, row in zip(p.getFeatures(OrvFeatureRequest()), rows):
        if row[3]:
            assert shapely_wkt.loads(f.geometry().exportToWkt()).equals_exact(shapely_wkt.loads(row[3]), 1e-12)
        else:
            assert f.geometry() is None


@pytest.mark.parametrize("exact", [False, True])
def test_rectangle_requests_use_the_index_and_match_brute_force(points, exact):
    path, rows = points
    p = open_csv(path, wktField="wkt")
    rng = random.Random(3)
    for _ in range(20):
        x, y = rng.uniform(-10, 8), rng.uniform(40, 48)
        rect = box(x, y, x + rng.uniform(0.1, 3), y + rng.uniform(0.1, 3))
        request = OrvFeatureRequest(OrvRectangle(*rect.bounds))
        if exact:
            request.setFlags(OrvFeatureRequest.ExactIntersect)
        got = sorted(f.id() for f in p.getFeatures(request))
        want = sorted(i + 1 for i, r in enumerate(rows) if r[3] and (
            shapely_wkt.loads(r[3]).intersects(rect) if exact else box(*shapely_wkt.loads(r[3]).bounds).intersects(rect)))
        assert got == want


def test_id_requests_subset_of_attributes_and_no_geometry(points):
    path, rows = points
    p = open_csv(path, xField="lon", yField="lat")
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest(42))] == [42]
    request = OrvFeatureRequest().setFilterFids([500, 3, 999, 0, 77])
    assert sorted(f.id() for f in p.getFeatures(request)) == [3, 77, 500]
    request = OrvFeatureRequest(5).setSubsetOfAttributes([0])
    request.setFlags(request.flags() | OrvFeatureRequest.NoGeometry)
    (f,) = list(p.getFeatures(request))
    assert f.attributes() == [4, None, None, None] and f.geometry() is None


def test_expression_filter_and_subset_string(points):
    path, rows = points
    p = open_csv(path, xField="lon", yField="lat")
    want = [i + 1 for i, r in enumerate(rows) if r[1] != "" and r[1] > 5]
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest().setFilterExpression("lon > 5"))] == want
    assert p.setSubsetString("lon > 5") and p.subsetString() == "lon > 5"
    assert p.featureCount() == len(want)
    assert [f.id() for f in p.getFeatures(OrvFeatureRequest())] == want  # ids stay the record numbers
    assert not p.setSubsetString("lon >") and p.subsetString() == "lon > 5"
    assert not p.setSubsetString("nosuchfield = 1")
    assert p.setSubsetString("") and p.featureCount() == 501


def test_edits_fail_and_change_nothing(points):
    path, rows = points
    before = hashlib.sha256(path.read_bytes()).hexdigest()
    p = open_csv(path, xField="lon", yField="lat")
    caps = p.capabilities()
    assert caps & OrvVectorDataProvider.SelectAtId
    assert not caps & OrvVectorDataProvider.EditingCapabilities
    f = OrvFeature(p.fields())
    assert p.addFeatures([f])[0] is False
    assert not p.deleteFeatures([1])
    assert not p.changeAttributeValues({1: {0: 99}})
    assert not p.changeGeometryValues({1: OrvGeometry.fromWkt("POINT (0 0)")})
    assert not p.addAttributes([p.fields().at(0)])
    assert not p.deleteAttributes([0])
    assert not p.renameAttributes({0: "x"})
    assert "read-only" in " ".join(p.errors())
    assert hashlib.sha256(path.read_bytes()).hexdigest() == before
    assert p.featureCount() == 501


def test_feature_source_reads_without_the_provider(points):
    path, rows = points
    p = open_csv(path, xField="lon", yField="lat")
    p.setSubsetString("id < 10")
    source = p.featureSource()
    del p
    assert [f.id() for f in source.getFeatures(OrvFeatureRequest(OrvRectangle(-10, 40, 10, 50)))] == \
        [i + 1 for i in range(10)]


def test_bad_options_give_invalid_providers(points):
    path, _ = points
    cases = [dict(xField="lon"), dict(xField="nope", yField="lat"), dict(wktField="wkt", xField="lon", yField="lat"),
             dict(delimiter="é"), dict(quote="ab"), dict(type="xml"), dict(crs="EPSG:999999999"),
             dict(skipLines="-1"), dict(subset="id >"),
             dict(decimalPoint=""), dict(decimalPoint=",,"), dict(decimalPoint="1"), dict(decimalPoint="-"),
             dict(decimalPoint="e"), dict(decimalPoint=" ")]
    for options in cases:
        p = open_csv(path, **options)
        assert not p.isValid() and p.errors(), options
    missing = open_csv(path.parent / "missing.csv")
    assert not missing.isValid() and "missing.csv" in " ".join(missing.errors())
    assert not OrvProviderRegistry.instance().provider("delimitedtext", "http://example.com/x.csv").isValid()


HOSTILE_PRELUDE = """
from PyQt5.QtCore import QUrl
def read(path, options=''):
    p = OrvProviderRegistry.instance().provider('delimitedtext', QUrl.fromLocalFile(path).toString() + '?' + options)
    if not p.isValid():
        return ('invalid', p.errors()[:1])
    feats = list(p.getFeatures(OrvFeatureRequest()))
    return ('valid', p.featureCount(), len(feats), [f.attributes() for f in feats[:3]], len(p.errors()))
"""


def test_malformed_files_are_read_safely(tmp_path, run_cases):
    files = {
        "unterminated": b'a,b\n1,2\n3,"open quote\n4,5\n6,7\n',
        "garbage": bytes(random.Random(1).randrange(256) for _ in range(200000)),
        "nuls": b"a,b\n\x00\x00,\x00\n1,2\n",
        "huge_line": b"a,b\n1,2\n" + b"x" * (20 * 1024 * 1024) + b",3\n4,5\n",
        "huge_quoted": b'a,b\n1,2\n"' + b"y" * (20 * 1024 * 1024) + b'",3\n4,5\n',
        "only_quotes": b'"""""""""\n"""\n',
        "empty": b"",
        "header_only": b"a,b,c",
        "bad_utf8": b"a,b\n\xff\xfe\xc3,\xe2\x82\n",
        "cr_only": b"a,b\r1,2\r\r3,4",
        "escape_at_end": b'a\n"x\\',
    }
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
    cases = ["read(%r)" % str(tmp_path / name) for name in files]
    cases += ["read(%r, 'escape=%%5C')" % str(tmp_path / "escape_at_end"),
              "read(%r, 'wktField=a')" % str(tmp_path / "garbage"),
              "read(%r, 'xField=a&yField=b')" % str(tmp_path / "nuls")]
    results = run_cases(cases, prelude="from orvo._core import *\n" + HOSTILE_PRELUDE)
    for case, result in results.items():
        assert not result.startswith(("crashed", "hung", "raised")), (case, result)
    r = {name: results["read(%r)" % str(tmp_path / name)] for name in files}
    # The records before the broken quote are read; the rest is reported.
    assert r["unterminated"].startswith("('valid', 1, 1, [[1, 2]], 1)")
    assert r["huge_line"] == "('valid', 2, 2, [[1, 2], [4, 5]], 1)"
    assert r["huge_quoted"] == "('valid', 2, 2, [[1, 2], [4, 5]], 1)"
    assert r["empty"].startswith("('valid', 0, 0")
    assert r["header_only"].startswith("('valid', 0, 0")
    assert r["cr_only"] == "('valid', 2, 2, [[1, 2], [3, 4]], 0)"
    assert r["nuls"].startswith("('valid', 2, 2")


def test_a_rewritten_file_is_read_again(tmp_path):
    # The offsets, count and spatial index of the first scan would answer
    # for other records: the file is scanned again once its size or time
    # changed, and what it holds then is read as Python's csv module reads it.
    import os
    path = tmp_path / "moving.csv"
    write(path, [["id", "x", "y"], [1, 0, 0], [2, 1, 1], [3, 2, 2]])
    p = open_csv(path, type="csv", xField="x", yField="y", crs="EPSG:4326")
    assert p.featureCount() == 3
    assert len(records(p, OrvFeatureRequest().setFilterRect(OrvRectangle(-1, -1, 10, 10)))) == 3
    write(path, [["id", "x", "y"], [10, 5, 5], [20, 6, 6], [30, 7, 7], [40, 8, 8], [50, 9, 9]])
    stat = os.stat(path)
    os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns + 2 * 10**9))
    with open(path, newline="") as f:
        want = [[int(v) for v in row] for row in list(csv.reader(f))[1:]]
    assert p.featureCount() == len(want)
    assert [attrs for _, attrs in records(p)] == want
    second = next(p.getFeatures(OrvFeatureRequest(2)))
    assert second.attributes() == want[1]
    assert second.geometry().asPoint().x() == want[1][1]
    in_rect = records(p, OrvFeatureRequest().setFilterRect(OrvRectangle(6.5, 6.5, 10, 10)))
    assert [attrs for _, attrs in in_rect] == [r for r in want if r[1] >= 6.5]
    e = p.extent()
    assert (e.xMinimum(), e.xMaximum()) == (5, 9)


def test_whole_numbers_beyond_64_bits_keep_their_text(tmp_path):
    path = tmp_path / "big.csv"
    rows = [["n", "m"], ["1", "9223372036854775807"], ["2", "18446744073709551616"], ["3", "-99999999999999999999"]]
    write(path, rows)
    p = open_csv(path, type="csv")
    with open(path, newline="") as f:
        want = list(csv.reader(f))[1:]
    assert [attrs for _, attrs in records(p)] == [[int(n), m] for n, m in want]
    assert int(records(p)[1][1][1]) == 2 ** 64


def test_text_that_is_no_wkt_is_reported(tmp_path):
    path = tmp_path / "wkt.csv"
    write(path, [["id", "wkt"], [1, "POINT (1 2)"], [2, "POINT (1"], [3, ""], [4, "not a geometry"]])
    p = open_csv(path, type="csv", wktField="wkt")
    assert p.isValid()
    geometries = {f.id(): f.geometry() for f in p.getFeatures(OrvFeatureRequest())}
    assert [fid for fid, g in sorted(geometries.items()) if g is not None and not g.isEmpty()] == [1]
    bad = [e for e in p.errors() if "not a geometry" in e]
    assert len(bad) == 2 and "Record 2" in bad[0] and "Record 4" in bad[1]


def test_tins_and_triangles_read_as_the_ogr_provider_reads_them(tmp_path):
    # Another library's CSV of TIN Z, TRIANGLE Z and a collection of both,
    # with more dimensions and a triangle of four corners (malformed) added.
    path = tmp_path / "tin.csv"
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "data", "fiona", "test_tin.csv")) as f:
        text = f.read()
    text += ('"TRIANGLE ZM ((0 0 1 5,0 1 2 6,1 1 3 7,0 0 1 5))",4\n'
             '"POLYHEDRALSURFACE M (((0 0 1,0 1 2,1 1 3,1 0 4,0 0 1)))",5\n'
             '"TRIANGLE ((0 0,0 1,1 1,2 2,0 0))",6\n')
    path.write_text(text)
    ogr_provider = OrvProviderRegistry.instance().provider("ogr", str(path))
    assert ogr_provider.isValid()

    def geometries(p):
        return {int(f.attribute("id")): (bytes(f.geometry().asWkb()) if f.geometry() is not None else None)
                for f in p.getFeatures(OrvFeatureRequest())}

    expected = geometries(ogr_provider)
    assert all(expected[i] for i in range(1, 6)) and expected[6] is None
    p = open_csv(path, wktField="WKT")
    assert p.isValid()
    assert geometries(p) == expected
    assert OrvGeometry.fromWkt("TIN Z (((0 0 0,0 0 1,0 1 0,0 0 0)))").wkbType() == Orvo.WKBMultiPolygon25D
    # The malformed triangle is told as other text that is no WKT is; the rest is not.
    told = [e for e in p.errors() if "is not a geometry" in e]
    assert len(told) == 1 and "Record 6" in told[0], p.errors()
