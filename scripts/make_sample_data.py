#!/usr/bin/env python3
"""Builds the sample GeoPackage data/places.gpkg from data/places.csv with
OGR: the layer "places" (points in EPSG:4326 with name and population; an
empty population stays null) and the layer "region" (one polygon around the
places). Run it again after changing the CSV:

    /usr/bin/python3 scripts/make_sample_data.py
"""
import csv
import os

from osgeo import gdal, ogr, osr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def main():
    gdal.UseExceptions()
    source = os.path.join(ROOT, "data", "places.csv")
    target = os.path.join(ROOT, "data", "places.gpkg")
    with open(source, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    tmp = os.path.join(ROOT, "data", "places.tmp.gpkg")
    if os.path.exists(tmp):
        os.remove(tmp)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(tmp)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    places = ds.CreateLayer("places", srs, ogr.wkbPoint, options=["FID=fid"])
    places.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    places.CreateField(ogr.FieldDefn("population", ogr.OFTInteger))
    ds.StartTransaction()
    points = ogr.Geometry(ogr.wkbMultiPoint)
    for row in rows:
        f = ogr.Feature(places.GetLayerDefn())
        f.SetField("name", row["name"])
        if row["population"]:
            f.SetField("population", int(row["population"]))
        point = ogr.Geometry(ogr.wkbPoint)
        point.AddPoint_2D(float(row["lon"]), float(row["lat"]))
        f.SetGeometry(point)
        points.AddGeometry(point)
        places.CreateFeature(f)
    region = ds.CreateLayer("region", srs, ogr.wkbPolygon, options=["FID=fid"])
    region.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    f = ogr.Feature(region.GetLayerDefn())
    f.SetField("name", "around the places")
    f.SetGeometry(points.ConvexHull().Buffer(0.25, 4))
    region.CreateFeature(f)
    ds.CommitTransaction()
    ds = None
    os.replace(tmp, target)
    print("wrote", os.path.relpath(target, ROOT))


if __name__ == "__main__":
    main()
