"""XML that requests bring (transaction bodies, WFS filters) is read by one
bounded reader: nesting deeper than any real document, document type
declarations and so entities are refused with an exception report, and
nothing is written."""
import os
import subprocess
import sys
import textwrap
import urllib.parse

import pytest

from serverpeers import exception_code, write_project
from test_wfs import INSERT, TRANSACTION, source_features

BASE = "SERVICE=WFS&MAP=project.orvp&"
FILTER = ('<Filter xmlns="http://www.opengis.net/ogc"><PropertyIsEqualTo><PropertyName>name</PropertyName>'
          '<Literal>%s</Literal></PropertyIsEqualTo></Filter>')


def deep(levels):
    return "<a>" * levels + "</a>" * levels


def test_deep_nesting_is_refused_without_a_crash(project_dir):
    # In a child process: a fault there must not take the test run with it.
    script = textwrap.dedent("""
        import sys, urllib.parse
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        sys.path.insert(0, %r)
        from serverpeers import exception_code
        from orvo import _server
        server = _server.OrvServer()
        server.putenv("ORVO_SERVER_PROJECT_DIRS", %r)
        nested = "<a>" * 25000 + "</a>" * 25000
        body = '<wfs:Transaction xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.0.0">%%s</wfs:Transaction>' %% nested
        for query in ("REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body),
                      "REQUEST=GetFeature&TYPENAME=places&FILTER=" + urllib.parse.quote(
                          '<Filter xmlns="http://www.opengis.net/ogc"><Not>' + nested + '</Not></Filter>')):
            print(exception_code(server.handleRequest("SERVICE=WFS&MAP=project.orvp&" + query)[1]), flush=True)
    """) % (os.path.dirname(__file__), project_dir)
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["ORVO_BUILD_DIR"], "python"))
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split() == ["InvalidParameterValue", "InvalidParameterValue"]


ENTITY = '<!DOCTYPE t [<!ENTITY e "%s">]>' % ("x" * 1000)
DTDS = [
    # An internal entity expanded many times, an external one, and a bare declaration.
    (ENTITY, "&e;" * 1000),
    ('<!DOCTYPE t [<!ENTITY e SYSTEM "file:///etc/hostname">]>', "&e;"),
    ("<!DOCTYPE t>", "Tomar"),
]


@pytest.fixture
def editable(tmp_path, server, project_dir):
    write_project(str(tmp_path))
    server.putenv("ORVO_SERVER_PROJECT_DIRS", str(tmp_path))
    yield os.path.join(str(tmp_path), "project.orvp")
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


DTD_IDS = ["entity expanded", "external entity", "bare declaration"]


@pytest.mark.parametrize("doctype, name", DTDS, ids=DTD_IDS)
def test_transactions_with_a_dtd_are_refused_and_write_nothing(server, editable, doctype, name):
    before = source_features(editable)
    body = doctype + TRANSACTION % INSERT.replace("Tomar", name) % 1
    _, answer = server.handleRequest(BASE + "REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body))
    assert exception_code(answer) == "InvalidParameterValue"
    assert source_features(editable) == before


@pytest.mark.parametrize("doctype, literal", DTDS, ids=DTD_IDS)
def test_filters_with_a_dtd_are_refused(server, doctype, literal):
    query = BASE + "REQUEST=GetFeature&TYPENAME=places&FILTER=" + urllib.parse.quote(doctype + FILTER % literal)
    assert exception_code(server.handleRequest(query)[1]) == "InvalidParameterValue"


def test_a_filter_without_a_dtd_is_still_read(server):
    import json

    query = BASE + "REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&OUTPUTFORMAT=application/json&FILTER="
    collection = json.loads(server.handleRequest(query + urllib.parse.quote('<?xml version="1.0"?>' + FILTER % "Porto"))[1])
    assert [f["properties"]["name"] for f in collection["features"]] == ["Porto"]
