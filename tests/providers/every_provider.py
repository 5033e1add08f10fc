"""The same small layer of points in each vector provider, for tests that
run the same steps against every provider (in child interpreters)."""
import csv
import os

# n, name, x, y of each point.
ROWS = [(i, "p%d" % i, float(i % 10), float(i // 10)) for i in range(1, 41)]
KINDS = ["memory", "ogr", "delimitedtext", "spatialite", "virtual"]


def _write_ogr(path, driver, options=()):
    from osgeo import ogr, osr
    ogr.UseExceptions()
    ds = ogr.GetDriverByName(driver).CreateDataSource(path, options=list(options))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbPoint, options=["GEOMETRY_NAME=geom"] if driver == "SQLite" else [])
    layer.CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for n, name, x, y in ROWS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("n", n)
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    ds = None


def make_layer(kind, folder, pg_uri=None):
    """A valid layer of ROWS through the provider kind ("postgres" reads
    pg_uri, a table of the same rows), its files in folder."""
    from orvo._core import (OrvDataSourceURI, OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvPoint,
                            OrvVectorLayer, OrvVirtualLayerDefinition)
    if kind in ("memory", "virtual"):
        layer = OrvVectorLayer("Point?crs=EPSG:4326&field=n:integer&field=name:string(20)&index=yes", "pts", "memory")
        features = []
        for n, name, x, y in ROWS:
            f = OrvFeature(layer.fields())
            f.setAttributes([n, name])
            f.setGeometry(OrvGeometry.fromPoint(OrvPoint(x, y)))
            features.append(f)
        assert layer.dataProvider().addFeatures(features)[0]
        if kind == "virtual":
            OrvMapLayerRegistry.instance().addMapLayer(layer)
            d = OrvVirtualLayerDefinition()
            d.addSource("pts", layer.id())
            d.setQuery("SELECT * FROM pts")
            layer = OrvVectorLayer(d.toString(), "v", "virtual")
    elif kind == "ogr":
        path = os.path.join(folder, "pts.gpkg")
        _write_ogr(path, "GPKG")
        layer = OrvVectorLayer(path + "|layername=pts", "pts", "ogr")
    elif kind == "spatialite":
        path = os.path.join(folder, "pts.sqlite")
        _write_ogr(path, "SQLite", ["SPATIALITE=YES"])
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "pts", "geom")
        layer = OrvVectorLayer(uri.uri(), "pts", "spatialite")
    elif kind == "delimitedtext":
        path = os.path.join(folder, "pts.csv")
        with open(path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["n", "name", "x", "y"])
            w.writerows(ROWS)
        layer = OrvVectorLayer("file://%s?type=csv&delimiter=,&xField=x&yField=y&crs=EPSG:4326&detectTypes=yes"
                               % path, "pts", "delimitedtext")
    elif kind == "postgres":
        layer = OrvVectorLayer(pg_uri, "pts", "postgres")
    else:
        raise ValueError(kind)
    assert layer.isValid(), kind
    return layer


def make_pg_table(schema):
    """The table of ROWS in the test schema of the postgres tests; its URI."""
    schema.as_owner("CREATE TABLE {s}.pts (id serial PRIMARY KEY, n int, name text, geom geometry(Point, 4326))"
                    .format(s=schema.name))
    for n, name, x, y in ROWS:
        schema.sql("INSERT INTO {s}.pts (n, name, geom) VALUES (%s, %s, ST_SetSRID(ST_MakePoint(%s, %s), 4326))"
                   .format(s=schema.name), (n, name, x, y))
    return schema.uri("pts", key="id")
