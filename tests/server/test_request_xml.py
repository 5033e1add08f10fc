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


def named(name):
    """The transaction inserting one place named name."""
    return TRANSACTION % INSERT.replace("Tomar", name) % 1


def with_attributes(count):
    return named("Tomar").replace("<orvo:name>", "<orvo:name %s>" % " ".join('a%d="1"' % i for i in range(count)))


@pytest.mark.parametrize("body, written", [
    (with_attributes(256), "Tomar"),
    # '=' of text, values, comments, character data and instructions is no attribute.
    (named("<![CDATA[%s]]>" % ("=" * 1000)).replace("<orvo:name>", '<orvo:name b="%s">' % ("=" * 1000))
     .replace("<wfs:Insert>", "<!-- %s --><?pi %s?><wfs:Insert>" % ("a=1 " * 1000, "b='2' " * 1000)), "=" * 1000),
    (with_attributes(257), None),
    (with_attributes(12500), None),
], ids=["at-the-bound", "equal-signs-elsewhere", "one-past", "many"])
def test_elements_with_too_many_attributes_are_refused_before_parsing(server, editable, body, written):
    before = source_features(editable)
    _, answer = server.handleRequest(BASE + "REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body))
    names = [r[0] for r in source_features(editable).values()]
    if written:
        assert b"<SUCCESS/>" in answer, answer
        assert names.count(written) == 1
    else:
        assert exception_code(answer) == "InvalidParameterValue"
        assert b"too many attributes (more than 256)" in answer
        assert source_features(editable) == before


def test_a_filter_with_too_many_attributes_is_refused(server):
    crowded = FILTER.replace("<Literal>", "<Literal %s>" % " ".join('a%d="1"' % i for i in range(300))) % "Porto"
    _, answer = server.handleRequest(BASE + "REQUEST=GetFeature&TYPENAME=places&FILTER=" + urllib.parse.quote(crowded))
    assert exception_code(answer) == "InvalidParameterValue" and b"too many attributes" in answer


XML_GET_FEATURE = ('<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
                   'service="WFS" version="1.1.0" outputFormat="application/json"><wfs:Query typeName="places">'
                   '<ogc:Filter %s><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName>'
                   '<ogc:Literal>Porto</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter></wfs:Query></wfs:GetFeature>')


@pytest.mark.parametrize("count, found", [(256, True), (257, False)], ids=["at-the-bound", "one-past"])
def test_the_filter_of_a_posted_get_feature_is_bounded_as_sent(server, count, found):
    """The bound holds for the Filter the client wrote, not for a copy with
    the namespace declarations of its ancestors added."""
    import json

    body = XML_GET_FEATURE % " ".join('a%d="1"' % i for i in range(count))
    _, answer = server.handleRequest(BASE + "REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote(body))
    if found:
        assert [f["properties"]["name"] for f in json.loads(answer)["features"]] == ["Porto"]
    else:
        assert exception_code(answer) == "InvalidParameterValue" and b"too many attributes (more than 256)" in answer


NAME = "Café Ñandú"


@pytest.mark.parametrize("declaration, encoded", [
    ("ISO-8859-1", lambda text: text.encode("latin-1")),
    ("windows-1252", lambda text: text.encode("cp1252")),
    # UTF-16 with its byte order mark, in either order, and without one.
    ("UTF-16", lambda text: text.encode("utf-16-le").join([b"\xff\xfe", b""])),
    ("UTF-16", lambda text: text.encode("utf-16-be").join([b"\xfe\xff", b""])),
    ("UTF-16", lambda text: text.encode("utf-16-le")),
    (None, lambda text: b"\xef\xbb\xbf" + text.encode("utf-8")),
    (None, lambda text: text.encode("utf-8")),
], ids=["latin-1", "windows-1252", "utf-16-le-mark", "utf-16-be-mark", "utf-16-no-mark", "utf-8-mark", "utf-8"])
def test_bodies_are_read_in_the_encoding_they_declare(server, editable, declaration, encoded):
    xml = ('<?xml version="1.0" encoding="%s"?>' % declaration if declaration else "") + named(NAME)
    # As the front passes a POST's bytes on.
    query = BASE + "REQUEST=Transaction&REQUEST_BODY=" + urllib.parse.quote_from_bytes(encoded(xml), safe="")
    _, answer = server.handleRequest(query)
    assert b"<SUCCESS/>" in answer, answer
    assert [r[0] for r in source_features(editable).values()].count(NAME) == 1
