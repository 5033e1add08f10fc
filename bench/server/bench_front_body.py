"""A POST body read through the front: our worker, whose event loop reads
the body before a thread takes the request, against gunicorn's own threaded
worker reading it on a thread, each serving a WSGI application that reads
the whole body (ours answers through a stand-in for the map server that
gives its size, so only the front is timed). Bodies of 1, 4 and 16 MiB,
timed in interleaved pairs over one kept-alive connection each.

    /usr/bin/python3 bench/server/bench_front_body.py [pairs]

Prints the pairs at each size and the growth exponents (1 is linear).
"""
import http.client
import os
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, growth_line  # noqa: E402

MIB = 1024 * 1024
SIZES = [1, 4, 16]

FRONT = textwrap.dedent("""
    import sys
    from gunicorn.app.base import BaseApplication

    class Server:
        # Stands for the map server: answers the size of the body it was given.
        def handleRequest(self, query):
            return b"Content-Type: text/plain\\r\\n", str(len(query)).encode()
        def handlePost(self, query, body):
            return b"Content-Type: text/plain\\r\\n", str(len(body)).encode()

    def peer(environ, start_response):
        stream, size = environ["wsgi.input"], 0
        while True:
            chunk = stream.read(1 << 20)
            if not chunk:
                break
            size += len(chunk)
        start_response("200 OK", [("Content-Length", str(len(str(size))))])
        return [str(size).encode()]

    class Front(BaseApplication):
        def load_config(self):
            worker = "orvo.server.worker.ThreadWorker" if sys.argv[1] == "ours" else "gthread"
            for key, value in dict(bind="127.0.0.1:0", workers=1, threads=4, timeout=120, keepalive=60,
                                   worker_class=worker, when_ready=self.ready).items():
                self.cfg.set(key, value)
        def ready(self, arbiter):
            print("Serving on %d" % arbiter.LISTENERS[0].sock.getsockname()[1], flush=True)
        def load(self):
            if sys.argv[1] != "ours":
                return peer
            from orvo.server.wsgi import ServerApplication
            return ServerApplication(server=Server(), max_body=64 << 20)

    Front().run()
""")


def start(side):
    proc = subprocess.Popen([sys.executable, "-c", FRONT, side], stdout=subprocess.PIPE, text=True)
    port = int(proc.stdout.readline().split()[-1])
    return proc, http.client.HTTPConnection("127.0.0.1", port, timeout=120)


def poster(connection, body):
    def post():
        connection.request("POST", "/?SERVICE=WFS", body=body, headers={"Content-Type": "text/xml"})
        response = connection.getresponse()
        answer = response.read()
        assert response.status == 200, answer
        return True
    return post


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sides = {side: start(side) for side in ("ours", "peer")}
    try:
        results = []
        for mib in SIZES:
            body = b"<a>" + b"x" * (mib * MIB - 7) + b"</a>"
            result = compare(poster(sides["ours"][1], body), poster(sides["peer"][1], body), pairs=pairs)
            print("%2d MiB body: %s" % (mib, result), flush=True)
            results.append(result)
        print(growth_line("POST body:", [s * MIB for s in SIZES], results))
    finally:
        for proc, connection in sides.values():
            connection.close()
            proc.terminate()
            proc.wait(30)
            proc.stdout.close()


if __name__ == "__main__":
    main()
