"""Server filters, access control, the request handler and the map service
exception, as server plug-ins written in Python use them."""
import subprocess
import sys
import textwrap
import xml.etree.ElementTree as ET

import pytest

from serverpeers import exception_code

CAPS = "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0&MAP=project.orvp"
MAP = ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6"
       "&WIDTH=40&HEIGHT=60&FORMAT=image/png&LAYERS=")


def published(body):
    root = ET.fromstring(body)
    return {e.text for e in root.iter("{http://www.opengis.net/wms}Name")}


@pytest.fixture
def interface(server):
    server.init()
    iface = server.serverInterface()
    yield iface
    iface.setFilters({})


def test_server_interface_exists_once_initialised():
    code = ("from orvo import _server\n"
            "s = _server.OrvServer()\n"
            "assert s.serverInterface() is None\n"
            "s.init()\n"
            "assert s.serverInterface() is s.serverInterface()\n")
    subprocess.run([sys.executable, "-c", code], check=True)


def test_filters_see_and_change_the_request_and_response(server, interface):
    from orvo import _server

    seen = []

    class Rewrite(_server.OrvServerFilter):
        def requestReady(self):
            handler = self.serverInterface().requestHandler()
            seen.append(handler.parameterMap())
            handler.setParameter("REQUEST", "GetCapabilities")

        def responseComplete(self):
            handler = self.serverInterface().requestHandler()
            assert handler is self.serverInterface().requestHandler()
            handler.setHeader("X-Seen", "yes")
            handler.appendBody(b"<!-- \x00 -->")

    interface.registerFilter(Rewrite(interface), priority=10)
    headers, body = server.handleRequest("SERVICE=WMS&REQUEST=Nothing&MAP=project.orvp")
    assert seen[0]["REQUEST"] == "Nothing" and seen[0]["SERVICE"] == "WMS"
    assert b"X-Seen: yes" in headers
    assert body.endswith(b"<!-- \x00 -->") and b"WMS_Capabilities" in body


def test_filter_kept_alive_and_called_in_priority_order(server, interface):
    from orvo import _server

    calls = []

    class Named(_server.OrvServerFilter):
        def __init__(self, iface, name):
            super().__init__(iface)
            self.name = name

        def requestReady(self):
            calls.append(self.name)

    interface.registerFilter(Named(interface, "late"), 5)
    interface.registerFilter(Named(interface, "early"), -3)
    interface.registerFilter(Named(interface, "default"))
    server.handleRequest(CAPS)
    assert calls == ["early", "default", "late"]
    filters = interface.filters()
    assert sorted(filters) == [-3, 0, 5] and [f.name for f in filters[5]] == ["late"]


def test_failing_filter_is_reported_and_the_request_refused(server, interface, capfd, log):
    from orvo import _server

    class Broken(_server.OrvServerFilter):
        def requestReady(self):
            raise ValueError("broken filter")

        def responseComplete(self):
            return 42

    interface.registerFilter(Broken(interface))
    _, body = server.handleRequest(CAPS)
    # requestReady may check the request: when it fails, nothing is served.
    assert exception_code(body) == "Forbidden" and b"WMS_Capabilities" not in body
    assert "broken filter" in capfd.readouterr().err
    assert any(tag == "Server" and "server filter failed" in message for message, tag in log)


@pytest.mark.parametrize("hook", ["responseComplete", "sendResponse"])
@pytest.mark.parametrize("failure", ["raises", "wrong result"])
def test_filter_failing_on_the_response_withholds_it(server, interface, capfd, log, hook, failure):
    """A filter may check or trim the response in its late hooks: when one
    fails there, the response is not sent as it stood."""
    from orvo import _server

    def late(self):
        # Half done: what a trimming filter would have removed is still there.
        self.serverInterface().requestHandler().setHeader("X-Trimmed", "partly")
        if failure == "raises":
            raise ValueError("broken late filter")
        return 42

    Late = type("Late", (_server.OrvServerFilter,), {hook: late})
    interface.registerFilter(Late(interface))
    headers, body = server.handleRequest(CAPS)
    assert exception_code(body) == "Forbidden" and b"WMS_Capabilities" not in body
    assert b"X-Trimmed" not in headers
    assert any(tag == "Server" and "server filter failed on the response" in message for message, tag in log)
    capfd.readouterr()


