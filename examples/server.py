"""Serves a project as WMS, WFS and WCS over HTTP, with Python's standard library.

    /usr/bin/python3 examples/server.py PROJECT.orvp [--port 8080] [--workers 4]

Each request's query string is handed to OrvServer.handleRequest(), whose
answer (header lines and body) becomes the HTTP response. The project given
is the one served when a request names none; requests may name other
projects of its folder (or of the folders given with --project-dir) with
MAP=. The server listens on 127.0.0.1 unless told otherwise; with port 0 it
takes a free port. It prints "Serving on http://HOST:PORT/" once it listens.

A process serves one request at a time; --workers N forks N processes that
share the listening socket, each with its own server.
"""
import argparse
import concurrent.futures
import http.server
import os
import queue
import signal
import sys
import threading
import urllib.parse

# The largest POST body taken (a transaction's XML).
MAX_POST_BYTES = 64 * 1024 * 1024


def make_handler(server, render_thread):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            self.answer(self.path.split("?", 1)[1] if "?" in self.path else "")

        def do_POST(self):
            # An XML request (a WFS transaction): its body becomes REQUEST_BODY.
            length = int(self.headers.get("Content-Length") or 0)
            if length > MAX_POST_BYTES:
                self.send_error(413)
                return
            body = self.rfile.read(length).decode("utf-8", "replace")
            query = self.path.split("?", 1)[1] if "?" in self.path else ""
            if "request=" not in query.lower():
                query += "&REQUEST=Transaction"
            if "service=" not in query.lower():
                query += "&SERVICE=WFS"
            self.answer(query + "&" + urllib.parse.urlencode({"REQUEST_BODY": body}))

        def answer(self, query):
            headers, body = render_thread.submit(server.handleRequest, query).result()
            self.send_response(200)
            for line in headers.decode("utf-8", "replace").split("\r\n"):
                if ":" in line:
                    name, value = line.split(":", 1)
                    self.send_header(name.strip(), value.strip())
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):
            pass

    return Handler


class PooledServer(http.server.HTTPServer):
    """Reads each connection on a thread of a pool that grows to the most
    connections open at once and keeps its threads: a thread made and unmade
    for each connection costs a process more than answering a small request."""
    allow_reuse_address = True

    def start_pool(self):
        """Called in the process that serves (after a fork)."""
        self.connections = queue.Queue()
        self.idle_threads = 0
        self.idle_lock = threading.Lock()

    def process_request(self, request, client_address):
        # Each connection queued has an idle thread waiting for it or a new one.
        with self.idle_lock:
            spare = self.idle_threads > 0
            if spare:
                self.idle_threads -= 1
        if not spare:
            threading.Thread(target=self._serve_connections, daemon=True).start()
        self.connections.put((request, client_address))

    def _serve_connections(self):
        while True:
            request, client_address = self.connections.get()
            try:
                self.finish_request(request, client_address)
            except Exception:
                self.handle_error(request, client_address)
            finally:
                self.shutdown_request(request)
            with self.idle_lock:
                self.idle_threads += 1


def serve(listener, project, project_dirs, url):
    """Serves requests on listener until the process is told to stop."""
    from PyQt5.QtWidgets import QApplication

    # Fonts (labels, legends) need a GUI application and print layouts a
    # widgets one; no display is needed.
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    app = QApplication.instance() or QApplication([])  # noqa: F841
    from orvo import _server

    server = _server.OrvServer()
    server.init()
    server.serverInterface().setConfigFilePath(os.path.abspath(project))
    server.putenv("SERVER_URL", url)
    if project_dirs:
        server.putenv("ORVO_SERVER_PROJECT_DIRS", ":".join(os.path.abspath(d) for d in project_dirs))
    # Connections are read on a pool of threads, but every request is
    # answered on one long-lived thread: the server answers one request at a
    # time anyway, and what the libraries keep per thread (PROJ contexts,
    # database handles, allocator arenas) is then made once, not per request.
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as render_thread:
        listener.RequestHandlerClass = make_handler(server, render_thread)
        listener.start_pool()
        listener.serve_forever()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("project", help="the project file served when a request names none")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080, help="0 for a free port")
    parser.add_argument("--workers", type=int, default=1, help="processes serving requests")
    parser.add_argument("--project-dir", action="append", default=[], help="a further folder MAP= may name projects in")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.project):
        parser.error("no such project: %s" % args.project)

    listener = PooledServer((args.host, args.port), None, bind_and_activate=True)
    host, port = listener.server_address[:2]
    url = "http://%s:%d/" % (host, port)
    print("Serving on %s" % url, flush=True)

    if args.workers <= 1:
        try:
            serve(listener, args.project, args.project_dir, url)
        except KeyboardInterrupt:
            pass
        return 0

    children = []
    for _ in range(args.workers):
        pid = os.fork()
        if pid == 0:
            signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
            try:
                serve(listener, args.project, args.project_dir, url)
            finally:
                os._exit(0)
        children.append(pid)

    def stop(*_):
        for pid in children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for pid in children:
            os.waitpid(pid, 0)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main())
