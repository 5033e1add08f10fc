"""Nesting of geometries: deep input is refused by every reader with a logged
message, no tree deeper than the limit can be built, and a tree at the limit
goes through every writer, copy and destruction.

Each case runs in a fresh interpreter: a stack overflow there fails the case
instead of killing the test run."""
import json
import struct

import pytest

LIMIT = 200  # levels: a point is one, each collection around it one more
MESSAGE = "nested too deeply (more than %d levels)" % LIMIT

# Run in the child before each case: the messages logged go to `log`, and
# `done(result)` prints what the case found.
PRELUDE = """
import json, struct, sys
from PyQt5.QtXml import QDomDocument
from orvo._core import *
log = []
OrvMessageLog.instance().messageReceived.connect(lambda message, tag, level: log.append(message))
POINT = struct.pack('<BIdd', 1, 1, 3.0, 4.0)
def chain(levels, leaf=POINT, leaf_levels=1):
    return struct.pack('<BII', 1, 7, 1) * (levels - leaf_levels) + leaf
GML = 'xmlns:gml="http://www.opengis.net/gml"'
def gml_chain(levels):
    inner = '<gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point>'
    return ('<gml:MultiGeometry %s>' % GML + '<gml:geometryMember><gml:MultiGeometry>' * (levels - 2) + '<gml:geometryMember>'
            + inner + '</gml:geometryMember>' + '</gml:MultiGeometry></gml:geometryMember>' * (levels - 2) + '</gml:MultiGeometry>')
def done(result):
    print(json.dumps({"result": result, "log": log}))
"""

DEEP = 100000  # the depth of the crash once reported

