"""GEOS's own test cases (boundary, centroid, interior point, distance) read
through our WKT reader and run through our operations, beside shapely on
the same GEOS.

Both run in child interpreters (the run_cases fixture): GEOS 3.11 itself
fails hard on some of these inputs, and shapely with it. Every answer of
ours is the file's, or shapely's where the file was written for a later
GEOS (shapely differing from the file the same way); where shapely
answers, ours is its answer.
"""
import ast
import math
import pathlib
import xml.etree.ElementTree as ET

import pytest
import shapely.wkt

from orvo._core import OrvGeometry

CASES_DIR = pathlib.Path(__file__).resolve().parents[1] / "data" / "geos_xmltester"

PRELUDE = """
import shapely.wkt

def ours(op, a, b=None):
    g = OrvGeometry.fromWkt(a)
    if op == "distance":
        return g.distance(OrvGeometry.fromWkt(b))
    if op == "getboundary":
        r = g.geometry().boundary()
        return None if r is None else r.asWkt()
    r = g.centroid() if op == "getCentroid" else g.pointOnSurface()
    return None if r is None else r.exportToWkt()

def peer(op, a, b=None):
    g = shapely.wkt.loads(a)
    if op == "distance":
        return g.distance(shapely.wkt.loads(b))
    if op == "getboundary":
        return g.boundary.wkt
    return (g.centroid if op == "getCentroid" else g.representative_point()).wkt
"""


def _text(element):
    return " ".join(element.text.split())


def load_cases(name):
    """(description, op, first WKT, second WKT or None, expected text) of each test of a file."""
    cases = []
    for case in ET.parse(CASES_DIR / name).getroot().iter("case"):
        geoms = {"A": _text(case.find("a"))}
        if case.find("b") is not None:
            geoms["B"] = _text(case.find("b"))
        for op in case.iter("op"):
            cases.append((_text(case.find("desc")), op.get("name"), geoms[op.get("arg1")],
                          geoms.get(op.get("arg2")), _text(op)))
    return cases


def answer(result):
    """A child's answer: the value (float, WKT or None), or the failure text."""
    try:
        return ast.literal_eval(result)
    except (ValueError, SyntaxError):
        return result


def same(op, got, want):
    """Whether an answer is the wanted one: distances to 1e-12, geometries
    equal once normalized; no boundary (None) is an empty one."""
    if op == "distance":
        return isinstance(got, float) and (got == want or math.isclose(got, want, rel_tol=1e-12))
    if got is None:
        return op == "getboundary" and shapely.wkt.loads(want).is_empty
    if not isinstance(got, str) or not got[:1].isalpha() or got.startswith(("crashed", "raised", "hung")):
        return False
    g, w = shapely.wkt.loads(got), shapely.wkt.loads(want)
    if g.is_empty or w.is_empty:
        return g.is_empty and w.is_empty and g.geom_type == w.geom_type
    return g.geom_type == w.geom_type and g.normalize().equals_exact(w.normalize(), 1e-9)


@pytest.mark.parametrize("name", ["TestBoundary.xml", "TestCentroid.xml", "TestInteriorPoint.xml", "TestDistance.xml"])
def test_geos_cases(run_cases, name):
    cases = load_cases(name)
    calls = {}
    for desc, op, a, b, want in cases:
        args = ", ".join(repr(x) for x in (op, a, b) if x is not None)
        calls[(desc, op, a, b)] = ("ours(%s)" % args, "peer(%s)" % args)
    results = run_cases([c for pair in calls.values() for c in pair], PRELUDE)
    wrong = []
    for desc, op, a, b, want in cases:
        ours_call, peer_call = calls[(desc, op, a, b)]
        got, theirs = answer(results[ours_call]), answer(results[peer_call])
        expected = float(want) if op == "distance" else want
        peer_answered = not (isinstance(theirs, str) and theirs.startswith(("crashed", "hung", "raised")))
        if peer_answered:
            shown = theirs if op == "distance" else shapely.wkt.loads(theirs).wkt
            # shapely's answer where the file expects another is GEOS 3.11's own
            ok = same(op, got, shown) and (same(op, got, expected) or not same(op, theirs, expected))
        else:
            ok = same(op, got, expected)
        if not ok:
            wrong.append("%s: %s(%s%s) gave %r; the file says %r, shapely %r"
                         % (desc, op, a, ", " + b if b else "", got, want, theirs))
    assert not wrong, "\n".join(wrong)


LINEAL_BOUNDARY_CASES = [(a, want) for _, op, a, _, want in load_cases("TestBoundary.xml") if "LINESTRING" in a]


@pytest.mark.parametrize("wkt,want", LINEAL_BOUNDARY_CASES)
def test_relate_agrees_with_boundary(wkt, want):
    """Each end point of a line is in its boundary by relate exactly when
    boundary() lists it, and boundary() lists each point once."""
    g = OrvGeometry.fromWkt(wkt)
    engine = OrvGeometry.createGeometryEngine(g.geometry())
    boundary = g.geometry().boundary()
    listed = [] if boundary is None else [(p.x, p.y) for p in shapely.wkt.loads(boundary.asWkt()).geoms]
    assert len(listed) == len(set(listed))
    lines = shapely.wkt.loads(wkt)
    for line in getattr(lines, "geoms", [lines]):
        for x, y in (line.coords[0], line.coords[-1]):
            matrix = engine.relate(OrvGeometry.fromWkt("POINT(%r %r)" % (x, y)).geometry())
            # the matrix rows are the line's interior, boundary and exterior
            assert (matrix[3] == "0") == ((x, y) in listed), (wkt, (x, y), matrix, listed)
            assert (matrix[0] == "0") == ((x, y) not in listed), (wkt, (x, y), matrix, listed)
