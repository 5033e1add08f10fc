"""The example front on gunicorn: workers that die are replaced, keep-alive
connections are served, malformed HTTP is answered with an HTTP error and
not left hanging, a worker stuck in a request is replaced, and a reload
starts new workers without dropping requests."""
import contextlib
import os
import random
import re
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

import pytest

from serverpeers import Front

CAPABILITIES = "SERVICE=WMS&REQUEST=GetCapabilities"
TIMEOUT = 3  # the front's --timeout in these tests, seconds


@pytest.fixture(scope="module")
def front2(project):
    f = Front(project, workers=2, extra=("--timeout", str(TIMEOUT)))
    yield f
    f.stop()


def address(front):
    parts = urllib.parse.urlsplit(front.url)
    return parts.hostname, parts.port


def exchange(front, data, half_close=False, wait=30):
    """Sends raw bytes on a new connection and reads the first response (or
    what came before the front closed the connection or wait seconds
    passed); returns it and how long it took."""
    start = time.monotonic()
    with socket.create_connection(address(front), timeout=wait) as s:
        s.sendall(data)
        if half_close:
            s.shutdown(socket.SHUT_WR)
        received = b""
        try:
            while not complete(received):
                chunk = s.recv(65536)
                if not chunk:
                    break
                received += chunk
        except socket.timeout:
            pass
    return received, time.monotonic() - start


def complete(response):
    head, blank, body = response.partition(b"\r\n\r\n")
    if not blank:
        return False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return len(body) >= int(value)
    return False


def status(response):
    return int(response.split(b" ", 2)[1]) if response.startswith(b"HTTP/1.") else None


