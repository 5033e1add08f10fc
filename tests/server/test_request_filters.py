"""Every condition of a request applies together (feature ids, rectangle,
expressions and the access control's filters, joined as parsed trees), and
a filter that cannot be evaluated ends the request with a service exception
rather than an answer that misses features."""
import json
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtGui import QImage

from serverpeers import exception_code

WFS = "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&MAP=project.orvp&OUTPUTFORMAT=application/json&"
GETMAP = ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6"
          "&WIDTH=40&HEIGHT=60&FORMAT=image/png&LAYERS=places&")
INFO = ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326"
        "&BBOX=36,-10,43,-6&WIDTH=1&HEIGHT=1&LAYERS=places&QUERY_LAYERS=places&I=0&J=0&INFO_FORMAT=text/xml&")

# An eval() whose text rebuilds the same call.
_BODY = "eval(format(%1, concat(char(39), %1, char(39))))"
QUINE = "eval(format('{0}', concat(char(39), '{0}', char(39))))".format(_BODY)


def q(text):
    return urllib.parse.quote(text, safe="")


def ogc_filter(inner):
    return q('<Filter xmlns="http://www.opengis.net/ogc">%s</Filter>' % inner)


@pytest.fixture(scope="module")
def places(project):
    """The places as osgeo.ogr reads them: {fid: (name, x, y)}."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(os.path.dirname(project), "places.gpkg"))
    return {f.GetFID(): (f.GetField("name"), f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY())
            for f in ds.GetLayerByName("places")}


def fids(server, query):
    headers, body = server.handleRequest(WFS + query)
    assert b"application/vnd.geo+json" in headers, body[:300]
    return {int(f["id"].split(".")[1]) for f in json.loads(body)["features"]}


def around(point, d=0.01):
    x, y = point
    return "%r,%r,%r,%r" % (x - d, y - d, x + d, y + d)


@pytest.mark.parametrize("case", ["ids", "ids of another type", "ids of two types", "ids+bbox", "ids+bbox elsewhere", "ids+exp", "ids+exp elsewhere", "ids+exp+bbox",
                                  "ids+ogc filter", "bbox+exp", "exp with comment"])
def test_getfeature_applies_every_condition(server, places, case):
    one, three = 1, 3
    name = places[three][0]
    xy = places[one][1:]
    query, want = {
        "ids": ("FEATUREID=places.1,places.3", {one, three}),
        # An id of another type names no feature of this one.
        "ids of another type": ("FEATUREID=other.1", set()),
        "ids of two types": ("FEATUREID=places.1,other.3", {one}),
        "ids+bbox": ("FEATUREID=places.1,places.3&BBOX=" + around(xy), {one}),
        "ids+bbox elsewhere": ("FEATUREID=places.3&BBOX=" + around(xy), set()),
        "ids+exp": ("FEATUREID=places.1,places.3&EXP_FILTER=" + q("name = '%s'" % name), {three}),
        "ids+exp elsewhere": ("FEATUREID=places.1&EXP_FILTER=" + q("name = '%s'" % name), set()),
        "ids+exp+bbox": ("FEATUREID=places.1,places.3&BBOX=" + around(xy) + "&EXP_FILTER=" + q("name = '%s'" % name), set()),
        "ids+ogc filter": ("FEATUREID=places.1,places.3&FILTER=" + ogc_filter(
            "<PropertyIsEqualTo><PropertyName>name</PropertyName><Literal>%s</Literal></PropertyIsEqualTo>" % name), {three}),
        "bbox+exp": ("BBOX=" + around(xy) + "&EXP_FILTER=" + q("name = '%s'" % name), set()),
        # A comment at the end of one filter reaches no other condition.
        "exp with comment": ("EXP_FILTER=" + q("name = '%s' --" % places[one][0]) + "&FILTER=" + ogc_filter(
            "<PropertyIsNotEqualTo><PropertyName>name</PropertyName><Literal>%s</Literal></PropertyIsNotEqualTo>" % name), {one}),
    }[case]
    # The peer: osgeo.ogr's own reading of the ids, names and points above.
    assert fids(server, query) == want


@pytest.mark.parametrize("query", [
    WFS + "EXP_FILTER=" + q(QUINE),
    WFS + "FILTER=" + ogc_filter("<PropertyIsEqualTo><Function name=\"eval\"><Literal>%s</Literal></Function>"
                                 "<Literal>1</Literal></PropertyIsEqualTo>" % QUINE.replace("&", "&amp;").replace("<", "&lt;")),
    WFS + "FEATUREID=places.1&EXP_FILTER=" + q(QUINE),
    GETMAP + "FILTER=" + q("places:" + QUINE),
    INFO + "FILTER=" + q("places:" + QUINE),
], ids=["wfs exp_filter", "wfs ogc function", "wfs ids and exp_filter", "getmap", "getfeatureinfo"])
def test_filter_that_cannot_be_evaluated_is_an_exception_report(server, query):
    _, body = server.handleRequest(query)
    assert exception_code(body) == "InvalidParameterValue"
    assert b"nested too deeply" in body
    # The server is still there.
    assert fids(server, "FEATUREID=places.1") == {1}


@pytest.fixture
def fails_on(places):
    """fails_on(name): 1, but raises for the third place's name, as a Python function."""
    from orvo._core import OrvExpression

    name = places[3][0]

    class FailsOn(OrvExpression.Function):
        def funcV2(self, values, context, parent):
            if values[0] == name:
                raise ValueError("no data for %s" % name)
            return 1

    f = FailsOn("fails_on", 1, "Custom")
    assert OrvExpression.registerFunction(f)
    yield ("ValueError: no data for %s" % name).encode()
    OrvExpression.unregisterFunction("fails_on")


