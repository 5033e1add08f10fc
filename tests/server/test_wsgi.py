"""The WSGI application in-process, driven through wsgiref's environ with a
map server that records what it is asked: how HTTP requests become server
requests and how refused ones are answered."""
import io
import os
import subprocess
import sys
import textwrap
import threading
import urllib.parse
import wsgiref.util

import pytest

from orvo.server.wsgi import MAX_BODY_BYTES, ServerApplication


class RecordingServer:
    """Answers every request with its query; a query holding 'wait' blocks
    until release is set."""

    def __init__(self):
        self.queries, self.bodies = [], []
        self.release = threading.Event()

    def handleRequest(self, query):
        self.queries.append(query)
        if "wait" in query:
            self.release.wait(30)
        return b"Content-Type: text/plain\r\nX-Orvo: yes\r\n", query.encode()

    def handlePost(self, query, body):
        self.bodies.append(body)
        return self.handleRequest(query)


def call(app, method="GET", query="", body=None, length=None):
    environ = {"REQUEST_METHOD": method, "QUERY_STRING": query}
    wsgiref.util.setup_testing_defaults(environ)
    if body is not None:
        environ["wsgi.input"] = io.BytesIO(body)
        environ["CONTENT_LENGTH"] = str(len(body) if length is None else length)
    answer = {}

    def start_response(status, headers):
        answer["status"], answer["headers"] = status, dict(headers)

    answer["body"] = b"".join(app(environ, start_response))
    return answer


def server_parameters(query):
    """The parameters as the map server reads a query: names in upper case."""
    return {k.upper(): v for k, v in urllib.parse.parse_qsl(query, keep_blank_values=True)}


@pytest.mark.parametrize("query, want", [
    ("VERSION=1.0.0", {"REQUEST": "Transaction", "SERVICE": "WFS"}),
    # A name that only ends in "request" names no request.
    ("VERSION=1.0.0&XREQUEST=1&MYSERVICE=2", {"REQUEST": "Transaction", "SERVICE": "WFS"}),
    ("request=Transaction&Service=wfs", {"REQUEST": "Transaction", "SERVICE": "wfs"}),
    ("%20Request%20=Transaction", {"SERVICE": "WFS"}),
])
def test_a_posted_body_reaches_the_server_whole(query, want):
    server = RecordingServer()
    body = "<Transaction a='1&amp;2'>+ % = ; é \x00 end</Transaction>".encode()
    answer = call(ServerApplication(server=server), "POST", query, body)
    assert answer["status"] == "200 OK"
    # The bytes that arrived, handed over as they are.
    assert server.bodies == [body]
    got = server_parameters(server.queries[0])
    assert "REQUEST_BODY" not in got
    for key, value in want.items():
        assert got[key] == value


def test_the_server_headers_and_body_make_the_response():
    answer = call(ServerApplication(server=RecordingServer()), "GET", "SERVICE=WMS&REQUEST=GetCapabilities")
    assert answer["status"] == "200 OK"
    assert answer["headers"]["Content-Type"] == "text/plain"
    assert answer["headers"]["X-Orvo"] == "yes"
    assert answer["headers"]["Content-Length"] == str(len(answer["body"]))
    assert answer["body"] == b"SERVICE=WMS&REQUEST=GetCapabilities"
    head = call(ServerApplication(server=RecordingServer()), "HEAD", "SERVICE=WMS")
    assert head["body"] == b"" and head["headers"]["Content-Length"] == "11"


class Unreadable(io.RawIOBase):
    """A request body whose client stopped sending."""

    def read(self, size=-1):
        raise TimeoutError("timed out")


@pytest.mark.parametrize("method, body, length, status", [
    ("PUT", b"<x/>", None, "405"),
    ("DELETE", None, None, "405"),
    ("POST", b"<Transaction/>", 100, "400"),
    ("POST", b"", MAX_BODY_BYTES + 1, "413"),
    ("POST", b"<x/>", "abc", "400"),
    ("POST", Unreadable(), 10, "408"),
])
def test_refused_requests_never_reach_the_server(method, body, length, status):
    server = RecordingServer()
    app = ServerApplication(server=server)
    if isinstance(body, Unreadable):
        environ = {"REQUEST_METHOD": method, "QUERY_STRING": "", "CONTENT_LENGTH": str(length)}
        wsgiref.util.setup_testing_defaults(environ)
        environ["wsgi.input"] = body
        statuses = []
        app(environ, lambda s, h: statuses.append(s))
        got = statuses[0]
    else:
        got = call(app, method, "", body, length)["status"]
    assert got.split()[0] == status
    assert server.queries == []


@pytest.mark.parametrize("method, query", [
    ("GET", "SERVICE=WFS&REQUEST=Transaction&REQUEST_BODY=%3CTransaction/%3E"),
    ("GET", "SERVICE=WFS&REQUEST=Transaction&+request%5Fbody+=%3CTransaction/%3E"),
    ("HEAD", "REQUEST_BODY=%3CTransaction/%3E"),
    ("POST", "VERSION=1.0.0&REQUEST_BODY=%3CTransaction/%3E"),
])
def test_request_bodies_come_only_from_posted_bodies(method, query):
    """The REQUEST_BODY of a link (or of a POST's URL) never reaches the server."""
    server = RecordingServer()
    body = b"<Posted/>" if method == "POST" else None
    answer = call(ServerApplication(server=server), method, query, body)
    assert answer["status"] == "200 OK"
    in_query = [v for k, v in urllib.parse.parse_qsl(server.queries[0], keep_blank_values=True) if k.strip().upper() == "REQUEST_BODY"]
    assert in_query == [] and server.bodies == ([] if body is None else [b"<Posted/>"])