def wait_for_answer(front, seconds):
    """The capabilities, asked again until an answer comes or seconds pass."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            with urllib.request.urlopen(front.url + "?" + CAPABILITIES, timeout=max(0.1, deadline - time.monotonic())) as r:
                return r.read()
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def settled_workers(front, count=2):
    """The workers, once there are count of them (a reload or a
    replacement before may still be under way)."""
    deadline = time.monotonic() + 30
    while len(front.workers()) != count:
        assert time.monotonic() < deadline, front.workers()
        time.sleep(0.05)
    wait_for_answer(front, 10)
    return front.workers()


def test_killing_every_worker_is_followed_by_an_answer(front2):
    before = settled_workers(front2)
    for pid in before:
        os.kill(pid, signal.SIGKILL)
    start = time.monotonic()
    assert b"WMS_Capabilities" in wait_for_answer(front2, 10)
    assert time.monotonic() - start < 10
    assert not set(front2.workers()) & set(before)


def test_a_keep_alive_connection_serves_request_after_request(front2):
    import http.client

    connection = http.client.HTTPConnection(*address(front2), timeout=30)
    try:
        for i in range(12):
            service = ("WMS", "WFS", "WCS")[i % 3]
            connection.request("GET", "/?SERVICE=%s&REQUEST=GetCapabilities" % service)
            response = connection.getresponse()
            body = response.read()
            assert response.status == 200 and b"<?xml" in body and b"ServiceException" not in body
            assert response.getheader("Connection") == "keep-alive"
            if i == 0:
                sock = connection.sock
                local = sock.getsockname()
            # The same connection, not a new one.
            assert connection.sock is sock and sock.getsockname() == local
    finally:
        connection.close()


def test_idle_keep_alive_connections_hold_no_threads(front2):
    import http.client

    def threads():
        total = 0
        for pid in front2.workers():
            with open("/proc/%d/status" % pid) as f:
                total += int(re.search(r"^Threads:\s+(\d+)", f.read(), re.M).group(1))
        return total

    settled_workers(front2)
    held = []
    try:
        for _ in range(100):
            connection = http.client.HTTPConnection(*address(front2), timeout=30)
            connection.request("GET", "/?" + CAPABILITIES)
            assert connection.getresponse().read()
            held.append(connection)
        assert threads() < 50, threads()
    finally:
        for connection in held:
            connection.close()


HEAD = b"Host: test\r\n"


@pytest.mark.parametrize("data, half_close, expected", [
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: abc\r\n\r\n<x/>", False, 400, id="length-not-a-number"),
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: -5\r\n\r\n", False, 400, id="negative-length"),
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", False, 400, id="two-lengths"),
    # Shorter than announced: the client stops sending, or waits.
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: 100\r\n\r\n<x/>", True, 400, id="short-body-closed"),
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: 100\r\n\r\n<x/>", False, 408, id="short-body-waiting"),
    # Headers never finished.
    pytest.param(b"GET /?" + CAPABILITIES.encode() + b" HTTP/1.1\r\n" + HEAD, False, 408, id="headers-unfinished"),
    pytest.param(b"GET / HTTP/1.1\r\n" + HEAD + b"X-Big: " + b"a" * 100000 + b"\r\n\r\n", False, 400, id="huge-header"),
    pytest.param(b"GET / HTTP/1.1\r\n" + HEAD + b"".join(b"X-%d: 1\r\n" % i for i in range(300)) + b"\r\n", False, 400, id="too-many-headers"),
    pytest.param(b"GET /?" + b"a" * 9000 + b" HTTP/1.1\r\n" + HEAD + b"\r\n", False, 400, id="long-request-line"),
    pytest.param(b"HELLO\r\n\r\n", False, 400, id="no-http"),
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Transfer-Encoding: chunked\r\n\r\nzz\r\n", False, 400, id="bad-chunk"),
    pytest.param(b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: 99999999999\r\n\r\n", False, 413, id="body-too-large"),
    pytest.param(b"PUT / HTTP/1.1\r\n" + HEAD + b"Content-Length: 4\r\n\r\n<x/>", False, 405, id="put"),
])
def test_malformed_http_gets_an_http_error(front2, data, half_close, expected):
    response, took = exchange(front2, data, half_close)
    assert status(response) == expected, response[:200]
    # Answered at once, or at the front's time-out when the client stopped
    # sending.
    assert took < TIMEOUT + 5
    assert b"WMS_Capabilities" in wait_for_answer(front2, 10)


def test_trickling_clients_take_no_threads_and_are_cut_at_the_time_out(front2):
    """Clients sending their request a byte at a time (each byte well within
    the time-out) hold no thread while a normal client is answered, and are
    answered 408 and closed once their request has taken the time-out."""
    settled_workers(front2)
    request = b"GET /?" + CAPABILITIES.encode() + b" HTTP/1.1\r\n" + HEAD + b"X-Pad: " + b"a" * 200 + b"\r\n\r\n"
    body_request = b"POST / HTTP/1.1\r\n" + HEAD + b"Content-Length: 400\r\n\r\n"
    slow = []
    for i in range(40):
        s = socket.create_connection(address(front2), timeout=30)
        # Half of them send a whole head, then their body slowly.
        if i % 2:
            s.sendall(body_request)
        slow.append({"socket": s, "left": b"x" * 400 if i % 2 else request})
    for i in range(8):
        # Bodies in chunks, as slowly.
        s = socket.create_connection(address(front2), timeout=30)
        s.sendall(CHUNKED_HEAD)
        slow.append({"socket": s, "left": b"1\r\nx\r\n" * 100})
    stop = threading.Event()

    def trickle():
        while not stop.wait(0.5):
            for entry in slow:
                try:
                    entry["socket"].send(entry["left"][:1])
                except OSError:
                    pass
                entry["left"] = entry["left"][1:]

    trickler = threading.Thread(target=trickle)
    trickler.start()
    try:
        time.sleep(1)
        start = time.monotonic()
        with urllib.request.urlopen(front2.url + "?" + CAPABILITIES, timeout=TIMEOUT) as r:
            assert b"WMS_Capabilities" in r.read()
        assert time.monotonic() - start < TIMEOUT
        # Past the time-out every slow client has its 408 and a closed connection.
        deadline = time.monotonic() + TIMEOUT + 5
        for entry in slow:
            s = entry["socket"]
            s.settimeout(max(0.1, deadline - time.monotonic()))
            received = b""
            try:
                while True:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    received += chunk
            except socket.timeout:
                pytest.fail("a trickling connection is still open: %r" % received)
            except ConnectionResetError:
                pass
            entry["received"] = received
        assert all(status(entry["received"]) == 408 for entry in slow), [entry["received"][:40] for entry in slow]
    finally:
        stop.set()
        trickler.join()
        for entry in slow:
            entry["socket"].close()
    assert b"WMS_Capabilities" in wait_for_answer(front2, 10)


CHUNKED_HEAD = b"POST /?SERVICE=WFS HTTP/1.1\r\n" + HEAD + b"Transfer-Encoding: chunked\r\n\r\n"


def test_trickling_chunked_bodies_take_no_threads(project):
    """More clients than the threads of both workers send chunked bodies a
    byte at a time: a normal client is answered long before their time-out."""
    front = Front(project, workers=2, extra=("--timeout", "60"))
    slow = []
    stop = threading.Event()

    def trickle():
        while not stop.wait(0.5):
            for s in slow:
                try:
                    s.send(b"1")
                except OSError:
                    pass

    trickler = threading.Thread(target=trickle)
    try:
        settled_workers(front)
        for _ in range(40):
            s = socket.create_connection(address(front), timeout=30)
            s.sendall(CHUNKED_HEAD + b"100\r\n")
            slow.append(s)
        trickler.start()
        time.sleep(1)
        # Well within the time-out: answered once a thread is free.
        with urllib.request.urlopen(front.url + "?" + CAPABILITIES, timeout=20) as r:
            assert b"WMS_Capabilities" in r.read()
    finally:
        stop.set()
        if trickler.is_alive():
            trickler.join()
        for s in slow:
            s.close()
        front.stop()


def read_responses(sock, count, wait):
    """The first count responses read from sock (fewer when it closes or
    wait seconds pass)."""
    sock.settimeout(wait)
    received, responses = b"", []
    try:
        while len(responses) < count:
            while complete(received):
                head, _, rest = received.partition(b"\r\n\r\n")
                length = int(re.search(rb"(?im)^content-length:\s*(\d+)", head).group(1))
                responses.append(head + b"\r\n\r\n" + rest[:length])
                received = rest[length:]
            if len(responses) == count:
                break
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
    except socket.timeout:
        pass
    return responses


def test_pipelined_requests_are_answered_in_order(front2):
    """Requests sent one after another without waiting for the answers (a
    POST among them, with a body of a given length and one in chunks) are
    each answered, in their order, on the one connection."""
    settled_workers(front2)
    get = b"GET /?SERVICE=%s&REQUEST=GetCapabilities HTTP/1.1\r\n" + HEAD + b"\r\n"
    body = b'<GetCapabilities xmlns="http://www.opengis.net/wfs" service="WFS" version="1.0.0"/>'
    post = b"POST /?SERVICE=WFS HTTP/1.1\r\n" + HEAD + b"Content-Length: %d\r\n\r\n%s" % (len(body), body)
    chunked = CHUNKED_HEAD + b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)
    requests = [get % b"WMS", post, get % b"WCS", chunked, get % b"WFS"]
    with socket.create_connection(address(front2), timeout=30) as s:
        s.sendall(b"".join(requests))
        responses = read_responses(s, len(requests), TIMEOUT + 5)
    assert [status(r) for r in responses] == [200] * len(requests), [r[:100] for r in responses]
    roots = [re.search(rb"<(?:\w+:)?(\w+_Capabilities)", r).group(1) for r in responses]
    assert roots == [b"WMS_Capabilities", b"WFS_Capabilities", b"WCS_Capabilities", b"WFS_Capabilities", b"WFS_Capabilities"]


def test_reload_starts_new_workers_and_keeps_answering(front2):
    before = set(settled_workers(front2))
    os.kill(front2.proc.pid, signal.SIGHUP)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        assert b"WMS_Capabilities" in wait_for_answer(front2, 10)
        now = set(front2.workers())
        if len(now) == 2 and not now & before:
            break
        time.sleep(0.1)
    else:
        pytest.fail("the workers were not replaced: %s -> %s" % (before, front2.workers()))


def stop_script_front(proc, log):
    """Stops a front started from a script of a test, and shows its log."""
    proc.terminate()
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    proc.stdout.close()
    log.seek(0)
    print(log.read())
    log.close()


STALL_TIMEOUT = 6  # the stalling front's --timeout, seconds

STALLING_FRONT = textwrap.dedent("""
    import sys, threading, time
    from gunicorn.app.base import BaseApplication

    class Server:
        # Stands for a map server stuck in a request.
        def handleRequest(self, query):
            if "stall" in query:
                threading.Event().wait()
            return b"Content-Type: text/plain\\r\\n", b"answer"

    class Front(BaseApplication):
        def load_config(self):
            for key, value in dict(bind="127.0.0.1:0", workers=1, threads=4, timeout=%d,
                                   worker_class="orvo.server.worker.ThreadWorker", when_ready=self.ready).items():
                self.cfg.set(key, value)
        def ready(self, arbiter):
            print("Serving on http://127.0.0.1:%%d/" %% arbiter.LISTENERS[0].sock.getsockname()[1], flush=True)
        def load(self):
            from orvo.server.wsgi import ServerApplication
            return ServerApplication(server=Server())

    Front().run()
