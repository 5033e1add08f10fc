"""Request parameters read the same way by every service: finite numbers,
boxes with their minimum below their maximum, one DPI limit, and the
project's bounds on the work one request may ask for."""
import os
import urllib.parse

import pytest
from PyQt5.QtGui import QImage

from serverpeers import exception_code, write_project
from test_wms_print import add_layouts, map_item, red_box

WMS_130 = "SERVICE=WMS&VERSION=1.3.0&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6&WIDTH=40&HEIGHT=60&FORMAT=image/png&"
GETMAP = WMS_130 + "REQUEST=GetMap&LAYERS=places&"
GETFEATUREINFO = WMS_130 + "REQUEST=GetFeatureInfo&LAYERS=places&QUERY_LAYERS=places&I=20&J=30&"
LEGEND = "SERVICE=WMS&REQUEST=GetLegendGraphic&LAYER=places&FORMAT=image/png&"
GETFEATURE = "SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=places&OUTPUTFORMAT=application/json&"
GETCOVERAGE = "SERVICE=WCS&REQUEST=GetCoverage&COVERAGE=dem&CRS=EPSG:4326&"


@pytest.mark.parametrize("query", [
    # Numbers that are not finite.
    GETMAP + "DPI=nan",
    GETMAP + "DPI=inf",
    GETMAP.replace("BBOX=36.5,-10,42.5,-6", "BBOX=36.5,-10,nan,-6"),
    LEGEND + "DPI=nan",
    LEGEND + "DPI=-inf",
    GETFEATUREINFO + "FEATURE_COUNT=nan",
    GETFEATUREINFO + "FI_POINT_TOLERANCE=inf",
    GETFEATURE + "BBOX=-10,36,nan,43",
    GETFEATURE + "MAXFEATURES=inf",
    GETCOVERAGE + "BBOX=-9,38,-8,39&RESX=nan&RESY=0.01",
    GETCOVERAGE + "BBOX=-9,38,-8,inf&WIDTH=10&HEIGHT=10",
    # One DPI limit for every image of the map service.
    GETMAP + "DPI=2000",
    LEGEND + "DPI=1201",
    GETMAP + "DPI=0.5",
    # A box's minimum lies below its maximum, whatever the service.
    GETFEATURE + "BBOX=-8,36,-10,43",
    GETFEATURE + "BBOX=-10,43,-8,36",
    GETFEATURE + "BBOX=-10,36,-10,43,EPSG:4326",
    GETMAP.replace("BBOX=36.5,-10,42.5,-6", "BBOX=42.5,-10,36.5,-6"),
    GETCOVERAGE + "BBOX=-8,38,-9,39&WIDTH=10&HEIGHT=10",
    # Sizes.
    GETMAP.replace("WIDTH=40", "WIDTH=1e3"),
    GETCOVERAGE + "BBOX=-9,38,-8,39&WIDTH=0&HEIGHT=10",
])
def test_unusable_numbers_are_refused_by_every_service(server, query):
    _, body = server.handleRequest("MAP=project.orvp&" + query)
    assert exception_code(body) == "InvalidParameterValue"


@pytest.mark.parametrize("query", [GETMAP + "DPI=1200", LEGEND + "DPI=1200", GETMAP + "DPI=1"])
def test_dpi_up_to_the_limit_is_drawn(server, query):
    headers, body = server.handleRequest("MAP=project.orvp&" + query)
    assert headers.startswith(b"Content-Type: image/png"), body[:300]


@pytest.fixture(scope="module")
def bounded(project_dir, qapp):
    """A project that bounds layers per request, DPI and request bodies."""
    folder = os.path.join(project_dir, "bounded")
    path = write_project(folder, entries=[("/Request/MaxLayers", "2"), ("/WMS/MaxDpi", "300"),
                                          ("/Request/MaxBodySize", "2000")])
    add_layouts(path, [("Red box", red_box), ("Map", map_item())])
    return "MAP=bounded/project.orvp&"


def names(count):
    return ",".join(["places"] * count)


@pytest.mark.parametrize("query, allowed", [
    (GETMAP.replace("LAYERS=places", "LAYERS=" + names(2)), True),
    (GETMAP.replace("LAYERS=places", "LAYERS=" + names(3)), False),
    (GETFEATUREINFO.replace("QUERY_LAYERS=places", "QUERY_LAYERS=" + names(3)), False),
    (LEGEND.replace("LAYER=places", "LAYER=" + names(3)), False),
    (GETFEATURE.replace("TYPENAME=places", "TYPENAME=" + names(3)), False),
    (GETMAP + "FILTER=" + ";".join(["places:\"population\" > %d" % i for i in range(3)]), False),
    (GETMAP + "DPI=300", True),
    (GETMAP + "DPI=301", False),
    (LEGEND + "DPI=301", False),
    ("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Red%20box&FORMAT=pdf&DPI=300", True),
    ("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Red%20box&FORMAT=pdf&DPI=301", False),
    ("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Map&FORMAT=pdf&MAP0:LAYERS=" + names(3), False),
    ("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Map&FORMAT=pdf&MAP0:LAYERS=" + names(2), True),
])
def test_the_projects_bounds_hold(server, bounded, query, allowed):
    headers, body = server.handleRequest(bounded + query)
    if allowed:
        assert not headers.startswith(b"Content-Type: text/xml"), body[:300]
    else:
        assert exception_code(body) == "InvalidParameterValue"


