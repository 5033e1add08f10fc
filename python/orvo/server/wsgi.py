"""A WSGI application that answers OGC requests (WMS, WFS, WCS) with the map
server of ``orvo._server``.

Any WSGI host can run it. With gunicorn, use the worker of this package, which
frees threads from silent clients and replaces a worker whose request runs
past the time-out::

    ORVO_SERVER_PROJECT_FILE=/srv/maps/main.orvp \\
    gunicorn --worker-class orvo.server.worker.ThreadWorker --threads 8 orvo.server.wsgi

``application`` (made on first use, in the process that serves) reads its
settings from the environment, as the map server does: ORVO_SERVER_PROJECT_FILE
(the project served when a request names none with ``MAP=``),
ORVO_SERVER_PROJECT_DIRS (further folders ``MAP=`` may name projects in,
separated by ``:``), SERVER_URL (the address written into capabilities) and
ORVO_SERVER_MAX_BODY_SIZE (the bytes of the largest POST body taken).

A GET request's query string is the request. A POST request's body is an XML
request (a WFS transaction): it reaches the server as the REQUEST_BODY
parameter, handed over as the bytes that arrived (``OrvServer.handlePost``),
beside the parameters of the URL (REQUEST=Transaction and SERVICE=WFS when
the URL names none); a REQUEST_BODY that a URL names itself is left out. The
map server's answer (its header lines and body) becomes the HTTP response.
"""
import concurrent.futures
import os
import socket
import threading
import time
import urllib.parse

# The largest POST body taken (a transaction's XML) unless the host says
# otherwise: the map server's own bound on a request body
# (/Request/MaxBodySize). A larger body is refused before it is read, as the
# map server would refuse it once the whole of it had been read and passed on.
MAX_BODY_BYTES = 10 * 1024 * 1024

# How long a request may take, from its arrival to its answer, unless the
# host says otherwise (the gunicorn worker gives its own --timeout).
DEFAULT_TIMEOUT = 60.0

# The request that has the map server read the project served when a
# request names none (load_project).
LOAD_QUERY = "SERVICE=WMS&REQUEST=GetCapabilities"


def query_keys(query):
    """The parameter names of a query string as the map server reads them:
    '+' as a space, percent-decoded, trimmed, in upper case."""
    keys = set()
    for pair in query.split("&"):
        key = pair.split("=", 1)[0].replace("+", " ")
        key = urllib.parse.unquote(key).strip().upper()
        if key:
            keys.add(key)
    return keys


def response_headers(text):
    """The (name, value) pairs of the map server's header lines."""
    headers = []
    for line in text.decode("utf-8", "replace").split("\r\n"):
        name, colon, value = line.partition(":")
        if colon and name.strip():
            headers.append((name.strip(), value.strip()))
    return headers


class RequestError(Exception):
    """A request refused before it reaches the map server: an HTTP status and
    the text sent with it."""

    def __init__(self, status, text, headers=()):
        super().__init__(text)
        self.status = status
        self.headers = list(headers)


