"""The gunicorn worker for ``orvo.server.wsgi``: gunicorn's threaded worker
(requests answered on a pool of threads, idle keep-alive connections held by
one event loop, not by threads) with three bounds.

- A request's head (request line and header fields) and a body of the
  length it announces are read by the event loop, not on a thread: a
  connection gets a thread only once they are complete, so clients sending
  slowly take none (a chunked body is read on the thread).
- The head and body of a request must arrive within the time-out
  (``--timeout``) of its first byte (of the connection, for its first
  request): a client still sending then is answered 408 Request Timeout and
  its connection closed, however often it sends a byte.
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
import errno
import functools
import os
import selectors
import socket
import sys
import time

from gunicorn.workers import gthread

from orvo.server.wsgi import MAX_BODY_BYTES

TIMEOUT_ANSWER = (b"HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                  b"Content-Length: 36\r\n\r\nThe request did not arrive in time.\n")


class ThreadWorker(gthread.ThreadWorker):

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        # Connections whose request head is being read, by the event loop.
        self._heads = set()

    def load_wsgi(self):
        super().load_wsgi()
        if hasattr(self.wsgi, "stalled"):
            self.wsgi.timeout = self.cfg.timeout

    def accept(self, server, listener):
        if self.cfg.is_ssl:
            # A TLS connection's head is read after its handshake, on a thread.
            return super().accept(server, listener)
        try:
            sock, client = listener.accept()
        except EnvironmentError as e:
            if e.errno not in (errno.EAGAIN, errno.ECONNABORTED, errno.EWOULDBLOCK):
                raise
            return
        conn = gthread.TConn(self.cfg, sock, client, server)
        self.nr_conns += 1
        self._await_head(conn)

    def reuse_connection(self, conn, client):
        if self.cfg.is_ssl:
            return super().reuse_connection(conn, client)
        with self._lock:
            self.poller.unregister(client)
            try:
                self._keep.remove(conn)
            except ValueError:
                # Closed as idle meanwhile.
                return
        self._await_head(conn)

    def _await_head(self, conn):
        """Reads the connection's next request head in the event loop; the
        request goes to a thread once its head is complete."""
        conn.deadline = time.monotonic() + self.cfg.timeout
        conn.head = bytearray()
        with self._lock:
            self._heads.add(conn)
            self.poller.register(conn.sock, selectors.EVENT_READ, functools.partial(self._read_head, conn))

    def _read_head(self, conn, sock):
        try:
            data = conn.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data and not conn.head:
            # The client went (or closed a keep-alive connection).
            self._drop_head(conn)
            return
        conn.head += data
        if data and not _request_complete(conn.head, self.cfg, getattr(self.wsgi, "max_body", MAX_BODY_BYTES)):
            return
        # Complete, past what the parser takes (it answers 400), or ended
        # early by the client (the parser sees that end): parsed on a thread.
        with self._lock:
            self._heads.discard(conn)
            self.poller.unregister(conn.sock)
        conn.init()
        _unreader(conn).unread(bytes(conn.head))
        conn.head = None
        fs = self.tpool.submit(self.handle, conn)
        self._wrap_future(fs, conn)

    def _drop_head(self, conn, answer=b""):
        with self._lock:
            if conn not in self._heads:
                return
            self._heads.discard(conn)
            try:
                self.poller.unregister(conn.sock)
            except (KeyError, ValueError, OSError):
                pass
        if answer:
            try:
                conn.sock.send(answer)
            except OSError:
                pass
        self.nr_conns -= 1
        conn.close()

    def murder_keepalived(self):
        super().murder_keepalived()
        now = time.monotonic()
        with self._lock:
            late = [conn for conn in self._heads if conn.deadline <= now]
        for conn in late:
            self._drop_head(conn, TIMEOUT_ANSWER)

    def handle(self, conn):
        # gunicorn reads a connection blocking and without a time-out: the
        # rest of the request (a body, or a head over TLS) must arrive by the
        # request's deadline.
        deadline = getattr(conn, "deadline", None)
        if deadline is None:
            deadline = time.monotonic() + self.cfg.timeout
        conn.deadline = None
        conn.sock.settimeout(self.cfg.timeout)
        if not isinstance(conn.parser, _TimedParser):
            conn.parser = _TimedParser(conn.parser, conn.sock)
        _unreader(conn).sock = _DeadlineSocket(conn.sock, deadline, self.cfg.timeout)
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



def _request_complete(data, cfg, max_body):
    """Whether the bytes of a request are all its thread needs: its head and
    the body its Content-Length announces (up to max_body; a larger one is
    refused unread), or more of the head than the parser takes (a request
    line or head too long). A body sent otherwise (chunked) is read on the
    thread."""
    end = data.find(b"\r\n\r\n")
    if end < 0:
        return _head_overlong(data, cfg)
    lengths = [line.partition(b":")[2].strip() for line in data[:end].split(b"\r\n")[1:]
               if line.partition(b":")[0].strip().lower() in (b"content-length", b"transfer-encoding")]
    if len(lengths) != 1 or not lengths[0].isdigit():
        return True
    length = int(lengths[0])
    return length > max_body or len(data) >= end + 4 + length


def _head_overlong(head, cfg):
    """Whether an unfinished head is already longer than the parser takes."""
    line = cfg.limit_request_line if 0 < cfg.limit_request_line < 8190 else 8190
    if len(head) > line + 2 and b"\r\n" not in head[:line + 2]:
        return True
    fields = cfg.limit_request_fields if 0 < cfg.limit_request_fields <= 32768 else 32768
    field_size = cfg.limit_request_field_size if cfg.limit_request_field_size > 0 else 8190
    return len(head) > line + 2 + fields * (field_size + 2) + 4


def _unreader(conn):
    parser = conn.parser.parser if isinstance(conn.parser, _TimedParser) else conn.parser
    return parser.unreader


class _DeadlineSocket:
    """What the request parser reads a connection through: each receive
    waits at most until the request's deadline."""

    def __init__(self, sock, deadline, timeout):
        self.sock = sock
        self.deadline = deadline
        self.timeout = timeout

    def recv(self, size):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise socket.timeout("the request did not arrive in time")
        self.sock.settimeout(left)
        try:
            return self.sock.recv(size)
        finally:
            self.sock.settimeout(self.timeout)


class _TimedParser:
    """gunicorn's request parser, answering 408 and ending the connection
    when the client does not finish its request line and headers in time."""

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
                self.sock.sendall(TIMEOUT_ANSWER)
            except OSError:
                pass
            raise StopIteration