# (case, code run in the child ending with done(...), expected result, expected logged message)
DEEP_CASES = [
    ("OrvGeometry.fromWkb",
     "g = OrvGeometry(); g.fromWkb(chain(%d)); done(g.isEmpty())" % DEEP, True, "WKB " + MESSAGE),
    ("OrvGeometry.fromWkb, big endian",
     "g = OrvGeometry(); g.fromWkb(struct.pack('>BII', 0, 7, 1) * %d + struct.pack('>BIdd', 0, 1, 3.0, 4.0)); done(g.isEmpty())" % DEEP,
     True, "WKB " + MESSAGE),
] + [
    ("%s.fromWkb" % cls,
     "done(%s().fromWkb(OrvConstWkbPtr(struct.pack('<BII', 1, %d, 1) + chain(%d))))" % (cls, code, DEEP), False, "WKB " + MESSAGE)
    # every class whose reader reads parts of any kind: collections, and curve polygons (rings)
    for cls, code in [("OrvGeometryCollectionV2", 7), ("OrvMultiPointV2", 4), ("OrvMultiLineStringV2", 5),
                      ("OrvMultiPolygonV2", 6), ("OrvMultiCurveV2", 11), ("OrvMultiSurfaceV2", 12), ("OrvCurvePolygonV2", 10)]
] + [
    ("OrvGeometry.fromWkt",
     "done(OrvGeometry.fromWkt('GEOMETRYCOLLECTION (' * %d + 'POINT (1 2)' + ')' * %d).isEmpty())" % (DEEP, DEEP),
     True, "WKT " + MESSAGE),
    ("OrvGeometryCollectionV2.fromWkt, brackets only",
     "done(OrvMultiPolygonV2().fromWkt('MULTIPOLYGON ' + '(' * %d + '0 0, 1 0, 1 1, 0 0' + ')' * %d))" % (DEEP, DEEP),
     False, "WKT " + MESSAGE),
    ("OrvOgcUtils.geometryFromGML, text",
     "done(OrvOgcUtils.geometryFromGML(gml_chain(%d)) is None)" % DEEP, True, "XML nested too deeply"),
    ("OrvOgcUtils.geometryFromGML, text within the XML limit",
     "done(OrvOgcUtils.geometryFromGML(gml_chain(%d)) is None)" % (LIMIT + 50), True, "GML " + MESSAGE),
    ("OrvOgcUtils.geometryFromGML, element",
     "d = QDomDocument(); d.setContent(gml_chain(%d), True); done(OrvOgcUtils.geometryFromGML(d.documentElement()) is None)" % (LIMIT + 50),
     True, "GML " + MESSAGE),
    # GeoJSON is read by Qt's JSON parser and OGR, whose own depth limits come first
    ("OrvJSONUtils.stringToFeatureList",
     "done(len(OrvJSONUtils.stringToFeatureList('{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": {}, \"geometry\": '"
     " + '{\"type\": \"GeometryCollection\", \"geometries\": [' * %d + '{\"type\": \"Point\", \"coordinates\": [1, 2]}' + ']}' * %d + '}]}', OrvFields(), None)))"
     % (DEEP, DEEP), 0, "too deeply nested"),
    ("OrvJSONUtils.stringToFeatureList, within Qt's limit",
     "fs = OrvJSONUtils.stringToFeatureList('{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": {}, \"geometry\": '"
     " + '{\"type\": \"GeometryCollection\", \"geometries\": [' * %d + '{\"type\": \"Point\", \"coordinates\": [1, 2]}' + ']}' * %d + '}]}', OrvFields(), None)\n"
     "done([f.geometry() is None or f.geometry().isEmpty() for f in fs])" % (LIMIT + 50, LIMIT + 50), [True], "nesting too deep"),
    # trees built part by part stop at the limit, however they are built
    ("addGeometry, each tree into a new collection",
     "g = OrvGeometryCollectionV2()\n"
     "for i in range(%d):\n"
     "    h = OrvGeometryCollectionV2()\n"
     "    if not h.addGeometry(g): break\n"
     "    g = h\n"
     "done([i, len(g.asWkt())])" % DEEP, [LIMIT - 1, len("GeometryCollection (") * (LIMIT - 1) + len("GeometryCollection EMPTY") + LIMIT - 1],
     "Geometry " + MESSAGE),
    ("addGeometry, into the innermost part held from Python",
     "root = OrvGeometryCollectionV2(); held = [root]\n"
     "for i in range(%d):\n"
     "    h = OrvGeometryCollectionV2()\n"
     "    if not held[-1].addGeometry(h): break\n"
     "    held.append(h)\n"
     "done([i, root.asWkt().count('(')])" % DEEP, [LIMIT - 1, LIMIT - 1], "Geometry " + MESSAGE),
    ("insertGeometry of a multi point, into a part held from Python",
     "root = OrvGeometryCollectionV2(); held = [root]\n"
     "for i in range(%d):\n"
     "    h = OrvGeometryCollectionV2(); held[-1].addGeometry(h); held.append(h)\n"
     "m = OrvMultiPointV2(); m.addGeometry(OrvPointV2(1, 2))\n"
     "done([held[-2].insertGeometry(m.clone(), 0), held[-1].insertGeometry(m.clone(), 0)])" % (LIMIT - 2),
     [True, False], "Geometry " + MESSAGE),
    ("OrvGeometry.addPart",
     "g = OrvGeometry.fromWkt('GEOMETRYCOLLECTION (POINT (0 0))')\n"
     "done([g.addPart(OrvGeometry.fromWkt('GEOMETRYCOLLECTION (' * %d + 'POINT (1 2)' + ')' * %d).geometry()), g.exportToWkt().count('(')])"
     % (LIMIT - 1, LIMIT - 1), [2, 2], "Geometry " + MESSAGE),
    ("addGeometry of a collection holding this one",
     "a = OrvGeometryCollectionV2(); b = OrvGeometryCollectionV2(); c = OrvGeometryCollectionV2()\n"
     "done([a.addGeometry(b), b.addGeometry(c), c.addGeometry(a), b.addGeometry(a), a.addGeometry(a), a.asWkt()])",
     [True, True, False, False, False, "GeometryCollection (GeometryCollection (GeometryCollection EMPTY))"], None),
]


@pytest.fixture
def run_case(run_py):
    def run(code):
        proc = run_py(PRELUDE + code, raw=True)
        assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
        return json.loads(proc.stdout.strip().splitlines()[-1])
    return run


@pytest.mark.parametrize("code, expected, message", [c[1:] for c in DEEP_CASES], ids=[c[0] for c in DEEP_CASES])
def test_deep_input_is_refused(run_case, code, expected, message):
    out = run_case(code)
    assert out["result"] == expected
    if message:
        assert any(message in m for m in out["log"]), out["log"]
    else:
        assert not out["log"]