""" % STALL_TIMEOUT)


def last_report(pid):
    """When a worker last reported to the arbiter (the change time of its
    unlinked heartbeat file, on the clock of time.time()), or None once the
    worker is gone."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            path = "/proc/%d/fd/%s" % (pid, fd)
            if "wgunicorn-" in os.readlink(path):
                return os.stat(path).st_ctime
    except OSError:
        pass
    return None


def test_a_worker_stuck_in_a_request_is_answered_503_and_replaced(tmp_path):
    log = open(tmp_path / "log", "w+")
    proc = subprocess.Popen([sys.executable, "-c", STALLING_FRONT], stdout=subprocess.PIPE, stderr=log, text=True)
    try:
        url = proc.stdout.readline().split()[-1]
        stuck_front = type("F", (), {"url": url, "proc": proc})
        wait_for_answer(stuck_front, 30)
        before = Front.workers(stuck_front)
        # The worker keeps reporting until the request is answered: were it
        # aborted for its silence, the abort could come before the answer,
        # and the client be left with its connection reset.
        reports = []
        answered = threading.Event()

        def watch():
            while not answered.is_set():
                reports.append(last_report(before[0]))
                time.sleep(0.1)

        watcher = threading.Thread(target=watch)
        watcher.start()
        start, wall_start = time.monotonic(), time.time()
        try:
            with pytest.raises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(url + "?stall", timeout=30)
        finally:
            answered.set()
            watcher.join()
        assert refused.value.code == 503
        assert STALL_TIMEOUT - 0.5 < time.monotonic() - start < STALL_TIMEOUT + 5
        # It reports about once a second: the last report came a few seconds
        # before the answer at the latest.
        assert max(t for t in reports if t is not None) > wall_start + STALL_TIMEOUT - 3, reports
        # Replaced about when the request has run for the time-out, not a
        # second time-out later.
        while set(Front.workers(stuck_front)) & set(before) or not Front.workers(stuck_front):
            assert time.monotonic() - start < 1.5 * STALL_TIMEOUT + 1.5, "the stuck worker was not replaced"
            time.sleep(0.1)
        with urllib.request.urlopen(url + "?fine", timeout=30) as r:
            assert r.read() == b"answer"
    finally:
        stop_script_front(proc, log)


