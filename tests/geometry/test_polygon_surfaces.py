"""TIN, triangle and polyhedral surface geometries read through our own WKT
and WKB readers as the polygons they are made of, exactly as osgeo.ogr
forces them (ForceToMultiPolygon, ForceToPolygon): the same coordinates and
dimension, in every dimension and empty; what OGR refuses as malformed is
refused here too."""
import struct

import pytest
from osgeo import gdal, ogr

from polygon_surfaces import as_polygons
from orvo._core import OrvGeometry

gdal.UseExceptions()
ogr.UseExceptions()

SURFACES = [
    "TRIANGLE ((0 0,0 1,1 1,0 0))",
    "TRIANGLE Z ((0 0 1,0 1 2,1 1 3,0 0 1))",
    "TRIANGLE M ((0 0 1,0 1 2,1 1 3,0 0 1))",
    "TRIANGLE ZM ((0 0 1 5,0 1 2 6,1 1 3 7,0 0 1 5))",
    "TRIANGLE EMPTY",
    "TRIANGLE Z EMPTY",
    "TIN EMPTY",
    "TIN ZM EMPTY",
    "TIN Z (((0 0 0,0 0 1,0 1 0,0 0 0)),((0 0 0,0 1 0,1 1 0,0 0 0)))",
    "TIN M (((0 0 4,0 1 5,1 1 6,0 0 4)))",
    "TIN (((0 0 0,0 1 0,1 1 0,0 0 0)))",
    "POLYHEDRALSURFACE M EMPTY",
    "POLYHEDRALSURFACE (((0 0,0 10,10 10,10 0,0 0),(1 1,2 1,2 2,1 1)))",
    "POLYHEDRALSURFACE Z (((0 0 0,0 1 0,1 1 0,1 0 0,0 0 0)),((0 0 0,0 1 0,0 1 1,0 0 0)))",
    "POLYHEDRALSURFACE ZM (((0 0 0 1,0 1 0 2,1 1 0 3,0 0 0 1)))",
    # A collection keeps its other parts.
    "GEOMETRYCOLLECTION (TRIANGLE ((0 0,0 1,1 1,0 0)),POINT (1 2))",
    "GEOMETRYCOLLECTION Z (TIN Z (((0 0 0,0 0 1,0 1 0,0 0 0))),TRIANGLE Z ((0 0 0,0 1 0,1 1 0,0 0 0)))",
]


def read_wkb(wkb):
    g = OrvGeometry()
    g.fromWkb(wkb)
    return g


def ours(g):
    return bytes(g.asWkb()) if g.geometry() is not None else None


@pytest.mark.parametrize("wkt", SURFACES)
def test_surfaces_read_as_ogr_forces_them(wkt):
    o = ogr.CreateGeometryFromWkt(wkt)
    expected = bytes(as_polygons(o).ExportToIsoWkb(ogr.wkbNDR))
    assert ours(OrvGeometry.fromWkt(wkt)) == expected
    # ISO WKB (PostGIS's ST_AsBinary, OGR's own), big-endian, and the
    # extended codes of older writers (a Z flag bit).
    assert ours(read_wkb(o.ExportToIsoWkb(ogr.wkbNDR))) == expected
    assert ours(read_wkb(o.ExportToIsoWkb(ogr.wkbXDR))) == expected
    if not o.IsMeasured():
        assert ours(read_wkb(o.ExportToWkb(ogr.wkbNDR))) == expected


def header(code):
    return struct.pack("<BI", 1, code)


RING = struct.pack("<I8d", 4, 0, 0, 0, 1, 1, 1, 0, 0)
TRIANGLE = header(17) + struct.pack("<I", 1) + RING
POLYGON = header(3) + struct.pack("<I", 1) + RING


@pytest.mark.parametrize("wkt", [
    "TRIANGLE ((0 0,0 1,1 1,2 2,0 0))",          # four corners
    "TRIANGLE ((0 0,0 1,1 1,1 0))",              # not closed
    "TRIANGLE ((0 0,0 1,0 0))",
    "TRIANGLE ((0 0,0 1,1 1,0 0),(0 0,0 1,1 1,0 0))",   # a hole
    "TIN (((0 0,0 1,1 1,2 2,0 0)))",             # a face that is no triangle
    "TIN (TRIANGLE ((0 0,0 1,1 1,0 0)))",        # faces are untyped
    "POLYHEDRALSURFACE (((0 0,0 1,1 1,0 0)),TRIANGLE ((0 0,0 1,1 1,0 0)))",
    "MULTIPOLYGON (TRIANGLE ((0 0,0 1,1 1,0 0)))",
    "MULTISURFACE (TRIANGLE ((0 0,0 1,1 1,0 0)))",
    "MULTISURFACE (TIN (((0 0,0 1,1 1,0 0))))",
    "CURVEPOLYGON (TRIANGLE ((0 0,0 1,1 1,0 0)))",
    "TIN (((0 0,0 1,1 1,0 0))",
])
def test_malformed_surface_wkt_is_refused_as_ogr_refuses_it(wkt):
    with pytest.raises(RuntimeError):
        assert ogr.CreateGeometryFromWkt(wkt) is None
    g = OrvGeometry.fromWkt(wkt)
    assert g.geometry() is None and g.isEmpty()


@pytest.mark.parametrize("wkb", [
    header(16) + struct.pack("<I", 1) + POLYGON,       # a TIN of a polygon
    header(15) + struct.pack("<I", 1) + TRIANGLE,      # a polyhedral surface of a triangle
    header(6) + struct.pack("<I", 1) + TRIANGLE,
    header(12) + struct.pack("<I", 1) + TRIANGLE,
    header(17) + struct.pack("<I", 2) + RING + RING,
    header(17) + struct.pack("<II10d", 1, 5, 0, 0, 0, 1, 1, 1, 2, 2, 0, 0),
    header(17) + struct.pack("<II8d", 1, 4, 0, 0, 0, 1, 1, 1, 1, 0),
    header(16) + struct.pack("<I", 2) + TRIANGLE,      # a face missing
    header(18) + struct.pack("<I", 0),
], ids=["tin-of-polygon", "surface-of-triangle", "multipolygon-of-triangle", "multisurface-of-triangle",
        "triangle-hole", "triangle-of-5", "triangle-open", "tin-truncated", "type-18"])
def test_malformed_surface_wkb_is_refused_as_ogr_refuses_it(wkb):
    try:
        assert ogr.CreateGeometryFromWkb(wkb) is None
    except RuntimeError:
        pass
    g = read_wkb(wkb)
    assert g.geometry() is None and g.isEmpty()