def test_filter_may_answer_with_a_service_exception(server, interface):
    from orvo import _server

    class Refuse(_server.OrvServerFilter):
        def requestReady(self):
            e = _server.OrvMapServiceException("Forbidden", "not for you")
            self.serverInterface().requestHandler().setServiceException(e)
            assert (e.code(), e.message()) == ("Forbidden", "not for you")

    interface.registerFilter(Refuse(interface))
    _, body = server.handleRequest(CAPS)
    assert exception_code(body) == "Forbidden"


def test_set_filters_converts_priorities_and_refuses_bad_maps(interface):
    from orvo import _server

    a, b = _server.OrvServerFilter(interface), _server.OrvServerFilter(interface)
    interface.setFilters({5: [a, b], -3: []})
    # Filters of one priority: the last registered first.
    assert interface.filters() == {5: [b, a]}
    interface.setFilters({})
    assert interface.filters() == {}
    for bad in (None, {"5": [a]}, {5: [None]}, {5: a}, {1.5: [a]}):
        with pytest.raises(TypeError):
            interface.setFilters(bad)
    with pytest.raises(TypeError):
        interface.registerFilter(None)
    with pytest.raises(TypeError):
        interface.registerAccessControl(None)


def test_filter_and_exception_values():
    from orvo import _server

    assert _server.OrvServerFilter(None).serverInterface() is None
    e = _server.OrvMapServiceException("A", "B")
    copy = _server.OrvMapServiceException(e)
    assert (copy.code(), copy.message()) == ("A", "B")
    p = _server.OrvAccessControlFilter.LayerPermissions()
    assert (p.canRead, p.canUpdate, p.canInsert, p.canDelete) == (False, False, False, False)
    p.canInsert = 2
    assert p.canInsert is True
    p.canInsert = 0
    assert p.canInsert is False
    with pytest.raises(TypeError):
        p.canInsert = "yes"
    with pytest.raises(TypeError):
        _server.OrvAccessControl()


@pytest.fixture
def log(qapp):
    """The messages (message, tag) that the message log receives meanwhile."""
    from orvo._core import OrvMessageLog

    received = []

    def keep(message, tag, level):
        received.append((message, tag))

    OrvMessageLog.instance().messageReceived.connect(keep)
    yield received
    OrvMessageLog.instance().messageReceived.disconnect(keep)


@pytest.mark.parametrize("layer, other", [("dem", "places"), ("places", "dem")])
def test_hidden_layer_is_absent_from_every_service(server, rules, layer, other):
    wfs_caps = "SERVICE=WFS&REQUEST=GetCapabilities&VERSION=1.0.0&MAP=project.orvp"
    wcs_caps = "SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0&MAP=project.orvp"
    with rules.set(hide=layer):
        names = published(server.handleRequest(CAPS)[1])
        assert layer not in names and other in names
        assert exception_code(server.handleRequest(MAP + layer)[1]) == "LayerNotDefined"
        assert server.handleRequest(MAP + other)[0].startswith(b"Content-Type: image/png")
        assert (b"<Name>places</Name>" in server.handleRequest(wfs_caps)[1]) == (layer != "places")
        assert (b"<name>dem</name>" in server.handleRequest(wcs_caps)[1]) == (layer != "dem")
        if layer == "places":
            body = server.handleRequest("SERVICE=WFS&REQUEST=GetFeature&TYPENAME=places&MAP=project.orvp")[1]
            assert exception_code(body) == "InvalidParameterValue"
            body = server.handleRequest("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326"
                                        "&BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10&LAYERS=places&QUERY_LAYERS=places&I=1&J=1")[1]
            assert exception_code(body) == "LayerNotDefined"
        else:
            body = server.handleRequest("SERVICE=WCS&REQUEST=GetCoverage&COVERAGE=dem&BBOX=0,0,1,1&WIDTH=5&HEIGHT=5&MAP=project.orvp")[1]
            assert exception_code(body) == "CoverageNotDefined"
    assert layer in published(server.handleRequest(CAPS)[1])


def test_feature_filter_expression_narrows_the_map(server, rules):
    from PyQt5.QtGui import QColor, QImage

    def drawn(body):
        image = QImage()
        image.loadFromData(body)
        return sum(1 for x in range(image.width()) for y in range(image.height()) if image.pixelColor(x, y) != QColor("white"))

    everything = drawn(server.handleRequest(MAP + "places")[1])
    rules.expression = "\"name\" = 'Porto'"
    try:
        assert 0 < drawn(server.handleRequest(MAP + "places")[1]) < everything
    finally:
        rules.expression = None