def test_gunicorn_serves_the_application_from_the_environment(project, tmp_path):
    """The README's command for any gunicorn: the project, its folders and
    the address come from the environment."""
    from serverpeers import free_port

    port = free_port()
    env = dict(os.environ, ORVO_SERVER_PROJECT_FILE=project, SERVER_URL="http://maps.test/ows/",
               PYTHONPATH=os.pathsep.join(sys.path), QT_QPA_PLATFORM="offscreen")
    log = open(tmp_path / "log", "w+")
    proc = subprocess.Popen(["gunicorn", "--worker-class", "orvo.server.worker.ThreadWorker", "--threads", "4",
                             "--bind", "127.0.0.1:%d" % port, "orvo.server.wsgi"], env=env, stdout=log, stderr=log)
    try:
        served = type("F", (), {"url": "http://127.0.0.1:%d/" % port})
        body = wait_for_answer(served, 30)
        assert b"WMS_Capabilities" in body and b"http://maps.test/ows/" in body
    finally:
        proc.terminate()
        proc.wait(30)
        log.seek(0)
        print(log.read())
        log.close()


@pytest.mark.parametrize("size, expected", [(8190, 200), (8191, 400)], ids=["at-the-bound", "one-past"])
def test_header_fields_are_bounded_as_documented(front2, size, expected):
    field = b"X-Pad: " + b"a" * (size - len(b"X-Pad: "))
    assert len(field) == size
    response, _ = exchange(front2, b"GET /?" + CAPABILITIES.encode() + b" HTTP/1.1\r\n" + HEAD + field + b"\r\n\r\n")
    assert status(response) == expected, response[:200]


