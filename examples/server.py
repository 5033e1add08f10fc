"""Serves a project as WMS, WFS and WCS over HTTP, on gunicorn.

    /usr/bin/python3 examples/server.py PROJECT.orvp [--port 8080] [--workers 4]

The project given is the one served when a request names none; requests may
name other projects of its folder (or of the folders given with
--project-dir) with MAP=. The server listens on 127.0.0.1 unless told
otherwise; with port 0 it takes a free port. It prints "Serving on
http://HOST:PORT/" once it listens.

gunicorn's arbiter runs in this process and starts --workers processes, each
with its own map server (the WSGI application of orvo.server.wsgi), which
answers one request at a time; a worker that dies is replaced. Connections
are kept alive between requests for 15 s. A request that takes longer than
--timeout seconds is answered 503 and its worker replaced, and a client
that has not sent its whole request that long after it started is answered
408 and dropped (requests are read without holding a thread). SIGHUP starts
new workers, which read the project before they take connections, while
the old ones take connections until the new ones serve and then finish
their requests; SIGTERM stops after the requests under way.
"""
import argparse
import os
import sys

from gunicorn.app.base import BaseApplication


class Front(BaseApplication):

    def __init__(self, args):
        self.args = args
        self.url = None
        super().__init__()

    def load_config(self):
        args = self.args
        settings = {
            "bind": "%s:%d" % (args.host, args.port),
            "workers": max(1, args.workers),
            "worker_class": "orvo.server.worker.ThreadWorker",
            # Threads read requests and wait for the map server; idle
            # keep-alive connections take none.
            "threads": 8,
            "keepalive": 15,
            "timeout": args.timeout,
            # Requests under way when a worker stops are given the time-out
            # (gunicorn's own 30 s with none).
            "graceful_timeout": args.timeout or 30,
            # gunicorn's largest request line (WMS URLs grow long), and header
            # fields of as many bytes (gunicorn counts their CRLF too).
            "limit_request_line": 8190,
            "limit_request_field_size": 8192,
            "proc_name": "orvo-server",
            "when_ready": self.when_ready,
        }
        for key, value in settings.items():
            self.cfg.set(key, value)

    def when_ready(self, arbiter):
        host, port = arbiter.LISTENERS[0].sock.getsockname()[:2]
        self.url = "http://%s:%d/" % (host, port)
        print("Serving on %s" % self.url, flush=True)

    def load(self):
        # In each worker, after the fork.
        from orvo.server.wsgi import ServerApplication

        return ServerApplication(self.args.project, self.args.project_dir, self.url, self.args.timeout)


def port(text):
    value = int(text)
    if not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError("not a port (0 to 65535): %s" % text)
    return value


def timeout(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("not a number of seconds (0 for none): %s" % text)
    return value


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("project", help="the project file served when a request names none")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=port, default=8080, help="0 for a free port")
    parser.add_argument("--workers", type=int, default=1, help="processes serving requests")
    parser.add_argument("--project-dir", action="append", default=[], help="a further folder MAP= may name projects in")
    parser.add_argument("--timeout", type=timeout, default=60, help="seconds a request may take (default 60; 0 for no time-out)")
    args = parser.parse_args(argv)
    if not os.path.isfile(args.project):
        parser.error("no such project: %s" % args.project)
    Front(args).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
