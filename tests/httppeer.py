"""Loopback HTTP peers for the network tests: a server with redirects,
charsets, Basic auth, slow answers and POST, and a forwarding HTTP proxy."""
import base64
import contextlib
import http.server
import threading
import time
import urllib.request


class PeerHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.server.log.append(("GET", self.path, dict(self.headers)))
        parts = self.path.strip("/").split("/")
        if parts[0] == "text":
            charset = parts[1]
            text = "h\u00e9llo w\u00f6rld" + (" \u20ac" if charset == "utf-8" else "")
            self.send(200, text.encode(charset), [("Content-Type", "text/plain; charset=%s" % charset)])
        elif parts[0] == "meta":
            body = '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1"></head><body>d\u00e9j\u00e0</body></html>'
            self.send(200, body.encode("latin-1"), [("Content-Type", "text/html")])
        elif parts[0] == "redirect":
            n = int(parts[1])
            if n == 0:
                self.send(200, b"arrived", [("Content-Type", "text/plain")])
            else:
                self.send(302, b"", [("Location", "/redirect/%d" % (n - 1))])
        elif parts[0] == "elsewhere":
            # to the same server under another host name
            self.send(302, b"", [("Location", "http://localhost:%d/auth" % self.server.server_port)])
        elif parts[0] == "auth":
            expected = "Basic " + base64.b64encode(b"alice:s3cret").decode()
            if self.headers.get("Authorization") == expected:
                self.send(200, b"welcome alice", [("Content-Type", "text/plain")])
            else:
                self.send(401, b"who are you?", [("WWW-Authenticate", 'Basic realm="peer"')])
        elif parts[0] == "slow":
            time.sleep(3)
            self.send(200, b"late", [("Content-Type", "text/plain")])
        elif parts[0] == "status":
            self.send(int(parts[1]), b"status body", [("Content-Type", "text/plain")])
        else:
            self.send(404, b"not here")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        self.server.log.append(("POST", self.path, dict(self.headers)))
        self.send(200, b"got " + body + b" as " + self.headers.get("Content-Type", "").encode(),
                  [("Content-Type", "text/plain")])


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.log.append(self.path)
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(self.path, timeout=10) as r:
                body, status, ctype = r.read(), r.status, r.headers.get("Content-Type", "text/plain")
        except urllib.error.HTTPError as e:
            body, status, ctype = e.read(), e.code, "text/plain"
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("X-Proxied", "yes")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def png_body(colour, width, height):
    """A PNG of one colour, for a peer to serve."""
    from PyQt5.QtCore import QBuffer, QByteArray
    from PyQt5.QtGui import QImage
    image = QImage(width, height, QImage.Format_RGB32)
    image.fill(colour)
    data = QByteArray()
    buffer = QBuffer(data)
    buffer.open(QBuffer.WriteOnly)
    assert image.save(buffer, "PNG")
    return bytes(data)


def start(handler):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.log = []
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    server.url = "http://127.0.0.1:%d" % server.server_port
    return server


@contextlib.contextmanager
def application_proxy(handler):
    """The application's network settings (this thread's manager) send every
    request through a forwarding proxy served by handler."""
    from PyQt5.QtNetwork import QNetworkProxy
    from orvo._core import OrvNetworkAccessManager
    proxy = start(handler)
    manager = OrvNetworkAccessManager.instance()
    manager.setFallbackProxyAndExcludes(QNetworkProxy(QNetworkProxy.HttpProxy, "127.0.0.1", proxy.server_port), [])
    try:
        yield proxy
    finally:
        manager.setFallbackProxyAndExcludes(QNetworkProxy(QNetworkProxy.NoProxy), [])
        proxy.shutdown()
