"""A bounded sweep of hostile OGC requests through the front: a few
thousand WMS, WFS and WCS requests with mutated parameters and mutated
transaction bodies (sweep_cases makes each from its seed). Each answer must
be an HTTP 200 with a valid result of its content type (an image of the
size asked, well-formed XML, JSON, a GeoTIFF GDAL reads) or an OGC
exception report; the server must answer the next request; a refused
transaction must leave the data as OGR reads it, and one that succeeds
must change as many features as its summary says; GeoJSON features of a
GetFeature whose conditions (FEATUREID, BBOX, simple EXP_FILTER and FILTER,
MAXFEATURES) the sweep computes from OGR must be those."""
import http.client
import json
import os
import re
import time
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

import pytest

from serverpeers import Front, exception_codes, write_project
from sweep_cases import make_case

COUNTS = {"wms": 1300, "wfs": 900, "wcs": 300, "transaction": 700}

# Seeds that fail until a fix under way elsewhere lands, by family: {seed: reason}.
KNOWN = {family: {} for family in COUNTS}

XML_TYPES = ("text/xml", "application/xml", "application/vnd.ogc.se_xml", "application/vnd.ogc.gml",
             "application/vnd.ogc.wms_xml", "text/xml; subtype=gml/3.1.1", "application/gml+xml")


@pytest.fixture(scope="module")
def sweep_fronts(tmp_path_factory, qapp):
    """A front and its project's folder per family, made on first use: the
    data a family's cases see does not depend on which families ran before."""
    fronts = {}

    def front(family):
        if family not in fronts:
            folder = str(tmp_path_factory.mktemp("sweep-" + family))
            fronts[family] = Front(write_project(folder), extra=("--timeout", "20")), folder
        return fronts[family]

    yield front
    for f, _ in fronts.values():
        f.stop()


class Client:
    """One keep-alive connection to the front, made again after a failure."""

    def __init__(self, front):
        self.front = front
        self.connection = None

    def send(self, case):
        if self.connection is None:
            host, port = self.front.url.split("//")[1].rstrip("/").split(":")
            self.connection = http.client.HTTPConnection(host, int(port), timeout=60)
        headers = {"Content-Type": "text/xml"} if case.body is not None else {}
        try:
            self.connection.request(case.method, "/?" + case.query, body=case.body, headers=headers)
            response = self.connection.getresponse()
            return response.status, response.getheader("Content-Type", ""), response.read()
        except (OSError, http.client.HTTPException) as e:
            self.connection.close()
            self.connection = None
            return None, "", repr(e).encode()


