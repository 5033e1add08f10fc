"""The gunicorn worker for ``orvo.server.wsgi``: gunicorn's threaded worker
(requests answered on a pool of threads, idle keep-alive connections held by
one event loop, not by threads) with three bounds.

- A request's head (request line and header fields) and its body (of the
  length it announces, or in chunks) are read by the event loop, not on a
  thread: a connection gets a thread only once they are complete, so
  clients sending slowly take none.
- The head and body of a request must arrive within the time-out
  (``--timeout``) of its first byte (of the connection, for its first
  request): a client still sending then is answered 408 Request Timeout and
  its connection closed, however often it sends a byte.
- Requests sent one after another on a connection without waiting for the
  answers (pipelined) are answered one after another, in their order.
- A request the map server is still on at the time-out is answered 503,
  and then its worker ends at once (without waiting for its map server)
  and the arbiter replaces it. The worker keeps reporting to the arbiter
  until then: were it aborted for a silence, the abort could come before
  the answer, and the client be left with a reset connection. Should the
  answer not be given, the worker stops reporting once its map server has
  been on one request for the time-out, and the arbiter aborts it as it
  does a hung worker.

A worker reads its project (the one served when a request names none)
before it takes connections. On a reload the workers told to stop keep
taking connections until the workers started after them are serving (or
have stopped, or the graceful time-out has passed), then answer what they
took: the service does not wait for the new workers to read the project.
A worker told to stop before it serves takes no connection and ends once
its set-up is done (at once, if it is reading the project).

    gunicorn --worker-class orvo.server.worker.ThreadWorker orvo.server.wsgi
"""
import collections
import errno
import functools
import io
import math
import os
import selectors
import signal
import socket
import sys
import time

from concurrent import futures

from gunicorn.workers import gthread

from orvo.server import roll
from orvo.server.wsgi import MAX_BODY_BYTES

