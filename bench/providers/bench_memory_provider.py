"""Memory provider: bytes of resident memory per point feature with three
attributes (a short string, an integer, a real), measured as the growth of
the process's resident set over adding the features divided by their
number. Target: at most 250 bytes.

    PYTHONPATH=build/python /usr/bin/python3 bench/providers/bench_memory_provider.py [count]
"""
import gc
import os
import subprocess
import sys

from orvo._core import OrvFeature, OrvGeometry, OrvProviderRegistry

TARGET = 250


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def measure(count, index):
    batch = 10_000
    p = OrvProviderRegistry.instance().provider(
        "memory", "Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer&field=ratio:double&index=" + index)
    fields = p.fields()

    def make(start):
        # Every feature has its own geometry and text: nothing is shared
        # between the features the provider keeps.
        out = []
        for i in range(start, start + batch):
            f = OrvFeature(fields)
            f.setAttributes(["n%d" % i, i, i / 7.0])
            f.setGeometry(OrvGeometry.fromWkt("Point (%f %f)" % (i % 1000 / 10.0, i / 10000.0)))
            out.append(f)
        return out

    # One batch made and dropped first: the memory Python keeps for a
    # batch's objects is taken before the measure starts.
    feats = make(0)
    del feats
    gc.collect()
    before = rss()
    for b in range(count // batch):
        feats = make(b * batch)
        ok, _added = p.addFeatures(feats)
        assert ok
        del _added, feats
    gc.collect()
    grown = rss() - before
    per = grown / (count // batch * batch)
    print(f"index={index:<3} {p.featureCount():>9} point features: {grown / 2**20:8.1f} MiB, "
          f"{per:6.1f} bytes per feature, ratio to the {TARGET} byte target: {per / TARGET:.2f}")


def main():
    # Each measure in a new process: memory freed by one would be reused by the next.
    if len(sys.argv) > 2 and sys.argv[1] == "--index":
        measure(int(sys.argv[3]), sys.argv[2])
        return
    count = sys.argv[1] if len(sys.argv) > 1 else "1000000"
    for index in ("no", "yes"):
        subprocess.run([sys.executable, __file__, "--index", index, count], check=True)


if __name__ == "__main__":
    main()