def features(folder):
    """The places as OGR reads them: {fid: (name, population, wkt)}."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "places.gpkg"))
    rows = {}
    for f in ds.GetLayerByName("places"):
        g = f.GetGeometryRef()
        rows[f.GetFID()] = (f.GetField("name"), f.GetField("population"), g.ExportToWkt() if g else None)
    return rows


def image_size(body):
    from PyQt5.QtGui import QImage

    image = QImage.fromData(body)
    return None if image.isNull() else (image.width(), image.height())


def plain_int(text):
    return int(text) if text is not None and re.fullmatch(r"[0-9]{1,6}", text) else None


def judge(case, status, content_type, body):
    """What is wrong with an answer, or None."""
    if status is None:
        return "no answer: %s" % body.decode()
    if status != 200:
        return "HTTP %d" % status
    kind = content_type.split(";")[0].strip().lower()
    if kind in [t.split(";")[0] for t in XML_TYPES] or body.lstrip().startswith(b"<?xml"):
        try:
            root = ET.fromstring(body)
        except ET.ParseError as e:
            return "malformed XML (%s): %r" % (e, body[:200])
        codes = exception_codes(root)
        if codes is not None and not (codes and all(codes)):
            return "exception report without a code"
        return None
    if kind in ("image/png", "image/jpeg"):
        size = image_size(body)
        if size is None:
            return "%s that does not decode" % kind
        if case.request == "GetMap":
            asked = (plain_int(case.params.get("WIDTH")), plain_int(case.params.get("HEIGHT")))
            if None not in asked and size != asked:
                return "image of %s for %s asked" % (size, asked)
        return None
    if kind in ("application/json", "application/vnd.geo+json"):
        try:
            json.loads(body)
        except ValueError as e:
            return "malformed JSON: %s" % e
        return None
    if kind in ("image/tiff", "image/geotiff"):
        from osgeo import gdal

        name = "/vsimem/sweep-%s.tif" % uuid.uuid4().hex
        gdal.FileFromMemBuffer(name, body)
        try:
            ds = gdal.Open(name)
            if ds is None or ds.RasterCount < 1 or ds.GetRasterBand(1).ReadRaster() is None:
                return "GeoTIFF that GDAL cannot read"
        finally:
            gdal.Unlink(name)
        return None
    if kind in ("text/plain", "text/html"):
        try:
            body.decode("utf-8")
        except UnicodeDecodeError:
            return "%s that is not UTF-8" % kind
        return None
    return "unexpected content type %r" % content_type


# Filters whose result the sweep computes itself, from what OGR reads.
EXPRESSIONS = {
    "population > 1": lambda row: row[1] is not None and row[1] > 1,
    # A comment ends the expression, and the request's other conditions still apply.
    "population > 100000 --": lambda row: row[1] is not None and row[1] > 100000,
}
PORTO = ('<Filter xmlns="http://www.opengis.net/ogc"><PropertyIsEqualTo><PropertyName>name</PropertyName>'
         '<Literal>Porto</Literal></PropertyIsEqualTo></Filter>')


# Filters no server can read: an answer with features is wrong.
UNREADABLE = {'"nofield" = 1', "unknown_function(1)", "'unterminated", "1 = 1 AND (", ")"}


def plainly_read(case):
    """Whether the server reads case's parameters as the sweep does: no name
    twice, no broken percent-encoding, no parameter without a name or '='."""
    keys = [k.strip().upper() for k, _ in urllib.parse.parse_qsl(case.query, keep_blank_values=True)]
    return len(keys) == len(set(keys)) and not re.search(r"%(?![0-9A-Fa-f]{2})|&=|&&|(^|&)[^=&]*(&|$)", case.query)


def expected_ids(case, rows):
    """The feature ids a GetFeature case must answer with, when all its
    conditions are ones this sweep computes (else None): FEATUREID, BBOX,
    EXP_FILTER and FILTER all apply, MAXFEATURES cuts."""
    if not plainly_read(case):
        return None
    p = case.params
    if p.get("TYPENAME") != "places" or p.get("VERSION") not in ("1.0.0", "1.1.0"):
        return None
    ids = set(rows)
    if "FEATUREID" in p:
        if not re.fullmatch(r"places\.[0-9]+(,places\.[0-9]+)*", p["FEATUREID"]):
            return None
        ids &= {int(f.split(".")[1]) for f in p["FEATUREID"].split(",")}
    if "BBOX" in p:
        if p.get("SRSNAME", "EPSG:4326") != "EPSG:4326":
            return None  # a box without a CRS of its own is in SRSNAME's
        try:
            x0, y0, x1, y1 = (float(v) for v in p["BBOX"].split(","))
        except ValueError:
            return None
        if not x0 < x1 or not y0 < y1:
            return None
        ids = {i for i in ids if x0 <= rows[i][2] <= x1 and y0 <= rows[i][3] <= y1}
    if "EXP_FILTER" in p:
        if p["EXP_FILTER"] not in EXPRESSIONS:
            return None
        ids = {i for i in ids if EXPRESSIONS[p["EXP_FILTER"]](rows[i])}
    if "FILTER" in p:
        if p["FILTER"] != PORTO:
            return None
        ids = {i for i in ids if rows[i][0] == "Porto"}
    if "MAXFEATURES" in p:
        if not re.fullmatch(r"[1-9][0-9]{0,5}", p["MAXFEATURES"]):
            return None
        return ids, int(p["MAXFEATURES"])
    return ids, None


def points(folder):
    """The places as OGR reads them: {fid: (name, population, x, y)}."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "places.gpkg"))
    rows = {}
    for f in ds.GetLayerByName("places"):
        g = f.GetGeometryRef()
        rows[f.GetFID()] = (f.GetField("name"), f.GetField("population"), g.GetX() if g else None, g.GetY() if g else None)
    return rows


