"""An attribute table of N rows and 8 columns read from a GeoPackage, laid
out over frames on A4 pages and exported to PDF, against ReportLab's
platypus tables over the same rows read with osgeo.ogr (tables of 1,000
rows with the header repeated on every page, the way ReportLab lays long
tables out fastest). Then the time and peak memory of ours alone for 1,000,
10,000 and 100,000 rows, each count in a child interpreter of its own:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python \\
        /usr/bin/python3 bench/composer/bench_attribute_table.py [--data DIR] [rows] [pairs]
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare, load  # noqa: E402
from layoutbench import arguments  # noqa: E402

FIELDS = ["name", "code", "pop", "area", "ratio", "region", "kind", "year"]


def write_rows(path, count):
    from osgeo import ogr, osr
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("rows", srs, ogr.wkbPoint)
    kinds = [ogr.OFTString, ogr.OFTString, ogr.OFTInteger, ogr.OFTReal, ogr.OFTReal, ogr.OFTString, ogr.OFTString, ogr.OFTInteger]
    for name, kind in zip(FIELDS, kinds):
        layer.CreateField(ogr.FieldDefn(name, kind))
    ds.StartTransaction()
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        for name, value in zip(FIELDS, ["Place %06d" % i, "C%05X" % i, i * 37 % 100000, i * 0.25, (i % 97) / 7.0,
                                        ("north", "south", "east", "west")[i % 4], "town" if i % 5 else "city", 1900 + i % 120]):
            f.SetField(name, value)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%f %f)" % (i % 360 - 180, (i // 360) % 180 - 90)))
        layer.CreateFeature(f)
    ds.CommitTransaction()


def ours_export(gpkg, pdf):
    from orvo._core import (OrvComposerAttributeTableV2, OrvComposerFrame, OrvComposerMultiFrame, OrvComposerTableV2,
                            OrvComposition, OrvMapSettings, OrvVectorLayer)
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    layer = OrvVectorLayer(gpkg + "|layername=rows", "rows", "ogr")
    table = OrvComposerAttributeTableV2(c, False)
    frame = OrvComposerFrame(c, table, 10, 10, 190, 277)
    c.addComposerTableFrame(table, frame)
    table.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    table.setHeaderMode(OrvComposerTableV2.AllFrames)
    table.setMaximumNumberOfFeatures(0)
    table.setVectorLayer(layer)
    assert c.exportAsPDF(pdf)
    return c.numPages()


def child(gpkg, pdf):
    """One export in this interpreter; prints its time, peak memory and pages."""
    import resource
    import time
    start = time.perf_counter()
    pages = ours_export(gpkg, pdf)
    seconds = time.perf_counter() - start
    print(json.dumps([seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, pages]))


def reportlab_export(gpkg, pdf):
    from osgeo import ogr
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.units import mm
    from reportlab.platypus import SimpleDocTemplate, Table, TableStyle
    source = ogr.Open(gpkg)
    rows = [[("" if v is None else str(v)) for v in (f.GetField(n) for n in FIELDS)] for f in source.GetLayer("rows")]
    style = TableStyle([("GRID", (0, 0), (-1, -1), 0.5, "black"), ("FONTSIZE", (0, 0), (-1, -1), 10)])
    story = [Table([FIELDS] + rows[i:i + 1000], repeatRows=1, style=style) for i in range(0, len(rows), 1000)]
    doc = SimpleDocTemplate(pdf, pagesize=A4, leftMargin=10 * mm, rightMargin=10 * mm, topMargin=10 * mm, bottomMargin=10 * mm)
    doc.build(story)


def main():
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from PyQt5.QtWidgets import QApplication
    app = QApplication([])  # noqa: F841
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2], sys.argv[3])
        return
    args = arguments(__doc__, ("rows", 100_000, "rows of the table"), ("pairs", 3, "timed pairs"))
    rows, pairs, folder = args.rows, args.pairs, args.data
    gpkg = os.path.join(folder, "rows_%d.gpkg" % rows)
    if not os.path.exists(gpkg):
        write_rows(gpkg, rows)
    result = compare(lambda: ours_export(gpkg, os.path.join(folder, "ours.pdf")),
                     lambda: reportlab_export(gpkg, os.path.join(folder, "peer.pdf")), pairs=pairs)
    print("%d rows x 8 columns to PDF, ours against ReportLab: %s" % (rows, result))

    print("Growth (ours alone, each count in its own interpreter; load %.1f):" % load())
    for count in (1000, 10000, 100000):
        path = os.path.join(folder, "rows_%d.gpkg" % count)
        if not os.path.exists(path):
            write_rows(path, count)
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", path, os.path.join(folder, "growth.pdf")],
                             capture_output=True, text=True, check=True)
        seconds, peak_kb, pages = json.loads(out.stdout.strip().splitlines()[-1])
        print("  %6d rows: %7.2f s (%.1f us a row), %4d pages, peak %.0f MB" % (count, seconds, seconds / count * 1e6, pages, peak_kb / 1024))


if __name__ == "__main__":
    main()