def test_a_large_body_is_read_in_time_linear_in_its_size(front2):
    """A body near the bound reaches the map server well within the
    time-out: it was read in time growing with the square of its size, and
    the time-out counted the reading, so it was answered 503."""
    body = b'<GetCapabilities xmlns="http://www.opengis.net/wfs" service="WFS" version="1.0.0"><!--%s--></GetCapabilities>'
    body = body % (b"abc " * (9 * 1024 * 1024 // 4))
    request = b"POST /?SERVICE=WFS HTTP/1.1\r\n" + HEAD + b"Content-Length: %d\r\n\r\n%s" % (len(body), body)
    response, took = exchange(front2, request)
    assert status(response) == 200 and b"WFS_Capabilities" in response, response[:300]
    assert took < TIMEOUT


def test_a_time_out_of_zero_is_none(project):
    f = Front(project, extra=("--timeout", "0"))
    try:
        response, _ = exchange(f, b"GET /?" + CAPABILITIES.encode() + b" HTTP/1.1\r\n" + HEAD + b"\r\n")
        assert status(response) == 200 and b"WMS_Capabilities" in response
    finally:
        f.stop()


@pytest.mark.parametrize("args", [("--port", "99999"), ("--port", "-1"), ("--port", "x"), ("--timeout", "-1")])
def test_bad_arguments_get_a_usage_error(project, args):
    run = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "server.py"),
                          project, *args], capture_output=True, text=True, timeout=60)
    assert run.returncode == 2
    lines = run.stderr.splitlines()
    assert "Traceback" not in run.stderr and lines[-1].startswith("server.py: error: argument %s" % args[0]), run.stderr


SLOW_FRONT = textwrap.dedent("""
    import sys, time
    from gunicorn.app.base import BaseApplication

    class Server:
        def handleRequest(self, query):
            if "slow" in query:
                time.sleep(4)
            return b"Content-Type: text/plain\\r\\n", b"answer"

    class Front(BaseApplication):
        def load_config(self):
            for key, value in dict(bind="127.0.0.1:0", workers=1, threads=4, timeout=30, keepalive=15,
                                   worker_class="orvo.server.worker.ThreadWorker", when_ready=self.ready).items():
                self.cfg.set(key, value)
        def ready(self, arbiter):
            print("Serving on http://127.0.0.1:%d/" % arbiter.LISTENERS[0].sock.getsockname()[1], flush=True)
        def load(self):
            from orvo.server.wsgi import ServerApplication
            return ServerApplication(server=Server())

    Front().run()
""")


@pytest.mark.parametrize("stop", ["SIGTERM to the worker", "SIGHUP to the arbiter"])
def test_a_stopping_worker_closes_idle_connections_and_answers_what_it_took(tmp_path, stop):
    """A worker told to stop closes its idle kept-alive connections at once
    (a client then knows to send on a new one), and still answers a request
    it has begun, with Connection: close."""
    import http.client

    log = open(tmp_path / "log", "w+")
    proc = subprocess.Popen([sys.executable, "-c", SLOW_FRONT], stdout=subprocess.PIPE, stderr=log, text=True)
    try:
        url = proc.stdout.readline().split()[-1]
        front = type("F", (), {"url": url, "proc": proc})
        wait_for_answer(front, 30)
        worker = Front.workers(front)[0]
        idle = http.client.HTTPConnection(*address(front), timeout=30)
        idle.request("GET", "/?fine")
        assert idle.getresponse().read() == b"answer"
        busy = socket.create_connection(address(front), timeout=30)
        busy.sendall(b"GET /?slow HTTP/1.1\r\n" + HEAD + b"\r\n")
        time.sleep(0.5)
        signalled = time.monotonic()
        if stop.startswith("SIGTERM"):
            os.kill(worker, signal.SIGTERM)
        else:
            os.kill(proc.pid, signal.SIGHUP)
        idle.sock.settimeout(10)
        try:
            assert idle.sock.recv(1) == b""
        except ConnectionResetError:
            pass
        assert time.monotonic() - signalled < 2.5
        (response,) = read_responses(busy, 1, 10)
        assert status(response) == 200 and response.endswith(b"answer")
        assert re.search(rb"(?im)^connection:\s*close", response), response
        busy.close()
        idle.close()
        # The front goes on answering (a new worker, after the reload).
        if stop.startswith("SIGHUP"):
            assert wait_for_answer(front, 30) == b"answer"
    finally:
        stop_script_front(proc, log)


