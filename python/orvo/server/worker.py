"""The gunicorn worker for ``orvo.server.wsgi``: gunicorn's threaded worker
(connections read on a pool of threads, idle keep-alive connections held by
one event loop, not by threads) with two bounds.

- A client that stays silent for the time-out (``--timeout``) while its
  request is read is answered 408 Request Timeout: its thread is freed.
- A worker whose map server has been on one request for longer than the
  time-out stops reporting to the arbiter, which aborts and replaces it as
  it does a hung worker (the aborted process ends at once, without waiting
  for its map server); the request itself is answered 503 at the time-out.

    gunicorn --worker-class orvo.server.worker.ThreadWorker orvo.server.wsgi
"""
import os
import socket
import sys

from gunicorn.workers import gthread


class ThreadWorker(gthread.ThreadWorker):

    def load_wsgi(self):
        super().load_wsgi()
        if hasattr(self.wsgi, "stalled"):
            self.wsgi.timeout = self.cfg.timeout

    def handle(self, conn):
        # gunicorn reads a connection blocking and without a time-out.
        conn.sock.settimeout(self.cfg.timeout)
        if not isinstance(conn.parser, _TimedParser):
            conn.parser = _TimedParser(conn.parser, conn.sock)
        return super().handle(conn)

    def handle_abort(self, sig, frame):
        # The arbiter aborts a worker that stopped reporting: its map server
        # is stuck in a request, and an orderly exit would wait for that
        # thread. The process ends at once, and is replaced at once.
        self.alive = False
        self.cfg.worker_abort(self)
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(1)

    def notify(self):
        # The arbiter's heartbeat also stands for the map server: reports
        # stop a second into a request, so that the arbiter's time-out runs
        # from about the request's start. A request that runs past it does
        # not end by itself, and the worker can only be replaced.
        stalled = getattr(self.wsgi, "stalled", None)
        if stalled is not None and stalled(min(1.0, self.cfg.timeout / 2)):
            return
        super().notify()



class _TimedParser:
    """gunicorn's request parser, answering 408 and ending the connection
    when the client does not finish its request line and headers in time."""

    ANSWER = (b"HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: text/plain\r\n"
              b"Content-Length: 36\r\n\r\nThe request did not arrive in time.\n")

    def __init__(self, parser, sock):
        self.parser = parser
        self.sock = sock

    def __iter__(self):
        return self

    def __next__(self):
        try:
            return next(self.parser)
        except (socket.timeout, TimeoutError):
            try:
                self.sock.sendall(self.ANSWER)
            except OSError:
                pass
            raise StopIteration
