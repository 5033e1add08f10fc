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


def memory_layer(uri, name, rows):
    """A memory layer of uri holding a feature for each (attributes,
    geometry or None) of rows."""
    from orvo._core import OrvFeature, OrvVectorLayer
    layer = OrvVectorLayer(uri, name, "memory")
    features = []
    for attributes, geometry in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes(list(attributes))
        if geometry is not None:
            f.setGeometry(geometry)
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def virtual_over(layer, name):
    """A virtual layer of every row of layer (added to the registry), named
    name in its query."""
    from orvo._core import OrvMapLayerRegistry, OrvVectorLayer, OrvVirtualLayerDefinition
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    d = OrvVirtualLayerDefinition()
    d.addSource(name, layer.id())
    d.setQuery("SELECT * FROM %s" % name)
    return OrvVectorLayer(d.toString(), "v", "virtual")


def make_layer(kind, folder, pg_uri=None):
    """A valid layer of ROWS through the provider kind ("postgres" reads
    pg_uri, a table of the same rows), its files in folder."""
    from orvo._core import OrvDataSourceURI, OrvGeometry, OrvPoint, OrvVectorLayer
    if kind in ("memory", "virtual"):
        layer = memory_layer("Point?crs=EPSG:4326&field=n:integer&field=name:string(20)&index=yes", "pts",
                             [((n, name), OrvGeometry.fromPoint(OrvPoint(x, y))) for n, name, x, y in ROWS])
        if kind == "virtual":
            layer = virtual_over(layer, "pts")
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