WFS_GET = "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&MAP=project.orvp"
INFO = ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326"
        "&BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10&LAYERS=places&QUERY_LAYERS=places&I=1&J=1")


@pytest.mark.parametrize("how", ["failing", "wrong"])
@pytest.mark.parametrize("rule, query", [
    ("layerPermissions", CAPS),
    ("layerPermissions", WFS_GET),
    ("layerFilterExpression", WFS_GET),
    ("layerFilterExpression", MAP + "places"),
    ("layerFilterExpression", INFO),
    ("layerFilterSubsetString", WFS_GET),
    ("layerFilterSubsetString", MAP + "places"),
    ("authorizedLayerAttributes", WFS_GET),
    ("cacheKey", CAPS),
])
def test_failing_access_rule_refuses_the_request(server, rules, log, capfd, how, rule, query):
    """A rule that raises or answers with a wrong type is no answer: the
    request is refused (its default would allow every row or attribute)."""
    with rules.set(**{how: rule}):
        headers, body = server.handleRequest(query)
    assert exception_code(body) == "Forbidden", (headers, body[:300])
    assert rule in body.decode()
    assert any(tag == "Server" and rule in message for message, tag in log)
    capfd.readouterr()
    # The same request is served again once the rule answers.
    assert b"ServiceExceptionReport" not in server.handleRequest(query)[1]


@pytest.mark.parametrize("query", [WFS_GET, MAP + "places", INFO])
def test_access_filter_that_does_not_parse_refuses_the_request(server, rules, log, query):
    # Joined as text with the request's own filters it made the whole filter
    # unparsable, and the request answered with no features.
    with rules.set(expression="population >"):
        _, body = server.handleRequest(query)
    assert exception_code(body) == "Forbidden"
    assert any(tag == "Server" and "does not parse" in message for message, tag in log)


ASKS_AGAIN = textwrap.dedent("""
    import sys, threading
    from PyQt5.QtWidgets import QApplication
    from orvo import _server

    app = QApplication([])
    server = _server.OrvServer()
    server.init()
    server.putenv("ORVO_SERVER_PROJECT_DIRS", sys.argv[1])
    hook, where = sys.argv[2], sys.argv[3]
    CAPS = "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0&MAP=project.orvp"
    inner = []

    def ask():
        inner.append(server.handleRequest(CAPS + "&INNER=1"))

    class AsksAgain(_server.OrvServerFilter):
        def seen(self):
            handler = self.serverInterface().requestHandler()
            params = handler.parameterMap()
            if "INNER" in params:
                handler.setHeader("X-Inner", "yes")
                return
            if where == "thread":
                t = threading.Thread(target=ask)
                t.start()
                t.join()
            else:
                ask()
            # The outer request's handler is its own again.
            assert self.serverInterface().requestHandler().parameterMap() == params
            handler.setHeader("X-Outer", "yes")

    setattr(AsksAgain, hook, AsksAgain.seen)
    iface = server.serverInterface()
    iface.registerFilter(AsksAgain(iface))
    headers, body = server.handleRequest(CAPS)
    (inner_headers, inner_body), = inner
    assert b"X-Outer: yes" in headers and b"X-Inner" not in headers, headers
    assert b"X-Inner: yes" in inner_headers and b"X-Outer" not in inner_headers, inner_headers
    assert b"WMS_Capabilities" in body and b"WMS_Capabilities" in inner_body
    # The server still answers afterwards, from any thread.
    t = threading.Thread(target=ask)
    t.start()
    t.join(60)
    assert len(inner) == 2 and b"WMS_Capabilities" in inner[1][1]
    print("answered")
""")


@pytest.mark.parametrize("hook", ["requestReady", "responseComplete", "sendResponse"])
@pytest.mark.parametrize("where", ["same thread", "thread"])
def test_filter_asking_its_own_server_again_is_answered(project_dir, hook, where):
    """A filter may ask the server it runs in for another answer, on its own
    thread or on one it waits for: both requests are answered."""
    run = subprocess.run([sys.executable, "-c", ASKS_AGAIN, project_dir, hook, where],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0 and "answered" in run.stdout, run.stderr[-3000:]