# Trees exactly at the limit, built from WKB: a chain of collections around a
# point, a polygon, a curve polygon with a compound ring (3 levels) and an
# empty collection (one level, no brackets in WKT).
AT_LIMIT = """
import threading
from PyQt5.QtCore import QCoreApplication
app = QCoreApplication([])
SQUARE = struct.pack('<BII', 1, 3, 1) + struct.pack('<I', 4) + struct.pack('<8d', 0, 0, 1, 0, 1, 1, 0, 0)
COMPOUND = struct.pack('<BII', 1, 9, 1) + struct.pack('<BII', 1, 2, 4) + struct.pack('<8d', 0, 0, 1, 0, 1, 1, 0, 0)
CURVED = struct.pack('<BII', 1, 10, 1) + COMPOUND
results = {}
def check():
    for name, leaf, levels in (("point", POINT, 1), ("polygon", SQUARE, 2), ("curvepolygon", CURVED, 3),
                               ("empty collection", struct.pack('<BII', 1, 7, 0), 1)):
        r = results[name] = {}
        wkb = chain(%(limit)d, leaf, levels)
        g = OrvGeometry(); g.fromWkb(wkb)
        r["wkb read"] = not g.isEmpty()
        wkt = g.exportToWkt()
        r["wkb written"] = g.asWkb() == wkb
        r["wkt brackets"] = wkt.count("(") - wkt.count(")")  # always 0; the depth below
        depth = best = 0
        for ch in wkt:
            depth += ch == "("; depth -= ch == ")"; best = max(best, depth)
        r["wkt depth"] = best
        r["wkt read"] = OrvGeometry.fromWkt(wkt).exportToWkt() == wkt
        js = json.loads(g.exportToGeoJSON())
        depth = 0
        while js.get("type") == "GeometryCollection" and js["geometries"]:
            js = js["geometries"][0]; depth += 1
        r["json depth"] = depth
        abstract = g.geometry()
        r["json"] = json.loads(abstract.asJSON())["type"]
        r["clone"] = abstract.clone().asWkt() == wkt and type(abstract)(abstract).asWkt() == wkt
        for fmt in ("GML2", "GML3"):
            doc = QDomDocument()
            doc.appendChild(OrvOgcUtils.geometryToGML(g, doc, fmt))
            back = OrvOgcUtils.geometryFromGML(doc.toString())
            # (curves come back as other classes, and empty collections are not read)
            r[fmt] = back is not None and back.exportToWkt() == wkt if name in ("point", "polygon") else True
            doc = QDomDocument()
            r[fmt + " element"] = not (abstract.asGML3(doc) if fmt == "GML3" else abstract.asGML2(doc)).isNull()
        # one level more is refused by every reader
        deeper = OrvGeometry(); deeper.fromWkb(struct.pack('<BII', 1, 7, 1) + wkb)
        r["wkb + 1"] = deeper.isEmpty()
        r["wkt + 1"] = OrvGeometry.fromWkt("GEOMETRYCOLLECTION (" + wkt + ")").isEmpty()
        doc = QDomDocument()
        doc.appendChild(OrvOgcUtils.geometryToGML(g, doc, "GML3"))
        text = doc.toString()
        r["gml + 1"] = OrvOgcUtils.geometryFromGML('<gml:MultiGeometry %%s><gml:geometryMember>%%s</gml:geometryMember></gml:MultiGeometry>' %% (GML, text)) is None
        outer = OrvGeometryCollectionV2()
        part = abstract.clone()
        r["add + 1"] = outer.addGeometry(part)
        del g, abstract, part, outer
# a thread with a small stack: reading, writing, copying and destroying a
# tree at the limit needs little of it
threading.stack_size(%(stack)d)
t = threading.Thread(target=check); t.start(); t.join()
app.processEvents()  # the messages logged on the thread
done(results)
"""


def test_trees_at_the_limit_go_through_every_reader_and_writer(run_case):
    out = run_case(AT_LIMIT % {"limit": LIMIT, "stack": 1024 * 1024})
    for name, r in out["result"].items():
        empty = name == "empty collection"
        assert r == {
            "wkb read": True, "wkb written": True, "wkt brackets": 0, "wkt depth": LIMIT - empty, "wkt read": True,
            "json depth": LIMIT - {"point": 1, "polygon": 2, "curvepolygon": 3, "empty collection": 1}[name], "json": "GeometryCollection",
            "clone": True, "GML2": True, "GML3": True, "GML2 element": True, "GML3 element": True,
            "wkb + 1": True, "wkt + 1": True, "gml + 1": True, "add + 1": False,
        }, name
    assert len(out["result"]) == 4
    # every refusal of one level more was logged
    assert sum(MESSAGE in m for m in out["log"]) == 4 * 4
