"""GetFeature of 100,000 features as GeoJSON against ogr2ogr writing the
same features as GeoJSON (gdal.VectorTranslate in this process, into memory).

    /usr/bin/python3 bench/server/bench_getfeature.py [features]

Both read the same GeoPackage (OGR's data set kept open, as the server keeps
its layer); the server's answer and the peer's file are checked to hold the
same number of features. Prints the median ratio of ours to the peer's time
over interleaved pairs, with its range.
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402


def make_data(folder, count):
    from osgeo import ogr, osr

    path = os.path.join(folder, "points.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("points", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("value", ogr.OFTReal))
    layer.StartTransaction()
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", "point %d" % i)
        f.SetField("value", i * 0.5)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%.6f %.6f)" % (-10 + (i % 1000) * 0.004, 36 + (i // 1000) * 0.06)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None
    return path


def make_project(folder, path):
    from PyQt5.QtCore import QFileInfo
    from orvo import _core

    layer = _core.OrvVectorLayer(path + "|layername=points", "points", "ogr")
    project = _core.OrvProject.instance()
    project.clear()
    _core.OrvMapLayerRegistry.instance().addMapLayers([layer], False)
    project.writeEntry("Server", "/WFS/Layers", [layer.id()])
    project_path = os.path.join(folder, "bench.orvp")
    project.write(QFileInfo(project_path))
    project.clear()
    return project_path


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtGui import QGuiApplication
    app = QGuiApplication.instance() or QGuiApplication([])  # noqa: F841
    from osgeo import gdal
    from orvo import _server

    gdal.UseExceptions()
    folder = tempfile.mkdtemp(prefix="bench-getfeature-")
    path = make_data(folder, count)
    project = make_project(folder, path)
    server = _server.OrvServer()
    server.init()
    server.serverInterface().setConfigFilePath(project)
    query = "SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=points&OUTPUTFORMAT=application/json"

    def ours():
        headers, body = server.handleRequest(query)
        return body

    source = gdal.OpenEx(path, gdal.OF_VECTOR)  # kept open, as the server keeps its layer

    def peer():
        gdal.VectorTranslate("/vsimem/out.geojson", source, format="GeoJSON", layers=["points"])
        f = gdal.VSIFOpenL("/vsimem/out.geojson", "rb")
        gdal.VSIFSeekL(f, 0, 2)
        size = gdal.VSIFTellL(f)
        gdal.VSIFSeekL(f, 0, 0)
        data = gdal.VSIFReadL(1, size, f)
        gdal.VSIFCloseL(f)
        gdal.Unlink("/vsimem/out.geojson")
        return data

    result = compare(ours, peer, pairs=5)
    assert len(json.loads(result.ours_result)["features"]) == count
    assert len(json.loads(result.peer_result)["features"]) == count
    print("GetFeature GeoJSON of %d features against ogr2ogr: %s" % (count, result))


if __name__ == "__main__":
    main()
