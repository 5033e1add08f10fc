"""GetMap tiles and WFS GetFeature of this build against another build of the
map server (the code before a change), interleaved:

    /usr/bin/python3 bench/server/bench_against_build.py OTHER_BUILD_DIR [polygons] [points]

The two builds cannot share one interpreter: each serves in a child process
of its own, on the same data (64 PNG tiles of 256 x 256 over 200,000
polygons in 20 categories, as bench_getmap_tiles.py draws; GeoJSON of
100,000 points, as bench_getfeature.py asks, and of those an EXP_FILTER
takes), warmed by one untimed run,
and this process asks them in turn (this build, the other, then the other,
this build...). Prints, for each, the median ratio of this build's time to
the other's over the pairs, with its range, and checks that both answer the
same bytes.
"""
import hashlib
import json
import os
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare  # noqa: E402


def child(polygons, points):
    """Serves the requests its parent writes, one word a line, each answered
    with a line of JSON: the digest of the answers."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    sys.path.insert(0, HERE)
    import tempfile

    from bench_getfeature import make_data, make_project
    from bench_getmap_tiles import get_tiles, serve_squares

    # The tiles' project is the server's own; the points' one is named by MAP=.
    server, _ = serve_squares(polygons, "orvo-bench-builds-")
    folder = tempfile.mkdtemp(prefix="orvo-bench-builds-")
    name = os.path.basename(make_project(folder, make_data(folder, points)))
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    query = "MAP=%s&SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=points&OUTPUTFORMAT=application/json" % name

    # A filter evaluated on every point, each evaluation paying its time budget.
    filtered = query + "&EXP_FILTER=" + urllib.parse.quote("name LIKE 'point 1%' OR value > 40000 OR upper(name) = 'X'")
    work = {"tiles": lambda: get_tiles(server), "getfeature": lambda: [server.handleRequest(query)[1]],
            "filtered": lambda: [server.handleRequest(filtered)[1]]}
    print("ready", flush=True)
    for line in sys.stdin:
        bodies = work[line.strip()]()
        print(json.dumps(hashlib.sha256(b"".join(bodies)).hexdigest()), flush=True)


class Build:
    """A child process serving with the build whose python folder and
    libraries are given (this process's own when None)."""

    def __init__(self, build, polygons, points):
        env = dict(os.environ)
        if build:
            env["PYTHONPATH"] = os.path.join(build, "python")
            env["LD_LIBRARY_PATH"] = os.path.join(build, "lib")
        self.proc = subprocess.Popen([sys.executable, __file__, "--child", str(polygons), str(points)], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "ready"

    def ask(self, work):
        self.proc.stdin.write(work + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait()


def main():
    if sys.argv[1] == "--child":
        child(int(sys.argv[2]), int(sys.argv[3]))
        return
    other = os.path.abspath(sys.argv[1])
    polygons = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    points = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
    ours, theirs = Build(None, polygons, points), Build(other, polygons, points)
    try:
        for work, what in (("tiles", "64 GetMap tiles over %d polygons" % polygons),
                           ("getfeature", "GetFeature GeoJSON of %d points" % points),
                           ("filtered", "GetFeature of %d points with EXP_FILTER" % points)):
            result = compare(lambda: ours.ask(work), lambda: theirs.ask(work), pairs=7)
            same = "same answers" if result.ours_result == result.peer_result else "ANSWERS DIFFER"
            print("%s, this build / %s: %s, %s" % (what, other, result, same))
    finally:
        ours.stop()
        theirs.stop()


if __name__ == "__main__":
    main()