def wrong_features(case, body, folder):
    """What is wrong with the features of a GeoJSON GetFeature answer, or None."""
    expected = expected_ids(case, points(folder))
    if expected is None:
        return None
    ids, most = expected
    got = {int(f["id"].split(".")[-1]) for f in json.loads(body)["features"]}
    if (most is None and got != ids) or (most is not None and (not got <= ids or len(got) != min(most, len(ids)))):
        return "features %s, OGR says %s%s" % (sorted(got), sorted(ids), "" if most is None else " (at most %d)" % most)
    return None


def refused(body):
    try:
        root = ET.fromstring(body)
    except ET.ParseError:
        return True
    return exception_codes(root) is not None or b"FAILED" in body


def summary_change(body):
    """(inserted, deleted) of a WFS 1.1.0 transaction summary, or None."""
    root = ET.fromstring(body)
    counts = {}
    for name in ("totalInserted", "totalDeleted"):
        e = root.find(".//{http://www.opengis.net/wfs}" + name)
        if e is None:
            return None
        counts[name] = int(e.text)
    return counts["totalInserted"], counts["totalDeleted"]


def sweep(front, folder, family, seeds):
    """Runs the cases of family for seeds; returns {seed: (case, fault)}."""
    from osgeo import gdal

    gdal.UseExceptions()
    client = Client(front)
    faults = {}
    for seed in seeds:
        case = make_case(family, seed)
        before = features(folder) if family == "transaction" else None
        status, content_type, body = client.send(case)
        fault = judge(case, status, content_type, body)
        if fault is None and case.request == "GetFeature" and not (b"ServiceExceptionReport" in body[:300] or b"ows:ExceptionReport" in body[:300]):
            if case.params.get("EXP_FILTER") in UNREADABLE and plainly_read(case):
                fault = "features answered for the unreadable filter %r" % case.params["EXP_FILTER"]
            elif "json" in content_type:
                fault = wrong_features(case, body, folder)
        if fault is None and family == "transaction":
            after = features(folder)
            if refused(body):
                if after != before:
                    fault = "refused transaction changed the data"
            else:
                change = summary_change(body)
                if change is not None and len(after) != len(before) + change[0] - change[1]:
                    fault = "summary says +%d -%d, the data went from %d to %d features" % (*change, len(before), len(after))
        if status is None:
            # The worker died: wait for its replacement before going on.
            deadline = time.monotonic() + 30
            while client.send(make_case("wms", 0))[0] is None and time.monotonic() < deadline:
                time.sleep(0.1)
        if fault is not None:
            faults[seed] = (case, fault)
    return faults


@pytest.mark.parametrize("family", sorted(COUNTS))
def test_hostile_requests_get_a_result_or_an_exception_report(sweep_fronts, family):
    front, folder = sweep_fronts(family)
    faults = sweep(front, folder, family, [s for s in range(COUNTS[family]) if s not in KNOWN[family]])
    assert not faults, "%d of %d cases failed:\n%s" % (len(faults), COUNTS[family], "\n".join(
        "%r\n    -> %s" % (case, fault) for case, fault in list(faults.values())[:30]))


@pytest.mark.parametrize("family, seed", [
    pytest.param(family, seed, marks=pytest.mark.xfail(reason=reason, strict=False))
    for family, seeds in sorted(KNOWN.items()) for seed, reason in sorted(seeds.items())])
def test_known_hostile_cases(sweep_fronts, family, seed):
    front, folder = sweep_fronts(family)
    assert not sweep(front, folder, family, [seed])
