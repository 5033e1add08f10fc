"""Requests the front answers across reloads, against the same load without
them: 16 clients asking by turns for the WMS capabilities and a small map
of a project of real public data (Natural Earth's 1:10m countries, North
Carolina's counties, New York's census tracts), each request on a new
connection, to the example front with 2 workers.

    /usr/bin/python3 bench/server/bench_front_reloads.py [pairs] [seconds] [every]

Each pair is a run of the given seconds (40) with SIGHUP to the front every
few seconds (5), and one without (the order alternates from pair to pair).
Prints each run's count of answers, the median of each side with its range
and the median ratio of the pairs (with reloads over without). Every answer
must be the one the same request gets alone, and none may be lost.
"""
import http.client
import os
import signal
import statistics
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "server"))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402

CLIENTS = 16
QUERIES = ["SERVICE=WMS&REQUEST=GetCapabilities",
           "SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326&LAYERS=countries,counties,tracts&STYLES="
           "&FORMAT=image/png&WIDTH=128&HEIGHT=128&BBOX=33,-85,44,-74"]


def real_project(folder):
    from osgeo import gdal
    from serverpeers import write_project

    countries = os.path.join(folder, "countries.gpkg")
    gdal.VectorTranslate(countries, os.path.join(REPO, "bench", "data", "countries-10m.json"), format="GPKG",
                         layerName="countries", geometryType="MULTIPOLYGON")
    data = os.path.join(REPO, "tests", "data")
    return write_project(folder, vectors=[(countries, "countries"), (os.path.join(data, "nc.shp"), "counties"),
                                          (os.path.join(data, "NY8_utm18.shp"), "tracts")],
                         entries=[("/WMS/CrsList", ["EPSG:4326"])])


def ask(address, query):
    connection = http.client.HTTPConnection(*address, timeout=120)
    try:
        connection.request("GET", "/?" + query)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def settle(front):
    """Waits until the front has its 2 workers and answers."""
    deadline = time.monotonic() + 120
    while len(front.workers()) != 2:
        assert time.monotonic() < deadline, front.workers()
        time.sleep(0.1)
    front.get(QUERIES[0])


def run(front, address, alone, seconds, every):
    """Requests answered in seconds, reloading every every seconds (None:
    never)."""
    stop = threading.Event()
    answered, lost = [0] * CLIENTS, []

    def client(n):
        i = n
        while not stop.is_set():
            query = QUERIES[i % len(QUERIES)]
            i += 1
            try:
                got = ask(address, query)
            except OSError as e:
                lost.append(repr(e))
                continue
            if got == alone[query]:
                answered[n] += 1
            else:
                lost.append((query, got[0], got[1][:200]))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
    for t in threads:
        t.start()
    start = time.monotonic()
    try:
        while time.monotonic() - start < seconds:
            time.sleep(min(every or seconds, seconds - (time.monotonic() - start)))
            if every and time.monotonic() - start < seconds:
                os.kill(front.proc.pid, signal.SIGHUP)
    finally:
        stop.set()
        for t in threads:
            t.join()
    assert not lost, lost[:5]
    return sum(answered)


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 40.0
    every = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    from serverpeers import Front

    front = Front(real_project(tempfile.mkdtemp(prefix="bench-reloads-")), workers=2)
    try:
        parts = urllib.parse.urlsplit(front.url)
        address = (parts.hostname, parts.port)
        settle(front)
        alone = {query: ask(address, query) for query in QUERIES}
        assert all(status == 200 for status, _ in alone.values())
        counts = {"reloads": [], "none": []}
        for i in range(pairs):
            for side in (("reloads", "none") if i % 2 == 0 else ("none", "reloads")):
                counts[side].append(run(front, address, alone, seconds, every if side == "reloads" else None))
                settle(front)
                print("%s: %d answered in %g s" % (side, counts[side][-1], seconds), flush=True)
        for side, label in (("reloads", "SIGHUP every %g s" % every), ("none", "no reload")):
            print("%s: %d answered [%d-%d]" % (label, statistics.median(counts[side]), min(counts[side]),
                                              max(counts[side])))
        ratios = [a / b for a, b in zip(counts["reloads"], counts["none"])]
        print("with reloads over without: %.2f [%.2f-%.2f] over %d pairs of %g s, %d clients (load %.1f)"
              % (statistics.median(ratios), min(ratios), max(ratios), pairs, seconds, CLIENTS, load()))
    finally:
        front.stop()


if __name__ == "__main__":
    main()