def test_a_body_larger_than_the_limit_without_a_length_is_refused():
    environ = {"REQUEST_METHOD": "POST", "QUERY_STRING": ""}
    wsgiref.util.setup_testing_defaults(environ)
    environ["wsgi.input"] = io.BytesIO(b"x" * (MAX_BODY_BYTES + 1))
    statuses = []
    server = RecordingServer()
    ServerApplication(server=server)(environ, lambda s, h: statuses.append(s))
    assert statuses[0].startswith("413") and server.queries == []


@pytest.mark.parametrize("announced", [True, False])
def test_a_body_the_map_server_would_refuse_is_refused_before_it_is_held(announced):
    """A 50 MB transaction (five times the map server's bound on a body) is
    answered 413 having held at most the bound, announced or not; it used to
    reach the map server as 150 MB of query."""
    import tracemalloc
    body = io.BytesIO(b"<Transaction>" + b"x" * (50 << 20))
    environ = {"REQUEST_METHOD": "POST", "QUERY_STRING": ""}
    wsgiref.util.setup_testing_defaults(environ)
    environ["wsgi.input"] = body
    if announced:
        environ["CONTENT_LENGTH"] = str(len(body.getvalue()))
    statuses = []
    server = RecordingServer()
    tracemalloc.start()
    try:
        ServerApplication(server=server)(environ, lambda s, h: statuses.append(s))
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert MAX_BODY_BYTES <= 10 << 20
    assert statuses[0].startswith("413") and server.queries == []
    assert peak < 3 * MAX_BODY_BYTES
    assert body.tell() <= (0 if announced else MAX_BODY_BYTES + (1 << 20))


def test_the_body_bound_is_the_hosts_to_raise(monkeypatch):
    body = b"<Transaction>" + b"x" * MAX_BODY_BYTES
    server = RecordingServer()
    assert call(ServerApplication(server=server), "POST", "", body)["status"].startswith("413")
    assert call(ServerApplication(server=server, max_body=len(body)), "POST", "", body)["status"] == "200 OK"
    monkeypatch.setenv("ORVO_SERVER_MAX_BODY_SIZE", str(len(body)))
    assert call(ServerApplication(server=server), "POST", "", body)["status"] == "200 OK"
    assert len(server.queries) == 2


def test_a_request_past_the_timeout_is_answered_503_and_the_server_reports_a_stall():
    server = RecordingServer()
    app = ServerApplication(server=server, timeout=0.5)
    try:
        answer = call(app, "GET", "wait")
        assert answer["status"].startswith("503") and answer["headers"]["Retry-After"]
        assert app.stalled(0.2)
        # Queued behind the stalled request, another one times out too.
        assert call(app, "GET", "next")["status"].startswith("503")
    finally:
        server.release.set()
    app.timeout = 30
    assert call(app, "GET", "after")["body"] == b"after"
    assert not app.stalled(0.2)


GIVEN_SERVER = textwrap.dedent("""
    import io, sys, wsgiref.util
    from PyQt5.QtWidgets import QApplication
    from orvo import _server
    from orvo.server.wsgi import ServerApplication

    app = QApplication([])
    project, other_dir = sys.argv[1], sys.argv[2]
    server = _server.OrvServer()

    class Seen(_server.OrvServerFilter):
        def responseComplete(self):
            self.serverInterface().requestHandler().setHeader("X-Filtered", "yes")

    wsgi = ServerApplication(project, project_dirs=[other_dir], server_url="http://maps.invalid/ows", server=server)
    iface = server.serverInterface()
    iface.registerFilter(Seen(iface))

    def get(query):
        environ = {"REQUEST_METHOD": "GET", "QUERY_STRING": query}
        wsgiref.util.setup_testing_defaults(environ)
        answer = {}
        def start_response(status, headers):
            answer.update(status=status, headers=dict(headers))
        answer["body"] = b"".join(wsgi(environ, start_response))
        return answer

    for query in ("SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
                  "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0&MAP=other.orvp"):
        answer = get(query)
        assert answer["status"] == "200 OK" and answer["headers"].get("X-Filtered") == "yes", answer
        assert b"WMS_Capabilities" in answer["body"], answer["body"][:500]
        assert b"http://maps.invalid/ows" in answer["body"], answer["body"][:2000]
    print("served")
""")


def test_a_given_server_serves_the_project_folders_and_url_given(project, tmp_path, qapp):
    from serverpeers import write_project

    other = write_project(str(tmp_path / "other"))
    os.rename(other, str(tmp_path / "other" / "other.orvp"))
    run = subprocess.run([sys.executable, "-c", GIVEN_SERVER, project, str(tmp_path / "other")],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0 and "served" in run.stdout, run.stderr[-3000:]
