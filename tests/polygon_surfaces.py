"""What osgeo.ogr makes of the surfaces of polygons that our geometries
are read as (TIN, triangle, polyhedral surface): the oracle of the tests of
every reader of them."""
from osgeo import ogr


def as_polygons(g):
    """A copy of the OGR geometry g with each such surface forced to the
    polygons it is made of (ForceToPolygon, ForceToMultiPolygon); a
    collection keeps its other parts."""
    flat = ogr.GT_Flatten(g.GetGeometryType())
    if flat in (ogr.wkbTriangle, ogr.wkbTIN, ogr.wkbPolyhedralSurface):
        out = (ogr.ForceToPolygon if flat == ogr.wkbTriangle else ogr.ForceToMultiPolygon)(g.Clone())
        # OGR forgets the dimension of an empty TIN (TIN ZM EMPTY is forced
        # to MULTIPOLYGON EMPTY); the surface's own is kept.
        out.Set3D(g.Is3D())
        out.SetMeasured(g.IsMeasured())
        return out
    if flat == ogr.wkbGeometryCollection:
        out = ogr.Geometry(g.GetGeometryType())
        for i in range(g.GetGeometryCount()):
            out.AddGeometry(as_polygons(g.GetGeometryRef(i)))
        return out
    return g
