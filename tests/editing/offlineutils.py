"""Helpers of the offline editing tests: a layer's rows as a dict by a key
field, read with osgeo.ogr or through a layer."""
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


def layer_rows(layer, key="name", skip=()):
    names = [f.name() for f in layer.fields()]
    out = {}
    for f in layer.getFeatures():
        attrs = dict(zip(names, f.attributes()))
        for s in skip:
            attrs.pop(s, None)
        g = f.geometry()
        out[attrs.pop(key)] = (attrs, g.exportToWkt(0) if g and not g.isEmpty() else None)
    return out