PID_FRONT = textwrap.dedent("""
    import os, sys
    from gunicorn.app.base import BaseApplication

    class Server:
        # Answers with the process that answered.
        def handleRequest(self, query):
            return b"Content-Type: text/plain\\r\\n", str(os.getpid()).encode()

    class Front(BaseApplication):
        def load_config(self):
            for key, value in dict(bind="127.0.0.1:0", workers=int(sys.argv[1]), threads=4, timeout=5, keepalive=15,
                                   graceful_timeout=10, worker_class="orvo.server.worker.ThreadWorker",
                                   when_ready=self.ready).items():
                self.cfg.set(key, value)
        def ready(self, arbiter):
            print("Serving on http://127.0.0.1:%d/" % arbiter.LISTENERS[0].sock.getsockname()[1], flush=True)
        def load(self):
            from orvo.server.wsgi import ServerApplication
            return ServerApplication(server=Server())

    Front().run()
""")


@contextlib.contextmanager
def script_front(tmp_path, script, *args):
    """The front of a script of a test, started with args, answering."""
    log = open(tmp_path / "log", "w+")
    proc = subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE, stderr=log, text=True)
    try:
        front = type("F", (), {"url": proc.stdout.readline().split()[-1], "proc": proc, "workers": Front.workers,
                               "log": log})()
        wait_for_answer(front, 60)
        yield front
    finally:
        stop_script_front(proc, log)


def pid_front(tmp_path, workers):
    return script_front(tmp_path, PID_FRONT, str(workers))


def reload_and_wait(front, seconds):
    """Reloads the front and waits until its workers are all new (at most seconds)."""
    before = set(settled_workers(front))
    os.kill(front.proc.pid, signal.SIGHUP)
    deadline = time.monotonic() + seconds
    while set(front.workers()) & before or len(front.workers()) != 2:
        assert time.monotonic() < deadline, "the workers were not replaced"
        time.sleep(0.05)


def test_a_stopping_worker_answers_the_connections_it_took_and_takes_no_more(tmp_path):
    """A connection the worker accepted before it was told to stop is
    answered by it, though its request comes after the signal; a connection
    made after the signal is left to the next worker."""
    with pid_front(tmp_path, 1) as front:
        (worker,) = settled_workers(front, 1)
        taken = socket.create_connection(address(front), timeout=30)
        time.sleep(0.5)
        os.kill(worker, signal.SIGTERM)
        time.sleep(0.1)
        after = socket.create_connection(address(front), timeout=30)
        after.sendall(b"GET /?after HTTP/1.1\r\n" + HEAD + b"Connection: close\r\n\r\n")
        time.sleep(0.1)
        taken.sendall(b"GET /?taken HTTP/1.1\r\n" + HEAD + b"\r\n")
        (response,) = read_responses(taken, 1, 10)
        assert status(response) == 200 and response.endswith(str(worker).encode()), response
        (response,) = read_responses(after, 1, 30)
        assert status(response) == 200 and not response.endswith(str(worker).encode()), response
        taken.close()
        after.close()