def test_the_default_layer_bound(server):
    _, body = server.handleRequest("MAP=project.orvp&" + GETMAP.replace("LAYERS=places", "LAYERS=" + names(101)))
    assert exception_code(body) == "InvalidParameterValue"
    headers, body = server.handleRequest("MAP=project.orvp&" + GETMAP.replace("LAYERS=places", "LAYERS=" + names(100)))
    assert QImage.fromData(body).width() == 40


def test_bodies_over_the_limit_are_refused_unread(server, bounded):
    delete = ('<wfs:Transaction service="WFS" version="1.0.0" xmlns:wfs="http://www.opengis.net/wfs" '
              'xmlns:ogc="http://www.opengis.net/ogc"><wfs:Delete typeName="places"><ogc:Filter>'
              '<ogc:FeatureId fid="places.1"/></ogc:Filter></wfs:Delete>%s</wfs:Transaction>')
    count = lambda: len(__import__("json").loads(server.handleRequest(bounded + GETFEATURE)[1])["features"])
    before = count()
    big = delete % ("<!--%s-->" % ("x" * 2000))
    # (A transaction in the TRANSACTION parameter is refused whatever its size.)
    for parameter, code in (("REQUEST_BODY", "InvalidParameterValue"), ("TRANSACTION", "OperationNotSupported")):
        _, body = server.handleRequest(bounded + "SERVICE=WFS&REQUEST=Transaction&%s=%s" % (parameter, urllib.parse.quote(big)))
        assert exception_code(body) == code
    # The bytes of a POST (as the front hands them over) are bounded alike.
    _, body = server.handlePost(bounded + "SERVICE=WFS&REQUEST=Transaction", big.encode())
    assert exception_code(body) == "InvalidParameterValue"
    assert count() == before
    long_filter = ('<Filter xmlns="http://www.opengis.net/ogc"><PropertyIsEqualTo><PropertyName>name</PropertyName>'
                   '<Literal>%s</Literal></PropertyIsEqualTo></Filter>' % ("x" * 2000))
    _, body = server.handleRequest(bounded + GETFEATURE + "FILTER=" + urllib.parse.quote(long_filter))
    assert exception_code(body) == "InvalidParameterValue"


def test_a_body_over_the_limit_costs_a_few_times_its_length(project_dir):
    # In a child process, whose peak memory is the server's own: the query
    # is made as text at once, and the server reads it without copies of
    # every pair before it refuses the body.
    import subprocess
    import sys
    import textwrap

    script = textwrap.dedent("""
        import resource, sys
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo import _server
        server = _server.OrvServer()
        server.putenv("ORVO_SERVER_PROJECT_DIRS", %r)
        server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=project.orvp")
        query = "SERVICE=WFS&MAP=project.orvp&REQUEST=Transaction&REQUEST_BODY=" + "%%3Ca%%3Ex%%3C%%2Fa%%3E" * 2000000
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        answer = server.handleRequest(query)[1]
        grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
        print(grown / len(query), b"InvalidParameterValue" in answer)
    """) % project_dir
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["ORVO_BUILD_DIR"], "python"))
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    ratio, refused = run.stdout.split()
    # The query as the server's text takes two bytes a character, its decoded body a few more.
    assert refused == "True" and float(ratio) < 5.5


@pytest.fixture(scope="module")
def budgeted(project_dir, qapp):
    """A project whose requests' expressions get a second."""
    write_project(os.path.join(project_dir, "budgeted"), entries=[("/Request/MaxEvaluationTime", "1")])
    return "MAP=budgeted/project.orvp&"


SLOW_FILTERS = {
    # Each search runs to the end of the text: the time grows with its square.
    "regexp": "regexp_replace(lpad('', 60000, 'a'), '(?=(a*))', 'x') <> ''",
    # Each character of the text goes back to the pattern's '%'.
    "like": "lpad('', 1000000, 'a') LIKE '%' || lpad('', 3000, 'a') || 'b%'",
    # Long strings built again and again in one evaluation.
    "strings": " AND ".join(["length(replace(lpad('', 1000000, 'a'), 'a', 'bbbbbbbbbb')) > 0"] * 200),
}


@pytest.mark.parametrize("request_of", [
    lambda f: GETFEATURE + "EXP_FILTER=" + urllib.parse.quote(f),
    # Drawn on the threads of the drawing, which get the request's budget.
    lambda f: GETMAP + "FILTER=" + urllib.parse.quote("places:" + f),
    # At Porto, so that a feature is evaluated.
    lambda f: GETFEATUREINFO.replace("I=20&J=30", "I=14&J=13") + "FILTER=" + urllib.parse.quote("places:" + f),
], ids=["getfeature", "getmap", "getfeatureinfo"])
@pytest.mark.parametrize("slow", SLOW_FILTERS.values(), ids=SLOW_FILTERS.keys())
def test_expressions_past_the_time_budget_answer_an_exception(server, budgeted, request_of, slow):
    _, body = server.handleRequest(budgeted + request_of(slow))
    assert exception_code(body) == "InvalidParameterValue"
    assert b"took longer than" in body, body
    # The next request has a budget of its own.
    headers, body = server.handleRequest(budgeted + request_of("\"name\" = 'Porto'"))
    assert not headers.startswith(b"Content-Type: text/xml"), body[:300]
    assert b"Porto" in body or headers.startswith(b"Content-Type: image/png")
