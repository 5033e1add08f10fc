"""Helpers of the offline editing tests: a table's rows as a dict by a key
field, read with osgeo.ogr."""
from osgeo import ogr


def ogr_rows(path, table, key="name"):
    """{key value: (attributes without key, WKT or None)} of a table read with OGR."""
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName(table)
    out = {}
    for f in lyr:
        attrs = {lyr.GetLayerDefn().GetFieldDefn(i).GetName(): f.GetField(i) for i in range(f.GetFieldCount())}
        g = f.GetGeometryRef()
        out[attrs.pop(key)] = (attrs, g.ExportToIsoWkt() if g else None)
    ds = None
    return out

