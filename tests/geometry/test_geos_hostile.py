"""Hostile input for every operation that reaches GEOS.

The cases run in child interpreters (the run_cases fixture), so a crash or
a hang fails a case, not pytest. The operations must come back; where an
input is refused the result is the method's own failure value (None, an
empty geometry, -1, False).
"""
PRELUDE = """
def G(wkt):
    return OrvGeometry.fromWkt(wkt)

def line(*xy):
    l = OrvLineStringV2()
    l.setPoints([OrvPointV2(x, y) for x, y in xy])
    return l

def polygon(*rings):
    p = OrvPolygonV2()
    p.setExteriorRing(line(*rings[0]))
    for r in rings[1:]:
        p.addInteriorRing(line(*r))
    return OrvGeometry(p)

def E(g):
    return OrvGeometry.createGeometryEngine(g.geometry())
"""


# Geometries GEOS cannot work with, and some it can only just.
HOSTILE_GEOMETRIES = [
    "G('POINT(nan nan)')",  # the empty point
    "G('POINT(nan 1)')",
    "G('POINT(1 -inf)')",
    "G('POINT Z (1 2 inf)')",
    "G('LINESTRING(0 0, inf 1)')",
    "G('LINESTRING(0 0, nan nan, 2 2)')",
    "G('LINESTRING(0 0, 1e308 1e308, 1e308 0)')",
    "G('MULTILINESTRING((0 0, 1e154 1),(-1e154 2, 1e154 3))')",
    "G('MULTILINESTRING((0 0, 1.7e308 1),(-1.7e308 2, 1.7e308 3))')",
    "G('POLYGON((0 0, 1e-170 0, 1e-170 1e-170, 0 0))')",
    "G('POLYGON((0 0, 5e-324 0, 5e-324 5e-324, 0 0))')",
    "G('POLYGON((5e-150 5e-150, 5.00000000000001e-150 5e-150, 5.00000000000001e-150 5.00000000000001e-150, 5e-150 5e-150))')",
    "G('POLYGON((0 0, nan 0, 1 1, 0 0))')",
    "G('POLYGON((0 0, 4 0, 4 4, 0 0),(1 1, 2 1, inf 2, 1 1))')",
    "G('MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)),((5 5, 6 5, 6 inf, 5 5)))')",
    "G('CIRCULARSTRING(0 0, 1 nan, 2 0)')",
    "G('CIRCULARSTRING(0 0, 1e300 1e300, 2e300 0)')",
    "G('GEOMETRYCOLLECTION(POINT(1 1), LINESTRING(0 0, 1 inf))')",
    "G('LINESTRING EMPTY')",
    "G('POLYGON EMPTY')",
    "G('GEOMETRYCOLLECTION EMPTY')",
    "polygon([])",
    "polygon([], [(1, 1), (2, 1), (2, 2), (1, 1)])",
    "polygon([(0, 0), (4, 0), (4, 4), (0, 0)], [])",
]
SANE_GEOMETRIES = [
    "G('POINT(1 1)')",
    "G('LINESTRING(0 0, 10 0, 10 10)')",
    "G('POLYGON((0 0, 10 0, 10 10, 0 10, 0 0),(2 2, 3 2, 3 3, 2 2))')",
]
HOSTILE_NUMBERS = ["nan", "inf", "-inf", "1e308", "-1e308", "1e-320"]
HOSTILE_SEGMENTS = ["2**31 - 1", "-(2**31)", "0"]

# Methods of OrvGeometry and of the engine that call GEOS; g is the geometry,
# o another one, d a distance, n a segment count.
UNARY = [
    "{g}.buffer({d}, 8)", "{g}.buffer(1, {n})", "{g}.buffer({d}, {n}, 2, 2, {d})", "{g}.buffer(1, 8, 1, 3, {d})",
    "{g}.offsetCurve({d}, 8, 1, 2)", "{g}.offsetCurve(1, {n}, 2, {d})", "{g}.simplify({d})", "{g}.interpolate({d})",
    "{g}.centroid()", "{g}.pointOnSurface()", "{g}.convexHull()", "{g}.mergeLines()",
    "{g}.isGeosValid()", "{g}.isGeosEmpty()", "{g}.validateGeometry()",
    "OrvGeometryValidator.validateGeometry({g})",
    "OrvGeometry.unaryUnion([{g}, {g}])",
    "E({g}).buffer({d}, 8)", "E({g}).buffer(1, {n}, 2, 2, {d})", "E({g}).offsetCurve({d}, {n}, 1, 2)",
    "E({g}).simplify({d})", "E({g}).interpolate({d})", "E({g}).envelope()", "E({g}).convexHull()",
    "E({g}).centroid(OrvPointV2())", "E({g}).pointOnSurface(OrvPointV2())", "E({g}).area()", "E({g}).length()",
    "E({g}).isValid()", "E({g}).isEmpty()", "E({g}).combine([{g}.geometry()])",
    "OrvExpression(\"buffer(geom_from_wkt('%s'), {d})\" % {g}.exportToWkt()).evaluate()",
]
BINARY = [
    "{g}.intersection({o})", "{g}.combine({o})", "{g}.difference({o})", "{g}.symDifference({o})",
    "{g}.distance({o})", "{g}.intersects({o})", "{g}.contains({o})", "{g}.disjoint({o})", "{g}.equals({o})",
    "{g}.touches({o})", "{g}.overlaps({o})", "{g}.within({o})", "{g}.crosses({o})", "{g}.isGeosEqual({o})",
    "{g}.lineLocatePoint({o})", "{g}.nearestPoint({o})", "{g}.shortestLine({o})",
    "OrvGeometry({g}).makeDifference({o})", "OrvGeometry({g}).addPartGeometry({o})",
    "OrvGeometry({g}).splitGeometry([OrvPoint(-1, 5), OrvPoint(11, 5)], True)",
    "OrvGeometry({g}).reshapeGeometry([OrvPoint(5, -1), OrvPoint(5, 11)])",
    "E({g}).relate({o}.geometry())", "E({g}).relatePattern({o}.geometry(), 'T********')",
    "E({g}).intersection({o}.geometry())", "E({g}).distance({o}.geometry())", "E({g}).isEqual({o}.geometry())",
    "(lambda e: (e.prepareGeometry(), e.intersects({o}.geometry()), e.contains({o}.geometry())))(E({g}))",
]


