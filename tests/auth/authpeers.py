"""Counterparts of the authentication tests: a test certificate authority
with server and client certificates made by openssl, HTTPS servers that
require a client certificate, and an HTTP server that checks Basic
credentials."""
import base64
import http.server
import os
import ssl
import subprocess
import threading

from PyQt5.QtCore import QEventLoop, QTimer

from orvo._core import OrvCredentials


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


class TestPki:
    """A CA, a server certificate for 127.0.0.1 and a client certificate,
    with the client key also encrypted and as a PKCS#12 bundle."""

    KEY_PASS = "key-pass-1"
    P12_PASS = "p12-pass-1"

    def __init__(self, folder):
        self.dir = str(folder)
        d = self.dir
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                "-days", "30", "-subj", "/CN=Orvo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
        for name, cn, ext in (("server", "127.0.0.1", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth"),
                              ("client", "alice", "extendedKeyUsage=clientAuth")):
            with open(os.path.join(d, name + ".ext"), "w") as f:
                f.write(ext + "\n")
            openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                    "-subj", "/CN=" + cn, cwd=d)
            openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", name + ".pem", "-days", "30", "-extfile", name + ".ext", cwd=d)
        openssl("pkey", "-in", "client.key", "-aes256", "-passout", "pass:" + self.KEY_PASS, "-out", "client-enc.key", cwd=d)
        openssl("pkcs12", "-export", "-in", "client.pem", "-inkey", "client.key", "-certfile", "ca.pem",
                "-passout", "pass:" + self.P12_PASS, "-out", "client.p12", cwd=d)

    def path(self, name):
        return os.path.join(self.dir, name)


class _Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class BasicHandler(_Quiet):
    """200 for alice with her password, 401 otherwise."""

    def do_GET(self):
        expected = "Basic " + base64.b64encode("alice:s3cr\u00e9t:x".encode()).decode()
        if self.headers.get("Authorization") == expected:
            self.answer(200, b"welcome alice")
        else:
            self.answer(401, b"who are you?")


class TlsHandler(_Quiet):
    def do_GET(self):
        peer = self.connection.getpeercert()
        subject = dict(x[0] for x in peer["subject"]) if peer else {}
        self.answer(200, ("hello " + subject.get("commonName", "nobody")).encode())


def serve(handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tls_server(pki, require_client=True):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pki.path("server.pem"), pki.path("server.key"))
    context.load_verify_locations(pki.path("ca.pem"))
    context.verify_mode = ssl.CERT_REQUIRED if require_client else ssl.CERT_NONE
    return serve(TlsHandler, context)


class MasterProvider(OrvCredentials):
    """Answers the master password (and records each question)."""

    def __init__(self, password):
        super().__init__()
        self.password = password
        self.asked = []

    def requestMasterPassword(self, password, stored):
        self.asked.append(stored)
        return self.password is not None, self.password or ""

    def request(self, realm, user, password, message):
        return False, user, password


def fetch(request, manager=None, timeout=10000):
    """GETs request with Qt; (HTTP status or None, body bytes, Qt error code)."""
    from PyQt5.QtNetwork import QNetworkAccessManager, QNetworkRequest
    nam = manager or QNetworkAccessManager()
    reply = nam.get(request)
    loop = QEventLoop()
    reply.finished.connect(loop.quit)
    QTimer.singleShot(timeout, loop.quit)
    loop.exec_()
    status = reply.attribute(QNetworkRequest.HttpStatusCodeAttribute)
    result = (status, bytes(reply.readAll()), reply.error())
    reply.deleteLater()
    return result