class ServerApplication:
    """The WSGI callable.

    project is the project served when a request names none (else the map
    server's ORVO_SERVER_PROJECT_FILE), project_dirs further folders MAP= may
    name, server_url the address written into capabilities (else
    SERVER_URL), timeout the seconds the map server may take on a request
    before it is answered 503 (0 or None: no time-out). server is the map
    server to use (a new OrvServer when None); project, project_dirs and
    server_url, when given, are set on it as on a new one.
    max_body is the largest POST body taken, in bytes (else
    ORVO_SERVER_MAX_BODY_SIZE, else the map server's default bound); a
    project that takes larger bodies (/Request/MaxBodySize) needs it raised.

    Make it in the thread that will run the process's Qt application (the
    main thread): it starts a QApplication when there is none, as fonts and
    print layouts need one. Requests may arrive on any number of threads;
    the map server answers one at a time on one long-lived thread of its own,
    as it serves one request at a time anyway, and what the libraries keep
    per thread (PROJ contexts, database handles, allocator arenas) is then
    made once, not per request.
    """

    def __init__(self, project=None, project_dirs=(), server_url=None, timeout=DEFAULT_TIMEOUT, server=None,
                 max_body=None):
        self.timeout = timeout
        if max_body is None:
            max_body = int(os.environ.get("ORVO_SERVER_MAX_BODY_SIZE") or MAX_BODY_BYTES)
        self.max_body = max_body
        if server is None:
            server = self._make_server()
        self._configure(server, project, project_dirs, server_url)
        self._server = server
        self._render = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="orvo-render")
        self._lock = threading.Lock()
        self._busy_since = None
        self._thread = threading.local()

    @staticmethod
    def _make_server():
        os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
        from PyQt5.QtWidgets import QApplication

        if QApplication.instance() is None:
            # Kept for the life of the process: the server draws with it.
            ServerApplication._qt = QApplication([])
        from orvo import _server

        server = _server.OrvServer()
        server.init()
        return server

    @staticmethod
    def _configure(server, project, project_dirs, server_url):
        """Sets what was given on the map server; what was not given stays
        as the server has it (its environment)."""
        if project:
            server.init()  # the interface exists once the server is set up
            server.serverInterface().setConfigFilePath(os.path.abspath(project))
        if server_url:
            server.putenv("SERVER_URL", server_url)
        if project_dirs:
            server.putenv("ORVO_SERVER_PROJECT_DIRS", ":".join(os.path.abspath(d) for d in project_dirs))

    def stalled(self, after):
        """Whether the map server has been on one request for more than after seconds."""
        with self._lock:
            return self._busy_since is not None and time.monotonic() - self._busy_since > after

    def left_stuck(self):
        """Whether the last request of the calling thread was answered 503
        while the map server was still on it (and may stay on it: only
        ending the process frees it)."""
        stuck = getattr(self._thread, "stuck", False)
        self._thread.stuck = False
        return stuck

    def load_project(self):
        """Has the map server read the project served when a request names
        none, on its own thread, as its first request does (it asks for the
        map service's capabilities, which are then kept too); returns the
        concurrent.futures.Future of that answer. A host calls it before it
        takes requests, so that they do not wait for the project."""
        return self._render.submit(self._answer, LOAD_QUERY, None)

    def _answer(self, query, body):
        with self._lock:
            self._busy_since = time.monotonic()
        try:
            if body is None:
                return self._server.handleRequest(query)
            return self._server.handlePost(query, body)
        finally:
            with self._lock:
                self._busy_since = None

    def __call__(self, environ, start_response):
        try:
            query, body = self._query(environ)
            # The map server's time runs from here: the request is whole (its
            # arrival is bounded by the host's own time-out).
            future = self._render.submit(self._answer, query, body)
            try:
                header_text, body = future.result(self.timeout if self.timeout and self.timeout > 0 else None)
            except concurrent.futures.TimeoutError:
                self._thread.stuck = not future.cancel() and not future.done()
                raise RequestError("503 Service Unavailable", "The request took longer than %g s" % self.timeout,
                                   [("Retry-After", "1")])
        except RequestError as e:
            _stop_reading(environ)
            text = (str(e) + "\n").encode()
            start_response(e.status, [("Content-Type", "text/plain; charset=utf-8"),
                                      ("Content-Length", str(len(text)))] + e.headers)
            return [text]
        headers = [h for h in response_headers(header_text) if h[0].lower() != "content-length"]
        headers.append(("Content-Length", str(len(body))))
        start_response("200 OK", headers)
        return [body] if environ["REQUEST_METHOD"] != "HEAD" else []

    def _query(self, environ):
        """The query string of the request, and the body of a POST (None for a GET)."""
        method = environ["REQUEST_METHOD"]
        query = environ.get("QUERY_STRING", "")
        # REQUEST_BODY is what a POST's body becomes, never taken from a URL:
        # a link would write data with it.
        query = "&".join(pair for pair in query.split("&") if query_keys(pair) != {"REQUEST_BODY"})
        if method in ("GET", "HEAD"):
            return query, None
        if method != "POST":
            raise RequestError("405 Method Not Allowed", "Only GET and POST are served", [("Allow", "GET, HEAD, POST")])
        body = self._body(environ, self.max_body)
        keys = query_keys(query)
        if "REQUEST" not in keys:
            query += "&REQUEST=Transaction"
        if "SERVICE" not in keys:
            query += "&SERVICE=WFS"
        # The bytes as they arrived: the map server reads the document's own encoding.
        return query, body

    @staticmethod
    def _body(environ, limit):
        """The POST body, whole, or a RequestError: too large, shorter than
        announced, or not sent in time."""
        try:
            length = int(environ.get("CONTENT_LENGTH") or -1)
        except ValueError:
            raise RequestError("400 Bad Request", "Content-Length is no number")
        if length > limit:
            raise RequestError("413 Payload Too Large", "The body is larger than %d bytes" % limit)
        stream = environ["wsgi.input"]
        wanted = length if length >= 0 else limit + 1
        chunks, size = [], 0
        try:
            while size < wanted:
                chunk = stream.read(min(wanted - size, 1 << 20))
                if not chunk:
                    break
                chunks.append(chunk)
                size += len(chunk)
        except (socket.timeout, TimeoutError):
            raise RequestError("408 Request Timeout", "The body did not arrive in time")
        except OSError:
            raise RequestError("400 Bad Request", "The body could not be read")
        if size > limit:
            raise RequestError("413 Payload Too Large", "The body is larger than %d bytes" % limit)
        if length >= 0 and size < length:
            raise RequestError("400 Bad Request", "The body is shorter than its Content-Length")
        return b"".join(chunks)


def _stop_reading(environ):
    """Ends the reading side of a refused request's connection, when the host
    gives it: what is left of its body is not read as a next request, and
    the connection closes after the answer."""
    sock = environ.get("gunicorn.socket")
    if sock is not None:
        try:
            sock.shutdown(socket.SHUT_RD)
        except OSError:
            pass


_application = None
_application_lock = threading.Lock()


def __getattr__(name):
    # application is made on first use, so that importing this module (the
    # gunicorn master, a test) starts no Qt application and no map server.
    global _application
    if name != "application":
        raise AttributeError("module %r has no attribute %r" % (__name__, name))
    with _application_lock:
        if _application is None:
            _application = ServerApplication()
        return _application