def test_no_request_on_a_new_connection_is_lost_across_reloads(tmp_path):
    """Clients sending request after request, each on a new connection
    (sent a moment after it is made, as over a slower network), while the
    front is reloaded again and again: every request is answered."""
    import http.client

    with pid_front(tmp_path, 2) as front:
        stop = threading.Event()
        answered, lost = [], []

        def client():
            while not stop.is_set():
                connection = http.client.HTTPConnection(*address(front), timeout=30)
                try:
                    connection.connect()
                    time.sleep(random.uniform(0, 0.02))
                    connection.request("GET", "/?fresh")
                    response = connection.getresponse()
                    body = response.read()
                    (answered if response.status == 200 and body.isdigit() else lost).append(body)
                except OSError as e:
                    lost.append(repr(e))
                finally:
                    connection.close()

        clients = [threading.Thread(target=client) for _ in range(6)]
        for t in clients:
            t.start()
        try:
            for _ in range(5):
                reload_and_wait(front, 20)
        finally:
            stop.set()
            for t in clients:
                t.join(60)
        assert not lost, lost[:5]
        assert len(answered) > 100


DATA = os.path.join(os.path.dirname(__file__), "..", "data")
# Natural Earth's countries, North Carolina's counties and New York's census tracts.
REAL_LAYERS = {"countries": "naturalearth_lowres.shp", "counties": "nc.shp", "tracts": "NY8_utm18.shp"}
SMALL_MAP = ("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&LAYERS=countries,counties,tracts&STYLES="
             "&FORMAT=image/png&WIDTH=96&HEIGHT=96&BBOX=33,-85,44,-74")
LOAD = 4.0  # what reading the project takes the reloading front's map server, seconds

RELOADING_FRONT = textwrap.dedent("""
    import os, sys, time
    from gunicorn.app.base import BaseApplication

    project, load, pause = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])

    class SlowToRead:
        # The map server, its first request (which reads the project) made
        # load seconds longer: a project of slow data, deterministically. A
        # query ending in &WAIT=N is answered N s late.
        def __init__(self, server):
            self.server = server
            self.read = False
        def __getattr__(self, name):
            return getattr(self.server, name)
        def handleRequest(self, query):
            if not self.read:
                print("Reading the project (pid:%d)" % os.getpid(), file=sys.stderr, flush=True)
                time.sleep(load)
                self.read = True
            if "&WAIT=" in query:
                query, wait = query.rsplit("&WAIT=", 1)
                time.sleep(float(wait))
            return self.server.handleRequest(query)

    class Front(BaseApplication):
        def load_config(self):
            for key, value in dict(bind="127.0.0.1:0", workers=2, threads=8, timeout=30, graceful_timeout=30,
                                   keepalive=15, worker_class="orvo.server.worker.ThreadWorker",
                                   when_ready=self.ready, post_fork=self.forked).items():
                self.cfg.set(key, value)
        def ready(self, arbiter):
            print("Serving on http://127.0.0.1:%d/" % arbiter.LISTENERS[0].sock.getsockname()[1], flush=True)
        def forked(self, arbiter, worker):
            # A busy machine, which runs the new process late.
            time.sleep(pause)
        def load(self):
            from orvo.server.wsgi import ServerApplication
            return ServerApplication(project, server_url="http://maps.test/",
                                     server=SlowToRead(ServerApplication._make_server()))

    Front().run()
""")


@pytest.fixture(scope="module")
def real_project(tmp_path_factory, qapp):
    from serverpeers import write_project

    folder = str(tmp_path_factory.mktemp("real"))
    return write_project(folder, vectors=[(os.path.join(DATA, f), name) for name, f in REAL_LAYERS.items()],
                         entries=[("/WMS/CrsList", ["EPSG:4326"])])


@contextlib.contextmanager
def reloading_front(tmp_path, project, load=LOAD, pause=0.0):
    """The front of RELOADING_FRONT on project, its workers serving."""
    with script_front(tmp_path, RELOADING_FRONT, project, str(load), str(pause)) as front:
        settled_workers(front)
        yield front


def reading_the_project(front):
    """The workers that have begun reading the project, by the front's log."""
    with open(front.log.name) as f:
        return {int(pid) for pid in re.findall(r"Reading the project \(pid:(\d+)\)", f.read())}


def ask_alone(front, query):
    with urllib.request.urlopen(front.url + "?" + query, timeout=60) as r:
        return r.status, r.read()


