"""GetMap of 256 x 256 PNG tiles over 50,000 polygons of a GeoPackage, with
and without an access control whose filter expression keeps every polygon
(so that both draw the same tiles): what the access control's expression
costs a map. Prints the median ratio of the time of the 64 tiles with the
expression to the time without, with its range over interleaved pairs (the
aim: close to 1.0, the tile's box still narrowing what is read):

    /usr/bin/python3 bench/server/bench_getmap_access_filter.py [polygons]
"""
import os
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from benchtools import compare  # noqa: E402
from bench_getmap_tiles import TILE, get_tiles, serve_squares, tiles  # noqa: E402

# Kept by every polygon, and not something a provider's SQL takes over.
EXPRESSION = "length(to_string(\"cls\")) > 0"


class Switch:
    """Whether the access control filters."""
    on = False


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 50_000
    server, _ = serve_squares(count, "orvo-bench-access-")
    from orvo import _server
    iface = server.serverInterface()

    class Control(_server.OrvAccessControlFilter):
        def layerFilterExpression(self, layer):
            return EXPRESSION if Switch.on else ""

        def cacheKey(self):
            return "on" if Switch.on else "off"

    control = Control(iface)
    iface.registerAccessControl(control, 1)

    def draw(filtered):
        def run():
            Switch.on = filtered
            return get_tiles(server)
        return run

    result = compare(draw(True), draw(False), pairs=5)
    assert result.ours_result == result.peer_result, "the expression keeps every polygon: the tiles must match"
    print("%d tiles of %d x %d over %d polygons" % (len(tiles()), TILE, TILE, count))
    print("GetMap with / without the access control's expression: %s" % result)


if __name__ == "__main__":
    main()
