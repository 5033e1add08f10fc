"""The gunicorn worker for ``orvo.server.wsgi``: gunicorn's threaded worker
(connections read on a pool of threads, idle keep-alive connections held by
one event loop, not by threads) with two bounds.

- A client that stays silent for the time-out (``--timeout``) while its
  request is read is answered 408 Request Timeout: its thread is freed.
- A worker whose map server has been on one request for longer than the
  time-out stops reporting to the arbiter, which replaces it as it replaces
  a hung worker; the request itself is answered 503 at the time-out.

    gunicorn --worker-class orvo.server.worker.ThreadWorker orvo.server.wsgi
"""
import socket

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

    def notify(self):
        # The arbiter's heartbeat also stands for the map server: a request
        # that has run past the time-out does not end by itself, and the
        # worker can only be replaced.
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
