"""SQLite files (GeoPackage, SpatiaLite) that cannot be read to their end,
for the tests of read errors: the rows of the second half of a table's pages
are lost, to garbage written over the pages or to the file cut short where
they begin, as sqlite3's page statistics place them."""
import os
import sqlite3

HOW = ["garbage", "cut"]


def damage(path, table, how):
    """Damages table of the SQLite file at path (how is one of HOW); the
    modification time moves on, as a rewrite's would."""
    con = sqlite3.connect(path)
    try:
        size = con.execute("PRAGMA page_size").fetchone()[0]
        pages = [p for p, in con.execute("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path", (table,))]
    finally:
        con.close()
    assert len(pages) > 20, "the table is too small to lose half of its pages"
    second = pages[len(pages) // 2:]
    with open(path, "r+b") as f:
        if how == "cut":
            f.truncate((second[0] - 1) * size)
        else:
            for page in second:
                f.seek((page - 1) * size)
                f.write(bytes([0xA5]) * size)
    stat = os.stat(path)
    os.utime(path, (stat.st_atime + 5, stat.st_mtime + 5))


def ogr_read_error(path, layer_name):
    """The error OGR meets reading every feature of layer_name in path
    (None when it reads them all)."""
    from osgeo import gdal, ogr

    gdal.PushErrorHandler("CPLQuietErrorHandler")
    try:
        gdal.ErrorReset()
        ds = ogr.Open(path)
        layer = ds.GetLayerByName(layer_name) if ds else None
        while layer is not None and layer.GetNextFeature() is not None:
            pass
        return gdal.GetLastErrorMsg() if gdal.GetLastErrorType() >= gdal.CE_Failure else None
    except RuntimeError as e:
        # OGR's exceptions, when another test turned them on.
        return str(e)
    finally:
        gdal.PopErrorHandler()