def hostile_cases():
    cases = []
    for g in HOSTILE_GEOMETRIES:
        for op in UNARY:
            cases.append(op.format(g=g, d="1", n="8"))
        for o in SANE_GEOMETRIES + [g]:
            for op in BINARY:
                cases.append(op.format(g=g, o=o))
        for op in BINARY:
            cases.append(op.format(g=SANE_GEOMETRIES[1], o=g))
    for g in SANE_GEOMETRIES:
        for op in UNARY:
            for d in HOSTILE_NUMBERS:
                cases.append(op.format(g=g, d=d, n="8"))
            for n in HOSTILE_SEGMENTS:
                cases.append(op.format(g=g, d="1", n=n))
    return list(dict.fromkeys(cases))


def test_geos_operations_survive_hostile_input(run_cases):
    cases = hostile_cases()
    results = run_cases(cases, PRELUDE)
    failed = ["%s: %s" % (c, results.get(c)) for c in cases if results.get(c, "hung").startswith(("crashed", "hung"))]
    assert not failed, "%d of %d cases failed:\n%s" % (len(failed), len(cases), "\n".join(failed[:40]))


# The cases the crash hunt found, each with the result a refusal gives.
REFUSED = {
    "G('POINT(0 0)').buffer(nan, 8)": "None",
    "G('POINT(0 0)').buffer(inf, 8)": "None",
    "G('LINESTRING(0 0, inf 1)').buffer(inf, 8)": "None",
    "G('LINESTRING(0 0, inf 1)').buffer(1, 8)": "None",
    "G('LINESTRING(0 0, 1 1)').offsetCurve(nan, 8, 1, 2)": "None",
    "G('LINESTRING(0 0, 1 1)').lineLocatePoint(G('POINT(nan nan)'))": "-1.0",
    "G('LINESTRING(0 0, 1 1)').lineLocatePoint(G('POINT(nan 1)'))": "-1.0",
    "G('LINESTRING(0 0, nan 1, 2 2)').simplify(1)": "None",
    "G('LINESTRING(0 0, inf 1, 2 2)').simplify(1)": "None",
    "G('LINESTRING(0 0, 1 1)').buffer(1e308, 3)": "None",
    "G('MULTILINESTRING((0 0, 1 1),(2 2, 3 3))').buffer(1e308, 3)": "None",
    "G('LINESTRING(0 0, 1 1)').intersects(G('POINT(nan 1)'))": "False",
    "G('LINESTRING(0 0, 1 1)').distance(G('POINT(inf 1)'))": "-1.0",
    "OrvGeometry.unaryUnion([G('POINT(1 1)'), G('POINT(inf 1)')])": "None",
    "OrvExpression(\"buffer(make_point(0,0), to_real('nan'))\").evaluate()": "None",
}


def test_non_finite_input_is_refused(run_cases):
    results = run_cases(list(REFUSED), PRELUDE)
    assert {c: results.get(c) for c in REFUSED} == REFUSED


def test_segment_counts_are_capped(run_cases):
    cases = ["G('POINT(0 0)').buffer(1, 2**31 - 1).geometry().nCoordinates() <= 4 * 1000 + 1",
             "G('LINESTRING(0 0, 1 1)').offsetCurve(1, 2**31 - 1, 1, 2) is not None",
             "G('POINT(0 0)').buffer(1, -5).geometry().nCoordinates()"]
    results = run_cases(cases, PRELUDE)
    assert [results.get(c) for c in cases] == ["True", "True", "5"]


def test_tiny_coordinates_reach_geos_as_they_are(run_cases):
    # GEOS's topology-preserving simplifier divides by a segment's squared
    # length, zero for these: it recursed until the stack ran out, or for
    # ever. simplify refuses them; every other operation takes them (the
    # sweep above), distinct coordinates kept distinct.
    cases = ["G('POLYGON((0 0, 1e-170 0, 1e-170 1e-170, 0 0))').simplify(0)",
             "G('POLYGON((0 0, 5e-324 0, 5e-324 5e-324, 0 0))').simplify(1)",
             "G('LINESTRING(0 0, 5e-324 5e-324)').simplify(0)",
             "G('LINESTRING(0 0, 1e-150 0, 1 1)').simplify(0) is not None"]
    assert run_cases(cases, PRELUDE) == dict(zip(cases, ["None", "None", "None", "True"]))
    from orvo._core import OrvGeometry
    assert not OrvGeometry.fromWkt("POINT(1e-140 2)").equals(OrvGeometry.fromWkt("POINT(0 2)"))
    assert OrvGeometry.fromWkt("POINT(1e-300 2)").equals(OrvGeometry.fromWkt("POINT(1e-300 2)"))
