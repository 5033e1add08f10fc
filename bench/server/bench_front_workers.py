"""The example front with 1, 2 and 4 worker processes under a loopback load
of 2,000 GetMap requests (256 x 256 PNG of the sample places over the
sample relief), sent by a bounded pool of client threads.

    /usr/bin/python3 bench/server/bench_front_workers.py [requests]

Prints the requests per second of each and the speed-up of 2 and 4 workers
over one (the aim: 4 workers at least 3 times one). Each run is timed three
times in turn with the others, and the median taken.

The speed-up needs four idle processors. On a busy machine whose kernel
shares processor time between sessions (/proc/sys/kernel/sched_autogroup_enabled),
the front's workers, started from this process, share one session's part
however many they are: the processors-busy figure then stays near what one
session gets, while the requests per processor-second stay level.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "server"))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402


def tile_queries(count):
    """GetMap requests of 256 x 256 tiles over the places' extent."""
    queries = []
    for n in range(count):
        i, j = n % 8, (n // 8) % 12
        x0, y0 = -10.0 + i * 0.5, 36.5 + j * 0.5
        queries.append("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&LAYERS=dem,places&STYLES=&FORMAT=image/png"
                       "&WIDTH=256&HEIGHT=256&BBOX=%r,%r,%r,%r" % (x0, y0, x0 + 0.5, y0 + 0.5))
    return queries


def cpu_seconds(pid):
    """The processor time of a front's process and its workers so far."""
    pids = [pid] + [int(c) for c in open("/proc/%d/task/%d/children" % (pid, pid)).read().split()]
    total = 0.0
    for p in pids:
        fields = open("/proc/%d/stat" % p).read().rsplit(")", 1)[1].split()
        total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total


def run(front, queries, clients=16):
    """Requests per second, and the processors the front kept busy on average."""
    def fetch(q):
        with urllib.request.urlopen(front.url + "?" + q, timeout=120) as r:
            body = r.read()
        assert body.startswith(b"\x89PNG"), body[:200]

    cpu = cpu_seconds(front.proc.pid)
    start = time.perf_counter()
    with ThreadPoolExecutor(clients) as pool:
        list(pool.map(fetch, queries))
    wall = time.perf_counter() - start
    return len(queries) / wall, (cpu_seconds(front.proc.pid) - cpu) / wall


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    from serverpeers import Front, write_project

    folder = tempfile.mkdtemp(prefix="bench-front-")
    project = write_project(folder)
    queries = tile_queries(count)
    fronts = {n: Front(project, workers=n) for n in (1, 2, 4)}
    try:
        for f in fronts.values():
            run(f, queries[:32])
        rates = {n: [] for n in fronts}
        busy = {n: [] for n in fronts}
        for _ in range(3):
            for n, f in fronts.items():
                rate, cores = run(f, queries)
                rates[n].append(rate)
                busy[n].append(cores)
        median = {n: statistics.median(r) for n, r in rates.items()}
        # The processors the workers got tell a busy machine (workers
        # waiting for a processor) from a front that serialises (workers
        # idle): requests per processor-second that stay level as workers are
        # added mean that each worker is as fast as one alone, and that the
        # speed-up is what the machine's free processors allow.
        for n in (1, 2, 4):
            cores = statistics.median(busy[n])
            print("%d worker(s): %.1f requests/s [%.1f-%.1f], speed-up %.2f, %.2f processors busy, "
                  "%.1f requests per processor-second (load %.1f)"
                  % (n, median[n], min(rates[n]), max(rates[n]), median[n] / median[1], cores,
                     median[n] / cores if cores else 0.0, load()))
    finally:
        for f in fronts.values():
            f.stop()


if __name__ == "__main__":
    main()
