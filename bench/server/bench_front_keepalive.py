"""The latency of GetCapabilities through the front: requests on one
keep-alive connection against requests that each open a new connection,
timed in interleaved pairs of runs (100 requests each, one client).

    /usr/bin/python3 bench/server/bench_front_keepalive.py [pairs]

Prints the median latency of each (median over the runs of each run's
median) with its range, and the median ratio of keep-alive over new
connections with its range. A keep-alive answer should cost no more than
one on a new connection (a reply held back by the kernel for the client's
delayed acknowledgement costs 40 ms).
"""
import http.client
import os
import statistics
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "server"))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402

PATH = "/?SERVICE=WMS&REQUEST=GetCapabilities"


def latencies(address, keep_alive, count=100):
    times = []
    connection = http.client.HTTPConnection(*address, timeout=30)
    try:
        for _ in range(count):
            if not keep_alive:
                connection.close()
                connection = http.client.HTTPConnection(*address, timeout=30)
            start = time.perf_counter()
            connection.request("GET", PATH)
            response = connection.getresponse()
            body = response.read()
            times.append(time.perf_counter() - start)
            assert response.status == 200 and b"WMS_Capabilities" in body
    finally:
        connection.close()
    return statistics.median(times)


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    from serverpeers import Front, write_project

    project = write_project(tempfile.mkdtemp(prefix="bench-keepalive-"))
    front = Front(project)
    try:
        parts = urllib.parse.urlsplit(front.url)
        address = (parts.hostname, parts.port)
        latencies(address, True, 20)
        kept, new, ratios = [], [], []
        for i in range(pairs):
            order = (True, False) if i % 2 == 0 else (False, True)
            run = {k: latencies(address, k) for k in order}
            kept.append(run[True])
            new.append(run[False])
            ratios.append(run[True] / run[False])
        print("GetCapabilities, keep-alive: %.2f ms [%.2f-%.2f]; new connection: %.2f ms [%.2f-%.2f]; "
              "ratio %.2f [%.2f-%.2f] over %d pairs (load %.1f)"
              % (1e3 * statistics.median(kept), 1e3 * min(kept), 1e3 * max(kept), 1e3 * statistics.median(new),
                 1e3 * min(new), 1e3 * max(new), statistics.median(ratios), min(ratios), max(ratios), pairs, load()))
    finally:
        front.stop()


if __name__ == "__main__":
    main()