@pytest.mark.parametrize("query", [
    WFS + "EXP_FILTER=" + q("fails_on(name) = 1"),
    WFS + "FEATUREID=places.1,places.3&EXP_FILTER=" + q("fails_on(name) = 1"),
    GETMAP + "FILTER=" + q("places:fails_on(name) = 1"),
], ids=["wfs exp_filter", "wfs ids and exp_filter", "getmap"])
def test_filter_whose_python_function_raises_is_an_exception_report(server, fails_on, query, capfd):
    # Not an answer that leaves the place out without a word.
    _, body = server.handleRequest(query)
    assert exception_code(body) == "InvalidParameterValue", body[:300]
    assert fails_on in body
    assert fails_on.decode() in capfd.readouterr().err


@pytest.mark.parametrize("query, needle", [
    (WFS + "EXP_FILTER=" + q("nosuchfunction(name) = 1"), b"nosuchfunction"),
    (WFS + "EXP_FILTER=" + q('"nosuchfield" = 1'), b"nosuchfield"),
    (WFS + "FEATUREID=places.1&EXP_FILTER=" + q('"nosuchfield" = 1'), b"nosuchfield"),
    (GETMAP + "FILTER=" + q('places:"nosuchfield" = 1'), b"nosuchfield"),
    (INFO + "FILTER=" + q("places:nosuchfunction(name) = 1"), b"nosuchfunction"),
    (WFS + "EXP_FILTER=" + q("name = 'a' AND"), b"EXP_FILTER"),
], ids=["function", "field", "ids and field", "getmap field", "getfeatureinfo function", "unparsable"])
def test_filter_naming_what_does_not_exist_is_an_exception_report(server, query, needle):
    _, body = server.handleRequest(query)
    assert exception_code(body) == "InvalidParameterValue"
    assert needle in body


def test_getfeatureinfo_filter_with_a_comment_joins_the_access_filter(server, rules, places):
    one = places[1]
    info = ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326&BBOX=%s"
            "&WIDTH=1&HEIGHT=1&LAYERS=places&QUERY_LAYERS=places&I=0&J=0&INFO_FORMAT=text/xml&FILTER=%s")
    box = "%r,%r,%r,%r" % (one[2] - 0.01, one[1] - 0.01, one[2] + 0.01, one[1] + 0.01)  # 1.3.0: latitude first
    with rules.set(expression="name IS NOT NULL"):
        _, body = server.handleRequest(info % (box, q("places:name = '%s' --" % one[0])))
    names = [a.get("value") for a in ET.fromstring(body).iter() if a.get("name") == "name"]
    assert names == [one[0]], body[:400]


@pytest.fixture
def seen_ids():
    """A function py_seen($id) for filters: true, recording each id it is asked about."""
    from orvo._core import OrvExpression

    class Seen(OrvExpression.Function):
        def __init__(self):
            super().__init__("py_seen", 1, "Custom", "Records the ids it is given.")
            self.ids = []

        def funcV2(self, values, context, parent):
            self.ids.append(values[0])
            return True

    seen = Seen()
    assert OrvExpression.registerFunction(seen)
    yield seen.ids
    OrvExpression.unregisterFunction("py_seen")


@pytest.mark.parametrize("request_filter", ["", "FILTER=" + q("places:\"population\" > 0")], ids=["access control", "and request"])
def test_getmap_under_an_access_filter_reads_only_the_box(server, rules, places, seen_ids, request_filter):
    """The map's box and the access control's expression both reach the
    layer's reader: the expression sees the features in the box only."""
    name, x, y = places[1]
    d = 0.05
    others = {fid for fid, (_, px, py) in places.items() if not (x - d <= px <= x + d and y - d <= py <= y + d)}
    assert others == set(places) - {1}
    box = "%r,%r,%r,%r" % (y - d, x - d, y + d, x + d)  # 1.3.0: latitude first
    query = ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326&BBOX=%s"
             "&WIDTH=64&HEIGHT=64&FORMAT=image/png&LAYERS=places&STYLES=&TRANSPARENT=TRUE&%s" % (box, request_filter))
    with rules.set(expression={"places": "py_seen($id)"}):
        headers, body = server.handleRequest(query)
    assert body.startswith(b"\x89PNG"), body[:300]
    assert set(seen_ids) == {1}
    # The expression still decides: one that refuses the place draws nothing.
    with rules.set(expression={"places": "py_seen($id) AND name <> '%s'" % name}):
        _, refused = server.handleRequest(query)
    drawn = QImage.fromData(body)
    empty = QImage.fromData(refused)
    assert any(drawn.pixelColor(i, j).alpha() for i in range(64) for j in range(64))
    assert not any(empty.pixelColor(i, j).alpha() for i in range(64) for j in range(64))
