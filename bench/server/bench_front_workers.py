"""The front under a loopback load of 256 x 256 GetMap tiles (PNG of the
sample places over the sample relief) from 64 keep-alive connections,
sent by wrk: 4 workers against 1.

    /usr/bin/python3 bench/server/bench_front_workers.py [pairs] [seconds]

Both fronts run at once; each pair loads one for the given seconds (10),
then the other (the order alternates from pair to pair). Prints, for each,
the median requests per second with its range and the median of the runs'
50th and 99th percentile latencies, then the median ratio of the pairs'
rates (4 workers over 1) with its range. Every answer must be a 200: wrk's
count of other answers is checked.

The speed-up needs four idle processors (wrk takes one more). On a busy
machine the figure is what its free processors allow: the load is printed.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "server"))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import load  # noqa: E402

CONNECTIONS = 64


def tile_paths(count=96):
    """GetMap requests of 256 x 256 tiles over the places' extent."""
    paths = []
    for n in range(count):
        i, j = n % 8, (n // 8) % 12
        x0, y0 = -10.0 + i * 0.5, 36.5 + j * 0.5
        paths.append("/?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&LAYERS=dem,places&STYLES=&FORMAT=image/png"
                     "&WIDTH=256&HEIGHT=256&BBOX=%r,%r,%r,%r" % (x0, y0, x0 + 0.5, y0 + 0.5))
    return paths


def wrk_script(folder, paths):
    """A wrk script that sends the paths in turn."""
    path = os.path.join(folder, "tiles.lua")
    with open(path, "w") as f:
        f.write("local paths = {%s}\nlocal n = 0\n" % ",".join('"%s"' % p for p in paths))
        f.write("request = function()\n  n = n + 1\n  return wrk.format('GET', paths[(n % #paths) + 1])\nend\n")
    return path


def seconds(text):
    value, unit = re.fullmatch(r"([0-9.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 1e-6, "ms": 1e-3, "s": 1.0, "m": 60.0}[unit]


def wrk(url, script, duration, connections=CONNECTIONS, threads=2):
    """Requests per second and the 50th and 99th percentile latencies (s)
    of a wrk run."""
    run = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % duration, "--latency",
                          "--timeout", "30s", "-s", script, url], capture_output=True, text=True, check=True)
    out = run.stdout
    assert not run.stderr and "Non-2xx" not in out and "Socket errors" not in out, out + run.stderr
    # Tiles, not exception reports (a few hundred bytes).
    count, size = re.search(r"(\d+) requests in \S+, ([0-9.]+[KMG]?B) read", out).groups()
    size = float(size[:-2] if size[-2] in "KMG" else size[:-1]) * {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(size[-2], 1)
    assert size / int(count) > 1000, out
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))
    p50 = seconds(re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1))
    p99 = seconds(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1))
    return rate, p50, p99


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    duration = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([])  # noqa: F841
    from serverpeers import Front, write_project

    folder = tempfile.mkdtemp(prefix="bench-front-")
    project = write_project(folder)
    script = wrk_script(folder, tile_paths())
    fronts = {n: Front(project, workers=n) for n in (4, 1)}
    try:
        for f in fronts.values():
            with urllib.request.urlopen(f.url.rstrip("/") + tile_paths()[0], timeout=60) as r:
                assert r.read().startswith(b"\x89PNG")
            wrk(f.url, script, 2)
        runs = {n: [] for n in fronts}
        ratios = []
        for i in range(pairs):
            order = (4, 1) if i % 2 == 0 else (1, 4)
            for n in order:
                runs[n].append(wrk(fronts[n].url, script, duration))
            ratios.append(runs[4][-1][0] / runs[1][-1][0])
        for n in (4, 1):
            rates = [r[0] for r in runs[n]]
            print("%d worker(s), %d connections: %.1f requests/s [%.1f-%.1f], p50 %.1f ms, p99 %.1f ms"
                  % (n, CONNECTIONS, statistics.median(rates), min(rates), max(rates),
                     1e3 * statistics.median(r[1] for r in runs[n]), 1e3 * statistics.median(r[2] for r in runs[n])))
        print("4 workers over 1: %.2f [%.2f-%.2f] over %d pairs of %d s (load %.1f)"
              % (statistics.median(ratios), min(ratios), max(ratios), pairs, duration, load()))
    finally:
        for f in fronts.values():
            f.stop()


if __name__ == "__main__":
    main()