TIMEOUT_ANSWER = (b"HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                  b"Content-Length: 36\r\n\r\nThe request did not arrive in time.\n")


class ThreadWorker(gthread.ThreadWorker):

    def __init__(self, *args, **kwargs):
        # In the arbiter, before the fork.
        super().__init__(*args, **kwargs)
        # Connections whose request head is being read, by the event loop.
        self._heads = set()
        self._roll = roll.roll()
        self._roll.enter(self.age)
        # The arbiter forks the worker next.
        _Stops.hold_back_at_next_fork()
        self._serving = False
        # Whether the application is reading its project (from just before
        # it is asked to).
        self._reading = False
        # When a serving worker was told to stop (it takes connections until
        # the workers started after it serve).
        self._retiring_since = None

    def init_process(self):
        self._roll.set(self.age, roll.BOOTING, os.getpid())
        super().init_process()

    def init_signals(self):
        super().init_signals()
        # The stops sent since the fork (held back until now) reach the
        # worker's handlers.
        _Stops.let_through()

    def handle_exit(self, sig, frame):
        if self._retiring_since is not None:
            return
        if self._serving and self._roll.booting_after(self.age):
            # A reload: connections are taken until the new workers serve.
            self._retiring_since = time.monotonic()
            self._roll.set(self.age, roll.RETIRING)
        else:
            # No worker to hand over to, or told to stop before it took a
            # connection: it takes none from now.
            self.alive = False
            self._roll.set(self.age, roll.STOPPED)

    def handle_quit(self, sig, frame):
        if self._reading:
            # Told to quit while its project is read: an orderly exit would
            # wait for the map server's thread to have read it.
            self.alive = False
            self.cfg.worker_int(self)
            self._end_now(0)
        super().handle_quit(sig, frame)

    def _handed_over(self):
        """Whether a worker told to stop while serving can stop taking
        connections: no worker started after it is still on its way to
        serving (a reload's new workers serve, or have stopped), or it has
        waited for them the graceful time-out."""
        if time.monotonic() - self._retiring_since >= self.cfg.graceful_timeout:
            return True
        return not self._roll.booting_after(self.age)

    def _load_project(self):
        """Has the application read its project, when it can, reporting to
        the arbiter meanwhile (its own time-out holds, as for a request).
        A worker told to stop meanwhile ends at once: it holds no
        connection, and the project may take long to read."""
        load = getattr(self.wsgi, "load_project", None)
        if load is None or not self.alive:
            return
        self._reading = True
        try:
            loading = load()
            while True:
                try:
                    loading.result(0.1)
                    return
                except futures.TimeoutError:
                    pass
                except Exception:
                    # Its requests will report what failed.
                    self.log.exception("The project could not be read (pid:%s)", self.pid)
                    return
                if not self.alive:
                    self.log.info("Told to stop while reading the project: ending now (pid:%s)", self.pid)
                    self._end_now(0)
                self.notify()
        finally:
            self._reading = False

    def load_wsgi(self):
        super().load_wsgi()
        if hasattr(self.wsgi, "stalled"):
            self.wsgi.timeout = self.cfg.timeout
        self.wsgi = _ClosingWhenStopped(self, self.wsgi)

    def accept(self, server, listener):
        if not self.alive:
            # Told to stop: what waits on the listener is the next worker's.
            return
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
        self._await_head(conn, first=True)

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

    def _await_head(self, conn, received=b"", first=False):
        """Reads the connection's next request in the event loop; the
        request goes to a thread once it is complete. received is what
        already came of it (a request sent before the answer to the last);
        first tells a connection just accepted, whose request is owed an
        answer however the worker stops."""
        conn.deadline = self._deadline()
        conn.head = bytearray(received)
        conn.chunks = None
        conn.first = first
        with self._lock:
            self._heads.add(conn)
            if received and self._submit_if_complete(conn):
                return
            self.poller.register(conn.sock, selectors.EVENT_READ, functools.partial(self._read_head, conn))

    def _deadline(self):
        """When a request starting now must have arrived (never, with a
        time-out of 0, as gunicorn takes it)."""
        return time.monotonic() + self.cfg.timeout if self.cfg.timeout > 0 else math.inf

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
        if data:
            self._submit_if_complete(conn)
        else:
            # Ended early by the client: the parser sees that end.
            self._submit(conn)

    def _submit_if_complete(self, conn):
        """Whether the request is all there (and has gone to a thread)."""
        if not _request_complete(conn, self.cfg, getattr(self.wsgi, "max_body", MAX_BODY_BYTES)):
            return False
        # Complete, or past what the parser takes (it answers 400): parsed
        # on a thread.
        self._submit(conn)
        return True

    def _submit(self, conn):
        with self._lock:
            self._heads.discard(conn)
            try:
                self.poller.unregister(conn.sock)
            except (KeyError, ValueError):
                # Not registered: a request that had all come before.
                pass
        conn.init()
        # Served to the parser a piece at a time through its socket (see
        # handle): put back in its buffer whole, every read of the body
        # would copy all that follows it.
        conn.received = memoryview(bytes(conn.head))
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
            deadline = self._deadline()
        conn.deadline = None
        conn.sock.settimeout(_socket_timeout(self.cfg.timeout))
        if not isinstance(conn.parser, _TimedParser):
            conn.parser = _TimedParser(conn.parser, conn.sock)
        received, conn.received = getattr(conn, "received", b""), b""
        _unreader(conn).sock = _DeadlineSocket(conn.sock, deadline, self.cfg.timeout, received)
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
        if result[0] and not self.cfg.is_ssl:
            result = (self._take_next_request(conn), conn)
        return result

    @staticmethod
    def _take_next_request(conn):
        """After a request answered on a connection kept alive: what the
        client sent after it (a next request, pipelined), taken from the
        parser to be read as the connection's next request, so that it is
        answered though no more bytes come. Whether the connection stays."""
        parser = conn.parser.parser if isinstance(conn.parser, _TimedParser) else conn.parser
        try:
            # The rest of a body the application left unread: it has all
            # come with the request.
            if parser.mesg is not None:
                while parser.mesg.body.read(8192):
                    pass
        except Exception:
            return False
        unreader = parser.unreader
        conn.pending = unreader.buf.getvalue() + unreader.sock.take_rest()
        unreader.buf = io.BytesIO()
        return True

    def finish_request(self, fs):
        pending = getattr(fs.conn, "pending", b"")
        if not pending or fs.cancelled() or fs.exception() is not None or not fs.result()[0] or not self.alive:
            fs.conn.pending = b""
            return super().finish_request(fs)
        # The next request came with the last one: read at once, by the
        # event loop (this is the request's thread), which finds the
        # connection ready to be written.
        conn = fs.conn
        conn.sock.setblocking(False)
        with self._lock:
            self.poller.register(conn.sock, selectors.EVENT_WRITE, functools.partial(self._read_pending, conn))

    def _read_pending(self, conn, sock):
        with self._lock:
            self.poller.unregister(conn.sock)
        pending, conn.pending = conn.pending, b""
        self._await_head(conn, pending)

    def run(self):
        # gunicorn's loop, and a stop of our own: a worker told to stop
        # (SIGTERM, or SIGHUP to the arbiter) takes no more connections once
        # the workers started after it serve, closes those kept alive between
        # requests at once and answers the requests it has begun or accepted
        # the connection of, then with Connection: close; gunicorn's left
        # idle connections open and unread until the process ended, so a
        # request sent on one meanwhile was reset unanswered.
        self._load_project()
        if self.alive:
            self._serving = True
            self._roll.set(self.age, roll.SERVING)
        for sock in self.sockets:
            sock.setblocking(False)
            self.poller.register(sock, selectors.EVENT_READ, functools.partial(self.accept, sock.getsockname()))
        # A signal wakes the loop (gunicorn writes to this pipe on each), so
        # that a worker told to stop takes no connection after it.
        self.poller.register(self.PIPE[0], selectors.EVENT_READ, self._woken)
        while self.alive:
            # A worker told to stop looks often whether it has handed over.
            self._turn(1.0 if self._retiring_since is None else 0.1)
            if self._retiring_since is not None and self._handed_over():
                self.alive = False
            if not self.is_parent_alive():
                break
        self._roll.set(self.age, roll.STOPPED)
        self.alive = False
        self._wind_down()
        self.tpool.shutdown(False)
        self.poller.close()
        futures.wait(self.futures, timeout=self.cfg.graceful_timeout)

    def _woken(self, pipe):
        try:
            while os.read(pipe, 4096):
                pass
        except OSError:
            pass

    def _turn(self, wait):
        """One turn of the event loop: its callbacks, finished requests,
        connections past their time."""
        self.notify()
        if self.nr_conns < self.worker_connections:
            for key, _ in self.poller.select(wait):
                key.data(key.fileobj)
            result = futures.wait(self.futures, timeout=0, return_when=futures.FIRST_COMPLETED)
        else:
            result = futures.wait(self.futures, timeout=wait, return_when=futures.FIRST_COMPLETED)
        for fut in result.done:
            self.futures.remove(fut)
        self.murder_keepalived()

    def _wind_down(self):
        """Stops taking connections, and serves those with a request under
        way (its head or body being read, or on a thread) or owed one (a
        connection accepted whose request has not come yet: its client
        sends it, and is answered, within the read time-out) until each is
        answered or the graceful time-out ends; the others (kept alive
        between requests) are closed."""
        for sock in self.sockets:
            try:
                self.poller.unregister(sock)
            except (KeyError, ValueError):
                pass
            sock.close()
        deadline = time.monotonic() + self.cfg.graceful_timeout
        # A request already sent on a kept-alive connection is read.
        for key, _ in self.poller.select(0):
            key.data(key.fileobj)
        self._close_idle()
        while (self.futures or self._heads) and self.is_parent_alive():
            left = deadline - time.monotonic()
            if left <= 0:
                break
            self._turn(min(1.0, left))
            self._close_idle()

    def _close_idle(self):
        """Closes the kept-alive connections and those that have sent
        nothing of their next request since the last one."""
        with self._lock:
            kept, self._keep = list(self._keep), collections.deque()
            idle = [conn for conn in self._heads if not conn.head and not conn.first]
        for conn in kept:
            try:
                self.poller.unregister(conn.sock)
            except (KeyError, ValueError, OSError):
                pass
            self.nr_conns -= 1
            conn.close()
        for conn in idle:
            self._drop_head(conn)

    def handle_abort(self, sig, frame):
        # The arbiter aborts a worker that stopped reporting: its map server
        # is stuck in a request, and an orderly exit would wait for that
        # thread. The process ends at once, and is replaced at once.
        self.alive = False
        self.cfg.worker_abort(self)
        self._end_now()

    @staticmethod
    def _end_now(status=1):
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(status)

    def notify(self):
        # The arbiter's heartbeat also stands for the map server: reports
        # stop once it has been on one request for the time-out. The request
        # has then been answered 503 and the worker ended, unless that
        # failed; the arbiter's own time-out is the fallback.
        stalled = getattr(self.wsgi, "stalled", None)
        if stalled is not None and self.cfg.timeout > 0 and stalled(self.cfg.timeout):
            return
        super().notify()



class _Stops:
    """Holds back the signals that stop a worker (SIGTERM, SIGINT, SIGQUIT)
    from the fork of a worker until the worker has set its handlers.

    Until then the process has the arbiter's handlers, inherited with the
    fork, which queue a signal for an arbiter loop that never runs there;
    and a signal that comes before the new process first runs is dropped by
    the interpreter as it takes up the fork. Either way a stop sent then
    (the arbiter stopping as it starts a worker) was lost, and the arbiter
    waited its graceful time-out for the worker. Held back (blocked), the
    signal waits in the kernel until the worker lets it through."""

    SIGNALS = {signal.SIGTERM, signal.SIGINT, signal.SIGQUIT}
    _next_fork = False
    # The arbiter's mask of blocked signals before the fork (the child's
    # after it lets the stops through).
    _mask = None

    @classmethod
    def hold_back_at_next_fork(cls):
        cls._next_fork = True

    @classmethod
    def _before_fork(cls):
        if cls._next_fork:
            cls._mask = signal.pthread_sigmask(signal.SIG_BLOCK, cls.SIGNALS)

    @classmethod
    def _after_fork_in_parent(cls):
        cls._next_fork = False
        if cls._mask is not None:
            mask, cls._mask = cls._mask, None
            signal.pthread_sigmask(signal.SIG_SETMASK, mask)

    @classmethod
    def _after_fork_in_child(cls):
        cls._next_fork = False

    @classmethod
    def let_through(cls):
        """In the worker, once its handlers are set."""
        if cls._mask is not None:
            mask, cls._mask = cls._mask, None
            signal.pthread_sigmask(signal.SIG_SETMASK, mask)


os.register_at_fork(before=_Stops._before_fork, after_in_parent=_Stops._after_fork_in_parent,
                    after_in_child=_Stops._after_fork_in_child)


class _ClosingWhenStopped:
    """The application, its answers given Connection: close once the worker
    is stopping (gunicorn decides that when a request starts, and a request
    begun before the stop would be answered keep-alive on a connection
    about to close)."""

    def __init__(self, worker, application):
        self._worker = worker
        self._application = application

    def __getattr__(self, name):
        return getattr(self._application, name)

    def __call__(self, environ, start_response):
        def start(status, headers, exc_info=None):
            response = getattr(start_response, "__self__", None)
            if not self._worker.alive and hasattr(response, "force_close"):
                response.force_close()
            return start_response(status, headers, exc_info)

        return self._application(environ, start)


def _request_complete(conn, cfg, max_body):
    """Whether the bytes of a request (conn.head) are all its thread needs:
    its head and the body its Content-Length announces, or its chunks to the
    last (up to max_body; a larger body is refused unread), or more of the
    head than the parser takes (a request line or head too long). A body
    that the parser will refuse (two lengths, a chunk it cannot read) is
    left to it."""
    data = conn.head
    end = data.find(b"\r\n\r\n")
    if end < 0:
        return _head_overlong(data, cfg)
    fields = [line.partition(b":") for line in data[:end].split(b"\r\n")[1:]]
    lengths = [value.strip() for name, _, value in fields
               if name.strip().lower() in (b"content-length", b"transfer-encoding")]
    if len(lengths) != 1:
        return True
    if lengths[0].lower() == b"chunked":
        return _chunks_complete(conn, end + 4, cfg, max_body)
    if not lengths[0].isdigit():
        return True
    length = int(lengths[0])
    return length > max_body or len(data) >= end + 4 + length


_HEX = frozenset(b"0123456789abcdefABCDEF")


def _chunks_complete(conn, start, cfg, max_body):
    """Whether a chunked body starting at start of conn.head has come to its
    last chunk and the empty line after its trailer fields, or is past what
    the thread reads (larger than max_body, a chunk the parser cannot
    read). Reads on from where the last call stopped (conn.chunks), so that
    a body that comes a byte at a time is read once."""
    data = conn.head
    pos, size = conn.chunks or (start, 0)
    line_limit = cfg.limit_request_field_size if cfg.limit_request_field_size > 0 else 8190
    while True:
        line_end = data.find(b"\r\n", pos)
        if line_end < 0:
            conn.chunks = (pos, size)
            return len(data) - pos > line_limit
        digits = bytes(data[pos:line_end]).split(b";", 1)[0].strip()
        if not digits or not _HEX.issuperset(digits):
            return True
        length = int(digits, 16)
        if length == 0:
            # The trailer fields, up to an empty line.
            if data[line_end + 2:line_end + 4] == b"\r\n" or data.find(b"\r\n\r\n", line_end) >= 0:
                return True
            conn.chunks = (pos, size)
            return len(data) - line_end > cfg.limit_request_fields * (line_limit + 2) + 4
        if size + length > max_body:
            return True
        chunk_end = line_end + 2 + length + 2
        if len(data) < chunk_end:
            conn.chunks = (pos, size)
            return False
        size += length
        pos = chunk_end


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


def _socket_timeout(timeout):
    """A socket's time-out for gunicorn's: 0 is none."""
    return timeout if timeout > 0 else None


class _DeadlineSocket:
    """What the request parser reads a connection through: first what the
    event loop already received of the request (received), then the
    connection, each receive waiting at most until the request's deadline.
    The parser receives a piece of a socket's size at a time, so reading a
    body costs what its length does."""

    def __init__(self, sock, deadline, timeout, received=b""):
        self.sock = sock
        self.deadline = deadline
        self.timeout = _socket_timeout(timeout)
        self.received = memoryview(received)

    def take_rest(self):
        """What is left of received, which the parser has not read."""
        rest, self.received = bytes(self.received), memoryview(b"")
        return rest

    def recv(self, size):
        if self.received:
            piece, self.received = self.received[:size], self.received[size:]
            return bytes(piece)
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise socket.timeout("the request did not arrive in time")
        if left == math.inf:
            return self.sock.recv(size)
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