def test_a_reload_neither_loses_nor_stalls_requests(tmp_path, real_project):
    """Clients asking for capabilities and a small map of real public data,
    each request on a new connection, while the front is reloaded and its
    new workers take seconds to read the project: every request is answered
    as it is answered alone, and answers keep coming while the new workers
    read (the old ones take connections until the new ones serve)."""
    import http.client

    with reloading_front(tmp_path, real_project) as front:
        queries = [CAPABILITIES, SMALL_MAP]
        alone = {q: ask_alone(front, q) for q in queries}
        assert alone[CAPABILITIES][1].count(b"<Layer") >= 4 and alone[SMALL_MAP][1].startswith(b"\x89PNG")
        stop = threading.Event()
        answered, lost = [], []
        give_up = time.monotonic() + 240

        def client(n):
            while not stop.is_set() and time.monotonic() < give_up:
                query = queries[n % 2]
                n += 1
                connection = http.client.HTTPConnection(*address(front), timeout=60)
                try:
                    connection.request("GET", "/?" + query)
                    response = connection.getresponse()
                    got = (response.status, response.read())
                    if got == alone[query]:
                        answered.append(time.monotonic())
                    else:
                        lost.append((query, got[0], got[1][:200]))
                except OSError as e:
                    lost.append((query, repr(e)))
                finally:
                    connection.close()

        clients = [threading.Thread(target=client, args=(i,)) for i in range(8)]
        for t in clients:
            t.start()
        try:
            start = time.monotonic()
            for _ in range(3):
                reload_and_wait(front, 60)
            # Until the last new workers have read the project.
            time.sleep(LOAD)
            end = time.monotonic()
        finally:
            stop.set()
            for t in clients:
                t.join(90)
        assert not lost, lost[:5]
        times = [start] + sorted(t for t in answered if start < t < end) + [end]
        gap = max(b - a for a, b in zip(times, times[1:]))
        assert gap < LOAD / 2, "no answer for %.1f s across the reloads" % gap


STOPS_ACROSS_A_RELOAD = [
    ("with the reload", 0.0, LOAD, signal.SIGTERM),
    # Its process runs late: the stop comes before it has set its handlers.
    ("as a new worker starts", 1.5, LOAD, signal.SIGTERM),
    ("as the new workers read the project", 0.0, 10.0, signal.SIGTERM),
    # The quick stop: the arbiter has its workers quit.
    ("as the new workers read the project", 0.0, 10.0, signal.SIGINT),
    ("as an old worker finishes a request", 0.0, LOAD, signal.SIGTERM),
]


@pytest.mark.parametrize("point, pause, load, stop", STOPS_ACROSS_A_RELOAD,
                         ids=["%s, %s" % (case[0], case[3].name) for case in STOPS_ACROSS_A_RELOAD])
def test_a_stop_at_any_point_of_a_reload_ends_the_front_at_once(tmp_path, real_project, point, pause, load, stop):
    """SIGTERM (or SIGINT) to the front at points across a reload: it ends
    once what was under way is answered, far sooner than its graceful
    time-out (30 s), whatever its new workers were doing."""
    with reloading_front(tmp_path, real_project, load, pause) as front:
        before = set(front.workers())
        slow = None
        if point == "as an old worker finishes a request":
            slow = socket.create_connection(address(front), timeout=60)
            slow.sendall(b"GET /?" + CAPABILITIES.encode() + b"&WAIT=10 HTTP/1.1\r\n" + HEAD + b"\r\n")
            time.sleep(0.5)
        os.kill(front.proc.pid, signal.SIGHUP)
        deadline = time.monotonic() + 30
        if point == "as a new worker starts":
            while not set(front.workers()) - before:
                assert time.monotonic() < deadline
                time.sleep(0.01)
        elif point == "as the new workers read the project":
            while not reading_the_project(front) - before:
                assert time.monotonic() < deadline
                time.sleep(0.05)
        elif slow is not None:
            # The new workers have read the project (the old one is still
            # on the request).
            while len(reading_the_project(front) - before) < 2:
                assert time.monotonic() < deadline
                time.sleep(0.05)
            time.sleep(load)
        signalled = time.monotonic()
        os.kill(front.proc.pid, stop)
        front.proc.wait(60)
        took = time.monotonic() - signalled
        if slow is not None:
            (response,) = read_responses(slow, 1, 10)
            assert status(response) == 200 and b"WMS_Capabilities" in response
            slow.close()
        assert took < 8, "the front took %.1f s to stop" % took
