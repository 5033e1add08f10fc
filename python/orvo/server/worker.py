"""The gunicorn worker for ``orvo.server.wsgi``: gunicorn's threaded worker
(connections read on a pool of threads, idle keep-alive connections held by
one event loop, not by threads) with two bounds.

- A client that stays silent for the time-out (``--timeout``) while its
  request is read is answered 408 Request Timeout: its thread is freed.
- A request the map server is still on at the time-out is answered 503,
  and then its worker ends at once (without waiting for its map server)
  and the arbiter replaces it. The worker keeps reporting to the arbiter
  until then: were it aborted for a silence, the abort could come before
  the answer, and the client be left with a reset connection. Should the
  answer not be given, the worker stops reporting once its map server has
  been on one request for the time-out, and the arbiter aborts it as it
  does a hung worker.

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
        result = super().handle(conn)
        left_stuck = getattr(self.wsgi, "left_stuck", None)
        if left_stuck is not None and left_stuck():
            # The 503 is out, and the map server is stuck in the request: an
            # orderly exit would wait for its thread. The process ends at
            # once (the answer already written still reaches the client),
            # and the arbiter replaces it at once.
            self.log.critical("Map server stuck in a request past the time-out (pid:%s)", self.pid)
            self.alive = False
            self._end_now()
        return result

    def handle_abort(self, sig, frame):
        # The arbiter aborts a worker that stopped reporting: its map server
        # is stuck in a request, and an orderly exit would wait for that
        # thread. The process ends at once, and is replaced at once.
        self.alive = False
        self.cfg.worker_abort(self)
        self._end_now()

    @staticmethod
    def _end_now():
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(1)

    def notify(self):
        # The arbiter's heartbeat also stands for the map server: reports
        # stop once it has been on one request for the time-out. The request
        # has then been answered 503 and the worker ended, unless that
        # failed; the arbiter's own time-out is the fallback.
        stalled = getattr(self.wsgi, "stalled", None)
        if stalled is not None and stalled(self.cfg.timeout):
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
