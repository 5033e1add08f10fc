
from orvo import _core

_CLASSES = {
    "point": _core.OrvPointV2, "linestring": _core.OrvLineStringV2, "polygon": _core.OrvPolygonV2,
    "multipoint": _core.OrvMultiPointV2, "multilinestring": _core.OrvMultiLineStringV2,
    "multipolygon": _core.OrvMultiPolygonV2, "geometrycollection": _core.OrvGeometryCollectionV2,
    "circularstring": _core.OrvCircularStringV2, "compoundcurve": _core.OrvCompoundCurveV2,
    "curvepolygon": _core.OrvCurvePolygonV2, "multicurve": _core.OrvMultiCurveV2,
    "multisurface": _core.OrvMultiSurfaceV2,
}


def geom_from_wkt(wkt):
    """A geometry of the class that the WKT text names."""
    word = wkt.split("(")[0].split()[0].lower()
    for suffix in ("zm", "z", "m"):
        if word.endswith(suffix) and word[: -len(suffix)] in _CLASSES:
            word = word[: -len(suffix)]
            break
    g = _CLASSES[word]()
    assert g.fromWkt(wkt), wkt
    return g


